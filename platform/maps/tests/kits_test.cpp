/*
 * Exercises the Baidu, AMap and Google kits without a window: a test configures a map or service,
 * then reads back its scene, its camera or what a recording delegate heard. One half is about
 * drawing: which views a delegate supplies, the order of shapes, and how a region or bounds
 * becomes a camera. The other half is about coordinates: the datum each kit reports a fix in,
 * Baidu's encoded form, and reverse geocoding. Fixes and geocoding answers come from process-wide
 * services that the fixture resets around each test, and the test itself has to run the loop or
 * advance the clock for prompts and answers to come through.
 */
#include <gtest/gtest.h>
#include <cstdio>

#include "map_test_support.h"
#include "platform/location/datum.h"
#include "platform/location/track_replay.h"
#include "platform/maps/amap_map.h"
#include "platform/maps/amap_search.h"
#include "platform/maps/baidu_map.h"
#include "platform/maps/google_map.h"
#include "platform/runtime/crypto.h"

namespace platform::maps {
namespace {

using location::AuthorizationStatus;
using location::LocationServices;
using testing::MapTest;
using KitsTest = MapTest;

// Hands out views the test can recognise: the identifier "my_av" and the offset of -8.5 tell this
// delegate's pin from the default one, whose identifier is empty. The sizes in `added` show how
// overlay views were grouped into calls, which a plain count of overlays would hide.
struct BaiduViews : BaiduMapViewDelegate {
    int asked = 0;
    std::vector<size_t> added;
    std::shared_ptr<AnnotationView> viewForAnnotation(BaiduMapView&, const std::shared_ptr<Annotation>& a) override {
        ++asked;
        auto v = std::make_shared<BaiduPinAnnotationView>(a, "my_av");
        v->image = gfx::Image::filled({22, 22}, Color::rgb(0, 0, 1));
        v->frame = Rect::make(0, 0, 22, 22);
        v->centerOffset = {0, -8.5};
        v->labels.push_back({a->title, 8, Color::black(), {8, 7}});
        return v;
    }
    std::shared_ptr<OverlayView> viewForOverlay(BaiduMapView&, const std::shared_ptr<Overlay>& o) override {
        // Whatever is not a polygon gets a line view, so the test adds only polygons and polylines
        // while this delegate is set.
        if (std::dynamic_pointer_cast<Polygon>(o)) {
            auto v = std::make_shared<BaiduPolygonView>(o);
            v->fillColor = v->strokeColor = Color::black().withAlpha(0.4);
            v->lineWidth = 6;
            return v;
        }
        auto v = std::make_shared<BaiduPolylineView>(o);
        v->strokeColor = Color::rgb(1, 0, 0);
        v->lineWidth = 6;
        return v;
    }
    void didAddOverlayViews(BaiduMapView&, const std::vector<std::shared_ptr<OverlayView>>& v) override {
        added.push_back(v.size());
    }
};

TEST_F(KitsTest, BaiduSceneGraphReadsBackViewsAndOrder) {
    BaiduMapView map(Rect::make(0, 0, 320, 400));
    auto mark = std::make_shared<BaiduPointAnnotation>();
    mark->coordinate = {22.52, 113.94};
    mark->title = "3";
    map.addAnnotation(mark);  // before any delegate: the default pin
    EXPECT_EQ(map.viewForAnnotation(mark)->reuseIdentifier, "");
    auto views = std::make_shared<BaiduViews>();
    map.setDelegate(views);  // asks for the missing view now
    EXPECT_EQ(views->asked, 1);
    auto pin = map.viewForAnnotation(mark);
    EXPECT_EQ(pin->reuseIdentifier, "my_av");
    EXPECT_EQ(pin->centerOffset, (Point{0, -8.5}));

    // The rectangle covers the whole world. Its corners sit at the poles, past the latitude a
    // Mercator map can reach, and it must still count as one ordinary polygon in the scene.
    auto shade =
        std::make_shared<BaiduPolygon>(std::vector<Coordinate>{{-90, -180}, {-90, 180}, {90, 180}, {90, -180}});
    auto first = std::make_shared<BaiduPolyline>(std::vector<Coordinate>{{22.52, 113.94}, {22.53, 113.95}});
    auto second = std::make_shared<BaiduPolyline>(std::vector<Coordinate>{{22.53, 113.95}, {22.54, 113.95}});
    // One overlay goes in alone and two go in together, so the delegate must hear batches of 1 and
    // 2 rather than three single views. overlays() keeps the order of adding across both calls,
    // and inside the batch too.
    map.addOverlay(first);
    map.addOverlays({shade, second});
    EXPECT_EQ(views->added, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(map.overlays(), (std::vector<std::shared_ptr<Overlay>>{first, shade, second}));
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<BaiduPolylineView>(map.viewForOverlay(second))->lineWidth, 6);
    // With the first line gone, the polygon and the second line remain, in the order they were
    // added. That is why order[0] is the polygon below.
    map.removeOverlay(first);
    const auto s = map.scene();
    ASSERT_EQ(s.order.size(), 2u);
    EXPECT_EQ(s.order[0].kind, MapScene::Shape::Polygon);  // drawn under the line added after it
    EXPECT_EQ(s.order[1].kind, MapScene::Shape::Line);
    ASSERT_EQ(s.markers.size(), 1u);
    EXPECT_EQ(s.markers[0].labels[0].text, "3");
    map.removeAnnotations({mark});
    EXPECT_TRUE(map.annotations().empty());

    // Visibility belongs to one map object, but the background flag is reached through static
    // calls and so is shared by the whole class. It is put back before the test ends, or a later
    // test in the same process would start in the background.
    map.viewWillAppear();
    EXPECT_TRUE(map.isVisible());
    map.viewWillDisappear();
    EXPECT_FALSE(map.isVisible());
    BaiduMapView::willBackground();
    EXPECT_TRUE(BaiduMapView::isInBackground());
    BaiduMapView::didForeground();
    EXPECT_FALSE(BaiduMapView::isInBackground());
}

TEST_F(KitsTest, RegionsAndZoomLimits) {
    AMapView map(Rect::make(0, 0, 320, 480));
    struct Case {
        CoordinateRegion asked;
    } cases[] = {
        {{{22.515, 113.95}, {0.02, 0.03}}},
        {{{30.25, 120.14}, {0.2, 0.05}}},
        {{{0, 0}, {0, 0}}},  // an empty track: the closest zoom
    };
    // The view's shape is fixed, so a region of another shape can fit exactly in one direction
    // only and the other shows more. The first case is wide for a 320 by 480 view, so its
    // longitude span fits. The second, 0.2 degrees high and 0.05 wide, is narrow, so its latitude
    // span fits and more longitude shows.
    for (const auto& c : cases) {
        map.setRegion(c.asked);
        EXPECT_EQ(*map.lastSetRegion(), c.asked);
        EXPECT_EQ(map.centerCoordinate(), c.asked.center);
        const auto shown = map.region();
        // A zero span fits at any zoom, so the map goes to its closest one. The case ends here
        // because the ratios below would divide by zero.
        if (c.asked.span.latitudeDelta == 0) {
            EXPECT_DOUBLE_EQ(map.zoomLevel(), map.maxZoomLevel());
            continue;
        }
        // All of the asked region shows, and one side fits exactly.
        EXPECT_GE(shown.span.latitudeDelta, c.asked.span.latitudeDelta * 0.999);
        EXPECT_GE(shown.span.longitudeDelta, c.asked.span.longitudeDelta * 0.999);
        EXPECT_TRUE(std::fabs(shown.span.latitudeDelta / c.asked.span.latitudeDelta - 1) < 0.01 ||
                    std::fabs(shown.span.longitudeDelta / c.asked.span.longitudeDelta - 1) < 0.01);
    }
    // Zoom is held between 3 and 20: asking for 40 gives 20 and asking for 0 gives 3, with no
    // error.
    map.setZoomLevel(40);
    EXPECT_DOUBLE_EQ(map.zoomLevel(), 20);
    map.setZoomLevel(0);
    EXPECT_DOUBLE_EQ(map.zoomLevel(), 3);
}

TEST_F(KitsTest, GoogleCameraForBoundsWithInsetsAndZOrder) {
    auto map = GoogleMapView::mapWithFrame(Rect::make(0, 0, 320, 568),
                                           GoogleCameraPosition::cameraWithLatitude(22.545, 113.95, 16));
    const GoogleCoordinateBounds b({22.50, 113.92}, {22.53, 113.98});
    const EdgeInsets insets{56.8, 32, 113.6, 32};
    // The insets are top, left, bottom, right, and leave x 32 to 288 and y 56.8 to 454.4. The
    // bounds are 0.06 degrees wide and 0.03 high, so the width decides the zoom and the corners
    // meet x 32 and x 288. The spare height is shared evenly about y 255.6, the middle of the
    // inset area, not about 284, the middle of the view.
    map->moveCamera(GoogleCameraUpdate::fitBounds(b, insets));
    EXPECT_FALSE(map->lastMoveAnimated());
    const auto s = map->scene();
    const Point sw = toScreen(b.southWest, s.center, s.zoom, s.size),
                ne = toScreen(b.northEast, s.center, s.zoom, s.size);
    const Rect inner = Rect::make(0, 0, 320, 568).insetBy(insets);
    EXPECT_NEAR(sw.x, inner.minX(), 0.01);  // the wide bounds touch the left and right insets
    EXPECT_NEAR(ne.x, inner.maxX(), 0.01);
    EXPECT_GE(sw.y, inner.minY() - 0.01);
    EXPECT_LE(sw.y, inner.maxY() + 0.01);
    EXPECT_NEAR((sw.y + ne.y) / 2, inner.midY(), 0.01);  // centred in the inset area

    // The line goes on the map before the polygon, so ordering by time of adding would draw it
    // first. Only the z indexes, 90 below 92, put the polygon at the bottom. Both paths are empty,
    // yet each shape still takes its place in the order.
    auto low = GooglePolyline::polylineWithPath({});
    low->zIndex = 92;
    auto shade = GooglePolygon::polygonWithPath({});
    shade->zIndex = 90;
    auto marker = GoogleMarker::markerWithPosition({22.51, 113.95});
    marker->zIndex = 0;
    marker->setMap(map);
    low->setMap(map);
    shade->setMap(map);
    auto order = map->scene().order;
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].kind, MapScene::Shape::Polygon);  // z 90 under z 92
    EXPECT_EQ(map->scene().markers.size(), 1u);          // markers above every shape
    EXPECT_EQ(marker->map(), map);
    // Setting a null map takes the marker off. The two overlays left are the line and the polygon,
    // and the marker no longer points back to the map.
    marker->setMap(nullptr);
    EXPECT_EQ(map->overlays().size(), 2u);
    EXPECT_FALSE(marker->map());
    map->settings().setAllGesturesEnabled(false);
    EXPECT_FALSE(map->settings().scrollGestures);
}

