// The call screen between the app, signed in to IM through its wiring, and
// another person's phone on the same loopback IM server: calls that ring
// here come up over whatever is on top, are answered and hung up on the
// screen, and the other phone hears each step.
#include <filesystem>

#include "chat/call/call_session_view_controller.h"
#include "chat/chatview/chat_view_controller.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/render/render.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

// What the other phone hears of its calls.
struct CallPeer : im::ImCallDelegate {
    // Kept in order of arrival and across calls: no session id is stored, so the events of two
    // calls on this phone mix in one list.
    std::vector<std::pair<int, int>> events;  // status, reason
    void callSessionStatusChanged(const im::ImCallSession& s, int reason, const std::optional<im::ImError>&) override {
        events.emplace_back(s.status, reason);
    }
    // Looks at the newest event only. After Answered and then Over, heard(Answered) is false
    // again, so a test has to wait for a step before it causes the next one.
    bool heard(int status) const { return !events.empty() && events.back().first == status; }
    // The reason belongs to the same event that heard() judges; -1 means that nothing has arrived
    // yet.
    int lastReason() const { return events.empty() ? -1 : events.back().second; }
};

// The helpers below work on bob, bobCalls, driver_ and nav, so a test calls start() first or fills
// the four in itself, as the test with the open chat does.
class CallScreenTest : public ChatPeopleTest {
protected:
    // The driver and its window go first, while what the base fixture set up still stands.
    void TearDown() override {
        driver_.reset();
        ChatPeopleTest::TearDown();
    }

    // The app on a screen of its own, signed in to IM, and a friend's phone.
    void start(ui::ViewController* under = nullptr) {
        signInApp();
        bob = person("Bob");
        ASSERT_TRUE(bob);
        bobCalls = std::make_shared<CallPeer>();
        bob->client->addCallDelegate(bobCalls);
        driver_ = std::make_unique<ui::UiTestDriver>();
        // The driver's window becomes the app's main window before any call is made, and the
        // navigation opens in that same window.
        ZVTools::setMainWindow(driver_->window().sharedAs<ui::Window>());
        // Without a controller given, an empty one is the root, so there is a screen left to come
        // back to when the call screen closes.
        nav = driver_->openInNavigation(under ? under->sharedController() : std::make_shared<ui::ViewController>());
    }
    // Runs the loop and lays the window out until `done`.
    bool settleUntil(const std::function<bool()>& done, double seconds = 10) {
        // Each round settles before it asks, so `done` judges a window that is laid out. False
        // means that the time ran out.
        const bool ok = runUntil(
            [&] {
                driver_->settle();
                return done();
            },
            seconds);
        driver_->settle();
        return ok;
    }
    // Bob calls; the call screen comes up on the app.
    std::shared_ptr<CallSessionViewController> bobCallsMe() {
        // The presenter has to bring the screen up by itself; nothing is presented here. While no
        // call is shown callController() is null and some other screen is on top, so the wait
        // below cannot pass early.
        auto call = bob->client->asyncMakeVoiceCall(me);
        EXPECT_TRUE(call);
        EXPECT_TRUE(settleUntil([&] {
            return driver_->topScreen() == CallSessionViewController::callController().get();
        })) << "no call screen came up";
        return CallSessionViewController::callController();
    }
    // The app calls Bob from a call screen it presents.
    std::shared_ptr<CallSessionViewController> iCallBob() {
        // The presenter serves incoming calls only, so the test makes the session and presents its
        // screen itself. Waiting for Bob's ringing makes sure that his client knows the session
        // before a test answers or ends it there by id.
        auto call = im::ImClient::shared()->asyncMakeVoiceCall(bob->name);
        EXPECT_TRUE(call);
        // ASSERT macros need a void function. This helper reports with EXPECT and returns null,
        // and the ASSERT_TRUE on the screen in the test then stops it.
        if (!call) return nullptr;
        auto screen = CallSessionViewController::initCallOutWithSession(*call);
        nav->presentViewController(screen, true);
        EXPECT_TRUE(settleUntil([&] { return bobCalls->heard(im::ImCallStatus::Ringing); }))
            << "Bob's phone did not ring";
        return screen;
    }
    // The first body of the newest message in the conversation with Bob. "(none)" covers no
    // conversation, no message and a message without bodies alike.
    std::string lastNote() {
        auto c = im::ImClient::shared()->conversationForChatter(bob->name, im::ImConversationType::Chat, false);
        auto m = c ? c->latestMessage() : std::nullopt;
        return m && !m->bodies.empty() ? m->bodies[0].text : "(none)";
    }
    static bool shows(const std::shared_ptr<ui::View>& v) { return ui::UiTestDriver::isVisible(v.get()); }
    void writePicture(const std::string& name) {
        const auto out = std::filesystem::path(platform::testing::testOutputDir()) / name;
        ASSERT_TRUE(platform::render::renderWindow(driver_->window(), 2)->writePng(out));
    }

