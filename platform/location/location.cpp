#include "platform/location/location.h"

#include <cmath>
#include <cstdio>

#include <GeographicLib/Geodesic.hpp>

namespace platform::location {
bool isValidCoordinate(const Coordinate& c) {
    // Exactly (0, 0) is what a receiver without a position reports, never a
    // place a user records at.
    if (c.latitude == 0 && c.longitude == 0) return false;
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude >= -90 &&
           c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

// Geodesics on the WGS-84 ellipsoid (Karney's algorithms, accurate to
// nanometres); a sphere of any radius is off by up to half a percent
// north-south, which a long run adds up to hundreds of metres.
namespace {
const GeographicLib::Geodesic& wgs84() { return GeographicLib::Geodesic::WGS84(); }
}  // namespace

double distanceBetween(const Coordinate& a, const Coordinate& b) {
    // The fix path measures the same step several times in a row (the
    // plausibility gate, the filter, the provider's speed, the recorder's
    // distance and speed), between other measures of each fix (the location
    // manager's still anchor, a map kit's own position dot): the last few
    // answers are kept per thread.
    struct Measured {
        Coordinate a, b;
        double s12 = -1;
    };
    constexpr int kKept = 4;
    thread_local Measured kept[kKept];
    thread_local int next = 0;
    for (const auto& m : kept)
        if (m.s12 >= 0 && ((m.a == a && m.b == b) || (m.a == b && m.b == a))) return m.s12;
    double s12 = 0;
    wgs84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, s12);
    kept[next] = {a, b, s12};
    next = (next + 1) % kKept;
    return s12;
}

double bearingBetween(const Coordinate& a, const Coordinate& b) {
    double azi1 = 0, azi2 = 0;
    wgs84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, azi1, azi2);
    double deg = std::fmod(azi1, 360.0);
    if (deg < 0) deg += 360;
    if (deg >= 360) deg -= 360;
    return deg;
}

Coordinate destination(const Coordinate& from, double bearingDegrees, double metres) {
    double lat2 = 0, lon2 = 0;
    wgs84().Direct(from.latitude, from.longitude, bearingDegrees, metres, lat2, lon2);
    while (lon2 > 180) lon2 -= 360;
    while (lon2 < -180) lon2 += 360;
    return {lat2, lon2};
}

std::string describe(const Location& l) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "<%+.6f,%+.6f> alt %.1f m +/- %.1f m (v %.1f m) speed %.2f m/s course %.1f @ %.3f",
                  l.coordinate.latitude, l.coordinate.longitude, l.altitude, l.horizontalAccuracy,
                  l.verticalAccuracy, l.speed, l.course, l.timestamp);
    return buf;
}

}  // namespace platform::location
