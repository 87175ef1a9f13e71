// The launch's automatic sign-in against the stand-in of the app's server:
// a kept number and digest without a kept profile (as after a registration
// cut short). The first screen waits for the answer; a number locked by a
// stranger's wrong passwords leaves the phone signed in; a refused sign-in
// ends the session it leaves. The account is made and attacked by a client
// of the test's own.
#include <gtest/gtest.h>

#include "account/session/zv_account_manager.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/zv_in_http_kit.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/appserver/app_signature.h"
#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/push/cloud_push.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "shell/app/zv_app_delegate.h"
#include "shell/app/zv_push_service_handler.h"
#include "shell/hud/loading_view_manager.h"

namespace {

using platform::UserDefaults;

constexpr const char* kLaunchPhone = "13700000710";

class LaunchOnTheServerTest : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        ZVWireHubs();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
        platform::push::CloudPush::shared().reset();
        UserModel::shareUserModel()->clear();
        platform::ui::AlertView::resetShown();
        digest_ = platform::crypto::md5Hex("kept password");
    }
    void TearDown() override {
        platform::Application::shared().setDelegate(nullptr);
        delegate_.reset();
        ZVPushServiceHandler::resetForTesting();
        LoadingViewManager::releaseInstance();
        ZVAccountManager::resetForTesting();
        ZVTools::setMainWindow(nullptr);
        ZVTools::setServices({});
        platform::render::setCurrentScreenProvider(nullptr);
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVSportTool::resetSharedForTesting();
        platform::push::CloudPush::shared().reset();
        UserModel::shareUserModel()->clear();
        MSLog::flush();
        AppServerTest::TearDown();
    }

    // A signed post of the test's own client (another phone, or an attacker
    // who knows the number): the answer.
    Json peerPost(const std::string& path, Json fields, const std::string& xyy = "") {
        fields["sign"] = platform::appserver::AppSignature::sign(
            platform::Settings::shared().text("api.sign_secret"),
            platform::appserver::AppSignature::baseString(":" + std::to_string(appServer().port()) + path,
                                                          platform::net::formPairs(fields)));
        if (!xyy.empty()) fields["xyy"] = xyy;
        auto r = platform::net::HttpClient::sendSynchronous(
            platform::net::Request::form(platform::net::Method::Post, serverUrl(path), fields));
        return platform::parseJson(r.response.body);
    }
    // The account registered by code, as the app's registration leaves it:
    // {"user_id", "xyy"}.
    Json registerAccount() {
        EXPECT_EQ(peerPost("/sport/send_phone_verify_code", {{"phone", kLaunchPhone}})["code"], 0);
        const std::string code = appServer().smsCode(kLaunchPhone).value_or("");
        EXPECT_EQ(peerPost("/sport/check_phone_verify_code", {{"phone", kLaunchPhone}, {"verify_code", code}})["code"],
                  0);
        Json made = peerPost("/sport/register", {{"phone", kLaunchPhone}, {"passwd", digest_}});
        EXPECT_EQ(made["code"], 0) << made.dump();
        return made;
    }
    // The device after a registration cut short: signed in, the number, the
    // digest and the session kept, no profile.
    void keepSignInWithoutProfile(std::int64_t uid, const std::string& token, const std::string& digest) {
        auto& d = UserDefaults::standard();
        d.setBool(ZVAppDelegate::kUpdateFirstOpenedKey, true);
        d.setInteger(ZVAppDelegate::kFirstGuideKey, 1);
        d.setString("islogin", "yes");
        d.setInteger("user_id", uid);
        ZVAppInstance::setLoginState(Json(uid));
        ZVTools::saveLoginAccount(kLaunchPhone, digest);
        ZVInHttpKit::setSessionTokenOfUser(uid, token);
        d.remove("myusermodel");
        UserModel::shareUserModel()->clear();
        ZVAppInstance::resetForTesting();
        ZVUserInstance::resetForTesting();
    }
    void launch() {
        delegate_ = std::make_shared<ZVAppDelegate>(ZVAppLaunchWiring());
        platform::Application::shared().setDelegate(delegate_);
        ASSERT_TRUE(platform::Application::shared().launch(Json::object()));
    }
    std::string rootClass() {
        auto root = delegate_->window() ? delegate_->window()->rootViewController() : nullptr;
        return root ? root->className() : "";
    }
    // The answers the server gave a session it did not know.
    std::size_t sessionRefusals() {
        const auto log = platform::files::read(appServer().dataDir() + "/server.log").value_or("");
        std::size_t n = 0;
        for (auto at = log.find("code 4004"); at != std::string::npos; at = log.find("code 4004", at + 1)) ++n;
        return n;
    }
    bool sessionValid(std::int64_t uid, const std::string& token) {
        return peerPost("/sport/check_xyy", {{"user_id", std::to_string(uid)}}, token)["code"] == 0;
    }
    // Lets the first screen's requests go out and be answered.
    void letTheTabBarAsk() {
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(runUntilAnswered());
            advance(1);
        }
    }

    std::string digest_;
    std::shared_ptr<ZVAppDelegate> delegate_;
};

