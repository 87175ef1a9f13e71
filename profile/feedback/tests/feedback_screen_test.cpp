// The feedback conversation as the user holds it: the Me tab's settings
// open it, texts, a picture and voice notes go to the stand-in server's
// thread, the support's reply comes back, a failed reply is sent again.
#include "profile/settings/tests/settings_fixture.h"

#include "platform/audio/audio_recorder.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/device_audio.h"
#include "platform/feedback/um_feedback.h"
#include "platform/feedback/um_recorder.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/photos/image_picker.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/build_paths.h"
#include "profile/feedback/um_chat_tool_bar.h"
#include "profile/feedback/um_feedback_look.h"
#include "profile/feedback/um_feedback_view_controller.h"
#include "profile/feedback/um_full_screen_photo_view.h"
#include "profile/feedback/um_post_table_view_cell.h"
#include "profile/feedback/um_radial_view.h"
#include "profile/feedback/um_text_view.h"
#include "profile/settings/zv_feedback_view_controller.h"
#include "profile/settings/zv_set_view_controller.h"

namespace settingstest {
namespace {

namespace pa = platform::audio;

class FeedbackScreenTest : public SettingsTest {
protected:
    // The tone gives the recorder samples without a real microphone. It is set after the reset, so
    // that nothing the reset does to the audio device can take it away again.
    void SetUp() override {
        SettingsTest::SetUp();
        pa::resetDeviceAudio();
        pa::Microphone::shared().setSource(pa::Microphone::tone(440, 0.5));
    }

