/*
 * Runs the sign-in, sign-out, account-binding and QQ-health flows end to end against a local HTTP
 * test server, with driver classes playing the part of the WeChat, QQ, Facebook and Twitter apps.
 * A typical test queues server answers, starts a flow through a manager, lets a driver reply, runs
 * the loop until a notification or callback arrives, and then checks the recorded requests and the
 * stored state. The managers, hubs and kits are process-wide singletons, so the fixture resets
 * them before each test and the loops over case tables do part of that again for each row.
 * Identity is checked from outside: a plain request is sent and its client_user_id and xyy fields
 * show whom the app now speaks for. Answers have to be queued before the step that triggers the
 * request, and recorded requests have to be read before a probe clears them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "account/session/zv_account_manager.h"
#include "account/session/zv_sign_in_session.h"
#include "account/session/zv_sign_out.h"
#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_sport_mgr.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/runtime/application.h"
#include "platform/runtime/device.h"
#include "platform/runtime/json_depth.h"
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

using platform::UserDefaults;
using platform::testing::Answer;
using namespace platform::signin;

namespace {

// Reads the raw bytes in one go, so text can be searched for whatever format the file has. A file
// that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture pointer doubles as the observer key: helpers and tests register notifications under
// `this`, and one removeObserver(this) drops them together.
class SessionWaysTest : public platform::testing::ApiServerTest {
public:
    // For the case tables' set-up steps.
    using ApiServerTest::server;
    using ApiServerTest::setNetworkDown;

protected:
    // The base set-up runs first because baseUrl() is used right after it. The resets are needed
    // since singletons keep their state from one test to the next in the same process.
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        platform::Settings::shared().set("api.host", baseUrl());
        // The Graph host points at the test server too, so the profile request of the Facebook
        // flow is answered and recorded locally.
        platform::Settings::shared().set("facebook.graph_host", baseUrl());
        ZVAccountMgr::resetForTesting();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        UserModel::shareUserModel()->clear();
        ZVSharedMemoryStore::sharedInstance()->clear();
        WechatKit::shared().reset();
        TencentOAuth::resetPending();
        FBLoginManager::resetPending();
        FBAccessToken::setCurrentAccessToken(nullptr);
        Twitter::sharedInstance().reset();
        // WeChat and QQ count as installed from the start, so tests can go straight to the app
        // round trip.
        platform::Application::shared().installApp("weixin");
        QQDriver::installApp();
        // A sign-in fetches the account details by itself. This default answer succeeds with an
        // empty list, so it adds no profile data; tests that need details queue their own answer
        // over it.
        server().answer("/sport/get_user_info", Answer::json({{"code", 0}, {"info", Json::array()}}));
    }
    // Observers go first: their lambdas may refer to locals of the finished test, and the clearing
    // below must not reach them.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        UserModel::shareUserModel()->clear();
        ZVAccountMgr::resetForTesting();
        ApiServerTest::TearDown();
    }

    // The result the next post of `name` carries.
    std::shared_ptr<std::shared_ptr<MSBaseResult>> listen(const char* name) {
        // The outer pointer is shared by the test and the observer, so the slot lives as long as
        // either needs it. The inner one stays null until a post arrives, which is what the
        // waiting loops check. A later post overwrites it, and a post without an MSBaseResult is
        // ignored.
        auto slot = std::make_shared<std::shared_ptr<MSBaseResult>>();
        platform::NotificationCenter::defaultCenter().addObserver(this, name, [slot](const platform::Notification& n) {
            if (auto r = n.objectAs<MSBaseResult>()) *slot = r;
        });
        return slot;
    }

    // Calls signIn directly with a made-up answer, so no login request is involved. The phone
    // number is given only in the credentials and not in the answer. A failed ASSERT leaves just
    // this helper, and the calling test goes on.
    void signInByPhone(std::int64_t uid, const std::string& token) {
        ASSERT_TRUE(
            ZVSignInSession::signIn(ZVSignInSession::Method::Phone,
                                    {{"code", 0}, {"user_id", uid}, {"xyy", token}, {"nick", "ann"}, {"hx_pwd", "HX"}},
                                    {"13800000000", "0123456789abcdef0123456789abcdef"}));
    }

    // Sends one plain request now and answers what it carried.
    platform::testing::RecordedRequest probe() {
        // Clearing first guarantees that the request returned is the one sent here. It also
        // discards what was recorded earlier, so callers look at their own requests before they
        // probe.
        server().clearRequests();
        auto kit = std::make_shared<ZVInHttpKit>();
        bool done = false;
        // Both outcomes end the wait, because only the fields that were sent matter, not how the
        // server answers /probe.
        kit->postForm(
            url("/probe"), Json::object(), [&](const MSHttpOperation&, const Json&) { done = true; },
            [&](const MSHttpOperation&, const std::shared_ptr<MSError>&) { done = true; });
        EXPECT_TRUE(runUntilTrue([&] { return done; }));
        return *server().lastRequestTo("/probe");
    }

    // Lets work that is under way end (it has nothing to report).
    void settled() { EXPECT_TRUE(runUntilAnswered()); }
};

// ---------------------------------------------------------------- WeChat

TEST_F(SessionWaysTest, WechatSignInEndToEndSetsTheIdentityBeforeTheFirstRequest) {
    // The answer names user 731 and a token but no nickname; these two values are what later
    // requests have to carry.
    server().answer("/zv_auth/open_wechat_connect_v2",
                    Answer::json({{"code", 0}, {"user_id", 731}, {"xyy", "T731"}, {"phone", "139"}}));
    auto result = listen(NTF_MGR_WECHAR_CONNECT_FINISHED);
    // With no block passed, the result can be seen only through the notification. The 7 is a
    // caller's mark that has to come back as the result's mid.
    ZVUserInstance::accountMgr()->wechatLogin(nullptr, 7);
    EXPECT_EQ(UserDefaults::standard().stringForKey("wx_callback_type"), "wx_login");
    auto request = WechatDriver::pendingRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->scope, "snsapi_userinfo");
    EXPECT_EQ(request->state.size(), 32u) << "a random state";

    // An answer with another state is not ours.
    EXPECT_TRUE(ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl("CODE", std::string("forged"))));
    // Built without an explicit state, unlike the forged one above. Both URLs are reported as
    // handled, so the return value does not tell whether the sign-in went on.
    const std::string good = WechatDriver::succeedUrl("CODE");
    EXPECT_TRUE(ZVUserInstance::wechatMgr()->handleOpenURL(good));
    ASSERT_TRUE(runUntilTrue([&] { return *result != nullptr; }));
    ASSERT_TRUE((*result)->success);
    EXPECT_EQ((*result)->mid, 7);
    auto connect = server().requestsTo("/zv_auth/open_wechat_connect_v2");
    // Exactly one connect request, although two URLs were delivered by now: the forged answer
    // caused no traffic.
    ASSERT_EQ(connect.size(), 1u);
    EXPECT_EQ(connect[0].field("code"), "CODE");

    // Saved before the slot is emptied below, because the sign-in at the end needs this data.
    const Json answer = (*result)->data;
    // A replayed answer is used once only.
    *result = nullptr;
    ZVUserInstance::wechatMgr()->handleOpenURL(good);
    // Lets any request the replay might have started finish, so the null result and the count of 1
    // are not just read too early.
    settled();
    EXPECT_EQ(*result, nullptr);
    EXPECT_EQ(server().requestCount("/zv_auth/open_wechat_connect_v2"), 1u);

    // The connect step delivered the server's answer; passing it to signIn is what establishes the
    // identity checked from here on.
    ASSERT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Social, answer));
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), 731);
    // Nothing in the test asks for this request: signIn starts it. Its fields show that the id and
    // token were in place before it was built.
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/sport/get_user_info") == 1; }));
    auto info = *server().lastRequestTo("/sport/get_user_info");
    EXPECT_EQ(info.field("client_user_id"), "731");
    EXPECT_EQ(info.field("xyy"), "T731");
}

TEST_F(SessionWaysTest, UnsuccessfulAuthorisationsEndWithAFailureResult) {
    // One row for each way an authorisation can end badly, run through WeChat or QQ according to
    // the flag.
    struct Case {
        const char* name;
        bool wechat;
        std::function<std::string()> url;
        // The code expected from httpError(). The two services differ on a missing network: WeChat
        // reports it with the same code as a refusal, while QQ has MSHttpCodeNetUnreachable for
        // it.
        std::int64_t code;
    } cases[] = {
        {"wechat cancel", true, &WechatDriver::cancelUrl, MSHttpCodeCancelled},
        {"wechat refused", true, &WechatDriver::failUrl, MSHttpCodeServerRefused},
        {"wechat no network", true, &WechatDriver::noNetworkUrl, MSHttpCodeServerRefused},
        {"qq cancel", false, &QQDriver::cancelUrl, MSHttpCodeCancelled},
        {"qq refused", false, &QQDriver::failUrl, MSHttpCodeServerRefused},
        {"qq no network", false, &QQDriver::noNetworkUrl, MSHttpCodeNetUnreachable},
    };
    for (const auto& c : cases) {
        auto result = listen(c.wechat ? NTF_MGR_WECHAR_CONNECT_FINISHED : NTF_MGR_QQ_CONNECT_FINISHED);
        std::shared_ptr<MSBaseResult> viaBlock;
        // Captures a local of this loop round by reference, which works because the block is
        // called before the round ends.
        auto block = [&](const std::shared_ptr<MSBaseResult>& r) { viaBlock = r; };
        if (c.wechat) {
            ZVUserInstance::accountMgr()->wechatLogin(block, 3);
            // The WeChat answer goes in through the manager's URL handler, whereas the QQ one
            // below is handed over by the driver.
            ZVUserInstance::wechatMgr()->handleOpenURL(c.url());
        } else {
            ZVUserInstance::accountMgr()->QQLogin(block, 3);
            EXPECT_EQ(UserDefaults::standard().stringForKey("qq_callback_type"), "qq_login");
            QQDriver::deliver(c.url());
        }
        // No loop is run before this check, so the failure has to be posted during the delivery of
        // the URL itself.
        ASSERT_TRUE(*result) << c.name;
        // Compares pointers: the block and the notification must receive the same result object,
        // not two equal ones.
        EXPECT_EQ(viaBlock, *result) << c.name;
        EXPECT_FALSE((*result)->success) << c.name;
        EXPECT_EQ((*result)->httpError(), c.code) << c.name;
        EXPECT_EQ((*result)->mid, 3) << c.name;
        // Without this, the next row for the same service would still fill this row's slot as
        // well.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    }
    // Authorisations that fail end inside the app; across all six rows not one request reaches the
    // server.
    EXPECT_EQ(server().requestCount(), 0u);
}

// ---------------------------------------------------------------- QQ

TEST_F(SessionWaysTest, QQSignInEndToEnd) {
    // Queued before the login starts, as the connect request follows directly from the driver's
    // answer.
    server().answer("/zv_auth/qq_connect_v2", Answer::json({{"code", 0}, {"user_id", 812}, {"xyy", "T812"}}));
    auto result = listen(NTF_MGR_QQ_CONNECT_FINISHED);
    ZVUserInstance::accountMgr()->QQLogin(nullptr, 2);
    auto oauth = TencentOAuth::pending();
    ASSERT_TRUE(oauth);
    // The vector comparison also fixes the order of the permissions, not just which ones are asked
    // for.
    EXPECT_EQ(oauth->permissions(), (std::vector<std::string>{"get_user_info", "get_simple_userinfo", "add_share"}));
    EXPECT_FALSE(oauth->authorizedInSafari());
    // The open id and token given here are expected unchanged as open_id and access_token in the
    // connect request.
    ASSERT_TRUE(QQDriver::deliver(QQDriver::succeedUrl("OPENQ", "TOKQ")));
    ASSERT_TRUE(runUntilTrue([&] { return *result != nullptr; }));
    ASSERT_TRUE((*result)->success);
    auto connect = *server().lastRequestTo("/zv_auth/qq_connect_v2");
    EXPECT_EQ(connect.field("open_id"), "OPENQ");
    EXPECT_EQ(connect.field("access_token"), "TOKQ");
    EXPECT_EQ(server().requestCount("/sport/upload_step_info_qq"), 0u) << "nobody was signed in";

    // The token is then filed under the user id, so 812 gives the item name 812_xyy.
    ASSERT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Social, (*result)->data));
    EXPECT_EQ(platform::SecureStore::shared().get("812_xyy"), "T812");
    auto p = probe();
    EXPECT_EQ(p.field("client_user_id"), "812");
    EXPECT_EQ(p.field("xyy"), "T812");
}

TEST_F(SessionWaysTest, ConnectAnswerWithoutAUserIsAFailure) {
    // A code of 0 alone is not success: the answer has a token but lacks user_id, so the connect
    // has to end as a failure.
    server().answer("/zv_auth/open_wechat_connect_v2", Answer::json({{"code", 0}, {"xyy", "T0"}}));
    auto result = listen(NTF_MGR_WECHAR_CONNECT_FINISHED);
    ZVUserInstance::accountMgr()->wechatLogin(nullptr, 1);
    ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl("C"));
    ASSERT_TRUE(runUntilTrue([&] { return *result != nullptr; }));
    EXPECT_FALSE((*result)->success);

    // Whatever sign-in method hands in such an answer, nobody is signed in.
    for (const Json& id : {Json(), Json(0), Json("0"), Json("abc"), Json(-5), Json(3.5)}) {
        Json answer = {{"code", 0}, {"xyy", "T"}};
        // A null entry means the key is left out entirely. The other rows put in zero as number
        // and as text, plain text, a negative number and a fraction, none of which is a usable
        // user id.
        if (!id.is_null()) answer["user_id"] = id;
        EXPECT_FALSE(ZVSignInSession::signIn(ZVSignInSession::Method::Phone, answer)) << id.dump();
        EXPECT_FALSE(ZVAppInstance::hasLogin()) << id.dump();
        // The flag must not even be written: a rejected answer leaves the stored state as it was,
        // instead of setting it to "no".
        EXPECT_FALSE(UserDefaults::standard().contains("islogin")) << id.dump();
        EXPECT_TRUE(UserModel::shareUserModel()->userID.is_null()) << id.dump();
    }
    // A user without a usable session token is no sign-in either.
    for (const Json& xyy : {Json(), Json(""), Json(5), Json::array({"T"})}) {
        Json answer = {{"code", 0}, {"user_id", 12}};
        // As above, null stands for a missing key. The rest are an empty text, a number and an
        // array, so a token of the wrong type is refused too.
        if (!xyy.is_null()) answer["xyy"] = xyy;
        // Each of the four bad tokens is tried with five methods, 20 calls in total, because the
        // check must not depend on how the user came in.
        for (auto method :
             {ZVSignInSession::Method::Phone, ZVSignInSession::Method::Registration, ZVSignInSession::Method::Social,
              ZVSignInSession::Method::Connect, ZVSignInSession::Method::AutoLaunch}) {
            EXPECT_FALSE(ZVSignInSession::signIn(method, answer)) << xyy.dump();
            EXPECT_FALSE(ZVAppInstance::hasLogin()) << xyy.dump();
            EXPECT_TRUE(UserModel::shareUserModel()->userID.is_null()) << xyy.dump();
        }
    }
}

// ---------------------------------------------------------------- phone, secrets

TEST_F(SessionWaysTest, PhoneSignInKeepsSecretsOnlyInTheCredentialStore) {
    // Planted so that its removal can be observed: signing in as a real user has to drop the
    // stored device user.
    UserDefaults::standard().setInteger("mydeviceuserid", 5001);
    signInByPhone(731, "T731");
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.stringForKey("islogin"), "yes");
    EXPECT_FALSE(d.contains("mydeviceuserid"));
    EXPECT_EQ(d.integerForKey("user_id"), 731);
    // The saved profile is a copy without the secret fields: nick is kept, while xyy and hx_pwd
    // from the same answer are left out.
    auto stored = d.dictionaryForKey("myusermodel");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["nick"], "ann");
    EXPECT_FALSE(stored->contains("xyy"));
    EXPECT_FALSE(stored->contains("hx_pwd"));
    auto& store = platform::SecureStore::shared();
    EXPECT_EQ(store.get("731_xyy"), "T731");
    // The password digest has one fixed item name, unlike the token, whose name contains the user
    // id.
    EXPECT_EQ(store.get("user_password"), "0123456789abcdef0123456789abcdef");
    // The sign-in answer has no phone, so this value can only come from the credentials passed
    // along with it.
    EXPECT_EQ(UserModel::shareUserModel()->phone, "13800000000");

    // The account answer's messaging password goes to the store as well.
    server().answer(
        "/sport/get_user_info",
        Answer::json({{"code", 0}, {"info", Json::array({{{"user_id", 731}, {"nick", "ann"}, {"hx_pwd", "HXPW"}}})}}));
    // Requests the account details again, now that the answer with HXPW is queued.
    ZVUserInstance::accountMgr()->setNeedGetUserInfo();
    ASSERT_TRUE(runUntilTrue([] { return ZVUserInstance::getHuanPwd().has_value(); }));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), "HXPW");
    // Both stores are written out before their files are read. Otherwise a secret still held in
    // memory would go unnoticed in the search below.
    d.synchronize();
    ZVUserInstance::sharedUserPreference()->save();
    for (const auto& file : {d.filePath(), ZVUserInstance::sharedUserPreference()->path()}) {
        const std::string text = readFile(file);
        for (const char* secret : {"T731", "HXPW", "0123456789abcdef0123456789abcdef"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << file;
    }
}

TEST_F(SessionWaysTest, PlainSecretsOfOlderVersionsMoveIntoTheCredentialStore) {
    // Lays out storage as an older installation left it. The token is there twice, under its own
    // key and inside the saved profile, and both copies have to go.
    auto& d = UserDefaults::standard();
    d.setString("user_password", "ffffffffffffffffffffffffffffffff");
    d.setString("731_xyy", "OLDTOKEN");
    d.setString("islogin", "yes");
    d.setDictionary("myusermodel", {{"user_id", 731}, {"nick", "ann"}, {"xyy", "OLDTOKEN"}});
    {
        // The preferences file of user 731 is filled through a handle that lives only in this
        // block, so it is saved and released before the launch code runs.
        auto pref =
            MSPreference::initWithPath(platform::Sandbox::shared().documentsPath() + "zelvo_user_preference_731");
        // The messaging password also has two places, its own key and the hx_pwd field of the
        // saved account.
        pref->setObject(Json("OLDHX"), "HUANXIN_PASSWORD_KEY");
        pref->setObject(Json{{"user_id", 731}, {"hx_pwd", "OLDHX"}}, "ACCOUNT_KEY");
        pref->save();
    }
    // A stored profile is enough for SignedIn; no login request is needed, unlike the automatic
    // sign-in further down.
    EXPECT_EQ(ZVSignInSession::restoreAtLaunch(), ZVSignInSession::LaunchOutcome::SignedIn);
    auto& store = platform::SecureStore::shared();
    EXPECT_EQ(store.get("user_password"), "ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(store.get("731_xyy"), "OLDTOKEN");
    EXPECT_EQ(store.get(ZVUserInstance::huanPwdItemName(731)), "OLDHX");
    // The values are moved, not copied: after the restore the old keys no longer exist.
    EXPECT_FALSE(d.contains("user_password"));
    EXPECT_FALSE(d.contains("731_xyy"));
    // Flushes the removals, so that the file check below sees the state after the move and not the
    // planted one.
    d.synchronize();
    for (const auto& file : {d.filePath(), platform::Sandbox::shared().documentsPath() + "zelvo_user_preference_731"}) {
        const std::string text = readFile(file);
        EXPECT_EQ(text.find("OLDTOKEN"), std::string::npos) << file;
        EXPECT_EQ(text.find("OLDHX"), std::string::npos) << file;
    }
    // Still signed in, and the requests use the moved token.
    EXPECT_EQ(ZVAppInstance::userId(), 731);
    // Confirms that the token is also in use, not merely stored, after its move.
    auto p = probe();
    EXPECT_EQ(p.field("client_user_id"), "731");
    EXPECT_EQ(p.field("xyy"), "OLDTOKEN");
}

// ---------------------------------------------------------------- launch

TEST_F(SessionWaysTest, AutomaticSignInAtLaunch) {
    auto& d = UserDefaults::standard();
    // The flag and the saved credentials are there but no saved profile, which is the combination
    // that makes the launch send a login request.
    d.setString("islogin", "yes");
    ZVTools::saveLoginAccount("13800000000", "0123456789abcdef0123456789abcdef");
    server().answer("/sport/login", Answer::json({{"code", 0}, {"user_id", 900}, {"xyy", "T900"}, {"nick", "bo"}}));
    std::optional<bool> done;
    // Returns as soon as the request is sent; whether it worked is known only when the callback
    // sets done. Hence the optional, which tells "not yet" from false.
    EXPECT_EQ(ZVSignInSession::restoreAtLaunch([&](bool ok) { done = ok; }),
              ZVSignInSession::LaunchOutcome::AutoSignInSent);
    ASSERT_TRUE(runUntilTrue([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    auto login = *server().lastRequestTo("/sport/login");
    EXPECT_EQ(login.field("phone"), "13800000000");
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), 900);
    // The login answer carries no phone, so the number is taken over from the saved account.
    EXPECT_EQ(UserModel::shareUserModel()->phone, "13800000000");
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/sport/get_user_info") == 1; }));
    EXPECT_EQ(server().lastRequestTo("/sport/get_user_info")->field("xyy"), "T900");

    // Two ways to fail: a refusal with a non-zero code, and a code of 0 without user_id, which
    // counts as a failed login as well.
    struct Case {
        const char* name;
        Answer answer;
    } failures[] = {
        {"refused", Answer::json({{"code", 3}, {"msg", "bad password"}})},
        {"no user", Answer::json({{"code", 0}, {"xyy", "T"}})},
    };
    for (auto& c : failures) {
        // Brings back the starting point, since the round before left a sign-in or a sign-out
        // behind. The saved profile must go, or the launch would restore it instead of asking the
        // server.
        d.setString("islogin", "yes");
        d.remove("myusermodel");
        ZVAppInstance::removeLogin();
        server().answer("/sport/login", c.answer);
        ZVTools::saveLoginAccount("13800000000", "0123456789abcdef0123456789abcdef");
        // Emptied so that the wait below cannot end on the answer of the previous launch.
        done.reset();
        ZVSignInSession::restoreAtLaunch([&](bool ok) { done = ok; });
        ASSERT_TRUE(runUntilTrue([&] { return done.has_value(); })) << c.name;
        EXPECT_FALSE(*done) << c.name;
        EXPECT_EQ(d.stringForKey("islogin"), "no") << c.name;
        // Signed out: the refused digest is not tried again.
        EXPECT_TRUE(ZVTools::isEmpty(ZVTools::getLoginPassword())) << c.name;
    }
}

TEST_F(SessionWaysTest, LaunchWithoutStoredAccountBecomesTheDeviceUser) {
    auto& d = UserDefaults::standard();
    platform::Device::current().machine = "iPhone7,2";  // a phone keeps its device user
    // The flag claims a login, yet there is neither a profile nor saved credentials to back it.
    d.setString("islogin", "yes");
    // The device user id lives in the app group's defaults, which are separate from the standard
    // ones used for the flag.
    UserDefaults::appGroup().setInteger("device_userid", 4242);
    EXPECT_EQ(ZVSignInSession::restoreAtLaunch(), ZVSignInSession::LaunchOutcome::DeviceUser);
    // The misleading flag is corrected as part of the launch.
    EXPECT_EQ(d.stringForKey("islogin"), "no");
    EXPECT_EQ(UserModel::shareUserModel()->userID, 4242);
    // Waits for running work, so a login request sent with some delay would be counted too.
    settled();
    EXPECT_EQ(server().requestCount("/sport/login"), 0u);
}

// ---------------------------------------------------------------- Facebook and Twitter

TEST_F(SessionWaysTest, FacebookSignIn) {
    // The profile is requested under the Facebook user id, so the path is /4711 for the user the
    // driver reports.
    server().answer("/4711", Answer::json({{"id", "4711"}, {"name", "Ann"}, {"email", "a@b.c"}}));
    server().answer("/user/facebook_connect", Answer::json({{"code", 0}, {"user_id", 950}, {"xyy", "T950"}}));
    // Counts network-error notices across the whole table. It is shared with the observer, which
    // stays registered through all rows.
    auto netErrors = std::make_shared<int>(0);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, MS_HTTP_NET_ERROR_NOTIFY, [netErrors](const platform::Notification&) { ++*netErrors; });

    // Whether the app is installed decides native or web login. The last column is the number of
    // network-error notices: none for success or a cancel, one for the other two failures.
    struct Case {
        const char* name;
        bool installed;
        std::function<bool()> close;
        bool success;
        std::int64_t code;
        int netNotices;
    } cases[] = {
        {"signed in, web dialog", false, [] { return FacebookDriver::succeed("4711", "FBT"); }, true, 0, 0},
        {"signed in, native", true, [] { return FacebookDriver::succeed("4711", "FBT"); }, true, 0, 0},
        {"cancelled", true, &FacebookDriver::cancel, false, MSHttpCodeCancelled, 0},
        {"failed", false, [] { return FacebookDriver::fail(); }, false, 304, 1},
        {"no network", false, &FacebookDriver::noNetwork, false, -1009, 1},
    };
    for (const auto& c : cases) {
        *netErrors = 0;
        server().clearRequests();
        // Set in both directions, because the previous row may have left the app installed or
        // removed.
        if (c.installed) platform::Application::shared().installApp("fb");
        else platform::Application::shared().uninstallApp("fb");
        auto result = listen(NTF_MGR_FACEBOOK_LOGIN_FINISHED);
        ZVUserInstance::accountMgr()->facebookLogin();
        // Taking the pending login out lets the test inspect it, but the driver would then find
        // nothing to answer.
        auto pending = FBLoginManager::takePending();
        ASSERT_TRUE(pending) << c.name;
        EXPECT_EQ(pending->behavior, c.installed ? FBLoginBehavior::Native : FBLoginBehavior::Web) << c.name;
        EXPECT_EQ(pending->permissions, std::vector<std::string>{"publish_pages"});
        FBLoginManager manager;  // reopen the same dialog for the driver
        manager.loginBehavior = pending->behavior;
        // The original handler is passed on, so the driver's answer still reaches the code that
        // started the login.
        manager.logInWithPublishPermissions(pending->permissions, pending->handler);
        ASSERT_TRUE(c.close()) << c.name;
        ASSERT_TRUE(runUntilTrue([&] { return *result != nullptr; })) << c.name;
        EXPECT_EQ((*result)->success, c.success) << c.name;
        // The error is read only for failed rows; a successful result need not have one.
        if (!c.success) { EXPECT_EQ((*result)->error->code, c.code) << c.name; }
        EXPECT_EQ(*netErrors, c.netNotices) << c.name;
        if (c.success) {
            auto form = *server().lastRequestTo("/user/facebook_connect");
            EXPECT_EQ(form.field("facebook_uid"), "4711");
            EXPECT_EQ(form.field("access_token"), "FBT");
            EXPECT_FALSE(form.field("user_id")) << "no user id is stored";
            EXPECT_TRUE(form.field("device_id"));
        }
        // Removes by name to keep the counter observer, which is registered under the same `this`,
        // alive for the next row.
        platform::NotificationCenter::defaultCenter().removeObserver(this, NTF_MGR_FACEBOOK_LOGIN_FINISHED);
    }
    // A successful connect signs in like every other method.
    ASSERT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Connect, {{"user_id", 950}, {"xyy", "T950"}}));
    EXPECT_EQ(probe().field("xyy"), "T950");
}

TEST_F(SessionWaysTest, TwitterSignIn) {
    // The fixture reset this instance, so the consumer key pair has to be set again for this test.
    Twitter::sharedInstance().startWithConsumerKey("CK", "CS");
    server().answer("/v2/app/account/twitter_connect", Answer::json({{"code", 0}, {"user_id", 960}, {"xyy", "T960"}}));
    // Sets a current user id without signing in, which is why the connect form carries user_id
    // 5001. In the Facebook test no id is stored and the field is absent.
    ZVAppInstance::setUserId(Json(5001));
    auto result = listen(NTF_MGR_TWITTER_LOGIN_FINISHED);
    ZVUserInstance::accountMgr()->twitterLogin();
    ASSERT_TRUE(TwitterDriver::succeed({"ann", "TOK", "SEC", "77"}));
    ASSERT_TRUE(runUntilTrue([&] { return *result != nullptr; }));
    EXPECT_TRUE((*result)->success);
    auto form = *server().lastRequestTo("/v2/app/account/twitter_connect");
    EXPECT_EQ(form.field("name"), "ann");
    EXPECT_EQ(form.field("token"), "TOK");
    EXPECT_EQ(form.field("secret"), "SEC");
    EXPECT_EQ(form.field("twitter_id"), "77");
    EXPECT_EQ(form.field("user_id"), "5001");
    // The auth field is itself a JSON text inside the form, so it is parsed before its header
    // entry can be looked up.
    Json auth = platform::parseJson(form.field("auth").value_or(""));
    ASSERT_TRUE(auth.is_object());
    EXPECT_TRUE(auth.contains("X-Verify-Credentials-Authorization"));

    struct Case {
        const char* name;
        std::function<bool()> close;
        Answer connect;
        // Zero means the failure carries no HTTP error: a cancelled or unreachable dialog ends
        // without one, and only the server's refusal sets it.
        std::int64_t httpError;
    } failures[] = {
        {"cancelled", &TwitterDriver::cancel, Answer::json({{"code", 0}}), 0},
        {"no network", &TwitterDriver::noNetwork, Answer::json({{"code", 0}}), 0},
        {"server refuses",
         [] {
             return TwitterDriver::succeed({"ann", "TOK", "SEC", "77"});
         },
         Answer::json({{"code", 7}, {"msg", "nope"}}), MSHttpCodeServerRefused},
    };
    for (auto& c : failures) {
        server().answer("/v2/app/account/twitter_connect", c.connect);
        *result = nullptr;
        ZVUserInstance::accountMgr()->twitterLogin();
        ASSERT_TRUE(c.close()) << c.name;
        ASSERT_TRUE(runUntilTrue([&] { return *result != nullptr; })) << c.name;
        EXPECT_FALSE((*result)->success) << c.name;
        EXPECT_EQ((*result)->httpError(), c.httpError) << c.name;
        // The server's msg is passed on to the caller; error is read only in the row that has one.
        if (c.httpError) { EXPECT_EQ((*result)->error->msg, "nope"); }
    }
}

// ---------------------------------------------------------------- sign-out

TEST_F(SessionWaysTest, NoRequestCarriesTheSignedOutUserAfterAnySignOutCause) {
    using R = ZVSignOut::Cause;
    // The id the server gives this device after a sign-out, for the causes that ask for it.
    server().answer("/sport/get_user_id_by_device", Answer::json({{"code", 0}, {"user_id", 5001}}));
    for (R cause : {R::InternationalSettings, R::Settings, R::Binding, R::SessionExpired, R::AccountSwitch}) {
        SCOPED_TRACE(static_cast<int>(cause));
        server().clearRequests();
        // Signs in anew for each cause, because the round before ended signed out.
        signInByPhone(731, "T731");
        // The default account answer brings no messaging password, so one is planted here for the
        // sign-out to remove.
        platform::SecureStore::shared().set(ZVUserInstance::huanPwdItemName(731), "HX731");
        auto result = listen(ZVAccountMgr::kLogoutNotification);
        // Records the state at the moment of the notice. Checking after the wait could not tell
        // whether the identity was cleared before or after observers were told.
        bool loggedOutBeforeNotice = false;
        platform::NotificationCenter::defaultCenter().addObserver(
            this, ZVAccountMgr::kLogoutNotification, [&](const platform::Notification&) {
                loggedOutBeforeNotice = !ZVAppInstance::hasLogin() && UserModel::shareUserModel()->userID.is_null();
            });
        // Lies a minute ahead, so it would still be waiting if the sign-out did not cancel it.
        platform::Application::shared().scheduleLocalNotification(
            {platform::now() + 60, "run", "", "", 0, nullptr, ""});
        std::optional<std::pair<bool, std::optional<std::int64_t>>> ended;
        ZVSignOut::signOut(cause, [&](bool out, std::optional<std::int64_t> id) { ended.emplace(out, id); });
        // Checked before the loop runs again: scheduled notifications are cancelled inside signOut
        // itself, without waiting for the server.
        EXPECT_TRUE(platform::Application::shared().scheduledLocalNotifications().empty());
        ASSERT_TRUE(runUntilTrue([&] { return ended.has_value(); }));
        EXPECT_TRUE(ended->first);
        ASSERT_TRUE(*result);
        EXPECT_TRUE((*result)->success);
        EXPECT_EQ((*result)->mid, 1);
        EXPECT_TRUE(loggedOutBeforeNotice) << "observers of the notice see the signed-out state";
        EXPECT_EQ(server().lastRequestTo("/sport/logout")->field("user_id"), "731");
        // The order matters here: the logout request has to be built while the old id and token
        // still exist, and only then may they be wiped.
        EXPECT_EQ(server().lastRequestTo("/sport/logout")->field("xyy"), "T731") << "sent as the user who leaves";
        EXPECT_FALSE(ZVAppInstance::hasLogin());

        auto& d = UserDefaults::standard();
        auto& store = platform::SecureStore::shared();
        EXPECT_EQ(d.stringForKey("islogin"), "no");
        EXPECT_FALSE(d.contains("myusermodel"));
        EXPECT_FALSE(store.get("731_xyy")) << "the session token is forgotten";
        EXPECT_FALSE(store.get(ZVUserInstance::huanPwdItemName(731))) << "so is the messaging password";
        EXPECT_FALSE(store.get("user_password"));
        EXPECT_TRUE(UserModel::shareUserModel()->nick.is_null()) << "the whole profile is cleared";
        // Binding and account switch do not ask for a device user, so they end without any user
        // id; the other three causes fall back to 5001.
        const bool asksDevice = cause != R::Binding && cause != R::AccountSwitch;
        if (asksDevice) {
            EXPECT_EQ(ended->second, 5001);
            EXPECT_EQ(d.integerForKey("mydeviceuserid"), 5001);
            EXPECT_EQ(UserModel::shareUserModel()->userID, 5001);
            auto device = *server().lastRequestTo("/sport/get_user_id_by_device");
            // Already sent without an identity, so the departed user does not leak into the very
            // next request.
            EXPECT_FALSE(device.field("client_user_id"));
            EXPECT_FALSE(device.field("xyy"));
            for (const char* field : {"device_id", "idfa", "phone_type", "os"})
                EXPECT_TRUE(device.field(field)) << field;
        } else {
            EXPECT_FALSE(ended->second);
            EXPECT_EQ(server().requestCount("/sport/get_user_id_by_device"), 0u);
            EXPECT_TRUE(UserModel::shareUserModel()->userID.is_null());
        }

        auto p = probe();
        // Only inequality is checked, since what is correct depends on the cause. An absent field
        // also differs from "731".
        EXPECT_NE(p.field("client_user_id"), "731");
        EXPECT_NE(p.field("xyy"), "T731");
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    }
}

TEST_F(SessionWaysTest, SignOutOfflineStillForgetsTheUser) {
    using R = ZVSignOut::Cause;
    struct Case {
        const char* name;
        R cause;
        // Prepares the row's fault and receives the fixture, which is why the fixture makes server
        // and setNetworkDown public.
        std::function<void(SessionWaysTest&)> arrange;
        bool signedOut;
    };
    // The answer and the cause decide together. Code 9 keeps the user when the cause is Settings
    // but not when it is SessionExpired, and code 4004 counts as a completed sign-out.
    const std::vector<Case> cases = {
        {"no network", R::Settings, [](SessionWaysTest& t) { t.setNetworkDown(); }, true},
        {"session already expired", R::InternationalSettings,
         [](SessionWaysTest& t) {
             t.server().answer("/sport/logout", Answer::json({{"code", 4004}}));
         },
         true},
        {"refused by the server", R::Settings,
         [](SessionWaysTest& t) {
             t.server().answer("/sport/logout", Answer::json({{"code", 9}, {"msg", "no"}}));
         },
         false},
        {"refused, but the session expired", R::SessionExpired,
         [](SessionWaysTest& t) {
             t.server().answer("/sport/logout", Answer::json({{"code", 9}}));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the offline state a previous row may have left.
        setNetworkUp();
        server().clearAnswers();
        // clearAnswers also dropped the fixture's default, which the sign-in below relies on, so
        // it is queued again.
        server().answer("/sport/get_user_info", Answer::json({{"code", 0}, {"info", Json::array()}}));
        signInByPhone(731, "T731");
        // Comes after the sign-in, so the fault hits only the logout.
        c.arrange(*this);
        std::optional<bool> out;
        ZVSignOut::signOut(c.cause, [&](bool o, std::optional<std::int64_t>) { out = o; });
        ASSERT_TRUE(runUntilTrue([&] { return out.has_value(); }));
        EXPECT_EQ(*out, c.signedOut);
        EXPECT_EQ(ZVAppInstance::hasLogin(), !c.signedOut);
        EXPECT_EQ(platform::SecureStore::shared().get("731_xyy").has_value(), !c.signedOut);
        // The probe has to reach the server to be recorded, also in the row that went offline.
        setNetworkUp();
        // The comparison gives true only if the probe carries exactly T731, so a single line
        // covers both outcomes: still the old token when refused, anything else when signed out.
        EXPECT_EQ(probe().field("xyy") == std::optional<std::string>("T731"), !c.signedOut);
    }
}

TEST_F(SessionWaysTest, TheLogoutEndpointAloneLeavesNoOldIdentityBehind) {
    signInByPhone(731, "T731");
    bool done = false;
    platform::NotificationCenter::defaultCenter().addObserver(this, "NTF_HTTP_LOGOUT",
                                                              [&](const platform::Notification&) { done = true; });
    // Calls the endpoint directly, bypassing ZVSignOut and its clean-up. The manager is a
    // temporary that is gone after this statement, so the request and its handling must not depend
    // on it.
    ZVSportMgr().logoutOfMid(1, {{"user_id", "731"}});
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    EXPECT_FALSE(ZVAppInstance::hasLogin());
    auto p = probe();
    // Both fields are absent altogether, as no device user is looked up on this path.
    EXPECT_FALSE(p.field("client_user_id"));
    EXPECT_FALSE(p.field("xyy"));
}

TEST_F(SessionWaysTest, FailedLogoutKeepsTheUserSignedIn) {
    signInByPhone(731, "T731");
    // A non-zero code without any other cause to leave: the session is still valid on the server,
    // so the local one has to stay.
    server().answer("/sport/logout", Answer::json({{"code", 9}, {"msg", "no"}}));
    auto result = listen(ZVAccountMgr::kLogoutNotification);
    ZVUserInstance::accountMgr()->logout();
    ASSERT_TRUE(runUntilTrue([&] { return *result != nullptr; }));
    EXPECT_FALSE((*result)->success);
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    // The token is still sent, so the failed attempt did not wipe the identity in advance.
    EXPECT_EQ(probe().field("xyy"), "T731");
}

// ---------------------------------------------------------------- binding

TEST_F(SessionWaysTest, WechatBindMeetingAnotherAccountStoresItsTokenAndChecksTheMerge) {
    signInByPhone(731, "T731");
    // Code 2 together with a different user id: the WeChat account already belongs to user 888,
    // while 731 is signed in.
    server().answer("/zv_auth/open_wechat_bind_v2", Answer::json({{"code", 2}, {"user_id", 888}, {"xyy", "T888"}}));
    server().answer("/bind/check_bind", Answer::json({{"code", 0}, {"can_merge", 1}}));
    // Binding reports under the WECHAT name, while the sign-in tests above listen to the one
    // spelled WECHAR; exchanging them would make the wait time out.
    auto result = listen(NTF_MGR_WECHAT_CONNECT_FINISHED);
    auto merge = std::make_shared<Json>();
    platform::NotificationCenter::defaultCenter().addObserver(this, NTF_MGR_CHECK_MERGE_FINISHED,
                                                              [merge](const platform::Notification& n) {
                                                                  // This notice carries a plain JSON value and not an
                                                                  // MSBaseResult, so the listen helper would ignore
                                                                  // it.
                                                                  if (auto j = n.valueAs<Json>()) *merge = *j;
                                                              });
    auto mgr = ZVUserInstance::accountMgr();
    mgr->wechatBind(nullptr, 4);
    EXPECT_EQ(UserDefaults::standard().stringForKey("wx_callback_type"), "wx_bind");
    ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl("BC"));
    ASSERT_TRUE(runUntilTrue([&] { return *result != nullptr; }));
    EXPECT_EQ((*result)->event, NTF_MGR_EVENT_CHECK_MERGE);
    EXPECT_EQ((*result)->mid, 4);
    // The other account's token is kept under its own id, next to 731_xyy, and does not replace
    // the current user's.
    EXPECT_EQ(platform::SecureStore::shared().get("888_xyy"), "T888");
    // A is the user who is signed in and B the one met through WeChat; the notice and the
    // check_bind request keep the same order.
    EXPECT_EQ(mgr->userIdA, 731);
    EXPECT_EQ(mgr->userIdB, 888);
    EXPECT_EQ((*merge)["uid_a"], 731);
    EXPECT_EQ((*merge)["uid_b"], 888);
    auto check = *server().lastRequestTo("/bind/check_bind");
    EXPECT_EQ(check.field("user_id_a"), "731");
    EXPECT_EQ(check.field("user_id_b"), "888");
    // Who is signed in did not change.
    EXPECT_EQ(probe().field("client_user_id"), "731");
}

TEST_F(SessionWaysTest, OldUserIdIsReportedOnceSuccessfully) {
    signInByPhone(731, "T731");
    auto mgr = ZVUserInstance::accountMgr();
    // No old id is stored yet, so this call has nothing to report and sends nothing.
    mgr->checkAndReportOldUserID();
    settled();
    EXPECT_EQ(server().requestCount("/data_import/from_devide_to_combine"), 0u);

    UserDefaults::standard().setInteger("ACCOUNT_OLD_USERID", 12);
    // Only the first report is refused; later ones get the server's ordinary answer.
    server().answerOnce("/data_import/from_devide_to_combine", Answer::json({{"code", 5}}));
    mgr->checkAndReportOldUserID();
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/data_import/from_devide_to_combine") == 1; }));
    // The request being recorded does not mean its answer was handled, so this waits before
    // reading the flag.
    settled();
    EXPECT_FALSE(UserDefaults::standard().boolForKey("IS_ACCOUNT_OLD_USERID_REPORT"));
    // The flag is still unset after the failure, so the same report is sent again; this time it
    // succeeds and sets the flag.
    mgr->checkAndReportOldUserID();
    ASSERT_TRUE(runUntilTrue([] { return UserDefaults::standard().boolForKey("IS_ACCOUNT_OLD_USERID_REPORT"); }));
    auto report = *server().lastRequestTo("/data_import/from_devide_to_combine");
    EXPECT_EQ(report.field("combine_user_id"), "731");
    EXPECT_EQ(report.field("devide_user_id"), "12");
    mgr->checkAndReportOldUserID();
    settled();
    // Two requests in total, the refused one and the accepted one. The last call sent nothing,
    // because the flag was set.
    EXPECT_EQ(server().requestCount("/data_import/from_devide_to_combine"), 2u);
}

TEST_F(SessionWaysTest, PasswordResetStartsFromAClearedUserId) {
    auto store = ZVSharedMemoryStore::sharedInstance();
    // Leaves an id from an earlier flow behind, so that the reset has something to clear.
    store->saveData(Json("731"), ZVSharedMemoryStore::kUserIdKey);
    store->beginPasswordReset("13800000000");
    EXPECT_TRUE(store->getData(ZVSharedMemoryStore::kUserIdKey).is_null());
    EXPECT_EQ(store->getData(ZVSharedMemoryStore::kVerifyPhoneKey), "13800000000");
    for (const Json& v : {Json(0), Json("0"), Json(), Json("x")}) {
        // Zero as number or text, null and plain text all read back as no user id, although the
        // store accepts them.
        store->saveData(v, ZVSharedMemoryStore::kUserIdKey);
        EXPECT_FALSE(store->userId()) << v.dump();
    }
    store->saveData(Json(731), ZVSharedMemoryStore::kUserIdKey);
    EXPECT_EQ(store->userId(), 731);
    EXPECT_EQ(ZVSharedMemoryStore::sharedInstance(), store);
}

// ---------------------------------------------------------------- QQ-health entry

TEST_F(SessionWaysTest, QQHealthEntrySignsInAKnownQQUser) {
    // The login status and callbacks are held statically, so they are reset for the first check to
    // start from false.
    ZVAccountManager::resetForTesting();
    EXPECT_FALSE(ZVAccountManager::judgeHxLoginStatus());
    ZVAccountManager::saveHxLoginStatus(true);
    EXPECT_TRUE(ZVAccountManager::judgeHxLoginStatus());

    server().answer("/sport/get_user_id_by_openid", Answer::json({{"code", 0}, {"user_id", 700}, {"xyy", "T700"}}));
    server().answer(
        "/sport/get_user_info",
        Answer::json({{"code", 0}, {"info", Json::array({{{"user_id", 700}, {"nick", "qq"}, {"phone", "137"}}})}}));
    int landed = 0;
    // The callback refers to a local counter, so nothing may run it after this test has returned.
    ZVAccountManager::setGotoMainView([&] { ++landed; });
    auto mgr = ZVAccountManager::shareAccountManager();
    // The parameters are percent-encoded as a whole: %3D is = and %26 is &, so this reads
    // openid=QOPEN&accesstoken=QTOK&type=run. The type then becomes show_type_run.
    ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://openid%3DQOPEN%26accesstoken%3DQTOK%26type%3Drun"));
    EXPECT_TRUE(mgr->isqqOpen);
    EXPECT_EQ(UserDefaults::standard().stringForKey("footprint_show_type"), "show_type_run");
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    // Moves the clock on by the one-second delay. The check before it shows that QQ is not opened
    // straight away.
    advance(1.0);
    EXPECT_FALSE(platform::Application::shared().openedURLs().empty()) << "QQ authorisation after 1 s";

    // QQ comes back without an open id; the callback's values are used.
    ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://qzapp"));
    ASSERT_TRUE(runUntilTrue([&] { return landed == 1; }));
    auto lookup = *server().lastRequestTo("/sport/get_user_id_by_openid");
    EXPECT_EQ(lookup.field("open_id"), "QOPEN");
    // The values come from the first URL, so the manager has to remember them between the two
    // calls.
    EXPECT_EQ(lookup.field("access_token"), "QTOK");
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), 700);
    EXPECT_EQ(UserDefaults::standard().stringForKey("is_qq_open"), "YES");
    EXPECT_EQ(server().lastRequestTo("/sport/get_user_info")->field("xyy"), "T700");
    ZVAccountManager::resetForTesting();
}

TEST_F(SessionWaysTest, QQHealthEntryWithAnotherSignedInAccountOffersTheSwitch) {
    struct Case {
        const char* name;
        Json bindAnswer;
        // The button to tap on the offer: 0 is the cancel button and 1 the switch.
        int button;  // -1: the same QQ account, no offer
        bool authorises;
    };
    const std::vector<Case> cases = {
        {"same QQ account lands", {{"code", 0}, {"qq_openid", "QOPEN"}}, -1, false},
        {"other QQ account, switch", {{"code", 0}, {"qq_openid", "OTHER"}}, 1, true},
        {"no QQ bound, switch", {{"code", 0}, {"phone_num", "137"}}, 1, true},
        {"other QQ account, cancel", {{"code", 0}, {"qq_openid", "OTHER"}}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state of the previous row, such as a started switch, would otherwise affect this
        // one.
        ZVAccountManager::resetForTesting();
        platform::ui::AlertView::resetShown();
        signInByPhone(500, "T500");
        // The stored binding decides: qq_openid equal to QOPEN from the URL means the same QQ
        // account, while another value or a missing one leads to the offer.
        server().answer("/bind/get_bind", Answer::json(c.bindAnswer));
        int landed = 0;
        ZVAccountManager::setGotoMainView([&] { ++landed; });
        auto mgr = ZVAccountManager::shareAccountManager();
        ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://openid%3DQOPEN%26accesstoken%3DQTOK%26type%3Dwalk"));
        if (c.button < 0) {
            ASSERT_TRUE(runUntilTrue([&] { return landed == 1; }));
            EXPECT_TRUE(platform::ui::AlertView::shown().empty());
            // Nothing was offered in this row, so there is no alert to examine or tap.
            continue;
        }
        ASSERT_TRUE(runUntilTrue([] { return !platform::ui::AlertView::shown().empty(); }));
        auto alert = platform::ui::AlertView::topAlert();
        EXPECT_EQ(alert, mgr->switchAccountAlert);
        EXPECT_EQ(alert->title, "");
        EXPECT_EQ(alert->numberOfButtons(), 2);
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(server().lastRequestTo("/bind/get_bind")->field("user_id"), "500");
        // Opened URLs add up over the rows, so only the growth after the tap is meaningful.
        const auto openedBefore = platform::Application::shared().openedURLs().size();
        alert->tapButton(c.button);
        advance(1.0);
        EXPECT_EQ(platform::Application::shared().openedURLs().size() > openedBefore, c.authorises);
        EXPECT_EQ(mgr->isSwithAccount, c.authorises);
        // Neither button leads to the main view right away; a switch has to wait for QQ and a
        // cancel ends there.
        EXPECT_EQ(landed, 0);
        EXPECT_TRUE(ZVAppInstance::hasLogin());
        EXPECT_EQ(ZVAppInstance::userId(), 500) << "the signed-in account stays until QQ answers";
    }
    ZVAccountManager::resetForTesting();
    platform::ui::AlertView::resetShown();
}

TEST_F(SessionWaysTest, QQHealthEntryRegistersANewQQUserAndUploadsThePortrait) {
    // Sends the profile request to the test server, where its query parameters can be checked.
    platform::Settings::shared().set("qq.open_api_host", baseUrl());
    // A real PNG is served as the portrait, so the uploaded bytes can be decoded again; the width
    // of 6 shows that it was not resized.
    const auto png = platform::gfx::Image(6, 4, 1, true).pngData();
    server().answer("/head.png", Answer::text(std::string(png.begin(), png.end()), "image/png"));
    server().answer("/sport/get_user_id_by_openid", Answer::json({{"code", 2}, {"msg", "no user"}}));
    server().answer("/sport/get_user_info",
                    Answer::json({{"code", 0}, {"info", Json::array({{{"user_id", 800}, {"nick", "Lan"}}})}}));
    const Json profile = {{"ret", 0},           {"nickname", "Lan"}, {"gender", "女"},
                          {"province", "广东"}, {"city", "深圳"},    {"figureurl_qq_2", url("/head.png")}};
    struct Case {
        const char* name;
        Json profileAnswer;
        Json registerAnswer;
        // The code in the register answer does not settle this. With code 3 and no user nobody is
        // signed in, but code 3 naming user 800 counts as registered.
        bool registered;
    };
    const std::vector<Case> cases = {
        // The ones that sign nobody in come first: a sign-in outlives the loop's resets.
        {"refused without a user", profile, {{"code", 3}, {"msg", "busy"}}, false},
        {"QQ refuses the profile", {{"ret", 100030}, {"msg", "no permission"}}, {{"code", 0}, {"user_id", 800}}, false},
        {"registered", profile, {{"code", 0}, {"user_id", 800}, {"xyy", "T800"}}, true},
        {"refused answer naming the user", profile, {{"code", 3}, {"user_id", 800}, {"xyy", "T800"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZVAccountManager::resetForTesting();
        // Wipes the account by hand in several places, because resetting the manager alone does
        // not cover the stored account, the current id or the profile.
        ZVSignInSession::clearLocalAccount();
        ZVAppInstance::resetForTesting();
        UserModel::shareUserModel()->clear();
        platform::ui::AlertView::resetShown();
        // A portrait left by an earlier row could hide that this one saved none. Removing a file
        // that does not exist is no error here.
        std::filesystem::remove(platform::Sandbox::shared().documentsPath() + "zelvo_portrait.png");
        server().clearRequests();
        server().answer("/user/get_simple_userinfo", Answer::json(c.profileAnswer));
        server().answer("/sport/qq_register", Answer::json(c.registerAnswer));
        auto mgr = ZVAccountManager::shareAccountManager();
        // Follows the creation of the manager, since the redirect target is the success URL it
        // defines.
        server().answer("/sport/upload_head_web", Answer::redirect(mgr->pUploadSuccessUrl));
        int synced = 0, main = 0;
        ZVAccountManager::setShowSyncQQHealth([&] { ++synced; });
        ZVAccountManager::setGotoMainView([&] { ++main; });
        ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://openid%3DNEWQ%26accesstoken%3DNEWT%26type%3Dwalk"));
        // Plays the return from QQ at once, without letting the one-second delay pass first.
        ASSERT_TRUE(mgr->handleQQHealthURL("tencent1104://qzapp"));
        ASSERT_TRUE(runUntilTrue([&] { return server().lastRequestTo("/user/get_simple_userinfo").has_value(); }));
        const auto fetch = *server().lastRequestTo("/user/get_simple_userinfo");
        EXPECT_EQ(fetch.queryParam("openid"), "NEWQ");
        EXPECT_EQ(fetch.queryParam("access_token"), "NEWT");
        EXPECT_EQ(fetch.queryParam("oauth_consumer_key"), ZVQQMgr::qqAppId());
        EXPECT_EQ(fetch.queryParam("format"), "json");
        if (c.registered) {
            // A newly registered user is led to the QQ-health sync view; the main view must not
            // open as well.
            ASSERT_TRUE(runUntilTrue([&] { return synced == 1; }));
            EXPECT_EQ(main, 0);
            EXPECT_FALSE(mgr->isNewQQAccount);
            EXPECT_EQ(ZVAppInstance::userId(), 800);
            const auto reg = *server().lastRequestTo("/sport/qq_register");
            EXPECT_EQ(reg.field("open_id"), "NEWQ");
            EXPECT_EQ(reg.field("access_token"), "NEWT");
            EXPECT_EQ(reg.field("nick"), "Lan");
            // Derived from the gender text of the profile, which the register request sends as a
            // number in text form.
            EXPECT_EQ(reg.field("sex"), "1");
            const auto upload = *server().lastRequestTo("/sport/upload_head_web");
            EXPECT_EQ(upload.field("userid"), "800");
            EXPECT_EQ(upload.field("success_target_url"), mgr->pUploadSuccessUrl);
            EXPECT_EQ(upload.field("failed_target_url"), mgr->pUploadFailUrl);
            ASSERT_NE(upload.part("logo_file"), nullptr);
            // The portrait is saved locally as well as sent, and the two must match byte for byte.
            EXPECT_EQ(readFile(platform::Sandbox::shared().documentsPath() + "zelvo_portrait.png"),
                      upload.part("logo_file")->bytes);
            auto sent = platform::gfx::Image::decode(upload.part("logo_file")->bytes);
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->pixelWidth(), 6);
            EXPECT_EQ(server().lastRequestTo("/sport/get_user_info")->field("xyy"), "T800");
            EXPECT_EQ(server().requestsTo("/success").size(), 0u) << "the redirect is not followed";
        } else {
            // Nothing will be posted in these rows, so there is no condition to wait for; running
            // work is left to end before the absences are checked.
            settled();
            EXPECT_EQ(synced + main, 0);
            EXPECT_FALSE(ZVAppInstance::hasLogin());
            EXPECT_FALSE(server().lastRequestTo("/sport/upload_head_web").has_value());
            // Without a profile the flow stops before registering, and QQ's own msg is shown to
            // the user in a single alert.
            if (c.profileAnswer["ret"] != 0) {
                EXPECT_FALSE(server().lastRequestTo("/sport/qq_register").has_value());
                ASSERT_EQ(platform::ui::AlertView::shown().size(), 1u);
                EXPECT_EQ(platform::ui::AlertView::topAlert()->message, "no permission");
            }
        }
    }
    ZVAccountManager::resetForTesting();
    platform::ui::AlertView::resetShown();
}

}  // namespace
