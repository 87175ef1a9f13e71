// The record screen driven as a user would, over real HTTP to the stand-in
// server and a real database: a fresh recording, a stored local record and
// a server record; upload, retry, deletion and the share-reward check.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "api/kit/ms_base_result.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "foundation/util/ms_util.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/image.h"
#include "platform/location/geocoder.h"
#include "platform/location/location.h"
#include "platform/net/http_client.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"
#include "recording/heartbeat/zv_heartbeat_tool.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/track_recording.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/recording_screen_run.h"
#include "records/pace/zv_pace_view_controller.h"
#include "records/review/zv_record_review.h"
#include "records/screen/zv_record_screen_demo.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "records/share/zv_record_share.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace {

namespace ui = platform::ui;
using platform::testing::Answer;
using Screen = ZVRideRunRecordViewController;
using State = Screen::UploadState;

// A double because the record models keep their ids as doubles; SetUp casts it to an integer for
// the login state. Several tests spell the same number as text, "4242" in request fields and in
// the key last_share_reward_time_4242, so a new value has to be changed there too.
constexpr double kUserId = 4242;

// A bare view controller that carries a class name and nothing else. The tests tell the screens of
// a stack apart by className, so a named probe is enough to build the stack the record screen is
// opened over.
class NamedProbe : public ui::ViewController {
public:
    explicit NamedProbe(const std::string& name) { setClassName(name); }
};

// A track point of the stored form, `t` seconds after `start`.
std::shared_ptr<ZvRunPoint> storedPoint(double start, double t, double localId, size_t i) {
    // The index `i` sets the place and `t` sets the time, independently of each other, so a caller
    // controls the real speed of a track through its spacing in time. The speed field stays 3
    // whatever the spacing is.
    auto p = std::make_shared<ZvRunPoint>();
    p->latitude = 30.25;
    // Each index lies 0.0001 degree further east, about 9.6 m at this latitude.
    p->longitude = 120.15 + 0.0001 * static_cast<double>(i);
    p->altitude = 20 + static_cast<double>(i % 7);
    p->horizontalAccuracy = 5;
    p->verticalAccuracy = 5;
    p->speed = 3;
    p->course = 90;
    p->time = start + t;
    // This id ties the point to its record in the point table: tests that store points pass the
    // record's localRunnerID. Points meant for a detail text or for pure window checks carry other
    // ids, such as -2.
    p->recordId = localId;
    p->userId = kUserId;
    p->locationSdk = -1;
    return p;
}

// Common ground of the tests that open the screen: a logged-in user, an HTTP server with default
// answers, helpers that put records and points into the database, and open(), which shows the
// screen. The model a test passes to open() is the very object the screen works on, so results are
// read back from it.
class RecordScreenTest : public platform::testing::ApiServerTest {
protected:
    // The base fixture is set up first because baseUrl() is read right after it for the app's host
    // setting. Everything here has to be in place before a test opens a screen.
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireApp();
        platform::Settings::shared().set("api.host", baseUrl());
        ZVAppInstance::setLoginState(static_cast<std::int64_t>(kUserId));
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
        // An endpoint without an answer of its own is refused with code 1. Upload and deletion
        // succeed by default, the upload giving server id 9001; a test that needs a track, a group
        // run status or a share reward must set that answer itself.
        server().setDefaultAnswer(Answer::json({{"code", 1}, {"msg", "no"}}));
        server().answer("/sport/report_runner_info", Answer::json({{"code", 0}, {"runner_id", 9001}}));
        server().answer("/sport/delete_runner_info", Answer::json({{"code", 0}}));
    }
    void TearDown() override {
        // Taken down in the reverse order of building: the driver with its window, then the app's
        // shared state, then the base fixture with the server.
        driver.reset();
        ZVResetAppForTesting();
        ApiServerTest::TearDown();
    }

    // A stored record of 61 points whose detail text holds them (`list`).
    std::shared_ptr<ZVRunModel> storeRecordWithDetail(double start, Json& list) {
        // The row is written before the detail is set, so the detail text exists in the returned
        // model and not in the database. The points run from 0 to 300 s in steps of 5, which fills
        // the record's 300 s exactly. The list goes back to the caller so that it can compare an
        // upload with list.dump().
        auto record = storeRecord(start, 300, 900);
        list = Json::array();
        for (size_t i = 0; i <= 60; ++i)
            list.push_back(storedPoint(start, 5.0 * static_cast<double>(i), -2, i)->jsonDic());
        record->detail = list.dump();
        return record;
    }
    // A finished, not uploaded record of today in the database.
    std::shared_ptr<ZVRunModel> storeRecord(double start, double costTime, double distance, double kind = 0) {
        // Distance and costTime must both be above zero, as each divides the other below. The
        // returned model and its row are separate: what a test changes afterwards, such as isUp or
        // runnerID, reaches the row only through an explicit update.
        auto r = std::make_shared<ZVRunModel>();
        std::optional<std::int64_t> id;
        // The block runs synchronously, so `id` is filled before the next line reads it.
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { id = ZVDBTable::localSportIDForNewSportDb(db); });
        r->localRunnerID = static_cast<double>(*id);
        // Until the server gives an id, the record goes under its local one; an upload then sends
        // that local id as runner_id.
        r->runnerID = r->localRunnerID;
        r->userID = kUserId;
        r->kindID = kind;
        r->time = start;
        r->costTime = costTime;
        r->distance = distance;
        // Seconds per kilometre, while avgSpeed is metres per second: 300 s over 900 m give 333.3
        // s/km and 3 m/s.
        r->avgPace = costTime / distance * 1000;
        r->avgSpeed = distance / costTime;
        // Status 0 keeps the "not normal" tip hidden; NotNormalTipFollowsTheStatus covers the
        // values that show it.
        r->status = 0;
        r->locationSdk = -1;
        r->localStatus = 1;
        r->runSource = "normal";
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { ZVDBTable::insertDistanceRecordToDataBase(db, *r); });
        return r;
    }
    void storePoints(const ZvRunPointList& points) {
        // The points find their record through the recordId each of them carries, so they must
        // have been built with the localRunnerID of the stored record.
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            for (const auto& p : points) ZvRunPointTable::insertZvRunPoint(*p, db);
        });
    }
    std::shared_ptr<ZVRunModel> rowOf(double localId) {
        // Reads the row afresh and returns null when there is none, which is how the deletion
        // tests see that a record is gone. A test that dereferences the result relies on the row
        // being there.
        std::shared_ptr<ZVRunModel> row;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { row = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, localId); });
        return row;
    }
    size_t pointRows(double localId) {
        // Stays 0 when the table returns no list for this record.
        size_t n = 0;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            if (auto pts = ZvRunPointTable::selectZvRunPointByRecordId(localId, db)) n = pts->size();
        });
        return n;
    }

    // Opens the screen as its callers do, over `below` (class names).
    std::shared_ptr<Screen> open(const std::shared_ptr<ZVRunModel>& record, std::vector<std::string> below = {"Home"},
                                 std::optional<double> paused = std::nullopt, bool flag = false) {
        // Every call builds a new driver and a new navigation stack. `below` must hold at least
        // one name: the first becomes the root, the others are pushed on it in order, and the
        // record screen comes on top.
        driver = std::make_unique<ui::UiTestDriver>();
        nav = driver->openInNavigation(std::make_shared<NamedProbe>(below.front()));
        for (size_t i = 1; i < below.size(); ++i)
            nav->pushViewController(std::make_shared<NamedProbe>(below[i]), false);
        // The screen is not handed the record directly: it takes it from this shared model, which
        // therefore has to be set before the screen is created. The flag and the paused time are
        // set before the push, because loading starts with the opening.
        ZVRunModel::shareRunModelWithModel(record);
        auto s = std::make_shared<Screen>();
        s->setBNotLuanchPushNotify(flag);
        s->pausedTime = paused;
        nav->pushViewController(s, true);
        driver->settle();
        return s;
    }
    bool waitUpload(const std::shared_ptr<Screen>& s) {
        // True means that the upload came to an end, not that it succeeded: Failed and Refused end
        // the wait as well. Callers check the state afterwards.
        return runUntil([&] {
            return s->uploadState() == State::Uploaded || s->uploadState() == State::Failed ||
                   s->uploadState() == State::Refused;
        });
    }
    void tapOption(const std::string& key) {
        // The ASSERT macros leave only this helper when they fail, so the calling test runs on
        // after a missed tap. The option is found by its title in the current language, not by its
        // key.
        ASSERT_TRUE(driver->tapButton("···"));
        advance(0.5);
        ASSERT_TRUE(driver->tapButton(MSLocalizedString(key))) << key;
        advance(0.5);
    }
    bool onScreen(const std::shared_ptr<Screen>& s) {
        // Looks through the whole stack, so the screen also counts as present while another page
        // lies over it.
        for (const auto& vc : nav->viewControllers())
            if (vc == s) return true;
        return false;
    }
    static void advance(double seconds) { platform::RunLoop::main().advance(seconds); }
    std::string picture(const std::string& name) {
        return (std::filesystem::path(platform::testing::testOutputDir()) / name).string();
    }

    // Both are replaced by each open(): after a second open() in one test they describe the newer
    // screen, and the earlier one can be reached only through its own pointer.
    std::unique_ptr<ui::UiTestDriver> driver;
    std::shared_ptr<ui::NavigationController> nav;
};