    // Pushes the screen by its class name and waits for the first fetch, so that row counts read
    // afterwards are not those of a half-loaded list. The callers check the result for null before
    // they use it.
    std::shared_ptr<UMFeedbackViewController> openConversation() {
        auto screen = pushOnMeTab<UMFeedbackViewController>(UMFeedbackViewController::kClassName);
        awaitAnswers();
        return screen;
    }
    // Lets the service's answers (real HTTP) arrive.
    void awaitAnswers() {
        // One round may not be enough: the handler of an answer, run by settle, may start a
        // further request, which the next round waits for. The limit of 5 keeps a request that
        // hangs from blocking the test for good.
        for (int i = 0; i < 3; ++i) {
            runUntil([] { return platform::net::HttpClient::shared().runningCount() == 0; }, 5);
            settle();
        }
    }
    // The thread as the service holds it.
    Json serverThread() {
        // Asks the server directly and not the client's own list, so a reply that only exists on
        // the phone does not appear here. The thread id is read at each call; after a change of
        // user this is the new user's thread.
        auto result = platform::net::HttpClient::sendSynchronous(
            platform::net::Request::form(platform::net::Method::Get, serverUrl("/feedback/replies"),
                                         {{"thread", UMFeedback::sharedInstance()->threadId()}}));
        return platform::parseJson(result.response.body)["replies"];
    }
    // Keeps the user's own replies that have words, in the server's order. Support replies and
    // entries with empty content are left out, so tests can compare the whole list even when the
    // support has written in between.
    std::vector<std::string> serverTexts() {
        std::vector<std::string> out;
        for (const auto& r : serverThread())
            if (r["type"] == "user_reply" && !r["content"].get<std::string>().empty()) out.push_back(r["content"]);
        return out;
    }
    // Gives null when the row has no cell or a cell of another class. The pointer does not own the
    // cell, so look it up again after anything that may reload the table.
    UMPostTableViewCell* cellAt(UMFeedbackViewController& screen, int row) {
        return dynamic_cast<UMPostTableViewCell*>(screen.mTableView->cellForRow({0, row}).get());
    }
    // A failed assertion in here leaves only this helper, not the test that called it. It also
    // serves without a connection: the wait then ends quickly and the alert stays open for the
    // test to answer.
    void typeAndSend(UMFeedbackViewController& screen, const std::string& text) {
        ASSERT_GT(driver_->type(screen.inputToolBar->inputTextView.get(), text), 0u);
        ASSERT_TRUE(driver_->tap(screen.inputToolBar->rightButton));
        awaitAnswers();
    }
    // Holds the record button for that many seconds of the device's clock.
    void holdToSpeak(UMFeedbackViewController& screen, double seconds, bool releaseInside = true) {
        // The press and the release are sent as separate events because the clock has to move
        // between them, which a single tap would not allow. With releaseInside false the finger
        // has left the button, which gives the note up.
        auto& button = *screen.inputToolBar->recordButton;
        button.sendActionsForControlEvents(ui::ControlEventTouchDown);
        // Work queued by the press has to run before the clock moves. Otherwise the recording
        // could start late and the held seconds would not all count.
        runUntilIdle();
        advance(seconds);
        button.sendActionsForControlEvents(releaseInside ? ui::ControlEventTouchUpInside
                                                         : ui::ControlEventTouchUpOutside);
        awaitAnswers();
    }
    // The button is a toggle, so this works from text input only; a second call would go back to
    // the keyboard and fail the last check.
    void toVoice(UMFeedbackViewController& screen) {
        ASSERT_TRUE(driver_->tap(screen.inputToolBar->leftButton()));
        settle();
        ASSERT_TRUE(screen.inputToolBar->isAudioInput());
    }
    // The picture is for looking at. Only the writing of it is checked, not what it shows.
    void writePicture(const std::string& name) {
        ASSERT_TRUE(platform::render::writeScreenPng(driver_->window(),
                                                     std::string(platform::testing::testOutputDir()) + "/" + name));
    }
};

// The steps build on each other: the text, the picture, the voice note and the support's reply
// become entries 0 to 3, and the later checks address them by these numbers.
TEST_F(FeedbackScreenTest, AConversationWithTextAPictureAVoiceNoteAndTheSupportsReply) {
    const std::int64_t uid = signedInUser("13800005701");
    UserModel::shareUserModel()->userID = uid;
    // The Me tab's settings open the conversation by its row.
    auto set = pushOnMeTab<ZVSetViewController>("ZVSetViewController");
    ASSERT_TRUE(set);
    set->feedback();
    settle();
    ASSERT_EQ(topClass(), UMFeedbackViewController::kClassName);
    auto screen = UMFeedbackViewController::feedbackViewController();
    // Comparing the objects and not just the class names shows that the row opened the shared
    // screen and not a second one of the same class.
    ASSERT_EQ(driver_->topNavigation()->topViewController().get(), static_cast<ui::ViewController*>(screen.get()));
    awaitAnswers();
    // An empty thread: only the diagnosis button above it.
    EXPECT_EQ(screen->mTableView->numberOfRows(0), 0);
    EXPECT_TRUE(driver_->findViewByText("上传诊断数据"));
    EXPECT_TRUE(driver_->findViewByText("意见反馈"));

    // Spaces and line breaks alone cannot be sent: the photo button shows.
    ASSERT_GT(driver_->type(screen->inputToolBar->inputTextView.get(), "  \n "), 0u);
    EXPECT_TRUE(screen->inputToolBar->rightButton->isHidden());
    EXPECT_FALSE(screen->inputToolBar->plusButton->isHidden());
    // Empties the box before the real text. A line break left at its head would be sent along,
    // since textContent strips only spaces and tabs from the ends.
    screen->inputToolBar->cleanInputText();
    // The leading tab goes, but the space and line break at the end stay: the last character is a
    // line break, where the stripping of spaces and tabs stops. The server then gets the text, two
    // spaces and the user id in brackets.
    typeAndSend(*screen, "\tThe map froze on the climb \n");
    EXPECT_EQ(serverTexts(),
              (std::vector<std::string>{"The map froze on the climb \n  (" + std::to_string(uid) + ")"}));
    // The bar is back to its empty state.
    EXPECT_EQ(screen->inputToolBar->inputTextView->text(), "");
    EXPECT_FALSE(screen->inputToolBar->inputTextView->placeholderLabel()->isHidden());
    EXPECT_TRUE(screen->inputToolBar->rightButton->isHidden());

    // A picture from the saved photos.
    ASSERT_TRUE(driver_->tap(screen->inputToolBar->plusButton));
    settle();
    auto picker = platform::photos::ImagePickerController::presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType, platform::photos::SourceType::SavedPhotosAlbum);
    platform::photos::PickedMedia media;
    media.mediaType = platform::photos::kMediaTypeImage;
    media.originalImage = platform::gfx::Image::filled({800, 600}, platform::Color::rgb255(30, 140, 220));
    picker->pick(media);
    awaitAnswers();
    EXPECT_FALSE(platform::photos::ImagePickerController::presentedPicker());

