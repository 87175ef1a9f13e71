/*
 * Converts coordinates between WGS-84, GCJ-02 and BD-09, with GCJ-02 as the step between the other
 * two. The way from WGS-84 adds a computed offset; the ways back to it start from an estimate and
 * correct it by running the forward conversion until the error is negligible. Conversions from or
 * to WGS-84 return a point outside a fixed box unchanged, while the two between GCJ-02 and BD-09
 * make no such check. The one piece of state is the last answer of wgs84ToBd09, kept per thread.
 */
#include "platform/location/datum.h"

#include <cmath>

namespace platform::location {
namespace {

constexpr double kDatumPi = 3.14159265358979324;
// Turns degrees into radians and speeds the angle up 3000 times, for the small ripple in the BD-09
// formulas.
constexpr double kXPi = kDatumPi * 3000.0 / 180.0;
// The Krasovsky 1940 ellipsoid the GCJ-02 offset is defined on.
constexpr double kA = 6378245.0;
// The square of that ellipsoid's first eccentricity.
constexpr double kEe = 0.00669342162296594323;

// The term both transforms share, of x alone.
double transformShared(double x) {
    return (20.0 * std::sin(6.0 * x * kDatumPi) + 20.0 * std::sin(2.0 * x * kDatumPi)) * 2.0 / 3.0;
}

// x and y are degrees east of 105 and north of 35, and the result is in metres. x is negative west
// of 105, hence fabs under the root.
double transformLat(double x, double y, double shared) {
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += shared;
    r += (20.0 * std::sin(y * kDatumPi) + 40.0 * std::sin(y / 3.0 * kDatumPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kDatumPi) + 320.0 * std::sin(y * kDatumPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double transformLon(double x, double y, double shared) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += shared;
    r += (20.0 * std::sin(x * kDatumPi) + 40.0 * std::sin(x / 3.0 * kDatumPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kDatumPi) + 300.0 * std::sin(x / 30.0 * kDatumPi)) * 2.0 / 3.0;
    return r;
}

// The GCJ-02 offset at a WGS-84 point, in degrees.
Coordinate gcjDelta(const Coordinate& c) {
    const double lat = c.latitude, lon = c.longitude;
    const double shared = transformShared(lon - 105.0);
    double dLat = transformLat(lon - 105.0, lat - 35.0, shared);
    double dLon = transformLon(lon - 105.0, lat - 35.0, shared);
    const double radLat = lat / 180.0 * kDatumPi;
    double magic = std::sin(radLat);
    magic = 1 - kEe * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Metres become degrees through the ellipsoid's radius of curvature along the meridian at this
    // latitude; the next line uses the radius of the circle of latitude, which shrinks with the
    // cosine.
    dLat = (dLat * 180.0) / ((kA * (1 - kEe)) / (magic * sqrtMagic) * kDatumPi);
    dLon = (dLon * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kDatumPi);
    return {dLat, dLon};
}

}  // namespace

bool outOfChina(const Coordinate& c) {
    // A plain box, with its edges counted as inside, so places near the border in other countries
    // are shifted too.
    return c.longitude < 72.004 || c.longitude > 137.8347 || c.latitude < 0.8293 || c.latitude > 55.8271;
}

Coordinate wgs84ToGcj02(const Coordinate& wgs) {
    if (outOfChina(wgs)) return wgs;
    const auto d = gcjDelta(wgs);
    return {wgs.latitude + d.latitude, wgs.longitude + d.longitude};
}

Coordinate gcj02ToWgs84(const Coordinate& gcj) {
    if (outOfChina(gcj)) return gcj;
    Coordinate w = gcj;
    // The offset hardly changes over a short distance, so subtracting the forward error closes in
    // within a few rounds; 30 is only a cap. 1e-10 degrees is about a hundredth of a millimetre.
    for (int i = 0; i < 30; ++i) {
        const auto g = wgs84ToGcj02(w);
        const double eLat = g.latitude - gcj.latitude, eLon = g.longitude - gcj.longitude;
        w.latitude -= eLat;
        w.longitude -= eLon;
        if (std::fabs(eLat) < 1e-10 && std::fabs(eLon) < 1e-10) break;
    }
    return w;
}

Coordinate gcj02ToBd09(const Coordinate& gcj) {
    const double x = gcj.longitude, y = gcj.latitude;
    // Works in polar form: radius and angle each get a small ripple, then a fixed shift is added.
    // y is the latitude, so the sine gives the latitude and the cosine the longitude.
    const double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(y * kXPi);
    const double theta = std::atan2(y, x) + 0.000003 * std::cos(x * kXPi);
    return {z * std::sin(theta) + 0.006, z * std::cos(theta) + 0.0065};
}

Coordinate bd09ToGcj02(const Coordinate& bd) {
    // The fixed shift comes off first. The ripple is then taken at this point and not at the
    // GCJ-02 point it was added for, so the result is slightly off.
    const double x = bd.longitude - 0.0065, y = bd.latitude - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kXPi);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kXPi);
    return {z * std::sin(theta), z * std::cos(theta)};
}

Coordinate wgs84ToBd09(const Coordinate& wgs) {
    if (outOfChina(wgs)) return wgs;
    // A Baidu recording converts each device fix twice in a row (the map
    // provider and the kit's own location service): the last answer is
    // kept per thread.
    struct Last {
        Coordinate wgs, bd;
        bool set = false;
    };
    thread_local Last last;
    // Without the set flag, a first call with a point equal to the default Coordinate would get an
    // answer nobody computed.
    if (last.set && last.wgs == wgs) return last.bd;
    const Coordinate bd = gcj02ToBd09(wgs84ToGcj02(wgs));
    last = {wgs, bd, true};
    return bd;
}

Coordinate bd09ToWgs84(const Coordinate& bd) {
    if (outOfChina(bd)) return bd;
    // bd09ToGcj02 is the formula's own inverse only approximately; refine so
    // that a round trip returns the device's point.
    Coordinate w = gcj02ToWgs84(bd09ToGcj02(bd));
    for (int i = 0; i < 10; ++i) {
        const auto b = wgs84ToBd09(w);
        const double eLat = b.latitude - bd.latitude, eLon = b.longitude - bd.longitude;
        // Tested before the correction, so on leaving here w is the very point whose way forward
        // was found to match.
        if (std::fabs(eLat) < 1e-10 && std::fabs(eLon) < 1e-10) break;
        w.latitude -= eLat;
        w.longitude -= eLon;
    }
    return w;
}

}  // namespace platform::location
