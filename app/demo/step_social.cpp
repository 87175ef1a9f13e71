/*
 * Taps two tabs of the root tab bar and checks that each holds a web page, printing the page's
 * title and text. One template serves both and is told the expected screen class, the item index
 * and the name for messages. The circle tab is tried only after the discover tab succeeded.
 */
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/web/zv_web_view_controller.h"
#include "social/circle/zv_circle_vc.h"
#include "social/circle/zv_discover_view_controller.h"

namespace app {

namespace {

// Taps tab `index` of the bar and waits for the page its web screen shows.
template <class Screen>
std::shared_ptr<Screen> demoSocialTab(DemoContext& ctx, platform::ui::UiTestDriver& driver,
                                      ZVRootTabBarController& tabs, int index, const std::string& name) {
    // The index counts from zero, so 1 is the second item.
    if (!driver.tap(tabs.item(index))) {
        ctx.out << "  the tab bar has no " << name << " item\n";
        return nullptr;
    }
    auto stack = std::dynamic_pointer_cast<platform::ui::NavigationController>(tabs.selectedViewController());
    // A stack left deeper by earlier use goes back to its root, so the screen examined next is
    // also the one showing.
    if (stack && stack->viewControllers().size() > 1) stack->popToRootViewController(false);
    // A root screen of another class casts to null and is reported below like a missing tab.
    auto screen = stack ? std::dynamic_pointer_cast<Screen>(stack->viewControllers().front()) : nullptr;
    if (!screen || !screen->webVC || !screen->webVC->myWebView) {
        ctx.out << "  the " << name << " item opened no " << name << " tab\n";
        return nullptr;
    }
    auto& loop = platform::RunLoop::main();
    auto& web = *screen->webVC->myWebView;
    // One finished load may be followed by another once the screen settles, so the wait is
    // repeated. Each round allows 10 seconds, at most 30 for the three besides the settling.
    for (int i = 0; i < 3; ++i) {
        loop.runUntil([&] { return web.page() && !web.isLoading(); }, 10);
        demoSettle(driver);
    }
    if (!web.page()) {
        ctx.out << "  the " << name << " tab shows no page\n";
        return nullptr;
    }
    ctx.out << "  tap " << platform::ui::UiTestDriver::textOf(tabs.itemTitle(index)) << ": " << name
            << " tab: " << web.page()->title << " — " << web.page()->text << "\n";
    // The callers use the pointer only as a yes or no.
    return screen;
}

}  // namespace

// The discover and circle tabs: the second and third items of the tab bar,
// tapped as the user does; their pages come from the circle web host.
bool demoSocial(DemoContext& ctx) {
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    platform::ui::UiTestDriver driver(window);
    auto tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(window->rootViewController());
    if (!tabs) {
        ctx.out << "  the app shows no tab bar\n";
        return false;
    }
    if (!demoSocialTab<ZVDiscoverViewController>(ctx, driver, *tabs, 1, "discover")) return false;
    // Written after the helper returns, when the page has had its rounds of loading and settling.
    if (ctx.frame) ctx.frame->writeScreen("discover", *window);
    if (!demoSocialTab<ZVCircleVC>(ctx, driver, *tabs, 2, "circle")) return false;
    if (ctx.frame) ctx.frame->writeScreen("circle", *window);
    return true;
}

}  // namespace app