    std::shared_ptr<ChatPerson> bob;
    std::shared_ptr<CallPeer> bobCalls;
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(CallScreenTest, AnIncomingCallComesUpIsAnsweredTimedAndHungUp) {
    start();
    auto screen = bobCallsMe();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->callType, CallSessionViewController::kCallIn);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->statusLabel.get()), MSLocalizedString("hx.call.lang5"));
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->nameLabel.get()), bob->name);
    EXPECT_TRUE(shows(screen->answerButton));
    EXPECT_TRUE(shows(screen->hangupButton));
    EXPECT_FALSE(shows(screen->silenceButton));
    EXPECT_FALSE(shows(screen->speakerOutButton));
    // Hang-up on the left half of the bottom row, answer on the right.
    const double w = screen->view()->width(), h = screen->view()->height();
    // Both buttons are 100 wide, each centred in its half. At a width of 320 hang-up starts at
    // (160 - 100) / 2 = 30 and answer at 160 + 30 = 190.
    EXPECT_EQ(screen->hangupButton->frame(), platform::Rect::make((w / 2 - 100) / 2, h - 120, 100, 40));
    EXPECT_EQ(screen->answerButton->frame(), platform::Rect::make(w / 2 + (w / 2 - 100) / 2, h - 120, 100, 40));
    writePicture("chat_call_incoming.png");

    // The tap asks the client, which tells Bob; the screen changes with the client's answer.
    ASSERT_TRUE(driver_->tapButton(MSLocalizedString("hx.call.lang4")));
    ASSERT_TRUE(settleUntil([&] { return bobCalls->heard(im::ImCallStatus::Answered); }))
        << "Bob did not hear the answer";
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->statusLabel.get()), MSLocalizedString("hx.call.lang14"));
    EXPECT_FALSE(shows(screen->answerButton));
    // With answer gone, hang-up is 200 wide and centred in the whole row: at a width of 320 it
    // starts at 60.
    EXPECT_EQ(screen->hangupButton->frame(), platform::Rect::make((w - 200) / 2, h - 120, 200, 40));
    EXPECT_TRUE(shows(screen->silenceButton));
    EXPECT_TRUE(shows(screen->speakerOutButton));
    ASSERT_TRUE(driver_->tap(screen->silenceButton));
    EXPECT_TRUE(screen->silenceButton->selected());

    // The seconds add up over both steps: 5 gives "00:05", 60 more make 65, which reads "01:05".
    advance(5);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->timeLabel.get()), "00:05");
    advance(60);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->timeLabel.get()), "01:05");
    driver_->settle();
    writePicture("chat_call_answered.png");

    // Recording starts before the tap so that the close notification cannot be missed; it has to
    // come exactly once.
    platform::NotificationRecorder closes({CallSessionViewController::kCallControllerClose});
    ASSERT_TRUE(driver_->tapButton(MSLocalizedString("hx.call.lang3")));
    ASSERT_TRUE(settleUntil([&] { return bobCalls->heard(im::ImCallStatus::Over); })) << "Bob did not hear the end";
    // The call was answered, so the button ends it as Hangup. The same button on a call that still
    // rings gives Reject, as the next test shows.
    EXPECT_EQ(bobCalls->lastReason(), im::ImCallReason::Hangup);
    EXPECT_EQ(closes.count(CallSessionViewController::kCallControllerClose), 1u);
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_NE(driver_->topScreen(), screen.get()) << "the call screen stayed";
    EXPECT_TRUE(im::ImClient::shared()->callSessions().empty());
    // Three more seconds must leave the text as it was, which shows that the timer stopped ticking
    // and not only that timerRunning() says so.
    advance(3);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->timeLabel.get()), "01:05");
}

