// The chat's input bar driven as a user drives it: the keyboard, the emoji
// and more panels, the text growing from one line to 200 points and Send,
// the voice state with the hold-to-record button and the recording overlay
// whose level pictures follow the microphone on the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/audio/em_cd_device_manager.h"
#include "chat/input/emoji.h"
#include "chat/pictures/chat_pictures.h"
#include "chat/toolbar/dx_chat_bar_more_view.h"
#include "chat/toolbar/dx_message_tool_bar.h"
#include "chat/toolbar/dx_record_view.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/device_audio.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/device.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view_controller.h"

namespace {

namespace ui = platform::ui;
using platform::Rect;

// A screen with the bar at its foot that writes down what the bar tells it,
// puts the overlay in its middle when recording starts (and records through
// the device's audio), and takes the text it is sent.
class BarHostScreen : public ui::ViewController, public DXMessageToolBarDelegate, public DXChatBarMoreViewDelegate {
public:
    // Has to be set before the view loads, because viewDidLoad passes it on when it makes the more
    // panel.
    int moreType = 0;
    std::shared_ptr<DXMessageToolBar> bar;
    // One entry for each report from the bar, so a test can check how many reports a step caused
    // as well as their values. Tests clear it before the step they look at.
    std::vector<double> heights;
    std::vector<std::string> sent;
    std::vector<std::string> events;
    bool takesText = true;

    void viewDidLoad() override {
        bar = DXMessageToolBar::initWithFrame(Rect::make(0, view()->height() - DXMessageToolBar::defaultHeight(),
                                                         view()->width(), DXMessageToolBar::defaultHeight()));
        // The screen owns the bar and the bar holds the panel, so both delegates point back weakly
        // and form no ownership cycle.
        bar->delegate = weakAs<DXMessageToolBarDelegate>();
        auto more = DXChatBarMoreView::initWithFrame(Rect::make(0, 46, view()->width(), 80), moreType);
        more->setBackgroundColor(platform::Color::rgb255(240, 240, 242));
        more->delegate = weakAs<DXChatBarMoreViewDelegate>();
        bar->moreView = more;
        view()->setBackgroundColor(platform::Color::rgb255(235, 236, 240));
        view()->addSubview(bar);
    }
    void didChangeFrameToHeight(double h) override { heights.push_back(h); }
    void didStyleChangeToRecord(bool record) override { events.push_back(record ? "to voice" : "to text"); }
    void inputTextViewWillBeginEditing(XHMessageTextView&) override { events.push_back("will edit"); }
    void inputTextViewDidBeginEditing(XHMessageTextView&) override { events.push_back("editing"); }
    // The result decides what the bar does next: true lets it empty the text view, false makes it
    // keep the text.
    bool didSendText(const std::string& text) override {
        if (!takesText) return false;
        sent.push_back(text);
        return true;
    }
    // Showing the overlay is the host's part of the work; the bar hands it over without a
    // superview. A recording is started too, so the level test has a running recorder whose meter
    // it can read.
    void didStartRecordingVoiceAction(ui::View& overlay) override {
        events.push_back("start");
        overlay.setCenter(view()->center());
        view()->addSubview(overlay.sharedView());
        EMCDDeviceManager::sharedInstance().asyncStartRecordingWithFileName("held.amr", nullptr);
    }
    // The suffix notes whether the overlay still had a superview at the moment of the call, which
    // lets a test check that the host is told before the overlay is taken down.
    void didCancelRecordingVoiceAction(ui::View& overlay) override {
        events.push_back(std::string("cancel") + (overlay.superview() ? " on screen" : ""));
    }
    void didFinishRecoingVoiceAction(ui::View&) override { events.push_back("finish"); }
    void didDragOutsideAction(ui::View&) override { events.push_back("out"); }
    void didDragInsideAction(ui::View&) override { events.push_back("in"); }
    void moreViewPhotoAction(DXChatBarMoreView&) override { events.push_back("photo"); }
    void moreViewLocationAction(DXChatBarMoreView&) override { events.push_back("location"); }
    void moreViewTakePicAction(DXChatBarMoreView&) override { events.push_back("camera"); }
    void moreViewVideoCallAction(DXChatBarMoreView&) override { events.push_back("video call"); }
};

class ChatToolBarTest : public platform::testing::DeviceTest {
protected:
    // Each test starts with freshly wired app services, device audio and audio manager. The tone
    // is set last, after the resets, and gives the microphone a steady input that a test can
    // replace with a quieter or louder one.
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireApp();
        platform::audio::resetDeviceAudio();
        EMCDDeviceManager::resetSharedInstance();
        platform::audio::Microphone::shared().setSource(platform::audio::Microphone::tone(440, 0.5));
    }
    // The screen and its driver go first, so the bar and its overlay are released before the audio
    // manager and the app services they use are reset. The base class finishes last, the reverse
    // of SetUp.
    void TearDown() override {
        host_.reset();
        driver_.reset();
        EMCDDeviceManager::resetSharedInstance();
        ZVResetAppForTesting();
        DeviceTest::TearDown();
    }
    // Sets the panel kind before the driver loads the screen, then settles so that frames are
    // final when the test reads them. The returned reference is owned by host_ and lasts until
    // TearDown or another call to open.
    BarHostScreen& open(int moreType = 0) {
        driver_ = std::make_unique<ui::UiTestDriver>();
        host_ = std::make_shared<BarHostScreen>();
        host_->moreType = moreType;
        driver_->open(host_);
        driver_->settle();
        return *host_;
    }
    // Usable only after open, which creates the host and, through viewDidLoad, the bar.
    DXMessageToolBar& bar() { return *host_->bar; }
    double screenHeight() const { return platform::Device::current().screenBounds.height(); }
    // The bar's foot stays on the screen's foot whatever it holds.
    void expectOnTheFoot() { EXPECT_EQ(bar().frame().maxY(), screenHeight()); }
    // Read afresh at each use, so the expected bar heights follow whatever height the keyboard has
    // at that moment.
    double keyboard() const { return ui::Keyboard::shared().height; }
    // Checks that the screenshot could be written and compares it with nothing. A failed ASSERT
    // leaves just this helper, so the calling test goes on.
    void writePicture(const std::string& name) {
        ASSERT_TRUE(platform::render::writeScreenPng(driver_->window(),
                                                     std::string(platform::testing::testOutputDir()) + "/" + name));
    }
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<BarHostScreen> host_;
};

