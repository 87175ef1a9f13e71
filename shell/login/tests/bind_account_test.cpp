// The international sign-in screen, the account binding screen and the
// merging of two accounts, driven as a user would against the stand-in API
// server and the sign-in kit drivers.
#include <filesystem>

#include "account/manager/zv_wechat_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "platform/graphics/image.h"
#include "platform/net/url.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/signin/facebook_kit.h"
#include "platform/signin/signin_drivers.h"
#include "platform/signin/twitter_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/animation.h"
#include "platform/ui/scroll_view.h"
#include "shell/login/tests/login_fixture.h"
#include "shell/login/zv_bind_account_view_controller.h"
#include "shell/login/zv_m_login_view_controller.h"
#include "shell/login/zv_register_view_controller.h"
#include "shell/login/zv_verify_code_view_controller.h"
#include "shell/web/zv_web_view_controller.h"

namespace logintest {

using platform::signin::FacebookDriver;
using platform::signin::FBLoginManager;
using platform::signin::Twitter;
using platform::signin::TwitterDriver;

namespace {

std::string bindTestToken(std::int64_t uid) {
    return platform::SecureStore::shared().get(ZVInHttpKit::sessionTokenEntry(uid)).value_or("<none>");
}

}  // namespace

// ---------------------------------------------------------------- international sign-in

class InternationalLoginTest : public LoginFlowTest {
protected:
    // The graph host points at the test server, so the profile of user 4711 comes from the answer
    // set here. The two connect calls return different users, 950 and 960, so the signed-in id
    // shows which one was used. The sign-in kits are shared by the process and are reset before
    // each test as well as after it.
    void SetUp() override {
        LoginFlowTest::SetUp();
        MSLocalizable::shared().setLanguage("en", false);
        platform::Settings::shared().set("facebook.graph_host", baseUrl());
        Twitter::sharedInstance().reset();
        FBLoginManager::resetPending();
        server().answer("/4711", Answer::json({{"id", "4711"}, {"name", "Ann"}}));
        server().answer("/user/facebook_connect", Answer::json({{"code", 0}, {"user_id", 950}, {"xyy", "T950"}}));
        server().answer("/v2/app/account/twitter_connect",
                        Answer::json({{"code", 0}, {"user_id", 960}, {"xyy", "T960"}}));
    }
    // The kit state and the language outlive the fixture, so both are put back before the base
    // class tears down. Otherwise English would carry over into the next test.
    void TearDown() override {
        Twitter::sharedInstance().reset();
        FBLoginManager::resetPending();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
        LoginFlowTest::TearDown();
    }
    // The cast fixes the type held by std::any: a plain 3 would be stored as an int, and std::any
    // does not convert between number types when it is read.
    std::shared_ptr<ZVMLoginViewController> openInternational() {
        return openOverHome<ZVMLoginViewController>(L("vc.login"), {{"openType", std::any(std::int64_t(3))}});
    }
    // Collects the enabled flags of the five controls, so one comparison with five equal values
    // covers them together. The weak pointers are locked without a check, so the screen must have
    // built its controls first.
    static std::vector<bool> enabled(ZVMLoginViewController& s) {
        std::vector<bool> out;
        for (auto* slot :
             {&s.backButton, &s.changeLangButton, &s.facebookLoginButton, &s.twitterLoginButton, &s.loginLaterButton})
            out.push_back(slot->lock()->enabled());
        return out;
    }
};

TEST_F(InternationalLoginTest, FacebookSignInDisablesTheControlsThenSignsInAndGoesBack) {
    auto s = openInternational();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->openType, 3);
    ASSERT_TRUE(driver().tap(s->facebookLoginButton.lock()));
    // The kit has not answered yet, so this is the state while signing in: none of the controls
    // takes a tap, not even back.
    EXPECT_EQ(enabled(*s), std::vector<bool>(5, false));
    ASSERT_TRUE(FacebookDriver::hasPending());
    // The kit reports user 4711 with the token FBT. The server's connect answer then turns that
    // into the app's own user 950 with the session token T950.
    ASSERT_TRUE(FacebookDriver::succeed("4711", "FBT"));
    ASSERT_TRUE(waitFor([&] { return ZVAppInstance::hasLogin(); }));
    EXPECT_EQ(ZVAppInstance::userId(), 950);
    EXPECT_EQ(bindTestToken(950), "T950");
    EXPECT_EQ(UserDefaults::standard().stringForKey("islogin"), "yes");
    EXPECT_EQ(loginHx, 1);
    EXPECT_EQ(enabled(*s), std::vector<bool>(5, true));
    ASSERT_TRUE(waitFor([&] { return topClass() == "Home"; }));
}

