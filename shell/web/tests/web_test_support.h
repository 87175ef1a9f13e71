/*
 * Gives web screen tests a repeatable world. SetUp wires the app, writes the host and domain
 * settings, then drops the shared policy object so that the next one is built from those settings.
 * A test then answers paths with page(), may call signIn() or setOnline(), and opens a screen with
 * openPushed() or openRoot(), which come back once the page has stopped loading. TearDown clears
 * the same shared state before the base fixture ends.
 */
#pragma once
// A device with the stand-in server as the app's web host, a signed-in user
// and screens that the web screen opens by class name.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/net/cookie_store.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/webview/scripted_page.h"
#include "shell/web/zv_web_view_controller.h"
#include "shell/web/zv_web_view_helper.h"

// A property of a screen made by name, as its opener set it.
template <class T>
T screenProperty(const platform::ui::ViewController& screen, const std::string& key) {
    // A missing property records a failure but lets the test go on with T{}. T must be the exact
    // stored type: a value kept as int and read as std::int64_t makes any_cast throw
    // std::bad_any_cast.
    const auto value = screen.value(key);
    EXPECT_TRUE(value.has_value()) << screen.className() << " has no property " << key;
    return value.has_value() ? std::any_cast<T>(value) : T{};
}

class WebScreenTestBase : public platform::testing::ApiServerTest {
protected:
    static constexpr std::int64_t kUser = 731;
    static constexpr const char* kToken = "tok-731";

    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireApp();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        auto& s = platform::Settings::shared();
        s.set("api.host", baseUrl());
        s.set(ZVWebViewController::kCircleHostSetting, url("/h5/"));
        s.set(ZVWebViewController::kHelpHostSetting, url("/help/"));
        // The loopback address has to be on this list, or shouldStartLoad refuses the pages of the
        // local server before they load.
        s.set(ZVWebViewHelper::kSafeDomainsSetting, "127.0.0.1");
        s.set(ZVWebViewHelper::kMainDomainSetting, "zelvo.cn");
        ZVWebViewHelper::resetSharedInstanceForTesting();
        ZVWebBridgeFeatures::resetForTesting();
        UserModel::shareUserModel()->clear();
        platform::webview::PageLibrary::shared().clear();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
    }
    void TearDown() override {
        platform::webview::PageLibrary::shared().clear();
        ZVWebBridgeFeatures::resetForTesting();
        ZVWebViewHelper::resetSharedInstanceForTesting();
        ZVResetAppForTesting();
        ApiServerTest::TearDown();
    }

    void signIn(std::int64_t uid = kUser, const std::string& token = kToken) {
        // Sign-in is spread over four stores, which have to agree. With the default arguments the
        // token goes under the key 731_xyy.
        ZVAppInstance::setLoginState(Json(uid));
        UserModel::shareUserModel()->userID = uid;
        platform::SecureStore::shared().set(std::to_string(uid) + "_xyy", token);
        platform::UserDefaults::standard().setString("islogin", "yes");
    }
    // The online configuration the policy reads when it is first made.
    void setOnline(const Json& dic) {
        // Call this before a screen is opened: viewDidLoad reads the dictionary and fetches the
        // policy object once.
        platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, dic);
        ZVWebViewHelper::resetSharedInstanceForTesting();
    }
    void page(const std::string& path, const std::string& title, const std::string& body = "") {
        server().answer(path, platform::testing::Answer::text(
                                  "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>",
                                  "text/html; charset=utf-8"));
    }
    std::string build() const { return ZVWebViewHelper::buildNumber(); }

    // A web screen pushed over a root screen (stack of two), shown and loaded.
    std::shared_ptr<ZVWebViewController> openPushed(platform::ui::UiTestDriver& driver, const std::string& address) {
        // The stack of two matters: decidePage handles the circle main page and the coach list
        // differently from two screens up. The address is set before the push because viewDidLoad
        // copies it.
        root_ = std::make_shared<platform::ui::ViewController>();
        auto nav = driver.openInNavigation(root_);
        auto web = std::make_shared<ZVWebViewController>();
        web->setUrl(address);
        nav->pushViewController(web, false);
        driver.settle();
        settleWeb(*web);
        return web;
    }
    // A web screen as the root of its stack.
    std::shared_ptr<ZVWebViewController> openRoot(platform::ui::UiTestDriver& driver, const std::string& address) {
        // With a stack of one, decidePage sends a screen that has history and strays from its
        // first page back to that page.
        auto web = std::make_shared<ZVWebViewController>();
        web->setUrl(address);
        driver.openInNavigation(web);
        driver.settle();
        settleWeb(*web);
        return web;
    }
    void settleWeb(ZVWebViewController& web) {
        // The first pass lets the load begin, the wait ends when the view exists and is idle, and
        // the last pass delivers work queued by the finish. A failed ASSERT_TRUE leaves just this
        // helper, so the calling test continues.
        runUntilIdle();
        ASSERT_TRUE(runUntilTrue([&] { return web.myWebView && !web.myWebView->isLoading(); }));
        runUntilIdle();
    }
    std::shared_ptr<platform::ui::ViewController> root_;
};
