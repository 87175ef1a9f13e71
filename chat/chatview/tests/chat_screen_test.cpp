// The chat screen end to end: the user and another phone exchange texts,
// emoji, pictures, a video, a location and voice notes through it, with
// receipts, resending, the long-press menu and the paging of older messages.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "chat/chatview/location_view_controller.h"
#include "chat/chatview/tests/chat_screen_test_support.h"
#include "chat/toolbar/dx_chat_bar_more_view.h"
#include "platform/graphics/context.h"
#include "platform/im/testing/im_raw_peer.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/photos/image_picker.h"
#include "platform/runtime/application.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture.h"
#include "platform/widgets/refresh.h"

namespace chatscreen {
namespace {

namespace fs = std::filesystem;
namespace photos = platform::photos;
namespace loc = platform::location;

std::shared_ptr<platform::gfx::Image> picture(platform::Color colour, double w = 400, double h = 300) {
    platform::gfx::Context ctx({w, h}, 1, true);
    ctx.fillAll(colour);
    ctx.fillRect(platform::Rect::make(w / 4, h / 4, w / 2, h / 2), platform::Color::white());
    return ctx.image();
}

TEST_F(ChatScreenTest, TextsAndEmojiGoBothWaysAndOnlyWhatIsSeenIsAcknowledged) {
    openChat();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->dataSource().empty());
    EXPECT_EQ(screen->labelTitle->text(), "Bo");

    typeAndSend("周末一起跑吗😀");
    ASSERT_TRUE(settleUntil([&] { return !peerHeard->received.empty(); })) << "the other phone heard nothing";
    EXPECT_EQ(peerHeard->received.back().bodies.at(0).text, "周末一起跑吗😀");
    EXPECT_EQ(bar().inputTextView->text(), "");
    // A time row, then the user's own text.
    ASSERT_EQ(screen->dataSource().size(), 2u);
    EXPECT_TRUE(std::holds_alternative<std::string>(screen->dataSource()[0]));
    EXPECT_TRUE(lastRecord()->isSender);
    EXPECT_EQ(lastRecord()->content, "周末一起跑吗😀");
    EXPECT_TRUE(settleUntil([&] { return lastRecord()->message->deliveryState == im::ImDeliveryState::Delivered; }))
        << "the sent text stayed undelivered";

    // The answer comes within the minute: no second time row; it is read at once.
    auto answer = peerSendsToChat({im::ImMessageBody::makeText("好啊，早上七点")});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->isSender);
    EXPECT_EQ(screen->dataSource().size(), 3u);
    EXPECT_TRUE(settleUntil([&] { return !receipts->read.empty(); })) << "no read receipt while the chat is seen";
    EXPECT_EQ(receipts->read.back(), answer->messageId());
    writePicture("chat_screen_texts.png");

    // Behind another screen nothing is acknowledged; back on top it is.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver_->settle();
    const auto readBefore = receipts->read.size();
    auto unseen = peerSendsToChat({im::ImMessageBody::makeText("在吗？")});
    ASSERT_TRUE(unseen);
    runUntil([] { return false; }, 1);
    EXPECT_EQ(receipts->read.size(), readBefore);
    nav->popViewController(false);
    EXPECT_TRUE(settleUntil([&] { return receipts->read.size() > readBefore; }));
    EXPECT_EQ(receipts->read.back(), unseen->messageId());
}

// Coming back to the chat again and again leaves one tap recogniser on the
// list: one tap there puts the keyboard away, and typing goes on as before.
TEST_F(ChatScreenTest, ATapOnTheListEndsTypingWithOneRecogniserHoweverOftenTheChatAppears) {
    openChat();
    ASSERT_TRUE(screen);
    for (int i = 0; i < 3; ++i) {
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        driver_->settle();
        nav->popViewController(false);
        driver_->settle();
    }
    int taps = 0;
    for (const auto& g : screen->tableView()->gestureRecognizers())
        if (dynamic_cast<ui::TapGestureRecognizer*>(g.get())) ++taps;
    EXPECT_EQ(taps, 1);
    auto* input = bar().inputTextView.get();
    driver_->tap(input);
    ASSERT_TRUE(input->isFirstResponder());
    EXPECT_TRUE(driver_->tap(screen->tableView()));
    EXPECT_FALSE(input->isFirstResponder()) << "the tap on the list left the keyboard up";
    typeAndSend("还在");
    EXPECT_TRUE(settleUntil([&] { return !peerHeard->received.empty(); }));
}

