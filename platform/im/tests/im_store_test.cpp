// The local message store: paging, conversations (a chatter and its kind),
// unread counts, removal, a reopened file and one of the former form.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/im/im_client.h"
#include "platform/im/im_store.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

// The direction decides most fields: an outgoing message is already read and still Delivering, so
// it counts as pending, while an incoming one is Delivered and unread, so it counts as unread.
// isGroup keeps its default here; groupMessage sets it.
ImMessage storedMessage(const std::string& id, const std::string& chatter, std::int64_t ts, bool outgoing) {
    ImMessage m;
    m.messageId = id;
    m.conversationChatter = chatter;
    m.from = outgoing ? "me" : chatter;
    m.to = outgoing ? chatter : "me";
    m.timestamp = ts;
    m.isSender = outgoing;
    m.isRead = outgoing;
    m.deliveryState = outgoing ? ImDeliveryState::Delivering : ImDeliveryState::Delivered;
    m.bodies = {ImMessageBody::makeText("m" + id)};
    return m;
}

class ImStoreTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        std::string error;
        ASSERT_TRUE(store.open((deviceRoot_ / "me" / "im.db").string(), error)) << error;
    }
    ImStore store;
};

TEST_F(ImStoreTest, PagesOldestFirstAndKeepsOneCopyPerId) {
    // Odd numbers are outgoing, which gives the 15 pending messages expected at the end.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(store.insert(storedMessage(std::to_string(i), "7", 1000 + i, i % 2)));
    // The copy carries the time 5000. Had it replaced the first one, "3" would be the newest
    // message and the checks for "29" below would fail.
    EXPECT_FALSE(store.insert(storedMessage("3", "7", 5000, false))) << "a second copy of an id is dropped";
    // A time of 0 sets no bound, so the page is the newest 20 of 30, ids 10 to 29, still listed
    // oldest first.
    auto last = store.messages("7", ImConversationType::Chat, 20, 0);
    ASSERT_EQ(last.size(), 20u);
    EXPECT_EQ(last.front().messageId, "10");
    EXPECT_EQ(last.back().messageId, "29");
    // The bound is the time of id 10, which is 1010, and it is exclusive: ids 0 to 9 with times
    // 1000 to 1009 come back, and 10 is not repeated.
    auto before = store.messages("7", ImConversationType::Chat, 20, last.front().timestamp);
    ASSERT_EQ(before.size(), 10u);
    EXPECT_EQ(before.front().messageId, "0");
    EXPECT_EQ(before.back().messageId, "9");
    EXPECT_EQ(store.latestMessage("7", ImConversationType::Chat)->messageId, "29");
    EXPECT_EQ(store.pendingOutgoing().size(), 15u);
}

// Messages that share a millisecond, three at a time, paged back 20 at a
// time from the oldest held: every one comes once, in the order of time and
// arrival (not of their ids), whatever page boundary cuts a millisecond.
TEST_F(ImStoreTest, PagingBackFromTheOldestHeldLosesNoneOfASharedMillisecond) {
    std::vector<ImMessage> all;
    for (int i = 0; i < 100; ++i) {
        char id[8];
        // 37 and 100 share no factor, so the 100 ids are all different, yet they jump about: m000,
        // m037, m074, m011 and so on.
        std::snprintf(id, sizeof id, "m%03d", (i * 37) % 100);  // ids not in arrival order
        // Integer division gives three messages to each millisecond from 5000 to 5032, and the
        // last message has 5033 to itself.
        all.push_back(storedMessage(id, "7", 5000 + i / 3, false));
    }
    ASSERT_EQ(store.insertAll(all), 100);
    // This page holds messages 80 to 99. Message 80 has the time 5026, and so have 78 and 79,
    // which are not in the page: a bound on time alone would lose these two.
    std::vector<ImMessage> shown = store.messages("7", ImConversationType::Chat, 20, 0);
    ASSERT_EQ(shown.size(), 20u);
    while (true) {
        // The id of the oldest message shown goes with its time, so the store can tell which
        // messages of that same millisecond are still to come.
        const auto page =
            store.messages("7", ImConversationType::Chat, 20, shown.front().timestamp, shown.front().messageId);
        // Four more pages of 20 follow the first, then an empty one ends the loop. A cursor that
        // failed to move on would keep it running.
        if (page.empty()) break;
        EXPECT_LE(page.size(), 20u);
        // Each page is older than what is shown and ordered oldest first, so putting it in front
        // keeps the whole list in order.
        shown.insert(shown.begin(), page.begin(), page.end());
    }
    ASSERT_EQ(shown.size(), 100u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& b = shown[i];
        EXPECT_EQ(b.messageId, all[i].messageId) << "not in the order of their time and arrival";
    }
    EXPECT_EQ(store.latestMessage("7", ImConversationType::Chat)->messageId, shown.back().messageId);
    EXPECT_EQ(store.conversationsWithLatest().front().latest->messageId, shown.back().messageId);
}

