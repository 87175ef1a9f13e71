// The recording screen driven as a user drives it, on the manual clock: the
// GPS feeds the map provider, the recorder stores, the screen follows.
#include <cmath>
#include <filesystem>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/models/zv_location_share_model.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/location/location_manager.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/watch_extension.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/navigation.h"
#include "recording/location/location_manager.h"
#include "recording/screens/zv_ride_recording_view_controller.h"
#include "screens_test_support.h"
#include "shell/app/zv_app_delegate.h"

namespace recscreen {
namespace {

using Screen = ZVRideRecordingViewController;

class RecordingScreenTest : public ScreensTest {
protected:
    // The screen pushed on a navigation stack over a home stand-in, as the
    // home screen opens it; waits until the recorder has started.
    std::shared_ptr<Screen> openScreen(ui::UiTestDriver& driver, std::function<void(Screen&)> setUp) {
        home_ = std::make_shared<ui::ViewController>();
        nav_ = driver.openInNavigation(home_);
        ZVTools::setMainWindow(std::static_pointer_cast<ui::Window>(driver.window().shared_from_this()));
        auto screen = std::make_shared<Screen>();
        setUp(*screen);
        nav_->pushViewController(screen, true);
        driver.settle();
        EXPECT_TRUE(runUntil([&] { return screen->mapManager() != nullptr; }));
        // A phone: real time passes with the clock.
        screen->follower().realClock = [] { return platform::now(); };
        advance(0.5);  // the waiting view fades
        return screen;
    }
    // Swipes the control strip to its first page, as the user pauses.
    static void swipeToPause(ui::UiTestDriver& driver, Screen& s) {
        ASSERT_TRUE(ui::UiTestDriver::isVisible(s.operateSV.get()));
        s.operateSV->simulateDrag({0, 0});
        driver.settle();
    }
    static std::string speedText(double kmh) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0.1f", kmh);
        return buf;
    }
    template <class V>
    static std::string text(const std::shared_ptr<V>& v) {
        return ui::UiTestDriver::textOf(v.get());
    }

