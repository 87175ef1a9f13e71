#pragma once
// The sign-in screens' tests: the app's wiring, the stand-in API server on
// loopback, a driver window that is the app's main window, and a stand-in
// for the root tab bar (opened by class name) until the real one is
// registered.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/manager/zv_account_mgr.h"
#include "account/social/zv_shared_memory_store.h"
#include "api/kit/zv_in_http_kit.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/contacts/address_book.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "shell/login/zv_login_flow.h"

namespace logintest {

using platform::UserDefaults;
using platform::testing::Answer;
namespace ui = platform::ui;

// What every sign-in screen test stands on besides its server: the wiring,
// fresh hubs and managers, the app's root tab bar to land on, a driver window that
// is the app's main window.
class LoginScreensStage {
public:
    void setUp() {
        ZVWireApp();
        ZVAccountMgr::resetForTesting();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        UserModel::shareUserModel()->clear();
        ZVSharedMemoryStore::sharedInstance()->clear();
        platform::contacts::AddressBook::shared().reset();
        driver_ = std::make_unique<ui::UiTestDriver>();
        ZVTools::setMainWindow(driver_->window().sharedAs<ui::Window>());
    }
    void tearDown() {
        ZVTools::setMainWindow(nullptr);
        driver_.reset();
        platform::contacts::AddressBook::shared().reset();
        UserModel::shareUserModel()->clear();
        ZVAccountMgr::resetForTesting();
    }
    ui::UiTestDriver& driver() { return *driver_; }

private:
    std::unique_ptr<ui::UiTestDriver> driver_;
};

class LoginFlowTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        stage_.setUp();
        platform::Settings::shared().set("api.host", baseUrl());
        server().answer("/sport/get_user_info", Answer::json({{"code", 0}, {"info", Json::array()}}));
        platform::NotificationCenter::defaultCenter().addObserver(this, "LoginHx",
                                                                  [this](const platform::Notification&) { ++loginHx; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        stage_.tearDown();
        ApiServerTest::TearDown();
    }

    ui::UiTestDriver& driver() { return stage_.driver(); }

    // A home screen on a navigation stack, and a screen made by class name
    // pushed on it.
    template <class T>
    std::shared_ptr<T> openOverHome(const std::string& className,
                                    const std::vector<std::pair<std::string, std::any>>& props = {}) {
        home = std::make_shared<ui::ViewController>();
        home->setClassName("Home");
        nav = driver().openInNavigation(home);
        auto vc = ui::ScreenFactory::create(className, props);
        auto screen = std::dynamic_pointer_cast<T>(vc);
        EXPECT_TRUE(screen) << className << " is not registered";
        if (!screen) return nullptr;
        nav->pushViewController(vc, false);
        driver().settle();
        return screen;
    }
    std::string topClass() const {
        auto* top = nav ? nav->topViewController().get() : nullptr;
        return top ? top->className() : "";
    }
    std::string rootClass() {
        auto root = driver().window().rootViewController();
        return root ? root->className() : "";
    }
    // Runs the loop until the condition holds (answers arrive from the HTTP worker).
    bool waitFor(const std::function<bool()>& cond, double timeout = 10) {
        return runUntilTrue(
            [&] {
                driver().settle();
                return cond();
            },
            timeout);
    }
    std::string alertMessage() const {
        auto a = ui::AlertView::topAlert();
        return a ? a->message : "<no alert>";
    }
    std::string alertTitle() const {
        auto a = ui::AlertView::topAlert();
        return a ? a->title : "<no alert>";
    }
    static std::string L(const char* key) { return MSLocalizedString(key); }

    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<ui::NavigationController> nav;
    int loginHx = 0;

private:
    LoginScreensStage stage_;
};

}  // namespace logintest