// The minimum holds both when the bar is made and when its frame is set later: a requested height
// of 20 becomes 46 each time. The text ceiling is clamped from above, so 300 becomes 200 while 120
// is kept.
TEST_F(ChatToolBarTest, TheBarIsNeverLowerThanItsStrip) {
    auto bar = DXMessageToolBar::initWithFrame(Rect::make(0, 500, 320, 20));
    EXPECT_EQ(bar->height(), 46);
    bar->setFrame(Rect::make(0, 500, 320, 20));
    EXPECT_EQ(bar->height(), 46);
    EXPECT_EQ(DXMessageToolBar::defaultHeight(), 46);
    bar->setMaxTextInputViewHeight(300);
    EXPECT_EQ(bar->maxTextInputViewHeight(), 200);
    bar->setMaxTextInputViewHeight(120);
    EXPECT_EQ(bar->maxTextInputViewHeight(), 120);
}

TEST_F(ChatToolBarTest, TextGrowsTheBarUpTo200PointsAndSendEmptiesIt) {
    auto& host = open();
    // On a 320 point wide strip the text view spans x 6 to 218, the face button 232 to 268 and the
    // more button 276 to 312. Five points above and below the 36 point controls make the strip 46
    // high.
    EXPECT_EQ(bar().inputTextView->frame(), Rect::make(6, 5, 320 - 108, 36));
    EXPECT_EQ(bar().faceButton->frame(), Rect::make(320 - 88, 5, 36, 36));
    EXPECT_EQ(bar().moreButton->frame(), Rect::make(320 - 44, 5, 36, 36));
    EXPECT_TRUE(bar().styleChangeButton->isHidden());
    // Send does nothing while there is no text.
    ASSERT_TRUE(driver_->tap(bar().inputTextView));
    EXPECT_EQ(host.heights, (std::vector<double>{46 + keyboard()}));
    EXPECT_EQ(host.events, (std::vector<std::string>{"will edit", "editing"}));
    EXPECT_FALSE(bar().inputTextView->pressReturn());
    EXPECT_TRUE(host.sent.empty());
    expectOnTheFoot();

    // Line after line (pasted, so the newlines stay in the text).
    std::string text = "第一行";
    ASSERT_TRUE(bar().inputTextView->replaceRange({0, 0}, text));
    EXPECT_EQ(bar().toolbarView->height(), 46);
    // The height of the text view with one line, from which the loop works out whether a new line
    // made it grow.
    double lastArea = 36;
    for (int line = 2; line <= 14; ++line) {
        host.heights.clear();
        const std::string add = "\n第" + std::to_string(line) + "行";
        // The insertion point counts UTF-16 units, not bytes: the first line is 3 units long but
        // takes 9 bytes in UTF-8, so text.size() would point past the end.
        ASSERT_TRUE(bar().inputTextView->replaceRange({ui::utf16Length(bar().inputTextView->text()), 0}, add));
        text += add;
        // The bar's own measurement supplies the needed height, which keeps font metrics out of
        // the test. If it asks for 230, the area is 200, the strip 210 and the bar 210 plus the
        // keyboard.
        const double needed = bar().getTextViewContentH(*bar().inputTextView);
        const double area = std::min(needed, 200.0);
        SCOPED_TRACE(line);
        EXPECT_EQ(bar().inputTextView->height(), area);
        EXPECT_EQ(bar().toolbarView->height(), area + 10);
        EXPECT_EQ(bar().height(), area + 10 + keyboard());
        // The buttons keep to the foot of a growing strip. With an area of 200 the face button
        // ends at 205, five points above the strip's lower edge.
        EXPECT_EQ(bar().faceButton->frame().maxY(), area + 10 - 5);
        expectOnTheFoot();
        // One report per growth, none once the area stopped at 200.
        EXPECT_EQ(host.heights.size(), area > lastArea ? 1u : 0u);
        lastArea = area;
    }
    // Proves that fourteen lines were enough to reach the ceiling; with fewer the loop might pass
    // without having tried it.
    EXPECT_EQ(lastArea, 200);
    EXPECT_GT(bar().inputTextView->contentSize().height, 200);  // the rest scrolls inside

    // Send hands the whole text over, newlines and all, and the strip is one line again.
    host.heights.clear();
    bar().inputTextView->pressReturn();
    EXPECT_EQ(host.sent, (std::vector<std::string>{text}));
    EXPECT_EQ(bar().inputTextView->text(), "");
    EXPECT_EQ(bar().toolbarView->height(), 46);
    // Shrinking from the full strip back to one line is a single report, with no heights in
    // between.
    EXPECT_EQ(host.heights, (std::vector<double>{46 + keyboard()}));
    expectOnTheFoot();

    // A lower ceiling stops the area there.
    bar().setMaxTextInputViewHeight(120);
    ASSERT_TRUE(bar().inputTextView->replaceRange({0, 0}, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
    // Ten lines need more than the new ceiling, so the area stops at 120 and the strip, with its
    // 10 points of margin, at 130.
    EXPECT_EQ(bar().inputTextView->height(), 120);
    EXPECT_EQ(bar().height(), 130 + keyboard());
    // A host that takes no text leaves it in the bar.
    host.takesText = false;
    bar().inputTextView->pressReturn();
    // The count is still 1 from the earlier send, because the host returned false before writing
    // anything down.
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_FALSE(bar().inputTextView->text().empty());
}

// Walks through keyboard, emoji panel, more panel and keyboard again. After each change the test
// compares the full list of reported heights, so a missing, extra or misordered report fails as
// surely as a wrong final height.
TEST_F(ChatToolBarTest, TheKeyboardAndThePanelsTakeTurnsBelowTheStrip) {
    auto& host = open(0);
    ASSERT_TRUE(driver_->tap(bar().inputTextView));
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(bar().height(), 46 + keyboard());
    EXPECT_TRUE(bar().isShowButtomView());

    // The emoji panel: the keyboard goes down, then the panel comes up.
    host.heights.clear();
    ASSERT_TRUE(driver_->tap(bar().faceButton));
    driver_->settle();
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    // Two reports in this order: 46 once the keyboard has gone, then 46 plus the 200 point panel.
    EXPECT_EQ(host.heights, (std::vector<double>{46, 246}));
    EXPECT_TRUE(bar().faceButton->selected());
    EXPECT_EQ(bar().activityButtomView(), bar().faceView);
    EXPECT_EQ(bar().faceView->superview(), &bar());
    EXPECT_EQ(bar().faceView->frame(), Rect::make(0, 46, 320, 200));
    expectOnTheFoot();
    writePicture("chat_toolbar_emoji.png");

    // The more panel replaces it with no keyboard in between.
    host.heights.clear();
    ASSERT_TRUE(driver_->tap(bar().moreButton));
    driver_->settle();
    // Going from 246 to 196 is one report. A 46 before it would mean that the bar collapsed
    // between the two panels.
    EXPECT_EQ(host.heights, (std::vector<double>{46 + 150}));
    EXPECT_FALSE(bar().faceButton->selected());
    EXPECT_TRUE(bar().moreButton->selected());
    // A panel that is not in use is taken out of the bar, not just hidden, so its superview is
    // empty.
    EXPECT_FALSE(bar().faceView->superview());
    EXPECT_EQ(bar().moreView->frame(), Rect::make(0, 46, 320, 150));
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    expectOnTheFoot();
    writePicture("chat_toolbar_more.png");
    // moreView is held by a more general type. The cast to a reference throws if the panel is of
    // another kind, which fails the test instead of reading a wrong object.
    ASSERT_TRUE(driver_->tap(dynamic_cast<DXChatBarMoreView&>(*bar().moreView).locationButton));
    EXPECT_EQ(host.events.back(), "location");

    // Tapping more again: the keyboard comes back and takes the panel's place.
    host.heights.clear();
    ASSERT_TRUE(driver_->tap(bar().moreButton));
    driver_->settle();
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(bar().moreButton->selected());
    EXPECT_FALSE(bar().moreView->superview());
    EXPECT_FALSE(bar().activityButtomView());
    EXPECT_EQ(host.heights, (std::vector<double>{46 + keyboard()}));

    // A keyboard that changes its size while up is followed without removing anything.
    host.heights.clear();
    const Rect up = ui::Keyboard::shared().frame();
    // Both frames end at the foot of the screen, so the taller one has to start higher up.
    const Rect taller = Rect::make(0, screenHeight() - 252, 320, 252);
    platform::NotificationCenter::defaultCenter().post(
        ui::kKeyboardWillChangeFrameNotification, {},
        Json{{ui::kKeyboardFrameBeginKey, {{"x", 0}, {"y", up.y()}, {"width", 320}, {"height", up.height()}}},
             {ui::kKeyboardFrameEndKey, {{"x", 0}, {"y", taller.y()}, {"width", 320}, {"height", 252}}},
             {ui::kKeyboardAnimationDurationKey, 0.25}});
    // The new size is given by the end frame of the notice, so the expectation names 252 itself
    // and comes to 298, with one report for the change.
    EXPECT_EQ(host.heights, (std::vector<double>{46 + 252}));
    expectOnTheFoot();

    // The face button brings the panel; tapping it again brings the keyboard back.
    ASSERT_TRUE(driver_->tap(bar().faceButton));
    driver_->settle();
    ASSERT_TRUE(driver_->tap(bar().faceButton));
    driver_->settle();
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(bar().faceView->superview());

    // The host ends editing: everything goes down.
    host.heights.clear();
    // Ending editing has to undo the whole state at once: the keyboard, the panel area and the
    // selected look of both buttons. Otherwise the next tap on a button would start from a stale
    // selection.
    bar().endEditing(true);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(bar().height(), 46);
    EXPECT_FALSE(bar().isShowButtomView());
    EXPECT_FALSE(bar().faceButton->selected());
    EXPECT_FALSE(bar().moreButton->selected());
    expectOnTheFoot();
}

// Drives the panel through its own buttons and reads the result from the bar's text view, so the
// path from the grid through the bar to the host is covered.
TEST_F(ChatToolBarTest, TheEmojiPanelTypesDeletesAndSends) {
    auto& host = open();
    ASSERT_TRUE(driver_->tap(bar().faceButton));
    driver_->settle();
    auto face = std::dynamic_pointer_cast<DXFaceView>(bar().faceView);
    ASSERT_TRUE(face);
    auto grid = face->facialView;
    const std::string smile = grid->faces()[0];
    std::shared_ptr<ui::Button> first;
    // The button for a face is found by its title, since the title is the text that the tap should
    // type.
    for (const auto& v : grid->subviews())
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->currentTitle() == smile) first = b;
    ASSERT_TRUE(first);
    // The first face takes two UTF-16 units. This makes the first delete case below meaningful, as
    // removing a single unit would leave half a character behind.
    ASSERT_EQ(ui::utf16Length(smile), 2u);
    auto remove = grid->viewWithTagAs<ui::Button>(FacialView::kDeleteTag);

    struct DeleteCase {
        std::string before, after;
    };
    // Each case removes one whole character from the end: a two-unit face, a Latin letter, nothing
    // from an empty text, and a Chinese character that is three bytes in UTF-8.
    for (const auto& c :
         {DeleteCase{"ab" + smile, "ab"}, DeleteCase{"ab", "a"}, DeleteCase{"", ""}, DeleteCase{"跑步", "跑"}}) {
        bar().inputTextView->setText(c.before);
        ASSERT_TRUE(driver_->tap(remove));
        EXPECT_EQ(bar().inputTextView->text(), c.after) << c.before;
    }
    // The last delete case leaves one character in the text view, which would otherwise stand
    // before the two faces.
    bar().inputTextView->setText("");
    ASSERT_TRUE(driver_->tap(first));
    ASSERT_TRUE(driver_->tap(first));
    EXPECT_EQ(bar().inputTextView->text(), smile + smile);
    // The panel's send sends what is there, and nothing for an empty text.
    ASSERT_TRUE(driver_->tapButton("发送"));
    EXPECT_EQ(host.sent, (std::vector<std::string>{smile + smile}));
    EXPECT_EQ(bar().inputTextView->text(), "");
    ASSERT_TRUE(driver_->tapButton("发送"));
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(bar().height(), 246);  // the panel stays up
}

// Sends the record button its control events directly and checks three ways out of a recording:
// release inside, release outside and a cancel by the host. After each of them the overlay has to
// be off the screen and its timer gone.
TEST_F(ChatToolBarTest, HoldingTheRecordButtonDrivesTheOverlay) {
    auto& host = open();
    // The switch is made hidden and the text view lies over its place, so
    // no finger reaches it; its action is what a tap would send.
    auto& toVoice = *bar().styleChangeButton;
    ASSERT_TRUE(driver_->tap(bar().inputTextView));
    // Text is put in first to show that switching to voice discards it and also sends the keyboard
    // down.
    bar().inputTextView->setText("要丢掉的字");
    toVoice.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver_->settle();
    EXPECT_EQ(host.events.back(), "to voice");
    EXPECT_TRUE(bar().styleChangeButton->selected());
    EXPECT_FALSE(bar().recordButton->isHidden());
    EXPECT_TRUE(bar().inputTextView->isHidden());
    EXPECT_EQ(bar().inputTextView->text(), "");
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(bar().height(), 46);
    EXPECT_EQ(ui::UiTestDriver::textOf(bar().recordButton.get()), "按住说话");

    auto overlay = std::dynamic_pointer_cast<DXRecordView>(bar().recordView);
    ASSERT_TRUE(overlay);
    // The bar makes the overlay centred across the 320 point width, as (320 - 140) / 2 gives 90.
    // Its final place is set by the host when recording starts.
    EXPECT_EQ(overlay->frame(), Rect::make(90, 130, 140, 140));
    auto& button = *bar().recordButton;
    button.sendActionsForControlEvents(ui::ControlEventTouchDown);
    EXPECT_EQ(host.events.back(), "start");
    ASSERT_TRUE(overlay->superview());
    EXPECT_EQ(overlay->center(), host.view()->center());
    EXPECT_EQ(ui::UiTestDriver::textOf(overlay->textLabel.get()), "手指上滑，取消发送");
    EXPECT_TRUE(overlay->textLabel->backgroundColor().isClear());
    // One second on the manual clock covers about twenty ticks of the overlay's timer, so the
    // screenshot shows a picture taken from the level.
    advance(1);
    writePicture("chat_toolbar_recording.png");

    button.sendActionsForControlEvents(ui::ControlEventTouchDragExit);
    EXPECT_EQ(host.events.back(), "out");
    EXPECT_EQ(ui::UiTestDriver::textOf(overlay->textLabel.get()), "松开手指，取消发送");
    EXPECT_FALSE(overlay->textLabel->backgroundColor().isClear());
    button.sendActionsForControlEvents(ui::ControlEventTouchDragEnter);
    EXPECT_EQ(host.events.back(), "in");
    EXPECT_EQ(ui::UiTestDriver::textOf(overlay->textLabel.get()), "手指上滑，取消发送");
    EXPECT_TRUE(overlay->textLabel->backgroundColor().isClear());

    button.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(host.events.back(), "finish");
    // The host in this test does not remove the overlay, so an empty superview shows that the bar
    // did it.
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(overlay->timer);

    // Released outside: the host hears it while the overlay is still up, then it goes.
    button.sendActionsForControlEvents(ui::ControlEventTouchDown);
    button.sendActionsForControlEvents(ui::ControlEventTouchUpOutside);
    EXPECT_EQ(host.events.back(), "cancel on screen");
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(overlay->timer);

    // The host's own way out (the app leaving the foreground) tells the host nothing.
    button.sendActionsForControlEvents(ui::ControlEventTouchDown);
    // Counted after the touch down so that its start event is included; from here on the number
    // must not change.
    const auto heard = host.events.size();
    bar().cancelTouchRecord();
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(overlay->timer);
    EXPECT_EQ(host.events.size(), heard);

    // Back to typing.
    toVoice.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver_->settle();
    // Only the tail of the list is compared, because earlier steps left events of their own. The
    // order matters too: editing begins before the host hears of the change to text.
    EXPECT_EQ(std::vector<std::string>(host.events.end() - 3, host.events.end()),
              (std::vector<std::string>{"will edit", "editing", "to text"}));
    EXPECT_TRUE(bar().recordButton->isHidden());
    EXPECT_FALSE(bar().inputTextView->isHidden());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
}

TEST_F(ChatToolBarTest, TheOverlaysLevelPictureFollowsTheMicrophoneTwentyTimesASecond) {
    struct LevelCase {
        double meter;
        const char* picture;
    };
    // The cases sit on and around the step limits. 0.05 still belongs to step 1 and gives 002,
    // while 0.0500001 falls into step 2 and gives 003. 0.9 is the limit of step 18 and gives 019;
    // 0.95 passes the whole loop and keeps 020.
    for (const auto& c : {LevelCase{-1, "VoiceSearchFeedback001"}, LevelCase{0, "VoiceSearchFeedback001"},
                          LevelCase{0.01, "VoiceSearchFeedback002"}, LevelCase{0.05, "VoiceSearchFeedback002"},
                          LevelCase{0.0500001, "VoiceSearchFeedback003"}, LevelCase{0.15, "VoiceSearchFeedback004"},
                          LevelCase{0.5, "VoiceSearchFeedback011"}, LevelCase{0.9, "VoiceSearchFeedback019"},
                          LevelCase{0.95, "VoiceSearchFeedback020"}, LevelCase{1, "VoiceSearchFeedback020"}})
        EXPECT_EQ(DXRecordView::voiceImageNameForLevel(c.meter), c.picture) << c.meter;

    open();
    auto overlay = std::dynamic_pointer_cast<DXRecordView>(bar().recordView);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->recordAnimationView->image, ChatPictures::named("VoiceSearchFeedback001"));
    auto& mic = platform::audio::Microphone::shared();
    mic.setSource(platform::audio::Microphone::tone(440, 0.3));
    bar().recordButton->sendActionsForControlEvents(ui::ControlEventTouchDown);
    // Lets work queued by the start of the recording run before the clock is moved.
    runUntilIdle();
    // Four timer intervals, enough for the picture to have been taken from the running recorder.
    advance(0.2);
    auto& audio = EMCDDeviceManager::sharedInstance();
    const double quiet = audio.emPeekRecorderVoiceMeter();
    // A level above 0.2 maps to picture 006 or later, so the checks below cannot pass with the
    // resting picture still in place.
    ASSERT_GT(quiet, 0.2);
    // The level is read now and the picture was chosen at the last tick; the two agree because the
    // tone is steady.
    EXPECT_EQ(overlay->recordAnimationView->image, ChatPictures::named(DXRecordView::voiceImageNameForLevel(quiet)));
    EXPECT_NE(overlay->recordAnimationView->image, ChatPictures::named("VoiceSearchFeedback001"));

    // Louder: within a tick of 0.05 s the picture follows.
    mic.setSource(platform::audio::Microphone::tone(440, 0.95));
    advance(0.1);
    const double loud = audio.emPeekRecorderVoiceMeter();
    ASSERT_GT(loud, 0.9);
    EXPECT_EQ(overlay->recordAnimationView->image, ChatPictures::named("VoiceSearchFeedback020"));

    // After release the last picture stays until the next touch down.
    bar().recordButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The quieter tone would change the picture if the timer were still running, since half a
    // second is ten intervals. An unchanged picture therefore shows that the release stopped it.
    mic.setSource(platform::audio::Microphone::tone(440, 0.3));
    advance(0.5);
    EXPECT_EQ(overlay->recordAnimationView->image, ChatPictures::named("VoiceSearchFeedback020"));
}

