#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/feedback/um_feedback.h"
#include "platform/net/http_client.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/feedback/um_chat_tool_bar.h"
#include "profile/feedback/um_feedback_view_controller.h"
#include "profile/feedback/um_text_view.h"
#include "profile/settings/zv_set_view_controller.h"

namespace app {

namespace {
bool feedbackStepAnswered(platform::ui::UiTestDriver& driver) {
    const bool idle =
        platform::RunLoop::main().runUntil([] { return platform::net::HttpClient::shared().runningCount() == 0; }, 15);
    demoSettle(driver);
    return idle;
}
}  // namespace

// The user writes to the support: the Me tab's settings, the feedback row,
// a text typed and sent; the support's answer (added on the stand-in server
// when the demo runs one) comes into the thread. Back to the Me tab after.
bool demoFeedback(DemoContext& ctx) {
    namespace ui = platform::ui;
    auto window = ZVTools::getMainWindow();
    if (!window || !ZVAppInstance::hasLogin()) {
        ctx.out << "  the app shows no signed-in user to write from\n";
        return false;
    }
    ui::UiTestDriver driver(window);
    auto set = demoOpenSettings(driver, ctx.out);
    if (!set) return false;
    auto* stack = set->navigationController();
    if (!stack || !demoTapInScroll(driver, *set->backSV, set->feedbackBtn.get())) {
        ctx.out << "  the settings screen shows no feedback row\n";
        return false;
    }
    feedbackStepAnswered(driver);
    auto screen = std::dynamic_pointer_cast<UMFeedbackViewController>(stack->topViewController());
    if (!screen) {
        ctx.out << "  the feedback row opened no conversation\n";
        return false;
    }
    const std::size_t before = screen->topicAndReplies().size();
    driver.type(screen->inputToolBar->inputTextView.get(), "The voice prompts came late on my last ride.");
    if (!driver.tap(screen->inputToolBar->rightButton)) {
        ctx.out << "  the conversation offered no Send\n";
        return false;
    }
    feedbackStepAnswered(driver);
    // The support answers on the server.
    demoStandIn(ctx, "feedback_reply",
                {{"thread", UMFeedback::sharedInstance()->threadId()},
                 {"text", "Thanks for telling us! The next version speaks on time."}});
    screen->refreshData();
    feedbackStepAnswered(driver);
    const auto& replies = screen->topicAndReplies();
    const bool sent = replies.size() > before && !replies.back().value("is_failed", false);
    if (ctx.frame) ctx.frame->writeScreen("feedback", *window);
    ctx.out << "  wrote to the support from the settings' feedback row; the thread holds " << replies.size()
            << " replies" << (sent ? "" : " (the last one could not be sent)") << "\n";
    // Back to the Me tab, with its tab bar.
    screen.reset();
    set.reset();
    stack->popToRootViewController(false);
    demoSettle(driver);
    return sent;
}

}  // namespace app
