// The recorder's two reports over real HTTP to the stand-in API server.
#include "foundation/db/zv_db.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"
#include "recording/config/zv_um_config.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_run_mgr.h"

namespace {

class ReportTest : public platform::testing::ApiServerTest {
protected:
    // The host setting has to point at the test server before a recorder sends anything.
    void SetUp() override {
        ApiServerTest::SetUp();
        platform::location::LocationServices::shared().reset();
        ZVUMConfig::setInUseSource(nullptr);
        ZVSportTool::resetSharedForTesting();
        platform::Settings::shared().set("api.host", baseUrl());
        // No postReport is given here, so the recorder's reports take the real HTTP route that
        // this fixture exists to test.
        ZVRunMgrServices s;
        s.userId = [] { return 777.0; };
        s.hasUserId = [] { return true; };
        ZVRunMgr::setServices(std::move(s));
    }
    void TearDown() override {
        ZVRunMgr::setServices({});
        // Closing the database before the loop is drained lets the last completions run while the
        // sport tool and the server are still there.
        ZVDB::resetShared();
        runUntilIdle();
        ZVSportTool::resetSharedForTesting();
        ApiServerTest::TearDown();
    }
};

TEST_F(ReportTest, RunningAndLocateDurationReachTheServer) {
    // The user model and the services name the same user, so the field reads "777" whichever of
    // them the request takes it from.
    UserModel::shareUserModel()->userID = 777;
    ZVRunMgr mgr;
    bool started = false;
    mgr.startRecord(3, nullptr, [&] { started = true; });
    ASSERT_TRUE(runUntil([&] { return started; }));
    mgr.reportRunning();
    // These nine seconds before the first fix become the "time" field of the locate report.
    advance(9);
    platform::NotificationCenter::defaultCenter().post(
        NTF_MGR_MAP_LOCATION_UPDATE, platform::location::Location::make(22.51, 113.93, platform::now()));
    // Both reports are on their way at this point and may arrive in either order, so the requests
    // are looked up by path below and not by position.
    ASSERT_TRUE(waitForRequests(2));

    const auto running = server().requestsTo("/sport/report_running");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].field("user_id"), "777");
    EXPECT_EQ(running[0].field("kind_id"), "3");
    const auto report = server().requestsTo("/sport/report");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].field("cmd"), "gpstime");
    // Sent as a form, the number arrives as text, "9" and not 9.
    EXPECT_EQ(report[0].field("time"), "9");
    EXPECT_EQ(report[0].field("data"), "data");
    EXPECT_EQ(report[0].field("sdk_type"), ZVRunMgr::mapTypeStr(MapManager::mapTypeForNewRecord()));
    EXPECT_EQ(report[0].field("user_id"), "777");
}

TEST_F(ReportTest, ServerFailureChangesNothingInTheRecording) {
    // The answer is an error status with a body that is not JSON, so the failure covers both the
    // status and the parsing.
    server().setDefaultAnswer(platform::testing::Answer::text("down", "text/plain", 500));
    ZVRunMgr mgr;
    bool started = false;
    mgr.startRecord(0, nullptr, [&] { started = true; });
    ASSERT_TRUE(runUntil([&] { return started; }));
    mgr.reportRunning();
    ASSERT_TRUE(waitForRequests(1));
    // A request that has arrived is not yet an answered one. Waiting for the answer lets the 500
    // reach the client first; otherwise isRunning would be read before the failure could have any
    // effect.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_TRUE(mgr.isRunning());
}

}  // namespace
