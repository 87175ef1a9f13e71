// The conversation list as the user reads it, with real people writing from
// their own phones through the IM server on loopback.
#include <algorithm>
#include <filesystem>
#include <regex>

#include "chat/im/zv_cache_manager.h"
#include "chat/list/chat_list_cell.h"
#include "chat/list/chat_list_view_controller.h"
#include "chat/list/em_search_display_controller.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/user/user_model.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

// Each test lets people write first and opens the list afterwards, then checks what the cells
// display and not the controller's data. Anything the first assertions need must therefore have
// arrived before open() is called.
class ChatListTest : public ChatPeopleTest {
protected:
    // Returns only after the driver has settled, so callers may read row counts and cells on the
    // next line without waiting.
    std::shared_ptr<ChatListViewController> open(ui::UiTestDriver& driver) {
        auto list = std::make_shared<ChatListViewController>();
        driver.openInNavigation(list);
        driver.settle();
        return list;
    }
    // What a row shows: name, digest, time, badge ("" when hidden).
    struct Shown {
        std::string name, digest, time, badge;
    };
    // A cell of another type comes back as "(no cell)" in the name, so a comparison fails with
    // readable text instead of a null pointer being used. Hidden labels read as "", which lets one
    // string comparison cover both a badge's number and its absence.
    static Shown shown(ChatListViewController& list, int row) {
        auto cell = std::dynamic_pointer_cast<ChatListCell>(list.tableView()->cellForRow(ui::IndexPath{0, row}));
        if (!cell) return {"(no cell)", "", "", ""};
        cell->layoutIfNeeded();
        auto text = [](ui::Label* l) { return ui::UiTestDriver::isVisible(l) ? ui::UiTestDriver::textOf(l) : ""; };
        return {text(cell->nameLabel()), text(cell->detailLabel()), text(cell->timeLabel()),
                text(cell->getUnreadLable())};
    }
    // The local time of day a message stamp reads as on this phone (+8 h).
    static std::string clockOf(std::int64_t ms) {
        // The offset goes in before the modulo so that hours past midnight wrap. For
        // 1'700'000'000'000 ms the seconds of the UTC day are 80000; plus 28800 and wrapped that
        // leaves 22400, which reads "06:13".
        const std::int64_t s = (ms / 1000 + 8 * 3600) % 86400;
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60));
        return text;
    }
    // Gives 0 when the store has no such conversation, which clockOf would turn into "08:00".
    std::int64_t latestStamp(const std::string& chatter, im::ImConversationType type) {
        auto row = im::ImClient::shared()->store()->conversation(chatter, type);
        return row ? row->latestTimestamp : 0;
    }
    // Waits until the display cache knows a person (the app fetches who writes).
    bool cached(const ChatPerson& p) {
        // The lookup key is the IM name, which is the user id in decimal, not the nick. The result
        // is false when the wait runs out, so callers assert it.
        return runUntil([&] { return ZVCacheManager::shareCacheManager()->getUserInfo(Json(p.name)) != nullptr; }, 10);
    }
};