TEST_F(ChatScreenTest, PicturesAVideoAndALocationFromThePanelAndTheCamera) {
    openChat();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver_->tap(bar().moreButton));
    driver_->settle();
    auto& panel = dynamic_cast<DXChatBarMoreView&>(*bar().moreView);

    // The album's picture.
    ASSERT_TRUE(driver_->tap(panel.photoButton));
    driver_->settle();
    auto picker = photos::ImagePickerController::presentedPicker();
    ASSERT_TRUE(picker) << "the album did not open";
    EXPECT_EQ(picker->mediaTypes, std::vector<std::string>{photos::kMediaTypeImage});
    picker->pick({photos::kMediaTypeImage, picture(platform::Color::rgb255(40, 120, 220)), nullptr});
    ASSERT_TRUE(settleUntil([&] { return !peerHeard->received.empty(); }));
    EXPECT_EQ(peerHeard->received.back().bodies.at(0).kind, im::ImBodyKind::Image);
    EXPECT_EQ(lastRecord()->type, 2);

    // The other phone's photo arrives; its picture is fetched for the row.
    const fs::path photo = deviceRoot_ / "peer-photo.png";
    ASSERT_TRUE(picture(platform::Color::rgb255(220, 120, 40))->writePng(photo));
    peerSendsToChat({im::ImMessageBody::makeImage(photo.string(), "run.png", 400, 300)});
    ASSERT_TRUE(settleUntil([&] { return lastRecord()->thumbnailImage != nullptr; })) << "the photo was not fetched";
    EXPECT_EQ(lastRecord()->thumbnailImage->pixelWidth(), 400);

    // The camera's movie, made of pictures, goes out as an MP4.
    const fs::path frames = deviceRoot_ / "frames";
    fs::create_directories(frames);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(
            picture(platform::Color::rgb255(30 * i, 200, 90))->writePng(frames / ("f" + std::to_string(i) + ".png")));
    const std::string movie = (deviceRoot_ / "camera.mov").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -framerate 3 -i '" + (frames / "f%d.png").string() + "' -c:v mjpeg '" +
                           movie + "'")
                              .c_str()),
              0);
    screen->moreViewVideoAction(panel);
    driver_->settle();
    picker = photos::ImagePickerController::presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->mediaTypes, std::vector<std::string>{photos::kMediaTypeMovie});
    photos::PickedMedia media;
    media.mediaType = photos::kMediaTypeMovie;
    media.mediaURL = movie;
    picker->pick(media);
    ASSERT_TRUE(settleUntil([&] { return peerHeard->received.size() >= 2; }, 60)) << "no video arrived";
    EXPECT_TRUE(lastRecord()->thumbnailImage) << "the video's row has no first frame";
    const im::ImMessage videoMessage = peerHeard->received.back();
    const auto& video = videoMessage.bodies.at(0);
    EXPECT_EQ(video.kind, im::ImBodyKind::Video);
    EXPECT_EQ(video.displayName, "video.mp4");
    EXPECT_EQ(video.duration, 2);
    EXPECT_FALSE(fs::exists(movie)) << "the camera's movie was left behind";
    // The other phone gets the video's first picture and its size, so its
    // row shows that picture, not the failure image, before the video is fetched.
    EXPECT_FALSE(video.thumbnailRemotePath.empty()) << "the video went without its picture";
    EXPECT_EQ(video.width, 400);
    EXPECT_EQ(video.height, 300);
    std::optional<im::ImMessage> withPicture;
    peer->asyncFetchAttachment(videoMessage, true, {}, [&](im::ImMessage got, std::optional<im::ImError> e) {
        EXPECT_FALSE(e) << e->description;
        withPicture = got;
    });
    ASSERT_TRUE(runUntil([&] { return withPicture.has_value(); }));
    const auto peersRow = MessageModelManager::modelWithMessage(std::make_shared<im::ImMessage>(*withPicture));
    ASSERT_TRUE(peersRow->thumbnailImage) << "the receiver's row has no picture of the video";
    EXPECT_EQ(peersRow->thumbnailImage->pixelWidth(), 400);
    EXPECT_EQ(peersRow->size.width, 400);
    EXPECT_EQ(peersRow->size.height, 300);

    // A movie that cannot be exported sends nothing.
    const std::string broken = (deviceRoot_ / "broken.mov").string();
    std::ofstream(broken) << "not a movie";
    const auto rowsBefore = screen->dataSource().size();
    screen->moreViewVideoAction(panel);
    driver_->settle();
    media.mediaURL = broken;
    photos::ImagePickerController::presentedPicker()->pick(media);
    // The export's worker has ended and its end has reached the screen.
    platform::GlobalQueue::defaultPriority().waitIdle();
    runUntilIdle();
    advance(1);  // the busy box fades
    driver_->settle();
    EXPECT_EQ(screen->dataSource().size(), rowsBefore);
    EXPECT_EQ(peerHeard->received.size(), 2u);

    // The location: the map finds the user, names the place, sends it.
    // The pickers put the bar down; the panel opens again.
    if (!ui::UiTestDriver::isVisible(panel.locationButton.get())) { ASSERT_TRUE(driver_->tap(bar().moreButton)); }
    driver_->settle();
    ASSERT_TRUE(driver_->tap(panel.locationButton));
    settleUntil([&] { return driver_->topScreen() != screen.get(); });
    auto* map = dynamic_cast<LocationViewController*>(driver_->topScreen());
    ASSERT_TRUE(map) << "the map did not open";
    EXPECT_FALSE(map->btnSend->enabled());
    loc::LocationServices::shared().deliver(loc::Location::make(31.2304, 121.4737, platform::now(), 10));
    ASSERT_TRUE(settleUntil([&] { return map->btnSend->enabled(); })) << "the place was never named";
    const std::string place = map->addressString.value_or("");
    EXPECT_FALSE(place.empty());
    advance(0.5);  // the hint fades
    driver_->settle();
    ASSERT_EQ(map->mapView()->annotations().size(), 1u);
    EXPECT_NEAR(map->mapView()->annotations()[0]->coordinate.latitude, 31.2304, 1e-9);
    EXPECT_NEAR(map->mapView()->lastSetRegion()->span.latitudeDelta, 0.01, 1e-6);
    writePicture("chat_location_picker.png");
    ASSERT_TRUE(driver_->tap(map->btnSend));
    ASSERT_TRUE(settleUntil([&] { return peerHeard->received.size() >= 3; }));
    const auto& where = peerHeard->received.back().bodies.at(0);
    EXPECT_EQ(where.kind, im::ImBodyKind::Location);
    EXPECT_NEAR(where.latitude, 31.2304, 1e-9);
    EXPECT_EQ(where.address, place);
    EXPECT_EQ(driver_->topScreen(), screen.get());
    writePicture("chat_screen_media.png");
}

