// Whose identity answers land in, the identity at launch, the QQ-health
// landing, and what a sign-out leaves on the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "account/session/zv_account_manager.h"
#include "account/session/zv_sign_in_session.h"
#include "account/session/zv_sign_out.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/ms_url_cache.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/facebook_kit.h"
#include "platform/signin/qq_kit.h"
#include "platform/signin/signin_drivers.h"
#include "platform/signin/twitter_kit.h"
#include "platform/signin/wechat_kit.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/alert.h"

namespace identitytest {

using platform::UserDefaults;
using platform::testing::Answer;
using namespace platform::signin;

// Drives the real session, account and sign-in managers against a scripted server and looks at the
// requests it recorded. The kits' drivers play the part of the third-party apps. A test typically
// scripts the answers, signs in, changes the identity, and then checks which user id and token the
// requests carried.
class SessionIdentityTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        // The app's API, Facebook's graph and QQ's open API are all sent to the one test server,
        // so a test can script and inspect the three together.
        platform::Settings::shared().set("api.host", baseUrl());
        platform::Settings::shared().set("facebook.graph_host", baseUrl());
        platform::Settings::shared().set("qq.open_api_host", baseUrl());
        // These objects are shared by the whole process; without the resets a test would start
        // with the user, the marks and the hooks of the one before.
        ZVAccountMgr::resetForTesting();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVAccountManager::resetForTesting();
        UserModel::shareUserModel()->clear();
        // Sign-ins still pending in the kits are dropped too, or an answer in this test could go
        // to a request of an earlier one.
        WechatKit::shared().reset();
        TencentOAuth::resetPending();
        FBLoginManager::resetPending();
        FBAccessToken::setCurrentAccessToken(nullptr);
        Twitter::sharedInstance().reset();
        // ZVWechatMgr sends no request unless WeChat is installed, so the apps have to be there
        // before a test signs in through them.
        platform::Application::shared().installApp("weixin");
        QQDriver::installApp();
        // Defaults that a test may override: an account answer without a row, and device user 900,
        // the id expected after a sign-out.
        server().answer("/sport/get_user_info", Answer::json({{"code", 0}, {"info", Json::array()}}));
        server().answer("/sport/get_user_id_by_device", Answer::json({{"code", 0}, {"user_id", 900}}));
    }
    void TearDown() override {
        // Observers are registered under `this`, so they must go before the fixture is destroyed.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        ZVAccountManager::resetForTesting();
        UserModel::shareUserModel()->clear();
        ZVAccountMgr::resetForTesting();
        MSLog::resetForTesting();
        ApiServerTest::TearDown();
    }

public:
    // Public, like the helpers below, because the case table of a test calls them through a
    // SessionIdentityTest reference. The token is passed as "xyy", the field in which later
    // requests carry it. A failed ASSERT_TRUE leaves this helper only, not the test that called
    // it.
    void signInByPhone(std::int64_t uid, const std::string& token,
                       const std::string& digest = "0123456789abcdef0123456789abcdef") {
        ASSERT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Phone,
                                            {{"code", 0}, {"user_id", uid}, {"xyy", token}, {"nick", "ann"}},
                                            {"13800000000", digest}));
    }

    // One plain request now: what identity it carried.
    platform::testing::RecordedRequest probeNow() {
        // Success and failure both end the wait, since the recorded request matters here and not
        // its answer. When nothing was recorded an empty request is returned, whose fields then
        // fail the caller's comparisons.
        auto kit = std::make_shared<ZVInHttpKit>();
        bool done = false;
        kit->postForm(
            url("/probe"), Json::object(), [&](const MSHttpOperation&, const Json&) { done = true; },
            [&](const MSHttpOperation&, const std::shared_ptr<MSError>&) { done = true; });
        EXPECT_TRUE(runUntilTrue([&] { return done; }));
        return server().lastRequestTo("/probe").value_or(platform::testing::RecordedRequest{});
    }

    // The condition is never true, so the loop runs for the full time. It is meant for checks that
    // something did not happen, where there is no event to wait for.
    void letWorkEnd(double seconds = 0.3) {
        runUntilTrue([] { return false; }, seconds);
    }

    // Waits for the callback before returning, because the callback writes to a local. The
    // optional tells "not answered", which fails the test, from a sign-out that answered false.
    bool signOutNow(ZVSignOut::Cause cause) {
        std::optional<bool> out;
        ZVSignOut::signOut(cause, [&](bool o, std::optional<std::int64_t>) { out = o; });
        EXPECT_TRUE(runUntilTrue([&] { return out.has_value(); }));
        return out.value_or(false);
    }
};

