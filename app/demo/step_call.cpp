/*
 * Plays both ends of a voice call in one process: the friend's own IM client, left behind by the
 * chat step, dials the user, and the app answers and hangs up on its call screen. Ringing,
 * answering and ending are each awaited for up to 20 seconds, the last two on both sides. Once the
 * friend and the window are there, each way out goes through hangUp, so the friend's client does
 * not stay signed in.
 */
#include <ostream>

#include "app/demo/demo_chat_friend.h"
#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "chat/call/call_session_view_controller.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/im/im_client.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"

namespace app {

// The demo's friend calls: the call screen comes up over the tab bar, the
// user answers, they talk for a while and the user hangs up; the friend's
// phone hears the answer and the end.
bool demoCall(DemoContext& ctx) {
    namespace im = platform::im;
    namespace ui = platform::ui;
    // Moving empties the shared slot, so this step owns the friend from here on; running it again
    // needs the chat step first.
    auto pal = std::move(demoChatFriend());
    auto window = ZVTools::getMainWindow();
    if (!pal || !window) {
        ctx.out << "  needs the chat step's friend on the phone and the app's window\n";
        return false;
    }
    auto& loop = platform::RunLoop::main();
    ui::UiTestDriver driver(window);
    // Ends whatever calls the friend still has before logging off, so an early return leaves no
    // call ringing.
    auto hangUp = [&] {
        for (const auto& call : pal->client->callSessions())
            pal->client->asyncEndCall(call.sessionId, im::ImCallReason::Hangup);
        pal->client->logoff(false);
    };
    const std::string me = im::ImClient::shared()->loginInfo() ? im::ImClient::shared()->loginInfo()->username : "";
    std::optional<im::ImError> error;
    if (!pal->client->asyncMakeVoiceCall(me, &error)) {
        ctx.out << "  the friend could not call: " << (error ? error->description : "") << "\n";
        hangUp();
        return false;
    }
    std::shared_ptr<CallSessionViewController> screen;
    // The controller is fetched anew on each pass, since it is created only while the loop runs.
    loop.runUntil(
        [&] {
            driver.settle();
            screen = CallSessionViewController::callController();
            return screen && driver.topScreen() == screen.get();
        },
        20);
    if (!screen) {
        ctx.out << "  no call screen came up\n";
        hangUp();
        return false;
    }
    demoSettle(driver);
    ctx.out << "  the friend " << pal->name << " calls: \"" << ui::UiTestDriver::textOf(screen->statusLabel.get())
            << "\" over " << window->rootViewController()->className() << "\n";
    if (ctx.frame) ctx.frame->writeScreen("call-ringing", *window);

    // The button is found by its localised title, so this key has to match the call screen's.
    driver.tapButton(MSLocalizedString("hx.call.lang4"));
    // Waits for the friend to hear the answer and for the user's timer to start; the seconds
    // passed below count only on a running timer.
    const bool answered = loop.runUntil(
        [&] {
            driver.settle();
            return pal->heard(im::ImCallStatus::Answered) && screen->timerRunning();
        },
        20);
    if (!answered) {
        ctx.out << "  the answer did not reach the friend\n";
        hangUp();
        return false;
    }
    loop.advance(42);
    demoSettle(driver);
    ctx.out << "  answered: \"" << ui::UiTestDriver::textOf(screen->statusLabel.get()) << "\", "
            << ui::UiTestDriver::textOf(screen->timeLabel.get()) << " on the timer\n";
    if (ctx.frame) ctx.frame->writeScreen("call", *window);

    driver.tapButton(MSLocalizedString("hx.call.lang3"));
    // Holding screen keeps the controller alive, so its address still identifies it once it has
    // left the top.
    const bool ended = loop.runUntil(
        [&] {
            driver.settle();
            return pal->heard(im::ImCallStatus::Over) && driver.topScreen() != screen.get();
        },
        20);
    demoSettle(driver);
    ctx.out << (ended ? "  hung up: the friend's phone heard the call end\n" : "  the end did not reach the friend\n");
    hangUp();
    return ended;
}

}  // namespace app