TEST_F(ChatScreenTest, AVoiceIsRecordedOnlyWhenAllowedAndThePeersPlaysUntilTappedOrLeft) {
    const auto [peerVoice, peerSeconds] = recordVoice("from-peer.amr", 2.2);
    openChat();
    ASSERT_TRUE(screen);
    bar().styleChangeButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    auto& hold = *bar().recordButton;
    auto& audio = EMCDDeviceManager::sharedInstance();

    // Refused: nothing is recorded, nothing sent.
    platform::audio::AudioSession::shared().setRecordPermissionAnswer(false);
    hold.sendActionsForControlEvents(ui::ControlEventTouchDown);
    advance(1);
    EXPECT_FALSE(audio.isRecording());
    hold.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    EXPECT_TRUE(peerHeard->received.empty());

    // Allowed in the settings: held two seconds, it goes out.
    platform::audio::AudioSession::shared().reset();
    platform::audio::AudioSession::shared().setRecordPermissionAnswer(true);
    hold.sendActionsForControlEvents(ui::ControlEventTouchDown);
    ASSERT_TRUE(settleUntil([&] { return audio.isRecording(); }));
    advance(2);
    hold.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(settleUntil([&] { return !peerHeard->received.empty(); }));
    EXPECT_EQ(peerHeard->received.back().bodies.at(0).kind, im::ImBodyKind::Voice);
    EXPECT_EQ(peerHeard->received.back().bodies.at(0).duration, 2);

    // Going to the background in the middle cancels the recording.
    hold.sendActionsForControlEvents(ui::ControlEventTouchDown);
    ASSERT_TRUE(settleUntil([&] { return audio.isRecording(); }));
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidEnterBackgroundNotification);
    driver_->settle();
    EXPECT_FALSE(audio.isRecording());
    hold.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    runUntil([] { return false; }, 1);
    EXPECT_EQ(peerHeard->received.size(), 1u);

    // The peer's voice plays on a tap and stops on the next.
    auto voice =
        peerSendsToChat({im::ImMessageBody::makeVoice(peerVoice, "from-peer.amr", static_cast<int>(peerSeconds))});
    ASSERT_TRUE(voice);
    // Fetched, the row's record is made again from the message with its file.
    ASSERT_TRUE(settleUntil([&] {
        auto now = lastRecord();
        return now->messageBody && now->messageBody->attachmentDownloadState == im::ImDownloadState::Successed;
    })) << "the voice file was not fetched";
    voice = lastRecord();
    EXPECT_TRUE(fs::exists(voice->messageBody->localPath));
    auto* cell = cellOf(voice);
    ASSERT_TRUE(cell && cell->bubbleView);
    ASSERT_TRUE(driver_->tap(cell->bubbleView));
    ASSERT_TRUE(settleUntil([&] { return audio.isPlaying(); }));
    EXPECT_TRUE(screen->isPlayingAudio);
    ASSERT_TRUE(driver_->tap(cellOf(voice)->bubbleView));
    driver_->settle();
    EXPECT_FALSE(audio.isPlaying());

    // Playing again, then leaving the chat: it stops.
    ASSERT_TRUE(driver_->tap(cellOf(voice)->bubbleView));
    ASSERT_TRUE(settleUntil([&] { return audio.isPlaying(); }));
    ASSERT_TRUE(driver_->tap(screen->btnBack));
    settleUntil([&] { return nav->viewControllers().size() == 1; });
    EXPECT_FALSE(audio.isPlaying());
}

