#include <gtest/gtest.h>

#include "account/session/zv_account_manager.h"
#include "platform/testing/device_test.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using FrontViewControllerTest = platform::testing::DeviceTest;

class FrontScreen : public platform::ui::ViewController {};

TEST_F(FrontViewControllerTest, FrontScreenOfTheNormalLevelWindow) {
    EXPECT_EQ(ZVAccountManager::frontViewController(), nullptr);

    auto main = std::make_shared<platform::ui::Window>();
    auto root = std::make_shared<FrontScreen>();
    main->setRootViewController(root);
    main->makeKeyAndVisible();
    EXPECT_EQ(ZVAccountManager::frontViewController(), root.get());

    // A screen whose view sits first in the window comes before the root.
    auto over = std::make_shared<FrontScreen>();
    main->insertSubview(over->view(), 0);
    EXPECT_EQ(ZVAccountManager::frontViewController(), over.get());

    // An alert-level key window is passed over for the normal-level one.
    auto alert = std::make_shared<platform::ui::Window>();
    alert->windowLevel = platform::ui::kWindowLevelAlert;
    alert->setRootViewController(std::make_shared<FrontScreen>());
    alert->makeKeyAndVisible();
    EXPECT_EQ(ZVAccountManager::frontViewController(), over.get());
}

}  // namespace
