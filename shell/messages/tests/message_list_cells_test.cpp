// The conversation-list cells: the new-friends and strangers row with its
// count, and a conversation row whose sender's nick comes from the server
// over the older request layer.
#include <gtest/gtest.h>

#include "foundation/util/time_conversion.h"
#include "shell/messages/tests/message_test_support.h"
#include "shell/messages/zv_message_list_cells.h"
#include "shell/messages/zv_message_pictures.h"

namespace {

// Takes the signed-in user and the partner, registered on the server as "Lin", from the base
// fixture.
class MessageListCellsTest : public MessageScreensTest {};

TEST_F(MessageListCellsTest, NewFriendsShowTheirCountStrangersOnlyTheTip) {
    struct Case {
        int type, count;
        const char* icon;
        // The cases sit on both sides of the limit: 99 is still written out, while 100 becomes
        // "99+". For strangers the label stays hidden and empty even with a count of 12.
        bool countShown;
        const char* countText;
    } cases[] = {
        {ZVOtherMessageTableViewCell::kNewFriends, 7, "icon_newfriend.png", true, "7"},
        {ZVOtherMessageTableViewCell::kNewFriends, 99, "icon_newfriend.png", true, "99"},
        {ZVOtherMessageTableViewCell::kNewFriends, 100, "icon_newfriend.png", true, "99+"},
        {ZVOtherMessageTableViewCell::kStrangers, 12, "icon_stranger.png", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ZVOtherMessageTableViewCell cell;
        cell.refreshUI("tip text", c.count, c.type);
        EXPECT_EQ(cell.tipLB->text(), "tip text");
        EXPECT_EQ(cell.headerIV->image, ZVMessagePictures::named(c.icon));
        EXPECT_DOUBLE_EQ(cell.headerIV->layer().cornerRadius, 5);
        EXPECT_EQ(!cell.cntLB->isHidden(), c.countShown);
        EXPECT_EQ(cell.cntLB->text(), c.countText);
    }
}

TEST_F(MessageListCellsTest, AConversationRowShowsTheTextTimeUnreadDotAndTheSendersNick) {
    // Both read states are tried: is_read 0 must leave the dot opaque, 1 must make it fully
    // transparent.
    for (int isRead : {0, 1}) {
        SCOPED_TRACE(isRead);
        auto cell = std::make_shared<ZVMessageTableViewCell>();
        auto model = ZVMessageModel::initWithDic(
            {{"is_read", isRead}, {"content", "see you"}, {"from_user_id", partner_}, {"time", 1765000000}});
        cell->refreshUIWithModel(*model);
        EXPECT_EQ(cell->contentLabel->text(), "see you");
        // The expected text comes from the same converter, not from a literal, so the check does
        // not depend on how the time is written.
        EXPECT_EQ(cell->timeLabel->text(), TimeConversion::conversionWithSecond(1765000000));
        EXPECT_DOUBLE_EQ(cell->numView->alpha(), isRead ? 0 : 1);
        EXPECT_EQ(cell->headerIV->image, ZVMessagePictures::named("default_avatar"));
        // The model carries just the sender's id, so the nick needs an answer from the server, and
        // the test runs the loop until it arrives. If it never does, the label's current text is
        // printed.
        EXPECT_TRUE(runUntilTrue([&] { return cell->nameLabel->text() == "Lin"; })) << cell->nameLabel->text();
    }
}

}  // namespace
