// The account binding screen against the stand-in of the app's server: WeChat
// bound through the played WeChat app, QQ bound on the circle host's bind
// page, and two accounts merged on its merge page, each page completed in the
// app's web screen as a user would; the pages are on 127.0.0.1 over http.
#include <gtest/gtest.h>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "account/session/zv_sign_out.h"
#include "api/kit/zv_in_http_kit.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/net/http_client.h"
#include "platform/runtime/application.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/signin/signin_drivers.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/webview/scripted_page.h"
#include "platform/webview/web_view.h"
#include "shell/login/tests/login_fixture.h"
#include "shell/login/zv_bind_account_view_controller.h"
#include "shell/login/zv_login_flow.h"
#include "shell/login/zv_login_view_controller.h"
#include "shell/login/zv_login_walk.h"
#include "shell/web/zv_web_view_controller.h"
#include "shell/web/zv_web_view_helper.h"

namespace {

namespace ui = platform::ui;
using platform::signin::WechatDriver;

class BindServedTest : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        platform::SecureStore::useFolder(platform::Sandbox::shared().keychainPath(), keys_.path().string());
        stage_.setUp();
        auto& s = platform::Settings::shared();
        s.set(ZVLoginFlow::kUploadMarkerHostSetting, serverUrl("/marker"));
        s.set(ZVLoginFlow::kCircleHostSetting, appServer().circlePagesUrl());
        s.set(ZVWebViewHelper::kSafeDomainsSetting, "127.0.0.1,zelvo.cn");
        ZVWebViewHelper::resetSharedInstanceForTesting();
        platform::webview::PageLibrary::shared().clear();
        platform::Application::shared().installApp("weixin");
    }
    void TearDown() override {
        nav_.reset();
        platform::webview::PageLibrary::shared().clear();
        ZVWebViewHelper::resetSharedInstanceForTesting();
        stage_.tearDown();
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
    void openHome() {
        auto home = std::make_shared<ui::ViewController>();
        home->setClassName("Home");
        nav_ = driver().openInNavigation(home);
    }
    std::int64_t registerThroughTheScreens(const std::string& phone, const std::string& nick) {
        openHome();
        ZVLoginWalk::Options o;
        o.phone = phone;
        o.password = "pass-" + phone;
        o.nick = nick;
        o.readCode = [this, phone]() { return appServer().smsCode(phone); };
        auto out = ZVLoginWalk::run(driver(), *nav_, o);
        EXPECT_TRUE(out.signedIn) << out.failure;
        return ZVAppInstance::userId();
    }
    void signOut() {
        bool ended = false;
        ZVSignOut::signOut(ZVSignOut::Cause::Settings, [&](bool, std::optional<std::int64_t>) { ended = true; });
        ASSERT_TRUE(waitFor([&] { return ended; }));
    }
    // The sign-in screen's WeChat entry, the played WeChat answering `code`.
    void signInWithWeChat(const std::string& code) {
        openHome();
        auto login =
            std::dynamic_pointer_cast<ZVLoginViewController>(ui::ScreenFactory::create(MSLocalizedString("vc.login")));
        ASSERT_TRUE(login);
        login->openType = 1;
        nav_->pushViewController(login, false);
        driver().settle();
        ASSERT_TRUE(driver().tap(login->wechatLoginBackView.lock()->subviews().front()));
        ASSERT_TRUE(WechatDriver::pendingRequest());
        ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl(code));
        ASSERT_TRUE(waitFor([&] { return ZVAppInstance::hasLogin(); }));
    }
    std::shared_ptr<ZVBindAccountViewController> openBinding() {
        openHome();
        auto s = std::dynamic_pointer_cast<ZVBindAccountViewController>(
            ui::ScreenFactory::create(ZVLoginFlow::kBindAccountClass));
        EXPECT_TRUE(s);
        if (!s) return s;
        nav_->pushViewController(s, false);
        EXPECT_TRUE(waitFor([&] { return !s->isAwaitingBindState(); }));
        return s;
    }
    ZVWebViewController* topWeb() {
        return nav_ ? dynamic_cast<ZVWebViewController*>(nav_->topViewController().get()) : nullptr;
    }
    // The web screen on top once its page from the stand-in has loaded.
    ZVWebViewController* loadedWeb(const std::string& path) {
        EXPECT_TRUE(waitFor([&] {
            auto* web = topWeb();
            return web && web->myWebView && web->myWebView->page() && !web->myWebView->isLoading() &&
                   web->myWebView->page()->url.find(path) != std::string::npos;
        })) << path;
        return topWeb();
    }
    // What the page's script does when an outcome page shows: it follows its
    // bridge address (a#next).
    static bool followNext(platform::webview::ScriptedPage& page) {
        const std::string mark = "<a id=\"next\" href=\"";
        auto at = page.html.find(mark);
        if (at == std::string::npos) return false;
        at += mark.size();
        std::string href = page.html.substr(at, page.html.find('"', at) - at);
        for (std::size_t amp; (amp = href.find("&amp;")) != std::string::npos;) href.replace(amp, 5, "&");
        // The screen runs the command and loads nothing.
        page.openAddress(href);
        return true;
    }
    static bool hidden(const std::weak_ptr<ui::Button>& b) { return b.lock() && b.lock()->isHidden(); }
    Json bindsOf(std::int64_t user) {
        for (const auto& row : appServer().rows("binds"))
            if (row["user_id"] == user) return row;
        return Json::object();
    }
    std::string alertTitle() {
        auto a = ui::AlertView::topAlert();
        return a ? a->title : "";
    }

    platform::testing::TempDir keys_;
    std::shared_ptr<ui::NavigationController> nav_;

private:
    logintest::LoginScreensStage stage_;
};