TEST_F(InternationalLoginTest, TwitterSignInSignsIn) {
    // The fixture has just reset the kit, so the consumer key and secret are given again before
    // the tap.
    Twitter::sharedInstance().startWithConsumerKey("CK", "CS");
    auto s = openInternational();
    ASSERT_TRUE(driver().tap(s->twitterLoginButton.lock()));
    EXPECT_TRUE(s->isSigningIn());
    ASSERT_TRUE(TwitterDriver::succeed({"ann", "TOK", "SEC", "77"}));
    ASSERT_TRUE(waitFor([&] { return ZVAppInstance::hasLogin(); }));
    EXPECT_EQ(ZVAppInstance::userId(), 960);
    EXPECT_EQ(bindTestToken(960), "T960");
    // Of the four values in the kit's result, "TOK" is the one expected in the token field of the
    // connect request.
    EXPECT_EQ(server().lastRequestTo("/v2/app/account/twitter_connect")->field("token"), "TOK");
    ASSERT_TRUE(waitFor([&] { return topClass() == "Home"; }));
}

TEST_F(InternationalLoginTest, FailuresOnlyEnableTheControlsAgain) {
    // The ways a kit sign-in can end without a user. One screen serves the whole table, so each
    // pass also depends on the one before it: a button left disabled after "cancelled" would make
    // the tap for "failed" miss.
    struct Case {
        const char* name;
        std::function<bool()> close;
    } cases[] = {
        {"cancelled", &FacebookDriver::cancel},
        {"failed", [] { return FacebookDriver::fail(); }},
        {"no network", &FacebookDriver::noNetwork},
    };
    auto s = openInternational();
    for (auto& c : cases) {
        ASSERT_TRUE(driver().tap(s->facebookLoginButton.lock())) << c.name;
        ASSERT_TRUE(c.close()) << c.name;
        // The end of the attempt is awaited through isSigningIn(), because a failure neither
        // changes the screen nor signs a user in, so there is nothing else to wait for.
        ASSERT_TRUE(waitFor([&] { return !s->isSigningIn(); })) << c.name;
        EXPECT_EQ(enabled(*s), std::vector<bool>(5, true)) << c.name;
        EXPECT_FALSE(ZVAppInstance::hasLogin()) << c.name;
        EXPECT_EQ(topClass(), "ZVMLoginViewController") << c.name;
    }
    // A connect the server refuses signs nobody in either.
    server().answer("/user/facebook_connect", Answer::json({{"code", 5}, {"msg", "no"}}));
    // Here the kit itself succeeds, and only the server's code 5 stops the sign-in. The answer set
    // just above replaces the accepting one from SetUp().
    ASSERT_TRUE(driver().tap(s->facebookLoginButton.lock()));
    ASSERT_TRUE(FacebookDriver::succeed("4711", "FBT"));
    ASSERT_TRUE(waitFor([&] { return !s->isSigningIn(); }));
    EXPECT_FALSE(ZVAppInstance::hasLogin());

    // Another screen's outcome does not sign in through this one.
    platform::NotificationCenter::defaultCenter().post(
        NTF_MGR_FACEBOOK_LOGIN_FINISHED, MSBaseResult::instanceWith(true, nullptr, {{"user_id", 5}, {"xyy", "X"}}, -1));
    // The posted result holds a user id and a token, enough to look like a real sign-in. The
    // screen had no sign-in under way when it was posted, so it must not act on it.
    EXPECT_FALSE(ZVAppInstance::hasLogin());
}