// ---- texts and formulas

TEST(RecordScreenTexts, PaceDurationAndCalories) {
    // A distance that is missing, zero or as small as 0.01 m gives the zero pace instead of a huge
    // number. 5000 m in 1535 s is 307 s per kilometre, so 5'07". Exactly 3600 s per kilometre is
    // still written out as 60'00", one second more becomes >60'.
    struct Pace {
        std::optional<double> distance, cost;
        const char* text;
    } paces[] = {{0, 600, "00'00\""},     {0.01, 600, "00'00\""}, {std::nullopt, 600, "00'00\""},
                 {1000, 3600, "60'00\""}, {1000, 3601, ">60'"},   {5000, 1535, "5'07\""}};
    for (const auto& p : paces) EXPECT_EQ(Screen::getAvgSpeedWithDistance(p.distance, p.cost), p.text) << p.text;
    // The hour part appears from 3600 s on; below it the text has minutes and seconds alone.
    EXPECT_EQ(Screen::durationText(3599), "59:59");
    EXPECT_EQ(Screen::durationText(3600), "1:00:00");
    EXPECT_EQ(Screen::getPaceWithPaceTime(0), "00'00\"");
    EXPECT_EQ(Screen::getPaceWithPaceTime(3601), ">60'");
}

TEST(RecordScreenTexts, MissingCaloriesFollowTheRecordsKind) {
    ZVRunModel run, ride, walk;
    run.distance = ride.distance = walk.distance = 10000;
    run.kindID = 0;
    ride.kindID = 3;
    walk.kindID = 4;
    // Whole calories are expected, cut and not rounded. A walk, kind 4, shares the run's formula,
    // and only the ride in this test has its own.
    EXPECT_EQ(Screen::calorieOfKind(run), std::trunc(ZVTools::calorieWithDistance(10000)));
    EXPECT_EQ(Screen::calorieOfKind(walk), std::trunc(ZVTools::calorieWithDistance(10000)));
    EXPECT_EQ(Screen::calorieOfKind(ride), std::trunc(ZVTools::calorieWithCycleDistance(10000)));
    // Guards the checks above: if both formulas gave the same number for 10 km, choosing the wrong
    // one would go unnoticed.
    EXPECT_NE(Screen::calorieOfKind(run), Screen::calorieOfKind(ride));
}

// The stored points that belong to a record.
TEST(RecordScreenWindow, PointsCutToTheRecordsTime) {
    const double start = 1'700'000'000;
    ZVRunModel record;
    record.time = start;
    record.costTime = 600;
    auto at = [&](std::vector<double> offsets) {
        ZvRunPointList pts;
        for (size_t i = 0; i < offsets.size(); ++i) pts.push_back(storedPoint(start, offsets[i], -2, i));
        return pts;
    };
    auto times = [&](const ZvRunPointList& pts) {
        std::vector<double> out;
        for (const auto& p : pts) out.push_back(*p->time - start);
        return out;
    };
    // The window runs from the record's start to start + costTime + paused time, both ends
    // included. With 600 s and no pause, 600 stays and 601 goes; with a pause of 180 s the end
    // moves to 780, so 790 goes. An unknown pause is not a pause of zero: it leaves the end open,
    // while points before the start are still cut. If every point lies before the start, the
    // latest one is kept so that the track is not empty.
    struct Case {
        const char* name;
        std::vector<double> offsets;
        std::optional<double> paused;
        std::vector<double> kept;
    } cases[] = {
        {"exact start and end stay", {-5, 0, 300, 600, 601}, 0.0, {0, 300, 600}},
        {"all earlier: the latest stays", {-30, -20, -10}, 0.0, {-10}},
        {"paused 180 s: the end of the track stays", {0, 300, 600, 700, 780, 790}, 180.0, {0, 300, 600, 700, 780}},
        {"paused time unknown: to the last point", {-1, 0, 300, 600, 700, 780}, std::nullopt, {0, 300, 600, 700, 780}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(times(Screen::pointsInRecordWindow(at(c.offsets), record, c.paused)), c.kept);
    }
}

// ---- opening the screen

// The whole road of a recording: the sample run through the real recorder,
// handed over as the recording screen does, loaded from the stored points,
// drawn, uploaded and stored as uploaded.
TEST_F(RecordScreenTest, FreshRecordingIsShownUploadedAndStored) {
    // The test makes the recorder itself, so that its pauseDuration() can still be read after the
    // recording and passed to the screen.
    auto recorder = std::make_shared<ZVRunMgr>();
    TrackRecordingOptions options;
    options.track = "run-5k.gpx";
    options.voice = false;
    options.recorder = recorder;
    const auto recorded = recordTrackFile(options);
    ASSERT_TRUE(recorded.ok) << recorded.error;
    ASSERT_TRUE(recorded.kept);
    // The screen gets this copy and writes its results into it: the points, the server id and the
    // uploaded mark are read from it further down.
    auto record = recorded.record->copy();
    const double localId = *record->localRunnerID;

    auto s = open(record, {"Home", Screen::kRecordingScreenClass}, recorder->pauseDuration());
    ASSERT_TRUE(waitUpload(s));
    // The drawn route and the end marker are checked below, so time runs on a little after the
    // upload has ended.
    advance(1.2);
    EXPECT_EQ(s->uploadState(), State::Uploaded);
    EXPECT_EQ(s->trackHandOvers(), 1);

    // Header.
    EXPECT_EQ(s->kindLogoName, "logo_outside_run2_92_20");
    EXPECT_EQ(s->paceLabel->text(), Screen::getAvgSpeedWithDistance(record->distance, record->costTime));
    EXPECT_EQ(s->costTimeLabel->text(), Screen::durationText(*record->costTime));
    EXPECT_EQ(s->costTimeLabelS->text(), s->costTimeLabel->text());
    // Each figure of the data row under its own title.
    EXPECT_EQ(driver->figureUnder(MSLocalizedString("ZVMaRunRecordViewController.avgPaceTitleLabel.text")),
              Screen::getAvgSpeedWithDistance(record->distance, record->costTime));
    EXPECT_EQ(driver->figureUnder(MSLocalizedString("ZVMaRunRecordViewController.durationTitleLabel.text")),
              Screen::durationText(*record->costTime));
    EXPECT_EQ(s->titleLabel->text(), TimeConversion::getMonthDayWithSecond(*record->time) + " " +
                                         TimeConversion::getDayTimeWithSecond(*record->time));
    EXPECT_TRUE(s->recordAlertBackView->isHidden());
    // Track: every stored point, drawn in speed colours.
    EXPECT_EQ(record->runPointArray->size(), recorded.pointsStored);
    EXPECT_TRUE(s->mapMgr->isReviewDrawn());
    EXPECT_TRUE(s->mapMgr->shownMarker(MapManager::Marker::End));

    // The upload carried the record and its points.
    const auto sent = server().lastRequestTo("/sport/report_runner_info");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("user_id"), "4242");
    EXPECT_EQ(sent->field("kind_id"), "0");
    // The id goes out as a whole number although the model holds a double, hence the cast before
    // it is turned into text. At this moment it is still the local id; the answer's 9001 replaces
    // it.
    EXPECT_EQ(sent->field("runner_id"), std::to_string(static_cast<long long>(localId)));
    ASSERT_TRUE(sent->field("detail"));
    const Json detail = platform::parseJson(*sent->field("detail"));
    ASSERT_TRUE(detail.is_array());
    EXPECT_EQ(detail.size(), recorded.pointsStored);
    // The record and its row: server id, uploaded, no detail kept.
    EXPECT_EQ(record->runnerID, 9001);
    EXPECT_TRUE(record->isUp);
    auto row = rowOf(localId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->runnerID, 9001);
    EXPECT_TRUE(row->isUp);
    EXPECT_TRUE(row->isGetRunner);
    // An absent detail and an empty one both pass. The points themselves are kept as rows of their
    // own.
    EXPECT_FALSE(row->detail && !row->detail->empty());

    // The route in speed colours, on the screen's picture.
    const auto out = picture("record_screen_run5k.png");
    ASSERT_TRUE(platform::render::writeScreenPng(driver->window(), out, 2));
    ASSERT_TRUE(platform::gfx::Image::fromFile(out));

    // Back passes the recording screen.
    ASSERT_TRUE(driver->tap(s->backBtn));
    advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The recording screen's End, through the launch's wiring: the real record
// screen is pushed with the recorder's paused time, keeps every stored point
// (the pause included) and uploads them.
TEST_F(RecordScreenTest, EndOfARecordingOpensTheRecordScreen) {
    ScreenRecordingOptions options;
    options.track = "run-5k.gpx";
    options.voice = false;
    options.pauseSeconds = 45;
    // The helper drives the recording screen with its own navigation, so open() is not used here
    // and the fixture's driver and nav stay unset. The stack is read from run.navigation instead.
    const auto run = recordTrackThroughScreen(options);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_TRUE(run.kept);
    EXPECT_EQ(run.nextScreen, Screen::kClassName);
    ASSERT_TRUE(run.navigation);
    auto s = std::dynamic_pointer_cast<Screen>(run.navigation->viewControllers().back());
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->bNotLuanchPushNotify());
    ASSERT_TRUE(s->pausedTime);
    // The requested 45 s are a lower bound, as the recorder may measure a slightly longer pause.
    EXPECT_GE(*s->pausedTime, options.pauseSeconds);
    EXPECT_EQ(run.navigation->viewControllers()[run.navigation->viewControllers().size() - 2]->className(),
              Screen::kRecordingScreenClass);

    ZVRecordScreenDemoOptions page;
    page.screenshotPath = picture("record_screen_after_end.png");
    // Brings the screen that is already open to the end of its upload and takes its picture; it
    // does not open a second one.
    const auto shown = ZVFinishRecordScreenUpload(s, run.navigation, page);
    ASSERT_TRUE(shown.ok) << shown.error;
    const double localId = *run.record->localRunnerID;
    const size_t stored = pointRows(localId);
    // The checks below only compare counts with `stored`, so a recording with hardly any points
    // would pass them without showing much.
    ASSERT_GT(stored, 100u);
    EXPECT_EQ(s->trackHandOvers(), 1);
    EXPECT_EQ(shown.trackPoints, stored);
    const auto sent = server().lastRequestTo("/sport/report_runner_info");
    ASSERT_TRUE(sent && sent->field("detail"));
    EXPECT_EQ(platform::parseJson(*sent->field("detail")).size(), stored);
    EXPECT_EQ(server().requestsTo("/sport/report_runner_info").size(), 1u);
    EXPECT_TRUE(rowOf(localId)->isUp);
    ASSERT_TRUE(platform::gfx::Image::fromFile(shown.screenshotPath));
}

