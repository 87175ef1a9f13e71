/*
 * Runs the account manager and the QQ manager against a local HTTP server with canned answers, and
 * checks request counts and fields, stored values, notifications and opened URLs. The state under
 * test is process-wide (login, stored account, fetch mark, user defaults), so the fixture resets
 * much of it around each test and points the API host at the local server. A test usually signs in
 * through the fixture's helper and starts an operation. It then waits for the asynchronous answer,
 * or checks at once where the path ends without a request.
 */
#include <gtest/gtest.h>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_qq_mgr.h"
#include "api/kit/ms_base_result.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/qq_kit.h"
#include "platform/signin/signin_drivers.h"
#include "platform/testserver/api_server_test.h"

using platform::testing::Answer;

namespace {

class AccountMgrTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        // The host has to be set before a test signs in, because signing in already sends the
        // profile request.
        platform::Settings::shared().set("api.host", baseUrl());
        // The fetch mark outlives a test: left set for user 731, it would make getUserInfo()
        // return early in the next test that signs in as 731.
        ZVAccountMgr::resetForTesting();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        UserModel::shareUserModel()->clear();
        platform::signin::TencentOAuth::resetPending();
    }
    void TearDown() override {
        // Observers registered under this fixture capture locals of the test body by reference.
        // Those are gone by now, so the observers must go before anything else posts.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        ZVAccountMgr::resetForTesting();
        UserModel::shareUserModel()->clear();
        ApiServerTest::TearDown();
    }
    // The shared model gets the id before the login state changes, because the login state is what
    // sets off the account fetch.
    void signIn(std::int64_t uid) {
        UserModel::shareUserModel()->userID = uid;
        ZVAppInstance::setLoginState(Json(uid));
    }
};

TEST_F(AccountMgrTest, AccountFetchGoesOutOncePerSignInAndStoresBindings) {
    // The 0.2 second delay keeps the sign-in's fetch in flight while getUserInfo() is called
    // again. The numeric "hx_pwd" of 42 is expected back as the string "42".
    server().answer(
        "/sport/get_user_info",
        Answer::json({{"code", 0}, {"info", Json::array({{{"user_id", 731}, {"nick", "ann"}, {"hx_pwd", 42}}})}})
            .withDelay(0.2));
    server().answer(
        "/bind/get_bind",
        Answer::json(
            {{"code", 0}, {"phone_num", "139"}, {"qq_openid", "QQ1"}, {"weixin_openid", "WX1"}, {"vezu_name", "v"}}));
    int finished = 0;
    // This notification ends the chain: the profile answer is stored, it requests the bindings,
    // and their answer is stored before the post. Once it has arrived, all the values checked
    // below are in place.
    platform::NotificationCenter::defaultCenter().addObserver(this, NTF_MGR_GET_USER_BIND_FINISHED,
                                                              [&](const platform::Notification&) { ++finished; });
    signIn(731);  // asks for the account once
    // The mark is already set for 731, so this call returns without a second request.
    ZVUserInstance::accountMgr()->getUserInfo();
    ASSERT_TRUE(runUntilTrue([&] { return finished == 1; }));
    EXPECT_EQ(server().requestCount("/sport/get_user_info"), 1u);
    auto info = *server().lastRequestTo("/sport/get_user_info");
    EXPECT_EQ(info.field("user_ids"), "731");
    EXPECT_EQ(info.field("get_hx"), "1");
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), "42");
    auto account = ZVUserInstance::getAccount();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->qqOpenID, "QQ1");
    EXPECT_EQ(account->wxOpenID, "WX1");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("tencent_account_open_id"), "QQ1");
}

