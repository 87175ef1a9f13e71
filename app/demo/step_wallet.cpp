/*
 * Walks one cash withdrawal from the Me tab through purse, style choice, form and success page,
 * then back to the purse. Before the walk, the account is topped up if its cash deals add up to
 * too little. After each tap that should open a screen, demoWalletTop waits for that screen's
 * class, and null means the walk went wrong. The screens are held as plain pointers that own
 * nothing, so the purse is looked up again after the return.
 */
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "rewards/purse/zv_draw_reward_view_controller.h"
#include "rewards/purse/zv_draw_style_view_controller.h"
#include "rewards/purse/zv_purse_view_controller.h"

namespace app {

namespace {

// In fen, 100 to the yuan, so 500 is 5.00 yuan. It serves both as the least cash wanted and as the
// amount paid in.
constexpr std::int64_t kDemoCashRewardFen = 500;
// Kept as text because it is typed into the form and printed as it stands.
constexpr const char* kDemoWithdrawal = "1.00";

// Waits up to `seconds` for a Screen on top, then runs one more second and settles. The top is
// looked up afresh at the end, since it may have changed meanwhile; null means another class is
// there.
template <class Screen>
Screen* demoWalletTop(platform::ui::UiTestDriver& driver, double seconds = 5) {
    auto& loop = platform::RunLoop::main();
    loop.runUntil([&] { return dynamic_cast<Screen*>(driver.topScreen()) != nullptr; }, seconds);
    loop.advance(1);
    demoSettle(driver);
    return dynamic_cast<Screen*>(driver.topScreen());
}

// Empties the field first, so the text replaces a value already filled in. Return is pressed even
// if nothing could be typed; the result tells whether typing took effect.
bool demoWalletTyped(platform::ui::UiTestDriver& driver, platform::ui::TextField& field, const std::string& text) {
    field.setText("");
    const bool typed = driver.type(&field, text) > 0;
    driver.pressReturn(&field);
    driver.settle();
    return typed;
}

}  // namespace

// The wallet from the Me tab the earlier steps left open: the purse shows the
// red packets the shares paid in and the cash; the cash withdraw button goes
// through the style choice to the Alipay form, which withdraws 1.00 yuan of
// cash; the success page returns to the purse with the lower total. The
// demo's own server pays the account 5.00 yuan of cash first when it holds
// less than that to withdraw. Back to the Me tab.
bool demoWallet(DemoContext& ctx) {
    namespace ui = platform::ui;
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    ui::UiTestDriver driver(window);
    auto& loop = platform::RunLoop::main();
    // The operators pay a cash reward in through the stand-in's set-up route.
    if (const auto user = ZVUserIdFromJson(UserModel::shareUserModel()->userID)) {
        // Without an answer the top-up is skipped and the walk goes on with the cash the account
        // has.
        if (const auto held = demoStandIn(ctx, "wallet_deals", {{"user_id", *user}})) {
            std::int64_t cash = 0;
            // Adds up whole-number rewards of type 1 deals only; a deal without a type reads as -1
            // and is left out. With type 1 rewards of 300 and 100 and another type's 900, cash is
            // 400, below 500, so 500 more is paid in.
            for (const Json& d : held->value("deals", Json::array()))
                if (d.value("type", -1) == 1 && d.value("reward", Json()).is_number_integer())
                    cash += d["reward"].get<std::int64_t>();
            if (cash < kDemoCashRewardFen &&
                demoStandIn(ctx, "add_wallet_deal",
                            {{"user_id", *user}, {"fen", kDemoCashRewardFen}, {"type", 1}, {"title", "活动现金奖励"}}))
                ctx.out << "  the server pays the account a cash reward of 5.00\n";
        }
    }
    const std::string entry = MSLocalizedString("ZVMeViewController.walletTitleLabel.text");
    auto* label = driver.findViewByText(entry);
    // The tap goes to the view around the label when there is one, otherwise to the label itself.
    if (!label || !driver.tap(label->superview() ? label->superview() : label)) {
        ctx.out << "  the Me tab shows no " << entry << " entry\n";
        return false;
    }
    auto* purse = demoWalletTop<ZVPurseViewController>(driver);
    if (!purse) {
        ctx.out << "  " << entry << " opened no purse\n";
        return false;
    }
    // The screen can be on top before its figures are there, so this waits for both the cash text
    // and the deal count before they are printed.
    loop.runUntil([&] { return !purse->totalCashLabel->text().empty() && purse->deals().totalCnt().has_value(); }, 10);
    loop.advance(1);
    demoSettle(driver);
    ctx.out << "  tap " << entry << ": red packets " << purse->totalReward->text() << ", cash "
            << purse->totalCashLabel->text() << ", " << purse->deals().deals().size() << " deals on "
            << purse->deals().days().size() << (purse->deals().days().size() == 1 ? " day\n" : " days\n");
    if (ctx.frame) ctx.frame->writeScreen("purse", *window);
    // Taken while the purse is on top; the later exits use it to return to the tab's root.
    auto* stack = purse->navigationController();

    // The tap's result is not checked here: a tap that missed shows as a missing style screen.
    driver.tap(purse->applyDrawCashBtn);
    auto* style = demoWalletTop<ZVDrawStyleViewController>(driver);
    if (!style) {
        ctx.out << "  the cash withdraw button opened no withdrawal choice\n";
        return false;
    }
    if (ctx.frame) ctx.frame->writeScreen("withdrawal-style", *window);
    driver.tap(style->alipayBtn);
    auto* form = demoWalletTop<ZVDrawRewardViewController>(driver);
    if (!form) {
        ctx.out << "  the Alipay entry opened no withdrawal form\n";
        if (stack) stack->popToRootViewController(false);
        return false;
    }
    demoWalletTyped(driver, *form->alipayAccountTF, "runner@zelvo.cn");
    demoWalletTyped(driver, *form->ensureAlipayAccountTF, "runner@zelvo.cn");
    demoWalletTyped(driver, *form->alipayNameTF, "张小跑");
    demoWalletTyped(driver, *form->alipayCashTF, kDemoWithdrawal);
    if (ctx.frame) ctx.frame->writeScreen("withdrawal-form", *window);
    // A disabled button is not tapped. In that case, or if the tap fails, the wait for the success
    // page is skipped.
    bool ok = form->drawRewardBtn->enabled() && driver.tap(form->drawRewardBtn);
    auto* success = ok ? demoWalletTop<ZVDrawRewardSuccessViewController>(driver, 10) : nullptr;
    if (!success) {
        // The message is printed before the alert is answered, and the alert is closed before the
        // stack is popped beneath it.
        auto alert = driver.topAlert();
        ctx.out << "  the withdrawal of " << kDemoWithdrawal << " went through to no success page"
                << (alert ? ": " + alert->message : std::string()) << "\n";
        if (alert) driver.answerAlert(0);
        if (stack) stack->popToRootViewController(false);
        return false;
    }
    ctx.out << "  withdraw " << kDemoWithdrawal << " of cash to Alipay: " << success->successTipLabel->text() << "\n";
    if (ctx.frame) ctx.frame->writeScreen("withdrawal-success", *window);
    // The page is gone once its button is tapped.
    const std::string done = success->confirmBtn->currentTitle();
    driver.tap(success->confirmBtn);
    purse = demoWalletTop<ZVPurseViewController>(driver);
    if (purse) {
        loop.runUntil([&] { return !purse->totalCashLabel->text().empty() && purse->deals().totalCnt().has_value(); },
                      10);
        loop.advance(1);
        demoSettle(driver);
        ctx.out << "  " << done << ": back on the purse, cash " << purse->totalCashLabel->text() << "\n";
        if (ctx.frame) ctx.frame->writeScreen("purse-after-withdrawal", *window);
    }
    // From here ok means the purse came back, no longer that the button was tapped.
    ok = purse != nullptr;
    // Done whether or not the purse came back, so the tab is left at its root screen.
    if (stack) stack->popToRootViewController(false);
    loop.advance(1);
    driver.settle();
    return ok;
}

}  // namespace app