    // A voice note of 4 s: the overlay shows while it records.
    toVoice(*screen);
    // The hold is written out here instead of using holdToSpeak, because the title and the overlay
    // have to be checked while the button is still down.
    auto& button = *screen->inputToolBar->recordButton;
    button.sendActionsForControlEvents(ui::ControlEventTouchDown);
    runUntilIdle();
    advance(4);
    EXPECT_EQ(button.currentTitle(), "松开 结束");
    ASSERT_TRUE(screen->hasRadialView());
    EXPECT_FALSE(screen->radialView().isHidden());
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->radialView().infoLabel()), "手指上滑，取消发送");
    button.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    awaitAnswers();
    EXPECT_TRUE(screen->radialView().isHidden());
    EXPECT_EQ(button.currentTitle(), "按住 说话");

    // The entries stand in the order they were sent. The length is exactly 4.0 because the clock
    // was moved by exactly that between press and release.
    Json thread = serverThread();
    ASSERT_EQ(thread.size(), 3u);
    EXPECT_TRUE(thread[1].contains("pic_id"));
    EXPECT_EQ(thread[2]["audio_length"].get<double>(), 4.0);

    // The support answers; the next fetch shows it under the user's replies.
    ASSERT_GT(appServer().addFeedbackReply(UMFeedback::sharedInstance()->threadId(),
                                           "Thanks! Fixed in 2.1: https://zelvo.example/notes/21 and more"),
              0);
    // The reply was put straight into the server's thread, so the screen learns of it only by
    // fetching again.
    screen->refreshData();
    awaitAnswers();
    ASSERT_EQ(screen->mTableView->numberOfRows(0), 4);
    auto* text = cellAt(*screen, 0);
    auto* picture = cellAt(*screen, 1);
    auto* voice = cellAt(*screen, 2);
    auto* support = cellAt(*screen, 3);
    ASSERT_TRUE(text && picture && voice && support);
    EXPECT_EQ(ui::UiTestDriver::textOf(text->detailTextLabel()), "刚刚");
    EXPECT_EQ(text->iconImageView->backgroundColor(), platform::Color::rgb255(219, 219, 219));
    ASSERT_TRUE(picture->hasThumbImageButton());
    EXPECT_FALSE(picture->thumbImageButton()->isHidden());
    EXPECT_FALSE(voice->playRecordButton->isHidden());
    EXPECT_EQ(ui::UiTestDriver::textOf(voice->durationLabel.get()), "4\"");
    EXPECT_EQ(support->iconImageView->backgroundColor(), platform::Color::rgb255(28, 192, 25));
    EXPECT_EQ(ui::UiTestDriver::textOf(support->textLabel()),
              "Thanks! Fixed in 2.1: https://zelvo.example/notes/21 and more");
    writePicture("feedback_conversation.png");

    // The support's link opens; the voice note plays with its frames.
    ASSERT_TRUE(driver_->pickRow(screen->mTableView.get(), {0, 3}));
    ASSERT_FALSE(platform::Application::shared().openedURLs().empty());
    EXPECT_EQ(platform::Application::shared().openedURLs().back(), "https://zelvo.example/notes/21");
    ASSERT_TRUE(driver_->tap(voice->playRecordButton));
    EXPECT_EQ(voice->playRecordButton->currentImage(), UMFeedbackPicture("umeng_fb_audio_play_01"));
    // The extra 0.01 s carries the clock just past one frame, so the second picture is due but not
    // yet the third.
    advance(UMFeedbackViewController::kPlayFrameSeconds + 0.01);
    EXPECT_EQ(voice->playRecordButton->currentImage(), UMFeedbackPicture("umeng_fb_audio_play_02"));
    // The frames are checked at once, but the sound itself is waited for, since it may start later
    // than the animation.
    ASSERT_TRUE(runUntilTrue([&] { return screen->recorder()->isPlaying(); }));
    // A tap on the note playing stops it.
    ASSERT_TRUE(driver_->tap(voice->playRecordButton));
    EXPECT_FALSE(screen->recorder()->isPlaying());
    EXPECT_EQ(voice->playRecordButton->currentImage(), UMFeedbackPicture("umeng_fb_audio_play_default"));
}

