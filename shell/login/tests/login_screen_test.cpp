// The phone sign-in screen and its after-sign-in sequence, driven as a user
// would against the stand-in API server.
#include <filesystem>

#include "account/manager/zv_wechat_mgr.h"
#include "api/kit/ms_base_result.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/sandbox.h"
#include "platform/signin/signin_drivers.h"
#include "platform/testing/build_paths.h"
#include "shell/login/tests/login_fixture.h"
#include "shell/login/zv_login_view_controller.h"
#include "shell/web/zv_web_view_controller.h"

namespace logintest {

// Drives the phone sign-in screen through the UI driver and checks what it sends, stores and shows
// next. SetUp scripts a successful answer for user 1234, and a test that needs another outcome
// replaces it before it taps. Answers arrive while the loop runs, so tests wait on a visible
// result, such as the top screen or the stopped indicator, before they read the request, the
// defaults and the secure store. A screen opened over Home normally ends back on Home, while one
// at the root ends in the tab bar. The LoginHx count kept by the fixture shows that the sequence
// after sign-in ran once.
class LoginScreenTest : public LoginFlowTest {
protected:
    void SetUp() override {
        LoginFlowTest::SetUp();
        server().answer(
            "/sport/login",
            Answer::json(
                {{"code", 0}, {"user_id", 1234}, {"xyy", "tok-1234"}, {"nick", "跑者"}, {"hx_pwd", "im-secret"}}));
    }
    // The number is passed as std::int64_t because std::any keeps the exact type it was given, so
    // a plain int would arrive as a different type.
    std::shared_ptr<ZVLoginViewController> openLogin(std::int64_t openType = 0) {
        return openOverHome<ZVLoginViewController>(L("vc.login"), {{"openType", std::any(openType)}});
    }
    // An empty argument leaves its field untouched, so a phone number the screen filled in itself
    // would stay. The assertion ends only this helper, and the calling test goes on after a failed
    // tap.
    void typeAndTap(ZVLoginViewController& s, const std::string& phone, const std::string& pwd) {
        if (!phone.empty()) driver().type(s.userPhone.lock().get(), phone);
        if (!pwd.empty()) driver().type(s.userPasswd.lock().get(), pwd);
        ASSERT_TRUE(driver().tap(s.loginBtn.lock()));
    }
    static std::string token(std::int64_t uid) {
        return platform::SecureStore::shared().get(ZVInHttpKit::sessionTokenEntry(uid)).value_or("<none>");
    }
};

TEST_F(LoginScreenTest, ATypedPasswordSignsInStoresTheSessionAndGoesBack) {
    auto s = openLogin();
    ASSERT_TRUE(s);
    EXPECT_EQ(topClass(), "ZVLoginViewController");
    EXPECT_EQ(s->logoIV.lock()->frame().y(), 90) << "a screen taller than 500 points moves the logo";
    typeAndTap(*s, "13800138000", "secret");
    // Going back to Home is the last step of the sequence here, so the checks below need no waits
    // of their own.
    ASSERT_TRUE(waitFor([&] { return topClass() == "Home"; }));

    auto req = server().lastRequestTo("/sport/login");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("phone"), "13800138000");
    // The password travels as the MD5 hex of the typed text, and the same digest is what gets
    // stored for the next sign-in.
    EXPECT_EQ(req->field("passwd"), platform::crypto::md5Hex("secret"));
    EXPECT_EQ(UserDefaults::standard().stringForKey("islogin"), "yes");
    EXPECT_EQ(UserDefaults::standard().integerForKey("user_id"), 1234);
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), 1234);
    EXPECT_EQ(token(1234), "tok-1234");
    EXPECT_EQ(ZVTools::getLoginPassword(), platform::crypto::md5Hex("secret"));
    EXPECT_EQ(ZVTools::getLoginAccount(), "13800138000");
    auto stored = UserDefaults::standard().dictionaryForKey("myusermodel");
    ASSERT_TRUE(stored);
    // The login answer carried both xyy and hx_pwd. Neither may reach the plain defaults, and the
    // token is found in the secure store instead.
    EXPECT_FALSE(stored->contains("xyy"));
    EXPECT_FALSE(stored->contains("hx_pwd"));
    EXPECT_EQ((*stored)["nick"], "跑者");
    EXPECT_EQ(loginHx, 1);
    EXPECT_EQ(server().requestCount("/sport/pusher_index_ios"), 0u) << "no push token is stored";
}