TEST_F(ChatScreenTest, AVoiceOfNoDataFramesFromAHostilePeerIsNeverPlayed) {
    // A peer of the tests' own puts an AMR mark and 0xFF bytes (500 "no data"
    // frames, 10 s of nothing) on the file share and sends it as a voice.
    platform::im::testing::ImRawPeer hostile;
    std::string error;
    ASSERT_TRUE(hostile.signIn(platform::im::testing::newImAccount(), "im-pass", error)) << error;
    openChat(hostile.user());
    ASSERT_TRUE(screen);
    const std::string url = hostile.upload("v.amr", "#!AMR\n" + std::string(500, '\xFF'), "audio/amr");
    ASSERT_FALSE(url.empty());
    const Json payload = {
        {"bodies", Json::array({{{"type", 5}, {"name", "v.amr"}, {"url", url}, {"length", 506}, {"duration", 10}}})}};
    hostile.send("<message type='chat' to='" + me + "@" + platform::im::testing::sharedImServer().domain() + "' id='" +
                 hostile.newId() + "'><body>voice</body><payload xmlns='urn:zelvo:im:message:1'>" +
                 platform::im::testing::imXmlEscape(payload.dump()) + "</payload></message>");
    ASSERT_TRUE(settleUntil([&] {
        auto now = lastRecord();
        return now && now->messageBody && now->messageBody->kind == im::ImBodyKind::Voice &&
               now->messageBody->attachmentDownloadState == im::ImDownloadState::Successed;
    })) << "the voice file was not fetched";
    auto voice = lastRecord();
    const fs::path file = voice->messageBody->localPath;
    ASSERT_TRUE(fs::exists(file));

    auto* cell = cellOf(voice);
    ASSERT_TRUE(cell && cell->bubbleView);
    ASSERT_TRUE(driver_->tap(cell->bubbleView));
    ASSERT_TRUE(settleUntil([&] { return !screen->isPlayingAudio; })) << "the chat still plays";
    EXPECT_FALSE(EMCDDeviceManager::sharedInstance().isPlaying());
    EXPECT_FALSE(fs::exists(fs::path(file).replace_extension(".wav"))) << "a file of no voice was made playable";
}

TEST_F(ChatScreenTest, TheMenuCopiesDeletesAndReportsAndAFailedSendIsResent) {
    openChat();
    ASSERT_TRUE(screen);
    auto text = peerSendsToChat({im::ImMessageBody::makeText("这条消息可以复制")});
    ASSERT_TRUE(text);

    // Long press on the bubble: copy, delete and report for a text.
    auto menuFor = [&](const std::shared_ptr<MessageModel>& model) {
        auto* cell = cellOf(model);
        EXPECT_TRUE(cell && cell->bubbleView);
        if (cell) driver_->longPress(cell->bubbleView.get(), 0.8);
        std::vector<std::string> titles;
        for (const auto& item : ui::MenuController::shared().menuItems) titles.push_back(item.title);
        return titles;
    };
    auto choose = [&](const std::string& title) {
        for (const auto& item : ui::MenuController::shared().menuItems)
            if (item.title == title) {
                item.action();
                driver_->settle();
                return true;
            }
        return false;
    };
    ASSERT_EQ(menuFor(text), (std::vector<std::string>{"复制", "删除", "举报"}));
    ASSERT_TRUE(choose("复制"));
    EXPECT_EQ(platform::Application::shared().pasteboardString, "这条消息可以复制");

    ASSERT_EQ(menuFor(text).size(), 3u);
    ASSERT_TRUE(choose("举报"));
    ASSERT_TRUE(settleUntil([&] { return driver_->topAlert() != nullptr; })) << "the report got no answer";
    EXPECT_EQ(driver_->topAlert()->message, "举报已提交，我们会尽快处理");
    EXPECT_EQ(requests("/sport/user_report"), 1);
    driver_->answerAlert(0);

    // Deleting the only message takes its time row with it, and the store's copy.
    ASSERT_EQ(screen->dataSource().size(), 2u);
    ASSERT_EQ(menuFor(text).size(), 3u);
    ASSERT_TRUE(choose("删除"));
    EXPECT_TRUE(screen->dataSource().empty());
    EXPECT_FALSE(im::ImClient::shared()->messageWithId(text->messageId()));

    // A voice note whose file is not there yet fails; once it is, resending delivers it.
    const std::string later = (deviceRoot_ / "later.amr").string();
    screen->sendAudioMessage(im::ImMessageBody::makeVoice(later, "later.amr", 2));
    auto failed = lastRecord();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(settleUntil([&] { return failed->message->deliveryState == im::ImDeliveryState::Failed; }));
    auto* cell = cellOf(failed);
    ASSERT_TRUE(cell && cell->retryButton);
    EXPECT_FALSE(cell->retryButton->isHidden());
    const auto [recorded, seconds] = recordVoice("recorded.amr", 2.0);
    fs::copy_file(recorded, later);
    ASSERT_TRUE(driver_->tap(cell->retryButton));
    ASSERT_TRUE(settleUntil([&] { return !peerHeard->received.empty(); })) << "the resent voice did not arrive";
    EXPECT_EQ(peerHeard->received.back().messageId, failed->messageId());
    EXPECT_TRUE(settleUntil([&] { return failed->message->deliveryState == im::ImDeliveryState::Delivered; }));
    EXPECT_TRUE(cellOf(failed)->retryButton->isHidden());
    (void)seconds;
}

