/*
 * Copies raw map points into an overlay and finds their enclosing rectangle by growing one from
 * the first point.
 */
#include "recording/maps/zv_polylines.h"

#include <algorithm>

std::shared_ptr<CustomOverlay> CustomOverlay::customWithPoints(const BMKMapPoint* points, unsigned count) {
    return std::make_shared<CustomOverlay>(points, count);
}

CustomOverlay::CustomOverlay(const BMKMapPoint* points, unsigned count) {
    if (points && count > 0) {
        points_.assign(points, points + count);
        pointCount_ = static_cast<std::int32_t>(count);
    }
}

// Moves the origin while keeping the far edge: a 10 by 10 rectangle at (0, 0) joined with (15, -5)
// gets the origin (0, -5) and measures 15 by 15.
BMKMapRect CustomOverlay::MapRectUnionWithPoint(const BMKMapRect& rect, const BMKMapPoint& point) {
    BMKMapRect out;
    out.origin.x = std::min(rect.origin.x, point.x);
    out.origin.y = std::min(rect.origin.y, point.y);
    out.width = std::max(rect.origin.x + rect.width, point.x) - out.origin.x;
    out.height = std::max(rect.origin.y + rect.height, point.y) - out.origin.y;
    return out;
}

BMKMapRect CustomOverlay::boundingMapRect() {
    if (!points_.empty() && pointCount_ > 0) {
        BMKMapRect r{points_.front(), 0, 0};
        for (const auto& p : points_) r = MapRectUnionWithPoint(r, p);
        boundingMapRect_ = r;
    }
    // Without points this leaves a 1 by 1 rectangle at (0, 0).
    if (boundingMapRect_.width == 0) boundingMapRect_.width = 1;
    if (boundingMapRect_.height == 0) boundingMapRect_.height = 1;
    return boundingMapRect_;
}
