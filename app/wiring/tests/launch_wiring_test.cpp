// What the launch starts through the wiring, seen from outside: the
// heartbeat's uploads after 30 s and the base screens' analytics events.
#include "shell/app/tests/app_launch_test_support.h"

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/analytics/analytics.h"
#include "recording/heartbeat/zv_heartbeat_tool.h"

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
    runUntil([] { return false; }, 0.3);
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

}  // namespace