TEST_F(ChatScreenTest, OlderMessagesComeTwentyAtATimeUnderTheRightTimeRows) {
    signInApp();
    signInPeer();
    // 45 messages, a minute and a half apart: each gets its time row.
    auto conversation = im::ImClient::shared()->conversationForChatter(peerName, im::ImConversationType::Chat, true);
    const std::int64_t start = static_cast<std::int64_t>(platform::now() * 1000) - 45 * 90'000;
    for (int i = 0; i < 45; ++i) {
        auto m = peer->makeMessage(me, {im::ImMessageBody::makeText("第" + std::to_string(i) + "条")}, false);
        m.messageId = "old-" + std::to_string(i);
        m.from = peerName;
        m.to = me;
        m.isSender = false;
        m.isRead = true;
        m.isReadAcked = true;
        m.conversationChatter = peerName;
        m.timestamp = start + i * 90'000;
        ASSERT_TRUE(conversation->insertMessage(m));
    }
    driver_ = std::make_unique<ui::UiTestDriver>();
    screen = ChatViewController::initWithChatter(peerName, false);
    push();
    ASSERT_TRUE(settleUntil([&] { return !screen->isLoadingPage() && !screen->dataSource().empty(); }));

    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& m : screen->messages()) out.push_back(m->bodies.at(0).text);
        return out;
    };
    struct Page {
        std::size_t messages;
        std::string oldest;
        bool reachedOldest;
    };
    for (const auto& page : {Page{20, "第25条", false}, Page{40, "第5条", false}, Page{45, "第0条", true}}) {
        if (page.messages > 20) {
            screen->loadMoreMessages();
            ASSERT_TRUE(settleUntil([&] { return !screen->isLoadingPage(); }));
        }
        const auto shown = texts();
        ASSERT_EQ(shown.size(), page.messages);
        EXPECT_EQ(shown.front(), page.oldest);
        EXPECT_EQ(shown.back(), "第44条");
        EXPECT_EQ(screen->reachedOldest(), page.reachedOldest);
        // Time row, message, time row, message...: the same as one formatting of all.
        EXPECT_EQ(screen->dataSource().size(), 2 * page.messages);
        for (std::size_t i = 0; i < screen->dataSource().size(); ++i)
            EXPECT_EQ(std::holds_alternative<std::string>(screen->dataSource()[i]), i % 2 == 0) << i;
    }
    // The newest stays at the foot once the user is at the bottom again.
    screen->scrollViewToBottom(false);
    driver_->settle();
    const int lastRow = static_cast<int>(screen->dataSource().size()) - 1;
    auto* last = dynamic_cast<EMChatViewCell*>(screen->tableView()->cellForRow({0, lastRow}).get());
    ASSERT_TRUE(last) << "the newest row is not on screen";
    EXPECT_TRUE(ui::UiTestDriver::isVisible(last));
    EXPECT_EQ(last->messageModel()->content, "第44条");
}

// Who hears that the unread counts changed (the tab bar and the list do).
class UnreadCountListener : public im::ImChatDelegate {
public:
    int heard = 0;
    void didUnreadMessagesCountChanged() override { ++heard; }
};