TEST_F(ImStoreTest, ConversationsCountUnreadAndGoWithTheirMessages) {
    store.insert(storedMessage("a1", "7", 100, false));
    store.insert(storedMessage("a2", "7", 200, false));
    store.insert(storedMessage("b1", "8", 300, false));
    store.insert(storedMessage("b2", "8", 400, true));
    // Makes a conversation with no message at all, which must still be listed, after those that
    // have one.
    store.ensureConversation("g1", ImConversationType::GroupChat);
    auto list = store.conversations();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].chatter, "8") << "the newest first";
    EXPECT_EQ(list[1].chatter, "7");
    EXPECT_EQ(list[2].type, ImConversationType::GroupChat);
    auto withLatest = store.conversationsWithLatest();
    ASSERT_EQ(withLatest.size(), 3u);
    EXPECT_EQ(withLatest[0].latest->messageId, "b2");
    EXPECT_EQ(withLatest[1].latest->messageId, "a2");
    EXPECT_FALSE(withLatest[2].latest) << "a conversation without messages";
    EXPECT_EQ(withLatest[1].unreadCount, 2);
    EXPECT_EQ(store.unreadCount("7", ImConversationType::Chat), 2);
    EXPECT_EQ(store.unreadCount("8", ImConversationType::Chat), 1) << "what we sent is never unread";
    // Two from "7" and one from "8"; the empty group adds nothing.
    EXPECT_EQ(store.totalUnreadCount(), 3);
    store.markRead("a1");
    EXPECT_EQ(store.unreadCount("7", ImConversationType::Chat), 1);
    store.markAllRead("7", ImConversationType::Chat, true);
    // What remains is b1, the one unread message of "8".
    EXPECT_EQ(store.totalUnreadCount(), 1);
    // b1 is still unread, so removing it has to lower the count of its conversation as well.
    EXPECT_TRUE(store.removeMessage("8", ImConversationType::Chat, "b1"));
    EXPECT_EQ(store.unreadCount("8", ImConversationType::Chat), 0);
    // The last argument decides about the messages: with true a2 goes too, with false b2 outlives
    // its conversation and can still be found by its id.
    EXPECT_TRUE(store.removeConversation("7", ImConversationType::Chat, true));
    EXPECT_FALSE(store.message("a2"));
    EXPECT_TRUE(store.removeConversation("8", ImConversationType::Chat, false));
    EXPECT_TRUE(store.message("b2")) << "kept when only the conversation goes";
}

// Marking a chat read writes only the incoming messages still unread; what
// was read, or sent, is left alone, and the count follows every step.
TEST_F(ImStoreTest, MarkingAChatReadChangesOnlyItsUnreadIncomingMessages) {
    // Even numbers are incoming, so c0, c2, c4, c6 and c8 are the five that marking may touch; the
    // odd ones were sent.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(store.insert(storedMessage("c" + std::to_string(i), "7", 100 + i, i % 2)));
    ASSERT_TRUE(store.insert(storedMessage("other", "8", 100, false)));
    // One of the five is read beforehand, so the first step below has only four left to change.
    ASSERT_TRUE(store.markRead("c0"));
    // One call of markAllRead: the mark to set, the number of messages it must report as changed,
    // and the unread count after it.
    struct Step {
        bool read;
        int changed;
        int unread;
    };
    // The first step changes 4 because c0 is read already, and its repeat changes none. Marking
    // unread then takes in c0 too and changes 5, its repeat none, and the last step turns all 5
    // back.
    for (const Step& step :
         {Step{true, 4, 0}, Step{true, 0, 0}, Step{false, 5, 5}, Step{false, 0, 5}, Step{true, 5, 0}}) {
        EXPECT_EQ(store.markAllRead("7", ImConversationType::Chat, step.read), step.changed)
            << "marking " << (step.read ? "read" : "unread");
        EXPECT_EQ(store.unreadCount("7", ImConversationType::Chat), step.unread);
        EXPECT_EQ(store.unreadCount("8", ImConversationType::Chat), 1) << "another chat is left alone";
    }
    // The odd ids are the sent ones, stored as read from the start.
    for (int i = 1; i < 10; i += 2) EXPECT_TRUE(store.message("c" + std::to_string(i))->isRead) << "sent ones stay";
}

