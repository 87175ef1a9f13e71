#pragma once
// The app wired as at launch, the stand-in app server serving the API, the
// cloud storage and the circle web host's pages, a user signed up on it, and
// the root tab bar in the window as the user meets it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/tools/zv_tools.h"
#include "platform/render/render.h"
#include "platform/runtime/files.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/webview/scripted_page.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/web/zv_web_view_controller.h"
#include "shell/web/zv_web_view_helper.h"

class SocialTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        ZVWireApp();
        auto& s = platform::Settings::shared();
        s.set(ZVWebViewController::kCircleHostSetting, appServer().circlePagesUrl());
        // The pages' host is the stand-in on 127.0.0.1; the app's own domain stays trusted.
        s.set(ZVWebViewHelper::kSafeDomainsSetting, "127.0.0.1,zelvo.cn");
        ZVWebViewHelper::resetSharedInstanceForTesting();
        platform::webview::PageLibrary::shared().clear();
        driver_ = std::make_unique<platform::ui::UiTestDriver>();
    }
    void TearDown() override {
        root_.reset();
        driver_.reset();
        runUntilIdle();
        platform::webview::PageLibrary::shared().clear();
        ZVWebViewHelper::resetSharedInstanceForTesting();
        ZVTools::shareTool().setOpenDic(nullptr);
        RecordsServerTest::TearDown();
    }

    std::int64_t signUpAndIn(const std::string& phone) {
        const std::int64_t uid = signUp(phone);
        ZVAppInstance::setLoginState(uid);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
        return uid;
    }
    void openRoot() {
        root_ = std::dynamic_pointer_cast<ZVRootTabBarController>(
            platform::ui::ScreenFactory::create(ZVRootTabBarController::kClassName));
        ASSERT_TRUE(root_);
        driver_->open(root_);
        settle();
    }
    // Taps item `index` of the bar and waits for the tab's page.
    template <class Screen>
    std::shared_ptr<Screen> tapTab(int index) {
        EXPECT_TRUE(driver_->tap(root_->item(index)));
        settle();
        auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(root_->selectedViewController());
        auto screen = nav ? std::dynamic_pointer_cast<Screen>(nav->viewControllers().front()) : nullptr;
        EXPECT_TRUE(screen);
        return screen;
    }
    // Every answer in and its work done, then the screens laid out.
    void settle() {
        EXPECT_TRUE(runUntilQuiet()) << "requests still in flight";
        driver_->settle();
    }
    // Waits until the web view shows a page and loads nothing more.
    bool settleWeb(platform::webview::WebView& web) {
        bool ok = runUntilTrue([&] { return web.page() && !web.isLoading(); });
        settle();
        return ok;
    }
    std::string pagesUrl(const std::string& page) const { return appServer_().circlePagesUrl() + page; }
    platform::ui::NavigationController* selectedStack() const {
        return dynamic_cast<platform::ui::NavigationController*>(root_->selectedViewController().get());
    }
    platform::ui::ViewController* topScreen() const {
        auto* nav = selectedStack();
        return nav && !nav->viewControllers().empty() ? nav->viewControllers().back().get() : nullptr;
    }
    // Writes the window's picture to the test output folder.
    std::string screenshot(const std::string& name) {
        const std::string path = std::string(platform::testing::testOutputDir()) + "/" + name + ".png";
        EXPECT_TRUE(platform::render::writeKeyWindowPng(path)) << path;
        return path;
    }

    std::unique_ptr<platform::ui::UiTestDriver> driver_;
    std::shared_ptr<ZVRootTabBarController> root_;

private:
    platform::appserver::AppServer& appServer_() const { return const_cast<SocialTest*>(this)->appServer(); }
};