// One device fix reaches three kits at once and each reports it in its own datum: AMap in GCJ-02,
// Baidu in BD-09 and Google in WGS-84. The answer to the permission prompt is chosen first,
// because the kits start locating before the loop runs and the prompt is answered.
TEST_F(KitsTest, KitLocationsCarryTheKitsDatum) {
    LocationServices::shared().setPromptAnswer(AuthorizationStatus::AuthorizedAlways);
    struct AMapRec : AMapViewDelegate {
        // The flag is true for a new position and false when only the heading changed.
        std::vector<std::pair<AMapUserLocation, bool>> updates;
        std::vector<int> errors;
        void didUpdateUserLocation(AMapView&, const AMapUserLocation& u, bool updating) override {
            updates.push_back({u, updating});
        }
        void didFailToLocateUserWithError(AMapView&, const location::LocationError& e) override {
            errors.push_back(e.intCode());
        }
    };
    struct BaiduRec : BaiduLocationServiceDelegate {
        std::vector<BaiduUserLocation> fixes;
        int stops = 0;
        void didUpdateBMKUserLocation(const BaiduUserLocation& u) override { fixes.push_back(u); }
        void didStopLocatingUser() override { ++stops; }
    };
    AMapView amap(Rect::make(0, 0, 320, 480));
    auto arec = std::make_shared<AMapRec>();
    amap.setDelegate(arec);
    amap.setUserTrackingMode(kAMapTrackingFollow);
    amap.setShowsUserLocation(true);
    BaiduLocationService bls;
    auto brec = std::make_shared<BaiduRec>();
    bls.delegate = brec;
    bls.startUserLocationService();
    auto google = GoogleMapView::mapWithFrame(Rect::make(0, 0, 320, 480), {});
    google->setMyLocationEnabled(true);
    runUntilIdle();  // the permission prompt is answered

    const Coordinate china{22.5105, 113.9370}, london{51.5074, -0.1278};
    // The same checks run for a point inside China and one outside. The expected values come from
    // the conversion functions themselves, so they hold in both places without a special case.
    for (const auto& wgs : {china, london}) {
        LocationServices::shared().deliver(location::Location::make(wgs.latitude, wgs.longitude, platform::now(), 6));
        ASSERT_FALSE(arec->updates.empty());
        const auto& [u, updating] = arec->updates.back();
        EXPECT_TRUE(updating);
        EXPECT_LT(location::distanceBetween(u.location.coordinate, location::wgs84ToGcj02(wgs)), 1e-6);
        EXPECT_EQ(amap.centerCoordinate(), u.location.coordinate);  // follows the user
        EXPECT_LT(location::distanceBetween(brec->fixes.back().location.coordinate, location::wgs84ToBd09(wgs)), 1e-6);
        EXPECT_EQ(google->myLocation()->coordinate, wgs);
    }
    // GCJ-02 moves a point in China by hundreds of metres, so passing the raw fix through would
    // fail here. The indexes 0 and 1 stand for the two deliveries above, which holds only while
    // each delivery makes one update.
    EXPECT_GT(location::distanceBetween(arec->updates[0].first.location.coordinate, china), 100);
    EXPECT_EQ(arec->updates[1].first.location.coordinate, london);  // abroad: raw

    // Turning the device adds an update with the flag false, so its heading is read from the last
    // entry and not from the London fix.
    amap.simulateHeading(90);
    EXPECT_FALSE(arec->updates.back().second);
    EXPECT_EQ(*arec->updates.back().first.heading, 90);
    ASSERT_TRUE(amap.scene().userDot);

    LocationServices::shared().setAuthorizationStatus(AuthorizationStatus::Denied);
    runUntilIdle();
    ASSERT_FALSE(arec->errors.empty());
    EXPECT_EQ(arec->errors.back(), 1);
    bls.stopUserLocationService();
    EXPECT_EQ(brec->stops, 1);
    // Permission is given back before the next fix is sent. Otherwise the silence that follows
    // could come from the denial instead of from the switch being off.
    amap.setShowsUserLocation(false);
    LocationServices::shared().setAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
    runUntilIdle();
    const size_t before = arec->updates.size();
    LocationServices::shared().deliver(location::Location::make(22.6, 113.9, platform::now()));
    EXPECT_EQ(arec->updates.size(), before);  // user position off: no updates
}