// The route on the screen's picture in the colours of its speeds: a slow
// first half (2.4 m/s, red) and a fast second half (9.6 m/s, yellow), west
// to east, each where its half lies.
TEST_F(RecordScreenTest, RouteIsDrawnInSpeedColours) {
    const double start = platform::now() - 7200;
    // The figures fit the points built below: 200 steps of about 9.62 m are 1924 m, and 100 steps
    // of 4 s plus 100 steps of 1 s are 500 s.
    auto record = storeRecord(start, 500, 1924, 3);
    ZvRunPointList pts;
    double t = 0;
    for (size_t i = 0; i <= 200; ++i) {
        pts.push_back(storedPoint(start, t, *record->localRunnerID, i));
        // The time is raised after the point is stored, so the step that leaves point i is slow
        // for i < 100. Point 100 lies at 400 s and point 200 at 500 s.
        t += i < 100 ? 4 : 1;
    }
    storePoints(pts);
    auto s = open(record);
    ASSERT_TRUE(waitUpload(s));
    advance(1.2);
    ASSERT_EQ(record->runPointArray->size(), pts.size());

    const auto out = picture("record_screen_speed_colours.png");
    ASSERT_TRUE(platform::render::writeScreenPng(driver->window(), out, 1));
    const auto image = platform::gfx::Image::fromFile(out);
    ASSERT_TRUE(image);
    // The expected colours come from distance over time, one step in 4 s and one step in 1 s. The
    // points' own speed field is 3 throughout, so a route coloured from that field would fail
    // here.
    const double step = platform::location::distanceBetween({30.25, 120.15}, {30.25, 120.1501});
    // Counts the pixels of one colour and sums up their x, so that sumX / pixels gives the mean
    // position of that colour from west to east.
    struct Band {
        platform::Color colour;
        size_t pixels = 0;
        double sumX = 0;
    } slow{MSUtil::generatePathColors()[MSUtil::pathColorIndex(step / 4)]},
        fast{MSUtil::generatePathColors()[MSUtil::pathColorIndex(step)]};
    // Both speeds must fall into different colours, otherwise the two bands would count the same
    // pixels and the comparison of their places would mean nothing.
    ASSERT_NE(MSUtil::pathColorIndex(step / 4), MSUtil::pathColorIndex(step));
    // The map's rectangle in window coordinates. The picture is written at scale 1, so a point of
    // the window is a pixel of the image; the edges are cut to the image so that pixelAt stays
    // inside it.
    const platform::Rect map = s->mapBackView->convertRectToView(s->mapBackView->bounds(), nullptr);
    const int bottom = std::min(static_cast<int>(map.maxY()), image->pixelHeight());
    const int right = std::min(static_cast<int>(map.maxX()), image->pixelWidth());
    for (int y = std::max(0, static_cast<int>(map.minY())); y < bottom; ++y) {
        for (int x = std::max(0, static_cast<int>(map.minX())); x < right; ++x) {
            const auto p = image->pixelAt(x, y);
            for (Band* band : {&slow, &fast}) {
                // Colour channels run from 0 to 1 and pixels from 0 to 255; a difference of up to
                // 6 allows for rounding and blending when the line is drawn.
                auto near = [](std::uint8_t v, double c) { return std::abs(v - c * 255) <= 6; };
                if (near(p.r, band->colour.r) && near(p.g, band->colour.g) && near(p.b, band->colour.b)) {
                    ++band->pixels;
                    band->sumX += x;
                }
            }
        }
    }
    EXPECT_GT(slow.pixels, 200u);
    EXPECT_GT(fast.pixels, 200u);
    // The two expectations above let the test go on when they fail, so this stops it before the
    // means below would divide by zero.
    ASSERT_TRUE(slow.pixels && fast.pixels);
    EXPECT_LT(slow.sumX / static_cast<double>(slow.pixels), fast.sumX / static_cast<double>(fast.pixels));
}

// A stored local record that never reached the server: the first upload
// fails, the retry sends the very same detail text and succeeds.
TEST_F(RecordScreenTest, FailedUploadIsRetriedWithTheSameDetail) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 600, 1800, 3);
    ZvRunPointList pts;
    // 121 points in steps of 5 s end at exactly 600 s, the record's costTime, so the time window
    // cuts none of them and the upload must hold 121.
    for (size_t i = 0; i <= 120; ++i)
        pts.push_back(storedPoint(start, 5.0 * static_cast<double>(i), *record->localRunnerID, i));
    storePoints(pts);
    // This answer serves the first upload alone; the retry meets the standing answer from SetUp,
    // which accepts it with id 9001.
    server().answerOnce("/sport/report_runner_info", Answer::json({{"error", "busy"}}, 500));

    auto s = open(record);
    ASSERT_TRUE(waitUpload(s));
    EXPECT_EQ(s->uploadState(), State::Failed);
    EXPECT_EQ(s->runDataUploadFailView->alpha(), 1);
    EXPECT_EQ(s->kindLogoName, "flag_record_review_riding");
    EXPECT_FALSE(rowOf(*record->localRunnerID)->isUp);
    const auto first = server().lastRequestTo("/sport/report_runner_info");
    ASSERT_TRUE(first && first->field("detail"));
    EXPECT_EQ(platform::parseJson(*first->field("detail")).size(), 121u);

    ASSERT_TRUE(driver->tap(s->retryBtn));
    // This works because the tap takes the state out of Failed at once; if the old state were
    // still there, the wait could end on it before the second upload had begun.
    ASSERT_TRUE(waitUpload(s));
    EXPECT_EQ(s->uploadState(), State::Uploaded);
    const auto requests = server().requestsTo("/sport/report_runner_info");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].field("detail"), first->field("detail"));
    EXPECT_TRUE(rowOf(*record->localRunnerID)->isUp);
    // Still one hand-over: the retry sends the detail it already has and does not load the track
    // again.
    EXPECT_EQ(s->trackHandOvers(), 1);
}

// A record whose detail text holds its points: drawn from it and uploaded
// with it as it stands, no database read needed.
TEST_F(RecordScreenTest, RecordWithDetailIsDrawnFromItAndUploadedAsItStands) {
    const double start = platform::now() - 1800;
    Json list;
    auto record = storeRecordWithDetail(start, list);
    auto s = open(record);
    ASSERT_TRUE(waitUpload(s));
    // No points of this record were put into the point table, so the 61 points come from the
    // detail text.
    EXPECT_EQ(record->runPointArray->size(), 61u);
    const auto sent = server().lastRequestTo("/sport/report_runner_info");
    ASSERT_TRUE(sent);
    // Compared as text and not as parsed JSON: a detail that was read and written out again in
    // another form would fail.
    EXPECT_EQ(sent->field("detail"), list.dump());
}