TEST_F(LoginScreenTest, AStoredAccountAndDigestSignInAtLoadWithoutATap) {
    const std::string digest = platform::crypto::md5Hex("stored");
    // Stored before the screen is made, because the screen reads the account while it loads.
    ZVTools::saveLoginAccount("13900139000", digest);
    auto s = openLogin();
    EXPECT_EQ(s->userPhone.lock()->text(), "13900139000");
    ASSERT_TRUE(waitFor([&] { return topClass() == "Home"; }));
    auto req = server().lastRequestTo("/sport/login");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("phone"), "13900139000");
    EXPECT_EQ(req->field("passwd"), digest) << "the stored digest is not hashed again";
    EXPECT_EQ(token(1234), "tok-1234");
}

// An empty digest counts as no digest: the phone is filled in, but no sign-in starts.
TEST_F(LoginScreenTest, AStoredAccountWithoutDigestOnlyFillsThePhone) {
    ZVTools::saveLoginAccount("13900139000", "");
    auto s = openLogin();
    // Running the loop dry gives an unwanted request time to reach the server, otherwise the zero
    // count below would prove nothing.
    runUntilIdle();
    EXPECT_EQ(s->userPhone.lock()->text(), "13900139000");
    EXPECT_EQ(server().requestCount("/sport/login"), 0u);
}

TEST_F(LoginScreenTest, EmptyFieldsShowThePromptAndSendNothing) {
    struct Case {
        const char* phone;
        const char* pwd;
    } cases[] = {{"", ""}, {"13800138000", ""}, {"", "secret"}};
    for (const auto& c : cases) {
        // Each case gets a new Home, stack and sign-in screen, so no text is carried over from the
        // case before.
        auto s = openLogin();
        typeAndTap(*s, c.phone, c.pwd);
        EXPECT_EQ(alertTitle(), L("common.prompt")) << c.phone << "/" << c.pwd;
        EXPECT_EQ(alertMessage(), L("ZVLoginViewController.pleaseInputNoPwd.text"));
        // The alert has to go before the next case, which would otherwise find this one still on
        // top and pass on it.
        ASSERT_TRUE(driver().answerAlert(0));
        EXPECT_EQ(s->userPhone.lock()->text(), c.phone) << "the fields keep their texts";
    }
    runUntilIdle();
    EXPECT_EQ(server().requestCount("/sport/login"), 0u);

    auto s = openLogin();
    // Three spaces are neither trimmed nor refused: their digest is sent like that of any other
    // password.
    typeAndTap(*s, "13800138000", "   ");
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server().lastRequestTo("/sport/login")->field("passwd"), platform::crypto::md5Hex("   "))
        << "a password of spaces is not empty";
}