TEST_F(AccountMgrTest, QQBindWithABoundAccountDependsOnTheAuthorisationExpiry) {
    signIn(731);
    auto account = std::make_shared<UserModel>();
    account->qqOpenID = "QQ1";
    // A non-empty qqOpenID sends QQBind down its already-bound branch, which starts no
    // authorisation.
    ZVUserInstance::setAccount(account);
    auto oauth = ZVUserInstance::qqMgr()->tencentOAuth;
    // The authorisation counts as valid while now() is strictly before the expiry. The second case
    // takes its time when the table is built, so by the time of the check now() is equal or later
    // and the case is expired.
    struct Case {
        const char* name;
        std::optional<double> expiry;
        bool blockCalled;
        bool expiredEvent;
    } cases[] = {
        {"valid", platform::now() + 100, true, false},
        {"expired now", platform::now(), false, true},
        {"no expiry", std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        oauth->expirationDate = c.expiry;
        std::shared_ptr<MSBaseResult> posted, viaBlock;
        platform::NotificationCenter::defaultCenter().addObserver(
            this, NTF_MGR_QQ_CONNECT_FINISHED,
            [&](const platform::Notification& n) { posted = n.objectAs<MSBaseResult>(); });
        // This branch finishes inside the call, so both results can be checked without running the
        // loop. When expired, the result is still a success but goes out as a notification with
        // the event set, and the block stays uncalled.
        ZVUserInstance::accountMgr()->QQBind([&](const std::shared_ptr<MSBaseResult>& r) { viaBlock = r; }, 6);
        ASSERT_TRUE(posted) << c.name;
        EXPECT_TRUE(posted->success) << c.name;
        EXPECT_EQ(viaBlock != nullptr, c.blockCalled) << c.name;
        EXPECT_EQ(posted->event.has_value() && *posted->event == NTF_MGR_QQ_LOGIN_EXPIRES, c.expiredEvent) << c.name;
        // The observer writes to this iteration's posted, so it is removed before that variable
        // goes out of scope.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    }
    EXPECT_EQ(server().requestCount("/zv_auth/qq_bind_v2"), 0u);
    EXPECT_FALSE(platform::signin::QQDriver::hasPending());
}

TEST_F(AccountMgrTest, BindOperationsDoNothingWhileSignedOut) {
    int posts = 0;
    for (const char* name : {NTF_MGR_WECHAT_CONNECT_FINISHED, NTF_MGR_QQ_CONNECT_FINISHED, NTF_MGR_CHECK_QQ_FINISHED})
        platform::NotificationCenter::defaultCenter().addObserver(this, name,
                                                                  [&](const platform::Notification&) { ++posts; });
    auto mgr = ZVUserInstance::accountMgr();
    // A null block is allowed, since the manager tests a block before calling it.
    mgr->wechatBind(nullptr, 1);
    mgr->QQBind(nullptr, 1);
    mgr->checkQQ(nullptr, 1);
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

TEST_F(AccountMgrTest, ClearAccountInfoLeavesTheAppLoginAndTokens) {
    signIn(731);
    // This entry and the app login have to survive the clearing; the entries written below do not.
    platform::SecureStore::shared().set("731_xyy", "T");
    auto& d = platform::UserDefaults::standard();
    d.setString("islogin", "yes");
    d.setDictionary("myusermodel", {{"user_id", 731}});
    d.setString("tencent_account_open_id", "QQ1");
    platform::SecureStore::shared().set("user_password", "abc");
    bool loggedOff = false;
    // The hook has to return true, because the log line counted below is written on a successful
    // log-off only.
    ZVAccountMgr::setImLogoff([&] { return loggedOff = true; });
    MSLog::logIntial();
    // The log of the day may hold earlier lines.
    auto logged = [] {
        // Flushing first brings buffered lines into the file. A file that cannot be read counts as
        // zero lines.
        MSLog::flush();
        const std::string log = platform::files::read(MSLog::currentLogFilePath()).value_or("");
        size_t n = 0;
        for (auto at = log.find("Des: 退出成功\n"); at != std::string::npos; at = log.find("Des: 退出成功\n", at + 1))
            ++n;
        return n;
    };
    const size_t before = logged();
    ZVUserInstance::accountMgr()->clearAccountInfo();
    EXPECT_EQ(logged(), before + 1);
    EXPECT_EQ(d.stringForKey("islogin"), "no");
    EXPECT_FALSE(d.contains("myusermodel"));
    // The open id is overwritten with an empty string while myusermodel is removed, hence the
    // different checks.
    EXPECT_EQ(d.stringForKey("tencent_account_open_id"), "");
    EXPECT_FALSE(platform::SecureStore::shared().get("user_password"));
    EXPECT_TRUE(loggedOff);
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(platform::SecureStore::shared().get("731_xyy"), "T");
}

TEST_F(AccountMgrTest, QQHealthPagesOpenInQQOrTheBrowser) {
    auto& app = platform::Application::shared();
    auto mgr = ZVUserInstance::qqMgr();
    const std::string rank = ZVQQMgr::qqHealthPageUrl(false);
    EXPECT_NE(rank.find("?_wv=2163715&_bid=233&framework=1#rank"), std::string::npos);
    // QQ is not installed yet, so the page address is opened unchanged.
    mgr->openQQRank();
    ASSERT_EQ(app.openedURLs().size(), 1u);
    EXPECT_EQ(app.openedURLs().back(), rank) << "the browser without QQ";

    platform::signin::QQDriver::installApp();
    // The address in this dictionary is the one openQQPk() uses. With QQ installed it is wrapped
    // in an mqqapi link that carries it base64-encoded as url_prefix.
    platform::UserDefaults::standard().setDictionary("um_online_dic",
                                                     {{"qq_health_pk_url", "https://pk.example.test/p"}});
    mgr->openQQPk();
    EXPECT_EQ(app.openedURLs().back(), "mqqapi://forward/url?src_type=web&version=1&url_prefix=" +
                                           platform::crypto::base64Encode("https://pk.example.test/p"));
}

}  // namespace
