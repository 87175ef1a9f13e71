// Message rows: where the head, name, bubble and status go, the delivery
// state of sent messages (also on a reused row), the names over group
// messages, head pictures, the resend event, and a whole conversation drawn.
#include "chat/cells/tests/chat_rows_test_support.h"

#include "chat/bubbles/em_chat_audio_bubble_view.h"
#include "chat/bubbles/em_chat_text_bubble_view.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/pictures/chat_pictures.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/context.h"
#include "platform/runtime/json.h"
#include "platform/ui/controls.h"
#include "platform/widgets/remote_image.h"

namespace chatrows {
namespace {

using platform::Rect;

// A cell made and laid out as the table does it, 320 wide.
std::shared_ptr<EMChatViewCell> laidOut(const std::shared_ptr<MessageModel>& m,
                                        std::shared_ptr<EMChatViewCell> cell = nullptr) {
    // A given cell is first cleared with prepareForReuse, the way a table hands out a used row;
    // without one, a new cell is made under the identifier of the message's kind.
    if (!cell) cell = EMChatViewCell::initWithMessageModel(m, EMChatViewCell::cellIdentifierForMessageModel(*m));
    else cell->prepareForReuse();
    // The positions checked in these tests rest on the width of 320. A sent head, for instance,
    // starts at 320 - 5 - 40 = 275.
    cell->setFrame(Rect::make(0, 0, 320, EMChatViewCell::tableViewHeightForRow(*m)));
    cell->setMessageModel(m);
    cell->layoutIfNeeded();
    return cell;
}

TEST_F(ChatRowsTest, ASentRowShowsItsDeliveryStateBesideTheBubble) {
    auto m = text("出发了", true);
    m->message->deliveryState = im::ImDeliveryState::Delivering;
    auto cell = laidOut(m);
    const Rect bubble = cell->bubbleView->frame();
    EXPECT_EQ(cell->headImageView->frame(), Rect::make(275, 8, 40, 40));
    // The bubble ends 5 points before the head at 275, so a sent bubble grows to the left as its
    // text gets longer.
    EXPECT_EQ(bubble.maxX(), 270);
    EXPECT_EQ(bubble.y(), 8);
    EXPECT_TRUE(cell->nameLabel->isHidden());
    ASSERT_TRUE(cell->activityView);
    EXPECT_EQ(cell->activityView->frame().maxX(), bubble.x() - 5);
    EXPECT_EQ(cell->activityView->center().y, bubble.center().y);
    // The spinner and the resend button belong to one status view, which is shown or hidden as a
    // whole, so each state sets both the view and its parts.
    EXPECT_FALSE(cell->activityView->isHidden());
    EXPECT_TRUE(cell->activtiy->isAnimating());
    EXPECT_TRUE(cell->retryButton->isHidden());

    m->message->deliveryState = im::ImDeliveryState::Delivered;
    // The row does not watch the record. The delivery state is read again in layout, so asking for
    // a new layout is enough and the model need not be set again.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->activityView->isHidden());
    EXPECT_FALSE(cell->activtiy->isAnimating());

    m->message->deliveryState = im::ImDeliveryState::Failed;
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->activityView->isHidden());
    EXPECT_FALSE(cell->retryButton->isHidden());
    EXPECT_TRUE(cell->activtiy->isHidden());

    // Reused for a message in no state the row knows: nothing of the failure stays.
    auto unknown = text("草稿", true);
    // Without its message the record reports status 0, which is none of the three states above.
    // The cell still shows a failure at this point, so the row has to clear the status for unknown
    // states too.
    unknown->message.reset();
    ASSERT_EQ(unknown->status(), 0);
    laidOut(unknown, cell);
    EXPECT_TRUE(cell->activityView->isHidden());
    EXPECT_TRUE(cell->retryButton->isHidden());
    EXPECT_FALSE(cell->activtiy->isAnimating());

