// The sign-in screens' sessions against the stand-in of the app's server,
// with the credential store on disk: the forgotten-password road, a sign-in
// over another signed-in user, and what a sign-out leaves on the device and
// on the server.
#include <gtest/gtest.h>

#include <filesystem>

#include "account/manager/zv_account_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "account/session/zv_sign_out.h"
#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/contacts/address_book.h"
#include "platform/net/cookie_store.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "shell/login/tests/login_fixture.h"
#include "shell/login/zv_login_flow.h"
#include "shell/login/zv_login_view_controller.h"
#include "shell/login/zv_login_walk.h"
#include "shell/login/zv_password_set_view_controller.h"
#include "shell/login/zv_register_view_controller.h"
#include "shell/login/zv_verify_code_view_controller.h"

namespace {

namespace ui = platform::ui;
using platform::SecureStore;
using platform::UserDefaults;

constexpr const char* kPhoneA = "13800000201";
constexpr const char* kPhoneB = "13800000202";

class SessionServerTest : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        // The credential store on disk, its key outside the device folder.
        SecureStore::useFolder(platform::Sandbox::shared().keychainPath(), keys_.path().string());
        stage_.setUp();
        platform::Settings::shared().set(ZVLoginFlow::kUploadMarkerHostSetting, serverUrl("/marker"));
    }
    void TearDown() override {
        stage_.tearDown();
        ZVSportTool::resetSharedForTesting();
        AppServerTest::TearDown();
    }

    ui::UiTestDriver& driver() { return stage_.driver(); }
    bool waitFor(const std::function<bool()>& cond, double timeout = 15) {
        return runUntilTrue(
            [&] {
                driver().settle();
                return cond();
            },
            timeout);
    }
    template <class T>
    T* top() {
        return nav_ ? dynamic_cast<T*>(nav_->topViewController().get()) : nullptr;
    }
    void openHome() {
        auto home = std::make_shared<ui::ViewController>();
        home->setClassName("Home");
        nav_ = driver().openInNavigation(home);
    }

    // Registers the number through the screens (the server texts the code)
    // and answers the signed-in user.
    std::int64_t registerThroughTheScreens(const std::string& phone, const std::string& password) {
        openHome();
        ZVLoginWalk::Options o;
        o.phone = phone;
        o.password = password;
        o.readCode = [this, phone]() { return appServer().smsCode(phone); };
        auto out = ZVLoginWalk::run(driver(), *nav_, o);
        EXPECT_TRUE(out.signedIn) << out.failure;
        EXPECT_TRUE(out.registered);
        return ZVAppInstance::userId();
    }
    // Signs in with the number and password typed on a sign-in screen pushed
    // over the current stack.
    void signInThroughTheScreen(const std::string& phone, const std::string& password) {
        // No kept digest: the screen does not sign in by itself as it loads.
        ZVTools::clearLoginPassword();
        openHome();
        auto login =
            std::dynamic_pointer_cast<ZVLoginViewController>(ui::ScreenFactory::create(MSLocalizedString("vc.login")));
        ASSERT_TRUE(login);
        login->openType = 1;
        nav_->pushViewController(login, false);
        driver().settle();
        login->userPhone.lock()->setText("");
        login->userPasswd.lock()->setText("");
        driver().type(login->userPhone.lock().get(), phone);
        driver().type(login->userPasswd.lock().get(), password);
        ASSERT_TRUE(driver().tap(login->loginBtn.lock()));
    }
    void signOutInSettings() {
        bool ended = false;
        ZVSignOut::signOut(ZVSignOut::Cause::Settings, [&](bool out, std::optional<std::int64_t>) {
            EXPECT_TRUE(out);
            ended = true;
        });
        ASSERT_TRUE(waitFor([&] { return ended; }));
    }
    // The server's word on a session token of a user, asked as that user.
    bool accepted(std::int64_t uid, const std::string& token) {
        std::shared_ptr<MSBaseResult> seen;
        ZVRequestOptions options;
        options.actingAs = ZVRequestOptions::Identity{uid, token};
        auto result = MSAwaitResult("NTF_HTTP_CHECK_XYY", [&] {
            ZVSportMgr::table().send("checkXyyOfMid", ZVRequestKind::Form, ZVCaller::ofMid(77),
                                     ZVDataSolver::checkXyyWithUserId(Json(uid)), options);
        });
        return result && result->success;
    }
    std::string tokenOf(std::int64_t uid) { return ZVInHttpKit::sessionTokenOfUser(uid).value_or(""); }
    // A sign-in request outside the screens (as `as` when given): the answer.
    Json serverLogin(const std::string& phone, const std::string& password,
                     std::optional<ZVRequestOptions::Identity> as = std::nullopt) {
        ZVRequestOptions options;
        options.actingAs = as;
        auto result = MSAwaitResult("NTF_HTTP_LOGIN", [&] {
            ZVSportMgr::table().send("loginOfMid", ZVRequestKind::Form, ZVCaller::ofMid(91),
                                     ZVDataSolver::login(phone, platform::crypto::md5Hex(password), Json(), Json()),
                                     options);
        });
        return result && result->success ? result->data : Json();
    }
    // Every file of the device folder, the store opened: none may hold `text`.
    std::vector<std::string> filesHolding(const std::string& text) {
        MSLog::flush();
        UserDefaults::synchronizeShared();
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(deviceRoot_)) {
            if (!e.is_regular_file()) continue;
            auto bytes = platform::files::read(e.path().string());
            if (bytes && bytes->find(text) != std::string::npos) found.push_back(e.path().string());
        }
        return found;
    }

    platform::testing::TempDir keys_;
    std::shared_ptr<ui::NavigationController> nav_;

    // From the home screen, signed out: the sign-in screen's forgotten
    // password, the number, the texted code, up to the new-password screen.
    // The sign-in screen it started from; null when the road broke off.
    std::shared_ptr<ZVLoginViewController> forgottenPasswordUpToItsNewOne(const std::string& number) {
        openHome();
        auto login =
            std::dynamic_pointer_cast<ZVLoginViewController>(ui::ScreenFactory::create(MSLocalizedString("vc.login")));
        login->openType = 1;
        nav_->pushViewController(login, false);
        driver().settle();
        if (!driver().tap(login->forgetPwdBtn.lock())) return nullptr;
        auto* phone = top<ZVRegisterViewController>();
        if (!phone) return nullptr;
        phone->userPhone.lock()->setText("");
        driver().type(phone->userPhone.lock().get(), number);
        if (!driver().tap(phone->btnNext.lock()) ||
            !waitFor([&] { return top<ZVVerifyCodeViewController>() != nullptr; }))
            return nullptr;
        auto* code = top<ZVVerifyCodeViewController>();
        driver().type(code->verifyCodeTF.lock().get(), appServer().smsCode(number).value_or(""));
        const bool reached = driver().tap(code->sendVerifyCodeBtn.lock()) &&
                             waitFor([&] { return top<ZVPasswordSetViewController>() != nullptr; });
        return reached ? login : nullptr;
    }