TEST_F(CallScreenTest, HangingUpARingingCallDeclinesItAndTheNextCallComesUpAgain) {
    start();
    auto first = bobCallsMe();
    ASSERT_TRUE(first);
    ASSERT_TRUE(driver_->tapButton(MSLocalizedString("hx.call.lang3")));
    ASSERT_TRUE(settleUntil([&] { return bobCalls->heard(im::ImCallStatus::Over); }));
    EXPECT_EQ(bobCalls->lastReason(), im::ImCallReason::Reject);
    // Without this wait bobCallsMe() could return at once with the first screen, which would still
    // be both the presenter's and the topmost one.
    ASSERT_TRUE(settleUntil([&] { return driver_->topScreen() != first.get(); }));
    // The test gives up its own hold on the first screen, so that it does not keep it alive into
    // the second call.
    first.reset();
    auto second = bobCallsMe();
    ASSERT_TRUE(second) << "a later call found the first screen in the way";
}

// The caller gives up before the answer: the note of it lands in the
// conversation, and the open chat with Bob shows it.
TEST_F(CallScreenTest, ACallerWhoHangsUpFirstLeavesItsNoteInTheOpenChat) {
    // Sets itself up instead of calling start(), because the chat needs Bob's name and has to be
    // on the stack before he calls. The call screen then covers the chat, which must take in the
    // note while covered.
    signInApp();
    bob = person("Bob");
    ASSERT_TRUE(bob);
    // The factory builds the chat by class name; the cast gives null if the name leads to another
    // type, and the next check stops the test.
    auto chat = std::dynamic_pointer_cast<ChatViewController>(ui::ScreenFactory::create(
        ChatViewController::kClassName, {{"chatter", std::any(bob->name)}, {"isGroup", std::any(false)}}));
    ASSERT_TRUE(chat);
    bobCalls = std::make_shared<CallPeer>();
    bob->client->addCallDelegate(bobCalls);
    driver_ = std::make_unique<ui::UiTestDriver>();
    ZVTools::setMainWindow(driver_->window().sharedAs<ui::Window>());
    nav = driver_->openInNavigation(std::make_shared<ui::ViewController>());
    nav->pushViewController(chat, false);
    driver_->settle();

    auto call = bob->client->asyncMakeVoiceCall(me);
    ASSERT_TRUE(call);
    ASSERT_TRUE(settleUntil([&] { return CallSessionViewController::callController() != nullptr; }));
    // This shared pointer keeps the closed screen alive, so its label and button can still be read
    // after the chat is on top again.
    auto screen = CallSessionViewController::callController();
    bob->client->asyncEndCall(call->sessionId, im::ImCallReason::Hangup);
    ASSERT_TRUE(settleUntil([&] { return driver_->topScreen() == chat.get(); })) << "the call screen stayed";
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->statusLabel.get()), MSLocalizedString("hx.call.lang13"));
    // The button is taken out of the view tree, not merely hidden.
    EXPECT_FALSE(screen->hangupButton->superview());
    EXPECT_EQ(lastNote(), MSLocalizedString("hx.call.lang10"));
    // The note has to be in two places: in the client's conversation, read by lastNote(), and in
    // the list that the open chat holds.
    ASSERT_FALSE(chat->messages().empty());
    EXPECT_EQ(chat->messages().back()->bodies.at(0).text, MSLocalizedString("hx.call.lang10"));
}