// Opening a chat marks what came unread as read off the main thread; the
// counts' listeners hear of it once, and a second opening with nothing new
// writes nothing and tells nobody.
TEST_F(ChatScreenTest, OpeningAChatMarksItsUnreadMessagesReadAndTheCountsFollow) {
    signInApp();
    signInPeer();
    auto client = im::ImClient::shared();
    auto conversation = client->conversationForChatter(peerName, im::ImConversationType::Chat, true);
    const std::int64_t start = static_cast<std::int64_t>(platform::now() * 1000) - 10 * 60'000;
    for (int i = 0; i < 10; ++i) {
        auto m = peer->makeMessage(me, {im::ImMessageBody::makeText("第" + std::to_string(i) + "条")}, false);
        m.messageId = "seen-" + std::to_string(i);
        m.from = peerName;
        m.to = me;
        m.isSender = false;
        m.isRead = m.isReadAcked = i < 7;
        m.conversationChatter = peerName;
        m.timestamp = start + i * 60'000;
        ASSERT_TRUE(conversation->insertMessage(m));
    }
    ASSERT_EQ(client->totalUnreadMessagesCount(), 3);
    auto listener = std::make_shared<UnreadCountListener>();
    client->addDelegate(listener);
    driver_ = std::make_unique<ui::UiTestDriver>();
    for (int opening : {1, 2}) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        screen = ChatViewController::initWithChatter(peerName, false);
        push();
        // The page is read on the screen's queue after the marks, and handed
        // over after their news: once it shows, the news has come.
        ASSERT_TRUE(settleUntil([&] { return !screen->isLoadingPage() && screen->messages().size() == 10; }));
        EXPECT_EQ(listener->heard, 1);
        EXPECT_EQ(client->totalUnreadMessagesCount(), 0);
        EXPECT_EQ(conversation->unreadMessagesCount(), 0);
        for (int i = 7; i < 10; ++i) EXPECT_TRUE(client->messageWithId("seen-" + std::to_string(i))->isRead);
        nav->popViewController(false);
        driver_->settle();
        screen.reset();
    }
    client->removeDelegate(listener.get());
}

// 60 messages from the other phone, none acknowledged yet: only what shows
// is acknowledged, at opening and as the user scrolls up; a page pulled in
// above leaves the row the user was reading where it was, and its own
// messages unacknowledged until they come into view.
TEST_F(ChatScreenTest, APagePulledInAboveKeepsWhatTheUserReadsInPlaceAndOnlyWhatShowsIsRead) {
    signInApp();
    signInPeer();
    peer->addDelegate(receipts);
    auto client = im::ImClient::shared();
    auto conversation = client->conversationForChatter(peerName, im::ImConversationType::Chat, true);
    auto peerConversation = peer->conversationForChatter(me, im::ImConversationType::Chat, true);
    const std::int64_t start = static_cast<std::int64_t>(platform::now() * 1000) - 60 * 90'000;
    for (int i = 0; i < 60; ++i) {
        auto m = peer->makeMessage(me, {im::ImMessageBody::makeText("第" + std::to_string(i) + "条")}, false);
        m.messageId = "page-" + std::to_string(i);
        m.from = peerName;
        m.to = me;
        m.isSender = false;
        m.isRead = true;
        m.isReadAcked = false;
        m.conversationChatter = peerName;
        m.timestamp = start + i * 90'000;
        ASSERT_TRUE(conversation->insertMessage(m));
        // The other phone keeps what it sent: a receipt for it is heard there.
        auto sent = m;
        sent.isSender = true;
        sent.conversationChatter = me;
        ASSERT_TRUE(peerConversation->insertMessage(sent));
    }
    driver_ = std::make_unique<ui::UiTestDriver>();
    screen = ChatViewController::initWithChatter(peerName, false);
    push();
    ASSERT_TRUE(settleUntil([&] { return !screen->isLoadingPage() && screen->messages().size() == 20; }));
    auto table = screen->tableView();
    auto acked = [&](int i) { return client->messageWithId("page-" + std::to_string(i))->isReadAcked; };
    // The messages of the rows in view, by number.
    auto shown = [&] {
        std::vector<int> out;
        for (const auto& ip : table->indexPathsForVisibleRows()) {
            const auto* m = std::get_if<std::shared_ptr<MessageModel>>(&screen->dataSource()[ip.row]);
            if (!m) continue;
            auto* cell = dynamic_cast<EMChatViewCell*>(table->cellForRow(ip).get());
            if (cell && ui::UiTestDriver::isVisible(cell)) out.push_back(std::stoi((*m)->messageId().substr(5)));
        }
        return out;
    };
    auto heard = [&](int i) {
        return std::find(receipts->read.begin(), receipts->read.end(), "page-" + std::to_string(i)) !=
               receipts->read.end();
    };

    // At the foot: the newest show and are read, the page's others are not.
    const auto atFoot = shown();
    ASSERT_FALSE(atFoot.empty());
    EXPECT_EQ(atFoot.back(), 59);
    ASSERT_TRUE(settleUntil([&] { return heard(atFoot.front()) && heard(59); })) << "no receipt for what shows";
    for (int i = 40; i < 60; ++i) EXPECT_EQ(acked(i), std::find(atFoot.begin(), atFoot.end(), i) != atFoot.end()) << i;

    // Scrolled up to the page's top: what comes into view is read.
    table->setContentOffset({0, 0});
    driver_->settle();
    const auto atTop = shown();
    ASSERT_FALSE(atTop.empty());
    EXPECT_EQ(atTop.front(), 40);
    ASSERT_TRUE(settleUntil([&] { return heard(40); })) << "the rows scrolled into view were not read";
    for (int i : atTop) EXPECT_TRUE(acked(i)) << i;

    // The user pulls the list down: 20 older come in above.
    auto* reading = dynamic_cast<EMChatViewCell*>(table->cellForRow({0, 1}).get());
    ASSERT_TRUE(reading);
    const auto readingModel = reading->messageModel();
    ASSERT_EQ(readingModel->content, "第40条");
    const auto where = ui::UiTestDriver::frameInWindow(reading);
    screen->slimeView()->simulatePull();
    ASSERT_TRUE(settleUntil([&] {
        return !screen->slimeView()->isRefreshing() && !screen->isLoadingPage() && screen->messages().size() == 40;
    }));
    EXPECT_EQ(shown(), atTop) << "what the user was reading moved";
    const int row = rowOf(readingModel);
    ASSERT_GT(row, 0);
    auto* still = dynamic_cast<EMChatViewCell*>(table->cellForRow({0, row}).get());
    ASSERT_TRUE(still);
    EXPECT_EQ(ui::UiTestDriver::frameInWindow(still), where);
    const auto texts = driver_->visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "第40条"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "第39条"), texts.end());
    for (int i = 20; i < 40; ++i) EXPECT_FALSE(acked(i)) << i << " was read before it showed";

    // Up to the new top: those come into view and are read.
    table->setContentOffset({0, 0});
    driver_->settle();
    const auto older = shown();
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(older.front(), 20);
    ASSERT_TRUE(settleUntil([&] { return heard(20); }));
    for (int i = 20; i < 40; ++i) EXPECT_EQ(acked(i), std::find(older.begin(), older.end(), i) != older.end()) << i;
}