// The share button and "发送给好友" open the share side's overlay over the
// screen; the place name of the record's start is looked up once the track
// is drawn.
TEST_F(RecordScreenTest, TheShareButtonAndSendToFriendOpenTheSharePanel) {
    // The geocoder is shared by the whole process, so it is reset before this test sets its own
    // answer and again at the end, to keep the answer out of later tests.
    auto& geocoder = platform::location::GeocoderService::shared();
    geocoder.reset();
    geocoder.setDelay(0);
    geocoder.setResponder([](const platform::location::Location& at) {
        platform::location::GeocodeAnswer a;
        platform::location::Placemark p;
        p.locality = "深圳市";
        p.subLocality = "南山区";
        p.location = at;
        a.placemarks.push_back(p);
        return a;
    });
    const double start = platform::now() - 1800;
    Json list;
    auto record = storeRecordWithDetail(start, list);
    auto s = open(record);
    ASSERT_TRUE(waitUpload(s));
    ASSERT_TRUE(s->share);
    ASSERT_TRUE(runUntil([&] { return !s->share->locationName.empty(); }, 3));
    // The place name joins city and district with a dot and drops their endings 市 and 区.
    EXPECT_EQ(s->share->locationName, "深圳·南山");
    EXPECT_EQ(s->share->runnerModel, record);

    // The panel is there from the start and is shown and hidden through its alpha, 0 for closed
    // and 1 for open.
    EXPECT_EQ(s->shareBackView->alpha(), 0);
    ASSERT_TRUE(driver->tap(s->shareBtn));
    advance(1);
    EXPECT_EQ(s->shareBackView->alpha(), 1);
    EXPECT_TRUE(driver->isVisible(s->share->shareSportPathView.get()));
    // A tap beside the panel closes it.
    ASSERT_TRUE(driver->tap(s->shareBackView));
    advance(1);
    EXPECT_EQ(s->shareBackView->alpha(), 0);

    tapOption("ZVMaRunRecordViewController.sendToFriendBtn.title");
    advance(1);
    EXPECT_EQ(s->shareBackView->alpha(), 1);
    // Its picture: the map with the header's figures over the curve panel.
    auto picture = s->share->complexInfoAndMapImage();
    ASSERT_TRUE(picture);
    // The shared picture is taller than the map because the curve panel is added under it.
    EXPECT_GT(picture->size().height, s->mapBackView->height());

    // The sport line opens the outside-share screen; back, the panel is closed.
    ASSERT_TRUE(driver->tap(s->shareBackView));
    advance(1);
    ASSERT_TRUE(driver->tap(s->shareBtn));
    advance(1);
    ASSERT_TRUE(driver->tap(s->share->shareSportPathView));
    driver->settle();
    ASSERT_EQ(nav->topViewController()->className(), "ZVOutsideShareViewController");
    driver->tapBack();
    advance(1);
    driver->settle();
    EXPECT_EQ(nav->topViewController().get(), s.get());
    EXPECT_EQ(s->shareBackView->alpha(), 0);
    geocoder.reset();
}

// A server record the device has no points of: the server's copy is drawn
// and stored, so the next opening reads it from the device.
TEST_F(RecordScreenTest, ServerRecordLoadsItsTrackOnceAndStoresIt) {
    const double start = platform::now() - 7200;
    auto record = storeRecord(start, 600, 2000);
    // These changes stay in the model: the row written by storeRecord still holds the local id.
    // Server id and local id therefore differ, which the checks of the request and of the stored
    // points depend on.
    record->runnerID = 555;
    record->isUp = true;
    record->isGetRunner = true;
    record->localStatus = 3;
    Json list = Json::array();
    for (size_t i = 0; i <= 100; ++i)
        list.push_back(storedPoint(start, 6.0 * static_cast<double>(i), 555, i)->jsonDic());
    server().answer("/sport/get_runner_path_data", Answer::json({{"code", 0}, {"detail", list.dump()}}));

    auto s = open(record);
    ASSERT_TRUE(runUntil([&] { return s->trackHandOvers() == 1; }));
    EXPECT_EQ(record->runPointArray->size(), 101u);
    const auto asked = server().lastRequestTo("/sport/get_runner_path_data");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->field("runner_id"), "555");
    EXPECT_EQ(server().requestCount("/sport/report_runner_info"), 0u);
    // The points are written to the database in the background, so the queue has to be empty
    // before they are counted.
    ZVDB::sharedDb()->waitIdle();
    // The server's points carry 555 as their record id, yet they are found under the local id:
    // they are stored under the id by which the device looks them up.
    EXPECT_EQ(pointRows(*record->localRunnerID), 101u);
    // The share-reward query follows the track (a record of today).
    EXPECT_TRUE(runUntil([&] { return server().requestCount("/sport/draw_share_reward") >= 1; }));

    // Opened again: from the device, no request.
    server().clearRequests();
    auto again = record->copy();
    again->isUp = true;
    auto s2 = open(again);
    ASSERT_TRUE(runUntil([&] { return s2->trackHandOvers() == 1; }));
    EXPECT_EQ(again->runPointArray->size(), 101u);
    EXPECT_EQ(server().requestCount("/sport/get_runner_path_data"), 0u);
}

// Offline, a server record without points stays without a track: no
// message of the screen's own, no second request.
TEST_F(RecordScreenTest, ServerRecordOfflineStaysWithoutATrack) {
    auto record = storeRecord(platform::now() - 7200, 600, 2000);
    record->runnerID = 556;
    record->isUp = true;
    setNetworkDown();
    // The recorder has to listen before the screen opens, or the notification of the failed
    // request could be missed.
    platform::NotificationRecorder rec({"NTF_HTTP_GET_RUNNER_PATH_DATA"});
    auto s = open(record);
    ASSERT_TRUE(runUntil([&] { return rec.count("NTF_HTTP_GET_RUNNER_PATH_DATA") == 1; }));
    // Gives any further request the time to end, so that the count of 1 below really shows that no
    // second one was made.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(rec.count("NTF_HTTP_GET_RUNNER_PATH_DATA"), 1u);
    EXPECT_EQ(s->trackHandOvers(), 0);
    EXPECT_TRUE(record->runPointArray->empty());
    EXPECT_FALSE(s->shortMsgLabel());
    EXPECT_EQ(pointRows(*record->localRunnerID), 0u);
}

// ---- deletion

TEST_F(RecordScreenTest, NotUploadedRecordIsDeletedOffline) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 600, 1800);
    storePoints({storedPoint(start, 0, *record->localRunnerID, 0), storedPoint(start, 60, *record->localRunnerID, 1)});
    // The network is down before the opening, so the upload does not leave the device and there is
    // nothing on the server to delete. This is why the deletion needs no request.
    setNetworkDown();
    auto s = open(record, {"Home", "Calendar"});
    ASSERT_TRUE(waitUpload(s));
    EXPECT_EQ(s->uploadState(), State::Failed);

    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->isVisible(s->deleteAlertSubView.get()));
    ASSERT_TRUE(driver->tap(s->deleteEnsureBtn));
    ASSERT_TRUE(runUntil([&] { return !onScreen(s); }));
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "back to the root, past the calendar";
    EXPECT_FALSE(rowOf(*record->localRunnerID));
    EXPECT_EQ(server().requestCount("/sport/delete_runner_info"), 0u);
    // Nothing of the screen's own keeps it once it is left.
    std::weak_ptr<Screen> left = s;
    s.reset();
    advance(1);
    EXPECT_TRUE(left.expired());
}

TEST_F(RecordScreenTest, UploadedRecordIsDeletedOnTheServerFirst) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 600, 1800);
    record->isUp = true;
    record->runnerID = 777;
    // The row must also say that the record is uploaded under 777, as storeRecord wrote it as not
    // uploaded.
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
        ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, *record, record->localRunnerID);
    });
    record->detail =
        Json::array({storedPoint(start, 0, -2, 0)->jsonDic(), storedPoint(start, 9, -2, 1)->jsonDic()}).dump();

    // Offline the server keeps it, so the device does too, and the screen stays.
    setNetworkDown();
    // The flag decides how the screen is left: with it, a successful deletion replaces the
    // window's root with a fresh tab bar instead of going back in the stack. The wait further down
    // looks for that root.
    auto s = open(record, {"Home"}, std::nullopt, true);
    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s->deleteEnsureBtn));
    // The failed deletion has to be reported back first; checked any earlier, the screen and the
    // row would be there in any case.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_TRUE(onScreen(s));
    EXPECT_TRUE(rowOf(*record->localRunnerID));

    // Online: the server's deletion, then the device's; a fresh root.
    setNetworkUp();
    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s->deleteEnsureBtn));
    ASSERT_TRUE(
        runUntil([&] { return dynamic_cast<ZVRootTabBarController*>(driver->window().rootViewController().get()); }));
    const auto sent = server().lastRequestTo("/sport/delete_runner_info");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("user_id"), "4242");
    EXPECT_EQ(sent->field("runner_id"), "777");
    EXPECT_FALSE(rowOf(*record->localRunnerID));
}