// The alert is opened for row 0, and then the support's reply takes row 0 while the question is
// still open. A resend that remembered the row number and not the reply would now pick the
// support's entry.
TEST_F(FeedbackScreenTest, ResendSendsTheReplyTappedEvenWhenTheListMovedMeanwhile) {
    const std::int64_t uid = signedInUser("13800005702");
    auto screen = openConversation();
    ASSERT_TRUE(screen);
    // The connection goes only after the screen has opened, so the first fetch still succeeds and
    // the failure belongs to the sending alone.
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::NotReachable);
    typeAndSend(*screen, "Sent in the tunnel");
    // No connection: the system's text, and the reply stays red.
    ASSERT_TRUE(driver_->topAlert());
    EXPECT_EQ(driver_->topAlert()->title, "The Internet connection appears to be offline.");
    ASSERT_TRUE(driver_->answerAlert("好"));
    ASSERT_EQ(screen->mTableView->numberOfRows(0), 1);
    EXPECT_EQ(cellAt(*screen, 0)->textLabel()->textColor, platform::Color::rgb255(255, 0, 0));

    // Cancel leaves it as it is.
    ASSERT_TRUE(driver_->pickRow(screen->mTableView.get(), {0, 0}));
    ASSERT_TRUE(driver_->topAlert());
    EXPECT_EQ(driver_->topAlert()->title, "重新发送？");
    ASSERT_TRUE(driver_->answerAlert("取消"));
    // The default of false lets entries without the field count as not failed.
    EXPECT_TRUE(screen->topicAndReplies()[0].value("is_failed", false));

    // Tapped, then the support's reply comes in above it before the answer.
    ASSERT_TRUE(driver_->pickRow(screen->mTableView.get(), {0, 0}));
    ASSERT_TRUE(driver_->topAlert());
    // The connection comes back while the alert is open, because both the fetch below and the
    // resend need it.
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::ViaWiFi);
    ASSERT_GT(appServer().addFeedbackReply(UMFeedback::sharedInstance()->threadId(), "Are you still there?"), 0);
    screen->refreshData();
    awaitAnswers();
    ASSERT_EQ(screen->mTableView->numberOfRows(0), 2);
    // Makes sure the list really moved; without this the test could pass with the failed reply
    // still in row 0.
    EXPECT_EQ(screen->topicAndReplies()[0]["content"], "Are you still there?");
    ASSERT_TRUE(driver_->answerAlert("重发"));
    awaitAnswers();
    EXPECT_EQ(serverTexts(), (std::vector<std::string>{"Sent in the tunnel  (" + std::to_string(uid) + ")"}));
    // Two entries, the support's reply and the text sent again. A third would mean that the failed
    // attempt had reached the server too.
    ASSERT_EQ(serverThread().size(), 2u);
    for (const auto& r : screen->topicAndReplies()) EXPECT_FALSE(r.value("is_failed", false)) << r.dump();
}

// User A leaves one reply on the server and one that failed. The failed one exists only on the
// phone, so fetching B's thread does not by itself explain its going; the list kept on the phone
// has to change with the user.
TEST_F(FeedbackScreenTest, TheNextUserOfThePhoneReadsNoneOfTheLastUsersConversation) {
    const std::int64_t a = signedInUser("13800005711");
    UserModel::shareUserModel()->userID = a;
    auto screen = openConversation();
    ASSERT_TRUE(screen);
    typeAndSend(*screen, "A: my ride vanished");
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::NotReachable);
    typeAndSend(*screen, "A: still there?");
    ASSERT_TRUE(driver_->answerAlert("好"));
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::ViaWiFi);
    ASSERT_EQ(screen->mTableView->numberOfRows(0), 2);
    // Shows that the search finds a text written in this form while it is on screen. Without it,
    // the searches that must find nothing for B would prove little.
    ASSERT_TRUE(driver_->findViewByText("A: still there?  (" + std::to_string(a) + ")"));
    // Kept as a copy, because the service's thread id changes when B opens the conversation.
    const std::string threadOfA = UMFeedback::sharedInstance()->threadId();
    meStack()->popViewController(false);
    settle();

    // B signs in on the same phone and opens the conversation.
    const std::int64_t b = signedInUser("13800005712");
    UserModel::shareUserModel()->userID = b;
    auto again = openConversation();
    // B gets the very same screen object as A, so whatever it held for A must have been replaced
    // and not merely left behind in an old screen.
    ASSERT_EQ(again, screen);
    EXPECT_EQ(again->mTableView->numberOfRows(0), 0);
    for (const char* text : {"A: my ride vanished", "A: still there?"})
        EXPECT_FALSE(driver_->findViewByText(text + std::string("  (") + std::to_string(a) + ")")) << text;
    EXPECT_NE(UMFeedback::sharedInstance()->threadId(), threadOfA);
    typeAndSend(*again, "B: hello");
    ASSERT_EQ(again->mTableView->numberOfRows(0), 1);
    EXPECT_EQ(serverTexts(), (std::vector<std::string>{"B: hello  (" + std::to_string(b) + ")"}));
}

