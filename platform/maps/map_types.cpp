/*
 * Converts between coordinates, the zoom 0 Mercator world and points of a view, and works out
 * camera zoom and region. Projection goes through project and its inverse unproject; the screen
 * functions scale offsets from the camera centre by 2^zoom. No state is kept between calls.
 */
#include "platform/maps/map_types.h"

#include <algorithm>
#include <cmath>

namespace platform::maps {

void CoordinateBounds::include(const Coordinate& c) {
    // The first point sets both corners; otherwise the default corners would stretch the box. An
    // empty list therefore leaves valid false in of().
    if (!valid) {
        southWest = northEast = c;
        valid = true;
        return;
    }
    southWest.latitude = std::min(southWest.latitude, c.latitude);
    southWest.longitude = std::min(southWest.longitude, c.longitude);
    northEast.latitude = std::max(northEast.latitude, c.latitude);
    northEast.longitude = std::max(northEast.longitude, c.longitude);
}

CoordinateBounds CoordinateBounds::of(const std::vector<Coordinate>& points) {
    CoordinateBounds b;
    for (const auto& p : points) b.include(p);
    return b;
}

Point project(const Coordinate& c) {
    // The Mercator y runs to infinity at the poles, so latitude is clamped first; the limits land
    // on y 0 and 256.
    const double lat = std::clamp(c.latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude) * M_PI / 180;
    const double x = (c.longitude + 180) / 360 * kTileSize;
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2 * kTileSize;
    return {x, y};
}

Coordinate unproject(Point w) {
    const double lon = w.x / kTileSize * 360 - 180;
    // n falls from pi at the top edge to -pi at the bottom; y = 128 gives 0, the equator.
    const double n = M_PI - 2 * M_PI * w.y / kTileSize;
    const double lat = 180 / M_PI * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
    return {lat, lon};
}

double worldSize(double zoom) { return kTileSize * std::pow(2.0, zoom); }

double metresPerPoint(double latitude, double zoom) {
    return std::cos(latitude * M_PI / 180) * 2 * M_PI * location::kEarthRadiusMetres / worldSize(zoom);
}

double zoomToFit(const CoordinateRegion& r, Size size) {
    const Point a =
        project({r.center.latitude - r.span.latitudeDelta / 2, r.center.longitude - r.span.longitudeDelta / 2});
    const Point b =
        project({r.center.latitude + r.span.latitudeDelta / 2, r.center.longitude + r.span.longitudeDelta / 2});
    const double w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
    // A 90 degree span is 64 world points, so a 512 point view gives log2(8) = 3. A zero extent
    // takes 30 instead of dividing by zero, and the smaller axis wins.
    double zx = w > 0 ? std::log2(size.width / w) : 30;
    double zy = h > 0 ? std::log2(size.height / h) : 30;
    return std::min(zx, zy);
}

Point toScreen(const Coordinate& c, const Coordinate& center, double zoom, Size size) {
    const double s = std::pow(2.0, zoom);
    const Point p = project(c), o = project(center);
    return {(p.x - o.x) * s + size.width / 2, (p.y - o.y) * s + size.height / 2};
}

Coordinate fromScreen(Point p, const Coordinate& center, double zoom, Size size) {
    const double s = std::pow(2.0, zoom);
    const Point o = project(center);
    return unproject({o.x + (p.x - size.width / 2) / s, o.y + (p.y - size.height / 2) / s});
}

CoordinateRegion regionFor(const Coordinate& center, double zoom, Size size) {
    // Screen y grows downwards, so the view's origin is the north-west corner.
    const Coordinate nw = fromScreen({0, 0}, center, zoom, size);
    const Coordinate se = fromScreen({size.width, size.height}, center, zoom, size);
    return {center, {nw.latitude - se.latitude, se.longitude - nw.longitude}};
}

}  // namespace platform::maps
