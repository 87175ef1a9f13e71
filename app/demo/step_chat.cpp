/*
 * Runs a two-sided chat in one process: the app's shared IM client is the user, and a second
 * client with its own store is the friend. demoChatSignedIn first waits for the app's side, then
 * demoChatFriendSignsIn brings the friend in, and demoChat drives the chat screen while the
 * friend's delegate collects what arrives. Messages travel through the IM server, so each stage
 * runs the main loop until the other side shows the result or the time is up. The friend is
 * finally left in demoChatFriend() for the call step.
 */
#include <filesystem>
#include <ostream>

#include "account/session/zv_account_manager.h"
#include "app/demo/demo_chat_friend.h"
#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "chat/audio/em_cd_device_manager.h"
#include "chat/chatview/chat_view_controller.h"
#include "chat/toolbar/dx_chat_bar_more_view.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/audio/audio_recorder.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/im/im_client.h"
#include "platform/photos/image_picker.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"

namespace app {

namespace {

namespace im = platform::im;
namespace ui = platform::ui;

// Later shapes cover earlier ones: the ground fills y 300 to 480 and the path lies on it from 360
// to 386. Only the sky colour differs between calls, which tells the friend's photo from the
// user's.
std::shared_ptr<platform::gfx::Image> demoChatPhoto(platform::Color sky) {
    platform::gfx::Context ctx({640, 480}, 1, true);
    ctx.fillAll(sky);
    ctx.setFillColor(platform::Color::rgb255(250, 226, 140));
    ctx.fillEllipse(platform::Rect::make(460, 60, 110, 110));
    ctx.fillRect(platform::Rect::make(0, 300, 640, 180), platform::Color::rgb255(70, 140, 80));
    ctx.fillRect(platform::Rect::make(0, 360, 640, 26), platform::Color::rgb255(200, 120, 90));
    return ctx.image();
}

// Gives null when the phone or the login fails or the login takes over 20 seconds; demoChat then
// prints the general failure.
std::shared_ptr<DemoChatFriend> demoChatFriendSignsIn(DemoContext& ctx) {
    std::string error;
    const DemoPhone* peer = demoPeer(ctx, "跑友小林", error);
    if (!peer) {
        ctx.out << "  the friend's phone did not sign in: " << error << "\n";
        return nullptr;
    }
    auto pal = std::make_shared<DemoChatFriend>();
    pal->name = peer->imName();
    // A client apart from ImClient::shared(), so both accounts can be signed in at once.
    pal->client = std::make_shared<im::ImClient>();
    auto& settings = platform::Settings::shared();
    im::ImOptions o;
    o.host = settings.text("im.host");
    o.port = static_cast<int>(settings.integer("im.port"));
    o.domain = settings.text("im.domain");
    // Its own folder keeps the friend's stored messages apart from the app's.
    o.storeRoot = (std::filesystem::path(ctx.device.root()) / "friend-im").string();
    pal->client->registerSDK(o);
    // Registered before the login, so that what arrives right after it is already recorded.
    pal->client->addDelegate(pal);
    pal->client->addCallDelegate(pal);
    bool done = false, ok = false;
    pal->client->asyncLogin(pal->name, peer->imPassword, [&](auto info, auto e) {
        ok = info && !e;
        done = true;
    });
    // The login answers by callback, so the loop has to run here; on a timeout ok is still false.
    platform::RunLoop::main().runUntil([&] { return done; }, 20);
    return ok ? pal : nullptr;
}

}  // namespace

bool demoChatSignedIn(DemoContext& ctx) {
    if (!ZVTools::getMainWindow() || !ZVAppInstance::hasLogin()) {
        ctx.out << "  nobody is signed in\n";
        return false;
    }
    // The tab bar starts the chat sign-in when it comes on screen.
    auto app = im::ImClient::shared();
    // Both are needed: the app's own chat status, and the client's login info, from which demoChat
    // takes the user's name.
    if (!platform::RunLoop::main().runUntil([&] { return ZVAccountManager::judgeHxLoginStatus() && app->loginInfo(); },
                                            kDemoChatSignInSeconds)) {
        ctx.out << "  chat did not sign in\n";
        return false;
    }
    return true;
}

// Handed out by reference so that one step can fill the slot and another move the friend out; it
// is empty until the chat step has run.
std::shared_ptr<DemoChatFriend>& demoChatFriend() {
    static std::shared_ptr<DemoChatFriend> pal;
    return pal;
}

// The user and the demo's friend chat through the chat screen: the friend
// writes and sends a photo, the user answers with a text and emoji typed in
// the input bar, a photo of the album from the more panel and a voice note
// held on the record button; each arrives on the friend's phone.
bool demoChat(DemoContext& ctx) {
    if (!demoChatSignedIn(ctx)) return false;
    auto window = ZVTools::getMainWindow();
    auto& loop = platform::RunLoop::main();
    auto pal = demoChatFriendSignsIn(ctx);
    if (!pal) {
        ctx.out << "  the friend could not sign in to chat\n";
        return false;
    }
    const std::string me = im::ImClient::shared()->loginInfo() ? im::ImClient::shared()->loginInfo()->username : "";
    ui::UiTestDriver driver(window);
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(window->rootViewController());
    auto stack = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController()) : nullptr;
    if (!stack) {
        ctx.out << "  the app shows no tab to open the chat on\n";
        return false;
    }
    // The chat is pushed right above the root of whichever tab is selected, and the same stack is
    // popped back at the end.
    stack->popToRootViewController(false);
    // The values travel as std::any, which keeps the exact type: the title is wrapped in
    // std::string because a bare literal would be stored as a const char*.
    auto chat = std::dynamic_pointer_cast<ChatViewController>(
        ui::ScreenFactory::create(ChatViewController::kClassName, {{"chatter", std::any(pal->name)},
                                                                   {"isGroup", std::any(false)},
                                                                   {"viewTitle", std::any(std::string("跑友小林"))}}));
    if (!chat) {
        ctx.out << "  no chat screen\n";
        return false;
    }
    stack->pushViewController(chat, false);
    demoSettle(driver);
    // True once the chat holds at least that many messages, false after 20 seconds.
    auto shows = [&](std::size_t rows) {
        return loop.runUntil(
            [&] {
                driver.settle();
                return chat->messages().size() >= rows;
            },
            20);
    };