// With two failed replies in the list, a resend that looked for any failed entry could send the
// wrong one. The lower row is tapped because a search from the top would stop at the other.
TEST_F(FeedbackScreenTest, OfTwoFailedRepliesResendSendsTheOneTapped) {
    const std::int64_t uid = signedInUser("13800005703");
    auto screen = openConversation();
    ASSERT_TRUE(screen);
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::NotReachable);
    for (const char* text : {"First in the tunnel", "Second in the tunnel"}) {
        typeAndSend(*screen, text);
        ASSERT_TRUE(driver_->answerAlert("好"));
    }
    ASSERT_EQ(screen->mTableView->numberOfRows(0), 2);
    for (const auto& r : screen->topicAndReplies()) ASSERT_TRUE(r.value("is_failed", false)) << r.dump();
    // The lower row, not the first failed one in the list.
    const std::string tapped = screen->topicAndReplies()[1]["content"];
    const std::string other = screen->topicAndReplies()[0]["content"];
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::ViaWiFi);
    ASSERT_TRUE(driver_->pickRow(screen->mTableView.get(), {0, 1}));
    ASSERT_TRUE(driver_->topAlert());
    ASSERT_TRUE(driver_->answerAlert("重发"));
    awaitAnswers();
    // The content in the list already carries the user id in brackets, so it can be compared with
    // the server's text as it stands.
    EXPECT_EQ(serverTexts(), (std::vector<std::string>{tapped}));
    EXPECT_NE(tapped.find(std::to_string(uid)), std::string::npos);
    // After the resend the flag must be set on the untapped reply and clear on the tapped one, so
    // the comparison covers both directions at once.
    for (const auto& r : screen->topicAndReplies())
        EXPECT_EQ(r.value("is_failed", false), r["content"] == other) << r.dump();
}

TEST_F(FeedbackScreenTest, AThumbnailThatArrivesLaterShowsInItsRowAndOpensFullScreen) {
    signedInUser("13800005703");
    // A picture sent earlier from this device; the app starts afresh.
    {
        // Posts through the service without a screen, then waits until the reply's id no longer
        // starts with "local-"; rfind with position 0 tests just the start of the string. Only
        // then is the shared service dropped, so the picture is known to the server before the
        // screen opens with a fresh one.
        auto client = UMFeedback::sharedInstance();
        client->post(platform::gfx::Image::filled({1500, 1000}, platform::Color::rgb255(240, 120, 20)));
        ASSERT_TRUE(
            runUntilTrue([&] { return client->topicAndReplies()[0].value("reply_id", "").rfind("local-", 0) != 0; }));
        UMFeedback::resetShared();
    }
    auto screen = openConversation();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->mTableView->numberOfRows(0), 1);
    auto* cell = cellAt(*screen, 0);
    ASSERT_TRUE(cell);
    // Its row grew the thumbnail when it came, with no other reload.
    ASSERT_TRUE(runUntilTrue([&] {
        // The cell is looked up on every round, because a reload of the row may put another cell
        // in its place.
        cell = cellAt(*screen, 0);
        return cell && cell->hasThumbImageButton() && !cell->thumbImageButton()->isHidden();
    }));
    EXPECT_EQ(cell->thumbImageButton()->frame().size.width, 75);
    EXPECT_EQ(cell->thumbImageButton()->frame().size.height, UMFeedback::kThumbHeight);
    EXPECT_EQ(ui::UiTestDriver::textOf(cell->textLabel()), "\n\n");

    // The full picture is fetched on the first tap, then opens.
    ASSERT_TRUE(driver_->tap(cell->thumbImageButton()));
    EXPECT_FALSE(screen->fullScreenView);
    ASSERT_TRUE(runUntilTrue(
        [&] { return UMFeedback::sharedInstance()->imageByID(screen->topicAndReplies()[0]["pic_id"]) != nullptr; }));
    ASSERT_TRUE(driver_->tap(cell->thumbImageButton()));
    // The test keeps its own hold on the photo, so it can still be examined after the screen has
    // let go of it at the end.
    auto photo = screen->fullScreenView;
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->superview());
    // A tap while it opens is ignored; it fits the screen with the thumbnail's proportions.
    photo->dismissView();
    advance(UMFullScreenPhotoView::kAnimationSeconds + 0.05);
    settle();
    ASSERT_TRUE(photo->isOpened());
    const auto screenBounds = ui::Screen::bounds();
    EXPECT_NEAR(photo->imageView->frame().size.width, screenBounds.size.width, 0.5);
    // The picture sent was 1500 by 1000, so its height is two thirds of its width: on a screen 320
    // wide that is about 213.3, hence the tolerance.
    EXPECT_NEAR(photo->imageView->frame().size.height, screenBounds.size.width * 2 / 3, 1);
    writePicture("feedback_photo.png");
    EXPECT_EQ(photo->orientation(), 1);
    // Turned to landscape: the area moves up to 32 and the open photo is told.
    screen->willRotate(3, 0.3);
    EXPECT_EQ(screen->feedbackView->frame().origin.y, 32);
    EXPECT_EQ(photo->orientation(), 3);
    screen->willRotate(1, 0.3);
    EXPECT_EQ(screen->feedbackView->frame().origin.y, 64);
    // The same call as before, now on a photo that has finished opening, and this time it closes.
    // Both the view tree and the screen must let go of it.
    photo->dismissView();
    advance(UMFullScreenPhotoView::kAnimationSeconds + 0.05);
    settle();
    EXPECT_FALSE(photo->superview());
    EXPECT_FALSE(screen->fullScreenView);
}

