// The Baidu overlay over raw map points: its copy of the points, the union of
// a rectangle with a point, and the bounding rectangle it gives the kit.
#include <gtest/gtest.h>

#include "recording/maps/zv_polylines.h"

namespace {

void expectRect(const BMKMapRect& r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.width, w);
    EXPECT_DOUBLE_EQ(r.height, h);
}

TEST(CustomOverlay, KeepsItsOwnCopyOfThePoints) {
    BMKMapPoint pts[] = {{10, 20}, {30, 5}, {-4, 8}};
    auto o = CustomOverlay::customWithPoints(pts, 3);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->pointCount(), 3);
    ASSERT_NE(o->points(), nullptr);
    EXPECT_NE(o->points(), pts);
    pts[0] = {1000, 1000};  // the caller's buffer changes; the overlay's does not
    EXPECT_DOUBLE_EQ(o->points()[0].x, 10);
    EXPECT_DOUBLE_EQ(o->points()[2].y, 8);
    expectRect(o->boundingMapRect(), -4, 5, 34, 15);
}

TEST(CustomOverlay, NoPointsNoBuffer) {
    const BMKMapPoint one{3, 4};
    for (auto o : {CustomOverlay::customWithPoints(&one, 0), CustomOverlay::customWithPoints(nullptr, 5)}) {
        EXPECT_EQ(o->pointCount(), 0);
        EXPECT_EQ(o->points(), nullptr);
        expectRect(o->boundingMapRect(), 0, 0, 1, 1);  // never an empty rectangle
    }
}

TEST(CustomOverlay, BoundingRectangles) {
    struct Case {
        const char* name;
        std::vector<BMKMapPoint> points;
        double x, y, w, h;
    } cases[] = {
        {"a single point", {{7, 9}}, 7, 9, 1, 1},
        {"the worked example", {{10, 20}, {30, 5}}, 10, 5, 20, 15},
        {"on one vertical line: width 1", {{5, 1}, {5, 11}}, 5, 1, 1, 10},
        {"on one horizontal line: height 1", {{-3, 2}, {9, 2}}, -3, 2, 12, 1},
        {"the first point inside the others", {{5, 5}, {0, 0}, {10, 10}}, 0, 0, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = CustomOverlay::customWithPoints(c.points.data(), static_cast<unsigned>(c.points.size()));
        expectRect(o->boundingMapRect(), c.x, c.y, c.w, c.h);
        expectRect(o->boundingMapRect(), c.x, c.y, c.w, c.h);  // computed anew, the same
    }
}

TEST(CustomOverlay, UnionOfARectangleWithAPoint) {
    const BMKMapRect r{{10, 20}, 5, 4};  // x 10..15, y 20..24
    struct Case {
        const char* name;
        BMKMapPoint p;
        double x, y, w, h;
    } cases[] = {
        {"inside", {12, 22}, 10, 20, 5, 4},
        {"on the far corner", {15, 24}, 10, 20, 5, 4},
        {"right and below", {20, 30}, 10, 20, 10, 10},
        {"left and above", {0, 0}, 0, 0, 15, 24},
        {"left only", {8, 22}, 8, 20, 7, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(CustomOverlay::MapRectUnionWithPoint(r, c.p), c.x, c.y, c.w, c.h);
    }
    // A zero-size rectangle and a point: the rectangle spanning both.
    expectRect(CustomOverlay::MapRectUnionWithPoint({{10, 20}, 0, 0}, {30, 5}), 10, 5, 20, 15);
}

}  // namespace

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "recording/maps/zv_custom_overlay_view.h"

namespace {

TEST(CustomOverlayView, StrokesThePointsOfItsOverlayOverTheMapRect) {
    EXPECT_EQ(CustomOverlayView::initWithCustomOverlay(nullptr), nullptr);
    // An L from (100, 100) to (300, 100) to (300, 300) in map space.
    BMKMapPoint pts[] = {{100, 100}, {300, 100}, {300, 300}};
    auto view = CustomOverlayView::initWithCustomOverlay(CustomOverlay::customWithPoints(pts, 3));
    ASSERT_TRUE(view);
    view->strokeColor = platform::Color::rgb255(255, 0, 0);
    view->lineWidth = 4;
    platform::gfx::Context ctx(platform::Size{40, 40});
    view->drawMapRect({{0, 0}, 400, 400}, ctx);  // 10 map units per point
    auto image = ctx.image();
    auto on = image->pixelAt(20, 10);      // on the top stroke
    auto corner = image->pixelAt(30, 25);  // on the right stroke
    auto off = image->pixelAt(15, 25);     // inside the L, away from both
    EXPECT_EQ(on.r, 255);
    EXPECT_EQ(on.a, 255);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(off.a, 0);

    BMKMapPoint one{5, 5};
    auto single = CustomOverlayView::initWithCustomOverlay(CustomOverlay::customWithPoints(&one, 1));
    platform::gfx::Context empty(platform::Size{10, 10});
    single->strokeColor = platform::Color::rgb255(255, 0, 0);
    single->drawMapRect({{0, 0}, 10, 10}, empty);
    EXPECT_EQ(empty.image()->pixelAt(5, 5).a, 0);
}

}  // namespace