private:
    logintest::LoginScreensStage stage_;
};

TEST_F(SessionServerTest, TheForgottenPasswordRoadResetsAndSignsIn) {
    const std::int64_t uid = registerThroughTheScreens(kPhoneA, "first-pass");
    ASSERT_GT(uid, 0);
    signOutInSettings();
    ASSERT_FALSE(ZVAppInstance::hasLogin());
    const auto device = ZVInHttpKit::signedInUserId();  // the device user the app now acts as
    ASSERT_TRUE(device);

    // Forgotten: sign-in screen, the number, the texted code, a new password.
    auto login = forgottenPasswordUpToItsNewOne(kPhoneA);
    ASSERT_TRUE(login);
    // The checked code's session went into no credential item.
    EXPECT_EQ(tokenOf(uid), "");
    auto* pwd = top<ZVPasswordSetViewController>();
    driver().type(pwd->passwordTF.lock().get(), "second-pass");
    driver().type(pwd->confirmPasswordTF.lock().get(), "second-pass");
    ASSERT_TRUE(driver().tap(pwd->completeBtn.lock()));
    ASSERT_TRUE(waitFor([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->message,
              MSLocalizedString("ZVPasswordSetViewController.pwdChangeSuccess.msg"));
    driver().answerAlert(0);
    ASSERT_TRUE(waitFor([&] { return top<ZVLoginViewController>() == login.get(); }));
    // The device user stayed what the app is; the reset session is gone.
    EXPECT_EQ(ZVInHttpKit::signedInUserId(), device);
    EXPECT_FALSE(ZVSharedMemoryStore::sharedInstance()->resetSession(uid));

    // The old password no longer signs in; the new one does, on the screen.
    EXPECT_TRUE(serverLogin(kPhoneA, "first-pass").is_null());
    login->userPhone.lock()->setText("");
    login->userPasswd.lock()->setText("");
    driver().type(login->userPhone.lock().get(), kPhoneA);
    driver().type(login->userPasswd.lock().get(), "second-pass");
    ASSERT_TRUE(driver().tap(login->loginBtn.lock()));
    ASSERT_TRUE(waitFor([&] { return ZVAppInstance::hasLogin(); }));
    EXPECT_EQ(ZVAppInstance::userId(), uid);
    EXPECT_TRUE(accepted(uid, tokenOf(uid)));
}

TEST_F(SessionServerTest, ASignInOverAnotherUserSignsThatUserOutFirst) {
    const std::int64_t b = registerThroughTheScreens(kPhoneB, "b-pass");
    signOutInSettings();
    const std::int64_t a = registerThroughTheScreens(kPhoneA, "a-pass");
    ASSERT_NE(a, b);
    const std::string tokenA = tokenOf(a);
    ZVUserInstance::setHuanPwd("im-pass-of-a");
    ASSERT_TRUE(accepted(a, tokenA));

    signInThroughTheScreen(kPhoneB, "b-pass");
    ASSERT_TRUE(waitFor([&] { return ZVAppInstance::hasLogin() && ZVAppInstance::userId() == b; }));
    // A signed out through the sign-out path: the server ended A's session,
    // and nothing of A stayed on the device.
    EXPECT_FALSE(accepted(a, tokenA));
    EXPECT_EQ(tokenOf(a), "");
    EXPECT_FALSE(SecureStore::shared().contains(ZVUserInstance::huanPwdItemName(a)));
    EXPECT_TRUE(filesHolding(tokenA).empty());
    EXPECT_TRUE(filesHolding("im-pass-of-a").empty());
    EXPECT_TRUE(accepted(b, tokenOf(b)));
    EXPECT_EQ(ZVTools::getLoginAccount(), kPhoneB);
    EXPECT_EQ(ZVTools::getLoginPassword(), platform::crypto::md5Hex("b-pass"));
}

TEST_F(SessionServerTest, SigningInAgainTakesNoNewSessionAndASignOutLeavesNoSecretBehind) {
    const std::int64_t a = registerThroughTheScreens(kPhoneA, "a-pass");
    const std::string first = tokenOf(a);
    signOutInSettings();
    EXPECT_FALSE(accepted(a, first));
    const auto deviceUser = ZVInHttpKit::signedInUserId();
    ASSERT_TRUE(deviceUser);
    const std::string deviceToken = tokenOf(*deviceUser);
    ASSERT_FALSE(deviceToken.empty());

    signInThroughTheScreen(kPhoneA, "a-pass");
    ASSERT_TRUE(waitFor([&] { return ZVAppInstance::hasLogin(); }));
    const std::string session = tokenOf(a);
    ASSERT_TRUE(accepted(a, session));
    // Signing in again on the device: the same session goes on.
    signInThroughTheScreen(kPhoneA, "a-pass");
    ASSERT_TRUE(waitFor([&] { return top<ZVLoginViewController>() == nullptr; }));
    EXPECT_EQ(tokenOf(a), session);
    // A session of this device the app no longer holds, another account's
    // session from a bind, messaging passwords, the web pages' cookies.
    Json dropped = serverLogin(kPhoneA, "a-pass", ZVRequestOptions::Identity{*deviceUser, deviceToken});
    ASSERT_TRUE(dropped.is_object());
    const std::string droppedToken = dropped.value("xyy", "");
    ASSERT_NE(droppedToken, session);
    ZVInHttpKit::setSessionTokenOfUser(a, session);
    ZVInHttpKit::setSessionTokenOfUser(4242, "token-of-another-account");
    ZVUserInstance::setHuanPwd("im-pass-of-a");
    SecureStore::shared().set(ZVUserInstance::huanPwdItemName(4242), "im-pass-of-another");
    for (const char* name : {"sid", "user_id", "theme"}) {
        platform::net::Cookie c;
        c.name = name;
        c.value = std::string(name) == "sid" ? session : "v";
        c.domain = "h5.zelvo.cn";
        platform::net::CookieStore::shared().setCookie(c);
    }
    platform::net::Cookie elsewhere;
    elsewhere.name = "sid";
    elsewhere.value = session;
    elsewhere.domain = "pages.example.org";
    platform::net::CookieStore::shared().setCookie(elsewhere);
    platform::net::Cookie kept = elsewhere;
    kept.name = "lang";
    kept.value = "zh";
    platform::net::CookieStore::shared().setCookie(kept);
    const std::string digest = platform::crypto::md5Hex("a-pass");

    signOutInSettings();
    // The server takes no session of the user any more.
    EXPECT_FALSE(accepted(a, session));
    EXPECT_FALSE(accepted(a, droppedToken));
    // The credential store keeps the device user's session only, on disk too.
    const auto now = ZVInHttpKit::signedInUserId();
    ASSERT_TRUE(now);
    EXPECT_NE(*now, a);
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& name : SecureStore::shared().names())
            EXPECT_EQ(name, ZVInHttpKit::sessionTokenEntry(*now)) << name;
        SecureStore::useFolder(platform::Sandbox::shared().keychainPath(), keys_.path().string());
    }
    // No file, cookie or log line holds a token, the digest or a messaging password.
    for (const std::string& secret : {first, session, droppedToken, std::string("token-of-another-account"), digest,
                                      std::string("im-pass-of-a"), std::string("im-pass-of-another")})
        EXPECT_TRUE(filesHolding(secret).empty()) << secret;
    std::vector<std::string> cookies;
    for (const auto& c : platform::net::CookieStore::shared().allCookies()) cookies.push_back(c.name + "@" + c.domain);
    EXPECT_EQ(cookies, (std::vector<std::string>{"lang@pages.example.org"}));
    // Each sign-out came back to the same device user, whose one session is
    // the one the app holds: the earlier one ended when the new one began.
    EXPECT_EQ(*now, *deviceUser);
    EXPECT_FALSE(accepted(*deviceUser, deviceToken));
    EXPECT_TRUE(accepted(*now, tokenOf(*now)));
}