TEST_F(ChatListTest, ConversationsShowNewestFirstWithNamesDigestsTimesAndUnreadCounts) {
    signInApp();
    auto bob = person("Bob");
    auto cai = person("蔡文");
    ASSERT_TRUE(bob && cai);
    sends(*bob, im::ImMessageBody::makeText("在吗"));
    sends(*bob, im::ImMessageBody::makeText("明早跑步 [):]"));
    // Sets the next message apart from Bob's two, so that the newest-first order expected below
    // does not hang on equal stamps.
    advance(60);
    sends(*cai, im::ImMessageBody::makeLocation(30.25, 120.16, "西湖"));
    // A group Bob runs: the message claims another sender name, the list
    // shows the one the server knows.
    std::optional<im::ImGroup> group;
    // The callback fills `group` later, so the wait after it must succeed before anything
    // dereferences it; an empty result fails that wait too.
    bob->client->asyncCreateGroup("晨跑团", "每天六点", {me}, "来", {}, [&](auto g, auto) { group = g; });
    ASSERT_TRUE(runUntil([&] { return group.has_value(); }));
    // Bob having the group does not mean the app is in it yet. The group message goes out only
    // once the app lists the group.
    ASSERT_TRUE(runUntil([&] {
        for (const auto& g : im::ImClient::shared()->groupList())
            if (g.groupId == group->groupId) return true;
        return false;
    })) << "the app did not join the group";
    advance(60);
    sends(*bob, im::ImMessageBody::makeText("集合了"), group->groupId, true, Json{{"chat_attr_user_nick", "冒名者"}});
    // Names come from data fetched after a message arrives. Waiting here keeps the single,
    // unrepeated checks below from running ahead of those fetches.
    ASSERT_TRUE(cached(*bob) && cached(*cai));
    ASSERT_TRUE(
        runUntil([&] { return ZVCacheManager::shareCacheManager()->getEMGroupInfo(group->groupId) != nullptr; }));

    ui::UiTestDriver driver;
    auto list = open(driver);
    ASSERT_EQ(list->tableView()->numberOfRows(0), 3);
    // Expected rows run opposite to the sending order. The group is titled with the second text
    // given at its creation, Bob's digest is his later message with the code [):] turned into
    // U+1F60A, and his badge counts both messages.
    const struct {
        std::string chatter;
        im::ImConversationType type;
        std::string name, digest, badge;
    } rows[] = {
        {group->groupId, im::ImConversationType::GroupChat, "每天六点", "Bob:集合了", "1"},
        {cai->name, im::ImConversationType::Chat, "蔡文", MSLocalizedString("message.location1"), "1"},
        {bob->name, im::ImConversationType::Chat, "Bob", "明早跑步 \xF0\x9F\x98\x8A", "2"},
    };
    for (int i = 0; i < 3; ++i) {
        const auto got = shown(*list, i);
        EXPECT_EQ(got.name, rows[i].name) << i;
        EXPECT_EQ(got.digest, rows[i].digest) << i;
        EXPECT_EQ(got.badge, rows[i].badge) << i;
        // The expected time is derived from the stored stamp, so the check holds at whatever time
        // the test runs.
        EXPECT_EQ(got.time, clockOf(latestStamp(rows[i].chatter, rows[i].type))) << i;
    }
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "chat_list.png";
    // Only drawing and writing the picture are asserted; its pixels are not compared with
    // anything.
    ASSERT_TRUE(platform::render::renderWindow(driver.window(), 2)->writePng(out));

    // A new message moves its conversation to the top and counts.
    advance(60);
    sends(*cai, im::ImMessageBody::makeText("好的"));
    // The message being stored does not mean the list has redrawn, hence the wait. Row 0 was the
    // group until now, so the condition cannot hold before the move; the badge goes from 1 to 2.
    ASSERT_TRUE(runUntil([&] { return shown(*list, 0).name == "蔡文"; }));
    EXPECT_EQ(shown(*list, 0).badge, "2");
    EXPECT_EQ(shown(*list, 0).digest, "好的");
}

// The same delete gesture is made twice, first with the store open and then after logging off, to
// show that the row follows the store's outcome and not the gesture.
TEST_F(ChatListTest, DeletingTakesTheConversationAwayOnlyWhenTheStoreRemovedIt) {
    signInApp();
    auto bob = person("Bob");
    auto cai = person("Cai");
    ASSERT_TRUE(bob && cai);
    sends(*bob, im::ImMessageBody::makeText("one"));
    sends(*cai, im::ImMessageBody::makeText("two"));
    ASSERT_TRUE(cached(*bob) && cached(*cai));
    ui::UiTestDriver driver;
    auto list = open(driver);
    ASSERT_EQ(list->tableView()->numberOfRows(0), 2);
    // The deletion below goes by position, so Bob has to be in row 1 first.
    ASSERT_EQ(shown(*list, 1).name, "Bob");

    ASSERT_TRUE(list->tableView()->userCommitEditing(ui::IndexPath{0, 1}));
    EXPECT_EQ(list->tableView()->numberOfRows(0), 1);
    EXPECT_EQ(shown(*list, 0).name, "Cai");
    auto client = im::ImClient::shared();
    EXPECT_FALSE(client->store()->conversation(bob->name, im::ImConversationType::Chat));
    EXPECT_TRUE(client->store()->messages(bob->name, im::ImConversationType::Chat, 10, 0).empty());
    // Rebuilding the rows would bring Bob back if only the list had dropped him and the store had
    // not.
    list->refreshDataSource();
    EXPECT_EQ(list->tableView()->numberOfRows(0), 1);

    // Signed off, the store is closed: the row stays and the user is told.
    client->logoff(false);
    // True here means that the table took the edit, not that anything was deleted: the row count
    // stays 1.
    ASSERT_TRUE(list->tableView()->userCommitEditing(ui::IndexPath{0, 0}));
    EXPECT_EQ(list->tableView()->numberOfRows(0), 1);
    ASSERT_TRUE(list->shortMsgLabel());
    EXPECT_EQ(ui::UiTestDriver::textOf(list->shortMsgLabel().get()), MSLocalizedString("chatList.deleteFailed"));
}