    std::shared_ptr<ui::ViewController> home_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(RecordingScreenTest, StartPauseResumeStopHandsTheKeptRecordOn) {
    ui::UiTestDriver driver;
    auto s = openScreen(driver, [](Screen& sc) { sc.setRunType(0); });
    auto mgr = ZVUserInstance::runMgr();
    ASSERT_TRUE(mgr->isRunning());
    EXPECT_EQ(s->kindName(), loc("common.run"));
    EXPECT_EQ(s->mapManager()->locationSdk(), kLocationSdkAMap);
    // The plausibility gate knows a run is recorded.
    EXPECT_EQ(s->mapManager()->plausibility().speedCeiling(), FixPlausibility::speedCeilingForKind(0));
    EXPECT_EQ(spoken(), std::vector<std::string>{loc("common.running.start.text") + loc("common.run")});
    EXPECT_EQ(platform::UserDefaults::appGroup().stringForKey("run_state"), "run");
    EXPECT_TRUE(platform::Application::shared().idleTimerDisabled);
    EXPECT_EQ(s->waitView->alpha(), 0);
    EXPECT_EQ(text(s->bigDataTitleLabel), loc("ZVRunRecordingViewController.bigDataTitleLabel.text"));
    EXPECT_EQ(text(s->endBtn), loc("ZVRunRecordingViewController.endBtn.title"));
    // Before the first point: no speed, no tick.
    EXPECT_EQ(text(s->littleDataLabel), "0.0");
    EXPECT_EQ(s->litTicks(), 0);

    runFor(40, 4);  // 14.4 km/h
    EXPECT_EQ(text(s->costTimeLabel), "00:40");
    EXPECT_EQ(text(s->bigDataLabel), "0.14");  // nine stretches of 16 m
    const double kmh = mgr->currentSpeed() * static_cast<double>(3.6f);
    EXPECT_GT(kmh, 5);
    EXPECT_EQ(text(s->littleDataLabel), speedText(kmh));
    EXPECT_EQ(text(s->bigSpeedLabel), speedText(kmh));
    EXPECT_EQ(s->litTicks(), Screen::litTicksForSpeed(kmh));
    EXPECT_FALSE(s->speedSign->isHidden());
    // The application group follows the labels, a real second behind at most.
    advance(1);
    EXPECT_EQ(text(s->costTimeLabel), "00:41");
    EXPECT_EQ(platform::UserDefaults::appGroup().stringForKey("run_distance"), text(s->bigDataLabel));
    EXPECT_EQ(platform::UserDefaults::appGroup().stringForKey("run_cost_time"), "00:41");
    const double distanceBeforePause = mgr->runModel()->distance.value_or(0);

    swipeToPause(driver, *s);
    EXPECT_TRUE(mgr->isPause());
    EXPECT_FALSE(s->operateSV->scrollEnabled);
    // Paused: no speed from before the pause stays on the screen.
    EXPECT_EQ(text(s->littleDataLabel), "0.0");
    EXPECT_EQ(text(s->bigSpeedLabel), "0.0");
    EXPECT_EQ(s->litTicks(), 0);
    EXPECT_EQ(spoken().back(), loc("common.running.operate.pause.text") + loc("common.run"));
    // Paused: the clock and the distance stand still, fixes are dropped.
    runFor(60, 4);
    EXPECT_EQ(text(s->costTimeLabel), "00:41");
    EXPECT_EQ(mgr->runModel()->distance.value_or(0), distanceBeforePause);

    ASSERT_TRUE(driver.tap(s->restartBtn));
    driver.settle();
    EXPECT_FALSE(mgr->isPause());
    EXPECT_EQ(spoken().back(), loc("common.continue") + loc("common.run"));
    EXPECT_EQ(s->operateSV->contentOffset().x, s->operateSV->frame().width());
    // The first tick after the pause: the last point is a minute old on the
    // wall clock, so no speed from before the pause is shown.
    advance(1);
    // The record's own time: since its start (its second cut off), less the pause.
    EXPECT_EQ(text(s->costTimeLabel), "00:43");
    EXPECT_EQ(text(s->littleDataLabel), "0.0");
    EXPECT_EQ(s->litTicks(), 0);

    // A point 9 s old still gives the speed; at 10 s it is gone.
    runFor(20, 4);
    advance(9);
    EXPECT_EQ(text(s->littleDataLabel), speedText(mgr->currentSpeed() * static_cast<double>(3.6f)));
    EXPECT_NE(text(s->littleDataLabel), "0.0");
    advance(1);
    EXPECT_EQ(text(s->littleDataLabel), "0.0");

    runFor(12, 4);
    swipeToPause(driver, *s);
    ASSERT_TRUE(driver.tap(s->endBtn));
    EXPECT_FALSE(s->endBtn->enabled());
    ASSERT_TRUE(runUntil(
        [&] { return driver.topScreen() && driver.topScreen()->className() == "ZVRideRunRecordViewController"; }));
    driver.settle();
    // Kept: the record screen is on top with the recorder's record, this
    // screen stays below it; the end summary was spoken.
    auto shared = ZVRunModel::shareRunModel();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->localRunnerID, mgr->runModel()->localRunnerID);
    EXPECT_EQ(nav_->viewControllers().size(), 3u);
    EXPECT_EQ(nav_->viewControllers()[1], s);
    advance(15);  // the summary follows the pause prompt
    EXPECT_NE(spoken().back().find(loc("common.run")), std::string::npos);
    EXPECT_NE(spoken().back().find(ZVRecordingFollower::distanceText(shared->distance.value_or(0))), std::string::npos)
        << spoken().back();
    auto& group = platform::UserDefaults::appGroup();
    EXPECT_EQ(group.stringForKey("run_state"), "stop");
    EXPECT_EQ(group.stringForKey("run_distance"), "0.00");
    EXPECT_EQ(group.stringForKey("run_pace"), "0'00\"");
    EXPECT_FALSE(platform::Application::shared().idleTimerDisabled);
}

TEST_F(RecordingScreenTest, EachFigureStandsOverItsOwnTitle) {
    struct Case {
        std::int32_t kind;
        std::string distanceTitle, speedTitle;
        bool speedBig;
    } cases[] = {
        {1, "总里程(Km)", "当前速度(Km/h)", true},
        {0, loc("ZVRunRecordingViewController.bigDataTitleLabel.text"),
         loc("ZVRunRecordingViewController.littleDataTittleLabel.text"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ui::UiTestDriver driver;
        auto s = openScreen(driver, [&](Screen& sc) { sc.setRunType(c.kind); });
        auto mgr = ZVUserInstance::runMgr();
        EXPECT_EQ(driver.figureOver(c.distanceTitle), "0.00");
        EXPECT_EQ(driver.figureOver(c.speedTitle), "0.0");
        runFor(120, 3);  // 10.8 km/h, 360 m
        const std::string distance = ZVRecordingFollower::distanceText(mgr->runModel()->distance.value_or(0));
        const std::string speed = speedText(mgr->currentSpeed() * static_cast<double>(3.6f));
        ASSERT_NE(distance, speed);
        EXPECT_EQ(driver.figureOver(c.distanceTitle), distance);
        EXPECT_EQ(driver.figureOver(c.speedTitle), speed);
        // The big figure is the one in the figures row.
        EXPECT_EQ(text(s->bigDataLabel), c.speedBig ? speed : distance);
        // The widget is handed the distance whatever its place on screen.
        EXPECT_EQ(platform::UserDefaults::appGroup().stringForKey("run_distance"), distance);
        if (c.kind == 1) {
            const auto shot =
                std::filesystem::path(platform::testing::testOutputDir()) / "recording_screen_pace_training.png";
            ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), shot));
        }
        mgr->stopRecord();
        runUntilIdle();
    }
}