    // The friend writes first, then sends a photo of the morning's run.
    pal->client->asyncSendMessage(
        pal->client->makeMessage(me, {im::ImMessageBody::makeText("早上跑了吗？江边今天风很舒服")}, false));
    // The image message is made from a path, so the drawing is written to disk first; its 640 by
    // 480 pixels match the size given with the message.
    const std::string photo = (std::filesystem::path(ctx.device.root()) / "friend-photo.png").string();
    demoChatPhoto(platform::Color::rgb255(120, 180, 236))->writePng(photo);
    // The photo goes out only after the text has shown, which fixes their order in the chat.
    if (!shows(1)) {
        ctx.out << "  the friend's text did not arrive\n";
        return false;
    }
    pal->client->asyncSendMessage(
        pal->client->makeMessage(me, {im::ImMessageBody::makeImage(photo, "run.png", 640, 480)}, false));
    if (!shows(2)) {
        ctx.out << "  the friend's photo did not arrive\n";
        return false;
    }
    ctx.out << "  the friend " << pal->name << " wrote and sent a photo: the chat shows " << chat->messages().size()
            << " messages\n";

    // The user answers in the input bar.
    auto& bar = *chat->chatToolBar();
    driver.type(bar.inputTextView.get(), "跑了 5 公里，配速 5'30\" 😀");
    // The newline stands for the return key, which sends the text typed before it.
    driver.type(bar.inputTextView.get(), "\n");
    // A photo of the album from the more panel.
    driver.tap(bar.moreButton);
    driver.settle();
    // The bar keeps its panel as a general view; the cast gives null for another kind or none, and
    // the step stops.
    auto* panel = dynamic_cast<DXChatBarMoreView*>(bar.moreView.get());
    if (!panel || !driver.tap(panel->photoButton)) {
        ctx.out << "  the more panel offered no album\n";
        return false;
    }
    driver.settle();
    // The picture is handed straight to the picker on screen. Without a picker nothing is picked,
    // and the wait for three messages below comes up one short.
    if (auto picker = platform::photos::ImagePickerController::presentedPicker())
        picker->pick(
            {platform::photos::kMediaTypeImage, demoChatPhoto(platform::Color::rgb255(236, 170, 120)), nullptr});
    driver.tap(bar.moreButton);
    // A voice note, held two seconds.
    bar.styleChangeButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Touch down starts the recording and the touch up below ends it, as a finger held on the
    // button would.
    bar.recordButton->sendActionsForControlEvents(ui::ControlEventTouchDown);
    // The two seconds count from when the recorder runs.
    loop.runUntil([] { return EMCDDeviceManager::sharedInstance().isRecording(); }, 10);
    loop.advance(2.2);
    bar.recordButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Three are expected: the text, the album photo and the voice note.
    const bool arrived = loop.runUntil(
        [&] {
            driver.settle();
            return pal->received.size() >= 3;
        },
        30);
    bar.styleChangeButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    demoSettle(driver);
    std::string kinds;
    for (const auto& m : pal->received) {
        // A message without a body is skipped, since front() on an empty list is undefined.
        if (m.bodies.empty()) continue;
        const auto kind = m.bodies.front().kind;
        kinds += kinds.empty() ? "" : ", ";
        // Only the first body is named, giving for example: text "...", picture, voice note of 2
        // s.
        kinds += kind == im::ImBodyKind::Text    ? "text \"" + m.bodies.front().text + "\""
                 : kind == im::ImBodyKind::Image ? std::string("picture")
                 : kind == im::ImBodyKind::Voice ? "voice note of " + std::to_string(m.bodies.front().duration) + " s"
                                                 : std::string("other");
    }
    ctx.out << "  the user answered; the friend's phone received: " << kinds << "\n";
    // Clears the keyboard and scrolls to the newest message, so that the picture shows the end of
    // the chat.
    chat->keyBoardHidden();
    chat->scrollViewToBottom(false);
    demoSettle(driver);
    if (ctx.frame) ctx.frame->writeScreen("chat", *window);
    // The friend stays on the phone for the call.
    demoChatFriend() = pal;
    stack->popToRootViewController(false);
    demoSettle(driver);
    // By now the friend is already kept and the chat closed, so a missing message changes only the
    // result.
    if (!arrived) ctx.out << "  not everything reached the friend\n";
    return arrived;
}

}  // namespace app
