// The guide's handler of the older request layer's device-user answer, against
// the stand-in server: code 0 (as text or number) leads on, anything else or
// another request does not.
#include <gtest/gtest.h>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/net/form_request.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/guide/zv_guide_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace {

using platform::UserDefaults;
using platform::net::FormRequest;
using platform::testing::Answer;
namespace ui = platform::ui;

class GuideOlderLayerTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVRootTabBarController::registerScreen();
    }
    void TearDown() override {
        ZVTools::resetForTesting();
        ZVResetAppForTesting();
        ui::ScreenFactory::unregisterClass(ZVRootTabBarController::kClassName);
        ApiServerTest::TearDown();
    }
};

TEST_F(GuideOlderLayerTest, CodeZeroAnswerLeadsToTheTabBar) {
    struct Case {
        const char* name;
        Json answer;
        bool mine;  // the guide's own request
        bool leads;
    } cases[] = {
        {"text code", {{"code", "0"}, {"user_id", 5003}}, true, true},
        {"number code", {{"code", 0}, {"user_id", "5004"}}, true, true},
        {"refused", {{"code", 3}, {"user_id", 5005}}, true, false},
        {"no user", {{"code", "0"}}, true, false},
        {"another request", {{"code", "0"}, {"user_id", 5006}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().remove("mydeviceuserid");
        ui::UiTestDriver driver;
        auto window = std::static_pointer_cast<ui::Window>(driver.window().sharedView());
        ZVTools::setMainWindow(window);
        auto guide = std::make_shared<ZVGuideViewController>();
        driver.openInNavigation(guide);
        server().answer("/device_user", Answer::json(c.answer));
        auto request = FormRequest::requestWithURL(url("/device_user"));
        request->delegate = guide->weakAs<platform::net::FormRequestDelegate>();
        if (c.mine) guide->deviceUserIDRequest = request;
        bool finished = false;
        request->completionBlock = [&](FormRequest&) { finished = true; };
        request->startAsynchronous();
        ASSERT_TRUE(runUntilTrue([&] { return finished; }));
        runUntilIdle();
        const bool onTabBar = window->rootViewController()->className() == ZVRootTabBarController::kClassName;
        EXPECT_EQ(onTabBar, c.leads);
        EXPECT_EQ(UserDefaults::standard().contains("mydeviceuserid"), c.leads);
        if (c.leads) {
            EXPECT_EQ(UserDefaults::standard().integerForKey("first_guid"), 1);
            EXPECT_EQ(platform::stringValue(UserModel::shareUserModel()->userID),
                      platform::stringValue(c.answer["user_id"]));
        }
    }
}

}  // namespace
