/*
 * Installs WeChat on the simulated phone, makes the home tab show again and taps the open button
 * of the rank prompt if it is there. Once WeChat is installed, the exits go through done, which
 * restores the phone's earlier state. A missing prompt counts as success; a missing home tab or a
 * button that cannot be tapped does not.
 */
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/application.h"
#include "platform/signin/wechat_kit.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "records/home/zv_footprint_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "social/rank/zv_wechat_rank_view.h"

namespace app {

namespace ui = platform::ui;

// With WeChat on the phone, the home tab's next showing brings the WeChat
// rank prompt; its open button goes to WeChat's sport rank (the app's
// official account). A later run finds the prompt answered and says so.
bool demoWechatRank(DemoContext& ctx) {
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    ui::UiTestDriver driver(window);
    auto tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(window->rootViewController());
    if (!tabs) {
        ctx.out << "  the app shows no tab bar\n";
        return false;
    }
    // The phone has WeChat for this step (and gives it back afterwards).
    auto& application = platform::Application::shared();
    // Asked before the install, because afterwards the answer would no longer tell what the phone
    // had at the start.
    const bool hadWechat = application.canOpenURL("weixin://");
    application.installApp("weixin");
    // Passes its argument through, so a return can restore the phone and give the result in one
    // statement. WeChat is removed only if this step brought it.
    auto done = [&](bool ok) {
        if (!hadWechat) application.uninstallApp("weixin");
        return ok;
    };
    // Going to another tab first makes the return to tab 0 a new showing, even if home was already
    // selected.
    driver.selectTab(3);
    demoSettle(driver);
    driver.selectTab(0);
    demoSettle(driver);
    // Read after the switch, so the selected controller is the home tab's stack.
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    auto home = stack && !stack->viewControllers().empty()
                    ? std::dynamic_pointer_cast<ZVFootprintViewController>(stack->viewControllers().front())
                    : nullptr;
    if (!home) {
        ctx.out << "  the tab bar shows no home tab\n";
        return done(false);
    }
    auto prompt = std::dynamic_pointer_cast<ZVWechatRankView>(home->wechatRankView);
    // A prompt that was never made and one whose button is hidden are treated alike. The null test
    // comes first because the second test reads the prompt's button.
    if (!prompt || !ui::UiTestDriver::isVisible(prompt->openBtn.get())) {
        ctx.out << "  the home tab shows no WeChat rank prompt: the user answered it on an earlier run\n";
        return done(true);
    }
    ctx.out << "  the home tab shows the WeChat rank prompt: " << prompt->titleLabel->text() << "\n";
    if (ctx.frame) ctx.frame->writeScreen("wechat-rank", *window);
    auto& kit = platform::signin::WechatKit::shared();
    if (!driver.tap(prompt->openBtn)) {
        ctx.out << "  the prompt's open button could not be tapped\n";
        return done(false);
    }
    demoSettle(driver);
    // Whether WeChat was asked is only reported; it does not change the step's result.
    if (auto request = kit.lastBizProfileRequest())
        ctx.out << "  tap " << prompt->openBtn->currentTitle() << ": WeChat opens the official account "
                << request->username << " for its sport rank\n";
    else ctx.out << "  tap " << prompt->openBtn->currentTitle() << ": WeChat was not asked\n";
    // The shared pointer keeps the prompt alive after it leaves the screen, so its button can
    // still be examined.
    ctx.out << "  the prompt is " << (ui::UiTestDriver::isVisible(prompt->openBtn.get()) ? "still shown" : "gone")
            << "\n";
    return done(true);
}

}  // namespace app