TEST_F(RecordingScreenTest, TheClockShowsTheTimeTheRecordStoresAcrossPauses) {
    ui::UiTestDriver driver;
    auto s = openScreen(driver, [](Screen& sc) { sc.setRunType(0); });
    auto mgr = ZVUserInstance::runMgr();
    // Twenty pauses, each in the middle of a second of the recorder's clock.
    for (int i = 0; i < 20; ++i) {
        runFor(40, 4);
        advance(0.5);
        swipeToPause(driver, *s);
        advance(9.7);
        ASSERT_TRUE(driver.tap(s->restartBtn));
        driver.settle();
    }
    runFor(40, 4);
    // At a fix the record holds exactly the time since the start less the pauses.
    const auto stored = static_cast<long>(mgr->runModel()->costTime.value_or(0));
    ASSERT_GT(stored, 800);
    char want[32];
    std::snprintf(want, sizeof want, "%02d:%02d", static_cast<int>(stored / 60), static_cast<int>(stored % 60));
    EXPECT_EQ(text(s->costTimeLabel), want);
}

TEST_F(RecordingScreenTest, TheWidgetsFiguresAreWrittenAtMostOnceARealSecond) {
    ui::UiTestDriver driver;
    auto s = openScreen(driver, [](Screen& sc) { sc.setRunType(3); });
    // The fast clock: real time stands still while the ride goes on.
    double real = platform::now();
    s->follower().realClock = [&] { return real; };
    runFor(4, 8, 5, 2);
    auto& group = platform::UserDefaults::appGroup();
    const auto distance = group.stringForKey("run_distance");
    const auto time = group.stringForKey("run_cost_time");
    ASSERT_TRUE(group.synchronize());
    const auto file = std::filesystem::path(group.filePath());
    const auto written = std::filesystem::last_write_time(file);
    runFor(600, 8, 5, 2);  // 300 fixes, 4.8 km
    EXPECT_EQ(group.stringForKey("run_distance"), distance);
    EXPECT_EQ(group.stringForKey("run_cost_time"), time);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    // A real second later the next update hands the figures on.
    real += 1;
    advance(0.5);
    stepEast(8, 5, 8);
    EXPECT_EQ(group.stringForKey("run_distance"), text(s->distanceLabel()));
    EXPECT_EQ(group.stringForKey("run_cost_time"), text(s->costTimeLabel));
}