// The holds follow each other on one screen, and the thread is read only at the end. Its single
// entry therefore also shows that neither the short notes nor those released outside were sent.
TEST_F(FeedbackScreenTest, AVoiceNoteStopsAtSixtySecondsAndIsSentWholeOnce) {
    signedInUser("13800005704");
    auto screen = openConversation();
    ASSERT_TRUE(screen);
    toVoice(*screen);
    auto& button = *screen->inputToolBar->recordButton;
    // Too short: the warning, nothing sent, the overlay gone 0.8 s later.
    holdToSpeak(*screen, 0.9);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->radialView().infoLabel()), "说话时间太短");
    EXPECT_FALSE(screen->radialView().isHidden());
    advance(UMRadialView::kWarningSeconds + 0.05);
    EXPECT_TRUE(screen->radialView().isHidden());
    EXPECT_EQ(screen->mTableView->numberOfRows(0), 0);

    // Pressed again while the warning shows: the new note keeps its overlay
    // past the warning's time.
    holdToSpeak(*screen, 0.9);
    ASSERT_FALSE(screen->radialView().isHidden());
    button.sendActionsForControlEvents(ui::ControlEventTouchDown);
    runUntilIdle();
    // By now the time of the old warning has run out. The overlay must still stand, with the
    // recording hint in place of the warning, so the earlier hiding may not touch the new note.
    advance(UMRadialView::kWarningSeconds + 0.05);
    EXPECT_FALSE(screen->radialView().isHidden());
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->radialView().infoLabel()), "手指上滑，取消发送");
    // The note is now well over two seconds long, so it is the release outside that drops it and
    // not its length.
    advance(2);
    button.sendActionsForControlEvents(ui::ControlEventTouchUpOutside);
    awaitAnswers();
    EXPECT_TRUE(screen->radialView().isHidden());

    // Released outside: given up.
    holdToSpeak(*screen, 5, false);
    EXPECT_EQ(screen->mTableView->numberOfRows(0), 0);

    // Held past the limit: the countdown in the last ten seconds, then the
    // note is finished and sent at 60 s; the later release sends nothing.
    button.sendActionsForControlEvents(ui::ControlEventTouchDown);
    runUntilIdle();
    // At 50.5 s there are 9.5 s left, and the countdown shows the whole seconds, 9.
    advance(50.5);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->radialView().countLabel.get()), "9");
    EXPECT_FALSE(screen->radialView().countLabel->isHidden());
    // Brings the hold to 60.1 s, just past the limit, with the button still down. The release
    // follows at 65.1 s and must not send the note a second time.
    advance(9.6);
    EXPECT_FALSE(screen->recorder()->isRecording());
    advance(5);
    button.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    awaitAnswers();
    Json thread = serverThread();
    ASSERT_EQ(thread.size(), 1u);
    EXPECT_EQ(thread[0]["audio_length"].get<double>(), 60.0);
    auto wav = platform::net::HttpClient::sendSynchronous(platform::net::Request::form(
        platform::net::Method::Get, serverUrl("/feedback/audio/" + thread[0]["reply_id"].get<std::string>()),
        {{"thread", UMFeedback::sharedInstance()->threadId()}}));
    ASSERT_EQ(wav.response.status, 200);
    // Sixty seconds of 16-bit samples at 8 kHz behind the header.
    EXPECT_NEAR(static_cast<double>(wav.response.body.size() - 44), 60 * 8000 * 2, 8000 * 2 * 0.05);
    EXPECT_EQ(screen->mTableView->numberOfRows(0), 1);
    EXPECT_EQ(button.currentTitle(), "按住 说话");
}