TEST_F(LoginScreenTest, AWrongPasswordShowsTheServersMessageAndKeepsTheUserOut) {
    server().answer("/sport/login", Answer::json({{"code", 3}, {"msg", "密码错误"}}));
    auto s = openLogin();
    typeAndTap(*s, "13800138000", "wrong");
    ASSERT_TRUE(waitFor([&] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(alertTitle(), L("common.msg"));
    EXPECT_EQ(alertMessage(), "密码错误");
    EXPECT_EQ(ui::AlertView::topAlert()->buttonTitleAtIndex(0), L("common.cancel"));
    // Accepts both an unset key and any value other than "yes".
    EXPECT_NE(UserDefaults::standard().stringForKey("islogin"), "yes");
    EXPECT_FALSE(ZVAppInstance::hasLogin());
    // Passes when no password is stored and also when the stored one is empty.
    EXPECT_FALSE(ZVTools::getLoginPassword().has_value() && !ZVTools::getLoginPassword()->empty());
    EXPECT_EQ(topClass(), "ZVLoginViewController");
    EXPECT_FALSE(s->pAactivityIndicator->isAnimating());
}

TEST_F(LoginScreenTest, RefusalsShowTheServersMessageUnlessTheShellReportsThem) {
    struct Case {
        int serverCode;
        bool alert;
    } cases[] = {{1, true}, {3, true}, {4004, false}, {4005, false}};
    for (const auto& c : cases) {
        server().answer("/sport/login", Answer::json({{"code", c.serverCode}, {"msg", "refused"}}));
        auto s = openLogin();
        typeAndTap(*s, "13800138000", "pw");
        // The stopped indicator marks the end of the attempt. An alert could not serve for that,
        // since 4004 and 4005 bring none from this screen.
        ASSERT_TRUE(waitFor([&] { return !s->pAactivityIndicator->isAnimating(); })) << c.serverCode;
        bool shown = false;
        // Looks through all the alerts shown, not just the top one, and matches title and message
        // together, so an alert with other wording is not taken for this screen's own.
        for (auto& a : ui::AlertView::shown()) shown |= a->title == L("common.msg") && a->message == "refused";
        EXPECT_EQ(shown, c.alert) << c.serverCode;
        while (ui::AlertView::topAlert()) driver().answerAlert(0);
        EXPECT_FALSE(ZVAppInstance::hasLogin());
    }
}

TEST_F(LoginScreenTest, ASignInScreenAtTheRootOpensTheTabBarWithTheTokenOnDisk) {
    auto folder = platform::Sandbox::shared().libraryPath() + "Keychain";
    // Moves the secure store to a folder before the sign-in, so that the token is written to a
    // file the test can look for.
    platform::SecureStore::useFolder(folder);
    auto login = std::dynamic_pointer_cast<ZVLoginViewController>(ui::ScreenFactory::create(L("vc.login")));
    ASSERT_TRUE(login);
    // The sign-in screen is itself the root here, with no Home below it to go back to, which is
    // why the tab bar has to take over the window.
    nav = driver().openInNavigation(login);
    driver().settle();
    typeAndTap(*login, "13800138000", "secret");
    ASSERT_TRUE(waitFor([&] { return rootClass() == ZVLoginFlow::kRootTabBarClass; }));
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + platform::SecureStore::kStoreFileName));
    platform::SecureStore::useFolder(folder);  // read back from the file
    EXPECT_EQ(token(1234), "tok-1234");
    EXPECT_EQ(ZVTools::getLoginPassword(), platform::crypto::md5Hex("secret"));
}

TEST_F(LoginScreenTest, AStoredPushTokenIsReportedBeforeTheScreenLeaves) {
    UserDefaults::standard().setString("push_token", "device-token-1");
    // The delay holds the screen in the state between the login answer and the push token's
    // answer, long enough for the check that it has not left yet.
    server().answer("/sport/pusher_index_ios", Answer::json({{"code", 0}}).withDelay(1.0));
    auto s = openLogin();
    typeAndTap(*s, "13800138000", "secret");
    // LoginHx is posted before the push token's answer arrives, so a count of 1 together with the
    // login request marks that middle state.
    ASSERT_TRUE(waitFor([&] { return server().requestCount("/sport/login") == 1 && loginHx == 1; }));
    EXPECT_EQ(topClass(), "ZVLoginViewController") << "the screen waits for the push token's answer";
    ASSERT_TRUE(waitFor([&] { return topClass() == "Home"; }));
    auto push = server().lastRequestTo("/sport/pusher_index_ios");
    ASSERT_TRUE(push);
    EXPECT_EQ(push->field("device_token"), "device-token-1");
    EXPECT_EQ(push->field("user_id"), "1234");
}

TEST_F(LoginScreenTest, ACoveredSignInScreenDoesNotTakeTheAnswerOfTheOneOnTop) {
    auto below = openLogin();
    // Made and pushed by hand, because openLogin would build a new Home and stack and the first
    // screen would no longer lie underneath. The stack is now Home, below, top: going back one
    // screen leaves 2, going back to the root would leave 1.
    auto top = std::dynamic_pointer_cast<ZVLoginViewController>(
        ui::ScreenFactory::create(L("vc.login"), {{"openType", std::any(std::int64_t(1))}}));
    nav->pushViewController(top, false);
    driver().settle();
    typeAndTap(*top, "13800138000", "secret");
    // The top screen goes back one screen (openType 1); the covered one,
    // had it taken the same answer, would have gone back to the root.
    ASSERT_TRUE(waitFor([&] { return nav->viewControllers().size() == 2; }));
    // Lets a late second step back happen before the top screen is checked.
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), below);
    EXPECT_EQ(loginHx, 1);
}

