// The callback data-access objects: each operation's endpoint and settings
// as the table gives them, the whole answer or the error handed back over
// real HTTP, and the global notices each may post.
#include <gtest/gtest.h>

#include "api/dao/zv_account_nwdao.h"
#include "api/dao/zv_huanxin_nwdao.h"
#include "api/dao/zv_ride_nwdao.h"
#include "api/dao/zv_run_nwdao.h"
#include "api/dao/zv_user_msg_nwdao.h"
#include "api/dao/zv_wallet_nwdao.h"
#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_url_cache.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"

namespace {

using platform::testing::Answer;
using Op = void (*)(const Json&, ZVDaoSuccess, ZVDaoFail);

constexpr unsigned kNone = ZVNoticeNone;
constexpr unsigned kThree = ZVNoticeNetServerToken;
constexpr unsigned kAll = ZVNoticeAll;

// What one operation is expected to look like. The table is held as a function and not as a
// reference, so it is fetched when a test runs and not while the static rows are being built.
struct DaoRow {
    const char* operation;
    Op call;
    const ZVDaoTable& (*table)();
    const char* path;
    bool useCache;
    unsigned notices;
};

// Fills the first three fields of a DaoRow from one name, so the text looked up in the table and
// the function called can't drift apart: reportRunning gives "reportRunning",
// &ZVRunNWDAO::reportRunning and &ZVRunNWDAO::table.
#define DAO_OP(cls, op) #op, &cls::op, &cls::table

// Order matters: SessionExpiryNoticeFollowsTheRow picks rows 0 and 16 by index, so insert new rows
// with that in mind. getUserInfo appears twice on purpose, once for each of the two objects that
// offer it.
const std::vector<DaoRow> kDaoTable = {
    {DAO_OP(ZVAccountEndpointNWDAO, getUserInfo), "/sport/get_user_info", true, kNone},
    {DAO_OP(ZVAccountEndpointNWDAO, getUserBind), "/bind/get_bind", true, kNone},
    {DAO_OP(ZVAccountEndpointNWDAO, addNewBind), "/bind/new_bind", true, kThree},
    {DAO_OP(ZVAccountEndpointNWDAO, checkBind), "/bind/check_bind", true, kThree},
    {DAO_OP(ZVAccountEndpointNWDAO, getUserIdByOpenId), "/sport/get_user_id_by_openid", true, kNone},
    {DAO_OP(ZVAccountEndpointNWDAO, qqConnect), "/zv_auth/qq_connect_v2", true, kAll},
    {DAO_OP(ZVAccountEndpointNWDAO, wechatConnect), "/zv_auth/open_wechat_connect_v2", true, kAll},
    {DAO_OP(ZVAccountEndpointNWDAO, qqBind), "/zv_auth/qq_bind_v2", true, kAll},
    {DAO_OP(ZVAccountEndpointNWDAO, wechatBind), "/zv_auth/open_wechat_bind_v2", true, kAll},
    {DAO_OP(ZVAccountEndpointNWDAO, syncStepsToQQ), "/sport/upload_step_info_qq", true, kAll},
    {DAO_OP(ZVAccountEndpointNWDAO, syncStepsToWX), "/sport/upload_step_info_wx", true, kAll},
    {DAO_OP(ZVAccountEndpointNWDAO, reportOldUserID), "/data_import/from_devide_to_combine", true, kNone},
    {DAO_OP(ZVHuanxinNWDAO, getHuanxinFlag), "/huanxing/get_hx_flag", true, kNone},
    {DAO_OP(ZVHuanxinNWDAO, putHuanxinFlag), "/huanxing/report_hx_flag", true, kNone},
    {DAO_OP(ZVHuanxinNWDAO, getUserInfo), "/sport/get_user_info", true, kNone},
    {DAO_OP(ZVHuanxinNWDAO, getGroupIds), "/huanxing/get_group_ids", true, kNone},
    {DAO_OP(ZVUserMsgNWDAO, userMsgs), "/message/user_msgs", true, kThree},
    {DAO_OP(ZVUserMsgNWDAO, markMsgRead), "/message/mark_msg_read", true, kThree},
    {DAO_OP(ZVUserMsgNWDAO, fromRunToRide), "/data_import/from_run_to_ride", true, kThree},
    {DAO_OP(ZVRunNWDAO, reportRunning), "/sport/report_running", false, kNone},
    {DAO_OP(ZVRunNWDAO, reportLocateDuration), "/sport/report", false, kNone},
    {DAO_OP(ZVRideNWDAO, getUserSportStatData), "/zelvo7/get_user_sport_stat", true, kAll},
    {DAO_OP(ZVWalletNWDAO, getUserReward), "/sport/get_user_reward", true, kThree},
    {DAO_OP(ZVWalletNWDAO, getUserRewardDetail), "/sport/get_user_reward_detail", true, kThree},
    {DAO_OP(ZVWalletNWDAO, getUserNotReward), "/sport/get_user_not_reward", false, kNone},
};

// What one call handed back.
struct Outcome {
    // Counters and not flags, so a callback that runs twice shows up as 2.
    int successes = 0;
    int failures = 0;
    Json answer;
    std::shared_ptr<MSError> error;
};

class Dao : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        // Points the endpoint paths at the test server. Clearing the shared user model afterwards
        // keeps an identity set by an earlier test out of these requests.
        platform::Settings::shared().set("api.host", baseUrl());
        UserModel::shareUserModel()->clear();
    }

    std::shared_ptr<Outcome> call(const DaoRow& row, const Json& param) {
        // Shared with both callbacks, so one that arrives after the wait has given up still writes
        // to live memory.
        auto out = std::make_shared<Outcome>();
        row.call(
            param,
            [out](const Json& answer) {
                ++out->successes;
                out->answer = answer;
            },
            [out](const std::shared_ptr<MSError>& e) {
                ++out->failures;
                out->error = e;
            });
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a timeout
        // the outcome comes back with both counters at 0 and no error, which is why callers check
        // the error pointer before reading it.
        EXPECT_TRUE(runUntilTrue([&] { return out->successes + out->failures > 0; })) << row.operation;
        // Lets work still queued finish after the first callback; without it a second callback
        // would go uncounted.
        runUntilIdle();
        return out;
    }
};