TEST_F(BindServedTest, WeChatBindsToTheSignedInAccountOnTheServer) {
    const std::int64_t a = registerThroughTheScreens("13800000611", "甲");
    auto s = openBinding();
    ASSERT_TRUE(s);
    ASSERT_FALSE(hidden(s->wxBindBtn));
    ASSERT_TRUE(driver().tap(s->wxBindBtn.lock()));
    ASSERT_TRUE(WechatDriver::pendingRequest());
    ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl("wx-of-a:1"));
    ASSERT_TRUE(waitFor([&] { return hidden(s->wxBindBtn); }));
    EXPECT_EQ(bindsOf(a).value("weixin_openid", ""), "wx-of-a");
    // A code WeChat gave once binds nothing again.
    EXPECT_EQ(appServer().rows("wechat_codes").size(), 1u);
}

TEST_F(BindServedTest, AWeChatOfAnotherAccountOpensTheMergePageWhereTheUserMergesBoth) {
    // B signed in with WeChat once (the server made B's account) and left.
    signInWithWeChat("wx-of-b:1");
    const std::int64_t b = ZVAppInstance::userId();
    ASSERT_GT(b, 0);
    EXPECT_EQ(bindsOf(b).value("weixin_openid", ""), "wx-of-b");
    signOut();

    const std::int64_t a = registerThroughTheScreens("13800000612", "甲");
    ASSERT_NE(a, b);
    auto s = openBinding();
    ASSERT_TRUE(s);
    ASSERT_TRUE(driver().tap(s->wxBindBtn.lock()));
    ZVUserInstance::wechatMgr()->handleOpenURL(WechatDriver::succeedUrl("wx-of-b:2"));
    // The server hands B for a merge; the merge page opens over loopback http.
    auto* web = loadedWeb("/bind/index");
    ASSERT_TRUE(web);
    auto page = web->myWebView->page();
    EXPECT_NE(page->text.find("微信用户"), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("甲"), std::string::npos) << page->text;
    // The user keeps A: the page posts the choice and its script reports.
    std::vector<std::pair<std::string, std::string>> form;
    for (const char* key : {"bind_user_id_1", "bind_user_id_2", "bind_user_sid_1", "bind_user_sid_2"}) {
        const std::string mark = std::string("name=\"") + key + "\" value=\"";
        auto at = page->html.find(mark);
        ASSERT_NE(at, std::string::npos) << key;
        at += mark.size();
        form.push_back({key, page->html.substr(at, page->html.find('"', at) - at)});
    }
    form.push_back({"master", "1"});
    page->submitForm(appServer().circlePagesUrl() + "bind/index", form);
    ASSERT_TRUE(waitFor([&] {
        auto p = web->myWebView->page();
        return p && p != page && !web->myWebView->isLoading();
    }));
    ASSERT_TRUE(followNext(*web->myWebView->page()));
    ASSERT_TRUE(waitFor([&] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(alertTitle(), MSLocalizedString("ZVBindAccountViewController.bindSuccess.title"));
    // On the server A has B's WeChat and B's sessions are gone.
    EXPECT_EQ(bindsOf(a).value("weixin_openid", ""), "wx-of-b");
    EXPECT_TRUE(bindsOf(b).empty());
    for (const auto& row : appServer().rows("sessions")) EXPECT_NE(row["user_id"], b);
}

TEST_F(BindServedTest, QQBindsOnTheBindPageAndTheBindingScreenShowsItWhenItReturns) {
    const std::int64_t a = registerThroughTheScreens("13800000613", "甲");
    auto s = openBinding();
    ASSERT_TRUE(s);
    ASSERT_FALSE(hidden(s->qqBindBtn));
    ASSERT_TRUE(driver().tap(s->qqBindBtn.lock()));
    auto* web = loadedWeb("/bind/qqLogin");
    ASSERT_TRUE(web);
    auto page = web->myWebView->page();
    // The page knows the user by the session the app gave it.
    EXPECT_NE(page->text.find("Bind a QQ account to 甲"), std::string::npos) << page->text;
    // (The screen sends the post again with the app's fields: the page's own navigation ends there.)
    page->submitForm(appServer().circlePagesUrl() + "bind/qqLogin", {{"qq_openid", "qq-of-a"}});
    ASSERT_TRUE(waitFor([&] {
        auto p = web->myWebView->page();
        return p && p != page && !web->myWebView->isLoading();
    }));
    ASSERT_TRUE(followNext(*web->myWebView->page()));
    // The web screen goes back to the binding screen, which shows QQ bound.
    ASSERT_TRUE(waitFor([&] { return nav_->topViewController().get() == s.get(); }));
    ASSERT_TRUE(waitFor([&] { return hidden(s->qqBindBtn); }));
    EXPECT_EQ(bindsOf(a).value("qq_openid", ""), "qq-of-a");
}

TEST_F(BindServedTest, TheBindPageBindsNothingWithoutTheAppsSession) {
    const std::int64_t a = registerThroughTheScreens("13800000614", "甲");
    ASSERT_GT(a, 0);
    // A stranger's browser: no session cookie, a made-up one.
    for (const std::string& cookie : {std::string(), std::string("sid=made-up; user_id=") + std::to_string(a)}) {
        auto r = platform::net::Request::raw(appServer().circlePagesUrl() + "bind/qqLogin", "qq_openid=qq-of-stranger",
                                             "application/x-www-form-urlencoded");
        if (!cookie.empty()) r.headers.set("Cookie", cookie);
        auto result = platform::net::HttpClient::sendSynchronous(r);
        EXPECT_EQ(result.response.status, 401) << cookie;
    }
    EXPECT_TRUE(bindsOf(a).empty());
}

}  // namespace
