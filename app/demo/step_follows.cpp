/*
 * Walks from the Me tab to the follow list, loads a further page through its footer, then shares
 * the app invitation to WeChat. The online parameter that shows the invitation entries is set
 * before the Me tab opens. WeChat is installed for the share and removed again if it was absent
 * before. The share itself is checked by comparing the share kit's record of sent items before and
 * after.
 */
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/tools/zv_tools.h"
#include "platform/analytics/analytics.h"
#include "platform/runtime/application.h"
#include "platform/runtime/json.h"
#include "platform/runtime/run_loop.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "platform/widgets/refresh.h"
#include "profile/me/zv_me_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "social/follow/zv_follow_view_controller.h"
#include "social/invite/zv_add_follow_view_controller.h"

namespace app {

namespace {

namespace ui = platform::ui;

// Drops the result of the wait, so a timeout is not a failure; callers look at the rows themselves
// afterwards. The settle runs in both cases.
void followsWait(ui::UiTestDriver& driver, const std::function<bool()>& done, double seconds = 10) {
    auto& loop = platform::RunLoop::main();
    loop.runUntil(done, seconds);
    demoSettle(driver);
}

}  // namespace

// The follow list from the Me tab's follows count, paged with its footer,
// then the app invitation from the list's invite row, shared to WeChat.
bool demoFollows(DemoContext& ctx) {
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    // The online parameters the analytics service hands out now show the
    // invitation entries.
    auto& params = platform::analytics::OnlineParams::shared();
    // Works on a copy of the current parameters and hands the whole set back, so the other keys
    // keep their values when one is changed.
    Json held = params.params();
    held["mevc.inviteFriend.show"] = "YES";
    params.setServiceParams(held);
    // The update follows setServiceParams, so that it can pick up the changed set.
    params.updateWithKey(params.appKey());

    ui::UiTestDriver driver(window);
    auto tab = demoOpenMeTab(driver, ctx.out);
    if (!tab) return false;
    auto& me = tab.me;
    auto& stack = tab.stack;
    demoSettle(driver);
    demoTapInScroll(driver, *me->backSV, me->followNumLabel.get());
    demoSettle(driver);
    auto list = std::dynamic_pointer_cast<ZVFollowViewController>(stack->topViewController());
    if (!list) {
        ctx.out << "  the follows count opened no follow list\n";
        return false;
    }
    // The first page, then the footer's next one (the server's users are the
    // demo's own: the account may follow nobody yet).
    followsWait(
        driver, [&] { return !list->rows().empty(); }, 2);
    // Remembered so that the next wait can tell new rows from old ones. It may be 0 if the first
    // wait ran out.
    const auto first = list->rows().size();
    if (auto* footer = platform::widgets::LoadMoreFooter::of(*list->followTV)) footer->simulatePullUp();
    // Fewer than 20 rows are taken as a list with no further page, so 7 rows wait half a second,
    // while 20 rows wait up to 10 seconds for more.
    followsWait(
        driver, [&] { return list->rows().size() > first; }, first < 20 ? 0.5 : 10);
    platform::RunLoop::main().advance(1.5);
    demoSettle(driver);
    // Scrolls back to the top after the pull on the footer, so the screenshot starts with the
    // first rows.
    list->followTV->setContentOffset({0, 0}, false);
    demoSettle(driver);
    ctx.out << "  tap the follows count: " << list->titleLabel->text() << ", " << list->rows().size() << " rows\n";
    if (ctx.frame) ctx.frame->writeScreen("follows", *window);

    // A hidden invitation row ends the step early but counts as success, since the follow list has
    // been shown by then.
    if (!ui::UiTestDriver::isVisible(list->addFollowView.get())) {
        ctx.out << "  the list offers no invitation row\n";
        stack->popToRootViewController(false);
        return true;
    }
    // The phone has WeChat for this share (and gives it back afterwards).
    auto& application = platform::Application::shared();
    // Read before the install, because afterwards the answer would no longer tell whether WeChat
    // was there already. Both exits below use it to restore the phone's earlier state.
    const bool hadWechat = application.canOpenURL("weixin://");
    application.installApp("weixin");
    driver.tap(list->addFollowView->subviews().back().get());
    demoSettle(driver);
    auto invite = std::dynamic_pointer_cast<ZVAddFollowViewController>(stack->topViewController());
    if (!invite) {
        if (!hadWechat) application.uninstallApp("weixin");
        ctx.out << "  the invitation row opened nothing\n";
        return false;
    }
    auto& kit = platform::share::SocialShareKit::shared();
    // The kit may hold shares from before, so the last one is printed only if the count has grown
    // past this value.
    const auto before = kit.sent().size();
    demoSettle(driver);
    // If the screen offers no WeChat target, nothing is tapped and no share line is printed, but
    // the step still returns true.
    if (auto* row = invite->targets.row(platform::share::kWechatSession)) driver.tap(row->button.get());
    demoSettle(driver);
    // Comes after the settle, so WeChat is still installed while the share is being handled.
    if (!hadWechat) application.uninstallApp("weixin");
    ctx.out << "  the invitation row: " << invite->mTitleLabel->text() << ", link " << invite->inviteUrlStr << "\n";
    if (kit.sent().size() > before)
        ctx.out << "  shared to " << kit.sent().back().target << ": " << kit.sent().back().title << " "
                << kit.sent().back().url << "\n";
    if (ctx.frame) ctx.frame->writeScreen("app-invitation", *window);
    stack->popToRootViewController(false);
    demoSettle(driver);
    return true;
}

}  // namespace app
