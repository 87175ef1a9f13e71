// What the launch starts through the wiring, seen from outside: the
// heartbeat's uploads after 30 s and the base screens' analytics events.
#include "shell/app/tests/app_launch_test_support.h"

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/analytics/analytics.h"
#include "platform/ui/ui_test_driver.h"
#include "profile/settings/zv_me_setting_cell.h"
#include "profile/settings/zv_set_view_controller.h"
#include "profile/settings/zv_setting_fore_view_controller.h"
#include "recording/heartbeat/zv_heartbeat_tool.h"
#include "recording/recorder/zv_location_holder.h"

namespace {

class LaunchWiringTest : public AppLaunchTest {
protected:
    void TearDown() override {
        ZVHeartbeatTool::resetSharedForTesting();
        ZVDB::sharedDb()->waitIdle();
        AppLaunchTest::TearDown();
    }
    // A finished record of the signed-in user that is not on the server.
    static void storeFinishedRecord(double localId) {
        ZVRunModel record;
        record.localRunnerID = localId;
        record.runnerID = localId;
        record.userID = kUserId;
        record.kindID = 0;
        record.distance = 3000;
        record.costTime = 900;
        record.time = platform::now() - 3600;
        record.localStatus = 1;
        record.detail = "[]";
        record.runSource = "normal";
        record.locationSdk = 1;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record)); });
    }
    // The app ends and starts again: the process's state goes, what the
    // device keeps (the user defaults' file) is read anew.
    void restart() {
        auto& app = platform::Application::shared();
        app.terminate();
        app.setDelegate(nullptr);
        delegate_.reset();
        LoadingViewManager::releaseInstance();
        ZVTools::setMainWindow(nullptr);
        platform::render::setCurrentScreenProvider(nullptr);
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        platform::UserDefaults::resetShared();
        app.reset();
        launch();
    }
    static bool uploaded(double localId) {
        std::shared_ptr<ZVRunModel> stored;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { stored = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, localId); });
        return stored && stored->isUp;
    }
};

TEST_F(LaunchWiringTest, ThirtySecondsAfterLaunchTheHeartbeatUploadsWhatIsNotOnTheServer) {
    storeSignIn(false);
    guideSeen();
    storeFinishedRecord(41);
    server().answer("/sport/report_runner_info", platform::testing::Answer::json({{"code", 0}, {"runner_id", 9001}}));
    launch();
    advance(29.8);
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(server().requestCount("/sport/report_runner_info"), 0u);
    advance(0.4);
    ASSERT_TRUE(waitForPath("/sport/report_runner_info"));
    auto sent = server().lastRequestTo("/sport/report_runner_info");
    EXPECT_EQ(sent->field("user_id"), std::to_string(kUserId));
    EXPECT_EQ(sent->field("distance"), "3000");
    EXPECT_TRUE(runUntilTrue([] { return uploaded(41); }));
}

// The sign-in screen the home tab opens for a guest reports its "login"
// event to the analytics kit.
TEST_F(LaunchWiringTest, TheBaseScreensEventsReachTheAnalyticsKit) {
    guideSeen();
    launch();
    ASSERT_TRUE(runUntilTrue([] {
        for (const auto& e : platform::analytics::Analytics::shared().events())
            if (e.name == "login") return true;
        return false;
    }));
}

// The automatic step counting reads what the user last chose, in either
// edition's settings, after the app has started again.
TEST_F(LaunchWiringTest, TheLaunchFixBecomesThePhonesLastKnownPosition) {
    ZVLocationHolder::resetForTesting();
    guideSeen();
    launch();
    EXPECT_FALSE(ZVLocationHolder::getLocation()->latitude);
    delegate_->locationManager()->injectLocations({platform::location::Location::make(39.9, 116.4, platform::now())});
    runUntilIdle();
    EXPECT_EQ(ZVLocationHolder::getLocation()->latitude, 39.9);
    EXPECT_EQ(ZVLocationHolder::getLocation()->longitude, 116.4);
    ZVLocationHolder::resetForTesting();
}

TEST_F(LaunchWiringTest, TheAutomaticStepCountingChoiceOutlivesARestart) {
    guideSeen();
    launch();
    namespace ui = platform::ui;
    auto chinese = [&](ui::UiTestDriver& driver) {
        auto set = std::dynamic_pointer_cast<ZVSetViewController>(ui::ScreenFactory::create("ZVSetViewController"));
        EXPECT_TRUE(set);
        if (set) driver.openInNavigation(set);
        driver.settle();
        return set;
    };
    {
        ui::UiTestDriver driver;
        auto set = chinese(driver);
        ASSERT_TRUE(set);
        EXPECT_FALSE(set->autoSwitch->isOn());
        ASSERT_TRUE(driver.tap(set->autoSwitch));
        EXPECT_TRUE(set->autoSwitch->isOn());
    }
    restart();
    {
        ui::UiTestDriver driver;
        auto set = chinese(driver);
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->autoSwitch->isOn());
    }

    // The international edition: its row shows the same choice, and turned
    // off there it stays off after the next start.
    auto international = [&](ui::UiTestDriver& driver) {
        MSLocalizable::shared().setLanguage("en", false);
        auto fore = std::dynamic_pointer_cast<ZVSettingForeViewController>(
            ui::ScreenFactory::create("ZVSettingForeViewController"));
        EXPECT_TRUE(fore);
        if (fore) driver.openInNavigation(fore);
        driver.settle();
        return fore;
    };
    auto autoCounting = [](ZVSettingForeViewController& fore) {
        auto cell = std::dynamic_pointer_cast<ZVMeSettingCell>(fore.tableView->cellForRow({0, 1}));
        EXPECT_TRUE(cell && cell->switchView);
        return cell && cell->switchView && cell->switchView->isOn();
    };
    {
        ui::UiTestDriver driver;
        auto fore = international(driver);
        ASSERT_TRUE(fore);
        EXPECT_TRUE(autoCounting(*fore));
        ASSERT_TRUE(driver.pickRow(fore->tableView.get(), {0, 1}));
        EXPECT_FALSE(autoCounting(*fore));
    }
    restart();
    {
        ui::UiTestDriver driver;
        auto fore = international(driver);
        ASSERT_TRUE(fore);
        EXPECT_FALSE(autoCounting(*fore));
    }
}

}  // namespace
