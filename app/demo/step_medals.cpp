/*
 * Walks through the medal hall with simulated taps: it finds the hall's entry by its localized
 * text, waits for the medal lists and then takes one of two paths. With a medal to collect it taps
 * a collect button, waits for the popup and closes it; otherwise it opens an owned medal, if there
 * is one. Both paths meet at the end, where the navigation stack is popped to its root. The entry
 * must be visible at the start, so the Me tab has to be in front.
 */
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "rewards/medal/zv_user_honor_view_controller.h"
#include "sharing/medal/zv_draw_medal_view_controller.h"
#include "sharing/medal/zv_medal_view_controller.h"

namespace app {

// The medal hall from the Me tab the me step left open: the run's medals
// wait to be collected; the first one's collect button collects it and the
// unlocked popup drops in; its cross closes it. When nothing waits (later
// demos) the first owned medal opens in the detail. Back to the Me tab.
bool demoMedals(DemoContext& ctx) {
    namespace ui = platform::ui;
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    ui::UiTestDriver driver(window);
    auto& loop = platform::RunLoop::main();
    const std::string entry = MSLocalizedString("ZVMeViewController.acheiveHouseTitleLabel.text");
    // The entry is found by the text shown on screen, so it matches in whatever language the app
    // currently uses. A screen without that text ends the step here.
    if (!driver.tap(driver.findViewByText(entry))) {
        ctx.out << "  the Me tab shows no " << entry << " entry\n";
        return false;
    }
    loop.advance(1);
    driver.settle();
    auto* hall = dynamic_cast<ZVUserHonorViewController*>(driver.topScreen());
    if (!hall) {
        ctx.out << "  " << entry << " opened no medal hall\n";
        return false;
    }
    // The wait ends as soon as the hall has medals, or after 5 at the latest. Its result is not
    // checked: with the lists still empty the counts print as 0, neither branch below runs and the
    // step goes on to the pop.
    loop.runUntil([&] { return !hall->honorArray.empty(); }, 5);
    loop.advance(1);
    driver.settle();
    ctx.out << "  tap " << entry << ": " << hall->honorHasGetArray.size() << " owned, " << hall->honorCanGetArray.size()
            << " to collect, " << hall->honorInGetArray.size() << " in progress\n";
    if (ctx.frame) ctx.frame->writeScreen("medal-hall", *window);
    // Taken now, while the hall is known to be on top, and used at the end to leave it. It may be
    // null, which the pop checks for.
    auto* stack = hall->navigationController();
    bool ok = true;
    if (!hall->honorCanGetArray.empty()) {
        // The key is copied before the tap because collecting can change the list, and the
        // messages below still need the name. A medal without a key gives an empty string.
        const std::string key = hall->honorCanGetArray.front()->key.value_or("");
        // Collect buttons are told from the cells' other subviews by their type and the tag 200.
        // The search goes exactly two levels down from noGetContentView.
        ui::View* collect = nullptr;
        for (const auto& cell : hall->noGetContentView->subviews())
            for (const auto& v : cell->subviews())
                if (dynamic_cast<ui::Button*>(v.get()) && v->tag == 200) collect = v.get();
        if (!driver.tap(collect)) {
            ctx.out << "  the collect button could not be tapped\n";
            return false;
        }
        // The popup comes some time after the tap, so the run loop turns until it is the top
        // screen. The cast below then decides: a popup that never came gives null and ends the
        // step.
        loop.runUntil([&] { return dynamic_cast<ZVDrawMedalViewController*>(driver.topScreen()) != nullptr; }, 5);
        auto* popup = dynamic_cast<ZVDrawMedalViewController*>(driver.topScreen());
        if (!popup) {
            ctx.out << "  no unlocked popup after collecting " << key << "\n";
            return false;
        }
        loop.advance(2);
        driver.settle();
        ctx.out << "  tap " << MSLocalizedString("common.getMedal.text") << " under " << key << ": \""
                << popup->congratulationsLabel->text() << "\", " << popup->shareBtn->currentTitle() << "\n";
        if (ctx.frame) ctx.frame->writeScreen("medal-unlocked", *window);
        driver.tap(popup->closeBtn);
        loop.advance(1);
        driver.settle();
        // Closing the popup must bring back the same hall object, not just another screen of its
        // class, and the hall must now own at least one medal.
        ok = driver.topScreen() == hall && !hall->honorHasGetArray.empty();
        ctx.out << "  tap ×: the hall has " << hall->honorHasGetArray.size() << " owned\n";
    } else if (!hall->honorHasGetArray.empty()) {
        // The step switches to segment 0 and calls honorChange itself before opening a medal.
        // Index 0 is valid because this branch runs only when honorHasGetArray has an entry.
        hall->honorSC->setSelectedSegmentIndex(0);
        hall->honorChange();
        hall->openMedal(0);
        loop.advance(1);
        driver.settle();
        auto* detail = dynamic_cast<ZVMedalViewController*>(driver.topScreen());
        if (!detail) {
            ctx.out << "  the owned medal opened no detail\n";
            return false;
        }
        ctx.out << "  the first owned medal: " << detail->medalName->text() << ", " << detail->shareBtn->currentTitle()
                << "\n";
        if (ctx.frame) ctx.frame->writeScreen("medal-detail", *window);
    }
    // Reached from both branches and when no medal was shown. The early returns above skip it and
    // leave their screen open.
    if (stack) stack->popToRootViewController(false);
    loop.advance(1);
    driver.settle();
    return ok;
}

}  // namespace app