    // Received rows have no status at all.
    auto received = laidOut(text("收到", false));
    // These pointers are null on a received row and not just hidden views, so they must be checked
    // before use.
    EXPECT_FALSE(received->activityView);
    EXPECT_FALSE(received->retryButton);
    EXPECT_EQ(received->headImageView->frame(), Rect::make(5, 8, 40, 40));
    EXPECT_EQ(received->bubbleView->frame().origin, (platform::Point{50, 8}));
}

TEST_F(ChatRowsTest, TheResendButtonOfAFailedRowSendsTheRowItself) {
    auto failed = text("没发出去", true);
    failed->message->deliveryState = im::ImDeliveryState::Failed;
    // A string given to open becomes a time row, which puts the failed message in row 1.
    auto& screen = open({std::string("12:01"), failed});
    auto* cell = screen.cellAt(1);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::UiTestDriver::isVisible(cell->retryButton.get()));
    ASSERT_TRUE(driver().tap(cell->retryButton));
    ASSERT_EQ(screen.heard.size(), 1u);
    EXPECT_EQ(screen.heard[0].name, kResendButtonTapEventName);
    // This event carries the cell and not the message; the screen gets the record from the cell,
    // as the next line does.
    EXPECT_EQ(screen.heard[0].info.kShouldResendCell.get(), static_cast<ui::View*>(cell));
    EXPECT_EQ(dynamic_cast<EMChatViewCell&>(*screen.heard[0].info.kShouldResendCell).messageModel(), failed);
    // The time row: its text centred in grey.
    auto* time = screen.table->cellForRow({0, 0}).get();
    ASSERT_TRUE(time);
    EXPECT_EQ(time->reuseIdentifier(), "MessageCellTime");
    EXPECT_EQ(time->textLabel()->textAlignment, ui::TextAlignment::Center);
    EXPECT_EQ(ui::UiTestDriver::textOf(time->textLabel()), "12:01");
}

TEST_F(ChatRowsTest, GroupRowsNameTheSenderFromTheServersProfileFirst) {
    auto profile = std::make_shared<UserModel>();
    profile->userID = 10086;
    profile->nick = "跑者老王";
    // The cache is shared by the whole program. The profile has to be in it before the row is laid
    // out, because the name is looked up then.
    ZVCacheManager::shareCacheManager()->saveUserInfo(profile);

    auto fromKnown = text("集合", false, true);
    // The nick sent along with the message differs from the cached one, so the label shows which
    // of the two wins.
    fromKnown->message->ext = Json{{"chat_attr_user_nick", "冒充的名字"}};
    auto cell = laidOut(fromKnown);
    EXPECT_FALSE(cell->nameLabel->isHidden());
    EXPECT_EQ(ui::UiTestDriver::textOf(cell->nameLabel.get()), "跑者老王");
    EXPECT_EQ(cell->nameLabel->frame(), Rect::make(50, 8, 80, 25));
    // The name moves the bubble down by 30, from 8 to 38, which matches the 30 points added to the
    // row's height.
    EXPECT_EQ(cell->bubbleView->frame().origin, (platform::Point{50, 38}));

    struct NameCase {
        std::string username, nickName;
        Json ext;
        std::string shown;
    };
    // No profile is saved for 10010, so the nick in the message is used, and the user name when
    // that nick is empty or absent. The last case has the profile saved above, yet the nickname on
    // the record itself comes before it.
    const std::vector<NameCase> cases = {
        {"10010", "", Json{{"chat_attr_user_nick", "小李"}}, "小李"},
        {"10010", "", Json{{"chat_attr_user_nick", ""}}, "10010"},
        {"10010", "", Json::object(), "10010"},
        {"10086", "队长", Json::object(), "队长"},
    };
    for (const auto& c : cases) {
        auto m = text("好", false, true);
        m->username = c.username;
        m->nickName = c.nickName;
        m->message->ext = c.ext;
        EXPECT_EQ(EMChatViewCell::displayName(*m), c.shown) << c.ext.dump();
    }
    // No names over the user's own group messages, nor in a one-to-one chat.
    EXPECT_TRUE(laidOut(text("我到了", true, true))->nameLabel->isHidden());
    EXPECT_TRUE(laidOut(text("我到了", false, false))->nameLabel->isHidden());
}