// Read in binary and as a whole, so the search sees the bytes exactly as stored, zero bytes
// included.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------- answers after the user left

TEST_F(SessionIdentityTest, AnAccountAnswerLandsOnlyWithTheUserItWasAskedFor) {
    // The profile of user 500, with a nick and an IM password that can be recognised if they turn
    // up with somebody else.
    const Json oldProfile = {{"code", 0},
                             {"info", Json::array({{{"user_id", 500}, {"nick", "old"}, {"hx_pwd", "IM-500"}}})}};
    auto& store = platform::SecureStore::shared();
    struct Case {
        const char* name;
        std::function<void(SessionIdentityTest&)> leave;
        std::int64_t next;
    };
    // Two ways to leave user 500 while the account answer is still on its way. `next` is the user
    // expected afterwards: the device user 900 after a sign-out, or 600 after the second sign-in.
    const std::vector<Case> cases = {
        {"signed out while the answer was on its way",
         [](SessionIdentityTest& t) { EXPECT_TRUE(t.signOutNow(ZVSignOut::Cause::Settings)); }, 900},
        {"another user signed in meanwhile", [](SessionIdentityTest& t) { t.signInByPhone(600, "T600"); }, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZVAccountMgr::resetForTesting();
        // The delay keeps the answer for user 500 under way long enough for the user to change in
        // between.
        server().answer("/sport/get_user_info", Answer::json(oldProfile).withDelay(0.6));
        signInByPhone(500, "T500");
        // The request must have reached the server before the answer is swapped below; otherwise
        // the fetch for 500 could get the new profile and the late answer would never be tested.
        ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/sport/get_user_info") > 0; }));
        server().answer("/sport/get_user_info",
                        Answer::json({{"code", 0}, {"info", Json::array({{{"user_id", 600}, {"nick", "new"}}})}}));
        c.leave(*this);
        // 1.2 seconds is twice the delay of the old answer, so that answer has come in by the time
        // the checks run.
        letWorkEnd(1.2);
        EXPECT_EQ(ZVAppInstance::userId(), c.next);
        // The IM password is stored under an item name made from the user id; the late answer must
        // not fill the item of the next user.
        EXPECT_NE(store.get(ZVUserInstance::huanPwdItemName(c.next)), "IM-500");
        auto account = ZVUserInstance::getAccount();
        // Having no account is fine as well, since the guest need not have one; only the old nick
        // would be wrong.
        EXPECT_TRUE(!account || account->nick != "old") << "the old profile is not the next user's";
        // The wait at the top of the loop tests for a count above zero, so a fetch left from this
        // round would end the next wait at once.
        server().clearRequests();
    }
    // The next user's own fetch was not swallowed by the old one's mark.
    EXPECT_EQ(ZVUserInstance::getAccount() ? ZVUserInstance::getAccount()->nick : Json(), "new");
}

// ---------------------------------------------------------------- launch

TEST_F(SessionIdentityTest, TheLaunchRestoresTheIdentityBeforeItsFirstRequest) {
    auto& d = UserDefaults::standard();
    // Sets up by hand what an earlier run leaves behind: the login flag, the stored profile, and
    // the token in the secure store under "<user id>_xyy".
    d.setString("islogin", "yes");
    d.setDictionary("myusermodel", {{"user_id", 321}, {"nick", "cy"}});
    platform::SecureStore::shared().set("321_xyy", "T321");
    EXPECT_EQ(ZVSignInSession::restoreAtLaunch(), ZVSignInSession::LaunchOutcome::SignedIn);
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/sport/get_user_info") == 1; }));
    auto fetch = *server().lastRequestTo("/sport/get_user_info");
    EXPECT_EQ(fetch.field("user_ids"), "321");
    // The identity has to be in place before the first fetch goes out. If it were restored later,
    // this request would carry another user or no token.
    EXPECT_EQ(fetch.field("client_user_id"), "321");
    EXPECT_EQ(fetch.field("xyy"), "T321");
}

TEST_F(SessionIdentityTest, TheLaunchAfterARegistrationAsksForTheAccountOnlyAsItself) {
    // What a registration leaves: the flags, the number and digest, the app
    // preference's user, but no stored profile.
    server().answer("/sport/login", Answer::json({{"code", 0}, {"user_id", 654}, {"xyy", "T654"}, {"nick", "reg"}}));
    ASSERT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Registration, {{"user_id", 654}, {"xyy", "T654"}},
                                        {"13800000654", "0123456789abcdef0123456789abcdef"}));
    // The registration's own fetch has to arrive before the record is cleared, or it would be
    // counted with those of the launch below.
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/sport/get_user_info") == 1; }));
    server().clearRequests();
    UserModel::shareUserModel()->clear();  // the next launch
    ZVAccountMgr::resetForTesting();
    // No profile is stored, so the launch cannot restore the user directly and sends a sign-in
    // with the kept number and digest.
    EXPECT_EQ(ZVSignInSession::restoreAtLaunch(), ZVSignInSession::LaunchOutcome::AutoSignInSent);
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/sport/get_user_info") >= 1; }));
    runUntilIdle();
    // Goes through each fetch and not just the last, because a single one sent too early, before
    // the sign-in answer, would be the error this test looks for.
    for (const auto& fetch : server().requestsTo("/sport/get_user_info")) {
        EXPECT_EQ(fetch.field("client_user_id"), "654");
        EXPECT_EQ(fetch.field("xyy"), "T654");
    }
    // The account was asked for after the sign-in answer, as its user.
    EXPECT_EQ(server().requestCount("/sport/login"), 1u);
}