TEST_F(RecordingScreenTest, BackgroundCountingPausesWhileRecordingAndResumesWhenAllowed) {
    struct Case {
        const char* terminate;
        const char* pedometer;
        bool resumed;
    } cases[] = {{"YES", "yes", true}, {"NO", "yes", false}, {"YES", "no", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.terminate) + " " + c.pedometer);
        auto& defaults = platform::UserDefaults::standard();
        defaults.setDictionary("um_online_dic", Json{{"is_terminate_record_three", c.terminate}});
        defaults.setString("autopedometeropen", c.pedometer);
        auto other = std::make_shared<pl::LocationManager>();
        LocationShareModel::sharedModel().anotherLocationManager = other;
        other->startMonitoringSignificantLocationChanges();
        ui::UiTestDriver driver;
        auto s = openScreen(driver, [](Screen& sc) { sc.setRunType(3); });
        EXPECT_FALSE(other->isMonitoringSignificantChanges());
        s->endClick();
        EXPECT_EQ(other->isMonitoringSignificantChanges(), c.resumed);
        runUntil([&] { return s->endKept().has_value(); });
        advance(2.5);
        LocationShareModel::sharedModel().anotherLocationManager.reset();
    }
}

TEST_F(RecordingScreenTest, VoiceOffKeptRecordSpeaksNothingAndHandsTheFlagOn) {
    platform::UserDefaults::standard().setBool(ZVRecordingFollower::kVoiceOnKey, false);
    ui::UiTestDriver driver;
    auto s = openScreen(driver, [](Screen& sc) {
        sc.setRunType(0);
        sc.setBNotLuanchPushNotify(true);
    });
    EXPECT_TRUE(s->voiceOff());
    EXPECT_EQ(s->voiceImageName(), "voice_off");
    runFor(40, 4);
    swipeToPause(driver, *s);
    ASSERT_TRUE(driver.tap(s->endBtn));
    ASSERT_TRUE(runUntil(
        [&] { return driver.topScreen() && driver.topScreen()->className() == "ZVRideRunRecordViewController"; }));
    EXPECT_TRUE(std::any_cast<bool>(driver.topScreen()->value("bNotLuanchPushNotify")));
    advance(15);
    EXPECT_TRUE(spoken().empty());
}

TEST_F(RecordingScreenTest, TooShortStopShowsTheOverlayAndReturnsToTheRoot) {
    for (bool notLaunch : {false, true}) {
        SCOPED_TRACE(notLaunch ? "opened outside a launch" : "opened from home");
        platform::speech::SpeechSynthesizer::clearSpokenHistory();
        ui::UiTestDriver driver;
        auto s = openScreen(driver, [&](Screen& sc) {
            sc.setRunType(3);
            sc.setBNotLuanchPushNotify(notLaunch);
        });
        EXPECT_EQ(s->kindName(), loc("common.ride"));
        EXPECT_EQ(s->mapManager()->plausibility().speedCeiling(), FixPlausibility::speedCeilingForKind(3));
        runFor(4, 4);  // about 12 m
        // The watch asks to end the run.
        platform::NotificationCenter::defaultCenter().post(Screen::kOutsideRunEnd, Json("YES"));
        ASSERT_TRUE(runUntil([&] { return s->shortLabel != nullptr; }));
        advance(0.35);
        EXPECT_TRUE(ui::UiTestDriver::isVisible(s->shortLabel.get()));
        EXPECT_EQ(text(s->shortLabel), "距离太短，无法保存");
        EXPECT_EQ(s->shortLabel->alpha(), 1);
        EXPECT_DOUBLE_EQ(s->shortCover->alpha(), 0.3);
        EXPECT_EQ(spoken().back(), loc("common.running.operate.end.text") + loc("common.ride"));
        EXPECT_EQ(nav_->viewControllers().size(), 2u);
        advance(1.6);
        EXPECT_EQ(nav_->viewControllers().size(), 2u);  // 2 s of overlay
        advance(0.2);
        driver.settle();
        if (notLaunch) {
            EXPECT_EQ(driver.window().rootViewController()->className(), "ZVRootTabBarController");
        } else {
            EXPECT_EQ(nav_->viewControllers().size(), 1u);
            EXPECT_EQ(nav_->topViewController(), home_);
        }
        EXPECT_EQ(platform::UserDefaults::appGroup().stringForKey("run_state"), "stop");
        EXPECT_FALSE(ZVUserInstance::runMgr()->isRunning());
    }
}