TEST_F(ChatRowsTest, AReusedRowStartsFromThePlaceholderHead) {
    auto first = text("一", false);
    auto cell = laidOut(first);
    EXPECT_EQ(first->headImageURL, ZVTools::getUserSmallHeadImg(10086));
    EXPECT_EQ(platform::widgets::imageLoadUrl(*cell->headImageView), first->headImageURL);
    // As if the first sender's picture had come.
    cell->headImageView->image = platform::gfx::Image::filled({80, 80}, platform::Color::rgb255(250, 0, 0));

    auto second = text("二", false);
    // The user name is changed before the row is laid out, because the address of the head picture
    // is made from it when the message is shown.
    second->username = "10010";
    laidOut(second, cell);
    // If reuse did not put the placeholder back, the first sender's face would stand beside the
    // second sender's message until the new picture arrived.
    EXPECT_EQ(cell->headImageView->image, ChatPictures::named("chatListCellHead.png"));
    EXPECT_EQ(platform::widgets::imageLoadUrl(*cell->headImageView), ZVTools::getUserSmallHeadImg(10010));
}

// A picture to send: a sky over a green field.
std::shared_ptr<platform::gfx::Image> fieldPicture(platform::Size size) {
    // At scale 1 a point is one pixel. For 240 x 160 the sky is 96 high and the field 64, and the
    // sun is a circle 38.4 across, as both its sides come from the width.
    platform::gfx::Context ctx(size, 1);
    ctx.fillRect(Rect::make(0, 0, size.width, size.height * 0.6), platform::Color::rgb255(120, 180, 240));
    ctx.fillRect(Rect::make(0, size.height * 0.6, size.width, size.height * 0.4), platform::Color::rgb255(90, 170, 80));
    ctx.setFillColor(platform::Color::rgb255(255, 220, 80));
    ctx.fillEllipse(Rect::make(size.width * 0.7, size.height * 0.12, size.width * 0.16, size.width * 0.16));
    return ctx.image();
}

TEST_F(ChatRowsTest, AConversationOfEveryKindIsDrawn) {
    auto greeting = text("明天早上六点东门见，跑河边两圈 😊", false);
    auto reply = text("好的！路线发你 https://zelvo.example/route/42", true);
    auto photo = record(2, true);
    photo->size = {240, 160};
    photo->image = fieldPicture({240, 160});
    // This record gets a size but no picture, so the conversation also contains a bubble with the
    // failure picture.
    auto lost = record(2, false);
    lost->size = {120, 160};
    auto clip = record(3, false);
    clip->size = {160, 120};
    clip->thumbnailImage = fieldPicture({160, 120});
    auto place = record(4, false);
    place->address = "北京市朝阳区奥林匹克森林公园南门";
    auto heard = record(5, false);
    heard->time = 8;
    auto spoken = record(5, true);
    spoken->time = 23;
    auto sending = text("马上到", true, false, im::ImDeliveryState::Delivering);
    auto failed = text("路上堵车了", true, false, im::ImDeliveryState::Failed);
    auto groupLine = text("我也来！", false, true);
    groupLine->message->ext = Json{{"chat_attr_user_nick", "小李"}};
    auto& screen = open({std::string("昨天 21:40"), greeting, reply, photo, lost, clip, std::string("07:58"), place,
                         heard, spoken, sending, failed, groupLine});
    // Eleven messages and two time rows.
    EXPECT_EQ(screen.table->numberOfRows(0), 13);
    writePicture("chat_rows_conversation_top.png");
    // The content's height less the table's is the offset at which the last row touches the lower
    // edge. The settling after it lets the rows there be made before they are drawn.
    screen.table->setContentOffset({0, screen.table->contentSize().height - screen.table->height()});
    driver().settle();
    writePicture("chat_rows_conversation_bottom.png");
    // The time rows count as well, so the sent voice message is row 9. It is asked for after the
    // scroll, when the lower rows are on screen.
    auto* spokenCell = screen.cellAt(9);
    ASSERT_TRUE(spokenCell);
    EXPECT_EQ(ui::UiTestDriver::textOf(dynamic_cast<EMChatAudioBubbleView&>(*spokenCell->bubbleView).timeLabel.get()),
              "23'");
}

}  // namespace
}  // namespace chatrows
