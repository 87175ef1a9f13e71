/*
 * Puts the Baidu, Google and system maps into real screens through MapHostView and drives them
 * with simulated taps, drags and pinches. A touch goes from the test driver through the window to
 * the host and on to the map, and the test then reads the delegate's record, the camera and the
 * scene. Where to touch is worked out with toScreen from the map's current camera, so a point has
 * to be computed again after any step that may have moved the map. Camera, selection and event
 * lists carry over between the steps of a test, so the steps depend on their order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "map_test_support.h"
#include "platform/location/location_manager.h"
#include "platform/maps/baidu_map.h"
#include "platform/maps/google_map.h"
#include "platform/maps/map_host_view.h"
#include "platform/maps/system_map.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"

namespace platform::maps {
namespace {

// Writes selections, deselections and blank taps into one list of texts, so a test can check their
// order across kinds. Region changes are only counted, as the test needs to know that a drag
// raised some, not how many.
class HostedBaiduDelegate : public BaiduMapViewDelegate {
public:
    std::vector<std::string> events;
    std::optional<Coordinate> blankTap;
    int regionChanges = 0;
    std::shared_ptr<OverlayView> viewForOverlay(BaiduMapView&, const std::shared_ptr<Overlay>& o) override {
        if (std::dynamic_pointer_cast<Polyline>(o)) {
            auto v = std::make_shared<BaiduPolylineView>(o);
            v->lineWidth = 5;
            // The route has four points and so three segments, and each takes one of these colours
            // in turn. The first, green, is the one the test looks for in the picture.
            v->strokeColors = {Color::rgb255(46, 204, 113), Color::rgb255(241, 196, 15), Color::rgb255(231, 76, 60)};
            v->cap = LineCap::Round;
            v->join = LineJoin::Round;
            return v;
        }
        // Whatever is not a line gets a circle view, so the screen adds only polylines and
        // circles.
        auto v = std::make_shared<BaiduCircleView>(o);
        v->fillColor = Color::rgb255(30, 136, 229).withAlpha(0.15);
        v->strokeColor = Color::rgb255(30, 136, 229);
        v->lineWidth = 1;
        return v;
    }
    void didSelectAnnotationView(BaiduMapView&, AnnotationView& v) override {
        events.push_back("select " + v.annotation->title);
    }
    void didDeselectAnnotationView(BaiduMapView&, AnnotationView& v) override {
        events.push_back("deselect " + v.annotation->title);
    }
    void onClickedMapBlank(BaiduMapView&, const Coordinate& c) override {
        events.push_back("blank");
        blankTap = c;
    }
    void regionDidChangeAnimated(BaiduMapView&, bool) override { ++regionChanges; }
};

// A route screen: the map fills the top, a summary line below.
class RouteScreen : public ui::ViewController {
public:
    std::shared_ptr<BaiduMapView> map;
    std::shared_ptr<MapHostView> host;
    std::shared_ptr<HostedBaiduDelegate> delegate = std::make_shared<HostedBaiduDelegate>();
    std::shared_ptr<PointAnnotation> start, finish;
    void viewDidLoad() override {
        setTitle("路线");
        view()->setBackgroundColor(Color::white());
        map = std::make_shared<BaiduMapView>(Rect::make(0, 64, 320, 360));
        map->setDelegate(delegate);
        map->setCenterCoordinate({39.9087, 116.3975});
        map->setZoomLevel(15);
        host = std::make_shared<MapHostView>(map);
        view()->addSubview(host);
        map->addOverlay(std::make_shared<BaiduPolyline>(std::vector<Coordinate>{
            {39.9060, 116.3930}, {39.9080, 116.3950}, {39.9100, 116.3990}, {39.9120, 116.4040}}));
        auto ring = std::make_shared<BaiduCircle>();
        ring->center = {39.9087, 116.3975};
        ring->radiusMetres = 150;
        map->addOverlay(ring);
        start = std::make_shared<PointAnnotation>();
        start->coordinate = {39.9060, 116.3930};
        start->title = "起点";
        finish = std::make_shared<PointAnnotation>();
        finish->coordinate = {39.9120, 116.4040};
        finish->title = "终点 5.2 公里";
        // The finish goes in second, which is why the test finds its callout at markers[1].
        map->addAnnotations({start, finish});
        auto summary = ui::make<ui::Label>(Rect::make(16, 436, 288, 40));
        summary->setText("配速 5'12\"  用时 27:04");
        summary->font = Font::boldSystemFont(18);
        view()->addSubview(summary);
    }
    // A coordinate's point in the window.
    Point windowPoint(const Coordinate& c) const {
        // toScreen counts from the map's own top left corner. Converting to a null view adds the
        // host's place in the window, which the driver's taps need because the map does not start
        // at the top of the screen.
        Point p = toScreen(c, map->centerCoordinate(), map->zoomLevel(), map->frame().size);
        return host->convertPointToView(p, nullptr);
    }
};

class MapHostTest : public testing::MapTest {};

TEST_F(MapHostTest, AnnotationsAndOpenMapAnswerTapsDragsAndPinches) {
    ui::UiTestDriver ui;
    auto screen = std::make_shared<RouteScreen>();
    // The map is made in viewDidLoad, so screen->map is null until the screen has been opened.
    ui.openInNavigation(screen);
    ui.settle();
    auto& d = *screen->delegate;
    EXPECT_EQ(screen->map->frame().size, (Size{320, 360}));

    // A tap on the finish pin selects it: the delegate hears it, the callout shows.
    EXPECT_TRUE(ui.tapAt(screen->windowPoint(screen->finish->coordinate)));
    EXPECT_EQ(d.events, std::vector<std::string>{"select 终点 5.2 公里"});
    EXPECT_EQ(screen->map->selectedAnnotations(), std::vector<std::shared_ptr<Annotation>>{screen->finish});
    auto scene = screen->host->scene();
    ASSERT_EQ(scene.markers.size(), 2u);
    EXPECT_EQ(scene.markers[1].callout, "终点 5.2 公里");
    auto shot = std::filesystem::path(platform::testing::testOutputDir()) / "map_in_screen.png";
    ASSERT_TRUE(render::writeScreenPng(ui.window(), shot));
    auto img = render::renderWindow(ui.window(), 1);
    // The route's first segment is drawn in its colour inside the screen.
    Point mid = screen->windowPoint({39.9070, 116.3940});
    // The point is half way between the route's first two coordinates. It lies well over 150
    // metres from the ring's centre, so the ring's tint does not colour it. The tolerance is wide
    // because at scale 1 the line is 5 pixels across and its edges may blend into the patch.
    EXPECT_TRUE(testing::near(testing::colourAt(*img, mid), Color::rgb255(46, 204, 113), 60));

    // The other pin moves the selection; open map deselects and reports where.
    ui.tapAt(screen->windowPoint(screen->start->coordinate));
    Point open = screen->host->convertPointToView({40, 330}, nullptr);
    ui.tapAt(open);
    EXPECT_EQ(d.events, (std::vector<std::string>{"select 终点 5.2 公里", "deselect 终点 5.2 公里", "select 起点",
                                                  "deselect 起点", "blank"}));
    ASSERT_TRUE(d.blankTap);
    // Only taps have happened so far, so the zoom is still the 15 set when the screen loaded. The
    // same view point turned back into a coordinate must match what the delegate was told.
    Coordinate expected = fromScreen({40, 330}, screen->map->centerCoordinate(), 15, {320, 360});
    EXPECT_NEAR(d.blankTap->latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(d.blankTap->longitude, expected.longitude, 1e-9);

    // A drag to the left brings the east into view; the pin follows the finger.
    const Point before = screen->windowPoint(screen->finish->coordinate);
    const Coordinate centre = screen->map->centerCoordinate();
    const int changes = d.regionChanges;
    // y grows downwards, so the finger moves 100 points left and 40 down. The map goes with it,
    // which moves the centre east and north: both its longitude and its latitude must grow.
    EXPECT_TRUE(ui.drag(screen->host.get(), {-100, 40}));
    EXPECT_GT(screen->map->centerCoordinate().longitude, centre.longitude);
    EXPECT_GT(screen->map->centerCoordinate().latitude, centre.latitude);
    const Point after = screen->windowPoint(screen->finish->coordinate);
    EXPECT_NEAR(after.x - before.x, -100, 1);
    EXPECT_NEAR(after.y - before.y, 40, 1);
    EXPECT_GT(d.regionChanges, changes);

    // A pinch doubling the distance zooms in one level about the fingers.
    Point focus = screen->windowPoint(screen->finish->coordinate);
    auto& pinch = screen->host->pinchRecognizer();
    // The scales count from the start of the pinch, not from the previous step. Ending at 2 adds
    // log2(2) = 1 to zoom 15 and gives 16; multiplying the steps together, 1.5 x 2 = 3, would give
    // about 16.58.
    pinch.sendPinchForTesting(ui::GestureState::Began, 1, focus);
    pinch.sendPinchForTesting(ui::GestureState::Changed, 1.5, focus);
    pinch.sendPinchForTesting(ui::GestureState::Ended, 2, focus);
    EXPECT_NEAR(screen->map->zoomLevel(), 16, 1e-9);
    // The pinch is centred on the finish pin, so the pin must stay under the fingers while
    // everything around it spreads out.
    EXPECT_NEAR(screen->windowPoint(screen->finish->coordinate).x, focus.x, 0.5);
    EXPECT_NEAR(screen->windowPoint(screen->finish->coordinate).y, focus.y, 0.5);

    // With scrolling switched off in the kit a drag leaves the camera alone.
    screen->map->scrollEnabled = false;
    // The centre is compared exactly: a drag that is not allowed must leave the camera untouched,
    // not merely bring it back close to where it was.
    const Coordinate fixed = screen->map->centerCoordinate();
    ui.drag(screen->host.get(), {80, 0});
    EXPECT_EQ(screen->map->centerCoordinate(), fixed);
}

class HostedGoogleDelegate : public GoogleMapViewDelegate {
public:
    std::vector<std::string> events;
    // The value didTapMarker returns. With false the map does its own part and centres on the
    // marker; with true the delegate has dealt with the tap and the camera stays.
    bool consumeMarkers = false;
    void didTapAtCoordinate(GoogleMapView&, const Coordinate&) override { events.push_back("map"); }
    bool didTapMarker(GoogleMapView&, GoogleMarker& m) override {
        events.push_back("marker " + m.title);
        return consumeMarkers;
    }
    void idleAtCameraPosition(GoogleMapView&, const GoogleCameraPosition&) override { events.push_back("idle"); }
};

TEST_F(MapHostTest, GoogleMarkersTappedInAScreen) {
    ui::UiTestDriver ui;
    auto screen = ui.open(std::make_shared<ui::ViewController>());
    auto map = GoogleMapView::mapWithFrame(Rect::make(0, 0, 320, 480),
                                           GoogleCameraPosition::cameraWithLatitude(51.5007, -0.1246, 15));
    auto delegate = std::make_shared<HostedGoogleDelegate>();
    map->delegate = delegate;
    // The marker stands away from the camera's target, so centring on it is a movement the test
    // can see.
    auto marker = GoogleMarker::markerWithPosition({51.5033, -0.1195});
    marker->title = "London Eye";
    marker->setMap(map);
    auto host = std::make_shared<MapHostView>(map);
    screen->view()->addSubview(host);
    ui.settle();

    // Reads the camera at each call, since the first tap moves it and the marker's place on the
    // screen changes with it.
    auto markerPoint = [&] {
        return toScreen(marker->position, map->camera().target, map->camera().zoom, map->frame().size);
    };
    // The marker's picture sits above its position (ground anchor at the bottom).
    Point p = markerPoint();
    ui.tapAt({p.x, p.y - 12});
    // "idle" comes after the marker event because the delegate returned false and the map then
    // moved its camera to the marker.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"marker London Eye", "idle"}));
    EXPECT_EQ(map->selectedMarker, marker);
    EXPECT_NEAR(map->camera().target.latitude, marker->position.latitude, 1e-9);
    EXPECT_EQ(map->scene().markers[0].callout, "London Eye");

    // A delegate that handles the tap itself keeps the camera; open map clears the selection.
    delegate->events.clear();
    delegate->consumeMarkers = true;
    const auto camera = map->camera();
    // The marker now stands in the middle of the 320 by 480 map, so its point is worked out again.
    p = markerPoint();
    ui.tapAt({p.x, p.y - 12});
    EXPECT_EQ(map->camera(), camera);
    // The lower left corner is far from the centred marker, so this tap meets open map. The list
    // below has no "idle" between its two events, which shows that the handled marker tap moved
    // nothing.
    ui.tapAt({20, 460});
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"marker London Eye", "map"}));
    EXPECT_FALSE(map->selectedMarker);
}

// Keeps everything the map reports, so that an unchanged count can prove the map stayed silent.
class NearbyMapDelegate : public SystemMapViewDelegate {
public:
    std::vector<location::Location> fixes;
    std::vector<SystemMapError> errors;
    std::vector<std::string> selected;
    void didUpdateUserLocation(SystemMapView&, const location::Location& l) override { fixes.push_back(l); }
    void didFailToLocateUserWithError(SystemMapView&, const SystemMapError& e) override { errors.push_back(e); }
    void didSelectAnnotationView(SystemMapView&, AnnotationView& v) override {
        selected.push_back(v.annotation->title);
    }
};

TEST_F(MapHostTest, SystemMapShowsTheUserAndAPlaceInAScreen) {
    ui::UiTestDriver ui;
    auto screen = ui.open(std::make_shared<ui::ViewController>());
    auto map = std::make_shared<SystemMapView>(Rect::make(0, 0, 320, 400));
    // The map holds its delegate by a weak pointer, so this shared_ptr has to stay alive for as
    // long as calls are expected.
    auto delegate = std::make_shared<NearbyMapDelegate>();
    map->setDelegate(delegate);
    map->setRegion({{31.2304, 121.4737}, {0.02, 0.02}}, true);
    auto host = std::make_shared<MapHostView>(map);
    screen->view()->addSubview(host);
    auto place = std::make_shared<PointAnnotation>();
    place->coordinate = {31.2330, 121.4760};
    place->title = "集合点";
    map->addAnnotation(place);
    ui.settle();

    // The user's position arrives from the device; the delegate hears it, the dot shows.
    map->setShowsUserLocation(true);
    // Turning the position on may first ask for permission. The loop runs so that the answer is in
    // before a fix is sent.
    runUntilIdle();
    location::LocationServices::shared().deliver(location::Location::make(31.2300, 121.4730, now(), 12));
    runUntilIdle();
    ASSERT_EQ(delegate->fixes.size(), 1u);
    EXPECT_TRUE(map->isUserLocationVisible());
    ASSERT_TRUE(host->scene().userDot);
    EXPECT_NEAR(host->scene().userDot->coordinate.latitude, 31.2300, 1e-9);

    // The point comes from the camera as it is now, so the tap lands on the place whether or not
    // showing the user moved the map.
    Point p = toScreen(place->coordinate, map->centerCoordinate(), map->zoomLevel(), map->frame().size);
    ui.tapAt(host->convertPointToView(p, nullptr));
    EXPECT_EQ(delegate->selected, std::vector<std::string>{"集合点"});

    // Switched off, it stops following; denied permission is reported with a way out.
    map->setShowsUserLocation(false);
    // This position differs from the first one, and the count below must stay at 1. If the map
    // were still listening, it would become 2.
    location::LocationServices::shared().deliver(location::Location::make(31.24, 121.48, now(), 12));
    runUntilIdle();
    EXPECT_EQ(delegate->fixes.size(), 1u);
    // Permission is withdrawn while the map is not following. This covers switching the position
    // on when it is already denied, rather than losing permission on the way.
    location::LocationServices::shared().setAuthorizationStatus(location::AuthorizationStatus::Denied);
    map->setShowsUserLocation(true);
    runUntilIdle();
    ASSERT_FALSE(delegate->errors.empty());
    EXPECT_EQ(delegate->errors.back().code, 1);
    EXPECT_FALSE(delegate->errors.back().recoverySuggestion.empty());
    EXPECT_EQ(delegate->fixes.size(), 1u);
}

}  // namespace
}  // namespace platform::maps
