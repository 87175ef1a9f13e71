// The smaller endpoint managers: their tables of operations, what some of
// them do beyond announcing, the statistics manager over its data-access
// object, and the user hub making each manager once.
#include <gtest/gtest.h>

#include "api/managers/zv_auth_mgr.h"
#include "api/managers/zv_bind_mgr.h"
#include "api/managers/zv_circle_mgr.h"
#include "api/managers/zv_invite_mgr.h"
#include "api/managers/zv_mall_mgr.h"
#include "api/managers/zv_notify_mgr.h"
#include "api/managers/zv_out_mgr.h"
#include "api/managers/zv_pay_mgr.h"
#include "api/managers/zv_ride_mgr.h"
#include "api/managers/zv_shuiyin_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_user_instance.h"
#include "manager_test_support.h"

namespace {

using mgrtest::kAll;
using mgrtest::kCancel;
using mgrtest::kNone;
using mgrtest::kOff;
using mgrtest::kOn;
using mgrtest::kThree;
using mgrtest::lastResult;
using mgrtest::OpRow;
using platform::testing::Answer;

// Columns from left to right: the operation, its ZVURL entry, the server path, the notification
// its result is posted under, the protocol cache switch, the global notices it may post, and the
// local answer cache limit in seconds, with -1 for none. The three newBindWith rows share one path
// and differ only in their notification, so a listener tells a QQ, Weixin or phone bind apart by
// that name.
const std::vector<OpRow<ZVBindMgr>> kBindTable = {
    {MID_OP(getBindOfMid), "GET_BIND", "/bind/get_bind", "NTF_HTTP_GET_BIND", kOn, kThree, -1},
    {MID_OP(newBindWithQQOfMid), "NEW_BIND", "/bind/new_bind", "NTF_HTTP_NEW_BIND_WITH_QQ", kOff, kThree, -1},
    {MID_OP(newBindWithWeixinOfMid), "NEW_BIND", "/bind/new_bind", "NTF_HTTP_NEW_BIND_WITH_WEIXIN", kOff, kThree, -1},
    {MID_OP(newBindWithPhoneOfMid), "NEW_BIND", "/bind/new_bind", "NTF_HTTP_NEW_BIND_WITH_PHONE", kOff, kThree, -1},
    {MID_OP(checkBindOfMid), "CHECK_BIND", "/bind/check_bind", "NTF_HTTP_CHECK_BIND", kOn, kNone, -1},
    {MID_OP(getUserBindInfoOfMid), "GET_USER_BIND_INFO", "/bind/get_user_bind_info", "NTF_HTTP_GET_USER_BIND_INFO", kOn,
     kNone, -1},
    {MID_OP(unionBindOfMid), "UNION_BIND", "/bind/union_bind", "NTF_HTTP_UNION_BIND", kOff, kThree, -1},
    {MID_OP(unbindQqwxOfMid), "UNBIND_QQWX", "/bind/unbind_qqwx", "NTF_HTTP_UNBIND_QQWX", kOff, kThree, -1},
};

// The paths and notifications carry a v2 ending that the ZVURL entry names lack, so a row can't be
// derived from its entry name alone. These rows cover the operations that announce; the callback
// forms have their own table, checked further down.
const std::vector<OpRow<ZVAuthMgr>> kAuthTable = {
    {MID_OP(wechatConnectOfMid), "WECHAT_CONNECT", "/zv_auth/open_wechat_connect_v2", "NTF_HTTP_WECHAT_CONNECT_V2", kOn,
     kNone, -1},
    {MID_OP(QQConnectOfMid), "QQ_CONNECT", "/zv_auth/qq_connect_v2", "NTF_HTTP_QQ_CONNECT_V2", kOn, kNone, -1},
    {MID_OP(wechatBindOfMid), "WECHAT_BIND", "/zv_auth/open_wechat_bind_v2", "NTF_HTTP_WECHAT_BIND_V2", kOn, kNone, -1},
    {MID_OP(QQBindOfMid), "QQ_BIND", "/zv_auth/qq_bind_v2", "NTF_HTTP_QQ_BIND_V2", kOn, kNone, -1},
};

// Both forms of getCircleInfo share path and notification. What tells their results apart is the
// caller's number or id inside the result, not the name.
const std::vector<OpRow<ZVCircleMgr>> kCircleTable = {
    {MID_OP(getCircleInfoOfMid), "GET_CIRCLE_INFO", "/circle/get_circle_info", "NTF_HTTP_GET_CIRCLE_INFO", kOn, kNone,
     -1},
    {UUID_OP(getCircleInfoOfUUID), "GET_CIRCLE_INFO", "/circle/get_circle_info", "NTF_HTTP_GET_CIRCLE_INFO", kOn, kNone,
     -1},
    {MID_OP(addDynamicTopicOfMid), "ADD_DYNAMIC_TOPIC", "/circle/add_dynamic_topic", "NTF_HTTP_ADD_DYNAMIC_TOPIC", kOn,
     kNone, -1},
};

// The two reads use the protocol cache and post no global notices, while the add turns the cache
// off and may post the three.
const std::vector<OpRow<ZVShuiyinMgr>> kShuiyinTable = {
    {MID_OP(getShuiyinMaskOfMid), "GET_SHUIYIN_MASK", "/shuiyin/get_shuiyin_mask", "NTF_HTTP_GET_SHUIYIN_MASK", kOn,
     kNone, -1},
    {MID_OP(addDynamicShuiyinOfMid), "ADD_DYNAMIC_SHUIYIN", "/shuiyin/add_dynamic_shuiyin",
     "NTF_HTTP_ADD_DYNAMIC_SHUIYIN", kOff, kThree, -1},
    {MID_OP(getShuiyinStepInfoOfMid), "GET_SHUIYIN_STEP_INFO", "/shuiyin/get_shuiyin_step_info",
     "NTF_HTTP_GET_SHUIYIN_STEP_INFO", kOn, kNone, -1},
};

const std::vector<OpRow<ZVMallMgr>> kMallTable = {
    {MID_OP(getProductOfMid), "GET_PRODUCT", "/mall/get_product", "NTF_HTTP_GET_PRODUCT", kOn, kNone, -1},
};

// The access key is not part of a row. It comes from a setting and is checked in the IP location
// test below.
const std::vector<OpRow<ZVOutMgr>> kOutTable = {
    {MID_OP(getLocationFromBaiduOfMid), "BAIDU_API_IP_LOCATION", "/location/ip", "NTF_HTTP_GET_LOCATION_FROM_BAIDU",
     kOn, kNone, -1},
};

const std::vector<OpRow<ZVNotifyMgr>> kNotifyTable = {
    {MID_OP(getUserNotifyOfMid), "GET_USER_NOTIFY", "/notify/get_user_notify", "NTF_HTTP_GET_USER_NOTIFY", kOn, kNone,
     -1},
};

// The circle invitation list's notices follow its oper_type (see below); the
// row holds those of the list.
const std::vector<OpRow<ZVInviteMgr>> kInviteTable = {
    {MID_OP(inviteSmsOfMid), "INVITE_SMS", "/invite/invite_sms", "NTF_HTTP_INVITE_SMS", kOff, kNone, -1},
    {MID_OP(getWxWebTokenFuwuOfMid), "GET_WX_WEB_TOKEN_FUWU", "/invite/get_wx_web_token_fuwu",
     "NTF_HTTP_GET_WX_WEB_TOKEN_FUWU", kOn, kNone, -1},
    {MID_OP(getInviteTopOfMid), "GET_INVITE_TOP", "/invite/get_invite_top", "NTF_HTTP_GET_INVITE_TOP", kOn, kNone, -1},
    {MID_OP(inviteFriendToCircleOfMid), "INVITE_FRIEND_TO_CIRCLE", "/invite/invite_friend_to_circle",
     "NTF_HTTP_INVITE_FRIEND_TO_CIRCLE", kOff, kThree, -1},
    {MID_OP(getInviteFriendCirlceOfMid), "GET_INVITE_FRIEND_CIRCLE", "/invite/get_invite_friend_circle",
     "NTF_HTTP_GET_INVITE_FRIEND_CIRCLE", kOn, kCancel, -1},
};

// This repeats the getInviteTop row of kInviteTable for a second manager class. Both post under
// the same notification, so an observer of that name hears from either manager.
const std::vector<OpRow<ZVUserInviteMgr>> kUserInviteTable = {
    {MID_OP(getInviteTopOfMid), "GET_INVITE_TOP", "/invite/get_invite_top", "NTF_HTTP_GET_INVITE_TOP", kOn, kNone, -1},
};

// Only the order query uses the protocol cache; both forms of the payment check go out with it
// off.
const std::vector<OpRow<ZVPayMgr>> kPayTable = {
    {MID_OP(getOrderOfMid), "GET_ORDER", "/pay/get_order", "NTF_HTTP_GET_ORDER", kOn, kThree, -1},
    {MID_OP(checkPayInfoOfMid), "CHECK_PAY_INFO", "/pay/check_pay_info", "NTF_HTTP_CHECK_PAY_INFO", kOff, kThree, -1},
    {UUID_OP(checkPayInfoOfUUID), "CHECK_PAY_INFO", "/pay/check_pay_info", "NTF_HTTP_CHECK_PAY_INFO", kOff, kThree, -1},
};

class OtherMgrs : public mgrtest::ManagerServerTest {
protected:
    // M is deduced from the table, so a test names just its table. The manager type needs a
    // default constructor and the operations its rows point to.
    template <class M>
    void checkManager(const std::vector<OpRow<M>>& table) {
        M mgr;
        expectRowsAsTable(table);
        expectEveryOperationAnnouncesSuccess(mgr, table);
        expectNoticesWhenNetworkDown(mgr, table);
        // The network comes back up last because one test may call this twice, as InviteManagers
        // does, and the success check of the second table needs a working network.
        setNetworkUp();
    }
};

TEST_F(OtherMgrs, BindManager) { checkManager(kBindTable); }
TEST_F(OtherMgrs, AuthManager) { checkManager(kAuthTable); }
TEST_F(OtherMgrs, CircleManager) { checkManager(kCircleTable); }
TEST_F(OtherMgrs, WatermarkManager) { checkManager(kShuiyinTable); }
TEST_F(OtherMgrs, MallManager) { checkManager(kMallTable); }
TEST_F(OtherMgrs, OutsideManager) { checkManager(kOutTable); }
TEST_F(OtherMgrs, NotifyManager) { checkManager(kNotifyTable); }
TEST_F(OtherMgrs, InviteManagers) {
    checkManager(kInviteTable);
    checkManager(kUserInviteTable);
}
TEST_F(OtherMgrs, PayManager) { checkManager(kPayTable); }

// The table row can hold one set of notices, that of the list, so the search is tried by hand
// here. Both kinds go through the same operation and path; oper_type in the parameters decides
// which global notices follow.
TEST_F(OtherMgrs, CircleInvitationSearchReportsTheNetworkAndTheListItsCancel) {
    platform::NotificationRecorder rec(
        {"NTF_HTTP_GET_INVITE_FRIEND_CIRCLE", MS_HTTP_NET_ERROR_NOTIFY, MS_HTTP_NET_CANCELED_NOTIFY});
    ZVInviteMgr mgr;
    setNetworkDown();
    struct Case {
        Json param;
        std::size_t netNotices;
    };
    // A search is to post one network error notice and a list none. The empty object also expects
    // none, which pins down that a missing oper_type is treated like a list.
    for (const Case& c : {Case{{{"oper_type", "search"}, {"search_key", "li"}}, 1}, Case{{{"oper_type", "list"}}, 0},
                          Case{Json::object(), 0}}) {
        SCOPED_TRACE(c.param.dump());
        rec.clear();
        mgr.getInviteFriendCirlceOfMid(2, c.param);
        ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_INVITE_FRIEND_CIRCLE") == 1; }));
        // The result has already arrived here; running on until idle gives a late global notice
        // the chance to show up, without which a count of 0 would prove little.
        runUntilIdle();
        EXPECT_EQ(rec.count(MS_HTTP_NET_ERROR_NOTIFY), c.netNotices);
    }
    setNetworkUp();

    // A cancelled list request posts the cancel notice; a cancelled search does not.
    server().answer("/invite/get_invite_friend_circle", Answer::json({{"code", 0}}).withDelay(2));
    for (const auto& [param, cancelNotices] :
         {std::pair{Json{{"oper_type", "list"}}, 1u}, std::pair{Json{{"oper_type", "search"}}, 0u}}) {
        rec.clear();
        // The kit is built from the endpoint directly instead of through the manager's operation,
        // which leaves the test holding the object it has to cancel. The endpoint is made from the
        // parameters, since its notices depend on oper_type.
        auto kit = ZVApiRequest::makeKit(ZVInviteMgr::inviteFriendCircleEndpoint(param));
        bool failed = false;
        kit->postForm(
            ZVURL::GET_INVITE_FRIEND_CIRCLE(), param, nullptr,
            [&](const MSHttpOperation&, const std::shared_ptr<MSError>& e) { failed = e->httpError == 9090; });
        kit->cancel();
        // The flag is set only by an error with code 9090, so a normal answer or another error
        // would leave this wait unmet and fail the test.
        ASSERT_TRUE(runUntilTrue([&] { return failed; }));
        runUntilIdle();
        EXPECT_EQ(rec.count(MS_HTTP_NET_CANCELED_NOTIFY), cancelNotices) << param.dump();
    }
}

TEST_F(OtherMgrs, IpLocationGoesOutAsGivenWithTheAccessKeyAndErrorsCountAsAnswers) {
    platform::Settings::shared().set(ZVOutMgr::kAccessKeySetting, "Ab08Ik60Ty67Hg57Wh28Cu67");
    // The body reports its outcome in status, not code. Even with status 211 the result must be a
    // success whose data is the whole body, so a listener has to look at status itself.
    const Json serviceError = {{"status", 211}, {"message", "APP SN校验失败"}};
    server().answer("/location/ip", Answer::json(serviceError));
    platform::NotificationRecorder rec({"NTF_HTTP_GET_LOCATION_FROM_BAIDU"});
    // The manager is a temporary that is gone before the answer arrives, so the operation must not
    // depend on its manager staying alive.
    ZVOutMgr().getLocationFromBaiduOfMid(1, {{"mcode", "com.sport.zelvo"}});
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_LOCATION_FROM_BAIDU") == 1; }));
    auto r = lastResult(rec, "NTF_HTTP_GET_LOCATION_FROM_BAIDU");
    EXPECT_TRUE(r->success);
    EXPECT_EQ(r->data, serviceError);
    auto sent = server().lastRequestTo("/location/ip");
    ASSERT_TRUE(sent);
    // The key travels in the query as ak. The form is compared as a whole below, so the key or any
    // other added field in the body would fail the test.
    EXPECT_EQ(sent->queryParam("ak"), "Ab08Ik60Ty67Hg57Wh28Cu67");
    EXPECT_EQ(sent->formJson(), (Json{{"mcode", "com.sport.zelvo"}}));
}

TEST_F(OtherMgrs, AuthCallbacksHandBackTheAnswerOrTheErrorAndPostNothing) {
    platform::NotificationRecorder rec;
    server().answer("/zv_auth/qq_connect_v2", Answer::json({{"code", 0}, {"user_id", 9001}}));
    server().answer("/zv_auth/open_wechat_bind_v2", Answer::json({{"code", 4004}, {"msg", "expired"}}));
    Json answer;
    std::shared_ptr<MSError> error;
    // The two callback calls run side by side with opposite outcomes. In each, the callback that
    // must not run reports a failure, so a swapped or doubled callback shows up at once.
    ZVAuthMgr::QQConnect(
        {{"open_id", "o"}, {"access_token", "t"}}, [&](const Json& a) { answer = a; },
        [](const std::shared_ptr<MSError>&) { ADD_FAILURE() << "QQ connect failed"; });
    ZVAuthMgr::wechatBind(
        {{"code", "c"}, {"user_id", "9001"}}, [](const Json&) { ADD_FAILURE() << "bind succeeded"; },
        [&](const std::shared_ptr<MSError>& e) { error = e; });
    // A default Json is null, so a non-null answer marks the first call as finished and a set
    // error the second; they may arrive in either order.
    ASSERT_TRUE(runUntilTrue([&] { return !answer.is_null() && error; }));
    runUntilIdle();
    EXPECT_EQ(answer["user_id"], 9001);
    EXPECT_EQ(error->httpError, 4004);
    // The streamed text is evaluated only when the expectation fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(rec.all().empty()) << rec.names().front();  // not even the session-expired notice
    for (const auto& row : ZVAuthMgr::callbackTable().rows()) {
        EXPECT_TRUE(row.useCache) << row.operation;
        EXPECT_EQ(row.notices, kNone) << row.operation;
    }
}

TEST_F(OtherMgrs, SportStatisticsAnnounceTheCallersIdEitherWay) {
    platform::NotificationRecorder rec({NTF_MGR_GET_USER_SPORT_STAT_DATA, MS_HTTP_NET_ERROR_NOTIFY});
    auto mgr = ZVRideInstance::rideMgr();
    ASSERT_TRUE(mgr);
    EXPECT_EQ(ZVRideInstance::rideMgr(), mgr);
    server().answer("/zelvo7/get_user_sport_stat", Answer::json({{"code", 0}, {"total_distance", 1200}}));
    mgr->getUserSportStatOfUUID("U-1", {{"user_id", "9001"}, {"kind_id", 3}});
    // The same parameters as the call before, with another id. Two requests at the server
    // therefore show that the repeat was neither stored nor merged with the first.
    mgr->getUserSportStatOfUUID("U-2", {{"user_id", "9001"}, {"kind_id", 3}});
    ASSERT_TRUE(runUntilTrue([&] { return rec.count(NTF_MGR_GET_USER_SPORT_STAT_DATA) == 2; }));
    EXPECT_EQ(server().requestCount("/zelvo7/get_user_sport_stat"), 2u);  // the second is not served from a store
    auto ok = lastResult(rec, NTF_MGR_GET_USER_SPORT_STAT_DATA);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->data["total_distance"], 1200);