TEST_F(FeedbackScreenTest, RefusedMicrophoneSaysWhereToAllowIt) {
    signedInUser("13800005705");
    auto screen = openConversation();
    ASSERT_TRUE(screen);
    // The refusal has to be in place before the switch to voice, because that switch is what asks
    // for the permission.
    pa::AudioSession::shared().setRecordPermissionAnswer(false);
    toVoice(*screen);
    screen->inputToolBar->recordButton->sendActionsForControlEvents(ui::ControlEventTouchDown);
    settle();
    ASSERT_TRUE(driver_->topAlert());
    EXPECT_EQ(driver_->topAlert()->title, "无法录音");
    EXPECT_EQ(driver_->topAlert()->message, "请在“设置-隐私-麦克风”中允许访问麦克风");
    EXPECT_FALSE(screen->recorder()->isRecording());
    // The key is set although the answer was no: it records that the question was put, not how it
    // was answered.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(UMChatToolBar::kAudioAskedKey));
}

TEST_F(FeedbackScreenTest, ThePlainFormHandsOverToTheConversation) {
    signedInUser("13800005706");
    auto form = pushOnMeTab<ZVFeedbackViewController>("ZVFeedbackViewController");
    ASSERT_TRUE(form);
    // Nothing is typed first; the tap on the form's button leads to the conversation even so.
    ASSERT_TRUE(driver_->tap(form->sendBtn));
    settle();
    EXPECT_EQ(topClass(), UMFeedbackViewController::kClassName);
    // The service keeps one screen: every opening shows the same one.
    EXPECT_EQ(ui::ScreenFactory::create(UMFeedbackViewController::kClassName),
              std::static_pointer_cast<ui::ViewController>(UMFeedbackViewController::feedbackViewController()));
}

// ---- the bar and the cells

TEST_F(FeedbackScreenTest, TheBarTakesOneToTwoThousandUnitsAndTogglingThrowsTheTextAway) {
    // The bar stands alone here, without a screen. It has to be made as a shared object, because
    // setUp takes shared and weak pointers to the bar itself.
    auto bar = std::make_shared<UMChatToolBar>(platform::Rect::make(0, 0, 320, 44));
    bar->setUp();
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {std::string(2000, 'a'), true},
        {std::string(2001, 'a'), false},
        {"  \n\n \t", false},
        {" \n" + std::string(2000, 'b') + "\n ", true},
        {"好", true},
        {std::string(1999, 'c') + "😀", false},  // two units for the face
    };
    for (const auto& c : cases) {
        // Setting the text this way announces the change, so the bar checks it and swaps its
        // buttons as it does for typing. The face counts as two units, which makes 1999 + 2 =
        // 2001, one too many; the 2000 letters between blanks pass because the blanks are not
        // counted.
        bar->inputTextView->setTextAnnounced(c.text);
        EXPECT_EQ(bar->textValid(), c.valid) << c.text.size();
        EXPECT_EQ(bar->rightButton->isHidden(), !c.valid);
        EXPECT_EQ(bar->plusButton->isHidden(), c.valid);
    }
    // Without voice there is no toggle and the text starts at x 5.
    bar->layoutSubviews();
    EXPECT_EQ(bar->inputTextView->frame().origin.x, 5);
    // Turning voice on moves the text to x 43 at once, with no layout pass in between, to leave
    // room for the toggle.
    bar->setIsAudioEnabled(true);
    EXPECT_EQ(bar->inputTextView->frame().origin.x, 43);
    bar->inputTextView->setTextAnnounced("to be thrown away");
    bar->toggleInputTypeButtonPressed();
    // In voice mode neither Send nor the photo button may show, although an empty text would
    // otherwise bring up the photo button.
    EXPECT_TRUE(bar->plusButton->isHidden());
    EXPECT_TRUE(bar->rightButton->isHidden());
    EXPECT_FALSE(bar->recordButton->isHidden());
    bar->toggleInputTypeButtonPressed();
    EXPECT_EQ(bar->inputTextView->text(), "");
    EXPECT_FALSE(bar->plusButton->isHidden());
}