TEST_F(Dao, RowsAreTheTableOfEndpoints) {
    // Keyed by the table's address, which relies on table() returning the same object at each
    // call.
    std::map<const ZVDaoTable*, std::size_t> rowsPerObject;
    for (const auto& want : kDaoTable) {
        SCOPED_TRACE(want.operation);
        const ZVEndpoint& got = want.table().row(want.operation);
        EXPECT_STREQ(got.operation, want.operation);
        EXPECT_EQ(got.useCache, want.useCache);
        EXPECT_EQ(got.notices, want.notices);
        EXPECT_LT(got.localCacheMaxAge, 0);  // no object stores answers
        EXPECT_EQ(got.notification, nullptr);
        ++rowsPerObject[&want.table()];
    }
    // The loop above finds only rows that are wrong or absent in the real tables. This catches the
    // reverse, an operation added to a table but not listed here: ZVRunNWDAO has two rows above,
    // so a third in its table fails.
    for (const auto& [table, count] : rowsPerObject) EXPECT_EQ(table->rows().size(), count);
}

TEST_F(Dao, SuccessHandsBackTheWholeAnswerAndRefusalTheErrorOnce) {
    platform::NotificationRecorder rec;
    for (const auto& row : kDaoTable) {
        SCOPED_TRACE(row.operation);
        // The extra "list" member and the kept "code" and "msg" prove that the answer is handed
        // over whole and not cut down to a payload.
        const Json answer = {{"code", 0}, {"msg", "ok"}, {"list", {1, 2}}};
        server().answerOnce(row.path, Answer::json(answer));
        auto ok = call(row, {{"user_id", "9001"}, {"op", row.operation}});
        EXPECT_EQ(ok->successes, 1);
        EXPECT_EQ(ok->failures, 0);
        EXPECT_EQ(ok->answer, answer);
        auto sent = server().lastRequestTo(row.path);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->field("op"), row.operation);
        EXPECT_TRUE(sent->field("sign"));  // the kit's common path

        // The same operation again with a non-zero code: the code must arrive as httpError, the
        // text as msg and the full body as data, through the failure callback alone.
        const Json refusal = {{"code", 1}, {"msg", "not allowed"}};
        server().answerOnce(row.path, Answer::json(refusal));
        auto refused = call(row, {{"user_id", "9001"}});
        EXPECT_EQ(refused->successes, 0);
        EXPECT_EQ(refused->failures, 1);
        ASSERT_TRUE(refused->error);
        EXPECT_EQ(refused->error->httpError, 1);
        EXPECT_EQ(refused->error->msg, "not allowed");
        EXPECT_EQ(refused->error->data, refusal);
    }
    // Covers the kAll rows as well: neither a success nor a refusal with code 1 posts a notice.
    EXPECT_TRUE(rec.all().empty());  // callbacks only, no notification
}