TEST_F(ImStoreTest, AReopenedStoreHasEverythingAndADamagedOneIsKeptAside) {
    ImMessage m = storedMessage("x", "7", 100, true);
    // Nested values and text outside ASCII, so the way through the file is checked for both.
    m.ext = {{"em_apns_ext", {{"em_push_title", "跑步"}}}};
    m.bodies = {ImMessageBody::makeLocation(30.25, 120.5, "西湖")};
    store.insert(m);
    const std::string path = store.path();
    store.close();
    std::string error;
    ImStore again;
    ASSERT_TRUE(again.open(path, error)) << error;
    auto back = again.message("x");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ext["em_apns_ext"]["em_push_title"], "跑步");
    EXPECT_EQ(back->bodies[0].address, "西湖");
    // Closing does not settle a message that was on its way: it comes back as still being
    // delivered.
    EXPECT_EQ(back->deliveryState, ImDeliveryState::Delivering);
    again.close();

    const std::string junk = (deviceRoot_ / "junk.db").string();
    {
        // An SQLite file starts with a fixed header, which this text lacks, so it cannot be opened
        // as a database.
        std::FILE* f = std::fopen(junk.c_str(), "wb");
        std::fputs("not a database at all, just text", f);
        std::fclose(f);
    }
    ImStore damaged;
    // Opening still succeeds: the unusable file is renamed with the suffix .damaged, and an empty
    // store takes its place under the old path, ready for the insert below.
    ASSERT_TRUE(damaged.open(junk, error)) << error;
    EXPECT_EQ(damaged.movedAside(), junk + ".damaged");
    EXPECT_TRUE(damaged.insert(storedMessage("y", "7", 100, false)));
    std::FILE* kept = std::fopen((junk + ".damaged").c_str(), "rb");
    ASSERT_TRUE(kept) << "the damaged file is kept";
    // Eight zero bytes of which at most seven are filled, so the text always ends in a zero for
    // the comparison below.
    char head[8] = {};
    EXPECT_EQ(std::fread(head, 1, 7, kept), 7u);
    std::fclose(kept);
    EXPECT_STREQ(head, "not a d");
}

// The store's files are readable by the app alone, and one an older run left
// open to others is closed again at the next open.
TEST_F(ImStoreTest, TheStoresFilesAreTheAppsAlone) {
    // In WAL mode SQLite creates the -wal and -shm files once the database is used, so a write
    // comes before their modes are looked at.
    ASSERT_TRUE(store.insert(storedMessage("1", "7", 1000, false)));
    const auto db = deviceRoot_ / "me" / "im.db";
    auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        // 01000 lies outside the 0777 mask, so a file that is missing can never match an expected
        // mode.
        return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000u;
    };
    EXPECT_EQ(mode(db.parent_path()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(db.string() + suffix), 0600u) << suffix;
    for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((db.string() + suffix).c_str(), 0644);
    // SQLite normally removes -wal and -shm when the last connection closes and makes them anew
    // later. The main file keeps its loosened 0644, so that is the one open has to tighten again.
    store.close();
    std::string error;
    ASSERT_TRUE(store.open(db.string(), error)) << error;
    EXPECT_TRUE(store.message("1"));
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(db.string() + suffix), 0600u) << suffix;
}

// Starts from a chat message and changes what differs in a group: the receiver is the group in
// both directions, and the one who spoke is a member, 10003, or "me". The chatter stays the
// group's name, so only isGroup tells the message from one of a user with that name.
ImMessage groupMessage(const std::string& id, const std::string& group, std::int64_t ts, bool outgoing) {
    ImMessage m = storedMessage(id, group, ts, outgoing);
    m.isGroup = true;
    m.from = outgoing ? "me" : "10003";
    m.to = group;
    m.groupSenderName = m.from;
    return m;
}