TEST_F(FeedbackScreenTest, AgesReadByTheClockAndDaysByTheCalendar) {
    // 2026-01-10 09:00 in the device's +8 h zone.
    const double now = 1768006800;
    struct Case {
        double ago;
        const char* reads;
    } cases[] = {
        {-30, "刚刚"},
        {59, "刚刚"},
        {60, "1分钟前"},
        {23 * 3600 + 59 * 60, "23小时前"},
        {32.5 * 3600, "昨天"},               // 01-09 00:30
        {33.5 * 3600, "前天"},               // 01-08 23:30: two calendar days back
        {24 * 3600 + 9 * 3600 + 1, "前天"},  // 01-08 23:59:59
        {57 * 3600, "前天"},                 // 01-08 00:00
        {57 * 3600 + 1, "01-07"},
    };
    // Below 24 hours the elapsed time decides, so 23 h 59 min reads as hours although it was
    // already the day before. From there on calendar days count: 57 h back is 01-08 00:00, still
    // two days ago, and one second more falls on 01-07 and shows the date. A time in the future
    // reads as just now.
    for (const auto& c : cases)
        EXPECT_EQ(UMPostTableViewCell::humanableInfoFromDate(now - c.ago, now), c.reads) << c.ago;
}

TEST_F(FeedbackScreenTest, ACellShowsAVoiceNoteBeforeAPictureAndFailuresInRed) {
    UMPostTableViewCell cell;
    // The entry carries both a voice note and a picture id, and only the note may show. The length
    // of 7.6 s is cut to 7, not rounded to 8.
    cell.configCell({{"type", "user_reply"},
                     {"audio", true},
                     {"audio_length", 7.6},
                     {"pic_id", "5"},
                     {"created_at", platform::nowMs()},
                     {"is_failed", true}});
    EXPECT_FALSE(cell.playRecordButton->isHidden());
    // Passes whether the thumbnail was never made or is merely hidden, and looks at the button
    // only if the cell has one.
    EXPECT_FALSE(cell.hasThumbImageButton() && !cell.thumbImageButton()->isHidden());
    EXPECT_EQ(ui::UiTestDriver::textOf(cell.durationLabel.get()), "7\"");
    EXPECT_EQ(cell.textLabel()->textColor, platform::Color::rgb255(255, 0, 0));
    EXPECT_EQ(cell.detailTextLabel()->textColor, platform::Color::rgb255(255, 0, 0));
    // Of two links the first one counts, and it ends at the space. The scheme is matched in lower
    // case only, so the same link in capitals gives nothing.
    EXPECT_EQ(UMFeedbackViewController::firstLink("see http://a.example/x and https://b.example"),
              "http://a.example/x");
    EXPECT_FALSE(UMFeedbackViewController::firstLink("HTTP://A.EXAMPLE/X"));
}

TEST_F(FeedbackScreenTest, TheBarStyleComesBackAndTheAreaFollowsTheOrientation) {
    signedInUser("13800005704");
    auto screen = openConversation();
    ASSERT_TRUE(screen);
    auto navigation = screen->navigationController();
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(screen->isObserving);
    EXPECT_EQ(navigation->navigationBar()->look.barStyle, ui::BarStyle::Default);
    struct Case {
        int orientation;
        double top;
    };
    // Orientations 3 and 4 put the area at 32, 1 and 2 at 64, and 5 at 0. Its height is always
    // what remains of the screen below that, so the area keeps reaching the bottom edge.
    for (const Case& c : {Case{3, 32}, Case{4, 32}, Case{2, 64}, Case{5, 0}, Case{1, 64}}) {
        screen->updateLayoutWithOrientation(c.orientation);
        EXPECT_EQ(screen->feedbackView->frame().origin.y, c.top) << c.orientation;
        EXPECT_EQ(screen->feedbackView->frame().size.height, screen->view()->height() - c.top) << c.orientation;
    }
    EXPECT_EQ(screen->positionForBar(), UMFeedbackViewController::kBarPositionTopAttached);

    // The bar's own style is back once the screen has gone.
    screen->previousBarStyle = ui::BarStyle::Black;
    navigation->popViewController(false);
    settle();
    EXPECT_EQ(navigation->navigationBar()->look.barStyle, ui::BarStyle::Black);
    EXPECT_FALSE(screen->isObserving);
}

}  // namespace
}  // namespace settingstest