TEST_F(InternationalLoginTest, BackAndLaterGoBackOneScreenAndTheLayoutFollowsTheBottom) {
    auto s = openInternational();
    const auto& fb = s->facebookLoginButton.lock()->frame();
    const auto& tw = s->twitterLoginButton.lock()->frame();
    const auto& later = s->loginLaterButton.lock()->frame();
    // The buttons are stacked up from the bottom edge. The Twitter button is 44 high and ends 44
    // above the top of the "later" button, and the Facebook button ends 8 above Twitter's top, so
    // Facebook's lower edge lies 44 + 44 + 8 = 96 above the top of "later".
    const double h = s->view()->bounds().height();
    EXPECT_EQ(later.maxY(), h);
    EXPECT_EQ(later.width(), 320);
    EXPECT_EQ(tw.height(), 44);
    EXPECT_EQ(later.minY() - tw.maxY(), 44);
    EXPECT_EQ(tw.minY() - fb.maxY(), 8);
    EXPECT_EQ(fb.width(), 320);
    EXPECT_EQ(driver().textOf(s->facebookLoginButton.lock().get()),
              L("ZVMLoginViewController.facebookLoginButton.title"));
    ASSERT_TRUE(driver().tap(s->loginLaterButton.lock()));
    ASSERT_TRUE(waitFor([&] { return topClass() == "Home"; }));
    // Builds a stack of four: Home, sign-in, a plain screen, sign-in. Back from the top must leave
    // three, while a return to the root would leave one.
    auto again = openInternational();
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    nav->pushViewController(ui::ScreenFactory::create(L("vc.login")), false);
    driver().settle();
    // The factory returned the top screen as a general view controller, so it is fetched from the
    // stack and cast to reach its back button.
    auto* top = dynamic_cast<ZVMLoginViewController*>(nav->topViewController().get());
    ASSERT_TRUE(top);
    ASSERT_TRUE(driver().tap(top->backButton.lock()));
    driver().settle();
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(InternationalLoginTest, TheBackgroundRunsFromGreenToYellowGreen) {
    auto s = openInternational();
    auto png = std::filesystem::path(platform::testing::testOutputDir()) / "international_login_screen.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver().window(), png));
    auto image = platform::gfx::Image::fromFile(png);
    ASSERT_TRUE(image);
    // The same two edge colours are expected at three heights, which shows that the gradient runs
    // from left to right and does not change downwards. The tolerance of 3 per channel leaves room
    // for rounding.
    for (int y : {250, 460, 700}) {  // between the title and the buttons
        auto left = image->pixelAt(0, y), right = image->pixelAt(image->pixelWidth() - 1, y);
        EXPECT_NEAR(left.r, 61, 3) << y;
        EXPECT_NEAR(left.g, 205, 3) << y;
        EXPECT_NEAR(left.b, 128, 3) << y;
        EXPECT_NEAR(right.r, 105, 3) << y;
        EXPECT_NEAR(right.g, 208, 3) << y;
        EXPECT_NEAR(right.b, 25, 3) << y;
    }
}

// ---------------------------------------------------------------- binding

class BindAccountTest : public LoginFlowTest {
protected:
    // A is the account signed in for each test. B is the second account, which comes in when a
    // binding conflicts or two accounts are merged.
    static constexpr std::int64_t kA = 700, kB = 800;
    // The circle host is https because the merge page is refused over http. The bind answer has a
    // phone and a QQ id but an empty WeChat id, so by default a test starts with phone and QQ
    // bound and WeChat free. Tests that need another state replace this answer before they open
    // the screen.
    void SetUp() override {
        LoginFlowTest::SetUp();
        platform::Settings::shared().set(ZVLoginFlow::kCircleHostSetting, "https://h5.example.test/");
        // The real web screen, registered as the launch does.
        ZVRegisterWebScreens();
        server().answer(
            "/bind/get_bind",
            Answer::json({{"code", 0}, {"phone_num", "13900139000"}, {"qq_openid", "QQ1"}, {"weixin_openid", ""}}));
        signInAsA();
    }
    void TearDown() override { LoginFlowTest::TearDown(); }
    void signInAsA() {
        ASSERT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Phone,
                                            {{"user_id", kA}, {"xyy", "tok-A"}, {"nick", "ann"}},
                                            {"13900139000", std::string(32, 'a')}));
        // The sign-in result carries no bound kinds, so the phone and the QQ id are put into the
        // shared model and then saved as the account. They match what the server's bind answer
        // reports.
        auto m = UserModel::shareUserModel();
        m->phone = "13900139000";
        m->qqOpenID = "QQ1";
        ZVUserInstance::setAccount(m);
        // Cleared after the setup sign-in, so that a later value of 1 comes from what the test
        // itself did.
        loginHx = 0;
    }
    // Opens the screen and returns once its first bind answer has been handled. The count shows
    // that the request reached the server, and the flag shows that the screen is no longer
    // waiting, so the buttons can be checked straight away.
    std::shared_ptr<ZVBindAccountViewController> openBinding() {
        auto s = openOverHome<ZVBindAccountViewController>(ZVLoginFlow::kBindAccountClass);
        EXPECT_TRUE(waitFor([&] { return server().requestCount("/bind/get_bind") >= 1 && !s->isAwaitingBindState(); }));
        return s;
    }
    // A kind that is bound hides its bind button, so in these tests a hidden button means bound
    // and a visible one means free.
    static bool hidden(const std::weak_ptr<ui::Button>& b) { return b.lock()->isHidden(); }
    // Gives null when the top screen is of another class, so it serves both as the check that a
    // web page opened and as the way to its url.
    ZVWebViewController* topWeb() { return dynamic_cast<ZVWebViewController*>(nav->topViewController().get()); }
    // Moves the time forward and then settles, so that fades and delayed work that have come due
    // are finished before the next check.
    void pass(double seconds) {
        advance(seconds);
        driver().settle();
    }
};

