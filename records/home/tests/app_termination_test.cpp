// The launched app ended by the platform while a ride the home screen's quick
// action opened records: the widget and the watch, which read the
// application group, learn that no run goes on.
#include "shell/app/tests/app_launch_test_support.h"

#include "foundation/hubs/zv_user_instance.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/clock.h"
#include "platform/ui/ui_test_driver.h"
#include "recording/recorder/zv_recording_follower.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/zv_ride_recording_view_controller.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

namespace hometerm {
namespace {

namespace pl = platform::location;
using platform::Application;
using platform::UserDefaults;

class AppTerminationTest : public AppLaunchTest {
protected:
    void TearDown() override {
        if (auto mgr = ZVUserInstance::runMgr(); mgr && (mgr->isRunning() || mgr->isStarting())) {
            mgr->stopRecord();
            runUntilIdle();
        }
        pl::LocationServices::shared().reset();
        AppLaunchTest::TearDown();
    }
    // The GPS reports a fix `metres` further east than the last one, now.
    void stepEast(double metres) {
        east_ += metres;
        const pl::Coordinate c = pl::destination({22.5105, 113.9370}, 90, east_);
        pl::LocationServices::shared().deliver(
            pl::Location::make(c.latitude, c.longitude, platform::now(), 5, 10, 8, 90, metres / 4));
        runUntilIdle();
    }
    void runFor(int seconds) {
        for (int i = 1; i <= seconds; ++i) {
            advance(1);
            if (i % 4 == 0) stepEast(16);
        }
    }
    double east_ = 0;
};

TEST_F(AppTerminationTest, TerminationTellsTheExtensionsNoRunGoesOnEvenWhileRecording) {
    pl::LocationServices::shared().reset();
    pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
    storeSignIn();
    guideSeen();
    launch();
    ASSERT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);
    platform::ui::UiTestDriver driver(delegate_->window());
    driver.settle();

    // The ride quick action opens the recording screen over the home tab.
    platform::ShortcutItem ride;
    ride.type = ZVShortCutMgr::kRideBikeType;
    Application::shared().chooseShortcutItem(ride);
    driver.settle();
    std::shared_ptr<ZVRideRecordingViewController> screen;
    ASSERT_TRUE(runUntil([&] {
        auto* top = driver.topScreen();
        auto* recording = dynamic_cast<ZVRideRecordingViewController*>(top);
        if (recording && recording->mapManager())
            screen = std::static_pointer_cast<ZVRideRecordingViewController>(recording->sharedController());
        return screen != nullptr;
    })) << (driver.topScreen() ? driver.topScreen()->className() : "no screen");
    screen->follower().realClock = [] { return platform::now(); };
    auto mgr = ZVUserInstance::runMgr();
    ASSERT_TRUE(mgr && mgr->isRunning());
    runFor(40);
    const double before = mgr->runModel()->distance.value_or(0);
    EXPECT_GT(before, 100);
    EXPECT_TRUE(ZVSportTool::shareSportTool()->isSportRecording());
    EXPECT_EQ(UserDefaults::appGroup().stringForKey(ZVRecordingFollower::kRunStateKey), "run");

    // The ride goes on in the background and after coming back.
    auto& app = Application::shared();
    app.enterBackground();
    runFor(40);
    app.enterForeground();
    runFor(8);
    EXPECT_TRUE(mgr->isRunning());
    EXPECT_GT(mgr->runModel()->distance.value_or(0), before + 100);
    EXPECT_TRUE(ZVSportTool::shareSportTool()->isSportRecording());
    EXPECT_EQ(UserDefaults::appGroup().stringForKey(ZVRecordingFollower::kRunStateKey), "run");

    app.terminate();
    EXPECT_EQ(UserDefaults::appGroup().stringForKey(ZVRecordingFollower::kRunStateKey), "stop");
}

}  // namespace
}  // namespace hometerm
