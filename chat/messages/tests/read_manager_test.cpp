// The read manager's playing state and its photo browser, on records made
// here (no server).
#include "chat/messages/message_read_manager.h"

#include <gtest/gtest.h>

#include "chat/messages/message_model.h"
#include "platform/graphics/image.h"
#include "platform/im/im_client.h"
#include "platform/testing/device_test.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view_controller.h"

namespace im = platform::im;

namespace {

// Clears the shared IM client and the default manager before and after each test, so no playing
// record, photo list or client passes from one test to the next.
class ReadManagerTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        im::ImClient::setShared(nullptr);
        MessageReadManager::resetDefaultManager();
    }
    void TearDown() override {
        MessageReadManager::resetDefaultManager();
        im::ImClient::setShared(nullptr);
        DeviceTest::TearDown();
    }
    // Any kind other than voice gives a text message. The voice path needs no file behind it,
    // because building a record only copies it. The pointer overload is used, so the record holds
    // the very message made here.
    static std::shared_ptr<MessageModel> record(im::ImBodyKind kind, const std::string& id) {
        im::ImMessage m;
        m.messageId = id;
        m.from = "peer";
        m.bodies = {kind == im::ImBodyKind::Voice ? im::ImMessageBody::makeVoice("/v.amr", "v.amr", 2)
                                                  : im::ImMessageBody::makeText("hi")};
        return MessageModelManager::modelWithMessage(std::make_shared<im::ImMessage>(m));
    }
    MessageReadManager& reader() { return MessageReadManager::defaultManager(); }
};

// Walks through the toggle: start a, switch to b, stop b, then two calls that must be refused.
// Each completion call is logged as a (previous, current) pair and compared at the end.
TEST_F(ReadManagerTest, OneVoicePlaysAtATime) {
    auto a = record(im::ImBodyKind::Voice, "a"), b = record(im::ImBodyKind::Voice, "b");
    auto text = record(im::ImBodyKind::Text, "t");
    std::vector<std::pair<std::shared_ptr<MessageModel>, std::shared_ptr<MessageModel>>> calls;
    auto note = [&](auto prev, auto cur) { calls.emplace_back(prev, cur); };

    EXPECT_FALSE(reader().stopMessageAudioModel());  // nothing plays
    EXPECT_TRUE(reader().prepareMessageAudioModel(a, note));
    EXPECT_TRUE(a->isPlaying && a->isPlayed);
    // The message had no extension, so building the record stored false; the first play turned
    // that into true.
    EXPECT_EQ(a->message->ext["isPlayed"], true);
    EXPECT_TRUE(reader().prepareMessageAudioModel(b, note));  // another one while a plays
    EXPECT_FALSE(a->isPlaying);
    EXPECT_TRUE(b->isPlaying);
    EXPECT_FALSE(reader().prepareMessageAudioModel(b, note));  // the playing one again: it stops
    EXPECT_FALSE(b->isPlaying);
    // Stopping by a second tap also lets go of the record, so the next voice starts with no
    // previous one.
    EXPECT_FALSE(reader().audioMessageModel);
    EXPECT_FALSE(reader().prepareMessageAudioModel(text, note));  // not a voice: nothing
    EXPECT_FALSE(reader().prepareMessageAudioModel(nullptr, note));
    // Five taps but three calls: the text record and the null one return before the completion is
    // reached.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(std::shared_ptr<MessageModel>(), a));
    EXPECT_EQ(calls[1], std::make_pair(a, b));
    EXPECT_EQ(calls[2], std::make_pair(b, std::shared_ptr<MessageModel>()));

    // Played before: a later play changes nothing stored.
    a->message->ext = Json{{"isPlayed", true}, {"chat_attr_user_nick", "Bo"}};
    // An empty completion is allowed. The record has been played already, so the step that writes
    // the extension is skipped.
    EXPECT_TRUE(reader().prepareMessageAudioModel(a, nullptr));
    EXPECT_EQ(a->message->ext, Json({{"isPlayed", true}, {"chat_attr_user_nick", "Bo"}}));
    EXPECT_EQ(reader().stopMessageAudioModel(), a);
    // The first stop released the record, so a second one has nothing to return.
    EXPECT_FALSE(reader().stopMessageAudioModel());
}

// Opens the browser three times: with no photos, with a file address and a ready picture, and with
// an empty list that must bring back those two.
TEST_F(ReadManagerTest, PicturesOpenFullScreenOverTheRootScreen) {
    platform::ui::UiTestDriver driver;
    auto root = std::make_shared<platform::ui::ViewController>();
    // The browser is presented from the key window's root screen, so one has to be open first.
    driver.open(root);
    const std::string path = (deviceRoot_ / "p.png").string();
    auto picture = platform::gfx::Image::filled({30, 20}, platform::Color::rgb255(10, 200, 30));
    ASSERT_TRUE(picture->writePng(path));

    reader().showBrowserWithImages({});  // nothing yet: opens empty
    driver.settle();
    EXPECT_EQ(reader().numberOfPhotosInPhotoBrowser(), 0u);
    ASSERT_TRUE(root->presentedViewController());
    // A browser still on screen would not be presented again, so it is dismissed before each new
    // opening.
    root->dismissViewController(false);
    driver.settle();

    // The two forms an entry can take: an address, whose picture has to be loaded, and a picture
    // that is used directly.
    reader().showBrowserWithImages({MessageReadManager::Image("file://" + path), MessageReadManager::Image(picture)});
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), reader().photoNavigationController());
    EXPECT_EQ(reader().photoNavigationController()->modalTransitionStyle, platform::ui::TransitionStyle::CrossDissolve);
    EXPECT_EQ(reader().numberOfPhotosInPhotoBrowser(), 2u);
    // One past the last photo gives nothing.
    EXPECT_FALSE(reader().photoAtIndex(2));
    ASSERT_TRUE(reader().photoAtIndex(0));
    EXPECT_EQ(reader().photoBrowser()->photos()[0].image->pixelWidth(), 30);  // the file was read
    EXPECT_EQ(reader().photoBrowser()->counterText(), "1 / 2");
    // Moves from index 0 to 1, so that the last check can tell a kept position from a fresh start
    // at 0.
    reader().photoBrowser()->showNextPhoto();
    root->dismissViewController(false);
    driver.settle();

    // An empty list opens the previous photos where the browser was.
    reader().showBrowserWithImages({});
    driver.settle();
    EXPECT_EQ(reader().numberOfPhotosInPhotoBrowser(), 2u);
    EXPECT_EQ(reader().photoBrowser()->currentIndex(), 1u);
}

}  // namespace