TEST_F(CallScreenTest, AnOutgoingCallShowsOneHangUpButtonAndEndsWithTheRightNote) {
    start();
    auto screen = iCallBob();
    ASSERT_TRUE(screen);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->statusLabel.get()), MSLocalizedString("hx.call.lang6"));
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->nameLabel.get()), bob->name);
    // The button object exists on an outgoing call too, but it has no superview.
    EXPECT_FALSE(screen->answerButton->superview()) << "an outgoing call offers no answer";
    const double w = screen->view()->width(), h = screen->view()->height();
    EXPECT_EQ(screen->hangupButton->frame(), platform::Rect::make((w - 200) / 2, h - 120, 200, 40));
    // Silence and speaker are there from the start of an outgoing call, while an incoming one
    // shows them only once it is answered.
    EXPECT_TRUE(shows(screen->silenceButton));
    EXPECT_TRUE(shows(screen->speakerOutButton));
    writePicture("chat_call_outgoing.png");

    // Bob answers, they talk two seconds, Bob hangs up.
    const auto call = *screen->callSession;
    // An empty result means that the answer went through, hence ASSERT_FALSE.
    ASSERT_FALSE(bob->client->asyncAnswerCall(call.sessionId));
    // The timer starts with Bob's answer, not with the ringing, so the two seconds below are
    // counted from here.
    ASSERT_TRUE(settleUntil([&] { return screen->timerRunning(); }));
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->statusLabel.get()), MSLocalizedString("hx.call.lang14"));
    advance(2);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->timeLabel.get()), "00:02");
    // The same Hangup reason on an unanswered call leaves the note lang10, as the next test shows;
    // after an answer it is lang9.
    bob->client->asyncEndCall(call.sessionId, im::ImCallReason::Hangup);
    ASSERT_TRUE(settleUntil([&] { return driver_->topScreen() != screen.get(); }));
    EXPECT_EQ(lastNote(), MSLocalizedString("hx.call.lang9")) << "a call that was talked in ends plainly";
}

TEST_F(CallScreenTest, AnUnansweredOutgoingCallNotesWhyItEnded) {
    start();
    auto carol = person("Carol");
    ASSERT_TRUE(carol);
    struct Case {
        const char* what;
        std::function<void(const im::ImCallSession&)> bobDoes;
        const char* note;
    };
    // The rows share one conversation, and each expects another note, so a note left by the row
    // before cannot pass for the new one. The busy row has no action, which selects the other
    // branch. It comes last because Carol's call is not ended and Bob stays occupied.
    const Case cases[] = {
        {"declined",
         [&](const im::ImCallSession& c) { bob->client->asyncEndCall(c.sessionId, im::ImCallReason::Reject); },
         "hx.call.lang11"},
        {"hung up",
         [&](const im::ImCallSession& c) { bob->client->asyncEndCall(c.sessionId, im::ImCallReason::Hangup); },
         "hx.call.lang10"},
        {"busy", nullptr, "hx.call.lang12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bobDoes) {
            auto screen = iCallBob();
            ASSERT_TRUE(screen);
            c.bobDoes(*screen->callSession);
            ASSERT_TRUE(settleUntil([&] { return driver_->topScreen() != screen.get(); }));
        } else {
            // Bob talks with Carol: the app's call meets a busy phone.
            auto talk = carol->client->asyncMakeVoiceCall(bob->name);
            ASSERT_TRUE(talk);
            // Bob counts as busy only once his client holds Carol's session, so the app must not
            // call earlier.
            ASSERT_TRUE(settleUntil([&] { return !bob->client->callSessions().empty(); }));
            // iCallBob() would not do here: it waits for ringing on Bob's phone, and CallPeer
            // could take that of Carol's call for it.
            auto call = im::ImClient::shared()->asyncMakeVoiceCall(bob->name);
            ASSERT_TRUE(call);
            auto screen = CallSessionViewController::initCallOutWithSession(*call);
            nav->presentViewController(screen, true);
            // Not being on top is also true of a screen that was never shown. The loaded view
            // tells that this one came up before it closed.
            ASSERT_TRUE(settleUntil([&] { return driver_->topScreen() != screen.get() && screen->isViewLoaded(); }));
        }
        EXPECT_EQ(lastNote(), MSLocalizedString(c.note));
    }
}