// Results are delivered some time after typing, so each search is checked by polling the names
// until they match exactly; an extra hit fails as surely as a missing one.
TEST_F(ChatListTest, TheSearchFindsAConversationByItsNameAndOpensNothingElse) {
    signInApp();
    auto bob = person("Bob");
    auto cai = person("蔡文");
    ASSERT_TRUE(bob && cai);
    sends(*bob, im::ImMessageBody::makeText("one"));
    sends(*cai, im::ImMessageBody::makeText("two"));
    ASSERT_TRUE(cached(*bob) && cached(*cai));
    ui::UiTestDriver driver;
    auto list = open(driver);
    auto& bar = *list->searchBar();
    ASSERT_TRUE(driver.type(bar.textField(), "蔡"));
    auto& search = *list->searchController();
    auto names = [&] {
        std::vector<std::string> out;
        // The rows are held as std::any. The cast to a reference throws if one is not a Row, so a
        // wrong type fails the test instead of being skipped.
        for (const auto& r : search.resultsSource)
            out.push_back(ChatListViewController::displayNameOf(std::any_cast<const ChatListViewController::Row&>(r)));
        return out;
    };
    ASSERT_TRUE(runUntil([&] { return names() == std::vector<std::string>{"蔡文"}; })) << names().size();
    // By id as well, whatever the case of the letters.
    bar.textField()->setText("");
    // What is typed is Bob's user id in digits, while the result is still displayed under his
    // nick.
    ASSERT_TRUE(driver.type(bar.textField(), bob->name));
    ASSERT_TRUE(runUntil([&] { return names() == std::vector<std::string>{"Bob"}; }));
    // Without a cell hook the results table would serve a plain BaseTableViewCell and this cast
    // would give null, so it also proves that the list supplies its own cells.
    auto cell =
        std::dynamic_pointer_cast<ChatListCell>(search.searchResultsTableView().cellForRow(ui::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), "Bob");
    EXPECT_TRUE(bar.tapCancel());
    EXPECT_EQ(bar.text(), "");
}

// Rows are reused as the list scrolls, and a reused row shows nothing of the
// row it showed before: badges, avatars and group mosaics follow their row.
TEST_F(ChatListTest, ReusedRowsShowOnlyTheirOwnConversation) {
    signInApp();
    auto client = im::ImClient::shared();
    for (int i = 0; i < 40; ++i) {
        const bool group = i % 3 == 0;
        // Every third conversation is a group with a "g" before its number: i = 3 gives "g100003",
        // i = 4 gives "100004".
        const std::string chatter = (group ? "g" : "") + std::to_string(100000 + i);
        auto c = client->conversationForChatter(
            chatter, group ? im::ImConversationType::GroupChat : im::ImConversationType::Chat);
        im::ImMessage m;
        m.from = group ? "100" : chatter;
        m.to = me;
        m.isGroup = group;
        // Even rows are read and odd ones unread, which is what the badge check below relies on.
        m.isRead = i % 2 == 0;
        // Stamps fall by one minute as i grows, from 40 minutes past the base at i = 0 to 1 minute
        // at i = 39. Newest first then puts conversation i in row i, so every expectation can be
        // computed from the row alone.
        m.timestamp = 1'700'000'000'000 + (40 - i) * 60'000;
        m.bodies = {im::ImMessageBody::makeText("message " + std::to_string(i))};
        ASSERT_TRUE(c->insertMessage(m));
        if (group) {
            ZVChatGroup g;
            g.groupId = chatter;
            g.groupDescription = "group " + std::to_string(i);
            // Groups cycle through one to four members: i = 0, 3, 6, 9 give 1, 4, 3, 2.
            g.members = std::vector<std::string>(static_cast<std::size_t>(1 + i % 4), "7");
            ZVCacheManager::shareCacheManager()->saveChatGroupInfo(g);
        }
    }
    ui::UiTestDriver driver;
    auto list = open(driver);
    auto& table = *list->tableView();
    ASSERT_EQ(table.numberOfRows(0), 40);
    // Collects the distinct cells met while scrolling, for the reuse limit at the end.
    std::set<const ui::TableViewCell*> made;
    for (int step = 0; step < 12; ++step) {
        for (const auto& ip : table.indexPathsForVisibleRows()) {
            auto cell = std::dynamic_pointer_cast<ChatListCell>(table.cellForRow(ip));
            ASSERT_TRUE(cell);
            made.insert(cell.get());
            cell->layoutIfNeeded();
            const int i = ip.row;
            const bool group = i % 3 == 0;
            EXPECT_EQ(cell->detailLabel()->text(), "message " + std::to_string(i));
            EXPECT_EQ(ui::UiTestDriver::isVisible(cell->getUnreadLable()), i % 2 == 1) << i;
            EXPECT_EQ(ui::UiTestDriver::isVisible(cell->chaterHeadView.get()), !group) << i;
            // Single chats count as 0 members, so both mosaic checks then demand hidden views. Row
            // 3 is an unread group of four and shows a badge and both views; row 4 is a read
            // single chat and shows only its own avatar.
            const int members = group ? 1 + i % 4 : 0;
            EXPECT_EQ(ui::UiTestDriver::isVisible(cell->groupMemberHeadViewOne.get()), members >= 1) << i;
            EXPECT_EQ(ui::UiTestDriver::isVisible(cell->groupMemberHeadViewFour.get()), members >= 4) << i;
        }
        // Moves 200 points a step, capped where the last row meets the table's bottom edge.
        table.setContentOffset({0, std::min(table.contentSize().height - table.height(), step * 200.0)});
        driver.settle();
    }
    // Forty rows must be served by at most 16 cells; otherwise the checks above could pass without
    // a cell ever being reused.
    EXPECT_LE(made.size(), 16u) << "rows were made, not reused";
}

}  // namespace