TEST_F(LoginScreenTest, AnotherScreensSocialResultWithTheSameNumberSignsNobodyIn) {
    auto s = openLogin();
    // Built just like the result that the QQ page test below accepts: success, code 0, a user id,
    // a token and the same request number. There the QQ entry was tapped first; here nothing was
    // tapped, so the screen must ignore it.
    auto foreign = MSBaseResult::instanceWith(true, nullptr, {{"code", 0}, {"user_id", 77}, {"xyy", "t77"}},
                                              ZVLoginViewController::kSocialLogin);
    // A QQ result can come under either of two notification names, and the screen has to ignore it
    // under both.
    platform::NotificationCenter::defaultCenter().post("NTF_MGR_QQ_CONNECT_FINISHED", foreign);
    platform::NotificationCenter::defaultCenter().post("NTF_HTTP_QQ_WEB_LOGIN", foreign);
    driver().settle();
    EXPECT_NE(UserDefaults::standard().stringForKey("islogin"), "yes");
    EXPECT_EQ(token(77), "<none>");
    EXPECT_EQ(topClass(), "ZVLoginViewController");
}

TEST_F(LoginScreenTest, TheSocialEntriesFollowTheInstalledApps) {
    struct Case {
        bool wechat, qq;
        bool lineShown, wechatShown;
        double qqCentreX;  // in its parent, 255 wide
    } cases[] = {
        {true, true, true, true, 205},
        {true, false, false, true, 205},
        {false, false, false, false, 127.5},
    };
    // The application object is shared and keeps its state between cases, so each case sets both
    // apps either way, and does so before the new screen is made. Next to WeChat the QQ entry is
    // centred at 205; alone it moves to the middle of its parent, 255 / 2 = 127.5.
    for (const auto& c : cases) {
        auto& app = platform::Application::shared();
        c.wechat ? app.installApp("weixin") : app.uninstallApp("weixin");
        c.qq ? app.installApp("mqq") : app.uninstallApp("mqq");
        auto s = openLogin();
        EXPECT_EQ(!s->separateLine.lock()->isHidden(), c.lineShown) << c.wechat << c.qq;
        EXPECT_EQ(!s->wechatLoginBackView.lock()->isHidden(), c.wechatShown) << c.wechat << c.qq;
        // The QQ entry stays even without the QQ app, unlike the WeChat entry, which goes when its
        // app is missing.
        EXPECT_FALSE(s->qqLoginBackView.lock()->isHidden());
        EXPECT_DOUBLE_EQ(s->qqLoginBackView.lock()->center().x, c.qqCentreX) << c.wechat << c.qq;
    }
}

TEST_F(LoginScreenTest, AQQPageSignInIsHandledWhenTheScreenShowsAgain) {
    // The real web screen, registered as the launch does.
    ZVRegisterWebScreens();
    // Replaces the fixture's empty list. The empty nick and the zero weight are there to show how
    // missing values are stored, next to a height of 175 that is kept.
    server().answer("/sport/get_user_info", Answer::json({{"code", 0},
                                                          {"info", Json::array({{{"user_id", 66},
                                                                                 {"nick", ""},
                                                                                 {"weight", 0},
                                                                                 {"height", 175},
                                                                                 {"phone", "13100131000"},
                                                                                 {"hx_pwd", "im-secret"}}})}}));
    auto s = openLogin();
    ASSERT_TRUE(driver().tap(s->qqLoginBackView.lock()->subviews().front()));
    ASSERT_EQ(topClass(), "ZVWebViewController");
    auto page = MSBaseResult::instanceWith(true, nullptr, {{"code", 0}, {"user_id", 66}, {"xyy", "tok-66"}},
                                           ZVLoginViewController::kSocialLogin);
    platform::NotificationCenter::defaultCenter().post("NTF_HTTP_QQ_WEB_LOGIN", page);
    runUntilIdle();
    // The covered screen keeps the very object that was posted and does nothing with it yet.
    EXPECT_EQ(s->loginWebQQResult(), page);
    EXPECT_NE(UserDefaults::standard().stringForKey("islogin"), "yes") << "held until the sign-in screen shows";
    // Removing the web screen makes the sign-in screen show again, and that is when it takes up
    // the held result. The id and token are already in that result, so the next checks only settle
    // the screen and do not wait for a request.
    nav->popViewController(false);
    driver().settle();
    EXPECT_EQ(UserDefaults::standard().stringForKey("islogin"), "yes");
    EXPECT_EQ(token(66), "tok-66");
    EXPECT_EQ(loginHx, 1);
    ASSERT_TRUE(waitFor([&] { return topClass() == "Home"; })) << "no push token: back one screen";
    auto info = server().lastRequestTo("/sport/get_user_info");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->field("user_ids"), "66");
    auto stored = UserDefaults::standard().dictionaryForKey("myusermodel");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["nick"], "66") << "an empty nick becomes the user id";
    EXPECT_FALSE(stored->contains("hx_pwd"));
    EXPECT_EQ(UserDefaults::standard().integerForKey("person_height"), 175);
    // A weight of 0 leaves the key unset, so it cannot be read later as a real weight.
    EXPECT_FALSE(UserDefaults::standard().contains("person_weight"));
}