TEST_F(CallScreenTest, ALostConnectionShowsTheErrorAndTheAlertClosesTheScreen) {
    start();
    auto screen = bobCallsMe();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver_->tapButton(MSLocalizedString("hx.call.lang4")));
    ASSERT_TRUE(settleUntil([&] { return screen->timerRunning(); }));
    // Gives the timer a value to freeze at: the text must still be "00:03" after the connection is
    // lost.
    advance(3);
    auto& server = platform::im::testing::sharedImServer();
    server.kill();
    // The result is kept and not asserted yet. The server is shared, so it has to be started again
    // first; a failing ASSERT here would leave the test with the server down for those that
    // follow.
    const bool alerted = settleUntil([&] { return driver_->topAlert() != nullptr; }, 20);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ASSERT_TRUE(alerted) << "no alert for the broken call";
    EXPECT_EQ(driver_->topAlert()->title, MSLocalizedString("error"));
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->statusLabel.get()), MSLocalizedString("hx.call.lang8"));
    // The note is written and the timer stopped while the alert is still up; the screen closes
    // only after the alert is answered.
    EXPECT_EQ(lastNote(), MSLocalizedString("hx.call.lang7"));
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->timeLabel.get()), "00:03");
    writePicture("chat_call_error.png");
    ASSERT_TRUE(driver_->answerAlert(MSLocalizedString("ok")));
    ASSERT_TRUE(settleUntil([&] { return driver_->topScreen() != screen.get(); }));
}

TEST_F(CallScreenTest, AnotherCallsEventChangesNothing) {
    start();
    auto screen = bobCallsMe();
    ASSERT_TRUE(screen);
    // A copy of the real session under another id, so the screen can tell the events apart by the
    // id alone.
    im::ImCallSession other = *screen->callSession;
    other.sessionId = "another-call";
    other.status = im::ImCallStatus::Over;
    // Delivered straight to the delegate method, without the server. Over would close the screen
    // and write a note if it were taken for this call; Answered, sent next, would change the
    // status text and start the timer.
    screen->callSessionStatusChanged(other, im::ImCallReason::Hangup, std::nullopt);
    other.status = im::ImCallStatus::Answered;
    screen->callSessionStatusChanged(other, im::ImCallReason::None, std::nullopt);
    driver_->settle();
    EXPECT_EQ(driver_->topScreen(), screen.get());
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->statusLabel.get()), MSLocalizedString("hx.call.lang5"));
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_EQ(lastNote(), "(none)");
}

TEST(CallScreenTimeText, MinutesAndSecondsAlwaysTwoDigitsHoursInFrontFromTheFirstHour) {
    // Covers both sides of each step: 59 and 60, 3599 and 3600. 3661 is one hour, one minute and
    // one second, "1:01:01"; hours get no leading zero.
    const std::pair<int, const char*> cases[] = {{0, "00:00"},      {5, "00:05"},      {59, "00:59"},
                                                 {60, "01:00"},     {65, "01:05"},     {3599, "59:59"},
                                                 {3600, "1:00:00"}, {3661, "1:01:01"}, {36000, "10:00:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(CallSessionViewController::timeText(seconds), text) << seconds;
}

}  // namespace