TEST_F(RecordingScreenTest, CrashRestoreContinuesAPaceTrainingRecordOnItsOwnMap) {
    // A pace-training run on the Baidu map, 1.2 km in, when the app died.
    platform::UserDefaults::standard().setString("local_run_map_type", "bmk");
    std::optional<double> localId;
    {
        auto crashed = std::make_shared<ZVRunMgr>();
        auto map = MapManager::initWithMapType(kLocationSdkBaidu);
        map->setSportKind(1);
        map->initMapViewWithFrame(platform::Rect::make(0, 0, 320, 300), MapManager::kUseRecording);
        map->start();
        bool started = false;
        crashed->startRecord(1, nullptr, [&] { started = true; });
        ASSERT_TRUE(runUntil([&] { return started; }));
        map->enableLocation();
        runFor(300, 4);
        ASSERT_EQ(crashed->mileStoneArr().size(), 1u);
        localId = crashed->runModel()->localRunnerID;
        map->disableLocation();
        ZVDB::sharedDb()->waitIdle();
    }
    runUntilIdle();
    ZVSportTool::resetSharedForTesting();
    platform::UserDefaults::standard().setString("local_run_map_type", "ma");
    std::shared_ptr<ZVRunModel> unfinished;
    ZVDB::sharedDb()->inSyncMainDatabase(
        [&](MSDatabase* db) { unfinished = ZVRunMgr::findUnfinishedRecord(db, ZVSportTool::getLastLocalSport()); });
    ASSERT_TRUE(unfinished);
    ASSERT_EQ(unfinished->localRunnerID, localId);
    ASSERT_EQ(unfinished->kindID, 1.0);

    platform::speech::SpeechSynthesizer::clearSpokenHistory();
    // On the fast clock the killed process never wrote its last moments
    // down: the clock boots behind the stored track.
    const double lastStored = unfinished->time.value_or(0) + unfinished->costTime.value_or(0);
    clock_->set(clock_->now() - 200);
    ui::UiTestDriver driver;
    auto s = openScreen(driver, [&](Screen& sc) { sc.setRunnerModel(unfinished); });
    auto mgr = ZVUserInstance::runMgr();
    EXPECT_GT(platform::now(), lastStored);
    EXPECT_EQ(mgr->secCount(), static_cast<std::int64_t>(unfinished->costTime.value_or(0)));
    // Still a pace-training record: its kind, texts and the run's name.
    EXPECT_EQ(s->runType(), 1);
    EXPECT_EQ(mgr->sportType(), 1);
    EXPECT_EQ(mgr->runModel()->localRunnerID, localId);
    EXPECT_EQ(s->kindName(), loc("common.run"));
    EXPECT_EQ(spoken(), std::vector<std::string>{loc("common.running.startTrain.text")});
    EXPECT_EQ(text(s->bigDataTitleLabel), "当前速度(Km/h)");
    EXPECT_EQ(text(s->littleDataTittleLabel), "总里程(Km)");
    // The record's own map, not today's choice, with the stored track on it.
    EXPECT_EQ(s->mapManager()->locationSdk(), kLocationSdkBaidu);
    EXPECT_EQ(s->mapManager()->locArr().size(), mgr->runPointArr().size());
    EXPECT_TRUE(mgr->isResume());
    // The restored kilometre is not announced again; the next one is.
    EXPECT_EQ(s->announcedCount(), 1);
    runFor(32, 4);
    EXPECT_EQ(spoken().size(), 1u) << ::testing::PrintToString(spoken());
    runFor(220, 4);
    ASSERT_EQ(mgr->mileStoneArr().size(), 2u);
    EXPECT_EQ(s->announcedCount(), 2);
    // Kind 1 shows the speed big and the distance small.
    EXPECT_EQ(text(s->bigDataLabel), speedText(mgr->currentSpeed() * static_cast<double>(3.6f)));
    EXPECT_NEAR(std::stod(text(s->littleDataLabel)), mgr->runModel()->distance.value_or(0) / 1000, 0.006);
    advance(15);
    ASSERT_EQ(spoken().size(), 2u);
    EXPECT_EQ(spoken()[1], ZVRecordingFollower::kilometrePrompt(2, *mgr->mileStoneArr()[1]));
}