TEST_F(KitsTest, BaiduEncodedCoordinateRoundTrip) {
    const Coordinate wgs{22.5105, 113.9370};
    const Json encoded = baiduConvertFrom(wgs, BaiduCoordType::Gps).toJson();
    ASSERT_TRUE(encoded.contains("x") && encoded.contains("y"));
    // The longitude is written with 12 decimals: three digits, the point and twelve more make 16
    // bytes. That is one over a multiple of three, so its Base64 form must end in padding.
    EXPECT_NE(encoded["x"].get<std::string>().find('='), std::string::npos);  // Base64 text, not numbers
    const auto bd = decodeBaiduCoordinate(encoded);
    ASSERT_TRUE(bd);
    EXPECT_LT(location::distanceBetween(*bd, location::wgs84ToBd09(wgs)), 1e-3);
    // Common takes a GCJ-02 point, so the test converts to that datum itself first. Both ways in
    // must end at the same BD-09 point.
    const auto fromGcj = decodeBaiduCoordinate(baiduConvertFrom(location::wgs84ToGcj02(wgs), BaiduCoordType::Common));
    EXPECT_LT(location::distanceBetween(*fromGcj, *bd), 1e-3);
    // The bad inputs fail at different steps, among them no object at all, characters outside the
    // Base64 alphabet, numbers where text is expected and a missing x. Each must give an empty
    // result, not a point at zero.
    for (const Json& bad : {Json(nullptr), Json{{"x", "!!"}, {"y", "MjI="}}, Json{{"x", 1}, {"y", 2}},
                            Json{{"y", "MjI="}}, Json{{"x", "YWJj"}, {"y", "MjI="}}}) {
        EXPECT_FALSE(decodeBaiduCoordinate(bad)) << bad.dump();
    }
}