// Keeps the order of the list, so comparing the ids checks the order as well as the content.
std::vector<std::string> idsOf(const std::vector<ImMessage>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.messageId);
    return out;
}

// User 10002 writes to us, and a group named "10002" talks too: two
// conversations, each with its own messages, pages, counts, read marks and
// removal, as the chat screen's conversation objects see them.
TEST_F(ImStoreTest, AUserAndAGroupOfTheSameNameAreTwoConversations) {
    auto shared = std::make_shared<ImStore>();
    std::string error;
    ASSERT_TRUE(shared->open((deviceRoot_ / "u" / "im.db").string(), error)) << error;
    // Both objects work on one store under one chatter name; the type is all that separates them.
    ImConversation chat(shared, "10002", ImConversationType::Chat);
    ImConversation group(shared, "10002", ImConversationType::GroupChat);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(shared->insert(storedMessage("c" + std::to_string(i), "10002", 100 + i, false)));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(shared->insert(groupMessage("g" + std::to_string(i), "10002", 200 + i, false)));
    // Inserted through the conversation object instead of the store. It is outgoing and thus read,
    // so it becomes the group's latest message while the unread count stays at 4.
    ASSERT_TRUE(group.insertMessage(groupMessage("g4", "10002", 300, true)));
    // Has the same time as c0 but arrives last, so the order by time and then arrival is c0, c3,
    // c1, c2, and c2 with 102 stays the latest.
    ASSERT_TRUE(shared->insert(storedMessage("c3", "10002", 100, false))) << "a chat message of the groups' time";

    const auto rows = shared->conversationsWithLatest();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].type, ImConversationType::GroupChat) << "the newest first";
    EXPECT_EQ(rows[0].latest->messageId, "g4");
    EXPECT_EQ(rows[0].unreadCount, 4);
    EXPECT_EQ(rows[1].type, ImConversationType::Chat);
    EXPECT_EQ(rows[1].latest->messageId, "c2");
    EXPECT_EQ(rows[1].unreadCount, 4);
    EXPECT_EQ(chat.latestMessage()->messageId, "c2");
    EXPECT_EQ(group.latestMessage()->messageId, "g4");

    // Pages of two, each walked back from its own oldest shown message.
    auto pageOf = [](const ImConversation& c) {
        std::vector<std::string> all;
        auto page = c.loadNumbersOfMessages(2, 0);
        while (!page.empty()) {
            auto ids = idsOf(page);
            all.insert(all.begin(), ids.begin(), ids.end());
            // For the chat the pages are c1 and c2, then c0 and c3, then an empty one. The call
            // finishes before its result replaces page, so the arguments taken from the old page
            // are valid while it runs.
            page = c.loadNumbersOfMessages(2, page.front().timestamp, page.front().messageId);
        }
        return all;
    };
    EXPECT_EQ(pageOf(chat), (std::vector<std::string>{"c0", "c3", "c1", "c2"}));
    EXPECT_EQ(pageOf(group), (std::vector<std::string>{"g0", "g1", "g2", "g3", "g4"}));
    EXPECT_EQ(chat.loadNumbersOfMessages(10, 200, "g0").size(), 4u) << "another kind's cursor bounds nothing";

    EXPECT_TRUE(chat.markAllMessagesAsRead(true));
    EXPECT_EQ(chat.unreadMessagesCount(), 0);
    EXPECT_EQ(group.unreadMessagesCount(), 4) << "the group's stay unread";
    // A message is looked for only in the object's own conversation. The refusal must also leave
    // g0 unread, as the count of 3 after the group's own call shows.
    EXPECT_FALSE(chat.markMessageWithId("g0", true)) << "a message of the other conversation";
    EXPECT_TRUE(group.markMessageWithId("g0", true));
    // g1, g2 and g3 are left; g0 has just been read and g4 was sent.
    EXPECT_EQ(group.unreadMessagesCount(), 3);
    EXPECT_EQ(shared->totalUnreadCount(), 3);

    chat.setExt({{"top", true}});
    EXPECT_EQ(group.ext(), Json::object()) << "each keeps its own extension";
    EXPECT_FALSE(chat.removeMessage("g1")) << "a message of the other conversation";
    EXPECT_TRUE(shared->message("g1"));
    EXPECT_TRUE(group.removeMessage("g1"));
    // g1 was unread, so removing it lowers the count from 3 to 2.
    EXPECT_EQ(group.unreadMessagesCount(), 2);

    // Takes the group's messages along and leaves the chat of the same name with its messages and
    // extension.
    ASSERT_TRUE(shared->removeConversation("10002", ImConversationType::GroupChat, true));
    EXPECT_FALSE(shared->message("g2"));
    EXPECT_EQ(shared->conversations().size(), 1u);
    EXPECT_EQ(idsOf(chat.loadNumbersOfMessages(10, 0)), (std::vector<std::string>{"c0", "c3", "c1", "c2"}));
    EXPECT_EQ(chat.ext()["top"], true);
    // A new message brings the removed group conversation back, so there is something of the other
    // kind that clearing the chat must not reach.
    ASSERT_TRUE(shared->insert(groupMessage("g5", "10002", 400, false)));
    chat.removeAllMessages();
    EXPECT_EQ(idsOf(group.loadNumbersOfMessages(10, 0)), (std::vector<std::string>{"g5"}));
    EXPECT_EQ(group.unreadMessagesCount(), 1);
}