// A reset left on the new-password screen: the session its checked code gave
// the account ends with the screen, on the server too.
TEST_F(SessionServerTest, AResetLeftBeforeItsNewPasswordEndsTheSessionOfItsCode) {
    const std::int64_t uid = registerThroughTheScreens(kPhoneA, "first-pass");
    ASSERT_GT(uid, 0);
    signOutInSettings();
    auto login = forgottenPasswordUpToItsNewOne(kPhoneA);
    ASSERT_TRUE(login);
    const auto held = ZVSharedMemoryStore::sharedInstance()->resetSession(uid);
    ASSERT_TRUE(held);
    ASSERT_TRUE(accepted(uid, *held));

    // Back to the code screen, then back to the sign-in screen: no new password.
    ASSERT_TRUE(driver().tapBack(false));
    driver().settle();
    ASSERT_TRUE(driver().tapBack(false));
    ASSERT_TRUE(waitFor([&] { return top<ZVPasswordSetViewController>() == nullptr; }));
    EXPECT_FALSE(ZVSharedMemoryStore::sharedInstance()->resetSession(uid));
    EXPECT_TRUE(waitFor([&] { return !accepted(uid, *held); }));
    // The password is the old one still.
    EXPECT_TRUE(serverLogin(kPhoneA, "first-pass").is_object());
}

}  // namespace
