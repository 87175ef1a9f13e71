#include "platform/location/location.h"

#include <cmath>
#include <cstdio>

namespace platform::location {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
}  // namespace

bool isValidCoordinate(const Coordinate& c) {
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude >= -90 &&
           c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

double distanceBetween(const Coordinate& a, const Coordinate& b) {
    const double lat1 = a.latitude * kRad, lat2 = b.latitude * kRad;
    const double dLat = lat2 - lat1;
    const double dLon = (b.longitude - a.longitude) * kRad;
    const double s1 = std::sin(dLat / 2), s2 = std::sin(dLon / 2);
    double h = s1 * s1 + std::cos(lat1) * std::cos(lat2) * s2 * s2;
    h = std::min(1.0, std::max(0.0, h));
    return 2 * kEarthRadiusMetres * std::asin(std::sqrt(h));
}

double bearingBetween(const Coordinate& a, const Coordinate& b) {
    const double lat1 = a.latitude * kRad, lat2 = b.latitude * kRad;
    const double dLon = (b.longitude - a.longitude) * kRad;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    double deg = std::atan2(y, x) / kRad;
    if (deg < 0) deg += 360;
    if (deg >= 360) deg -= 360;
    return deg;
}

Coordinate destination(const Coordinate& from, double bearingDegrees, double metres) {
    const double d = metres / kEarthRadiusMetres;
    const double th = bearingDegrees * kRad;
    const double lat1 = from.latitude * kRad, lon1 = from.longitude * kRad;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(th));
    const double lon2 =
        lon1 + std::atan2(std::sin(th) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
    double lon = lon2 / kRad;
    while (lon > 180) lon -= 360;
    while (lon < -180) lon += 360;
    return {lat2 / kRad, lon};
}

std::string describe(const Location& l) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "<%+.6f,%+.6f> alt %.1f m +/- %.1f m (v %.1f m) speed %.2f m/s course %.1f @ %.3f",
                  l.coordinate.latitude, l.coordinate.longitude, l.altitude, l.horizontalAccuracy,
                  l.verticalAccuracy, l.speed, l.course, l.timestamp);
    return buf;
}

}  // namespace platform::location
