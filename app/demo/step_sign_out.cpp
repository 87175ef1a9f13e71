/*
 * Signs the current user out by working the live screens in order: settings, sheet, confirmation
 * alert, then the wait for a new root controller. Each step depends on the screen the one before
 * it brought up, so a miss ends the run with false. Success needs two signs together: the window's
 * root was replaced and ZVAppInstance reports no login. Pictures are written only when ctx.frame
 * is set.
 */
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/db/zv_db.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/navigation.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/me/zv_me_view_controller.h"
#include "profile/settings/zv_set_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace app {

// The user leaves: the Me tab's settings entry, the sign-out button, the
// sheet and the confirmation, as the user taps them. The app forgets the
// user and shows a fresh tab bar as the device user; the next demo signs
// in again by typing the account.
bool demoSignOut(DemoContext& ctx) {
    namespace ui = platform::ui;
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    if (!ZVAppInstance::hasLogin()) {
        ctx.out << "  nobody is signed in\n";
        return false;
    }
    // Read before the taps, because the closing message still names this user once the login is
    // gone.
    const long long user = static_cast<long long>(ZVAppInstance::userId());
    ui::UiTestDriver driver(window);
    auto tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(window->rootViewController());
    auto set = demoOpenSettings(driver, ctx.out);
    if (!set) return false;
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    auto me = tabs->meVC;
    if (ctx.frame) ctx.frame->writeScreen("settings", *window);
    // The sheet is answered only if the button tap worked; either failure gives the same message.
    if (!demoTapInScroll(driver, *set->backSV, set->logoutBtn.get()) ||
        !driver.answerSheet(MSLocalizedString("common.logout2"))) {
        ctx.out << "  the settings screen offers no sign-out\n";
        return false;
    }
    demoSettle(driver);
    if (ctx.frame) ctx.frame->writeScreen("sign-out-confirm", *window);
    if (!driver.answerAlert(MSLocalizedString("common.confirm"))) {
        ctx.out << "  no confirmation of the sign-out showed\n";
        return false;
    }
    // Waits up to 15 seconds. A window with no root does not count as replaced. The result is kept
    // for later, so the clean-up below runs on a timeout too.
    const bool replaced = platform::RunLoop::main().runUntil(
        [&] { return window->rootViewController() != tabs && window->rootViewController() != nullptr; }, 15);
    // Lets go of the old screens so this step does not keep them alive while the new ones settle.
    // It must follow the wait: that condition compares against tabs, and with tabs null any new or
    // old root would pass.
    tabs.reset();
    set.reset();
    me.reset();
    stack.reset();
    demoSettle(driver);
    ZVDB::sharedDb()->waitIdle();
    if (!replaced || ZVAppInstance::hasLogin()) {
        ctx.out << "  the sign-out did not end\n";
        return false;
    }
    // Zero or less counts as no device user, so 0 prints the guest line and 42 prints "device user
    // 42".
    const auto device = platform::UserDefaults::standard().integerForKey("mydeviceuserid");
    ctx.out << "  signed out user " << user << " through the settings screen; the app is ";
    if (device > 0) ctx.out << "device user " << device << "\n";
    else ctx.out << "the guest of this device (no device user yet)\n";
    auto* top = driver.topScreen();
    ctx.out << "  the app shows a new " << window->rootViewController()->className()
            << " (on top: " << (top ? top->className() : std::string("nothing"))
            << "); the next demo signs in by typing the account\n";
    if (ctx.frame) ctx.frame->writeScreen("signed-out", *window);
    return true;
}

}  // namespace app