TEST_F(RecordingScreenTest, RideFiguresPromptsAndCatchingUpAfterBeingCovered) {
    ui::UiTestDriver driver;
    auto s = openScreen(driver, [](Screen& sc) { sc.setRunType(3); });
    auto mgr = ZVUserInstance::runMgr();
    runFor(60, 8, 5, 2);
    // A ride's calories come from the ride formula.
    const float metres = static_cast<float>(mgr->runModel()->distance.value_or(0));
    char want[32];
    std::snprintf(want, sizeof want, "%0.1f", ZVTools::calorieWithCycleDistance(metres));
    EXPECT_EQ(text(s->calorieLabel), want);
    EXPECT_NE(ZVTools::calorieWithCycleDistance(metres), ZVTools::calorieWithDistance(metres));

    // Another screen covers the recording screen for two kilometres.
    nav_->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver.settle();
    runFor(260, 8, 5, 2);
    ASSERT_EQ(mgr->mileStoneArr().size(), 2u);
    EXPECT_EQ(spoken().size(), 1u);  // the start prompt only
    nav_->popViewController(false);
    driver.settle();
    // Each kilometre is announced at its own update with its own time.
    runFor(2, 8, 5, 2);
    EXPECT_EQ(s->announcedCount(), 1);
    runFor(2, 8, 5, 2);
    EXPECT_EQ(s->announcedCount(), 2);
    runFor(2, 8, 5, 2);
    EXPECT_EQ(s->announcedCount(), 2);
    advance(20);  // the prompts are spoken one after the other
    ASSERT_EQ(spoken().size(), 3u);
    EXPECT_EQ(spoken()[1], ZVRecordingFollower::kilometrePrompt(1, *mgr->mileStoneArr()[0]));
    EXPECT_EQ(spoken()[2], ZVRecordingFollower::kilometrePrompt(2, *mgr->mileStoneArr()[1]));
    EXPECT_NE(mgr->mileStoneArr()[0]->costTime, 0);

    // Voice off: the next kilometre is counted, not spoken, and stays unspoken.
    ASSERT_TRUE(driver.tap(s->voiceBtn));
    EXPECT_TRUE(s->voiceOff());
    EXPECT_EQ(s->voiceImageName(), "voice_off");
    EXPECT_EQ(platform::UserDefaults::standard().jsonForKey(ZVRecordingFollower::kVoiceOnKey).value_or(Json()),
              Json(false));
    runFor(130, 8, 5, 2);
    ASSERT_EQ(mgr->mileStoneArr().size(), 3u);
    EXPECT_EQ(s->announcedCount(), 3);
    ASSERT_TRUE(driver.tap(s->voiceBtn));
    runFor(6, 8, 5, 2);
    advance(20);
    EXPECT_EQ(spoken().size(), 3u);

    // The screenshot of the live display: map with the route, figures, GPS.
    const auto shot = std::filesystem::path(platform::testing::testOutputDir()) / "recording_screen_live.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), shot));

    // The dial switch: compact panel with a taller map, and back.
    const double h = ui::Screen::bounds().height();
    ASSERT_TRUE(driver.tap(s->speedViewBtn));
    EXPECT_FALSE(s->speedViewBtn->enabled());
    advance(0.35);
    EXPECT_TRUE(s->speedViewBtn->enabled());
    EXPECT_FALSE(s->isDialShown());
    EXPECT_EQ(s->dialButtonImageName(), "speed_dial_min");
    EXPECT_EQ(s->mapBackView->frame().height(), h - 109);
    EXPECT_EQ(s->mapManager()->getMapView()->frame().height(), h - 109);
    EXPECT_EQ(s->speedInfoView->alpha(), 1);
    EXPECT_EQ(s->distanceInfoView->alpha(), 0);
    EXPECT_EQ(s->speedDialBackView->frame().y(), h - 109);
    EXPECT_EQ(s->speedViewBtn->frame().y(), h - 156);
    ASSERT_TRUE(platform::render::writeScreenPng(
        driver.window(), std::filesystem::path(platform::testing::testOutputDir()) / "recording_screen_compact.png"));
    ASSERT_TRUE(driver.tap(s->speedViewBtn));
    advance(0.35);
    EXPECT_TRUE(s->isDialShown());
    EXPECT_EQ(s->mapBackView->frame().height(), h - 311);
    EXPECT_EQ(s->speedViewBtn->frame().y(), h - 358);
    EXPECT_EQ(s->distanceInfoView->alpha(), 1);
}