// The device's deletion is checked: when the database refuses it, the record
// and the screen stay and the user is told.
TEST_F(RecordScreenTest, FailedLocalDeletionKeepsTheScreenWithAMessage) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 600, 1800);
    // The trigger makes SQLite itself abort each delete on RunnerTable, so the failure comes
    // through the real database path. The ASSERT inside the block leaves only the block when it
    // fails.
    ZVDB::sharedDb()->inSyncMainDatabase([](MSDatabase* db) {
        ASSERT_TRUE(db->executeStatements(
            "CREATE TRIGGER keep_records BEFORE DELETE ON RunnerTable BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    });
    // Offline, the upload fails without leaving the device, so the deletion goes straight to the
    // local row, where the trigger stops it.
    setNetworkDown();
    auto s = open(record);
    ASSERT_TRUE(waitUpload(s));
    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s->deleteEnsureBtn));
    ASSERT_TRUE(runUntil([&] { return s->shortMsgLabel() != nullptr; }));
    EXPECT_EQ(s->shortMsgLabel()->text(), MSLocalizedString("ZVMaRunRecordViewController.deleteFailed.text"));
    EXPECT_TRUE(onScreen(s));
    EXPECT_TRUE(rowOf(*record->localRunnerID));
}

TEST_F(RecordScreenTest, DeletingDuringTheUploadCancelsIt) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 600, 1800);
    // The slow answer leaves time to open the menu and confirm while the upload is still running.
    server().answer("/sport/report_runner_info", Answer::json({{"code", 0}, {"runner_id", 1}}).withDelay(1.0));
    auto s = open(record);
    ASSERT_TRUE(runUntil([&] { return s->uploadState() == State::Uploading; }));
    // The request is taken from the screen now, because its state is checked after the screen has
    // left the stack.
    auto upload = s->uploadRequest();
    ASSERT_TRUE(upload);
    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s->deleteEnsureBtn));
    ASSERT_TRUE(runUntil([&] { return !onScreen(s); }));
    EXPECT_EQ(upload->state(), platform::net::HttpTask::State::Cancelled);
    EXPECT_FALSE(rowOf(*record->localRunnerID));
}

// The server deleted the record but its answer was lost: the record stays
// until a second deletion, which the server answers with "no such record",
// and that is a deletion done.
TEST_F(RecordScreenTest, DeletionWhoseAnswerWasLostIsFinishedByTheNextOne) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 600, 1800);
    record->isUp = true;
    record->runnerID = 777;
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
        ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, *record, record->localRunnerID);
    });
    // The one-time answer is used up by the first deletion, and the standing one below it serves
    // the next.
    server().answerOnce("/sport/delete_runner_info", Answer::drop());
    server().answer("/sport/delete_runner_info", Answer::json({{"code", 1}, {"msg", "user 4242 has no record 777"}}));

    auto s = open(record);
    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s->deleteEnsureBtn));
    ASSERT_TRUE(runUntil([&] { return server().requestCount("/sport/delete_runner_info") == 1; }));
    // The request has reached the server, but the screen still has to notice that no answer comes
    // back.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_TRUE(onScreen(s));
    EXPECT_TRUE(rowOf(*record->localRunnerID));

    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s->deleteEnsureBtn));
    ASSERT_TRUE(runUntil([&] { return !onScreen(s); }));
    EXPECT_FALSE(rowOf(*record->localRunnerID));
    EXPECT_EQ(server().requestCount("/sport/delete_runner_info"), 2u);

    // Any other refusal keeps the record on both sides.
    auto other = storeRecord(start - 7200, 600, 1800);
    other->isUp = true;
    other->runnerID = 778;
    ZVDB::sharedDb()->inSyncMainDatabase(
        [&](MSDatabase* db) { ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, *other, other->localRunnerID); });
    // The same code 1 as before with another message. It is the message naming the missing record
    // that makes a refusal count as a deletion done, not the code.
    server().answer("/sport/delete_runner_info", Answer::json({{"code", 1}, {"msg", "try later"}}));
    auto s2 = open(other);
    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s2->deleteEnsureBtn));
    // The count runs on from the first record: two deletions there and one here.
    ASSERT_TRUE(runUntil([&] { return server().requestCount("/sport/delete_runner_info") == 3; }));
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_TRUE(onScreen(s2));
    EXPECT_TRUE(rowOf(*other->localRunnerID));
}

// An upload whose answer was lost may have reached the server: deleting the
// record sends it again (the server keeps one row per record and answers its
// id), deletes it there, then here. One that never left the device is only
// deleted here.
TEST_F(RecordScreenTest, UploadWhoseAnswerWasLostIsSettledBeforeTheDeletion) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 600, 1800);
    storePoints({storedPoint(start, 0, *record->localRunnerID, 0), storedPoint(start, 60, *record->localRunnerID, 1)});
    server().answerOnce("/sport/report_runner_info", Answer::drop());
    auto s = open(record);
    ASSERT_TRUE(waitUpload(s));
    EXPECT_EQ(s->uploadState(), State::Failed);
    EXPECT_FALSE(s->retryBtn->isHidden());

    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s->deleteEnsureBtn));
    ASSERT_TRUE(runUntil([&] { return !onScreen(s); }));
    const auto uploads = server().requestsTo("/sport/report_runner_info");
    ASSERT_EQ(uploads.size(), 2u);
    // The second report carries the same runner_id and time as the first, which lets the server
    // find the row it may already have instead of adding another.
    EXPECT_EQ(uploads[1].field("runner_id"), uploads[0].field("runner_id"));
    EXPECT_EQ(uploads[1].field("time"), uploads[0].field("time"));
    const auto sent = server().lastRequestTo("/sport/delete_runner_info");
    ASSERT_TRUE(sent);
    // The id comes from the answer to the repeated upload; before it the device knew no server id
    // for this record.
    EXPECT_EQ(sent->field("runner_id"), "9001");
    EXPECT_FALSE(rowOf(*record->localRunnerID));

    // Lost again while settling: nothing is decided, the record stays.
    auto kept = storeRecord(start - 7200, 600, 1800);
    server().clearRequests();
    // A standing answer this time, so the screen's own upload and the one sent again by the
    // deletion are both lost.
    server().answer("/sport/report_runner_info", Answer::drop());
    auto s2 = open(kept);
    ASSERT_TRUE(waitUpload(s2));
    tapOption("ZVMaRunRecordViewController.deleteRecordBtn.title");
    ASSERT_TRUE(driver->tap(s2->deleteEnsureBtn));
    // One report from opening the screen and one from the deletion.
    ASSERT_TRUE(runUntil([&] { return server().requestCount("/sport/report_runner_info") == 2; }));
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_TRUE(onScreen(s2));
    EXPECT_TRUE(rowOf(*kept->localRunnerID));
    // Without an answer there is no server id to delete by, so no deletion is sent.
    EXPECT_EQ(server().requestCount("/sport/delete_runner_info"), 0u);
}

// The server's refusal of the record itself is final: no retry is offered.
// Transport failures, a busy server and an expired session keep the retry.
TEST_F(RecordScreenTest, PermanentRefusalIsToldFromATransientFailure) {
    // "too big" is a refusal inside a normal answer, 413 and 415 are refusals by HTTP status. 503,
    // the session code 4004 and a dropped connection say nothing about the record itself, so a
    // later try may succeed.
    struct Case {
        const char* name;
        Answer answer;
        State state;
    } cases[] = {
        {"too big", Answer::json({{"code", 1}, {"msg", "the request body of 9000000 bytes is over the limit"}}),
         State::Refused},
        {"413", Answer::text("too large", "text/plain", 413), State::Refused},
        {"415", Answer::text("unsupported", "text/plain", 415), State::Refused},
        {"busy", Answer::json({{"error", "busy"}}, 503), State::Failed},
        {"session", Answer::json({{"code", 4004}, {"msg", "expired"}}), State::Failed},
        {"cut", Answer::drop(), State::Failed},
    };
    double start = platform::now() - 3600;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = storeRecord(start, 600, 1800);
        // Each case gets a record an hour earlier than the last, so no two of them share a start
        // time.
        start -= 3600;
        server().answerOnce("/sport/report_runner_info", c.answer);
        auto s = open(record);
        ASSERT_TRUE(waitUpload(s));
        EXPECT_EQ(s->uploadState(), c.state);
        EXPECT_TRUE(driver->isVisible(s->runDataUploadFailView.get()));
        // The failure view is shown in both states; the retry button and the text are what set
        // them apart.
        EXPECT_EQ(driver->isVisible(s->retryBtn.get()), c.state == State::Failed);
        EXPECT_EQ(s->uploadFailTipLabel->text(),
                  MSLocalizedString(c.state == State::Refused ? "ZVMaRunRecordViewController.uploadRefused.text"
                                                              : "ZVMaRunRecordViewController.uploadFailTipLabel.text"));
        EXPECT_FALSE(rowOf(*record->localRunnerID)->isUp);
    }
}

// ---- leaving, tips, figures