// 100 messages three to a millisecond: paging back shows every one, once,
// in order, wherever a page boundary cuts a millisecond.
TEST_F(ChatScreenTest, PagingBackShowsEveryMessageOfASharedMillisecond) {
    signInApp();
    signInPeer();
    auto conversation = im::ImClient::shared()->conversationForChatter(peerName, im::ImConversationType::Chat, true);
    const std::int64_t start = static_cast<std::int64_t>(platform::now() * 1000) - 3'600'000;
    for (int i = 0; i < 100; ++i) {
        auto m = peer->makeMessage(me, {im::ImMessageBody::makeText("第" + std::to_string(i) + "条")}, false);
        m.from = peerName;
        m.to = me;
        m.isSender = false;
        m.isRead = true;
        m.isReadAcked = true;
        m.conversationChatter = peerName;
        m.timestamp = start + i / 3;
        ASSERT_TRUE(conversation->insertMessage(m));
    }
    driver_ = std::make_unique<ui::UiTestDriver>();
    screen = ChatViewController::initWithChatter(peerName, false);
    push();
    ASSERT_TRUE(settleUntil([&] { return !screen->isLoadingPage() && !screen->dataSource().empty(); }));
    for (int pulls = 0; !screen->reachedOldest(); ++pulls) {
        ASSERT_LT(pulls, 6) << "paging back does not end";
        // The user pulls the list down at its top.
        screen->tableView()->setContentOffset({0, 0});
        screen->loadMoreMessages();
        ASSERT_TRUE(settleUntil([&] { return !screen->isLoadingPage(); }));
    }
    const auto shown = screen->messages();
    ASSERT_EQ(shown.size(), 100u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->bodies.at(0).text, "第" + std::to_string(i) + "条");
}

// Messages from a phone whose clock runs five minutes ahead: each shows when
// it comes and again when the chat opens later, in the order they came, and
// the user's answer after them.
TEST_F(ChatScreenTest, MessagesFromAPhoneAheadOfTimeAllShowWhenTheChatOpensAgain) {
    openChat();
    ASSERT_TRUE(screen);
    for (int i = 0; i < 5; ++i) {
        auto m = peer->makeMessage(me, {im::ImMessageBody::makeText("快" + std::to_string(i))}, false);
        m.timestamp = platform::nowMs() + 5 * 60'000;
        const auto before = appHeard->received.size();
        peer->asyncSendMessage(m);
        ASSERT_TRUE(settleUntil([&] { return appHeard->received.size() > before; }));
        advance(1);
    }
    typeAndSend("收到");
    ASSERT_TRUE(settleUntil([&] { return screen->messages().size() == 6; }));
    nav->popViewController(false);
    driver_->settle();
    screen.reset();

    screen = ChatViewController::initWithChatter(peerName, false);
    nav->pushViewController(screen, false);
    ASSERT_TRUE(settleUntil([&] { return !screen->isLoadingPage() && !screen->dataSource().empty(); }));
    std::vector<std::string> texts;
    for (const auto& m : screen->messages()) texts.push_back(m->bodies.at(0).text);
    EXPECT_EQ(texts, (std::vector<std::string>{"快0", "快1", "快2", "快3", "快4", "收到"}));
}

