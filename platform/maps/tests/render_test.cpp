/*
 * Draws maps into images and reads pixels back, to check that routes and markers appear in the
 * right colours at the places the projection gives. The usual path is to set up a map, take a
 * snapshot, take the scene for its centre, zoom and size, project a coordinate with toScreen and
 * sample the picture there. Snapshot and scene must come from the same camera, or the sampled
 * points would miss what was drawn. The scale bar's length is checked by calculation alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "map_test_support.h"
#include "platform/location/datum.h"
#include "platform/location/track_file.h"
#include "platform/location/track_replay.h"
#include "platform/maps/amap_map.h"
#include "platform/maps/baidu_map.h"
#include "platform/maps/google_map.h"
#include "platform/maps/map_scene.h"

namespace platform::maps {
namespace {

using testing::colourAt;
using testing::MapTest;
using testing::near;

const Color kRed = Color::rgb(1, 0, 0), kYellow = Color::rgb(1, 1, 0), kGreen = Color::rgb(0, 1, 0),
            kBlue = Color::rgb(0, 0, 1);

// The app's way of drawing a Baidu track: one two-point line per fix, each in
// the colour of its speed, styled by the delegate.
struct SpeedColouredDelegate : BaiduMapViewDelegate {
    // Keyed by the overlay's address. The colour has to be entered before the overlay is added to
    // a map that uses this delegate, because at() throws for an overlay it does not know.
    std::map<const Overlay*, Color> colours;
    std::shared_ptr<OverlayView> viewForOverlay(BaiduMapView&, const std::shared_ptr<Overlay>& o) override {
        auto v = std::make_shared<BaiduPolylineView>(o);
        v->strokeColor = colours.at(o.get());
        v->lineWidth = 6;
        return v;
    }
};

class RenderTest : public MapTest {
protected:
    std::filesystem::path keep(const gfx::Image& img, const std::string& name) {
        auto path = deviceRoot_ / name;
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed write is
        // only recorded and the path is returned all the same.
        EXPECT_TRUE(img.writePng(path));
        // A copy outside the device folder to look at by hand.
        img.writePng(std::filesystem::temp_directory_path() / ("zelvo-" + name));
        return path;
    }
};

TEST_F(RenderTest, SegmentColoursAppearWhereTheRouteRuns) {
    // Three 400 m legs (east, north, east) near Shenzhen Bay, one colour each.
    const Coordinate a{22.5105, 113.9370};
    const Coordinate b = location::destination(a, 90, 400), c = location::destination(b, 0, 400),
                     d = location::destination(c, 90, 400);
    const std::vector<Coordinate> wgs = {a, b, c, d};
    const Color colours[] = {kRed, kYellow, kGreen};

    BaiduMapView map(Rect::make(0, 0, 320, 480));
    auto delegate = std::make_shared<SpeedColouredDelegate>();
    map.setDelegate(delegate);
    std::vector<Coordinate> bd;
    // Each point goes through Baidu's encoded form and back, so the route is drawn from BD-09
    // coordinates as the decoder gives them.
    for (const auto& p : wgs) bd.push_back(*decodeBaiduCoordinate(baiduConvertFrom(p, BaiduCoordType::Gps)));
    for (size_t i = 0; i + 1 < bd.size(); ++i) {
        auto piece = std::make_shared<BaiduPolyline>(std::vector<Coordinate>{bd[i], bd[i + 1]});
        // The colour goes in first, since adding the overlay makes the map ask the delegate for
        // its view.
        delegate->colours[piece.get()] = colours[i];
        map.addOverlay(piece);
    }
    auto bounds = CoordinateBounds::of(bd);
    // Dividing the spans by 0.6 and 0.8 leaves a margin: the route takes up at most 60% of the
    // height and 80% of the width. It is about 800 metres wide, so the region is about 1000. The
    // samples taken 20 points beside the route then still fall inside the picture.
    map.setRegion({{(bounds.southWest.latitude + bounds.northEast.latitude) / 2,
                    (bounds.southWest.longitude + bounds.northEast.longitude) / 2},
                   {(bounds.northEast.latitude - bounds.southWest.latitude) / 0.6,
                    (bounds.northEast.longitude - bounds.southWest.longitude) / 0.8}});
    auto img = map.snapshot(2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 640);
    EXPECT_EQ(img->pixelHeight(), 960);
    const auto png = keep(*img, "baidu-segments.png");
    // The colours are read from the saved file, so writing the PNG is tested too. The scale of 2
    // has to be given again, because colourAt uses it to turn points into pixels.
    auto reread = gfx::Image::fromFile(png, 2);
    ASSERT_TRUE(reread);

    const MapScene scene = map.scene();
    auto at = [&](const Coordinate& p) { return toScreen(p, scene.center, scene.zoom, scene.size); };
    for (size_t i = 0; i + 1 < bd.size(); ++i) {
        // The middle of a leg is as far as possible from the corners where two colours meet. Leg 1
        // runs north, so its background sample is taken 20 points to the side; legs 0 and 2 run
        // east, so theirs is taken 20 points below.
        const Coordinate mid{(bd[i].latitude + bd[i + 1].latitude) / 2, (bd[i].longitude + bd[i + 1].longitude) / 2};
        const Point p = at(mid);
        ASSERT_TRUE(Rect::make(0, 0, 320, 480).contains(p));
        EXPECT_TRUE(near(colourAt(*reread, p), colours[i])) << "segment " << i;
        // 20 points off the route: the plain background.
        EXPECT_FALSE(near(colourAt(*reread, {p.x + (i == 1 ? 20 : 0), p.y + (i == 1 ? 0 : 20)}), colours[i]))
            << "segment " << i;
    }
}

// A long track drawn the Baidu way has tens of thousands of lines, each a
// small fraction of a pixel on a map of the whole route: they make one solid
// route of their colours (the pieces of one colour drawn as one), not a
// faint trail of slivers.
TEST_F(RenderTest, RouteOfManyTinyStepsIsSolid) {
    const Coordinate a{22.5105, 113.9370};
    std::vector<Coordinate> bd{location::wgs84ToBd09(a)};
    Coordinate at = a;
    for (int i = 0; i < 4000; ++i) {
        // The bearing swings between 60 and 100 degrees, so the route winds gently eastwards. With
        // 4000 steps of half a metre it is 2 km long, and once it is fitted to the map a step is
        // less than a tenth of a point. The walk itself stays in WGS-84 and each point is
        // converted separately, so the datum shift does not build up.
        at = location::destination(at, 80 + 20 * std::sin(i / 700.0), 0.5);
        bd.push_back(location::wgs84ToBd09(at));
    }
    BaiduMapView map(Rect::make(0, 0, 320, 480));
    auto delegate = std::make_shared<SpeedColouredDelegate>();
    map.setDelegate(delegate);
    for (size_t i = 0; i + 1 < bd.size(); ++i) {
        auto piece = std::make_shared<BaiduPolyline>(std::vector<Coordinate>{bd[i], bd[i + 1]});
        delegate->colours[piece.get()] = i < 2000 ? kRed : kGreen;
        map.addOverlay(piece);
    }
    auto bounds = CoordinateBounds::of(bd);
    map.setRegion({{(bounds.southWest.latitude + bounds.northEast.latitude) / 2,
                    (bounds.southWest.longitude + bounds.northEast.longitude) / 2},
                   {(bounds.northEast.latitude - bounds.southWest.latitude) / 0.6,
                    (bounds.northEast.longitude - bounds.southWest.longitude) / 0.8}});
    auto img = map.snapshot(2);
    ASSERT_TRUE(img);
    keep(*img, "baidu-tiny-steps.png");
    const MapScene scene = map.scene();
    // The scene still lists every piece as its own line; pieces of one colour are joined only when
    // drawn.
    ASSERT_EQ(scene.lines.size(), 4000u);
    // The samples keep away from index 2000, where red turns to green. The tolerance of 8 is far
    // tighter than the usual 40, so a trail thinned by blending with the background would fail.
    for (size_t i : {300u, 1000u, 1700u, 2300u, 3000u, 3700u}) {
        const Point p = toScreen(bd[i], scene.center, scene.zoom, scene.size);
        EXPECT_TRUE(near(colourAt(*img, p), i < 2000 ? kRed : kGreen, 8)) << "point " << i;
        EXPECT_FALSE(near(colourAt(*img, {p.x, p.y + 20}), i < 2000 ? kRed : kGreen)) << "point " << i;
    }
}

// Kilometre pins of an out-and-back route meet where the route comes back:
// each pin is drawn whole, beside the one under it. A marker of another kind
// passing a pin (the replay marker) stays on its place.
TEST_F(RenderTest, MarkersOfOneKindAtOnePlaceAreDrawnApart) {
    // The scene is built by hand and given straight to renderMap, with no kit in between. The
    // scale bar is switched off so that its pixels cannot enter the colour counts.
    MapScene scene;
    scene.size = {200, 120};
    scene.center = {22.5105, 113.9370};
    scene.zoom = 16;
    scene.showScale = false;
    auto pin = [](Color c) { return gfx::Image::filled({16, 21}, c); };
    const Coordinate here = scene.center;
    // Three metres at this zoom is much less than the 16-point width of a pin, so the two would
    // cover each other if both were drawn in place.
    const Coordinate near1 = location::destination(here, 90, 3);
    auto marker = [](Coordinate at, std::shared_ptr<gfx::Image> image) {
        SceneMarker m;
        m.coordinate = at;
        m.image = std::move(image);
        return m;
    };
    scene.markers.push_back(marker(here, pin(kRed)));
    scene.markers.push_back(marker(near1, pin(kBlue)));
    SceneMarker other = marker(here, gfx::Image::filled({10, 10}, kGreen));
    scene.markers.push_back(other);
    auto img = renderMap(scene, 1);
    ASSERT_TRUE(img);
    // Counts the pixels close to one colour. The tolerance of 10 leaves out pixels that are
    // blended at a picture's edge.
    auto count = [&](const Color& c) {
        int n = 0;
        for (int y = 0; y < img->pixelHeight(); ++y)
            for (int x = 0; x < img->pixelWidth(); ++x)
                if (near(img->pixelAt(x, y), c, 10)) ++n;
        return n;
    };
    // Edges of pictures drawn between pixels blend; the insides count.
    EXPECT_GE(count(kRed), 15 * 20 - 10 * 10) << "the first pin, under the green marker only";
    // A pin has 16 x 21 = 336 pixels, of which at least 15 x 20 = 300 stay pure if its edges
    // blend. The green marker hides up to 100 of the red ones, hence at least 200, and must hide
    // no fewer than 64, hence at most 272. More red than that would mean the marker had been
    // pushed off the pin.
    EXPECT_LE(count(kRed), 16 * 21 - 8 * 8);
    EXPECT_GE(count(kBlue), 15 * 20) << "the second pin whole, beside the first";
    EXPECT_GE(count(kGreen), 81);
    const Point p = toScreen(here, scene.center, scene.zoom, scene.size);
    EXPECT_TRUE(near(colourAt(*img, p), kGreen, 10)) << "the other kind stays on its place";
}

TEST_F(RenderTest, OneLineWithPerSegmentColoursAndGradientSpans) {
    const Coordinate a{30.2590, 120.1440};
    std::vector<Coordinate> pts = {a};
    // Even steps go east and odd ones north, which makes a staircase of five points and four
    // segments, one for each colour. pts[2] is its middle point, and both cameras are centred
    // there.
    for (int i = 0; i < 4; ++i) pts.push_back(location::destination(pts.back(), i % 2 ? 0 : 90, 300));
    const std::vector<Color> seg = {kRed, kGreen, kBlue, kYellow};

    AMapView amap(Rect::make(0, 0, 300, 300));
    struct D : AMapViewDelegate {
        std::vector<Color> seg;
        std::shared_ptr<OverlayView> viewForOverlay(AMapView&, const std::shared_ptr<Overlay>& o) override {
            auto v = std::make_shared<AMapPolylineView>(o);
            v->strokeColors = seg;
            v->lineWidth = 8;
            v->setLineJoinType(AMapLineJoin::Round);
            v->setLineCapType(AMapLineCap::Round);
            return v;
        }
    };
    auto d = std::make_shared<D>();
    d->seg = seg;
    amap.setDelegate(d);
    amap.addOverlay(AMapPolyline::polylineWithCoordinates(pts));
    amap.setCenterCoordinate(pts[2]);
    amap.setZoomLevel(15);

    auto google = GoogleMapView::mapWithFrame(
        Rect::make(0, 0, 300, 300), GoogleCameraPosition::cameraWithLatitude(pts[2].latitude, pts[2].longitude, 15));
    GooglePath path;
    for (const auto& p : pts) path.addCoordinate(p);
    auto line = GooglePolyline::polylineWithPath(path);
    line->strokeWidth = 8;
    // Each segment of the Google line gets a span of its own, and a gradient from a colour to
    // itself is a plain colour. The picture should therefore match the AMap line, which takes the
    // colours as a list.
    for (const auto& c : seg)
        line->spans.push_back(GoogleStyleSpan::spanWithStyle(GoogleStrokeStyle::gradientFromColor(c, c)));
    line->setMap(google);

    // Each snapshot is paired with the scene of the same map, so one loop can check both kits,
    // each with its own centre and zoom.
    for (const auto& [name, img, scene] : {std::tuple{"amap", amap.snapshot(2), amap.scene()},
                                           std::tuple{"google", google->snapshot(2), google->scene()}}) {
        keep(*img, std::string(name) + "-segments.png");
        for (size_t i = 0; i < seg.size(); ++i) {
            const Coordinate mid{(pts[i].latitude + pts[i + 1].latitude) / 2,
                                 (pts[i].longitude + pts[i + 1].longitude) / 2};
            EXPECT_TRUE(near(colourAt(*img, toScreen(mid, scene.center, scene.zoom, scene.size)), seg[i]))
                << name << " segment " << i;
        }
    }
    // A span that fades: the two ends differ.
    line->spans = {GoogleStyleSpan::spanWithStyle(GoogleStrokeStyle::gradientFromColor(kRed, kBlue), 4)};
    // The one new span replaces the four plain ones and covers all 4 segments, so red at pts[0]
    // fades to blue at pts[4]. The pictures taken earlier do not show it, so the map is drawn
    // again.
    auto img = google->snapshot(2);
    auto s = google->scene();
    // Both samples lie 40 metres in from an end of the 1200 metre line, where its end colour still
    // dominates. The first leg leaves pts[0] eastwards; the last one arrives at pts[4] going
    // north, so bearing 180 walks back along it.
    auto end0 = toScreen(location::destination(pts[0], 90, 40), s.center, s.zoom, s.size);
    auto end1 = toScreen(location::destination(pts[4], 180, 40), s.center, s.zoom, s.size);
    EXPECT_GT(colourAt(*img, end0).r, colourAt(*img, end0).b);
    EXPECT_GT(colourAt(*img, end1).b, colourAt(*img, end1).r);
}

TEST_F(RenderTest, SampleRideDrawsOverAProjectionCorrectBackground) {
    std::string error;
    auto track = location::readTrackFile(location::sampleTrackPath("ride-20k.gpx"), &error);
    ASSERT_TRUE(track) << error;
    auto google = GoogleMapView::mapWithFrame(Rect::make(0, 0, 320, 480), GoogleCameraPosition{});
    GooglePath path;
    for (const auto& f : track->fixes) path.addCoordinate(f.coordinate);
    auto line = GooglePolyline::polylineWithPath(path);
    line->strokeColor = Color::rgb255(61, 205, 128);
    line->strokeWidth = 4;
    line->setMap(google);
    google->moveCamera(
        GoogleCameraUpdate::fitBounds(GoogleCoordinateBounds(CoordinateBounds::of(path.coordinates()).southWest,
                                                             CoordinateBounds::of(path.coordinates()).northEast),
                                      {48, 32, 96, 32}));
    auto img = google->snapshot(2);
    keep(*img, "google-ride.png");
    const auto s = google->scene();
    // Every fix of the ride lies in the picture, and the fixes are drawn green.
    size_t green = 0;
    for (size_t i = 0; i < track->fixes.size(); i += 50) {
        const Point p = toScreen(track->fixes[i].coordinate, s.center, s.zoom, s.size);
        // The insets 48, 32, 96 and 32 leave x 32 to 288 and y 48 to 384 of the 320 by 480 view.
        // The rectangle is that area with one point added on each side for rounding.
        ASSERT_TRUE(Rect::make(31, 47, 258, 338).contains(p)) << i;
        if (near(colourAt(*img, p), line->strokeColor, 30)) ++green;
    }
    // One fix in 50 is sampled and more than nine tenths of the samples must be green. For 1000
    // fixes that is 20 samples, and 20 * 9 / 10 = 18 in whole numbers, so at least 19 have to
    // match.
    EXPECT_GT(green, track->fixes.size() / 50 * 9 / 10);
    // The scale bar says how long it is, in the ride's latitude.
    const auto bar = scaleBarFor(s.center.latitude, s.zoom, 100);
    EXPECT_NEAR(bar.points * metresPerPoint(s.center.latitude, s.zoom), bar.metres, 1e-6);
}

// Near and at the poles the bar reads a plain length the map can show: the
// projection's limit is its latitude, as the map's own centre is.
TEST(ScaleBarTest, AtThePolesTheBarReadsAPlainLength) {
    // The length of a point on the ground shrinks with the cosine of the latitude and almost
    // vanishes at a pole. Latitudes past the projection's limit must therefore give the same text
    // as the limit itself, in both hemispheres.
    const ScaleBar limit = scaleBarFor(kMaxMercatorLatitude, 15, 100);
    for (const double latitude : {90.0, -90.0, 89.9999, 86.0, -kMaxMercatorLatitude}) {
        SCOPED_TRACE(latitude);
        const ScaleBar bar = scaleBarFor(latitude, 15, 100);
        EXPECT_EQ(bar.text, limit.text);
        // An "e" in the text would mean a length printed in exponent form, as a number close to
        // zero would be.
        EXPECT_EQ(bar.text.find('e'), std::string::npos);
        EXPECT_GT(bar.points, 10);
        EXPECT_LE(bar.points, 100);
    }
    EXPECT_GE(limit.metres, 1);
}

}  // namespace
}  // namespace platform::maps
