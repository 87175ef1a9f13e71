/*
 * Changes the chat push settings through their screen and prints what the IM client holds
 * afterwards. The path runs from the settings screen to the push screen, where the switch and the
 * quiet hours are set before Save is tapped. Success means that the screen finished saving and
 * left the stack; the values are read after that.
 */
#include <cstdio>
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "chat/screen/push_notification_view_controller.h"
#include "foundation/tools/zv_tools.h"
#include "platform/im/im_client.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/settings/zv_set_view_controller.h"

namespace app {

// The chat's push settings as the user changes them: the settings screen's
// chat row, the message-text switch on, the night's quiet hours, save. The
// IM server keeps them for the account.
bool demoChatSettings(DemoContext& ctx) {
    namespace ui = platform::ui;
    if (!demoChatSignedIn(ctx)) return false;
    auto window = ZVTools::getMainWindow();
    auto& loop = platform::RunLoop::main();
    ui::UiTestDriver driver(window);
    auto set = demoOpenSettings(driver, ctx.out);
    if (!set) return false;
    if (!demoTapInScroll(driver, *set->backSV, set->chatSetting.get())) {
        ctx.out << "  the settings screen shows no chat settings row\n";
        return false;
    }
    demoSettle(driver);
    auto stack = set->navigationController();
    // The stack is null if the settings screen is in no navigation controller; the null then
    // carries into `push`, and one test handles both failures.
    auto push = stack ? std::dynamic_pointer_cast<PushNotificationViewController>(stack->topViewController()) : nullptr;
    if (!push) {
        ctx.out << "  the chat settings row opened no push settings screen\n";
        return false;
    }
    // Tapping flips the switch, so it is tapped just when off. A rerun would otherwise turn the
    // message text off again.
    if (!push->pushDisplaySwitch()->isOn()) driver.tap(push->pushDisplaySwitch());
    driver.pickRow(push->tableView().get(), ui::IndexPath{1, 1});
    driver.settle();
    if (ctx.frame) ctx.frame->writeScreen("chat-settings", *window);
    driver.tap(push->btnSave);
    // Both conditions matter: a save that ends with the screen still on top is not taken as
    // success. Holding `push` in a shared pointer lets it be asked after the stack has dropped it.
    const bool left = loop.runUntil([&] { return !push->isSaving() && stack->topViewController() != push; }, 15);
    demoSettle(driver);
    const auto options = platform::im::ImClient::shared()->pushOptions();
    if (!left) {
        ctx.out << "  the push settings were not saved\n";
        return false;
    }
    char hours[48];
    // The end hour is included in full, hence the 59: a start of 22 and an end of 7 print as
    // "22:00 through 07:59".
    std::snprintf(hours, sizeof hours, "%02d:00 through %02d:59", options.noDisturbingStartH, options.noDisturbingEndH);
    ctx.out << "  chat pushes show the message text: " << (options.displayStyle == 1 ? "yes" : "no") << "; quiet from "
            << hours << " (status " << options.noDisturbStatus << "), kept by the IM server\n";
    stack->popToRootViewController(false);
    demoSettle(driver);
    return true;
}

}  // namespace app