TEST_F(RecordingScreenTest, GpsWarningShowsOnceAfterThirtySecondsOfPoorAccuracy) {
    ui::UiTestDriver driver;
    auto s = openScreen(driver, [](Screen& sc) { sc.setRunType(3); });
    auto mgr = ZVUserInstance::runMgr();
    // Poor accuracy for the first 29 s: weak state, no warning yet.
    runFor(29, 16, 60, 1);
    EXPECT_EQ(mgr->secCount(), 29);
    EXPECT_EQ(mgr->runPointArr().size(), 29u);
    EXPECT_TRUE(s->gpsGoodStatusView->isHidden());
    EXPECT_FALSE(s->gpsWeakStatusView->isHidden());
    EXPECT_TRUE(s->gpsWeakView->isHidden());
    runFor(1, 16, 60, 1);
    EXPECT_FALSE(s->gpsWeakView->isHidden());
    EXPECT_NE(driver.findViewByText(loc("ZVRunRecordingViewController.gpsSignalIsBadTitleLabel.text")), nullptr);
    ASSERT_TRUE(driver.tap(s->gpsCancelBtn));
    EXPECT_TRUE(s->gpsWeakView->isHidden());
    // Exactly 40 m counts as good; poor again later does not warn again.
    runFor(1, 16, 40, 1);
    EXPECT_FALSE(s->gpsGoodStatusView->isHidden());
    EXPECT_TRUE(s->gpsWeakStatusView->isHidden());
    runFor(5, 16, 70, 1);
    EXPECT_TRUE(s->gpsWeakView->isHidden());
    EXPECT_FALSE(s->gpsWeakStatusView->isHidden());

    // The locate failure alert opens the location settings.
    platform::NotificationCenter::defaultCenter().post(NTF_MGR_MAP_LOCATE_FAIL);
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title, loc("common.locationFail.title"));
    ASSERT_TRUE(driver.answerAlert(loc("common.ok")));
    EXPECT_EQ(platform::Application::shared().openedURLs().back(), Screen::kLocationSettingsUrl);
    EXPECT_TRUE(mgr->isRunning());
}