TEST_F(ChatScreenTest, LinksAndNotifyPagesOpenOnlyWhereTheyMay) {
    openChat();
    ASSERT_TRUE(screen);
    auto& app = platform::Application::shared();
    struct LinkCase {
        std::string url;
        bool opens;
    };
    for (const auto& c : {LinkCase{"https://www.zelvo.cn/run", true}, LinkCase{"http://example.com/a", true},
                          LinkCase{"zelvo://pay?amount=1", false}, LinkCase{"javascript:alert(1)", false},
                          LinkCase{"file:///etc/passwd", false}}) {
        const auto before = app.openedURLs().size();
        RouterUserInfo info;
        info.url = c.url;
        screen->routerEventWithName(kRouterEventTextURLTapEventName, info);
        EXPECT_EQ(app.openedURLs().size() > before, c.opens) << c.url;
    }

    // A notify message opens its page only from the system sender, on a web host of the app.
    const std::string system = platform::Settings::shared().text("chat.system_sender");
    ASSERT_FALSE(system.empty());
    struct NotifyCase {
        std::string from, url;
        bool opens;
    };
    for (const auto& c :
         {NotifyCase{system, "https://www.zelvo.cn/notice?id=1", true},
          NotifyCase{peerName, "https://www.zelvo.cn/notice?id=1", false},
          NotifyCase{system, "https://evil.example/notice", false}, NotifyCase{system, "zelvo://notice", false}}) {
        auto model = std::make_shared<MessageModel>();
        model->type = 1;
        model->message = std::make_shared<im::ImMessage>();
        model->message->from = c.from;
        const Json body = {{"custom_content", {{"url", c.url}}}};
        model->message->ext = {{"type", "notify"}, {"request", {{"type", "notify"}, {"body", body.dump()}}}};
        const auto depth = nav->viewControllers().size();
        RouterUserInfo info;
        info.message = model;
        screen->routerEventWithName(kRouterEventTextBubbleTapEventName, info);
        driver_->settle();
        const bool opened = nav->viewControllers().size() > depth;
        EXPECT_EQ(opened, c.opens) << c.from << " " << c.url;
        if (opened) {
            auto* page = nav->viewControllers().back().get();
            const auto address = std::any_cast<std::string>(page->value("url"));
            EXPECT_NE(address.find("user_id=" + me), std::string::npos) << address;
            nav->popViewController(false);
            driver_->settle();
        }
    }
}

TEST_F(ChatScreenTest, AnInterruptedRecordingEndsTheHeldRecordingAndTheVoicePlaying) {
    const auto [peerVoice, peerSeconds] = recordVoice("from-peer.amr", 2.2);
    openChat();
    ASSERT_TRUE(screen);
    auto& audio = EMCDDeviceManager::sharedInstance();
    auto voice =
        peerSendsToChat({im::ImMessageBody::makeVoice(peerVoice, "from-peer.amr", static_cast<int>(peerSeconds))});
    ASSERT_TRUE(voice);
    ASSERT_TRUE(settleUntil([&] {
        auto now = lastRecord();
        return now->messageBody && now->messageBody->attachmentDownloadState == im::ImDownloadState::Successed;
    }));
    voice = lastRecord();
    ASSERT_TRUE(driver_->tap(cellOf(voice)->bubbleView));
    ASSERT_TRUE(settleUntil([&] { return audio.isPlaying(); }));

    platform::audio::AudioSession::shared().setRecordPermissionAnswer(true);
    bar().styleChangeButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    auto& hold = *bar().recordButton;
    hold.sendActionsForControlEvents(ui::ControlEventTouchDown);
    ASSERT_TRUE(settleUntil([&] { return audio.isRecording(); }));
    screen->didInterruptionRecordAudio();
    driver_->settle();
    EXPECT_FALSE(audio.isPlaying());
    EXPECT_FALSE(screen->isPlayingAudio);
    EXPECT_FALSE(audio.isProximitySensorEnabled());
    hold.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    runUntil([] { return false; }, 1);
    EXPECT_TRUE(peerHeard->received.empty()) << "the interrupted voice does not go";
}

}  // namespace
}  // namespace chatscreen
