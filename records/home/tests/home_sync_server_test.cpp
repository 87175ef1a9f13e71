// A long history on the app's server (the stand-in on 127.0.0.1): the home
// tab's ride sync and the run list bring every record of it to the device,
// however many there are.
#include <gtest/gtest.h>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/appserver/app_signature.h"
#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/ui_test_driver.h"
#include "recording/recorder/zv_run_mgr.h"
#include "records/home/zv_footprint_view_controller.h"
#include "records/list/zv_foot_view_controller.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

namespace {

constexpr int kSyncMany = 1050;
constexpr double kSyncFirstStart = 1600000000;

class HomeSyncServerTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        uid_ = signUp("13800000301");
        ZVAppInstance::setLoginState(uid_);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
    }
    void TearDown() override {
        driver_.reset();
        runUntilIdle();
        ZVRunMgr::setServices({});
        ZVAppInstance::shortCutMgr()->resetGoWhere();
        RecordsServerTest::TearDown();
    }
    // Many records of one kind, an hour apart, on the server only, sent as
    // another device of the user sends them: signed posts with a session.
    void uploadMany(int kind) {
        const std::string xyy = appServer().openSession(uid_);
        const std::string path = "/sport/report_runner_info";
        const std::string secret = platform::Settings::shared().text("api.sign_secret");
        for (int i = 0; i < kSyncMany; ++i) {
            Json fields = {{"user_id", std::to_string(uid_)},
                           {"kind_id", std::to_string(kind)},
                           {"distance", "2500"},
                           {"cost_time", "600"},
                           {"time", std::to_string(static_cast<std::int64_t>(kSyncFirstStart) + i * 3600)},
                           {"runner_id", std::to_string(-2 - i)}};
            fields["sign"] = platform::appserver::AppSignature::sign(
                secret, platform::appserver::AppSignature::baseString(":" + std::to_string(appServer().port()) + path,
                                                                      platform::net::formPairs(fields)));
            fields["xyy"] = xyy;
            auto r = platform::net::HttpClient::sendSynchronous(
                platform::net::Request::form(platform::net::Method::Post, serverUrl(path), fields));
            ASSERT_EQ(platform::parseJson(r.response.body).value("code", -1), 0) << i;
        }
    }
    std::size_t refusedLists() { return logged("POST /sport/get_runner_info -> 200 code 1"); }
    std::int64_t uid_ = 0;
    std::unique_ptr<platform::ui::UiTestDriver> driver_;
};

TEST_F(HomeSyncServerTest, TheHomeRideSyncBringsEveryRideOfALongHistory) {
    uploadMany(3);
    // The device holds the newest ride already (recorded and uploaded here):
    // the 1,049 missing ones lie below it on the server's list.
    const Json rows = appServer().rows("records");
    const double newestId = rows.back()["runner_id"].get<double>();
    ZVRunModel newest = record(uid_, newestId, 3, 2500, 600, kSyncFirstStart + (kSyncMany - 1) * 3600.0);
    newest.runnerID = newestId;
    newest.isUp = true;
    storeOnDevice(newest);
    driver_ = std::make_unique<platform::ui::UiTestDriver>();
    auto home = std::make_shared<ZVFootprintViewController>();
    driver_->openInNavigation(home);
    ASSERT_TRUE(runUntilTrue([] { return ZVSportTool::shareSportTool()->isGetCycleInfo; }, 60));
    ZVDB::sharedDb()->waitIdle();
    runUntilIdle();
    ZVRunModelList rides;
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
        rides = ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(db, static_cast<double>(uid_));
    });
    ASSERT_EQ(rides.size(), static_cast<std::size_t>(kSyncMany));
    EXPECT_EQ(rides.front()->time, kSyncFirstStart + (kSyncMany - 1) * 3600.0);
    EXPECT_EQ(rides.back()->time, kSyncFirstStart);
    EXPECT_EQ(refusedLists(), 0u);
    // The newest ride, the 1,049 newest, then the page below them.
    EXPECT_EQ(served("/sport/get_runner_info"), 3u);
}

TEST_F(HomeSyncServerTest, TheRunListShowsEveryRunOfALongHistory) {
    uploadMany(0);
    driver_ = std::make_unique<platform::ui::UiTestDriver>();
    platform::NotificationRecorder answers({"NTF_HTTP_GET_RUNNER_INFO"});
    auto list = ZVFootViewController::initWithUserId(Json(uid_));
    driver_->open(list);
    // The newest run (stored at once), the 1,049 newest, then the page below them.
    ASSERT_TRUE(runUntilTrue([&] { return answers.count("NTF_HTTP_GET_RUNNER_INFO") >= 3; }, 60));
    ZVDB::sharedDb()->waitIdle();
    runUntilIdle();
    driver_->settle();
    std::size_t rows = 0;
    for (const auto& month : list->runArray) rows += month.size();
    EXPECT_EQ(rows, static_cast<std::size_t>(kSyncMany));
    EXPECT_EQ(refusedLists(), 0u);
    EXPECT_GT(list->runArray.size(), 1u);  // 1,050 hours run across months
    EXPECT_EQ(served("/sport/get_runner_info"), 3u);
}

}  // namespace