TEST_F(Dao, NetworkFailuresPostOnlyTheNoticesOfTheRow) {
    setNetworkDown();
    platform::NotificationRecorder rec({MS_HTTP_NET_ERROR_NOTIFY, MS_HTTP_SERVER_ERROR_NOTIFY,
                                        MS_HTTP_TOKEN_TIMEOUT_NOTIFY, MS_HTTP_NET_CANCELED_NOTIFY});
    for (const auto& row : kDaoTable) {
        SCOPED_TRACE(row.operation);
        // The recorder outlives the loop, so without this the counts would add up across rows.
        rec.clear();
        auto out = call(row, {{"user_id", "9001"}});
        EXPECT_EQ(out->failures, 1);
        ASSERT_TRUE(out->error);
        // The error is the same for all rows; the row's notice mask decides only whether a
        // notification goes out too.
        EXPECT_EQ(out->error->httpError, 9899);
        EXPECT_EQ(rec.count(MS_HTTP_NET_ERROR_NOTIFY), (row.notices & ZVNoticeNet) ? 1u : 0u);
        // The recorder listens for four notices, so equal totals mean that none of the other three
        // was posted.
        EXPECT_EQ(rec.all().size(), rec.count(MS_HTTP_NET_ERROR_NOTIFY));
    }
}

TEST_F(Dao, SessionExpiryNoticeFollowsTheRow) {
    platform::NotificationRecorder rec({MS_HTTP_TOKEN_TIMEOUT_NOTIFY});
    // The second member is the expected number of posts, not a mask: row 0 has kNone and expects
    // 0, row 16 (userMsgs) has kThree and expects 1.
    for (const auto& [row, notices] : {std::pair{&kDaoTable[0], 0u}, std::pair{&kDaoTable[16], 1u}}) {
        rec.clear();
        server().answerOnce(row->path, Answer::json({{"code", 4005}, {"msg", "expired"}}));
        auto out = call(*row, {{"user_id", "9001"}});
        // The server's 4005 reaches the caller as 4004, so the two numbers differ on purpose.
        EXPECT_EQ(out->error->httpError, 4004);
        EXPECT_EQ(rec.count(MS_HTTP_TOKEN_TIMEOUT_NOTIFY), notices) << row->operation;
    }
}

TEST_F(Dao, StatisticsAlwaysAskTheServer) {
    auto cache = MSURLCache::initURLCache();
    // A standing answer, unlike answerOnce, so it serves both rounds.
    server().answer("/zelvo7/get_user_sport_stat", Answer::json({{"code", 0}, {"n", 1}}));
    for (int i = 0; i < 2; ++i) {
        bool done = false;
        // The failure callback does nothing, so a failed call leaves done false and the wait below
        // reports it.
        ZVRideNWDAO::getUserSportStatData(
            ZVRideDataSolver::getUserSportStatWithUserID(9001, 3), [&](const Json&) { done = true; },
            [](const std::shared_ptr<MSError>&) {});
        ASSERT_TRUE(runUntilTrue([&] { return done; }));
    }
    // The row has useCache set and a cache is installed, yet both rounds must reach the server; a
    // second answer taken from the cache would leave the count at 1.
    EXPECT_EQ(server().requestCount("/zelvo7/get_user_sport_stat"), 2u);
}

TEST_F(Dao, LocateDurationOfZeroSecondsSendsNoTime) {
    for (const auto& [seconds, time] :
         {std::pair{0, std::optional<std::string>()}, std::pair{37, std::optional<std::string>("37")}}) {
        bool done = false;
        // Either callback ends the wait, since only the request that was sent is under test and no
        // answer is set up for it.
        ZVRunNWDAO::reportLocateDuration(
            ZVDataSolver::reportWithUserId(9001, "gpstime", seconds, "data", "gaode"),
            [&](const Json&) { done = true; }, [&](const std::shared_ptr<MSError>&) { done = true; });
        ASSERT_TRUE(runUntilTrue([&] { return done; }));
        auto sent = server().lastRequestTo("/sport/report");
        ASSERT_TRUE(sent);
        // Compares optionals: for 0 seconds the field must be absent, not "0" or empty, while 37
        // must arrive as "37".
        EXPECT_EQ(sent->field("time"), time);
        EXPECT_EQ(sent->field("cmd"), "gpstime");
        EXPECT_EQ(sent->field("sdk_type"), "gaode");
    }
}

}  // namespace