TEST_F(RecordingScreenTest, DialTicksFollowTheSpeed) {
    struct Case {
        double kmh;
        int lit;
    } cases[] = {{0, 0}, {0.05, 0}, {0.1, 1}, {4.0, 2}, {4.1, 3}, {10.8, 6}, {70, 35}, {90, 35}};
    for (const auto& c : cases) EXPECT_EQ(Screen::litTicksForSpeed(c.kmh), c.lit) << c.kmh;

    ui::UiTestDriver driver;
    auto s = openScreen(driver, [](Screen& sc) { sc.setRunType(0); });
    ASSERT_EQ(s->darkTicks().size(), 36u);
    ASSERT_EQ(s->colourTicks().size(), 36u);
    const double w = ui::Screen::bounds().width();
    // Tick 0 lower left, tick 35 lower right, mirror images of each other.
    const auto c0 = s->darkTicks()[0]->center(), c35 = s->darkTicks()[35]->center();
    EXPECT_LT(c0.x, w / 2);
    EXPECT_GT(c0.y, 110);
    EXPECT_NEAR(c0.x + c35.x, w, 0.01);
    EXPECT_NEAR(c0.y, c35.y, 0.01);
    // Colours: the first row, then the last row from tick 32 on.
    const auto first = s->colourTicks()[0]->backgroundColor();
    EXPECT_NEAR(first.r, 95 / 255.0, 1e-6);
    EXPECT_NEAR(first.g, 221 / 255.0, 1e-6);
    const auto last = s->colourTicks()[33]->backgroundColor();
    EXPECT_NEAR(last.r, 240 / 255.0, 1e-6);
    EXPECT_NEAR(last.b, 39 / 255.0, 1e-6);

    s->showSpeedViewWithSpeed(4.1);
    EXPECT_EQ(s->litTicks(), 3);
    EXPECT_TRUE(s->darkTicks()[2]->isHidden());
    EXPECT_FALSE(s->darkTicks()[3]->isHidden());
    EXPECT_FALSE(s->speedSign->isHidden());
    s->showSpeedViewWithSpeed(0.05);
    EXPECT_EQ(s->litTicks(), 0);
    EXPECT_TRUE(s->speedSign->isHidden());
}

TEST_F(RecordingScreenTest, OpenedByClassNameAsTheWebBridgeOpensARide) {
    ZVRegisterRecordingScreens();
    auto made = ui::ScreenFactory::create(Screen::kClassName, {{"runType", 3}, {"bNotLuanchPushNotify", true}});
    auto s = std::dynamic_pointer_cast<Screen>(made);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->runType(), 3);
    EXPECT_TRUE(s->bNotLuanchPushNotify());
    ui::UiTestDriver driver;
    auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
    nav->pushViewController(s, true);
    driver.settle();
    ASSERT_TRUE(runUntil([&] { return s->mapManager() != nullptr; }));
    EXPECT_EQ(ZVUserInstance::runMgr()->sportType(), 3);
    EXPECT_EQ(s->kindName(), loc("common.ride"));
    EXPECT_TRUE(ui::ScreenFactory::isRegistered("ZVRunModelViewController"));
    ui::ScreenFactory::unregisterClass(Screen::kClassName);
    ui::ScreenFactory::unregisterClass("ZVRunModelViewController");
    ui::ScreenFactory::unregisterClass("ZVRunSettingViewController");
    ui::ScreenFactory::unregisterClass("ZVChooseTrainSpeedViewController");
}

TEST_F(RecordingScreenTest, ClockSwitchesToHoursWithTheCostTime) {
    EXPECT_EQ(ZVRecordingFollower::clockText(3599, 3599), "59:59");
    EXPECT_EQ(ZVRecordingFollower::clockText(3600, 3590), "0:59:50");
    EXPECT_EQ(ZVRecordingFollower::clockText(3725, 3725), "1:02:05");
}

// The watch ends the run through the app: its request reaches the
// application delegate, which tells the recording screen.
TEST_F(RecordingScreenTest, TheWatchEndsTheRunThroughTheApp) {
    ui::UiTestDriver driver;
    auto s = openScreen(driver, [](Screen& sc) { sc.setRunType(0); });
    runFor(4, 4);
    ASSERT_TRUE(ZVUserInstance::runMgr()->isRunning());
    auto app = std::make_shared<ZVAppDelegate>();
    platform::Application::shared().setDelegate(app);
    auto reply = platform::WatchExtension::openParentApplication({{"action", "run_end"}});
    platform::Application::shared().setDelegate(nullptr);
    EXPECT_EQ(reply, (Json{{"replyInfo", "reply"}}));
    ASSERT_TRUE(runUntil([&] { return s->shortLabel != nullptr; }));
    advance(0.35);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(s->shortLabel.get()));
    EXPECT_EQ(text(s->shortLabel), "距离太短，无法保存");
    EXPECT_FALSE(ZVUserInstance::runMgr()->isRunning());
}

}  // namespace
}  // namespace recscreen