TEST_F(BindAccountTest, TheFirstAppearanceShowsTheBoundKindsAndAsksOnce) {
    // WeChat was bound when the screen opened; the server's answer says it
    // no longer is.
    UserModel::shareUserModel()->wxOpenID = "WX1";
    // The id is set in the shared model and in the saved account, so that clearing it has to come
    // from the server's answer.
    ZVUserInstance::getAccount()->wxOpenID = "WX1";
    auto s = openBinding();
    // The answer's empty string is kept as an empty string. After an unbind the field is null
    // instead, so the two cases need different checks.
    EXPECT_TRUE(ZVUserInstance::getAccount()->wxOpenID.get<std::string>().empty());
    EXPECT_TRUE(hidden(s->phoneBindBtn));
    EXPECT_TRUE(hidden(s->qqBindBtn));
    EXPECT_FALSE(hidden(s->wxBindBtn));
    EXPECT_EQ(driver().textOf(s->accALabel.lock().get()), L("common.phoneNo"));
    EXPECT_TRUE(hidden(s->loginBtn));
    EXPECT_FALSE(hidden(s->logoutBtn));
    EXPECT_EQ(UserDefaults::standard().stringForKey("isSetBind"), "YES");
    auto sent = server().lastRequestTo("/bind/get_bind");
    EXPECT_EQ(sent->field("user_id"), std::to_string(kA));
    // A later appearance asks nothing.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    nav->popViewController(false);
    driver().settle();
    EXPECT_EQ(server().requestCount("/bind/get_bind"), 1u);
}

TEST_F(BindAccountTest, BindingANewPhoneRunsThroughTheNumberAndCodeScreens) {
    // A null phone makes the kind unbound locally, and the bind answer below leaves out phone_num,
    // so the server does not bring the number back either.
    UserModel::shareUserModel()->phone = Json();
    server().answer("/bind/get_bind", Answer::json({{"code", 0}, {"qq_openid", "QQ1"}}));
    // With code 9 from this lookup the flow goes on to the confirmation alert and then to the code
    // screen.
    server().answer("/sport/get_phone_registerd", Answer::json({{"code", 9}}));
    server().answer("/sport/send_phone_verify_code", Answer::json({{"code", 0}}));
    server().answer("/sport/check_phone_verify_code", Answer::json({{"code", 0}}));
    server().answer("/bind/new_bind", Answer::json({{"code", 0}}));
    auto s = openBinding();
    ASSERT_FALSE(hidden(s->phoneBindBtn));
    ASSERT_TRUE(driver().tap(s->phoneBindBtn.lock()));
    auto* reg = dynamic_cast<ZVRegisterViewController*>(nav->topViewController().get());
    ASSERT_TRUE(reg);
    driver().type(reg->userPhone.lock().get(), "13700137000");
    ASSERT_TRUE(driver().tap(reg->btnNext.lock()));
    ASSERT_TRUE(waitFor([] { return ui::AlertView::topAlert() != nullptr; }));
    // Button 1 confirms. The sign-out test answers 0 to cancel in the same way.
    driver().answerAlert(1);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<ZVVerifyCodeViewController*>(nav->topViewController().get()); }));
    auto* code = dynamic_cast<ZVVerifyCodeViewController*>(nav->topViewController().get());
    driver().type(code->verifyCodeTF.lock().get(), "5566");
    ASSERT_TRUE(driver().tap(code->sendVerifyCodeBtn.lock()));
    // The server counts the request before the app has handled its answer, so the alert is awaited
    // as well. By then the number and code screens must be gone and the binding screen on top
    // again.
    ASSERT_TRUE(waitFor([&] { return server().requestCount("/bind/new_bind") == 1 && ui::AlertView::topAlert(); }));
    EXPECT_EQ(topClass(), ZVLoginFlow::kBindAccountClass);
    auto bind = server().lastRequestTo("/bind/new_bind");
    EXPECT_EQ(bind->field("user_id"), std::to_string(kA));
    EXPECT_EQ(bind->field("phone_num"), "13700137000");
    EXPECT_EQ(alertTitle(), L("ZVBindAccountViewController.bindSuccess.title"));
    EXPECT_TRUE(hidden(s->phoneBindBtn));
    EXPECT_EQ(UserModel::shareUserModel()->phone, "13700137000");
}