TEST_F(KitsTest, BaiduCoordinateTextsAreThoseOfPrintf) {
    // Outside China the conversion hands the point back as it is, so the
    // texts of chosen values can be read; inside, of converted ones.
    auto texts = [](const Coordinate& c) {
        // x carries the longitude and y the latitude. A text that does not decode becomes "?",
        // which printf can never produce here, so it shows up as a mismatch.
        const auto encoded = baiduConvertFrom(c, BaiduCoordType::Gps);
        return std::make_pair(crypto::base64Decode(encoded.x).value_or("?"),
                              crypto::base64Decode(encoded.y).value_or("?"));
    };
    auto printed = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.12f", v);
        return std::string(buf);
    };
    // These values sit where rounding to 12 decimals is delicate. Some have a 5 in the thirteenth
    // place, so the exact binary value decides the last digit. 179.9999999999999 must carry
    // through every digit to 180.000000000000, and -0.0 and -1e-300 must keep the minus sign in
    // front of their zeros.
    const std::vector<Coordinate> edges = {
        {0.0000000000005, -179.9999999999995},
        {-0.0000000000015, 0.0000000000025},
        {-0.5, 179.9999999999999},
        {-0.0, -60.0},
        {1e-300, -1e-300},
        {89.999999999999, -0.0000000000004999},
        {12.3456789012345, -100.0},
    };
    for (const auto& c : edges) {
        const auto [x, y] = texts(c);
        EXPECT_EQ(x, printed(c.longitude)) << c.longitude;
        EXPECT_EQ(y, printed(c.latitude)) << c.latitude;
    }
    std::uint64_t seed = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps round, and with a fixed seed every run draws the same points,
        // so a failing index can be repeated. The top 53 bits divided by 2 to the 53rd give a
        // double from 0 up to, but not including, 1.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 20000; ++i) {
        // Values in braces are evaluated left to right, so the latitude always takes the first
        // draw and the longitude the second. They cover 18 to 53 north and 75 to 135 east.
        const Coordinate wgs{18 + next() * 35, 75 + next() * 60};
        const Coordinate bd = location::wgs84ToBd09(wgs);
        const auto [x, y] = texts(wgs);
        ASSERT_EQ(x, printed(bd.longitude)) << i;
        ASSERT_EQ(y, printed(bd.latitude)) << i;
    }
}