// The kept session has run out: the tab bar comes only with the new
// session, so none of its requests meets "session expired" and no
// "登录超时" shows.
TEST_F(LaunchOnTheServerTest, TheFirstScreenWaitsForTheLaunchSignInAndAsksAsTheSignedInUser) {
    const Json made = registerAccount();
    const std::int64_t uid = made["user_id"];
    keepSignInWithoutProfile(uid, made["xyy"], digest_);
    advanceServerClock(31 * 86400);  // the kept session is past its 30 days
    ASSERT_FALSE(sessionValid(uid, made["xyy"]));
    // The kept state's own profile fetch has met its refusal.
    ASSERT_TRUE(runUntilTrue([&] { return sessionRefusals() >= 2; }));
    const std::size_t refusedBefore = sessionRefusals();

    launch();
    if (ZVSignInSession::autoSignInPending()) EXPECT_NE(rootClass(), ZVAppDelegate::kRootTabBarClass);
    ASSERT_TRUE(runUntilTrue([&] { return rootClass() == ZVAppDelegate::kRootTabBarClass; }));
    EXPECT_FALSE(ZVSignInSession::autoSignInPending());
    letTheTabBarAsk();
    EXPECT_EQ(sessionRefusals(), refusedBefore)
        << platform::files::read(appServer().dataDir() + "/server.log").value_or("");
    for (const auto& alert : platform::ui::AlertView::shown())
        EXPECT_NE(alert->message, MSLocalizedString("TOKEN_TIMEOUT_TIP")) << alert->title;
    EXPECT_TRUE(ZVTools::isLogin());
    EXPECT_EQ(ZVAppInstance::userId(), uid);
    const auto token = ZVInHttpKit::sessionTokenOfUser(uid);
    ASSERT_TRUE(token);
    EXPECT_TRUE(sessionValid(uid, *token));
}

// Five wrong passwords for the number, typed elsewhere: the number waits,
// but the phone that holds a valid session stays signed in with it.
TEST_F(LaunchOnTheServerTest, ALockOutByAStrangersWrongPasswordsLeavesThePhoneSignedIn) {
    const Json made = registerAccount();
    const std::int64_t uid = made["user_id"];
    for (int i = 0; i < 5; ++i)
        peerPost("/sport/login",
                 {{"phone", kLaunchPhone}, {"passwd", platform::crypto::md5Hex("guess " + std::to_string(i))}});
    ASSERT_EQ(peerPost("/sport/login", {{"phone", kLaunchPhone}, {"passwd", digest_}})["code"], -101);
    keepSignInWithoutProfile(uid, made["xyy"], digest_);

    launch();
    ASSERT_TRUE(runUntilTrue([&] { return rootClass() == ZVAppDelegate::kRootTabBarClass; }));
    letTheTabBarAsk();
    EXPECT_TRUE(ZVTools::isLogin());
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), uid);
    EXPECT_EQ(ZVInHttpKit::sessionTokenOfUser(uid), made["xyy"].get<std::string>());
    EXPECT_EQ(ZVTools::getLoginPassword(), digest_);
    EXPECT_TRUE(appServer().receivedFields("/sport/logout").empty());
    EXPECT_TRUE(sessionValid(uid, made["xyy"]));
}

// The kept digest is no longer the account's: the refusal signs out, and its
// logout goes with the kept session, which ends.
TEST_F(LaunchOnTheServerTest, ARefusedLaunchSignInEndsTheSessionItLeaves) {
    const Json made = registerAccount();
    const std::int64_t uid = made["user_id"];
    keepSignInWithoutProfile(uid, made["xyy"], platform::crypto::md5Hex("an older password"));

    launch();
    ASSERT_TRUE(runUntilTrue([&] { return rootClass() == ZVAppDelegate::kRootTabBarClass; }));
    ASSERT_TRUE(runUntilTrue([&] { return !appServer().receivedFields("/sport/logout").empty(); }));
    ASSERT_TRUE(runUntilTrue([&] { return !sessionValid(uid, made["xyy"]); }));
    EXPECT_EQ(UserDefaults::standard().stringForKey("islogin"), "no");
    EXPECT_FALSE(ZVAppInstance::hasLogin() && ZVAppInstance::userId() == uid);
}

}  // namespace