TEST_F(BindAccountTest, WeChatBindAndUnbind) {
    using platform::signin::WechatDriver;
    // Without WeChat nothing is sent.
    platform::Application::shared().uninstallApp("weixin");
    auto s = openBinding();
    ASSERT_TRUE(driver().tap(s->wxBindBtn.lock()));
    // The indicator may not have been created at all, so either no indicator or one at rest is
    // accepted.
    EXPECT_FALSE(s->pAactivityIndicator && s->pAactivityIndicator->isAnimating());
    EXPECT_TRUE(driver().findViewByText(L("common.open.wechatNotInstalled")));
    pass(2);  // the notice goes

    platform::Application::shared().installApp("weixin");
    server().answer("/zv_auth/open_wechat_bind_v2", Answer::json({{"code", 0}}));
    ASSERT_TRUE(driver().tap(s->wxBindBtn.lock()));
    // Plays the return from WeChat: the app is opened with a url that carries the authorization
    // code, and the manager that started the request takes it from there.
    ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl("WXCODE"));
    ASSERT_TRUE(waitFor([&] { return hidden(s->wxBindBtn); }));
    EXPECT_EQ(server().requestCount("/zv_auth/open_wechat_bind_v2"), 1u) << "only the bind with WeChat installed";
    EXPECT_EQ(server().lastRequestTo("/zv_auth/open_wechat_bind_v2")->field("user_id"), std::to_string(kA));

    // Unbinding: cancel sends nothing; confirm sends after the fade.
    server().answer("/bind/unbind_qqwx", Answer::json({{"code", 0}}));
    ASSERT_TRUE(driver().tap(s->unbindWxBtn.lock()));
    EXPECT_EQ(s->unbindAlertView.lock()->alpha(), 1);
    ASSERT_TRUE(driver().tap(s->unbindCancelBtn.lock()));
    // Lets the dialog's fade end before the request count is read. A request sent only after the
    // fade would otherwise go unnoticed.
    pass(0.3);
    EXPECT_EQ(server().requestCount("/bind/unbind_qqwx"), 0u);
    ASSERT_TRUE(driver().tap(s->unbindWxBtn.lock()));
    pass(0.3);
    ASSERT_TRUE(driver().tap(s->unbindConfirmBtn.lock()));
    EXPECT_EQ(server().requestCount("/bind/unbind_qqwx"), 0u) << "not before the fade has ended";
    pass(0.3);
    ASSERT_TRUE(waitFor([&] { return !hidden(s->wxBindBtn); }));
    EXPECT_EQ(server().lastRequestTo("/bind/unbind_qqwx")->field("oper_type"), "unbind_wx");
    // The unbind must clear both copies of the id, the shared model and the saved account. If one
    // kept the old value, the two would disagree about what is bound.
    EXPECT_TRUE(UserModel::shareUserModel()->wxOpenID.is_null());
    EXPECT_TRUE(ZVUserInstance::getAccount()->wxOpenID.is_null());

    // QQ the same way; a refusal shows the server's message.
    server().answer("/bind/unbind_qqwx", Answer::json({{"code", 3}, {"msg", "最后一种登录方式"}}));
    ASSERT_TRUE(driver().tap(s->unbindQQBtn.lock()));
    pass(0.3);
    ASSERT_TRUE(driver().tap(s->unbindConfirmBtn.lock()));
    pass(0.3);
    ASSERT_TRUE(waitFor([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(alertMessage(), "最后一种登录方式");
    // Both kinds are unbound through the same path, and only oper_type tells them apart. After the
    // refusal QQ is still bound, so its bind button stays hidden.
    EXPECT_EQ(server().lastRequestTo("/bind/unbind_qqwx")->field("oper_type"), "unbind_qq");
    EXPECT_TRUE(hidden(s->qqBindBtn));
}

TEST_F(BindAccountTest, QQBindsThroughTheWebPageHandledWhenTheScreenShowsAgain) {
    // QQ is made free in the model, and the answer below has no qq_openid, so the bind button is
    // there to be tapped.
    UserModel::shareUserModel()->qqOpenID = Json();
    server().answer("/bind/get_bind", Answer::json({{"code", 0}, {"phone_num", "13900139000"}}));
    auto s = openBinding();
    ASSERT_TRUE(driver().tap(s->qqBindBtn.lock()));
    ASSERT_TRUE(topWeb());
    EXPECT_EQ(topWeb()->url, "https://h5.example.test/bind/qqLogin");
    auto& nc = platform::NotificationCenter::defaultCenter();
    // Both results arrive while the web page covers the binding screen, which keeps them until it
    // shows again. The finished bind is handled at the first return and the merge at the second.
    nc.post(NTF_HTTP_QQ_BIND_FINISH, MSBaseResult::instanceWith(true, nullptr, {{"code", 0}, {"msg", ""}}, 1));
    nc.post(NTF_HTTP_QQ_BIND_NEED_MERGE,
            MSBaseResult::instanceWith(true, nullptr, {{"merge_user_id", kB}, {"merge_sid", "sid-B"}}, 1));
    // Set before the page is closed, because the return makes the screen ask for the bind state a
    // second time. The new id QQ2 shows that this second answer was the one applied.
    server().answer("/bind/get_bind", Answer::json({{"code", 0}, {"phone_num", "13900139000"}, {"qq_openid", "QQ2"}}));
    nav->popViewController(false);
    driver().settle();
    EXPECT_TRUE(hidden(s->qqBindBtn));
    EXPECT_FALSE(s->webQQBindResult);
    ASSERT_TRUE(waitFor([&] { return server().requestCount("/bind/get_bind") == 2; }));
    ASSERT_TRUE(waitFor([&] { return UserModel::shareUserModel()->qqOpenID == "QQ2"; }));
    EXPECT_EQ(topClass(), ZVLoginFlow::kBindAccountClass) << "one held result per appearance";

    // The next appearance opens the merge page with the page's B.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    nav->popViewController(false);
    driver().settle();
    ASSERT_TRUE(topWeb());
    auto parts = platform::net::parseUrl(topWeb()->url);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->path, "/bind/index");
    auto q = platform::net::decodePairs(parts->query);
    // A's token is the stored one, while B's comes from the notification. This test stores no
    // token for B, so "sid-B" has no other source.
    EXPECT_EQ(q, (platform::net::FormPairs{{"bind_user_id_1", std::to_string(kA)},
                                           {"bind_user_id_2", std::to_string(kB)},
                                           {"bind_user_sid_1", "tok-A"},
                                           {"bind_user_sid_2", "sid-B"}}));
    EXPECT_FALSE(s->webQQNeedMergeResult);
}

TEST_F(BindAccountTest, SignOutFromTheBindingScreen) {
    server().answer("/sport/logout", Answer::json({{"code", 0}}));
    // A usable answer is set even though no request is expected. If the sign-out did ask for a
    // device user, the call would go through and be counted below.
    server().answer("/sport/get_user_id_by_device", Answer::json({{"code", 0}, {"user_id", 5}}));
    auto s = openBinding();
    // Cancelling the sheet or the confirmation does nothing.
    ASSERT_TRUE(driver().tap(s->logoutBtn.lock()));
    ASSERT_TRUE(driver().answerSheet(L("common.cancel")));
    ASSERT_TRUE(driver().tap(s->logoutBtn.lock()));
    ASSERT_TRUE(driver().answerSheet(L("common.logout2")));
    EXPECT_EQ(alertMessage(), L("common.sureAboutLogout.text"));
    driver().answerAlert(0);
    // Outstanding requests are allowed to finish first. A count of zero read too early would prove
    // nothing.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(server().requestCount("/sport/logout"), 0u);

    ASSERT_TRUE(driver().tap(s->logoutBtn.lock()));
    ASSERT_TRUE(driver().answerSheet(L("common.logout2")));
    driver().answerAlert(1);
    // A confirmed sign-out replaces the whole root with a new tab bar, so the root's class is the
    // sign that it has completed.
    ASSERT_TRUE(waitFor([&] { return rootClass() == ZVLoginFlow::kRootTabBarClass; }));
    EXPECT_EQ(server().lastRequestTo("/sport/logout")->field("user_id"), std::to_string(kA));
    EXPECT_FALSE(ZVAppInstance::hasLogin());
    EXPECT_EQ(UserDefaults::standard().stringForKey("islogin"), "no");
    EXPECT_EQ(bindTestToken(kA), "<none>");
    EXPECT_EQ(server().requestCount("/sport/get_user_id_by_device"), 0u)
        << "the binding sign-out asks for no device user";
}

TEST_F(BindAccountTest, ARefusedSignOutKeepsTheUserSignedIn) {
    server().answer("/sport/logout", Answer::json({{"code", 7}, {"msg", "busy"}}));
    auto s = openBinding();
    ASSERT_TRUE(driver().tap(s->logoutBtn.lock()));
    ASSERT_TRUE(driver().answerSheet(L("common.logout2")));
    driver().answerAlert(1);
    // A refusal leaves the screen as it was, so the flag is what there is to wait for. The login
    // and the top screen are checked after it.
    ASSERT_TRUE(waitFor([&] { return !s->isSigningOut(); }));
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(topClass(), ZVLoginFlow::kBindAccountClass);
}

// ---------------------------------------------------------------- merging

TEST_F(BindAccountTest, APhoneConflictOpensTheMergePageWithBothSessions) {
    auto s = openBinding();
    // B's token must be in the store before the notification is posted, because the merge url is
    // built from it. Its "&x=1" would become a separate pair if it went into the query unencoded,
    // and decoding below must give the whole token back.
    ZVInHttpKit::setSessionTokenOfUser(kB, "tok B&x=1");
    platform::NotificationCenter::defaultCenter().post("BindExistUserID", kB);
    driver().settle();
    ASSERT_TRUE(topWeb());
    auto parts = platform::net::parseUrl(topWeb()->url);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(topWeb()->url.find("tok B&x=1"), std::string::npos) << "values are percent-encoded";
    auto q = platform::net::decodePairs(parts->query);
    EXPECT_EQ(q, (platform::net::FormPairs{{"bind_user_id_1", std::to_string(kA)},
                                           {"bind_user_id_2", std::to_string(kB)},
                                           {"bind_user_sid_1", "tok-A"},
                                           {"bind_user_sid_2", "tok B&x=1"}}));
    EXPECT_EQ(s->bindInfoUserIDArray.size(), 2u);
    EXPECT_EQ(ZVUserInstance::accountMgr()->userIdB, kB);
}

TEST_F(BindAccountTest, TheMergePageOpensOnlyOverHttpsAndWithASession) {
    // An http host and an empty host both give no url, so the session tokens never go into an
    // address without encryption.
    EXPECT_FALSE(ZVBindAccountViewController::mergePageUrl("http://h5.example.test/", 1, 2, "a", "b"));
    EXPECT_FALSE(ZVBindAccountViewController::mergePageUrl("", 1, 2, "a", "b"));
    // This host has no closing slash and gets one before "bind/index", while the configured host
    // already ends in one. The plus in "a+b" becomes %2B, since form decoding reads a bare plus as
    // a space.
    EXPECT_EQ(ZVBindAccountViewController::mergePageUrl("https://h/x", 1, 2, "a+b", "c"),
              "https://h/x/bind/index?bind_user_id_1=1&bind_user_id_2=2&bind_user_sid_1=a%2Bb&bind_user_sid_2=c");

    platform::Settings::shared().set(ZVLoginFlow::kCircleHostSetting, "http://h5.example.test/");
    auto s = openBinding();
    platform::NotificationCenter::defaultCenter().post("BindExistUserID", kB);
    driver().settle();
    EXPECT_FALSE(topWeb());
    EXPECT_EQ(alertMessage(), L("ZVBindAccountViewController.mergeUnavailable.msg"));
    // Closes the alert, so that the checks below see only what the later notifications bring up.
    driver().answerAlert(0);

    // Without A's session the expiry prompt offers the sign-in screen.
    platform::Settings::shared().set(ZVLoginFlow::kCircleHostSetting, "https://h5.example.test/");
    ZVInHttpKit::setSessionTokenOfUser(kA, "");
    platform::NotificationCenter::defaultCenter().post("BindExistUserID", std::string(""));
    EXPECT_FALSE(ui::AlertView::topAlert()) << "an empty id is ignored";
    platform::NotificationCenter::defaultCenter().post("BindExistUserID", kB);
    driver().settle();
    EXPECT_FALSE(topWeb());
    EXPECT_EQ(alertMessage(), L("common.loginTimeout.text"));
    // Button 1 of the expiry prompt leads to the sign-in screen.
    driver().answerAlert(1);
    driver().settle();
    EXPECT_EQ(topClass(), L("vc.login"));
}

class MergeCompareTest : public BindAccountTest {
protected:
    // Takes the binding screen up to the comparison of the two accounts: a conflict with B opens
    // the merge page, closing that page reveals the compare button, and tapping it loads both
    // accounts. The checks are EXPECT and not ASSERT because ASSERT returns without a value, which
    // a function with a result does not allow.
    std::shared_ptr<ZVBindAccountViewController> compare() {
        server().handle("/bind/get_user_bind_info", [](const platform::testing::RecordedRequest& r) {
            // One handler serves both accounts and chooses by user_id. Distance, run count and
            // nickname differ, so a label filled from the wrong account shows up.
            const bool a = r.field("user_id") == std::to_string(kA);
            return Answer::json({{"code", 0},
                                 {"sum_distance", a ? 12345 : 500},
                                 {"dayrun_cnt", a ? 3 : 1},
                                 {"yinhua_cnt", 2},
                                 {"marathon_cnt", 0},
                                 {"nick", a ? "ann" : "bob"}});
        });
        server().answer("/bind/union_bind", Answer::json({{"code", 0}}));
        auto s = openBinding();
        // Stored before the conflict is posted, as the merge page and the later union both need a
        // session for B.
        ZVInHttpKit::setSessionTokenOfUser(kB, "tok-B");
        platform::NotificationCenter::defaultCenter().post("BindExistUserID", kB);
        driver().settle();
        EXPECT_TRUE(topWeb());
        nav->popViewController(false);
        driver().settle();
        EXPECT_FALSE(hidden(s->compareBtn));
        EXPECT_TRUE(driver().tap(s->compareBtn.lock()));
        EXPECT_TRUE(waitFor([&] { return !s->bindSV.lock()->isHidden(); }));
        return s;
    }
};

TEST_F(MergeCompareTest, KeepingTheOtherAccountMakesItTheAppsOneIdentity) {
    auto s = compare();
    // The server's distance is in metres: 12345 / 1000 is shown as 12.345 with its three decimals.
    EXPECT_EQ(driver().textOf(s->accASumDistanceLabel.lock().get()), "12.345km");
    EXPECT_EQ(driver().textOf(s->accADayRunCntLabel.lock().get()), ZVLoginFlow::fill(L("common.times.format"), "3"));
    EXPECT_EQ(driver().textOf(s->accBNickName.lock().get()), "bob");
    // One request for each account.
    EXPECT_EQ(server().requestCount("/bind/get_user_bind_info"), 2u);
    ASSERT_TRUE(driver().tap(s->accBMasterBtn.lock()));
    EXPECT_EQ(alertTitle(), L("ZVBindAccountViewController.sureAboutMergeData.title"));
    driver().answerAlert(1);
    // Waits for the title and not just for an alert, because the confirmation answered above is an
    // alert too.
    ASSERT_TRUE(waitFor([&] {
        return ui::AlertView::topAlert() && alertTitle() == L("ZVBindAccountViewController.bindSuccess.title");
    }));
    auto u = server().lastRequestTo("/bind/union_bind");
    // The account whose button was tapped is the master and the other the slave, each sent with
    // its own token. Swapping them would keep the wrong account.
    EXPECT_EQ(u->field("user_id_master"), std::to_string(kB));
    EXPECT_EQ(u->field("user_id_slave"), std::to_string(kA));
    EXPECT_EQ(u->field("xyy_master"), "tok-B");
    EXPECT_EQ(u->field("xyy_slave"), "tok-A");
    EXPECT_TRUE(s->bindSV.lock()->isHidden());
    EXPECT_TRUE(hidden(s->phoneBindBtn));
    // Everything that names the user names B now.
    EXPECT_EQ(UserModel::shareUserModel()->userID, kB);
    EXPECT_EQ(ZVAppInstance::userId(), kB);
    EXPECT_EQ(UserDefaults::standard().integerForKey("user_id"), kB);
    EXPECT_EQ((*UserDefaults::standard().dictionaryForKey("myusermodel"))["user_id"], kB);
    // The account given up loses its stored token and the one kept retains its own, so one session
    // is left on the device.
    EXPECT_EQ(bindTestToken(kA), "<none>");
    EXPECT_EQ(bindTestToken(kB), "tok-B");
    EXPECT_EQ(loginHx, 1);
    // After the switch the bind state is asked for again. The first request, made when the screen
    // opened, named A, so the wait is for the id to change and not for a request to exist.
    ASSERT_TRUE(
        waitFor([&] { return server().lastRequestTo("/bind/get_bind")->field("user_id") == std::to_string(kB); }));
    // Button 1 of the success alert goes to the sign-in screen. The next test answers 0 and stays
    // on the binding screen.
    driver().answerAlert(1);
    driver().settle();
    EXPECT_EQ(topClass(), L("vc.login"));
}

TEST_F(MergeCompareTest, KeepingThisAccountLeavesTheIdentityAndDropsTheOther) {
    auto s = compare();
    ASSERT_TRUE(driver().tap(s->accAMasterBtn.lock()));
    driver().answerAlert(1);
    // Awaits the request and the alert that follows its answer, so the tokens are read after the
    // result has been applied.
    ASSERT_TRUE(waitFor([&] { return server().requestCount("/bind/union_bind") == 1 && ui::AlertView::topAlert(); }));
    auto u = server().lastRequestTo("/bind/union_bind");
    EXPECT_EQ(u->field("user_id_master"), std::to_string(kA));
    EXPECT_EQ(u->field("xyy_slave"), "tok-B");
    EXPECT_EQ(ZVAppInstance::userId(), kA);
    EXPECT_EQ(UserModel::shareUserModel()->userID, kA);
    EXPECT_EQ(bindTestToken(kA), "tok-A");
    EXPECT_EQ(bindTestToken(kB), "<none>");
    driver().answerAlert(0);
    EXPECT_EQ(topClass(), ZVLoginFlow::kBindAccountClass);
}

TEST_F(MergeCompareTest, ARefusedUnionChangesNothing) {
    auto s = compare();
    // Set after compare(), which installs an accepting answer for the same path and would
    // overwrite this one.
    server().answer("/bind/union_bind", Answer::json({{"code", 6}, {"msg", "合并失败"}}));
    ASSERT_TRUE(driver().tap(s->accBMasterBtn.lock()));
    driver().answerAlert(1);
    ASSERT_TRUE(waitFor([&] { return ui::AlertView::topAlert() && alertMessage() == "合并失败"; }));
    // The comparison stays open after a refusal. The app is still signed in as A, and B's token is
    // kept, so the union can be tried again.
    EXPECT_FALSE(s->bindSV.lock()->isHidden());
    EXPECT_EQ(ZVAppInstance::userId(), kA);
    EXPECT_EQ(bindTestToken(kB), "tok-B");
}

TEST_F(BindAccountTest, TheBindingScreenRenders) {
    auto s = openBinding();
    auto png = std::filesystem::path(platform::testing::testOutputDir()) / "bind_account_screen.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver().window(), png));
    // Checks that an image of more than 2000 bytes was written. What the picture shows is not
    // compared.
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
}

}  // namespace logintest
