/*
 * Sends finished records to the simulated health store and checks which distance samples, access
 * sheets and messages result. Records arrive in two ways: through the wired recorder, whose stop
 * hands on the stored row, or as hand-built models passed straight to the export tool. The store
 * answers asynchronously, so a test sets the stored switch and the sheet's answer first, starts
 * the export, and lets everything settle before it counts samples. The sheet, the export tool and
 * the recorder's services are shared by the whole process, which is why the fixture resets them
 * around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/healthkit/health_store.h"
#include "platform/location/location.h"
#include "platform/location/location_manager.h"
#include "platform/render/render.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "platform/widgets/hud.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_run_mgr.h"
#include "records/health/zv_health_kit_tool.h"
#include "records/health/zv_health_kit_view_controller.h"

namespace {

namespace hk = platform::healthkit;
namespace pl = platform::location;

// The first fix of a recorded track lies exactly here; the later ones move away from it along
// bearing 90.
constexpr pl::Coordinate kHealthOrigin{22.5105, 113.9370};

class HealthExportTest : public platform::testing::DeviceTest {
protected:
    // The shared sheet, location services and sport tool are cleared before the hubs are wired, so
    // the recorder starts each test with nothing left over from an earlier one.
    void SetUp() override {
        DeviceTest::SetUp();
        hk::HealthSheet::reset();
        pl::LocationServices::shared().reset();
        ZVSportTool::resetSharedForTesting();
        ZVWireHubs();  // the recorder's stop reaches the export as at launch
        // The window must be key, because hudText() looks for the message on the key window.
        window_ = std::make_shared<platform::ui::Window>(platform::Device::current().screenBounds);
        window_->makeKeyAndVisible();
    }
    // Work still pending in the store is run to its end first, while the tool, the recorder and
    // the window exist. Only then are the shared objects reset, and the base class goes last.
    void TearDown() override {
        settleHealth();
        ZVHealthKitTool::resetForTesting();
        ZVRunMgr::setServices({});
        runUntilIdle();
        ZVResetAppForTesting();
        pl::LocationServices::shared().reset();
        // The screen test creates the controller by its class name, so the registration is dropped
        // here and does not reach the next test.
        platform::ui::ScreenFactory::unregisterClass(ZVHealthKitViewController::kClassName);
        window_.reset();
        hk::HealthSheet::reset();
        MSLog::flush();
        DeviceTest::TearDown();
    }

    // Writes the setting directly, with the same "YES" that a tap on the screen's switch stores.
    // Unlike the tap, it asks for no access, so a test that starts this way sees only the sheets
    // its records cause.
    static void switchExportOn() { platform::UserDefaults::standard().setString(ZVHealthKitTool::kAllowedKey, "YES"); }

    // Lets the store's answers, the saves they start and the main-thread
    // messages run.
    void settleHealth() {
        // One round is not enough: a store answer is delivered on the main thread and may start a
        // save, which again needs the store and then the main thread.
        for (int i = 0; i < 3; ++i) {
            hk::HealthSheet::waitIdle();
            runUntilIdle();
        }
    }

    // Records `fixes` fixes 50 m apart, 10 s apart, through the wired
    // recorder, and gives the stored row.
    std::shared_ptr<ZVRunModel> recordThroughTheRecorder(std::int64_t kind, int fixes) {
        // Twelve fixes leave eleven gaps of 50 m, about 550 m, and take 120 s of simulated time.
        // One fix leaves no gap and so no distance.
        auto mgr = ZVUserInstance::runMgr();
        bool started = false;
        // The start completes through a callback, so the fixes are held back until it has run.
        mgr->startRecord(kind, nullptr, [&] { started = true; });
        EXPECT_TRUE(runUntil([&] { return started; }));
        for (int i = 0; i < fixes; ++i) {
            // The clock moves before the fix is posted, since the fix is stamped with
            // platform::now(). The first one is therefore 10 s after the start.
            advance(10);
            const pl::Coordinate c = pl::destination(kHealthOrigin, 90, 50.0 * i);
            platform::NotificationCenter::defaultCenter().post(
                NTF_MGR_MAP_LOCATION_UPDATE,
                pl::Location::make(c.latitude, c.longitude, platform::now(), 5, 10, 8, 90, 5));
        }
        // Read before the stop, because the stored row is looked up by this id afterwards.
        const auto localId = mgr->runModel()->localRunnerID;
        // Empty until the stop reports back, which keeps "not finished yet" apart from "finished,
        // not kept". The value itself is not checked, so a record that is too short can pass
        // through here as well.
        std::optional<bool> kept;
        mgr->stopRecord([&](bool k) { kept = k; });
        EXPECT_TRUE(runUntil([&] { return kept.has_value(); }));
        std::shared_ptr<ZVRunModel> row;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { row = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, localId); });
        // The stop only starts the export; settling here lets callers count samples as soon as
        // they have the row.
        settleHealth();
        return row;
    }

    // Fills just the fields these tests compare. The kind is converted because kindID holds a
    // floating-point number, and the end is not stored: it follows as start plus seconds.
    static ZVRunModel recordOf(std::int64_t kind, double metres, double start, double seconds) {
        ZVRunModel r;
        r.kindID = static_cast<double>(kind);
        r.distance = metres;
        r.time = start;
        r.costTime = seconds;
        return r;
    }

    // Gives an empty text both when there is no message view and when it is hidden, so comparing
    // with "" means that no message is on screen.
    std::string hudText() const {
        auto* hud = platform::widgets::ProgressHUD::HUDForView(platform::ui::Window::keyWindow());
        return hud && hud->isShowing() ? hud->labelText() : "";
    }

    std::shared_ptr<platform::ui::Window> window_;
};

TEST_F(HealthExportTest, FinishedRunsAndRidesThroughTheRecorderBecomeSamplesOfTheirKind) {
    switchExportOn();
    struct Case {
        std::int64_t kind;
        hk::ObjectType type;
    };
    for (const Case c : {Case{3, hk::ObjectType::DistanceCycling}, Case{0, hk::ObjectType::DistanceWalkingRunning}}) {
        SCOPED_TRACE(c.kind);
        // Samples add up over the two rounds, so each round compares with its own starting count:
        // 0 for the ride, 1 for the run.
        const size_t before = hk::HealthSheet::savedSamples().size();
        auto row = recordThroughTheRecorder(c.kind, 12);
        ASSERT_TRUE(row);
        // About 550 m is expected, which leaves some room for rounding along the track.
        ASSERT_GT(row->distance.value_or(0), 500);
        const auto samples = hk::HealthSheet::savedSamples();
        ASSERT_EQ(samples.size(), before + 1);
        const auto& s = samples.back();
        EXPECT_EQ(s.type, c.type);
        // The measured distance is rarely a whole number. It is narrowed to single precision here
        // just as in the export, otherwise the exact comparison could miss by a tiny fraction.
        EXPECT_EQ(s.meters, static_cast<double>(static_cast<float>(*row->distance)));
        EXPECT_EQ(s.startDate, *row->time);
        EXPECT_EQ(s.endDate, *row->time + *row->costTime);
        EXPECT_GT(*row->costTime, 100);
    }
    // A record under the minimum is deleted and offers nothing.
    const size_t kept = hk::HealthSheet::savedSamples().size();
    // A single fix covers no distance, so the count has to stay at the two samples saved above.
    recordThroughTheRecorder(0, 1);
    EXPECT_EQ(hk::HealthSheet::savedSamples().size(), kept);
}

TEST_F(HealthExportTest, TheSampleCarriesTheRecordsTypeDistanceStartAndEnd) {
    switchExportOn();
    struct Case {
        std::int64_t kind;
        double metres;
        hk::ObjectType type;
        double expectedMetres;
    };
    const double start = 1767225600;  // a given second
    const Case cases[] = {
        {3, 12500, hk::ObjectType::DistanceCycling, 12500},
        {0, 12500, hk::ObjectType::DistanceWalkingRunning, 12500},
        {4, 3000, hk::ObjectType::DistanceWalkingRunning, 3000},
        // The distance goes over as a single-precision value.
        {1, 12500.3, hk::ObjectType::DistanceWalkingRunning, static_cast<double>(12500.3f)},
    };
    auto tool = ZVHealthKitTool::shareHealthKitTool();
    // All four are handed over before any answer is processed, and the loop below relies on the
    // samples coming out in the same order.
    for (const auto& c : cases) tool->saveHealthDataWithRunnerModel(recordOf(c.kind, c.metres, start, 2400));
    settleHealth();
    const auto samples = hk::HealthSheet::savedSamples();
    ASSERT_EQ(samples.size(), std::size(cases));
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(samples[i].type, cases[i].type);
        EXPECT_EQ(samples[i].meters, cases[i].expectedMetres);
        EXPECT_EQ(samples[i].startDate, start);
        EXPECT_EQ(samples[i].endDate, start + 2400);
    }
    // Access was asked for the app's types: one sheet for all of them.
    EXPECT_EQ(hk::HealthSheet::sheetsShown(), 1u);
}

// Takes one ride through the access states in turn. The steps build on each other: the sample
// count carries on from 0 to 1 to 2, so their order matters.
TEST_F(HealthExportTest, AuthorisationPendingRefusedAndGranted) {
    switchExportOn();
    auto tool = ZVHealthKitTool::shareHealthKitTool();
    const ZVRunModel ride = recordOf(3, 8000, 1767225600, 1800);

    // Refused: no sample, no message.
    hk::HealthSheet::setAnswer(hk::HealthSheet::Answer::Deny);
    tool->saveHealthDataWithRunnerModel(ride);
    settleHealth();
    EXPECT_TRUE(hk::HealthSheet::savedSamples().empty());
    EXPECT_EQ(hudText(), "");

    // Undecided again: the sheet waits for the user.
    std::filesystem::remove(hk::HealthSheet::storePath());
    hk::HealthSheet::setAnswer(hk::HealthSheet::Answer::Wait);
    tool->saveHealthDataWithRunnerModel(ride);
    settleHealth();
    EXPECT_EQ(hk::HealthSheet::waiting(), 1u);
    EXPECT_TRUE(hk::HealthSheet::savedSamples().empty());
    // The ride handed over before the answer is saved now, without a second call to the tool.
    hk::HealthSheet::answerWaiting(true);
    settleHealth();
    ASSERT_EQ(hk::HealthSheet::savedSamples().size(), 1u);

    // Granted already: no sheet, one more sample.
    const size_t sheets = hk::HealthSheet::sheetsShown();
    // The prepared answer is still Wait, so a new sheet would leave this ride unsaved. Reaching
    // two samples shows that none was needed.
    tool->saveHealthDataWithRunnerModel(ride);
    settleHealth();
    EXPECT_EQ(hk::HealthSheet::savedSamples().size(), 2u);
    EXPECT_EQ(hk::HealthSheet::sheetsShown(), sheets);

    // A request that fails shows its error and saves nothing.
    hk::HealthSheet::failNextRequest({hk::HealthError::DatabaseInaccessible, "Health database locked"});
    tool->saveHealthDataWithRunnerModel(ride);
    settleHealth();
    // The text is a fixed sentence followed by the error's own message, and it appears although
    // access was granted earlier.
    EXPECT_EQ(hudText(),
              "You didn't allow HealthKit to access these read/write data types. Error:Health database locked");
    EXPECT_EQ(hk::HealthSheet::savedSamples().size(), 2u);
}

TEST_F(HealthExportTest, ASecondStopOrTheScreenWhileAnAnswerIsPendingLosesNoRecord) {
    switchExportOn();
    hk::HealthSheet::setAnswer(hk::HealthSheet::Answer::Wait);
    auto tool = ZVHealthKitTool::shareHealthKitTool();
    // The two records differ in kind, distance and start, so one overwriting the other while the
    // answer is pending would show in the samples.
    tool->saveHealthDataWithRunnerModel(recordOf(3, 1000, 1767225600, 300));
    tool->saveHealthDataWithRunnerModel(recordOf(0, 2000, 1767229200, 600));
    ASSERT_TRUE(tool->allowHealthKit());  // the information screen's switch meanwhile
    settleHealth();
    // Two requests come from the records and the third from the switch. One answer releases all
    // three, but the switch's request carries no record, hence two samples.
    EXPECT_EQ(hk::HealthSheet::waiting(), 3u);
    hk::HealthSheet::answerWaiting(true);
    settleHealth();
    const auto samples = hk::HealthSheet::savedSamples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].meters, 1000);
    EXPECT_EQ(samples[0].type, hk::ObjectType::DistanceCycling);
    EXPECT_EQ(samples[1].meters, 2000);
    EXPECT_EQ(samples[1].type, hk::ObjectType::DistanceWalkingRunning);
}

TEST_F(HealthExportTest, TheScreensSwitchTurnsTheExportOnAndOff) {
    // Off on a new installation: a finished record asks for nothing.
    recordThroughTheRecorder(3, 12);
    EXPECT_EQ(hk::HealthSheet::sheetsShown(), 0u);
    EXPECT_TRUE(hk::HealthSheet::savedSamples().empty());

    platform::ui::UiTestDriver driver;
    // An empty controller lies beneath the screen, so that the back button at the end has
    // something to return to.
    auto nav = driver.openInNavigation(std::make_shared<platform::ui::ViewController>());
    auto screen = std::dynamic_pointer_cast<ZVHealthKitViewController>(
        platform::ui::ScreenFactory::create(ZVHealthKitViewController::kClassName));
    ASSERT_TRUE(screen);
    nav->pushViewController(screen, false);
    driver.settle();
    EXPECT_EQ(screen->labelTitle->text(), MSLocalizedString("zVHealthKitViewController.labelTitle.text"));
    EXPECT_EQ(screen->backSV->contentSize().height, ZVHealthKitViewController::kContentHeight);
    EXPECT_EQ(screen->backSV->contentSize().width, driver.window().bounds().width());
    // Merely showing the screen changes nothing.
    EXPECT_FALSE(screen->exportSwitch->isOn());
    EXPECT_FALSE(ZVHealthKitTool::isExportOn());
    settleHealth();
    EXPECT_EQ(hk::HealthSheet::sheetsShown(), 0u);

    // The first tap has to do three things: move the switch, store "YES" and bring up one access
    // sheet.
    ASSERT_TRUE(driver.tap(screen->exportSwitch));
    settleHealth();
    EXPECT_TRUE(screen->exportSwitch->isOn());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(ZVHealthKitTool::kAllowedKey), "YES");
    EXPECT_EQ(hk::HealthSheet::sheetsShown(), 1u);
    const auto shot = platform::render::renderWindow(driver.window());
    ASSERT_TRUE(shot);
    // The picture is written for viewing and is not compared with anything.
    shot->writePng(std::string(platform::testing::testOutputDir()) + "/health_kit_screen.png");

    recordThroughTheRecorder(3, 12);
    EXPECT_EQ(hk::HealthSheet::savedSamples().size(), 1u);

    ASSERT_TRUE(driver.tap(screen->exportSwitch));
    EXPECT_FALSE(ZVHealthKitTool::isExportOn());
    recordThroughTheRecorder(0, 12);
    EXPECT_EQ(hk::HealthSheet::savedSamples().size(), 1u);

    // The switch is shown as stored when the screen comes back.
    switchExportOn();
    // The setting was changed behind the screen's back. Calling viewWillAppear directly makes the
    // screen read it again without leaving the stack.
    screen->viewWillAppear(false);
    EXPECT_TRUE(screen->exportSwitch->isOn());

    ASSERT_TRUE(driver.tap(screen->backBtn));
    driver.settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(HealthExportTest, WithoutHealthDataTheSwitchStaysOffAndNothingIsStored) {
    // Set before the screen exists, so both the switch and the later export meet a device without
    // health data.
    platform::Device::current().healthDataAvailable = false;
    platform::ui::UiTestDriver driver;
    auto screen = std::make_shared<ZVHealthKitViewController>();
    driver.openInNavigation(screen);
    // Tapped twice because a switch that wrongly stayed on after the first tap would be turned off
    // by the second; it must read off after each one.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(driver.tap(screen->exportSwitch));
        runUntilIdle();
        EXPECT_FALSE(screen->exportSwitch->isOn());
        // Looks in the driver's own window, where the tapped screen lives.
        EXPECT_EQ(platform::widgets::ProgressHUD::HUDForView(&driver.window())->labelText(),
                  ZVHealthKitTool::kUnavailableText);
        advance(3);
    }
    // Checks for the key itself rather than its value: not even a "NO" may be written.
    EXPECT_FALSE(platform::UserDefaults::standard().contains(ZVHealthKitTool::kAllowedKey));
    // A record finished with the switch stored on shows the message and saves nothing.
    switchExportOn();
    ZVHealthKitTool::shareHealthKitTool()->saveHealthDataWithRunnerModel(recordOf(3, 5000, 1767225600, 900));
    settleHealth();
    EXPECT_EQ(hudText(), ZVHealthKitTool::kUnavailableText);
    EXPECT_TRUE(hk::HealthSheet::savedSamples().empty());
    EXPECT_EQ(hk::HealthSheet::sheetsShown(), 0u);
}

}  // namespace