TEST_F(ChatToolBarTest, TheMorePanelLaysOutItsButtonsForTheChatKind) {
    auto chat = DXChatBarMoreView::initWithFrame(Rect::make(0, 46, 320, 40), 0);
    // The requested height of 40 is raised to 150 for kind 0 and to 80 for kind 1, while kind 2
    // keeps it.
    EXPECT_EQ(chat->height(), 150);
    // Four buttons of 50 points leave 120 of the 320, which makes five gaps of 24 and puts the
    // columns at x 24, 98, 172 and 246. The fifth button starts a second row at y 80.
    EXPECT_EQ(chat->photoButton->frame(), Rect::make(24, 10, 50, 50));
    EXPECT_EQ(chat->locationButton->frame(), Rect::make(98, 10, 50, 50));
    EXPECT_EQ(chat->takePicButton->frame(), Rect::make(172, 10, 50, 50));
    EXPECT_EQ(chat->videoCallButton->frame(), Rect::make(24, 80, 50, 50));
    ASSERT_TRUE(chat->audioCallButton);
    EXPECT_EQ(chat->audioCallButton->frame(), Rect::make(246, 10, 50, 50));
    // The audio call button exists and has its place in the row but is hidden, whereas the video
    // button is not created at all.
    EXPECT_TRUE(chat->audioCallButton->isHidden());
    EXPECT_FALSE(chat->videoButton);
    auto group = DXChatBarMoreView::initWithFrame(Rect::make(0, 46, 320, 40), 1);
    EXPECT_EQ(group->height(), 80);
    EXPECT_FALSE(group->videoCallButton);
    EXPECT_FALSE(group->audioCallButton);
    auto other = DXChatBarMoreView::initWithFrame(Rect::make(0, 46, 320, 40), 2);
    EXPECT_EQ(other->height(), 40);
    EXPECT_TRUE(other->photoButton && other->locationButton && other->takePicButton);
    EXPECT_FALSE(other->videoCallButton);
    EXPECT_EQ(chat->photoButton->imageForState(ui::ControlStateHighlighted),
              ChatPictures::named("chatBar_colorMore_photoSelected"));

    // Each button reaches its delegate; without one a tap does nothing.
    auto& host = open(0);
    ASSERT_TRUE(driver_->tap(bar().moreButton));
    driver_->settle();
    auto& panel = dynamic_cast<DXChatBarMoreView&>(*bar().moreView);
    ASSERT_TRUE(driver_->tap(panel.photoButton));
    ASSERT_TRUE(driver_->tap(panel.takePicButton));
    ASSERT_TRUE(driver_->tap(panel.videoCallButton));
    EXPECT_EQ(std::vector<std::string>(host.events.end() - 3, host.events.end()),
              (std::vector<std::string>{"photo", "camera", "video call"}));
    // The panel refers to its delegate weakly, so an empty one is a normal state that a tap has to
    // cope with.
    panel.delegate.reset();
    const auto heard = host.events.size();
    ASSERT_TRUE(driver_->tap(panel.photoButton));
    EXPECT_EQ(host.events.size(), heard);
}

