/*
 * Opens the Me tab through demoOpenMeTab, lets the answers arrive, prints the name, account and
 * counts its labels show and writes the screen as "me". It needs an app that already has a main
 * window. demoMedals looks for its entry on whatever screen is open, so this step leaves the Me
 * tab in front.
 */
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/db/zv_db.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/me/zv_me_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace app {

// The Me tab after the ride: the fourth item of the tab bar, tapped as the
// user does; its header and counts come from the server.
bool demoMe(DemoContext& ctx) {
    namespace ui = platform::ui;
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    ui::UiTestDriver driver(window);
    auto tab = demoOpenMeTab(driver, ctx.out);
    if (!tab) return false;
    auto& me = tab.me;
    auto& tabs = tab.tabs;
    // A tab object alone is not enough: its view must have appeared before its labels are worth
    // reading.
    if (!me->isViewAppeared()) {
        ctx.out << "  the Me item opened no Me tab\n";
        return false;
    }
    auto& loop = platform::RunLoop::main();
    demoSettle(driver);
    // The labels are read only after this extra run-loop time and a second settle.
    loop.advance(2);
    driver.settle();
    ctx.out << "  tap " << ui::UiTestDriver::textOf(tabs->itemTitle(3)) << ": " << me->nameLabel->text() << ", "
            << me->accountLabel->text() << "; " << me->myTrendNumLabel->text() << " dynamics, "
            << me->followNumLabel->text() << " follows, " << me->followedNumLabel->text() << " fans\n";
    if (ctx.frame) ctx.frame->writeScreen("me", *window);
    return true;
}

}  // namespace app
