// The chat screen on a full disk: the message store and the chat's file
// folder each on a small filesystem of the test's own, filled. What cannot be
// written says the phone's storage is full and goes nowhere; with room again,
// the failed text is sent from its row.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "chat/chatview/tests/chat_screen_test_support.h"
#include "chat/toolbar/dx_chat_bar_more_view.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/context.h"
#include "platform/photos/image_picker.h"
#include "platform/runtime/sandbox.h"
#include "platform/testing/small_disk.h"

namespace chatscreen {
namespace {

namespace fs = std::filesystem;
namespace photos = platform::photos;

class ChatScreenFullDiskTest : public ChatScreenTest {
protected:
    // The store's and the chat files' folders, each its own small disk.
    void SetUp() override {
        ChatScreenTest::SetUp();
        const auto& sandbox = platform::Sandbox::shared();
        storeDisk.emplace(2 * 1024 * 1024, fs::path(sandbox.libraryPath()) / "im");
        filesDisk.emplace(1024 * 1024, fs::path(sandbox.appDataPath()) / "chatbuffer");
    }
    void TearDown() override {
        ZVTools::setMainWindow(nullptr);
        ChatScreenTest::TearDown();
        filesDisk.reset();
        storeDisk.reset();
    }
    bool shows(const std::string& text) const {
        const auto texts = driver_->visibleTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::optional<platform::testing::SmallDisk> storeDisk, filesDisk;
};

TEST_F(ChatScreenFullDiskTest, ATextAPhotoAndAVoiceNoteNameTheFullDiskAndNoneGoesTillThereIsRoom) {
    auto& store = *storeDisk;
    auto& files = *filesDisk;
    ASSERT_TRUE(store.mounted()) << store.error();
    ASSERT_TRUE(files.mounted()) << files.error();
    openChat();
    ASSERT_TRUE(screen);
    // Hints show on the app's window, as on the phone.
    ZVTools::setMainWindow(std::static_pointer_cast<ui::Window>(driver_->window().shared_from_this()));
    ASSERT_TRUE(store.fill());
    ASSERT_TRUE(files.fill());
    const std::string notSent = "手机存储空间已满，消息没有发送";

    typeAndSend("空间满了");
    ASSERT_TRUE(settleUntil([&] { return shows(notSent); })) << "the full disk was not named for the text";
    auto text = lastRecord();
    ASSERT_TRUE(text && text->message);
    EXPECT_EQ(text->content, "空间满了");
    EXPECT_EQ(text->message->deliveryState, im::ImDeliveryState::Failed);
    auto* cell = cellOf(text);
    ASSERT_TRUE(cell && cell->retryButton);
    EXPECT_FALSE(cell->retryButton->isHidden());
    ASSERT_TRUE(settleUntil([&] { return !shows(notSent); }));

    // The album's picture cannot be written for sending.
    const std::size_t rows = screen->dataSource().size();
    ASSERT_TRUE(driver_->tap(bar().moreButton));
    driver_->settle();
    auto& panel = dynamic_cast<DXChatBarMoreView&>(*bar().moreView);
    ASSERT_TRUE(driver_->tap(panel.photoButton));
    driver_->settle();
    auto picker = photos::ImagePickerController::presentedPicker();
    ASSERT_TRUE(picker);
    platform::gfx::Context ctx({400, 300}, 1, true);
    ctx.fillAll(platform::Color::rgb255(40, 120, 220));
    picker->pick({photos::kMediaTypeImage, ctx.image(), nullptr});
    ASSERT_TRUE(settleUntil([&] { return shows(notSent); })) << "the full disk was not named for the photo";
    EXPECT_EQ(screen->dataSource().size(), rows);
    ASSERT_TRUE(settleUntil([&] { return !shows(notSent); }));

    // A voice note held two seconds cannot be recorded: not "too short".
    bar().styleChangeButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    auto& hold = *bar().recordButton;
    hold.sendActionsForControlEvents(ui::ControlEventTouchDown);
    driver_->settle();
    advance(2);
    hold.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    const std::string noRecording = "手机存储空间已满，无法录音";
    EXPECT_TRUE(settleUntil([&] { return shows(noRecording); })) << "the full disk was not named for the recording";
    EXPECT_FALSE(shows("录音时间太短"));
    writePicture("chat_screen_full_disk.png");
    ASSERT_TRUE(settleUntil([&] { return !shows(noRecording); }));
    EXPECT_TRUE(peerHeard->received.empty()) << "something went that the phone could not keep";

    // Room again: the failed text goes from its row.
    store.makeRoom();
    files.makeRoom();
    ASSERT_TRUE(driver_->tap(cellOf(text)->retryButton));
    ASSERT_TRUE(settleUntil([&] { return !peerHeard->received.empty(); })) << "the text did not go once there was room";
    EXPECT_EQ(peerHeard->received.back().bodies.at(0).text, "空间满了");
    EXPECT_TRUE(settleUntil([&] { return text->message->deliveryState == im::ImDeliveryState::Delivered; }));
    EXPECT_TRUE(im::ImClient::shared()->messageWithId(text->messageId()));
}

}  // namespace
}  // namespace chatscreen