TEST_F(RecordScreenTest, LeavingTheScreen) {
    // Back normally removes one screen, but it also passes a recording screen directly below, so
    // three controllers become one, while over the calendar four become three. Complete goes to
    // the root. With the flag set, both ways put a fresh tab bar in place of the stack, whatever
    // lies below.
    struct Case {
        const char* name;
        std::vector<std::string> below;
        bool flag;
        bool complete;
        size_t stackLeft;  // 0: a fresh root tab bar
    } cases[] = {
        {"back past the recording screen", {"Home", Screen::kRecordingScreenClass}, false, false, 1},
        {"back to the calendar", {"Home", "Stats", "Calendar"}, false, false, 3},
        {"complete to the root", {"Home", "Stats", "Calendar"}, false, true, 1},
        {"back with the flag", {"Home", Screen::kRecordingScreenClass}, true, false, 0},
        {"complete with the flag", {"Home"}, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = platform::now() - 3600;
        auto record = storeRecord(start, 600, 1800);
        // Marked as uploaded and with an empty list as its detail, so the case needs neither an
        // upload nor a track.
        record->isUp = true;
        record->detail = "[]";
        auto s = open(record, c.below, std::nullopt, c.flag);
        ASSERT_TRUE(driver->tap(c.complete ? s->completeBtn : s->backBtn));
        advance(0.5);
        if (c.stackLeft == 0) {
            EXPECT_TRUE(dynamic_cast<ZVRootTabBarController*>(driver->window().rootViewController().get()));
        } else {
            EXPECT_EQ(nav->viewControllers().size(), c.stackLeft);
            // The top of what is left is checked by name: a stackLeft of 3 must end on "Calendar",
            // the third of the names below.
            EXPECT_EQ(nav->viewControllers().back()->className(), c.below[c.stackLeft - 1]);
        }
    }
}

TEST_F(RecordScreenTest, NotNormalTipFollowsTheStatus) {
    // Only 1 and 2 of these bring up the tip; a missing status, 0 and 9 leave it hidden.
    const std::pair<std::optional<double>, bool> cases[] = {
        {std::nullopt, false}, {0, false}, {9, false}, {1, true}, {2, true}};
    for (const auto& [status, shown] : cases) {
        // The -1 labels the case without a status in the test's output; the record itself keeps an
        // empty status.
        SCOPED_TRACE(status.value_or(-1));
        auto record = storeRecord(platform::now() - 3600, 600, 1800);
        record->isUp = true;
        record->detail = "[]";
        record->status = status;
        auto s = open(record);
        EXPECT_EQ(driver->isVisible(s->recordAlertBackView.get()), shown);
        EXPECT_EQ(s->alertIV->isHidden(), !shown);
        if (shown) {
            ASSERT_TRUE(driver->tap(s->recordAlertBackView));
            EXPECT_FALSE(driver->isVisible(s->recordAlertBackView.get()));
        }
    }
}

// A ride without calories gets the ride formula's; the record data page gets
// the record, its kilometres and the ten texts ("-" without altitude).
TEST_F(RecordScreenTest, RideFiguresAndTheRecordDataPage) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 1000, 5000, 3);
    record->isUp = true;
    Json list = Json::array();
    for (size_t i = 0; i <= 100; ++i) {
        Json d = storedPoint(start, 10.0 * static_cast<double>(i), -2, i)->jsonDic();
        // Without "intro" the record counts as one without altitude, although the points were
        // built with one. This gives isAltitude false and the four "-" texts further down.
        d.erase("intro");
        list.push_back(d);
    }
    record->detail = list.dump();
    auto s = open(record);
    EXPECT_EQ(s->calorieLabel->text(),
              std::to_string(static_cast<long>(std::trunc(ZVTools::calorieWithCycleDistance(5000)))));
    EXPECT_EQ(driver->figureUnder(MSLocalizedString("ZVMaRunRecordViewController.calorieTitleLabel.text")),
              s->calorieLabel->text());
    // The computed calories are also written back to the record, so later readers of the model get
    // the same figure as the label.
    EXPECT_EQ(record->caloric, std::trunc(ZVTools::calorieWithCycleDistance(5000)));
    EXPECT_EQ(s->kindLogoName, "flag_record_review_riding");
    EXPECT_FALSE(record->isAltitude);

    tapOption("ZVMaRunRecordViewController.showPaceListBtn.title");
    // A borrowed pointer: the navigation owns the page, so it must not be used after the pop at
    // the end of the test.
    auto* page = dynamic_cast<ZVPaceViewController*>(nav->viewControllers().back().get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->runnerModel, record);
    ASSERT_TRUE(record->milePaceArray);
    ASSERT_EQ(page->paceArray.size(), record->milePaceArray->size());
    for (size_t i = 0; i < page->paceArray.size(); ++i)
        EXPECT_EQ(page->paceArray[i].costTime, record->milePaceArray->at(i)->costTime) << i;
    // The texts follow from 5000 m in 1000 s: 16:40 of time, 200 s per kilometre or 3'20", and 5
    // m/s or 18.0 km/h.
    EXPECT_EQ(page->detailDic["distance"], "5.0km");
    EXPECT_EQ(page->detailDic["cost_time"], "16:40");
    EXPECT_EQ(page->detailDic["average_pace"], "3'20\"");
    EXPECT_EQ(page->detailDic["average_speed"], "18.0km/h");
    EXPECT_EQ(page->detailDic["calorie"], s->calorieLabel->text() + "kCal");
    for (const char* key : {"max_altitude", "max_slope", "rise_distance", "rise_height"})
        EXPECT_EQ(page->detailDic[key], "-");
    // True while a page pushed by the screen lies over it, and false again once the screen
    // reappears.
    EXPECT_TRUE(s->isPushViewController);
    nav->popViewController(false);
    driver->settle();
    EXPECT_FALSE(s->isPushViewController);
}

// A paused record's stored track keeps its end on the screen and in the
// upload, whether or not the recorder's paused time is known.
TEST_F(RecordScreenTest, PausedRecordKeepsTheEndOfItsTrack) {
    for (std::optional<double> paused : {std::optional<double>(180), std::optional<double>()}) {
        SCOPED_TRACE(paused ? "paused time known" : "paused time unknown");
        const double start = platform::now() - 3600;
        // 600 s of running and 180 s of pause put the last of the 79 points at 780 s. With the
        // pause known, the window ends exactly there; with it unknown, the window has no end. If
        // the pause were taken as zero, the points after 600 s would be lost.
        auto record = storeRecord(start, 600, 1500);
        ZvRunPointList pts;
        for (size_t i = 0; i <= 78; ++i)
            pts.push_back(storedPoint(start, 10.0 * static_cast<double>(i), *record->localRunnerID, i));
        storePoints(pts);
        // Without this, lastRequestTo could return the upload of the first round.
        server().clearRequests();
        auto s = open(record, {"Home"}, paused);
        ASSERT_TRUE(waitUpload(s));
        EXPECT_EQ(record->runPointArray->size(), 79u);
        const auto sent = server().lastRequestTo("/sport/report_runner_info");
        ASSERT_TRUE(sent && sent->field("detail"));
        const Json detail = platform::parseJson(*sent->field("detail"));
        ASSERT_EQ(detail.size(), 79u);
        EXPECT_EQ(detail.back()["time"], start + 780);
    }
}

// ---- group run

TEST_F(RecordScreenTest, CompletedGroupRunOfTodayShowsItsPanel) {
    auto& defaults = platform::UserDefaults::standard();
    const auto today = TimeConversion::getDayNumWithSecond(platform::now());
    // The panel needs both a group run joined today and status 3 from the server. For one joined
    // yesterday the server is not even asked, although it would answer 3.
    struct Case {
        const char* name;
        std::int64_t joined;
        int status;
        bool panel;
    } cases[] = {{"completed today", today, 3, true},
                 {"not completed", today, 1, false},
                 {"joined yesterday", today - 1, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because taking the reward in the first one writes "no" here.
        defaults.setString("isgrouprun", "yes");
        defaults.setString("lastgrouprunid", "88");
        defaults.setInteger("lastgrouprundate", c.joined);
        server().answer("/sport/get_user_group_run_status", Answer::json({{"code", 0}, {"status", c.status}}));
        server().clearRequests();
        auto record = storeRecord(platform::now() - 3600, 600, 1800);
        auto s = open(record);
        ASSERT_TRUE(waitUpload(s));
        // The appearance's reward query, then the panel or a second query.
        ASSERT_TRUE(runUntil([&] {
            return c.panel ? driver->isVisible(s->groupRunBackView.get())
                           : server().requestCount("/sport/draw_share_reward") >= 2;
        }));
        EXPECT_TRUE(runUntilAnswered());
        EXPECT_EQ(driver->isVisible(s->groupRunBackView.get()), c.panel);
        const bool asked = c.joined == today;
        EXPECT_EQ(server().requestCount("/sport/get_user_group_run_status"), asked ? 1u : 0u);
        if (asked) {
            EXPECT_EQ(server().lastRequestTo("/sport/get_user_group_run_status")->field("group_run_id"), "88");
        }
        if (c.panel) {
            ASSERT_TRUE(driver->tap(s->getRewardNowBtn));
            // The button ends the group run on the device and replaces the window's root with a
            // tab bar that has tab 1 selected.
            EXPECT_EQ(defaults.stringForKey("isgrouprun"), "no");
            auto* tabs = dynamic_cast<ZVRootTabBarController*>(driver->window().rootViewController().get());
            ASSERT_TRUE(tabs);
            EXPECT_EQ(tabs->selectedIndex(), 1);
        }
    }
}

// ---- share reward

TEST_F(RecordScreenTest, RewardPopupAndTheEndOfItsDraw) {
    server().answer("/sport/draw_share_reward", Answer::json({{"code", 0}}));
    auto record = storeRecord(platform::now() - 600, 300, 900);
    record->isUp = true;
    record->detail = "[]";
    auto s = open(record);
    // The popup is for a reward the server has granted, so the check sent by the opening screen
    // must have been answered first.
    ASSERT_TRUE(runUntil([&] { return s->isShareReward; }));
    s->drawShareRewardShow();
    driver->settle();
    // The app's popup, presented over the whole stack the screen stands in.
    auto popup = nav->presentedViewController();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->className(), "ZVRewardViewController");
    // any_cast throws when the stored type is another one, so these lines check the type of each
    // value as well as its content.
    EXPECT_EQ(std::any_cast<int>(popup->value("rewardType")), 2);
    EXPECT_EQ(std::any_cast<std::string>(popup->value("shareSouce")), "运动");
    const Json rewards = std::any_cast<Json>(popup->value("rewardsDic"));
    EXPECT_EQ(rewards["re_title"], "分享了运动记录\n获得红包一个");
    EXPECT_EQ(rewards["re_after_title"], "");
    EXPECT_EQ(popup->modalPresentationStyle, ui::PresentationStyle::Custom);
    // The notification is delivered within post(), so the reward mark and the button's title have
    // already changed on the next line.
    platform::NotificationCenter::defaultCenter().post("NTF_MGR_DRAW_SHARE_REWARD_FINISH");
    EXPECT_FALSE(s->isShareReward);
    EXPECT_EQ(s->shareBtn->currentTitle(), MSLocalizedString("common.share.title"));
}