// A store written before conversations had a kind: one row per chatter, so
// the group "10002" and user 10002 shared the user's row and its counts.
// Opened now, every message is kept and each conversation takes the kind of
// its messages, with its own unread count; the row's extension stays.
TEST_F(ImStoreTest, AStoreOfTheFormerFormOpensWithEveryMessageInTheConversationOfItsKind) {
    const std::string path = (deviceRoot_ / "former" / "im.db").string();
    // sqlite3_open makes the file but not the directories above it.
    std::filesystem::create_directories(deviceRoot_ / "former");
    {
        // The file is written through SQLite directly, so that it has the old tables and not those
        // ImStore would make.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // With chatter as the only key, the row for 10002 mixes two kinds: its 3 unread are c1 and
        // c3 from the user plus r1 from the group, and its latest time 300 is that of r1. c2 was
        // sent, g7 has a single message that is read, and 8 has a row but no messages.
        const char* former =
            "PRAGMA journal_mode=WAL;"
            "CREATE TABLE messages("
            " id TEXT PRIMARY KEY, chatter TEXT NOT NULL, is_group INTEGER NOT NULL, sender TEXT, receiver TEXT,"
            " group_sender TEXT, ts INTEGER NOT NULL, state INTEGER NOT NULL, outgoing INTEGER NOT NULL,"
            " is_read INTEGER NOT NULL, read_acked INTEGER NOT NULL, delivered_acked INTEGER NOT NULL,"
            " encrypted INTEGER NOT NULL, bodies TEXT NOT NULL, ext TEXT NOT NULL);"
            "CREATE INDEX messages_by_chatter ON messages(chatter, ts);"
            "CREATE INDEX messages_pending ON messages(state, outgoing);"
            "CREATE INDEX messages_unread ON messages(chatter) WHERE outgoing = 0 AND is_read = 0;"
            "CREATE TABLE conversations("
            " chatter TEXT PRIMARY KEY, type INTEGER NOT NULL, unread INTEGER NOT NULL DEFAULT 0,"
            " latest INTEGER NOT NULL DEFAULT 0, ext TEXT NOT NULL DEFAULT '{}');"
            "CREATE INDEX conversations_by_latest ON conversations(latest);"
            "CREATE TABLE account_values(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO account_values VALUES ('groups', '[\"10002\"]');"
            "INSERT INTO conversations VALUES ('10002', 0, 3, 300, '{\"top\":true}');"
            "INSERT INTO conversations VALUES ('g7', 1, 0, 50, '{}');"
            "INSERT INTO conversations VALUES ('8', 0, 0, 0, '{\"draft\":\"hi\"}');"
            "INSERT INTO messages VALUES ('c1', '10002', 0, '10002', 'me', '', 100, 2, 0, 0, 0, 0, 0,"
            " '[{\"type\":1,\"text\":\"morning\"}]', '{}');"
            "INSERT INTO messages VALUES ('c2', '10002', 0, 'me', '10002', '', 110, 2, 1, 1, 0, 0, 0,"
            " '[{\"type\":1,\"text\":\"run?\"}]', '{}');"
            "INSERT INTO messages VALUES ('c3', '10002', 0, '10002', 'me', '', 120, 2, 0, 0, 0, 0, 0,"
            " '[{\"type\":1,\"text\":\"yes\"}]', '{}');"
            "INSERT INTO messages VALUES ('r1', '10002', 1, '10003', '10002', '10003', 300, 2, 0, 0, 0, 0, 0,"
            " '[{\"type\":1,\"text\":\"posing\"}]', '{}');"
            "INSERT INTO messages VALUES ('g1', 'g7', 1, '10004', 'g7', '10004', 50, 2, 0, 1, 0, 0, 0,"
            " '[{\"type\":1,\"text\":\"hello\"}]', '{}');";
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(db, former, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        // Closed before the store opens the same file, so no second connection is in its way.
        sqlite3_close(db);
    }
    ImStore former;
    std::string error;
    ASSERT_TRUE(former.open(path, error)) << error;
    EXPECT_EQ(former.movedAside(), "");
    EXPECT_EQ(former.value("groups"), "[\"10002\"]");
    for (const char* id : {"c1", "c2", "c3", "r1", "g1"}) EXPECT_TRUE(former.message(id)) << id;
    auto chat = former.conversation("10002", ImConversationType::Chat);
    ASSERT_TRUE(chat);
    // Counted from the messages of this kind, c1 and c3, instead of taken from the old row, whose
    // 3 included r1.
    EXPECT_EQ(chat->unreadCount, 2);
    // The time of c3; the 300 of the old row belonged to the group's r1.
    EXPECT_EQ(chat->latestTimestamp, 120);
    // The old row was of type 0, so its extension goes to the chat.
    EXPECT_EQ(chat->ext["top"], true);
    // The old file had no row for this group; the conversation comes from r1 alone.
    const auto room = former.conversation("10002", ImConversationType::GroupChat);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->unreadCount, 1);
    EXPECT_EQ(room->latestTimestamp, 300);
    EXPECT_EQ(idsOf(former.messages("10002", ImConversationType::Chat, 10, 0)),
              (std::vector<std::string>{"c1", "c2", "c3"}));
    EXPECT_EQ(idsOf(former.messages("10002", ImConversationType::GroupChat, 10, 0)), (std::vector<std::string>{"r1"}));
    EXPECT_EQ(idsOf(former.messages("g7", ImConversationType::GroupChat, 10, 0)), (std::vector<std::string>{"g1"}));
    // With no messages to tell the kind, the conversation keeps the type and the extension its row
    // had.
    EXPECT_EQ(former.conversation("8", ImConversationType::Chat)->ext["draft"], "hi") << "a row without messages";
    // The chat and the group named 10002, the group g7 and the chat 8.
    EXPECT_EQ(former.conversations().size(), 4u);
    // Two in the chat and one in the group of that name; g7 and 8 have none.
    EXPECT_EQ(former.totalUnreadCount(), 3);
    // Only r1 changes, and the chat under the same name keeps its 2.
    EXPECT_EQ(former.markAllRead("10002", ImConversationType::GroupChat, true), 1);
    EXPECT_EQ(former.conversation("10002", ImConversationType::Chat)->unreadCount, 2);
    // An unread message added after the change of form, so the second opening has something that a
    // repeated conversion could get wrong.
    ASSERT_TRUE(former.insert(storedMessage("c4", "10002", 130, false)));
    former.close();

    // Opened again, it is of the new form already: nothing is taken again.
    ImStore again;
    ASSERT_TRUE(again.open(path, error)) << error;
    chat = again.conversation("10002", ImConversationType::Chat);
    ASSERT_TRUE(chat);
    // c1 and c3 as before, plus c4.
    EXPECT_EQ(chat->unreadCount, 3);
    EXPECT_EQ(chat->ext["top"], true);
    // r1 was marked read before closing and must stay so.
    EXPECT_EQ(again.unreadCount("10002", ImConversationType::GroupChat), 0);
    EXPECT_EQ(again.conversations().size(), 4u);
    EXPECT_EQ(idsOf(again.messages("10002", ImConversationType::Chat, 10, 0)),
              (std::vector<std::string>{"c1", "c2", "c3", "c4"}));
}

}  // namespace
}  // namespace platform::im
