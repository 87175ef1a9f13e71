/*
 * Tells when the app has stopped working and walks from the tab bar to the Me tab, the chat home
 * and the settings. demoSettle keeps asking demoQuiet while the main loop runs, so answers that
 * start new work are waited for too. demoOpenChatHome and demoOpenSettings both begin at
 * demoOpenMeTab, tap an entry through demoTapInScroll, and settle before they read the top of the
 * stack.
 */
#include <ostream>

#include "app/demo/demo_road.h"
#include "chat/home/msg_home_view_controller.h"
#include "foundation/db/zv_db.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/net/http_client.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/me/zv_me_view_controller.h"
#include "profile/settings/zv_set_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace app {

bool demoQuiet() {
    auto& loop = platform::RunLoop::main();
    // The two counters are read first, so the database wait is skipped while other work is still
    // open.
    if (loop.pendingTaskCount() != 0 || platform::net::HttpClient::shared().runningCount() != 0) return false;
    // The database's answers come back to the main loop.
    ZVDB::sharedDb()->waitIdle();
    // Counted again because finished database work may have posted its answer meanwhile: pending
    // goes from 0 to 1, this returns false, and the caller's next pass runs that task.
    return loop.pendingTaskCount() == 0 && platform::net::HttpClient::shared().runningCount() == 0;
}

bool demoSettle(platform::ui::UiTestDriver& driver, double timeout) {
    // Each pass settles the screens before asking, so requests that a new layout starts are
    // counted.
    const bool quiet = platform::RunLoop::main().runUntil(
        [&] {
            driver.settle();
            return demoQuiet();
        },
        timeout);
    // Lays out what the last answers changed; the returned flag was taken before this.
    driver.settle();
    return quiet;
}

bool demoTapInScroll(platform::ui::UiTestDriver& driver, platform::ui::ScrollView& scroll, platform::ui::View* v) {
    // Callers hand over a lookup's result unchecked, so null simply counts as not tapped.
    if (!v) return false;
    const auto f = platform::ui::UiTestDriver::frameInWindow(v);
    const auto s = platform::ui::UiTestDriver::frameInWindow(&scroll);
    // Turns window coordinates into content coordinates: a view at y 900 in a scroll view at y 64,
    // already scrolled by 200, lies at 900 - 64 + 200 = 1036.
    scroll.scrollRectToVisible(platform::Rect::make(0, f.y() - s.y() + scroll.contentOffset().y, f.width(), f.height()),
                               false);
    driver.settle();
    return driver.tap(v);
}

DemoMeTab demoOpenMeTab(platform::ui::UiTestDriver& driver, std::ostream& out) {
    namespace ui = platform::ui;
    DemoMeTab tab;
    tab.tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(driver.window().rootViewController());
    // Items count from 0, so 3 is the fourth.
    if (!tab.tabs || !driver.tap(tab.tabs->item(3))) {
        out << "  the app shows no tab bar to tap the Me item on\n";
        return {};
    }
    // Read after the tap, which is what changes the selected tab.
    tab.stack = std::dynamic_pointer_cast<ui::NavigationController>(tab.tabs->selectedViewController());
    if (tab.stack && tab.stack->viewControllers().size() > 1) tab.stack->popToRootViewController(false);
    tab.me = std::dynamic_pointer_cast<ZVMeViewController>(tab.tabs->meVC);
    if (!tab) out << "  the Me item opened no Me tab\n";
    return tab;
}

DemoChatHome demoOpenChatHome(platform::ui::UiTestDriver& driver, std::ostream& out) {
    auto tab = demoOpenMeTab(driver, out);
    if (!tab) return {};
    auto* chatRow = tab.me->entryTitled(MSLocalizedString("common.me.chat.text"));
    if (!chatRow || !demoTapInScroll(driver, *tab.me->backSV, chatRow)) {
        out << "  the Me tab shows no chat row\n";
        return {};
    }
    // The tapped row's screen must be on the stack before its top is read below.
    demoSettle(driver);
    return {tab.stack, std::dynamic_pointer_cast<MsgHomeViewController>(tab.stack->topViewController())};
}

std::shared_ptr<ZVSetViewController> demoOpenSettings(platform::ui::UiTestDriver& driver, std::ostream& out) {
    auto tab = demoOpenMeTab(driver, out);
    if (!tab) return nullptr;
    auto& me = tab.me;
    auto& stack = tab.stack;
    // The entry is looked up only after the Me tab's own requests have been answered.
    demoSettle(driver);
    if (!demoTapInScroll(driver, *me->backSV,
                         me->entryTitled(MSLocalizedString("ZVMeViewController.settingTitleLabel.text")))) {
        out << "  the Me tab shows no settings entry\n";
        return nullptr;
    }
    demoSettle(driver);
    auto set = std::dynamic_pointer_cast<ZVSetViewController>(stack->topViewController());
    if (!set) out << "  the settings entry opened no settings screen\n";
    return set;
}

}  // namespace app