// ---------------------------------------------------------------- the QQ-health entry

TEST_F(SessionIdentityTest, ANewQQUserAlwaysLandsAndTheLandingDoesItsWholeWork) {
    // Code 2 says that no user belongs to this QQ account, which leads on to the register request
    // and the new user 800.
    server().answer("/sport/get_user_id_by_openid", Answer::json({{"code", 2}, {"msg", "no user"}}));
    server().answer("/sport/qq_register", Answer::json({{"code", 0}, {"user_id", 800}, {"xyy", "T800"}}));
    server().answer(
        "/sport/get_user_info",
        Answer::json(
            {{"code", 0}, {"info", Json::array({{{"user_id", 800}, {"nick", "Lan"}, {"phone", "13700001234"}}})}}));
    server().answer("/missing.png", Answer::text("not here", "text/plain", 404));
    auto& d = UserDefaults::standard();
    // The landing reports the position and the push token, so both must be stored beforehand for
    // the two requests checked at the end.
    d.setDouble("location_latitude", 30.25);
    d.setDouble("location_longitude", 120.5);
    d.setString("push_token", "PUSH-TOKEN-1");
    struct Case {
        const char* name;
        Json figure;  // the QQ profile's portrait address
    };
    // Neither portrait can be used: the first address answers 404 and the second is empty. The
    // landing must finish in both cases and upload no picture.
    const std::vector<Case> cases = {
        {"a portrait that cannot be fetched", url("/missing.png")},
        {"no portrait at all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the app back to having no user, so the second case is a new QQ user again and does
        // not find 800 signed in.
        ZVAccountManager::resetForTesting();
        ZVSignInSession::clearLocalAccount();
        ZVAppInstance::resetForTesting();
        UserModel::shareUserModel()->clear();
        server().clearRequests();
        server().answer(
            "/user/get_simple_userinfo",
            Answer::json({{"ret", 0}, {"nickname", "Lan"}, {"gender", "女"}, {"figureurl_qq_2", c.figure}}));
        int synced = 0, main = 0, inbox = 0;
        // The hooks stand for the screens and the inbox and only count, which shows where the
        // landing went and how many times.
        ZVAccountManager::setShowSyncQQHealth([&] { ++synced; });
        ZVAccountManager::setGotoMainView([&] { ++main; });
        ZVAccountManager::setSyncInbox([&] { ++inbox; });
        auto mgr = ZVAccountManager::shareAccountManager();
        // %3D is "=" and %26 is "&", so the text after the slashes reads
        // openid=NEWQ&accesstoken=NEWT&type=walk. The landing is awaited only after the second URL
        // has been handed over as well.
        ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://openid%3DNEWQ%26accesstoken%3DNEWT%26type%3Dwalk"));
        ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://qzapp"));
        // Waits for either screen, so a landing on the wrong one shows up at once in the two
        // counts below and not as a timeout.
        ASSERT_TRUE(runUntilTrue([&] { return synced + main > 0; })) << "the new user never reached a screen";
        EXPECT_EQ(synced, 1);
        EXPECT_EQ(main, 0);
        EXPECT_TRUE(ZVAppInstance::hasLogin());
        EXPECT_EQ(ZVAppInstance::userId(), 800);
        EXPECT_EQ(inbox, 1);
        // The number comes from the account answer; the register answer has none. The landing must
        // therefore have used the fetched account.
        EXPECT_EQ(d.stringForKey("user_account"), "13700001234");
        // These requests may go out after the screen is shown, so they get a wait of their own.
        ASSERT_TRUE(runUntilTrue([&] {
            return server().requestCount("/sport/report_location") == 1 &&
                   server().requestCount("/sport/pusher_index_ios") == 1;
        }));
        EXPECT_EQ(server().lastRequestTo("/sport/report_location")->field("user_id"), "800");
        EXPECT_EQ(server().lastRequestTo("/sport/pusher_index_ios")->field("device_token"), "PUSH-TOKEN-1");
        // Without a usable portrait there is nothing to upload, so this count stays at zero.
        EXPECT_EQ(server().requestCount("/sport/upload_head_web"), 0u);
    }
}

TEST_F(SessionIdentityTest, SwitchingToTheQQAccountSignsTheOtherAccountOutFirst) {
    // User 500 starts with a token and an IM password, so there is something that the switch has
    // to remove.
    signInByPhone(500, "T500");
    platform::SecureStore::shared().set(ZVUserInstance::huanPwdItemName(500), "IM-500");
    // Each account's bindings name its own QQ: the answer for the QQ account
    // may arrive after the switch and must not look like another account's.
    server().handle("/bind/get_bind", [](const platform::testing::RecordedRequest& r) {
        // The answer depends on who asks: user 700 gets QOPEN, the id in the URL below, and user
        // 500 gets OTHER. That mismatch is what brings up the alert.
        return Answer::json({{"code", 0}, {"qq_openid", r.field("user_id") == "700" ? "QOPEN" : "OTHER"}});
    });
    server().answer("/sport/get_user_id_by_openid", Answer::json({{"code", 0}, {"user_id", 700}, {"xyy", "T700"}}));
    server().answer("/sport/get_user_info",
                    Answer::json({{"code", 0}, {"info", Json::array({{{"user_id", 700}, {"nick", "qq"}}})}}));
    int landed = 0;
    ZVAccountManager::setGotoMainView([&] { ++landed; });
    auto mgr = ZVAccountManager::shareAccountManager();
    ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://openid%3DQOPEN%26accesstoken%3DQTOK%26type%3Dwalk"));
    ASSERT_TRUE(runUntilTrue([] { return !platform::ui::AlertView::shown().empty(); }));
    // Button 1 agrees to the switch; the rest of the test depends on it.
    platform::ui::AlertView::topAlert()->tapButton(1);
    advance(1.0);
    ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://qzapp"));
    ASSERT_TRUE(runUntilTrue([&] { return landed == 1; }));
    auto logout = server().lastRequestTo("/sport/logout");
    ASSERT_TRUE(logout) << "the other account signs out through the one sign-out path";
    // The logout request must name the user who is leaving, although 700 is signed in by the time
    // it is checked.
    EXPECT_EQ(logout->field("user_id"), "500");
    auto& store = platform::SecureStore::shared();
    // Token and IM password are stored per user id, so removing those of 500 leaves the items of
    // 700 alone.
    EXPECT_FALSE(store.get("500_xyy"));
    EXPECT_FALSE(store.get(ZVUserInstance::huanPwdItemName(500)));
    EXPECT_EQ(ZVAppInstance::userId(), 700);
    EXPECT_EQ(UserDefaults::standard().stringForKey("tencent_account_open_id"), "QOPEN");
    // A fresh request shows what the app sends from now on, which the stored values alone would
    // not prove.
    auto p = probeNow();
    EXPECT_EQ(p.field("client_user_id"), "700");
    EXPECT_EQ(p.field("xyy"), "T700");
    platform::ui::AlertView::resetShown();
}

// ---------------------------------------------------------------- what a sign-out leaves on the device

TEST_F(SessionIdentityTest, AfterSignOutNoFileOfTheDeviceHoldsASecretInClear) {
    namespace fs = std::filesystem;
    const fs::path root = platform::Sandbox::shared().homePath();
    // The store is moved from memory to a folder under the searched root, so that its file is part
    // of the search. It is put back to memory at the end for the tests that follow.
    platform::SecureStore::useFolder(platform::Sandbox::shared().keychainPath());
    ASSERT_FALSE(platform::SecureStore::shared().inMemory());
    // The URL cache and the log are started before the first request, so that both have had the
    // chance to write a secret down.
    MSURLCache::initURLCache();
    MSLog::logIntial();

    // Each secret has its own text, so a hit in the search tells which one was left behind.
    const std::string token = "SESSION-TOKEN-731";
    const std::string digest = "9f86d081884c7d659a2feaa0c55ad015";
    const std::string imPassword = "IM-PASSWORD-731";
    const std::string qqToken = "QQ-ACCESS-TOKEN-1", fbToken = "FB-ACCESS-TOKEN-1";
    const std::string twToken = "TW-ACCESS-TOKEN-1", twSecret = "TW-TOKEN-SECRET-1", wxCode = "WX-AUTH-CODE-1";

    // Sign in through the server, as the phone screen does.
    server().answer("/sport/login", Answer::json({{"code", 0}, {"user_id", 731}, {"xyy", token}, {"nick", "ann"}}));
    server().answer(
        "/sport/get_user_info",
        Answer::json(
            {{"code", 0}, {"info", Json::array({{{"user_id", 731}, {"nick", "ann"}, {"hx_pwd", imPassword}}})}}));
    std::optional<Json> login;
    // The sign-in goes through the HTTP kit and not straight to signIn, so number, digest and
    // token also pass through whatever the kit logs or caches.
    std::make_shared<ZVInHttpKit>()->postForm(
        ZVURL::LOGIN(), {{"phone", "13800000000"}, {"passwd", digest}},
        [&](const MSHttpOperation&, const Json& a) { login = a; }, nullptr);
    ASSERT_TRUE(runUntilTrue([&] { return login.has_value(); }));
    ASSERT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Phone, *login, {"13800000000", digest}));
    // The IM password arrives with the account answer. Signing out before it was stored would
    // leave nothing to clean up, and the search would pass without having tested it.
    ASSERT_TRUE(runUntilTrue(
        [&] { return platform::SecureStore::shared().get(ZVUserInstance::huanPwdItemName(731)).has_value(); }));
    EXPECT_EQ(platform::SecureStore::shared().get("731_xyy"), token);

    // Requests as that user: cached answers, and the third-party sign-ins.
    server().answer("/sport/get_kind_list",
                    Answer::json({{"code", 0}, {"kinds", 3}}).withHeader("Cache-Control", "max-age=600"));
    bool got = false;
    // This answer can be cached because of its header, while the weather request below switches on
    // the kit's local cache. The two together cover both ways of storing an answer.
    std::make_shared<ZVInHttpKit>()->getForm(
        ZVURL::GET_KIND_LIST(), {{"page", 1}}, [&](const MSHttpOperation&, const Json&) { got = true; }, nullptr);
    ASSERT_TRUE(runUntilTrue([&] { return got; }));
    auto weatherKit = std::make_shared<ZVInHttpKit>();
    weatherKit->setUseLocalCache(true);
    weatherKit->setLocalCacheMaxTimeInterval(10800);
    got = false;
    weatherKit->postForm(
        ZVURL::GET_WEATHER(), {{"city", "hz"}}, [&](const MSHttpOperation&, const Json&) { got = true; }, nullptr);
    ASSERT_TRUE(runUntilTrue([&] { return got; }));

    // Code 1 makes the connects fail after the third-party tokens have been sent, so 731 should
    // still be the user who signs out.
    server().answer("/v2/app/account/twitter_connect", Answer::json({{"code", 1}, {"msg", "later"}}));
    server().answer("/user/facebook_connect", Answer::json({{"code", 1}, {"msg", "later"}}));
    server().answer("/4711", Answer::json({{"id", "4711"}, {"name", "Ann"}}));
    // The URL functions give full addresses, while the server is scripted by path, so the base
    // address is cut off the front.
    server().answer(ZVURL::QQ_CONNECT().substr(baseUrl().size()), Answer::json({{"code", 1}, {"msg", "later"}}));
    server().answer(ZVURL::WECHAT_CONNECT().substr(baseUrl().size()), Answer::json({{"code", 1}, {"msg", "later"}}));
    // Shared with the observers, which stay registered until TearDown, when the locals of this
    // test are already gone. The four sign-ins run one after another, so one counter is enough: it
    // must reach 1, 2, 3 and 4 in turn.
    auto finished = std::make_shared<int>(0);
    for (const char* name : {NTF_MGR_TWITTER_LOGIN_FINISHED, NTF_MGR_FACEBOOK_LOGIN_FINISHED,
                             NTF_MGR_QQ_CONNECT_FINISHED, NTF_MGR_WECHAR_CONNECT_FINISHED}) {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, name, [finished](const platform::Notification&) { ++*finished; });
    }
    Twitter::sharedInstance().startWithConsumerKey("CK", "CS");
    ZVUserInstance::accountMgr()->twitterLogin();
    ASSERT_TRUE(TwitterDriver::succeed({"ann", twToken, twSecret, "77"}));
    ASSERT_TRUE(runUntilTrue([&] { return *finished == 1; }));
    ZVUserInstance::accountMgr()->facebookLogin();
    ASSERT_TRUE(FacebookDriver::succeed("4711", fbToken));
    ASSERT_TRUE(runUntilTrue([&] { return *finished == 2; }));
    ZVUserInstance::accountMgr()->QQLogin(nullptr, 3);
    ASSERT_TRUE(QQDriver::deliver(QQDriver::succeedUrl("QOPEN", qqToken)));
    ASSERT_TRUE(runUntilTrue([&] { return *finished == 3; }));
    ZVUserInstance::accountMgr()->wechatLogin(nullptr, 4);
    // The URL takes the full way through the manager, whose handleCode accepts the code only with
    // the state of the pending request.
    ASSERT_TRUE(ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl(wxCode)));
    ASSERT_TRUE(runUntilTrue([&] { return *finished == 4; }));
    // Shows that the tokens really were in use. Without this, the search below could pass simply
    // because they never got into a request.
    EXPECT_EQ(server().lastRequestTo("/v2/app/account/twitter_connect")->field("token"), twToken);
    EXPECT_EQ(server().lastRequestTo("/user/facebook_connect")->field("access_token"), fbToken);

    // Out, through the one sign-out path.
    ASSERT_TRUE(signOutNow(ZVSignOut::Cause::Settings));
    // Writes out what the log and the two preference stores may still hold in memory, so the
    // search sees the final files.
    MSLog::flush();
    UserDefaults::standard().synchronize();
    UserDefaults::appGroup().synchronize();

    std::vector<std::string> secrets = {token, digest, imPassword, qqToken, fbToken, twToken, twSecret, wxCode};
    std::size_t files = 0;
    // These note whether a log, a cache file and the sealed store were met on the way. An empty or
    // misplaced folder would otherwise hold no secret either and let the test pass.
    bool sawLog = false, sawCache = false, sawSealed = false;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string path = entry.path().string();
        sawLog |= path.find("/Log/") != std::string::npos;
        sawCache |= path.find("/MSURLCache/") != std::string::npos;
        sawSealed |= entry.path().filename() == platform::SecureStore::kStoreFileName;
        const std::string bytes = fileBytes(entry.path());
        for (const auto& secret : secrets) {
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in clear in " << path;
            // A secret taken from a form or an address may be stored percent-encoded, so that
            // spelling is searched for too.
            EXPECT_EQ(bytes.find(platform::crypto::percentEncode(secret)), std::string::npos)
                << secret << " in " << path;
        }
    }
    EXPECT_GT(files, 5u);
    EXPECT_TRUE(sawLog) << "the logs were searched";
    EXPECT_TRUE(sawCache) << "the URL cache was searched";
    EXPECT_TRUE(sawSealed) << "the sealed store was searched";

    // And nothing goes out as the old user.
    auto& store = platform::SecureStore::shared();
    // The two items of user 731 must be gone from the store altogether; being sealed is not enough
    // after a sign-out.
    EXPECT_FALSE(store.get("731_xyy"));
    EXPECT_FALSE(store.get(ZVUserInstance::huanPwdItemName(731)));
    // From here the record holds only requests made after the sign-out, so the loop below also
    // catches background requests and not just the probe.
    server().clearRequests();
    auto p = probeNow();
    EXPECT_NE(p.field("client_user_id"), "731");
    EXPECT_NE(p.field("xyy"), token);
    for (const auto& r : server().requests()) {
        EXPECT_NE(r.field("client_user_id"), "731") << r.path;
        EXPECT_NE(r.field("xyy"), token) << r.path;
    }
    platform::SecureStore::useInMemory();
}

}  // namespace identitytest