// A record started yesterday and ended today counts as today's, for the
// share reward too: the record screen offers the packet the share screens
// would open after the share.
TEST_F(RecordScreenTest, RecordEndingTodayAfterMidnight) {
    const double now = platform::now();
    // Days are counted in UTC+8. For now = 1700000000 the remainder is 22400 s, that is 06:13:20
    // local time, and midnight lies at 1699977600.
    const double midnight = now - std::fmod(now + 8 * 3600, 86400);
    server().answer("/sport/draw_share_reward", Answer::json({{"code", 0}}));
    // Starts ten minutes before midnight and lasts twenty, so it ends ten minutes into today.
    auto record = storeRecord(midnight - 600, 1200, 3000);
    record->isUp = true;
    record->detail = "[]";
    auto s = open(record);
    ASSERT_TRUE(runUntil([&] { return s->isShareReward; }));
    EXPECT_TRUE(s->isTodayRecord);
    EXPECT_GE(server().requestCount("/sport/draw_share_reward"), 1u);
    EXPECT_EQ(s->shareBtn->currentTitle(), MSLocalizedString("common.share.mustGetReward.title"));
}

// A check that never reached the server is no answer: only the server's
// refusal marks the day as one without a share reward.
TEST_F(RecordScreenTest, OnlyTheServersRefusalMeansNoRewardToday) {
    const std::string key = "last_share_reward_time_4242";
    const double start = platform::now() - 600;
    auto record = storeRecord(start, 300, 900);
    record->isUp = true;
    record->detail =
        Json::array({storedPoint(start, 0, -2, 0)->jsonDic(), storedPoint(start, 9, -2, 1)->jsonDic()}).dump();

    setNetworkDown();
    platform::NotificationRecorder rec({"NTF_HTTP_DRAW_SHARE_REWARD"});
    auto s = open(record);
    ASSERT_TRUE(runUntil([&] { return rec.count("NTF_HTTP_DRAW_SHARE_REWARD") >= 1; }));
    const auto failed = rec.named("NTF_HTTP_DRAW_SHARE_REWARD").back().objectAs<MSBaseResult>();
    ASSERT_TRUE(failed && !failed->success);
    // The key holds the day for which the server refused a reward. A failed connection must leave
    // it empty, or the user would get no further check that day.
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(key));
    EXPECT_EQ(s->shareBtn->currentTitle(), MSLocalizedString("common.share.title"));

    // Nor is a check whose session had expired. The answer is set before the
    // network comes back: a check the opening sent late then meets it too,
    // never the server's plain success.
    server().answer("/sport/draw_share_reward", Answer::json({{"code", 4004}, {"msg", "expired"}}));
    setNetworkUp();
    s->drawShareReward();
    // Looks at the newest result, since failures from the offline phase may still come in before
    // the answer with 4004.
    ASSERT_TRUE(runUntil([&] {
        auto last = rec.named("NTF_HTTP_DRAW_SHARE_REWARD").back().objectAs<MSBaseResult>();
        return last && last->httpError() == 4004;
    }));
    // Lets late checks finish, so that none of them can change the key or the title after they
    // have been read.
    runUntilIdle();
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(key));
    EXPECT_EQ(s->shareBtn->currentTitle(), MSLocalizedString("common.share.title"));

    // The granted reward in between is needed: it sets isShareReward to true, so the wait for
    // false after the refusal really waits for that answer.
    server().answer("/sport/draw_share_reward", Answer::json({{"code", 0}}));
    s->drawShareReward();
    ASSERT_TRUE(runUntil([&] { return s->isShareReward; }));
    EXPECT_EQ(s->shareBtn->currentTitle(), MSLocalizedString("common.share.mustGetReward.title"));

    server().answer("/sport/draw_share_reward", Answer::json({{"code", 1}, {"msg", "none today"}}));
    s->drawShareReward();
    ASSERT_TRUE(runUntil([&] { return !s->isShareReward; }));
    // What is stored is the number of the day as text, not a time stamp.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(key),
              std::to_string(TimeConversion::getDayNumWithSecond(platform::now())));
    EXPECT_EQ(s->shareBtn->currentTitle(), MSLocalizedString("common.share.title"));
}

// ---- the device's demo step

TEST_F(RecordScreenTest, DemoStepShowsUploadsAndPicturesTheRecord) {
    TrackRecordingOptions options;
    options.track = "ride-20k.gpx";
    options.kind = 3;
    options.voice = false;
    const auto recorded = recordTrackFile(options);
    ASSERT_TRUE(recorded.ok && recorded.kept) << recorded.error;
    ZVRecordScreenDemoOptions demo;
    demo.screenshotPath = picture("record_screen_ride20k_demo.png");
    // The demo step opens its own screen, waits for the upload and takes the picture, so open()
    // and its driver are not used here.
    const auto shown = ZVShowRecordScreenAndUpload(recorded.record, demo);
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_TRUE(shown.uploaded);
    EXPECT_EQ(shown.runnerID, 9001);
    EXPECT_EQ(shown.trackPoints, recorded.pointsStored);
    ASSERT_TRUE(platform::gfx::Image::fromFile(shown.screenshotPath));
    const auto sent = server().lastRequestTo("/sport/report_runner_info");
    ASSERT_TRUE(sent && sent->field("detail"));
    EXPECT_EQ(platform::parseJson(*sent->field("detail")).size(), recorded.pointsStored);
    EXPECT_TRUE(rowOf(*recorded.record->localRunnerID)->isUp);
}

// One upload of a record at a time, app-wide: the heartbeat is sending the
// record when the record screen opens on it.
TEST_F(RecordScreenTest, ARecordTheHeartbeatIsSendingIsNotSentTwice) {
    const double start = platform::now() - 3600;
    auto record = storeRecord(start, 600, 1800);
    // The heartbeat sends records of the shared user, so the user is set before the heartbeat is
    // created.
    UserModel::shareUserModel()->userID = kUserId;
    // The delay keeps the heartbeat's report open while the screen opens. A second report would
    // also be answered with 7007, so it is the number of requests, not the id, that shows there
    // was one upload.
    server().answer("/sport/report_runner_info", Answer::json({{"code", 0}, {"runner_id", 7007}}).withDelay(1.0));
    // Drops any shared heartbeat from before, so a new one starts and finds the stored record. The
    // same call at the end keeps this one from running on into other tests.
    ZVHeartbeatTool::resetSharedForTesting();
    auto heartbeat = ZVHeartbeatTool::shareHeartbeatTool();
    ASSERT_TRUE(runUntil([&] { return server().requestsTo("/sport/report_runner_info").size() == 1; }));
    ASSERT_TRUE(heartbeat->isUploading());
    auto s = open(record);
    // The screen's upload starts once its track is read; it waits for the heartbeat's.
    ASSERT_TRUE(runUntil([&] { return s->uploadState() != State::Idle; }));
    EXPECT_EQ(s->uploadState(), State::Uploading);
    EXPECT_TRUE(heartbeat->isUploading());
    EXPECT_EQ(server().requestsTo("/sport/report_runner_info").size(), 1u);
    ASSERT_TRUE(waitUpload(s));
    // The heartbeat's upload was the screen's: one report, its server id.
    EXPECT_EQ(s->uploadState(), State::Uploaded);
    EXPECT_EQ(server().requestsTo("/sport/report_runner_info").size(), 1u);
    EXPECT_EQ(s->runnerModel->runnerID, 7007.0);
    EXPECT_TRUE(s->runnerModel->isUp);
    EXPECT_EQ(rowOf(*record->localRunnerID)->runnerID, 7007.0);
    ZVHeartbeatTool::resetSharedForTesting();
}