TEST_F(LoginScreenTest, WeChatSignInRunsThroughTheAccountManagerAndTheUserInformation) {
    using platform::signin::WechatDriver;
    // Without the app the WeChat entry is hidden and there would be nothing to tap.
    platform::Application::shared().installApp("weixin");
    server().answer("/zv_auth/open_wechat_connect_v2", Answer::json({{"code", 0}, {"user_id", 88}, {"xyy", "tok-88"}}));
    server().answer(
        "/sport/get_user_info",
        Answer::json(
            {{"code", 0}, {"info", Json::array({{{"user_id", 88}, {"nick", "wx"}, {"phone", "13200132000"}}})}}));
    auto s = openLogin();
    // A cancel in WeChat ends quietly.
    ASSERT_TRUE(driver().tap(s->wechatLoginBackView.lock()->subviews().front()));
    EXPECT_TRUE(s->pAactivityIndicator->isAnimating());
    // Plays the return from WeChat by handing its address to the manager, as a real switch back to
    // the app would.
    ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::cancelUrl());
    ASSERT_TRUE(waitFor([&] { return !s->pAactivityIndicator->isAnimating(); }));
    EXPECT_FALSE(ui::AlertView::topAlert());
    EXPECT_FALSE(ZVAppInstance::hasLogin());

    // The second tap is on the same screen, which shows that a cancel leaves it ready for another
    // attempt.
    ASSERT_TRUE(driver().tap(s->wechatLoginBackView.lock()->subviews().front()));
    ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl("CODE"));
    ASSERT_TRUE(waitFor([&] { return topClass() == "Home"; }));
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), 88);
    EXPECT_EQ(token(88), "tok-88");
    EXPECT_EQ(server().lastRequestTo("/sport/get_user_info")->field("user_ids"), "88");
    // No phone was typed, so the account comes from the user information: the WeChat answer holds
    // just the id and the token.
    EXPECT_EQ(ZVTools::getLoginAccount(), "13200132000");
    // One count for two attempts: the cancelled one posted nothing.
    EXPECT_EQ(loginHx, 1);
}

// A lost upload does not undo the sign-in, but it changes where the user lands: the tab bar
// replaces the root, although Home lies below and an answered upload goes back to it.
TEST_F(LoginScreenTest, APushTokenUploadLostOnTheWayStillOpensTheMainView) {
    UserDefaults::standard().setString("push_token", "device-token-1");
    server().answer("/sport/pusher_index_ios", Answer::drop());
    auto s = openLogin();
    typeAndTap(*s, "13800138000", "secret");
    ASSERT_TRUE(waitFor([&] { return rootClass() == ZVLoginFlow::kRootTabBarClass; }));
    EXPECT_TRUE(ZVAppInstance::hasLogin());
}

TEST_F(LoginScreenTest, TheSignInScreenRenders) {
    auto s = openLogin();
    driver().type(s->userPhone.lock().get(), "13800138000");
    auto png = std::filesystem::path(platform::testing::testOutputDir()) / "login_screen.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver().window(), png));
    // A floor on the file size catches an empty or nearly empty picture. The pixels themselves are
    // not compared.
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
}

}  // namespace logintest
