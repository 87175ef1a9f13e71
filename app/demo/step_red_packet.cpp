#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_recording.h"
#include "app/demo/demo_steps.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "records/share/zv_record_share.h"
#include "rewards/redpacket/zv_reward_view_controller.h"

namespace app {

// The day's share red packet, as the run's user meets it on the record
// screen the run step left open: "···", "发送给好友", Weibo; the share goes
// out, the red-packet popup drops in, "開" draws it and the server pays it
// into the wallet; the cross closes the popup. A day whose packet was drawn
// already (a second demo the same day) shares without one.
bool demoRedPacket(DemoContext& ctx) {
    namespace ui = platform::ui;
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    ui::UiTestDriver driver(window);
    auto& loop = platform::RunLoop::main();
    auto screen = demoRecordScreenOnTop(driver, ctx.out);
    if (!screen) return false;
    // The screen asks the server when it appears whether today's packet waits.
    const std::string waiting = MSLocalizedString("common.share.mustGetReward.title");
    loop.runUntil([&] { return screen->isShareReward; }, 3);
    ctx.out << "  the share button reads " << screen->shareBtn->currentTitle() << "\n";

    if (!driver.tapButton("···")) {
        ctx.out << "  the more-options button could not be tapped\n";
        return false;
    }
    loop.advance(0.5);
    const std::string toFriend = MSLocalizedString("ZVMaRunRecordViewController.sendToFriendBtn.title");
    if (!driver.tapButton(toFriend)) {
        ctx.out << "  " << toFriend << " could not be tapped\n";
        return false;
    }
    loop.advance(1);
    driver.settle();
    const bool due = screen->isShareReward;
    if (!driver.tap(screen->share->shareToSinaView)) {
        ctx.out << "  the Weibo button of the friends' row could not be tapped\n";
        return false;
    }
    ctx.out << "  tap " << toFriend << ", then " << ui::UiTestDriver::textOf(screen->share->shareToSinaView.get())
            << ": the run is shared\n";
    if (!due) {
        loop.advance(2);
        driver.settle();
        ctx.out << "  today's share red packet was drawn already: no popup\n";
        return true;
    }

    loop.runUntil([&] { return dynamic_cast<ZVRewardViewController*>(driver.topScreen()) != nullptr; }, 3);
    auto* popup = dynamic_cast<ZVRewardViewController*>(driver.topScreen());
    if (!popup) {
        ctx.out << "  no red-packet popup opened after the share\n";
        return false;
    }
    loop.advance(2);  // the drop-in
    driver.settle();
    std::string said = popup->drawRewardLabel->text();
    for (auto at = said.find('\n'); at != std::string::npos; at = said.find('\n')) said.replace(at, 1, " / ");
    ctx.out << "  the red-packet popup: \"" << said << "\"\n";
    if (ctx.frame) ctx.frame->writeScreen("red-packet-share", *window);
    if (!driver.tap(popup->drawRewardBtn)) {
        ctx.out << "  the red packet could not be opened\n";
        return false;
    }
    loop.runUntil([&] { return popup->rewardOpenBackView->alpha() > 0 || driver.topAlert(); }, 10);
    loop.advance(1);
    driver.settle();
    if (auto alert = driver.topAlert()) {
        ctx.out << "  the draw was refused: " << alert->message << "\n";
        driver.answerAlert(0);
        return false;
    }
    ctx.out << "  tap " << ui::UiTestDriver::textOf(popup->drawRewardBtn.get()) << ": "
            << popup->rewardContentLabel->text() << " " << popup->yuanLabel->text() << ", "
            << popup->saveToAccountLabel->text() << "\n";
    if (ctx.frame) ctx.frame->writeScreen("red-packet-opened", *window);
    driver.tap(popup->openCloseBtn);
    loop.advance(1);
    driver.settle();
    ctx.out << "  tap ×: back on " << (driver.topScreen() ? driver.topScreen()->className() : std::string("nothing"))
            << ", whose share button reads " << screen->shareBtn->currentTitle() << "\n";
    return driver.topScreen() == screen.get() && screen->shareBtn->currentTitle() != waiting;
}

}  // namespace app
