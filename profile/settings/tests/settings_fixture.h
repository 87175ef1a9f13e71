#pragma once
// The settings screens as the user reaches them: the app wired as at launch,
// the root tab bar on the app's main window, the stand-in app server on
// 127.0.0.1 and a user registered and signed in there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "platform/widgets/hud.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "shell/diagnosis/zv_report_abnormal_data_mgr.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace settingstest {

namespace ui = platform::ui;

class SettingsTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        ZVWireApp();
        // The diagnosis upload's one manager listens to the notification
        // centre each test starts afresh: a new one for each test.
        ZVReportAbnormalDataMgr::resetForTesting();
        MSLocalizable::shared().setLanguage("zh-Hans");
        platform::location::LocationServices::shared().reset();
        platform::location::LocationServices::shared().setAuthorizationStatus(
            platform::location::AuthorizationStatus::AuthorizedAlways);
        driver_ = std::make_unique<ui::UiTestDriver>();
        ZVTools::setMainWindow(std::static_pointer_cast<ui::Window>(driver_->window().shared_from_this()));
    }
    void TearDown() override {
        ZVTools::setMainWindow(nullptr);
        driver_.reset();
        runUntilIdle();
        platform::location::LocationServices::shared().reset();
        RecordsServerTest::TearDown();
    }

    // A user registered on the server and signed in as the sign-in screen
    // leaves it: flags, stored account and profile.
    std::int64_t signedInUser(const std::string& phone) {
        const std::int64_t uid = signUp(phone);
        ZVAppInstance::setLoginState(uid);
        auto& d = platform::UserDefaults::standard();
        d.setString(ZVTools::kIsLoginKey, "yes");
        d.setDictionary("myusermodel", {{"user_id", uid}, {"nick", "runner"}});
        ZVTools::saveLoginAccount(phone, platform::crypto::md5Hex("week-" + phone));
        return uid;
    }

    // The root tab bar, as the launch shows it.
    std::shared_ptr<ZVRootTabBarController> openRoot() {
        auto root = std::dynamic_pointer_cast<ZVRootTabBarController>(
            ui::ScreenFactory::create(ZVRootTabBarController::kClassName));
        EXPECT_TRUE(root);
        driver_->open(root);
        settle();
        return root;
    }
    // The current root tab bar of the window.
    std::shared_ptr<ZVRootTabBarController> shownRoot() const {
        return std::dynamic_pointer_cast<ZVRootTabBarController>(driver_->window().rootViewController());
    }
    // Pushes the screen of that class on the Me tab's stack, as an entry of
    // the tab does.
    template <class T>
    std::shared_ptr<T> pushOnMeTab(const std::string& className) {
        auto root = shownRoot();
        if (!root) root = openRoot();
        EXPECT_TRUE(driver_->tap(root->item(3)));
        settle();
        auto stack = std::dynamic_pointer_cast<ui::NavigationController>(root->selectedViewController());
        auto screen = std::dynamic_pointer_cast<T>(ui::ScreenFactory::create(className));
        EXPECT_TRUE(stack && screen) << className;
        if (!stack || !screen) return nullptr;
        stack->pushViewController(screen, false);
        settle();
        return screen;
    }
    ui::NavigationController* meStack() const {
        auto root = shownRoot();
        return root ? dynamic_cast<ui::NavigationController*>(root->selectedViewController().get()) : nullptr;
    }
    std::string topClass() const {
        auto* nav = driver_->topNavigation();
        return nav && nav->topViewController() ? nav->topViewController()->className() : "";
    }
    // Every answer in and its work done, then the screens laid out.
    void settle() {
        EXPECT_TRUE(runUntilQuiet()) << "requests still in flight";
        driver_->settle();
    }
    // Waits for the window to show a root tab bar other than `old`.
    bool awaitNewRoot(const std::shared_ptr<ui::ViewController>& old) {
        const bool ok = runUntilTrue([&] {
            auto r = driver_->window().rootViewController();
            return r && r != old && r->className() == ZVRootTabBarController::kClassName;
        });
        settle();
        return ok;
    }

    std::unique_ptr<ui::UiTestDriver> driver_;
};

}  // namespace settingstest
