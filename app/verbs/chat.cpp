// `zelvo chat [--to USER] [--say TEXT] [--expect N]`: the user of the
// device signs in (as the demo does, with demo.account_phone) and opens the
// chat with USER on the chat screen; TEXT is typed and sent in its input
// bar; the screen is then watched until it shows N messages (those kept for
// the user while this device was off arrive first), and the conversation is
// printed. Two devices against one `zelvo serve` chat through its IM server.
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

#include "account/session/zv_account_manager.h"
#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "app/verb.h"
#include "chat/chatview/chat_view_controller.h"
#include "chat/toolbar/dx_message_tool_bar.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/im/im_client.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"

namespace {

namespace im = platform::im;
namespace ui = platform::ui;

// Limits each wait on its own: the chat sign-in, the delivery of TEXT and the message count. A run
// that passes the first two late can therefore wait close to 90 s in all.
constexpr double kWaitSeconds = 30;

// One line of the printed conversation. Only the first body counts, so a message with several
// bodies is shown by that one alone.
std::string bodyText(const im::ImMessage& m) {
    if (m.bodies.empty()) return "(empty)";
    const auto& b = m.bodies.front();
    switch (b.kind) {
        case im::ImBodyKind::Text: return b.text;
        case im::ImBodyKind::Image: return "(picture)";
        case im::ImBodyKind::Voice: return "(voice note of " + std::to_string(b.duration) + " s)";
        case im::ImBodyKind::Location: return "(place " + b.address + ")";
        default: return "(other)";
    }
}

int runChat(app::VerbContext& ctx) {
    std::string to, say;
    // Any message count meets 0, so without --expect the last wait has nothing to wait for.
    long expect = 0;
    const auto& a = ctx.args;
    for (size_t i = 0; i < a.size(); ++i) {
        // A flag in last place has no value and falls through to the usage error. A value is taken
        // as it stands, even when it looks like a flag: "--to --say hi" makes USER "--say", then
        // stops at "hi" with exit code 2.
        if (a[i] == "--to" && i + 1 < a.size()) to = a[++i];
        else if (a[i] == "--say" && i + 1 < a.size()) say = a[++i];
        else if (a[i] == "--expect" && i + 1 < a.size()) expect = std::strtol(a[++i].c_str(), nullptr, 10);
        else {
            ctx.err << "usage: zelvo chat [--to USER] [--say TEXT] [--expect N]\n";
            return 2;
        }
    }

    // The demo's road up to the signed-in app; its words are told only when
    // it stops short.
    std::ostringstream road;
    app::DemoFrame frame(ctx.device, road);
    app::DemoContext demo{ctx.device, road, &frame};
    for (const auto& step : app::demoSteps()) {
        if (!step.run(demo)) {
            ctx.err << road.str() << "zelvo chat: step '" << step.name << "' failed\n";
            return 1;
        }
        // Tested after the step has run, so sign-in itself is done and the steps behind it are
        // not.
        if (std::string(step.name) == "sign-in") break;
    }
    const long long user = static_cast<long long>(ZVAppInstance::userId());
    ctx.out << "signed in: user " << user << "\n";
    auto& loop = platform::RunLoop::main();
    // The chat login is waited for separately from the app's sign-in, and it gets its turn while
    // the main loop runs here.
    if (!loop.runUntil([] { return ZVAccountManager::judgeHxLoginStatus(); }, kWaitSeconds)) {
        ctx.err << "zelvo chat: chat did not sign in\n";
        return 1;
    }
    // Without a USER the command ends as a plain sign-in check, and TEXT and N go unused.
    if (to.empty()) return 0;

    auto window = ZVTools::getMainWindow();
    // Walks from the window to its tab bar and on to the selected tab's navigation stack. A
    // missing or differently typed link turns the rest null, so the one check of stack also covers
    // window and tabs.
    auto tabs = window ? std::dynamic_pointer_cast<ui::TabBarController>(window->rootViewController()) : nullptr;
    auto stack = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController()) : nullptr;
    if (!stack) {
        ctx.err << "zelvo chat: the app shows no tab to open the chat on\n";
        return 1;
    }
    ui::UiTestDriver driver(window);
    // The screen is made by class name and set up through its parameters: USER serves as both the
    // chat partner and the title, and isGroup false makes it a one-to-one chat.
    auto chat = std::dynamic_pointer_cast<ChatViewController>(ui::ScreenFactory::create(
        ChatViewController::kClassName,
        {{"chatter", std::any(to)}, {"isGroup", std::any(false)}, {"viewTitle", std::any(to)}}));
    if (!chat) {
        ctx.err << "zelvo chat: no chat screen\n";
        return 1;
    }
    stack->pushViewController(chat, false);
    app::demoSettle(driver);

    if (!say.empty()) {
        auto& bar = *chat->chatToolBar();
        driver.type(bar.inputTextView.get(), say);
        // The newline, typed after the text, is what makes the input bar send it.
        driver.type(bar.inputTextView.get(), "\n");
        const bool sent = loop.runUntil(
            [&] {
                // Lets the screen take in what has arrived before its messages are read; the loop
                // below sees only what the chat screen holds.
                driver.settle();
                // Matches on isSender as well as the text, so the same words coming from USER
                // don't count as sent. Until the message appears on the screen the answer is false
                // and the wait goes on.
                for (const auto& m : chat->messages())
                    if (m->isSender && !m->bodies.empty() && m->bodies.front().text == say)
                        return m->deliveryState == im::ImDeliveryState::Delivered;
                return false;
            },
            kWaitSeconds);
        if (!sent) {
            ctx.err << "zelvo chat: the message did not go\n";
            return 1;
        }
    }
    // The count covers the whole chat, the message just sent included: with --say hi --expect 2,
    // one other message is enough. The result is kept rather than acted on at once, so that the
    // conversation is printed even when the wait fails.
    const bool shown = loop.runUntil(
        [&] {
            driver.settle();
            // Compared as signed numbers; as an unsigned size a negative N would become huge and
            // never be reached.
            return static_cast<long>(chat->messages().size()) >= expect;
        },
        kWaitSeconds);
    // More messages may come in while this settles, so the printed count can be above N.
    app::demoSettle(driver);
    ctx.out << "the chat with " << to << " shows " << chat->messages().size() << " messages:\n";
    for (const auto& m : chat->messages())
        ctx.out << "    " << (m->isSender ? std::string("me") : m->from) << ": " << bodyText(*m) << "\n";
    if (!shown) {
        ctx.err << "zelvo chat: the chat showed fewer than " << expect << " messages\n";
        return 1;
    }
    stack->popToRootViewController(false);
    app::demoSettle(driver);
    return 0;
}

app::RegisterVerb chatVerbRegistration{
    {"chat", "[--to USER] [--say TEXT] [--expect N]", "signs in and chats with USER on the chat screen", &runChat}};

}  // namespace
