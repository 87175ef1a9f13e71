#pragma once
// Track polylines of the Baidu and AMap kits that carry their own colour (the
// overlay-view callbacks read it back), and a Baidu overlay over raw map points.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/maps/amap_map.h"
#include "platform/maps/baidu_map.h"
#include "platform/runtime/json.h"

class ZVBMKPolyline : public platform::maps::BaiduPolyline {
public:
    using BaiduPolyline::BaiduPolyline;
    std::optional<platform::Color> strokeColor;
    std::vector<platform::Color> colors;
    Json speed;  // free slot for a segment speed; nothing reads it
};

class ZVMAPolyline : public platform::maps::AMapPolyline {
public:
    using AMapPolyline::AMapPolyline;
    std::optional<platform::Color> strokeColor;
    std::vector<platform::Color> colors;
    Json speed;
};

// A point and a rectangle of the kit's projected map space.
struct BMKMapPoint {
    double x = 0, y = 0;
};
struct BMKMapRect {
    BMKMapPoint origin;
    double width = 0, height = 0;
};

// A Baidu overlay shape over a list of map points it owns.
class CustomOverlay : public platform::maps::Overlay {
public:
    static std::shared_ptr<CustomOverlay> customWithPoints(const BMKMapPoint* points, unsigned count);
    CustomOverlay(const BMKMapPoint* points, unsigned count);

    const BMKMapPoint* points() const { return points_.empty() ? nullptr : points_.data(); }
    std::int32_t pointCount() const { return pointCount_; }
    // Recomputed at every call; never empty (a zero width or height becomes 1).
    BMKMapRect boundingMapRect();
    static BMKMapRect MapRectUnionWithPoint(const BMKMapRect& rect, const BMKMapPoint& point);

    platform::maps::CoordinateBounds boundingBox() const override { return {}; }

private:
    std::vector<BMKMapPoint> points_;
    std::int32_t pointCount_ = 0;
    BMKMapRect boundingMapRect_;
};