TEST_F(ChatToolBarTest, PlaceholdersOfBothTextViews) {
    XHMessageTextView input;
    input.setPlaceHolder("0123456789012345678901234567890123456789");  // 40 characters
    // 40 units are over the phone limit of 33, so the first 25 stay and three dots follow.
    EXPECT_EQ(input.placeHolder(), "0123456789012345678901234...");
    // Exactly at the limit, which still counts as fitting: the text keeps its full length and gets
    // no dots.
    input.setPlaceHolder("这是一个正好三十三个字的占位文字用来看它是否保持不变的啊啊啊啊啊啊");
    EXPECT_EQ(ui::utf16Length(input.placeHolder()), 33u);
    // A text that is cut also loses the spaces at its start, so the first character shown is not a
    // space.
    input.setPlaceHolder("  开头和结尾都有空格的一段很长很长很长很长很长很长的占位文字，超过一行  ");
    EXPECT_EQ(input.placeHolder().substr(input.placeHolder().size() - 3), "...");
    EXPECT_NE(input.placeHolder()[0], ' ');
    // The line count is a whole division plus one: 66 / 33 + 1 is 3, and an empty text gives 1.
    EXPECT_EQ(XHMessageTextView::numberOfLinesForMessage(std::string(66, 'x')), 3u);
    EXPECT_EQ(XHMessageTextView::numberOfLinesForMessage(""), 1u);
    EXPECT_EQ(input.font.size, 16);

    // This part uses a driver and screen of its own. The fixture's open was not called here, so
    // bar() has nothing to return.
    ui::UiTestDriver driver;
    auto screen = std::make_shared<ui::ViewController>();
    driver.open(screen);
    auto group = std::make_shared<EMTextView>(Rect::make(10, 80, 300, 80));
    screen->view()->addSubview(group);
    group->setPlaceholder("介绍一下这个群");
    // The view reports an empty text although the placeholder is what it displays; the next two
    // checks confirm both sides.
    EXPECT_EQ(group->text(), "");
    EXPECT_TRUE(group->isShowingPlaceholder());
    EXPECT_EQ(ui::UiTestDriver::textOf(group.get()), "介绍一下这个群");
    // Typing replaces the placeholder instead of adding to it, because the view clears it on
    // becoming first responder.
    ASSERT_EQ(driver.type(group.get(), "周末约跑"), 4u);
    EXPECT_EQ(group->text(), "周末约跑");
    EXPECT_EQ(group->textColor, platform::Color::black());
    group->resignFirstResponder();
    EXPECT_EQ(group->text(), "周末约跑");
    group->setText("");  // an empty text changes nothing
    EXPECT_EQ(group->text(), "周末约跑");
}

}  // namespace
