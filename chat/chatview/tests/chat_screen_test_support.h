#pragma once
// The chat screen between the app, signed in through its wiring, and
// another person's phone (a second IM client on the same loopback server),
// driven on the test window as the user would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "chat/bubbles/em_chat_base_bubble_view.h"
#include "chat/cells/em_chat_view_cell.h"
#include "chat/chatview/chat_view_controller.h"
#include "chat/messages/message_model.h"
#include "chat/messages/tests/chat_messages_test_support.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "platform/audio/audio_session.h"
#include "platform/location/geocoder.h"
#include "platform/location/location_manager.h"
#include "platform/render/render.h"
#include "platform/runtime/settings.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"

namespace chatscreen {

namespace ui = platform::ui;
namespace im = platform::im;

// What the other phone hears besides messages: the read receipts.
class PeerReceipts : public im::ImChatDelegate {
public:
    std::vector<std::string> read;
    void didReceiveHasReadResponse(const std::string& id, const std::string&) override { read.push_back(id); }
};

class ChatScreenTest : public ChatMessagesTest {
protected:
    void SetUp() override {
        ChatMessagesTest::SetUp();
        platform::location::LocationServices::shared().reset();
        platform::location::GeocoderService::shared().reset();
        platform::audio::AudioSession::shared().setRecordPermissionAnswer(true);
    }
    void TearDown() override {
        screen.reset();
        nav.reset();
        driver_.reset();
        platform::location::LocationServices::shared().reset();
        platform::location::GeocoderService::shared().reset();
        ChatMessagesTest::TearDown();
    }

    // Both sign in; the chat with the other phone (or with `chatter`) opens
    // as the conversation list opens it.
    void openChat(const std::string& chatter = "") {
        signInApp();
        signInPeer();
        peer->addDelegate(receipts);
        driver_ = std::make_unique<ui::UiTestDriver>();
        auto made = ui::ScreenFactory::create(ChatViewController::kClassName,
                                              {{"chatter", std::any(chatter.empty() ? peerName : chatter)},
                                               {"isGroup", std::any(false)},
                                               {"viewTitle", std::any(std::string("Bo"))}});
        screen = std::dynamic_pointer_cast<ChatViewController>(made);
        ASSERT_TRUE(screen) << "no chat screen is registered";
        push();
        settleUntil([&] { return !screen->isLoadingPage(); });
    }
    // The chat pushed over a first screen, as the conversation list pushes it.
    void push() {
        nav = driver_->openInNavigation(std::make_shared<ui::ViewController>());
        nav->pushViewController(screen, false);
        driver_->settle();
    }
    // Runs the loop, lets the device's clock move on (the HUD's fades, the
    // geocoder's answer) and lays the window out until `done`.
    bool settleUntil(const std::function<bool()>& done, double seconds = 20) {
        const bool ok = runUntil(
            [&] {
                advance(0.05);
                driver_->settle();
                return done();
            },
            seconds);
        driver_->settle();
        return ok;
    }
    DXMessageToolBar& bar() { return *screen->chatToolBar(); }
    // The user types and presses send.
    void typeAndSend(const std::string& text) {
        driver_->type(bar().inputTextView.get(), text);
        driver_->type(bar().inputTextView.get(), "\n");
    }
    std::shared_ptr<MessageModel> lastRecord() const {
        for (auto it = screen->dataSource().rbegin(); it != screen->dataSource().rend(); ++it)
            if (const auto* m = std::get_if<std::shared_ptr<MessageModel>>(&*it)) return *m;
        return nullptr;
    }
    int rowOf(const std::shared_ptr<MessageModel>& model) const {
        const auto& rows = screen->dataSource();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (const auto* m = std::get_if<std::shared_ptr<MessageModel>>(&rows[i]); m && *m == model)
                return static_cast<int>(i);
        return -1;
    }
    // The row of a record on screen (scrolled to).
    EMChatViewCell* cellOf(const std::shared_ptr<MessageModel>& model) {
        const int row = rowOf(model);
        if (row < 0) return nullptr;
        screen->tableView()->scrollToRow({0, row}, ui::TableViewScrollPosition::Middle, false);
        driver_->settle();
        return dynamic_cast<EMChatViewCell*>(screen->tableView()->cellForRow({0, row}).get());
    }
    // The other phone's message as the chat shows it.
    std::shared_ptr<MessageModel> peerSendsToChat(std::vector<im::ImMessageBody> bodies) {
        const auto sent = peerSends(std::move(bodies));
        settleUntil([&] { return lastRecord() && lastRecord()->messageId() == sent.messageId; });
        auto last = lastRecord();
        EXPECT_TRUE(last && last->messageId() == sent.messageId) << "the chat did not show the message";
        return last;
    }
    void writePicture(const std::string& name) {
        ASSERT_TRUE(platform::render::writeScreenPng(driver_->window(),
                                                     std::string(platform::testing::testOutputDir()) + "/" + name));
    }

    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ChatViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<PeerReceipts> receipts = std::make_shared<PeerReceipts>();
};

}  // namespace chatscreen