    setNetworkDown();
    mgr->getUserSportStatOfUUID("U-3", {{"user_id", "9001"}, {"kind_id", 3}});
    ASSERT_TRUE(runUntilTrue([&] { return rec.count(NTF_MGR_GET_USER_SPORT_STAT_DATA) == 3; }));
    runUntilIdle();
    auto failed = lastResult(rec, NTF_MGR_GET_USER_SPORT_STAT_DATA);
    EXPECT_FALSE(failed->success);
    EXPECT_EQ(failed->uuid, "U-3");
    // A call made with an id leaves the number at 0, so listeners must match on uuid here.
    EXPECT_EQ(failed->mid, 0);
    EXPECT_EQ(failed->error->httpError, 9899);
    // The recorder has run since the start of the test, so a count of 1 also shows that the two
    // successful calls posted no network notice.
    EXPECT_EQ(rec.count(MS_HTTP_NET_ERROR_NOTIFY), 1u);
}

TEST_F(OtherMgrs, TheUserHubMakesEachManagerOnceThroughTheWiring) {
    // The managers have unrelated types, so each accessor converts its pointer to
    // shared_ptr<void>, which still compares by address. A new hub accessor needs a line here to
    // be covered.
    std::vector<std::pair<const char*, std::function<std::shared_ptr<void>()>>> accessors = {
        {"ZVSportMgr", [] { return std::shared_ptr<void>(ZVUserInstance::sportMgr()); }},
        {"ZVPayMgr", [] { return std::shared_ptr<void>(ZVUserInstance::payMgr()); }},
        {"ZVCircleMgr", [] { return std::shared_ptr<void>(ZVUserInstance::circleMgr()); }},
        {"ZVMallMgr", [] { return std::shared_ptr<void>(ZVUserInstance::mallMgr()); }},
        {"ZVBindMgr", [] { return std::shared_ptr<void>(ZVUserInstance::bindMgr()); }},
        {"ZVShuiyinMgr", [] { return std::shared_ptr<void>(ZVUserInstance::shuiyinMgr()); }},
        {"ZVNotifyMgr", [] { return std::shared_ptr<void>(ZVUserInstance::notifyMgr()); }},
        {"ZVInviteMgr", [] { return std::shared_ptr<void>(ZVUserInstance::inviteMgr()); }},
        {"ZVOutMgr", [] { return std::shared_ptr<void>(ZVUserInstance::outMgr()); }},
        {"ZVAuthMgr", [] { return std::shared_ptr<void>(ZVUserInstance::authMgr()); }},
    };
    for (const auto& [name, get] : accessors) {
        auto first = get();
        EXPECT_TRUE(first) << name;
        // The first pointer is still held during the second call, so equality can't come from a
        // new manager placed at the address of a freed one.
        EXPECT_EQ(get(), first) << name;
    }
    // The hub's manager is a working one.
    platform::NotificationRecorder rec({"NTF_HTTP_GET_USER_NOTIFY"});
    ZVUserInstance::notifyMgr()->getUserNotifyOfMid(2, {{"user_id", "9001"}, {"notify_type", "all"}});
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_USER_NOTIFY") == 1; }));
    EXPECT_EQ(lastResult(rec, "NTF_HTTP_GET_USER_NOTIFY")->mid, 2);
}

}  // namespace
