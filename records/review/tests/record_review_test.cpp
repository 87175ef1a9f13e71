/*
 * Checks how a record's track is handed to the review panel and replayed there. The fixture opens
 * the panel under a map view on a test screen, hands over synthetic points or sample tracks, and
 * then reads back labels, markers, curve columns and rendered pixels. Replay tests drive the
 * thumb's pan and the curve's long press, then advance the run loop so that the animations finish.
 * Later tests compare two ways of handing over the same track and end with a run recorded into the
 * database. The screen has to be open before the hand-over, which draws into the panel's views.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "platform/graphics/image.h"
#include "platform/location/location_manager.h"
#include "platform/location/track_file.h"
#include "platform/location/track_replay.h"
#include "platform/maps/google_map.h"
#include "platform/render/render.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view_controller.h"
#include "recording/maps/google_map_manager.h"
#include "recording/maps/map_manager.h"
#include "recording/maps/zv_map_view.h"
#include "recording/recorder/track_recording.h"
#include "recording/recorder/zv_run_mgr.h"
#include "records/curves/zv_run_curve_view.h"
#include "records/review/zv_record_review.h"
#include "records/stats/tests/record_track_fixture.h"
#include "records/stats/zv_pace_list.h"
#include "records/stats/zv_record_statistics.h"

namespace {

using namespace recordfixture;
using platform::Point;
using platform::Rect;
namespace ui = platform::ui;
namespace pm = platform::maps;

constexpr double kReviewStart = 1'700'000'000;
// The panel's top edge in screen coordinates, so a touch at kMapHeight + 100 lies 100 points down
// inside the panel.
constexpr double kMapHeight = 300;

// A stand-in record screen: the map at the top, the review panel under it.
class ReviewScreen : public ui::ViewController {
public:
    explicit ReviewScreen(std::shared_ptr<ZVRecordReview> r) : review(std::move(r)) {}
    // Builds map and panel, because the hand-over later draws into both. The view's width goes to
    // the review as screenWidth, from which the long press takes its right-hand limit (screenWidth
    // - 16).
    void viewDidLoad() override {
        view()->setBackgroundColor(platform::Color::white());
        const double w = view()->width();
        review->screenWidth = w;
        review->mapMgr->initMapViewWithFrame(Rect::make(0, 0, w, kMapHeight), MapManager::kUseReview);
        review->mapMgr->start();
        view()->addSubview(review->mapMgr->getMapView());
        review->loadPanel(w);
        review->panelView->setOrigin({0, kMapHeight});
        view()->addSubview(review->panelView);
        review->screenView = view();
    }
    std::shared_ptr<ZVRecordReview> review;
};

// Owns one review and the driver of the screen that shows it. openWith runs the whole path from
// record to drawn track; openFresh stops before the hand-over, so that a test can choose which
// entry point receives the points.
class RecordReviewTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        review = std::make_shared<ZVRecordReview>();
        review->mapMgr = MapManager::initWithMapType(kLocationSdkGoogle);
        review->getPositionName = [this] { ++placeLookups; };
    }
    // The driver goes first because its screen also holds the review. The recording services and
    // the shared database are reset for the sake of later tests, since the database test uses
    // both.
    void TearDown() override {
        driver.reset();
        review.reset();
        ZVRunMgr::setServices({});
        ZVDB::resetShared();
        DeviceTest::TearDown();
    }
    // Opens the stand-in screen on a driver and hands the track over.
    void openWith(std::shared_ptr<ZVRunModel> record, const Json& detail) {
        // The record is set before the screen loads and the track follows after, since the
        // hand-over draws into views made by loadPanel.
        review->runnerModel = std::move(record);
        driver = std::make_unique<ui::UiTestDriver>();
        driver->open(std::make_shared<ReviewScreen>(review));
        review->customPathArrayWithArray(detail);
        driver->settle();
    }
    // A fresh review with that provider's map on a stand-in screen.
    void openFresh(std::shared_ptr<ZVRunModel> record, int sdk) {
        // Dropping the old driver first releases its screen's hold on the former review before
        // that is replaced.
        driver.reset();
        review = std::make_shared<ZVRecordReview>();
        review->mapMgr = MapManager::initWithMapType(sdk);
        review->runnerModel = std::move(record);
        driver = std::make_unique<ui::UiTestDriver>();
        driver->open(std::make_shared<ReviewScreen>(review));
    }
    // Adds up the distances between neighbouring points, in metres; an empty or one-point list
    // gives 0. Both coordinates of the points must be set, as they are read without a check.
    static double lengthOf(const ZvRunPointList& points) {
        double length = 0;
        for (size_t i = 1; i < points.size(); ++i)
            length += platform::location::distanceBetween({*points[i - 1]->latitude, *points[i - 1]->longitude},
                                                          {*points[i]->latitude, *points[i]->longitude});
        return length;
    }
    // Casts by reference, so a review on another provider's map throws std::bad_cast instead of
    // yielding null.
    GoogleMapManager& google() { return dynamic_cast<GoogleMapManager&>(*review->mapMgr); }
    // Counts the markers that are attached to a map; an overlay without a map stays out of the
    // count.
    size_t shownMarkers() {
        size_t n = 0;
        for (const auto& m : google().mapView()->overlaysOf<pm::GoogleMarker>())
            if (m->map()) ++n;
        return n;
    }
    // Every track point of a 5.3 km run with a hill, 4 s a step.
    static Json runDetail(size_t steps = 480) {
        // Gives steps + 1 points, 100 micro-degrees (about 11.1 m) apart, so 480 steps are about
        // 5.3 km. The first lies 2 s after the record's start, which puts the last at 2 + 480 * 4
        // = 1922 s, shown as 32:02.
        return detailOf(straightTrack(steps, 100, 4, kReviewStart + 2, [steps](size_t i) {
            // One and a half sine waves around 30 m: the top, 55 m, comes after a sixth of the
            // track and the bottom, 5 m, at half of it, hence the altitude range of 50.0.
            return 30 + 25 * std::sin(static_cast<double>(i) / static_cast<double>(steps) * 3 * M_PI);
        }));
    }
    static std::string text(const std::shared_ptr<ui::Label>& l) { return l ? l->text() : "<none>"; }

    std::shared_ptr<ZVRecordReview> review;
    std::unique_ptr<ui::UiTestDriver> driver;
    int placeLookups = 0;
};

TEST_F(RecordReviewTest, OnePointDrawsNothing) {
    // Zero steps still give one point, so the two rounds cover an empty detail list and a track
    // too short to have a single step.
    for (size_t points : {0u, 1u}) {
        driver.reset();
        review = std::make_shared<ZVRecordReview>();
        review->mapMgr = MapManager::initWithMapType(kLocationSdkGoogle);
        auto record = recordOf(1000, kReviewStart, 600);
        Json detail = detailOf(straightTrack(0, 100, 4, kReviewStart));
        if (points == 0) detail = Json::array();
        openWith(record, detail);
        EXPECT_EQ(record->runPointArray->size(), points);
        // Unset rather than empty: with fewer than two points no speeds are worked out, whereas
        // the kilometre list exists and is empty.
        EXPECT_FALSE(record->speedArray);
        EXPECT_TRUE(record->milePaceArray->empty());
        EXPECT_FALSE(review->runCurveView);
        EXPECT_FALSE(review->mapMgr->isReviewDrawn());
        EXPECT_FALSE(review->mapMgr->shownMarker(MapManager::Marker::Start));
        EXPECT_EQ(placeLookups, 0);
        EXPECT_EQ(text(review->altitudeRegionLabel), "");
    }
}

TEST_F(RecordReviewTest, HandOverDrawsTrackCurveAndMarks) {
    auto record = recordOf(5300, kReviewStart, 480 * 4 + 2);
    openWith(record, runDetail());
    EXPECT_EQ(placeLookups, 1);
    // Statistics, list, map.
    EXPECT_EQ(record->speedArray->size(), 481u);
    EXPECT_EQ(text(review->altitudeRegionLabel), ZVRecordStatistics::altitudeRegionText(*record));
    EXPECT_EQ(text(review->altitudeRegionLabel), "50.0");
    // The leading zero entry, five whole kilometres and the partial sixth of the 5300 m.
    ASSERT_EQ(record->milePaceArray->size(), 1 + 5 + 1u);
    EXPECT_TRUE(review->mapMgr->isReviewDrawn());
    EXPECT_EQ(review->runPointArr.size(), 481u);
    EXPECT_TRUE(review->mapMgr->shownMarker(MapManager::Marker::Start));
    EXPECT_TRUE(review->mapMgr->shownMarker(MapManager::Marker::End));
    EXPECT_EQ(review->mapMgr->shownMilestoneMarkers().size(), 5u);
    // Curve: a run against 5 m/s, as wide as its panel.
    ASSERT_TRUE(review->runCurveView);
    EXPECT_EQ(review->runCurveView->maxSpeed(), 5);
    EXPECT_EQ(review->runCurveView->frame(),
              Rect::make(0, 0, review->timeSpeedLineBackView->width(), review->timeSpeedLineBackView->height()));
    // One entry per point of width and one more for the right edge, so the last index equals the
    // width.
    EXPECT_EQ(review->runCurveView->slideArray().size(),
              static_cast<size_t>(review->timeSpeedLineBackView->width()) + 1);
    EXPECT_TRUE(review->runCurveView->layer().contents);
    // Marks at the start and each whole kilometre; the tail has none.
    EXPECT_EQ(review->mileMarkIndexes(), (std::vector<long>{0, 1, 2, 3, 4, 5}));
    // One fewer than the marks, because the start has a dashed line but no numbered marker; marker
    // 1 therefore belongs to mark 2.
    ASSERT_EQ(review->mileMarkers().size(), 5u);
    const auto& km2 = (*record->milePaceArray)[2];
    // Time span over width gives seconds per point, so the mark's x is the second kilometre's end
    // time divided by that.
    const double x2 = *km2->costTime / (ZVRunCurveView::timeSpan(*record) / review->timeSpeedLineBackView->width());
    EXPECT_NEAR(review->mileMarks()[2]->frame().x(), x2, 1e-3);
    // Marks lie in timeSpeedLineBackView and markers in complexInfoBackView, so the marker's x
    // adds the former's offset; the 7 points to the left bring the 16-point-wide marker roughly
    // over its line.
    EXPECT_NEAR(review->mileMarkers()[1]->frame().x(), x2 + review->timeSpeedLineBackView->x() - 7, 1e-3);
    EXPECT_EQ(review->mileMarkers()[1]->frame().size, (platform::Size{16, 21}));
    EXPECT_EQ(ui::UiTestDriver::textOf(review->mileMarkers()[1]->subviews().front().get()), "2");
    // The thumb's recogniser is on it, and thumb and shade are in front.
    ASSERT_TRUE(review->sliderPanGesture);
    EXPECT_EQ(review->slideView->gestureRecognizers().size(), 1u);
    // The last subview is drawn in front, so the thumb stays above the curve and its marks.
    EXPECT_EQ(review->complexInfoBackView->subviews().back(), review->slideView);

    // A second hand-over (a shorter stored track of the same record) draws
    // the marks anew instead of over the old ones.
    review->customPathArrayWithArray(runDetail(300));
    EXPECT_EQ(record->runPointArray->size(), 301u);
    // Dashed lines left over from the first hand-over would raise this count to twelve, and the
    // numbered markers below to ten.
    size_t dashed = 0;
    for (const auto& v : review->timeSpeedLineBackView->subviews())
        if (std::dynamic_pointer_cast<ui::ImageView>(v)) ++dashed;
    EXPECT_EQ(dashed, review->mileMarks().size());
    EXPECT_EQ(dashed, 6u);
    size_t markers = 0;
    for (const auto& v : review->complexInfoBackView->subviews())
        if (std::dynamic_pointer_cast<ui::ImageView>(v)) ++markers;
    EXPECT_EQ(markers, 5u);
    EXPECT_EQ(placeLookups, 2);
}

TEST_F(RecordReviewTest, MapPointsFromDegreesOrMicroDegrees) {
    // Degrees win; micro-degrees alone are drawn from those.
    Json detail = runDetail(20);
    // Odd points lose their degrees and have just micro-degrees left. Even points are shifted by
    // 0.0000004 degrees, less than one micro-degree, so the shift shows up only where degrees were
    // read.
    for (size_t i = 0; i < detail.size(); ++i) {
        if (i % 2) {
            detail[i].erase("latitude");
            detail[i].erase("longitude");
        } else {
            detail[i]["longitude"] = detail[i]["longitude"].get<double>() + 0.0000004;
        }
    }
    openWith(recordOf(200, kReviewStart, 80), detail);
    ASSERT_EQ(review->runPointArr.size(), 21u);
    // Point 1 comes from 100 micro-degrees; point 2 is 0.0002 plus the shift, which whole
    // micro-degrees could not express.
    EXPECT_DOUBLE_EQ(*review->runPointArr[1]->longitude, 0.0001);
    EXPECT_DOUBLE_EQ(*review->runPointArr[2]->longitude, 0.0002004);
    const auto end = review->mapMgr->shownMarker(MapManager::Marker::End);
    ASSERT_TRUE(end);
    // Point 20 is 0.0020 plus the shift. The tolerance is tighter than float precision at this
    // size, so the end marker has to keep double precision.
    EXPECT_NEAR(end->longitude, 0.0020004, 1e-12);
}

TEST_F(RecordReviewTest, KilometreMarksThinOutFromTwentyKilometres) {
    // The list built for a case has kms + 1 entries, or one more with a tail; marks holds the
    // expected indexes into it.
    struct Case {
        size_t kms;
        bool tail;
        std::vector<long> marks;
    };
    // Expected marks for a long record: the even indexes, and in addition the last one when it is
    // odd, so evens(23) ends in 20, 22, 23 and evens(24) in 22, 24.
    auto evens = [](long last) {
        std::vector<long> v;
        for (long i = 0; i <= last; i += 2) v.push_back(i);
        if (v.back() != last) v.push_back(last);
        return v;
    };
    const Case cases[] = {
        {24, false, evens(24)},  // M = 25: 0, 2, ... 24
        {23, false, evens(23)},  // M = 24: 0, 2, ... 22 and 23
        {23, true, evens(23)},   // the tail gets no mark
        {18, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {0, true, {0}},
    };
    openWith(recordOf(1100, kReviewStart, 400), runDetail(100));
    for (const auto& c : cases) {
        auto& list = *review->runnerModel->milePaceArray;
        // Keeps the leading zero entry and builds the rest anew, so 23 kilometres with a tail give
        // 25 entries, the last of which isAddPace marks as partial.
        list.resize(1);
        for (size_t k = 1; k <= c.kms + (c.tail ? 1 : 0); ++k) {
            auto e = std::make_shared<ZVRunSpeedModel>();
            e->costTime = 10.0 * static_cast<double>(k);
            e->pace = 10;
            list.push_back(e);
        }
        review->runnerModel->isAddPace = c.tail;
        // Runs on the same panel for the successive cases, so the marks of an earlier case must be
        // gone before the next are counted.
        review->drawComplexInfoView();
        EXPECT_EQ(review->mileMarkIndexes(), c.marks) << c.kms << (c.tail ? " + tail" : "");
        EXPECT_EQ(review->mileMarkers().size(), c.marks.size() - 1);
    }
}

TEST_F(RecordReviewTest, RideIsDrawnAgainstTwentyMetresASecond) {
    // The fourth argument is the record's kind; 3, a ride, raises the curve's limit from a run's 5
    // m/s to 20 m/s.
    openWith(recordOf(1200, kReviewStart, 480, 3), runDetail(110));
    ASSERT_TRUE(review->runCurveView);
    EXPECT_EQ(review->runCurveView->maxSpeed(), 20);
}

TEST_F(RecordReviewTest, PointDataOfTheReplay) {
    auto record = recordOf(5300, kReviewStart, 480 * 4 + 2);
    openWith(record, runDetail());
    const auto& slides = review->runCurveView->slideArray();
    const long last = static_cast<long>(slides.size()) - 1;
    // The last column: the last point, in the sixth (partial) kilometre.
    review->showPointRunDataWithIndex(last);
    const auto& p = *slides.back();
    EXPECT_EQ(text(review->currentPaceLabel), ZVRecordReview::getPaceWithPaceTime(*p.pace));
    // A point's mile counts from 1: at 5.3 km it is 6, which is also the index of that kilometre
    // in milePaceArray, since entry 0 is the leading one.
    EXPECT_EQ(*p.mile, 6);
    EXPECT_EQ(text(review->milePaceNameLabel),
              MSFormatv(MSLocalizable::shared().localizedStringForKey("common.record.kmilePace.format"), 6));
    EXPECT_EQ(text(review->milePaceLabel), ZVRecordReview::getPaceWithPaceTime(*(*record->milePaceArray)[6]->pace));
    EXPECT_EQ(text(review->currentTimeLabel), ZVRecordReview::elapsedText(480 * 4 + 2));
    EXPECT_EQ(text(review->currentTimeLabel), "32:02");
    char alt[32];
    // The hill's wave ends back at its middle height, so the label reads 30.0m.
    std::snprintf(alt, sizeof alt, "%.1fm", static_cast<float>(*p.introAltitude()));
    EXPECT_EQ(text(review->currentAltitudeLabel), alt);
    // The marker holds coordinates narrowed to float, so the expected pair is narrowed too; an
    // exact comparison with the doubles could fail.
    EXPECT_EQ(review->mapMgr->shownMarker(MapManager::Marker::Position),
              (MapManager::Coordinate{static_cast<float>(*p.gLatitude), static_cast<float>(*p.gLongitude)}));

    // Column 0: the first point, kilometre 1 and its pace.
    review->showPointRunDataWithIndex(0);
    EXPECT_EQ(text(review->milePaceNameLabel),
              MSFormatv(MSLocalizable::shared().localizedStringForKey("common.record.kmilePace.format"), 1));
    EXPECT_EQ(text(review->milePaceLabel), ZVRecordReview::getPaceWithPaceTime(*(*record->milePaceArray)[1]->pace));
    // The first column reads zero even though the first fix lies 2 s after the record's start.
    EXPECT_EQ(text(review->currentTimeLabel), "00:00");

    // Outside the columns nothing changes.
    review->currentTimeLabel->setText("unchanged");
    review->showPointRunDataWithIndex(last + 1);
    review->showPointRunDataWithIndex(-1);
    EXPECT_EQ(text(review->currentTimeLabel), "unchanged");

    // A list of only the leading entry shows its pace, 0.
    record->milePaceArray->resize(1);
    review->showPointRunDataWithIndex(last);
    EXPECT_EQ(text(review->milePaceLabel), "00'00\"");
}

TEST_F(RecordReviewTest, ReplayTexts) {
    struct Case {
        double seconds;
        const char* text;
    } times[] = {{0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}};
    // The hours appear from 3600 s on and are not padded, while minutes and seconds are: 36061 is
    // 10 h, 1 min and 1 s.
    for (const auto& c : times) EXPECT_EQ(ZVRecordReview::elapsedText(c.seconds), c.text) << c.seconds;
    struct PaceCase {
        double pace;
        const char* text;
    } paces[] = {{0, "00'00\""}, {-1, "00'00\""}, {307, "5'07\""}, {3600, "60'00\""}, {3601, ">60'"}};
    // Zero and negative paces share one text. 307 is 5 * 60 + 7, and exactly 3600 is still written
    // out; one second more gives the capped form.
    for (const auto& c : paces) EXPECT_EQ(ZVRecordReview::getPaceWithPaceTime(c.pace), c.text) << c.pace;
}

TEST_F(RecordReviewTest, ReplayMarkerStaysSingle) {
    openWith(recordOf(5300, kReviewStart, 480 * 4 + 2), runDetail());
    // Counted before the replay starts, so the track's own markers are in the base and the two
    // replay calls may add just one.
    const size_t before = shownMarkers();
    const auto& slides = review->runCurveView->slideArray();
    review->showPointRunDataWithIndex(40);
    review->showPointRunDataWithIndex(200);
    EXPECT_EQ(shownMarkers(), before + 1);
    const auto& p = *slides[200];
    EXPECT_EQ(review->mapMgr->shownMarker(MapManager::Marker::Position),
              (MapManager::Coordinate{static_cast<float>(*p.gLatitude), static_cast<float>(*p.gLongitude)}));
    // A point stored with micro-degrees only is marked there, not at 0, 0.
    ZVPathPointModel micro;
    // Whole micro-degrees with the degree fields left unset: 22545123 / 1e6 is 22.545123.
    micro.latitude = 22545123;
    micro.longitude = 113951234;
    review->addMovePointAnnotationWithPointModel(micro);
    EXPECT_EQ(review->mapMgr->shownMarker(MapManager::Marker::Position),
              (MapManager::Coordinate{static_cast<float>(22.545123), static_cast<float>(113.951234)}));
    EXPECT_EQ(shownMarkers(), before + 1);
}

TEST_F(RecordReviewTest, DraggingTheThumbReplays) {
    openWith(recordOf(5300, kReviewStart, 480 * 4 + 2), runDetail());
    auto& thumb = *review->slideView;
    // 16 is the thumb's resting centre and also the offset between thumb and curve: column =
    // centre - 16.
    EXPECT_EQ(thumb.center().x, 16);
    // A slow drag to the right: point data in, totals out, shade over the way.
    ASSERT_TRUE(driver->drag(review->slideView.get(), {150, 0}, 10));
    // The finger lifted: everything slides back once the animations ran.
    EXPECT_FALSE(review->isCurrentDatShow);
    // The marker goes as soon as the finger lifts, before the run loop advances; the fades and the
    // slide back are checked after another 1.2 s.
    EXPECT_FALSE(review->mapMgr->shownMarker(MapManager::Marker::Position));
    platform::RunLoop::main().advance(1.2);
    EXPECT_EQ(review->totalRunDataView->alpha(), 1);
    EXPECT_EQ(review->pointRunDataView->alpha(), 0);
    EXPECT_EQ(review->slideShadeView->alpha(), 0);
    EXPECT_EQ(thumb.frame().origin, (Point{0, 0}));
    // The shade is as wide as the thumb's centre is far from the left edge, so it shrinks to 16
    // together with the thumb's return.
    EXPECT_EQ(review->slideShadeView->frame(), Rect::make(0, 0, 16, review->slideShadeView->height()));
}

TEST_F(RecordReviewTest, ThumbPositionsOfADrag) {
    openWith(recordOf(5300, kReviewStart, 480 * 4 + 2), runDetail());
    auto& pan = *review->sliderPanGesture;
    auto& thumb = *review->slideView;
    const auto& slides = review->runCurveView->slideArray();
    // Held in the middle: the event's starting centre picks the point.
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Began, {100, 0}));
    // The translation is added to where the thumb stood: 16 + 100 = 116.
    EXPECT_EQ(thumb.center().x, 116);
    EXPECT_TRUE(review->isCurrentDatShow);
    EXPECT_EQ(review->pointRunDataView->alpha(), 1);
    EXPECT_EQ(review->totalRunDataView->alpha(), 0);
    EXPECT_EQ(review->slideShadeView->alpha(), 0.5);
    EXPECT_EQ(review->slideShadeView->width(), 116);
    // The label follows the centre before this event's move, 16, so column 0 is shown although the
    // thumb is already at 116.
    EXPECT_EQ(text(review->currentTimeLabel), ZVRecordReview::elapsedText(slides[0]->costTime.value_or(0)));
    // Moves on to 116 + 50 = 166, while the shown point comes from 116, so it is column 116 - 16 =
    // 100.
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Changed, {50, 0}));
    EXPECT_EQ(thumb.center().x, 166);
    EXPECT_EQ(text(review->currentTimeLabel), ZVRecordReview::elapsedText(*slides[100]->costTime));
    EXPECT_EQ(review->mapMgr->shownMarker(MapManager::Marker::Position),
              (MapManager::Coordinate{static_cast<float>(*slides[100]->gLatitude),
                                      static_cast<float>(*slides[100]->gLongitude)}));
    // To the far end: centre 16 + the curve's width shows the last point.
    const double w = review->runCurveView->width();
    // Brings the centre to 16 + w but still shows the column for 166; the next event, without
    // movement, starts from the far end and shows the last point.
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Changed, {16 + w - 166, 0}));
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Changed, {0, 0}));
    EXPECT_EQ(text(review->currentTimeLabel), "32:02");
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Ended, {0, 0}));
    EXPECT_FALSE(review->mapMgr->shownMarker(MapManager::Marker::Position));
    platform::RunLoop::main().advance(1.2);
    EXPECT_EQ(thumb.center().x, 16);

    // Out of range at the start of an event: nothing moves or shows; the end snaps to 16.
    thumb.setCenter({15, thumb.center().y});
    review->currentTimeLabel->setText("idle");
    // Centre 15 is just left of the allowed range, so neither the 60 points of movement nor the
    // label update take effect.
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Began, {60, 0}));
    EXPECT_EQ(thumb.center().x, 15);
    EXPECT_EQ(text(review->currentTimeLabel), "idle");
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Ended, {60, 0}));
    EXPECT_EQ(thumb.center().x, 16);
    EXPECT_EQ(text(review->currentTimeLabel), "idle");
}

TEST_F(RecordReviewTest, HoldingTheCurveReplays) {
    openWith(recordOf(5300, kReviewStart, 480 * 4 + 2), runDetail());
    auto& press = *review->curveLongPress;
    const auto& slides = review->runCurveView->slideArray();
    // The finger 120 points in: index 104.
    const Point in = review->screenView.lock()->convertPointToView({120, kMapHeight + 100}, nullptr);
    // 120 - 16 gives column 104, the same offset as for the thumb, which jumps to the finger's x.
    ASSERT_TRUE(press.sendForTesting(ui::GestureState::Began, in));
    EXPECT_EQ(review->touchPoint.x, 120);
    EXPECT_EQ(text(review->currentTimeLabel), ZVRecordReview::elapsedText(*slides[104]->costTime));
    EXPECT_EQ(review->slideView->center().x, 120);
    EXPECT_EQ(review->slideShadeView->width(), 120);
    EXPECT_EQ(review->slideShadeView->alpha(), 0.5);
    EXPECT_EQ(review->pointRunDataView->alpha(), 1);
    EXPECT_TRUE(review->mapMgr->shownMarker(MapManager::Marker::Position));
    // Past the right end: held at the last point.
    ASSERT_TRUE(press.sendForTesting(
        ui::GestureState::Changed,
        review->screenView.lock()->convertPointToView({review->screenWidth + 40, kMapHeight + 100}, nullptr)));
    // The touch is limited to screenWidth - 16, the curve's right edge, so a finger 40 points
    // beyond the screen still gives the last column.
    EXPECT_EQ(review->touchPoint.x, review->screenWidth - 16);
    EXPECT_EQ(text(review->currentTimeLabel), "32:02");
    ASSERT_TRUE(press.sendForTesting(ui::GestureState::Ended, in));
    EXPECT_FALSE(review->mapMgr->shownMarker(MapManager::Marker::Position));
    // Read before the run loop advances: totals and thumb already have their final values, whereas
    // the shade is checked after 0.7 s.
    EXPECT_EQ(review->totalRunDataView->alpha(), 1);
    EXPECT_EQ(review->slideView->center().x, 16);
    platform::RunLoop::main().advance(0.7);
    EXPECT_EQ(review->slideShadeView->alpha(), 0);

    // A real press through the window lands on the curve.
    ASSERT_TRUE(driver->longPress(review->runCurveView.get(), 1.0));
    EXPECT_EQ(review->totalRunDataView->alpha(), 1);
}

TEST_F(RecordReviewTest, ReplayRendersAsAPicture) {
    openWith(recordOf(5300, kReviewStart, 480 * 4 + 2), runDetail());
    auto& pan = *review->sliderPanGesture;
    // The first event places the thumb at 16 + 150; the second, with no movement, lets the point
    // data catch up with that place.
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Began, {150, 0}));
    ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Changed, {0, 0}));
    driver->settle();
    const auto out = (std::filesystem::path(platform::testing::testOutputDir()) / "records_replay_run.png").string();
    ASSERT_TRUE(platform::render::writeScreenPng(driver->window(), out, 2));
    auto back = platform::gfx::Image::fromFile(out);
    ASSERT_TRUE(back);
    // The picture is written at two pixels per point; reading the file back also proves that it
    // can be decoded.
    EXPECT_EQ(back->pixelWidth(), static_cast<int>(2 * review->screenWidth));
}

// A sample track as a recording with that provider kept it: the filtered
// fixes, stored as track points.
ZvRunPointList recordedPoints(const std::string& file, int sdk) {
    namespace pl = platform::location;
    std::string error;
    auto track = pl::readTrackFile(pl::sampleTrackPath(file), &error);
    // A non-fatal check, as gtest's ASSERT macros need a void function. The empty list returned
    // next makes the callers' size checks stop their test.
    EXPECT_TRUE(track) << error;
    if (!track) return {};
    pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
    auto recorder = MapManager::initWithMapType(sdk);
    recorder->initMapViewWithFrame(Rect::make(0, 0, 320, 300), MapManager::kUseRecording);
    recorder->start();
    for (const auto& f : track->fixes) { recorder->didUpdateUserLocation(f); }
    ZvRunPointList out;
    // Reads back what the recorder kept, not the fixes fed in, so points dropped by its filter are
    // missing here as well.
    for (const auto& l : recorder->locArr()) {
        auto p = std::make_shared<ZvRunPoint>();
        p->constructByLocation(l.latitude(), l.longitude(), l.altitude, l.horizontalAccuracy, l.verticalAccuracy,
                               l.course, l.speed, l.timestamp);
        p->recordId = -2;
        out.push_back(p);
    }
    return out;
}

// The sample run and ride, replayed halfway along the curve: the route in
// speed colours, the marker on the map, the curve's altitude profile, speed
// line and kilometre bars. The ride's user paused for its three-minute stop,
// so its cost time is shorter than its wall-clock time.
TEST_F(RecordReviewTest, RecordedTracksReplayAsPictures) {
    // paused is taken off the time between first and last point to give the record's cost time:
    // 180 s for the ride, none for the run.
    struct Case {
        const char* file;
        int sdk;
        double kind;
        double paused;
        const char* picture;
    } cases[] = {{"run-5k.gpx", kLocationSdkGoogle, 0, 0, "records_replay_run5k_google.png"},
                 {"ride-20k.gpx", kLocationSdkBaidu, 3, 180, "records_replay_ride20k_baidu.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto points = recordedPoints(c.file, c.sdk);
        ASSERT_GT(points.size(), 200u);
        const double length = lengthOf(points);
        const double start = *points.front()->time;
        auto record = recordOf(std::floor(length), std::floor(start),
                               std::floor(*points.back()->time - start) - c.paused, c.kind);
        record->locationSdk = c.sdk;
        openFresh(record, c.sdk);
        review->customPathArrayWithArrayNew(points);
        driver->settle();

        const auto whole = static_cast<size_t>(std::floor(length / 1000));
        // Entry 0 and the whole kilometres, plus one entry if the leftover got a line of its own,
        // which isAddPace tells.
        ASSERT_EQ(record->milePaceArray->size(), 1 + whole + (record->isAddPace ? 1 : 0));
        EXPECT_TRUE(record->isAltitude);
        EXPECT_GT(record->altitudeMax, record->altitudeMin);
        EXPECT_FALSE(review->runCurveView->altitudeArea().isEmpty());
        // Everything stays inside the panel, the pause included.
        const double w = review->timeSpeedLineBackView->width();
        EXPECT_LE(review->mileMarks().back()->frame().x(), w);
        EXPECT_LE(review->runCurveView->speedLine().bounds().x() + review->runCurveView->speedLine().bounds().width(),
                  w + 1e-9);
        // Compares pointers: the last column is the record's own last point, not a copy of it.
        EXPECT_EQ(review->runCurveView->slideArray().back(), record->runPointArray->back());

        auto& pan = *review->sliderPanGesture;
        // The first event moves the thumb to 16 + w / 2; the second shows the column for that
        // place, w / 2, the middle of the curve.
        ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Began, {w / 2, 0}));
        ASSERT_TRUE(pan.sendPanForTesting(ui::GestureState::Changed, {0, 0}));
        EXPECT_TRUE(review->mapMgr->shownMarker(MapManager::Marker::Position));
        driver->settle();
        const auto out = (std::filesystem::path(platform::testing::testOutputDir()) / c.picture).string();
        ASSERT_TRUE(platform::render::writeScreenPng(driver->window(), out, 2));
        ASSERT_TRUE(platform::gfx::Image::fromFile(out));
    }
}

// What a hand-over leaves behind, for comparing two hand-overs.
struct ReviewOutcome {
    // speeds, paces and pathMiles come from the record, mapMiles from the points drawn on the map.
    std::vector<double> speeds, paces, pathMiles, mapMiles;
    std::vector<double> figures;  // altitudes, their indexes, slope and climb
    // Per kilometre: distance, cost time and pace.
    std::vector<std::array<double, 3>> kilometres;
    std::vector<std::array<double, 7>> milestones;
    bool isAltitude = false, isAddPace = false;
    std::vector<std::uint8_t> picture;
    // Compares the doubles without tolerance, so a difference in the last bit counts; a NaN would
    // make two outcomes unequal.
    bool operator==(const ReviewOutcome&) const = default;
};

// Copies the results out, so that the next openFresh can replace record, review and window.
// speedArray must be set, which takes a track of two points or more.
ReviewOutcome reviewOutcomeOf(const ZVRunModel& r, const ZVRecordReview& review, ui::Window& window) {
    ReviewOutcome o;
    o.speeds = *r.speedArray;
    for (const auto& p : *r.runPointArray) {
        // -1 keeps an unset value apart from a real 0.
        o.paces.push_back(p->pace.value_or(-1));
        o.pathMiles.push_back(p->mile.value_or(-1));
    }
    for (const auto& p : review.runPointArr) o.mapMiles.push_back(static_cast<double>(p->mile));
    o.figures = {r.altitudeMin,
                 r.altitudeMax,
                 static_cast<double>(r.altitudeMinIndex),
                 static_cast<double>(r.altitudeMaxIndex),
                 r.maxSlope.value_or(-1),
                 r.riseDistance.value_or(-1),
                 r.riseHeight.value_or(-1)};
    for (const auto& k : *r.milePaceArray)
        o.kilometres.push_back({k->distance.value_or(-1), k->costTime.value_or(-1), k->pace.value_or(-1)});
    for (const auto& m : *review.mapMgr->milestoneArr())
        o.milestones.push_back({m->distance, m->costTime, m->latitude, m->longitude, m->time,
                                m->totalDistance.value_or(-1), m->totalCostTime.value_or(-1)});
    o.isAltitude = r.isAltitude;
    o.isAddPace = r.isAddPace;
    auto picture = platform::render::renderWindow(window, 1);
    const auto* bytes = std::as_const(*picture).data();
    // Takes whole rows, including padding if a row has any.
    o.picture.assign(bytes,
                     bytes + static_cast<size_t>(picture->bytesPerRow()) * static_cast<size_t>(picture->pixelHeight()));
    return o;
}

// Measured beforehand on other threads, the hand-over gives every figure,
// list and pixel the plain one gives, with each provider; measures that no
// longer fit (another slope interval, another distance) are worked out anew.
TEST_F(RecordReviewTest, MeasuredTrackHandsOverTheSame) {
    struct Case {
        const char* file;
        int sdk;
        int measuredInterval;     // 0: the configured one
        double measuredDistance;  // 0: the record's
        bool oneProcessor;        // measured where the walks take turns
    } cases[] = {{"ride-20k.gpx", kLocationSdkAMap, 0, 0, false},  {"ride-20k.gpx", kLocationSdkAMap, 0, 0, true},
                 {"ride-20k.gpx", kLocationSdkBaidu, 0, 0, false}, {"run-5k.gpx", kLocationSdkGoogle, 0, 0, false},
                 {"run-5k.gpx", kLocationSdkAMap, 5, 0, false},    {"run-5k.gpx", kLocationSdkAMap, 0, 3000, false}};
    // Sets the interval to 3, so the case measured with 5 really differs from the configured one.
    platform::UserDefaults::standard().setObject("um_online_dic",
                                                 Json{{ZVRecordStatistics::kSlopePointIntervalKey, 3}});
    ASSERT_EQ(ZVRecordStatistics::slopePointInterval(), 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " sdk " + std::to_string(c.sdk) +
                     (c.oneProcessor ? " on one processor" : ""));
        // The AMap cases show the track as Google recorded it.
        const auto points = recordedPoints(c.file, c.sdk == kLocationSdkAMap ? kLocationSdkGoogle : c.sdk);
        ASSERT_GT(points.size(), 200u);
        const double length = lengthOf(points);
        const double start = std::floor(*points.front()->time);
        // Index 0 is the plain hand-over, index 1 the one measured beforehand.
        ReviewOutcome outcomes[2];
        for (int measured = 0; measured < 2; ++measured) {
            auto record = recordOf(std::floor(length), start, std::floor(*points.back()->time - start), 3);
            record->locationSdk = c.sdk;
            openFresh(record, c.sdk);
            if (measured) {
                // Each stored point anew, as a read gives them.
                ZvRunPointList copies;
                for (const auto& p : points) copies.push_back(std::make_shared<ZvRunPoint>(*p));
                const int interval = c.measuredInterval ? c.measuredInterval : ZVRecordStatistics::slopePointInterval();
                // The 3000 m case measures for a shorter distance than the record has, so the
                // hand-over must not use those kilometre figures.
                const auto distance = c.measuredDistance ? std::optional<double>(c.measuredDistance) : record->distance;
                cpu_set_t all, one;
                // Keeps the present mask for restoring it afterwards; pid 0 means the calling
                // thread, and threads it starts inherit its mask.
                ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
                if (c.oneProcessor) {
                    CPU_ZERO(&one);
                    // Picks the first processor the mask permits, as processor 0 may be shut out,
                    // for instance in a container.
                    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                        if (!CPU_ISSET(cpu, &all)) continue;
                        CPU_SET(cpu, &one);
                        break;
                    }
                    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
                    // Makes sure the restriction took hold, otherwise this case would measure side
                    // by side after all.
                    ASSERT_EQ(ZVRecordStatistics::concurrentWalks(), 1u);
                }
                auto track =
                    ZVRecordReview::measureTrack(ZVRecordStatistics::trackOf(copies), distance, record->time, interval);
                if (c.oneProcessor) { ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0); }
                review->customPathArrayWithTrack(std::move(track));
            } else {
                review->customPathArrayWithArrayNew(points);
            }
            driver->settle();
            // Rules out that two nearly empty lists are found equal.
            ASSERT_GT(record->milePaceArray->size(), 2u);
            outcomes[measured] = reviewOutcomeOf(*record, *review, driver->window());
        }
        EXPECT_TRUE(outcomes[0] == outcomes[1]);
        // Repeats parts of the comparison above, so a failure names the list that differs.
        EXPECT_EQ(outcomes[0].kilometres, outcomes[1].kilometres);
        EXPECT_EQ(outcomes[0].figures, outcomes[1].figures);
        EXPECT_EQ(outcomes[0].pathMiles, outcomes[1].pathMiles);
    }
}

// A ten-hour ride at one fix a second: the hand-over measures each rounding
// of the coordinates once for all its readers, and every figure, list,
// kilometre, map milestone and pixel is the one each reader gives measuring
// its own steps, bit for bit.
TEST_F(RecordReviewTest, LongRideFiguresAreEachReadersOwn) {
    constexpr int kPoints = 36000;
    constexpr double kStart = 1'700'000'000;
    Json detail = Json::array();
    platform::location::Coordinate c{30.25, 120.15};
    double heading = 45, length = 0;
    for (int i = 0; i < kPoints; ++i) {
        // Between 3 and 8 m/s; with one point a second the speed is also the step's length in
        // metres.
        const double speed = 5.5 + 2.5 * std::sin(i / 600.0);
        heading += 0.3 * std::sin(i / 97.0);
        // Standing still now and then.
        if (i % 700 != 0) c = platform::location::destination(c, heading, speed);
        // Skips the same seconds as the movement, so length stays the sum of the steps really
        // made.
        if (i % 700 != 0) length += speed;
        // A slow hill of 60 m either way with a ripple of 0.7 m on it, so climb and slope also
        // meet small rises.
        const double alt = 100 + 60 * std::sin(i / 1800.0) + 0.7 * std::sin(i / 3.0);
        detail.push_back({{"a", static_cast<std::int64_t>(c.latitude * 1e6)},
                          {"b", static_cast<std::int64_t>(c.longitude * 1e6)},
                          {"latitude", c.latitude},
                          {"longitude", c.longitude},
                          {"time", kStart + i},
                          {"g", 5},
                          {"pointId", i + 1},
                          {"runId", -2},
                          {"intro", Json({{"altitude", alt}}).dump()}});
    }
    for (int sdk : {kLocationSdkGoogle, kLocationSdkAMap}) {
        SCOPED_TRACE("sdk " + std::to_string(sdk));
        ReviewOutcome outcomes[2];
        for (int shared = 0; shared < 2; ++shared) {
            // The record claims about 431 m more than the track adds up to, so the figures are
            // compared where the two lengths disagree. The cost time is kPoints - 1 because 36000
            // fixes span 35999 s.
            auto record = recordOf(std::floor(length) + 431, kStart, kPoints - 1, 3);
            record->locationSdk = sdk;
            openFresh(record, sdk);
            if (shared) {
                review->customPathArrayWithArray(detail);
            } else {
                // The hand-over's steps, each reader measuring for itself.
                review->runPointArr = ZVRecordStatistics::customPathArrayWithArray(*record, detail);
                // No measured steps are passed in, here or to drawLocations. The order matters:
                // paceList fills the list that drawComplexInfoView then marks.
                ZVRecordStatistics::customMapView(*record, ZVRecordStatistics::slopePointInterval());
                review->altitudeRegionLabel->setText(ZVRecordStatistics::altitudeRegionText(*record));
                review->mapMgr->drawLocations(review->runPointArr, true);
                review->mapMgr->fitCamera(review->runPointArr);
                review->mapMgr->drawMilestonePoints();
                ZVPaceList::paceList(*record);
                review->drawComplexInfoView();
                review->drawSpeedCurve();
                review->addSlidePan();
            }
            driver->settle();
            ASSERT_EQ(record->runPointArray->size(), static_cast<size_t>(kPoints));
            // A mean speed of about 5.5 m/s over ten hours gives some 198 km.
            ASSERT_GT(record->milePaceArray->size(), 190u);
            ASSERT_GT(review->mapMgr->milestoneArr()->size(), 190u);
            outcomes[shared] = reviewOutcomeOf(*record, *review, driver->window());
        }
        // Compared list by list first, so a failure names its list; the comparison of whole
        // outcomes at the end adds the flags and the picture.
        EXPECT_EQ(outcomes[0].speeds, outcomes[1].speeds);
        EXPECT_EQ(outcomes[0].paces, outcomes[1].paces);
        EXPECT_EQ(outcomes[0].pathMiles, outcomes[1].pathMiles);
        EXPECT_EQ(outcomes[0].mapMiles, outcomes[1].mapMiles);
        EXPECT_EQ(outcomes[0].figures, outcomes[1].figures);
        EXPECT_EQ(outcomes[0].kilometres, outcomes[1].kilometres);
        EXPECT_EQ(outcomes[0].milestones, outcomes[1].milestones);
        EXPECT_TRUE(outcomes[0] == outcomes[1]);
    }
}

// The whole road: the sample run recorded on the device (GPS, provider,
// filter, recorder, database), then shown from the database's track points
// as the record screen loads them.
TEST_F(RecordReviewTest, RecordFromTheDatabaseIsShown) {
    // Gives the recorder a user to record for; TearDown takes the services away again.
    ZVRunMgrServices services;
    services.userId = [] { return 4242.0; };
    services.hasUserId = [] { return true; };
    ZVRunMgr::setServices(std::move(services));
    TrackRecordingOptions options;
    options.track = "run-5k.gpx";
    options.voice = false;
    const auto result = recordTrackFile(options);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(result.kept);
    auto record = result.record;
    ZvRunPointList stored;
    // The block fills stored by reference. A missing result leaves it empty, which shows up when
    // its size is compared with the number of points stored.
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
        if (auto pts = ZvRunPointTable::selectZvRunPointByRecordId(record->localRunnerID, db)) stored = *pts;
    });
    ASSERT_EQ(stored.size(), result.pointsStored);

    review = std::make_shared<ZVRecordReview>();
    review->mapMgr = MapManager::initWithMapType(static_cast<int>(record->locationSdk.value_or(0)));
    ASSERT_TRUE(review->mapMgr);
    review->runnerModel = record;
    // Fresh empty lists, so that what is checked below comes from the stored points and not from
    // the recording that just ended.
    record->runPointArray = std::make_shared<ZVPathPointList>();
    record->milePaceArray = std::make_shared<ZVRunSpeedList>();
    driver = std::make_unique<ui::UiTestDriver>();
    driver->open(std::make_shared<ReviewScreen>(review));
    review->customPathArrayWithArrayNew(stored);
    driver->settle();

    // Every whole kilometre the recorder measured is listed.
    const auto whole = static_cast<size_t>(*record->distance / 1000);
    ASSERT_EQ(record->milePaceArray->size(), 1 + whole + (record->isAddPace ? 1 : 0));
    // An added last milestone, told by hasAddMilestone, is in the list but has no marker on the
    // map.
    EXPECT_EQ(review->mapMgr->shownMilestoneMarkers().size(),
              review->mapMgr->milestoneArr()->size() - (review->mapMgr->hasAddMilestone() ? 1 : 0));
    // The last kilometre ends no later than the recording.
    EXPECT_LE((*record->milePaceArray)[whole]->costTime.value_or(0), *record->costTime + 1);
    EXPECT_TRUE(record->isAltitude);
    EXPECT_TRUE(record->maxPaceStr);
    EXPECT_EQ(review->runCurveView->slideArray().back(), record->runPointArray->back());
    // Replayed halfway: the point's elapsed time and its kilometre's pace.
    const auto& slides = review->runCurveView->slideArray();
    const size_t mid = slides.size() / 2;
    review->showPointRunDataWithIndex(static_cast<long>(mid));
    EXPECT_EQ(text(review->currentTimeLabel), ZVRecordReview::elapsedText(slides[mid]->costTime.value_or(0)));
    // At least 1, so that a point with no kilometre yet is compared with the first one and not
    // with the leading zero entry.
    const auto km = static_cast<size_t>(std::max(1.0, slides[mid]->mile.value_or(1)));
    ASSERT_LT(km, record->milePaceArray->size());
    EXPECT_EQ(text(review->milePaceLabel), ZVRecordReview::getPaceWithPaceTime(*(*record->milePaceArray)[km]->pace));
}

}  // namespace