// What goes out of a direct share is the map with the share side's summary
// band over its bottom (the figures and the app's mark), then the curve
// panel: never the screen's header with its buttons.
TEST_F(RecordScreenTest, TheSharedPictureCarriesTheSummaryBandOverTheMap) {
    const double start = platform::now() - 1800;
    Json list;
    auto record = storeRecordWithDetail(start, list);
    auto s = open(record);
    ASSERT_TRUE(waitUpload(s));
    ASSERT_TRUE(s->share && s->share->basicRunInfoBackView);
    ASSERT_TRUE(driver->tap(s->shareBtn));
    advance(1);
    s->share->shareClick();
    advance(1);
    // The app has to count as installed before the tap on the WeChat row, as the picture is to go
    // to it.
    platform::Application::shared().installApp("weixin");
    auto& kit = platform::share::SocialShareKit::shared();
    // The share kit is shared and may already hold sent pictures, so the test waits for the count
    // to grow instead of for a first picture.
    const std::size_t before = kit.sent().size();
    ASSERT_TRUE(driver->tap(s->share->shareToWechatView));
    ASSERT_TRUE(runUntil([&] { return kit.sent().size() > before; }));
    auto sent = platform::gfx::Image::fromFile(kit.sent().back().picture);
    ASSERT_TRUE(sent);
    sent->writePng(picture("record_share_direct.png"));

    auto map = s->share->mapSnapshot();
    auto band = ZVTools::screenShot(s->share->basicRunInfoBackView->bounds(), *s->share->basicRunInfoBackView);
    ASSERT_TRUE(map && band);
    // The shared picture has one pixel per point; the snapshots the screen's scale.
    const int mapH = static_cast<int>(map->size().height), bandH = static_cast<int>(band->size().height);
    const int width = static_cast<int>(map->size().width);
    // Pixels per point of each snapshot. Positions are counted in points, which are pixels in the
    // sent picture, and multiplied by these factors when a snapshot is read.
    const double ms = map->pixelWidth() / map->size().width, bs = band->pixelWidth() / band->size().width;
    EXPECT_EQ(bandH, static_cast<int>(ZVRecordShare::kSummaryBandHeight));
    ASSERT_EQ(sent->pixelWidth(), width);
    ASSERT_GT(sent->pixelHeight(), mapH);
    // The sent picture is scaled down from the snapshots, so neighbouring pixels are blended; up
    // to 24 of 255 per channel still counts as equal.
    auto same = [](platform::gfx::Pixel a, platform::gfx::Pixel b) {
        return std::abs(a.r - b.r) <= 24 && std::abs(a.g - b.g) <= 24 && std::abs(a.b - b.b) <= 24;
    };
    auto at = [](const platform::gfx::Image& i, int x, int y, double scale) {
        // Reads the middle of the area that one point covers: at scale 2, x = 10 is read at pixel
        // 21.
        return i.pixelAt(static_cast<int>(x * scale + scale / 2), static_cast<int>(y * scale + scale / 2));
    };
    // Above the band the map shows as it is; the band's rows are the band.
    int mapRows = 0, bandRows = 0;
    for (int y : {2, mapH / 2, mapH - bandH - 3}) {
        int matching = 0, tried = 0;
        for (int x = 1; x < width; x += 7, ++tried) matching += same(sent->pixelAt(x, y), at(*map, x, y, ms));
        // A row counts when at least nine in ten of the sampled columns match, so a few blended
        // edges do not fail it.
        mapRows += matching * 10 >= tried * 9;
    }
    for (int y : {2, 5, bandH - 3}) {  // rows clear of the texts
        int matching = 0, tried = 0;
        // The band lies on the lowest bandH rows of the map, so its row y is row mapH - bandH + y
        // of the sent picture.
        for (int x = 1; x < width; x += 7, ++tried)
            matching += same(sent->pixelAt(x, mapH - bandH + y), at(*band, x, y, bs));
        bandRows += matching * 10 >= tried * 9;
    }
    EXPECT_EQ(mapRows, 3) << "the map is covered only by the band";
    EXPECT_EQ(bandRows, 3) << "the band is the share side's";
    // The band's figures, in the language's words, and the app's mark.
    std::vector<std::string> texts;
    for (const auto& v : s->share->basicRunInfoBackView->subviews()) texts.push_back(ui::UiTestDriver::textOf(v.get()));
    // The band's children come in pairs, a figure and then its label. 900 m in 300 s read 0.90,
    // 05:00 and 333 s per kilometre or 5'33". The three further texts asked for below leave room
    // for the calorie pair and the app's name, which comes last.
    const std::vector<std::string> expected = {"0.90",   MSLocalizedString("ZVRecordShare.bandDistanceLabel.text"),
                                               "05:00",  MSLocalizedString("ZVRecordShare.bandDurationLabel.text"),
                                               "5'33\"", MSLocalizedString("ZVRecordShare.bandPaceLabel.text")};
    ASSERT_GE(texts.size(), expected.size() + 3);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(texts[i], expected[i]);
    EXPECT_EQ(texts.back(), MSLocalizedString("common.appName1"));
    for (const auto& t : texts) EXPECT_NE(t, MSLocalizedString("ZVMaRunRecordViewController.shareBtn.title"));
}

// The band's calories read as the screen's own figure: a fraction is cut,
// not rounded, so the picture never says more than the screen.
TEST_F(RecordScreenTest, TheBandsCaloriesAreTheScreensFigure) {
    const double start = platform::now() - 1800;
    Json list;
    auto record = storeRecordWithDetail(start, list);
    // Set before the opening, so the screen shows the record's own value instead of computing one.
    record->caloric = 453.9;
    auto s = open(record);
    ASSERT_TRUE(waitUpload(s));
    ASSERT_TRUE(s->share && s->share->basicRunInfoBackView);
    EXPECT_EQ(s->calorieLabel->text(), "453");
    std::vector<std::string> texts;
    for (const auto& v : s->share->basicRunInfoBackView->subviews()) texts.push_back(ui::UiTestDriver::textOf(v.get()));
    ASSERT_GE(texts.size(), 8u);
    // The calories are the fourth pair of the band, with the figure at index 6 and its label at 7.
    EXPECT_EQ(texts[6], "453");
    EXPECT_EQ(texts[7], MSLocalizedString("ZVRecordShare.bandCalorieLabel.text"));
}

// In the English edition every text of the share panel and of the band
// comes from the language tables: no Chinese is left.
TEST_F(RecordScreenTest, TheSharePanelSpeaksTheInterfaceLanguage) {
    struct Case {
        const char* language;
        std::vector<std::string> shown;
    } cases[] = {
        {"en",
         {"Route", "Watermark", "Collage", "Moments", "WeChat friend", "Weibo", "Add pictures to your route",
          "Make a collage", "km", "Duration", "Pace", "kCal"}},
        {"zh-Hans",
         {"运动轨迹", "水印", "拼图", "朋友圈", "微信好友", "微博", "为你的轨迹添加照片", "开始拼图", "公里", "时长",
          "配速", "千卡"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language has to be set before the screen is opened, because the panel's texts are
        // looked up when it is built.
        MSLocalizable::shared().setLanguage(c.language);
        const double start = platform::now() - 1800;
        Json list;
        auto record = storeRecordWithDetail(start, list);
        auto s = open(record);
        ASSERT_TRUE(waitUpload(s));
        auto& sh = *s->share;
        // The screen's controls are the panel's, set by its language texts.
        EXPECT_EQ(s->sportLineTitleLabel, sh.sportLineTitleLabel);
        EXPECT_EQ(s->startMakeGrouoImageBtn, sh.startMakeGrouoImageBtn);
        EXPECT_EQ(s->shareShadeView, sh.shareShadeView);
        std::vector<std::string> shown = {ui::UiTestDriver::textOf(sh.sportLineTitleLabel.get()),
                                          ui::UiTestDriver::textOf(sh.shuiyinTitleLabel.get()),
                                          ui::UiTestDriver::textOf(sh.puzzleTitleLabel.get()),
                                          ui::UiTestDriver::textOf(sh.shareToWechatView.get()),
                                          ui::UiTestDriver::textOf(sh.shareToWechatFriendView.get()),
                                          ui::UiTestDriver::textOf(sh.shareToSinaView.get()),
                                          ui::UiTestDriver::textOf(sh.addPicTipLabel.get()),
                                          ui::UiTestDriver::textOf(sh.startMakeGrouoImageBtn.get())};
        const auto& band = sh.basicRunInfoBackView->subviews();
        ASSERT_GE(band.size(), 8u);
        // The labels sit at the odd places 1, 3, 5 and 7, after their figures; the figures are
        // left out because they do not depend on the language.
        for (std::size_t i = 1; i < 8; i += 2) shown.push_back(ui::UiTestDriver::textOf(band[i].get()));
        EXPECT_EQ(shown, c.shown);
        // The kind logo is drawn: a run's flag.
        ASSERT_TRUE(s->kindLogo->image);
        EXPECT_EQ(s->kindLogo->image->size().width, 92);
        // A tap on the shade above the rows closes the panel.
        ASSERT_TRUE(driver->tap(s->shareBtn));
        advance(1);
        EXPECT_EQ(s->shareBackView->alpha(), 1);
        ASSERT_TRUE(driver->tap(s->shareShadeView));
        advance(1);
        EXPECT_EQ(s->shareBackView->alpha(), 0);
        if (std::string(c.language) == "en") {
            ASSERT_TRUE(driver->tap(s->shareBtn));
            advance(1);
            auto shot = platform::render::renderWindow(driver->window());
            ASSERT_TRUE(shot);
            shot->writePng(picture("record_share_panel_en.png"));
        }
        // Window and stack are dropped and pending work is finished before the next round, so that
        // nothing of this screen runs on under the other language.
        driver.reset();
        nav.reset();
        runUntilIdle();
    }
}

}  // namespace