TEST_F(KitsTest, AMapReverseGeocodingOnMain) {
    struct Listener : AMapSearchDelegate {
        std::vector<AMapReGeocodeResponse> answers;
        std::vector<int> errors;
        void onReGeocodeSearchDone(const AMapReGeocodeRequest&, const AMapReGeocodeResponse& r) override {
            answers.push_back(r);
        }
        void didFailWithError(const AMapReGeocodeRequest&, const location::LocationError& e) override {
            errors.push_back(e.intCode());
        }
    };
    auto listener = std::make_shared<Listener>();
    AMapSearch search;
    search.delegate = listener;
    // The kit takes GCJ-02 points, so the WGS-84 place is converted first. Two requests are then
    // open at once, and the indexes below rely on answers coming in the order of asking.
    search.reGeocodeSearch({location::wgs84ToGcj02({30.2590, 120.1440}), true});
    search.reGeocodeSearch({{0, -30}, true});
    // An answer must not arrive inside the call that asks for it; it comes when the clock moves
    // on.
    EXPECT_TRUE(listener->answers.empty());
    advance(1);
    ASSERT_EQ(listener->answers.size(), 2u);
    ASSERT_TRUE(listener->answers[0].regeocode);
    const auto& a = listener->answers[0].regeocode->addressComponent;
    EXPECT_EQ(a.province, "浙江省");
    EXPECT_EQ(a.city, "杭州市");
    EXPECT_EQ(a.district, "西湖区");
    EXPECT_EQ(listener->answers[0].regeocode->formattedAddress, "浙江省杭州市西湖区北山街道西湖");
    EXPECT_FALSE(listener->answers[1].regeocode);  // nothing there: an answer without an address

    // The responder now answers every lookup with a network error. That goes to didFailWithError
    // as code 2 and adds no answer, unlike a place with no address, which is still an answer.
    location::GeocoderService::shared().setResponder([](const location::Location&) {
        location::GeocodeAnswer a;
        a.error = location::LocationError{location::LocationErrorCode::Network, "offline"};
        return a;
    });
    search.reGeocodeSearch({{22.5, 113.9}, false});
    advance(1);
    EXPECT_EQ(listener->errors, (std::vector<int>{2}));
}

}  // namespace
}  // namespace platform::maps
