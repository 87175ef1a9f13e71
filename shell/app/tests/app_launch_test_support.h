#pragma once
// The app's real launch on a fresh device, with the stand-in API server as
// the app's host and the route screens of pushes as named probes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/session/zv_account_manager.h"
#include "api/kit/ms_af_http_kit.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/push/cloud_push.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "shell/app/zv_app_delegate.h"
#include "shell/app/zv_push_service_handler.h"
#include "shell/hud/loading_view_manager.h"

class AppLaunchTest : public platform::testing::ApiServerTest {
protected:
    static constexpr std::int64_t kUserId = 731;

    void SetUp() override {
        ApiServerTest::SetUp();
        platform::Settings::shared().set("api.host", baseUrl());
        MSLocalizable::shared().setLanguage("zh-Hans", false);
        platform::push::CloudPush::shared().reset();
        UserModel::shareUserModel()->clear();
        ZVTools::shareTool().setOpenDic(Json());
    }
    void TearDown() override {
        platform::Application::shared().setDelegate(nullptr);
        delegate_.reset();
        ZVPushServiceHandler::resetForTesting();
        LoadingViewManager::releaseInstance();
        ZVAccountManager::resetForTesting();
        ZVAccountManager::setGotoMainView({});
        ZVAccountManager::setSyncInbox({});
        ZVTools::setMainWindow(nullptr);
        ZVTools::setServices({});
        platform::render::setCurrentScreenProvider(nullptr);
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVSportTool::resetSharedForTesting();
        platform::push::CloudPush::shared().reset();
        UserModel::shareUserModel()->clear();
        MSLog::flush();
        ApiServerTest::TearDown();
    }

    // A signed-in user from an earlier run: profile, account and digest.
    void storeSignIn(bool withCredentials = true) {
        auto& d = platform::UserDefaults::standard();
        ranThisVersion();
        d.setString("islogin", "yes");
        d.setDictionary("myusermodel", {{"user_id", kUserId}, {"nick", "ann"}});
        if (withCredentials) ZVTools::saveLoginAccount("13800000000", "0123456789abcdef0123456789abcdef");
    }
    // The device ran this version before: its sign-in is this version's.
    void ranThisVersion() { platform::UserDefaults::standard().setBool(ZVAppDelegate::kUpdateFirstOpenedKey, true); }
    void guideSeen() { platform::UserDefaults::standard().setInteger(ZVAppDelegate::kFirstGuideKey, 1); }

    // The platform's launch of the app, as the device's main job does it.
    void launch(const Json& options = Json::object(), ZVAppLaunchServices services = ZVAppLaunchWiring()) {
        delegate_ = std::make_shared<ZVAppDelegate>(std::move(services));
        platform::Application::shared().setDelegate(delegate_);
        ASSERT_TRUE(platform::Application::shared().launch(options));
        runUntilIdle();
    }

    platform::ui::Window& window() { return *delegate_->window(); }
    std::string rootClass() {
        auto root = window().rootViewController();
        return root ? root->className() : "";
    }
    // The class of the root's first screen when the root is a navigation stack.
    std::string rootStackClass() {
        auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(window().rootViewController());
        return nav && !nav->viewControllers().empty() ? nav->viewControllers()[0]->className() : "";
    }
    // Runs the loop until the server has seen `n` requests to `path`.
    bool waitForPath(const std::string& path, size_t n = 1) {
        return runUntilTrue([&] { return server().requestCount(path) >= n; });
    }

    std::shared_ptr<ZVAppDelegate> delegate_;
};
