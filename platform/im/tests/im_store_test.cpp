// The local message store: paging, conversations, unread counts, removal and
// a reopened file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/im/im_store.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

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
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(store.insert(storedMessage(std::to_string(i), "7", 1000 + i, i % 2)));
    EXPECT_FALSE(store.insert(storedMessage("3", "7", 5000, false))) << "a second copy of an id is dropped";
    auto last = store.messages("7", 20, 0);
    ASSERT_EQ(last.size(), 20u);
    EXPECT_EQ(last.front().messageId, "10");
    EXPECT_EQ(last.back().messageId, "29");
    auto before = store.messages("7", 20, last.front().timestamp);
    ASSERT_EQ(before.size(), 10u);
    EXPECT_EQ(before.front().messageId, "0");
    EXPECT_EQ(before.back().messageId, "9");
    EXPECT_EQ(store.latestMessage("7")->messageId, "29");
    EXPECT_EQ(store.pendingOutgoing().size(), 15u);
}

// Messages that share a millisecond, three at a time, paged back 20 at a
// time from the oldest held: every one comes once, in the order of time and
// arrival (not of their ids), whatever page boundary cuts a millisecond.
TEST_F(ImStoreTest, PagingBackFromTheOldestHeldLosesNoneOfASharedMillisecond) {
    std::vector<ImMessage> all;
    for (int i = 0; i < 100; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "m%03d", (i * 37) % 100);  // ids not in arrival order
        all.push_back(storedMessage(id, "7", 5000 + i / 3, false));
    }
    ASSERT_EQ(store.insertAll(all), 100);
    std::vector<ImMessage> shown = store.messages("7", 20, 0);
    ASSERT_EQ(shown.size(), 20u);
    while (true) {
        const auto page = store.messages("7", 20, shown.front().timestamp, shown.front().messageId);
        if (page.empty()) break;
        EXPECT_LE(page.size(), 20u);
        shown.insert(shown.begin(), page.begin(), page.end());
    }
    ASSERT_EQ(shown.size(), 100u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& b = shown[i];
        EXPECT_EQ(b.messageId, all[i].messageId) << "not in the order of their time and arrival";
    }
    EXPECT_EQ(store.latestMessage("7")->messageId, shown.back().messageId);
    EXPECT_EQ(store.conversationsWithLatest().front().latest->messageId, shown.back().messageId);
}

TEST_F(ImStoreTest, ConversationsCountUnreadAndGoWithTheirMessages) {
    store.insert(storedMessage("a1", "7", 100, false));
    store.insert(storedMessage("a2", "7", 200, false));
    store.insert(storedMessage("b1", "8", 300, false));
    store.insert(storedMessage("b2", "8", 400, true));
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
    EXPECT_EQ(store.unreadCount("7"), 2);
    EXPECT_EQ(store.unreadCount("8"), 1) << "what we sent is never unread";
    EXPECT_EQ(store.totalUnreadCount(), 3);
    store.markRead("a1");
    EXPECT_EQ(store.unreadCount("7"), 1);
    store.markAllRead("7", true);
    EXPECT_EQ(store.totalUnreadCount(), 1);
    EXPECT_TRUE(store.removeMessage("8", "b1"));
    EXPECT_EQ(store.unreadCount("8"), 0);
    EXPECT_TRUE(store.removeConversation("7", true));
    EXPECT_FALSE(store.message("a2"));
    EXPECT_TRUE(store.removeConversation("8", false));
    EXPECT_TRUE(store.message("b2")) << "kept when only the conversation goes";
}

// Marking a chat read writes only the incoming messages still unread; what
// was read, or sent, is left alone, and the count follows every step.
TEST_F(ImStoreTest, MarkingAChatReadChangesOnlyItsUnreadIncomingMessages) {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(store.insert(storedMessage("c" + std::to_string(i), "7", 100 + i, i % 2)));
    ASSERT_TRUE(store.insert(storedMessage("other", "8", 100, false)));
    ASSERT_TRUE(store.markRead("c0"));
    struct Step {
        bool read;
        int changed;
        int unread;
    };
    for (const Step& step : {Step{true, 4, 0}, Step{true, 0, 0}, Step{false, 5, 5}, Step{false, 0, 5},
                             Step{true, 5, 0}}) {
        EXPECT_EQ(store.markAllRead("7", step.read), step.changed) << "marking " << (step.read ? "read" : "unread");
        EXPECT_EQ(store.unreadCount("7"), step.unread);
        EXPECT_EQ(store.unreadCount("8"), 1) << "another chat is left alone";
    }
    for (int i = 1; i < 10; i += 2) EXPECT_TRUE(store.message("c" + std::to_string(i))->isRead) << "sent ones stay";
}

TEST_F(ImStoreTest, AReopenedStoreHasEverythingAndADamagedOneIsKeptAside) {
    ImMessage m = storedMessage("x", "7", 100, true);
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
    EXPECT_EQ(back->deliveryState, ImDeliveryState::Delivering);
    again.close();

    const std::string junk = (deviceRoot_ / "junk.db").string();
    { std::FILE* f = std::fopen(junk.c_str(), "wb"); std::fputs("not a database at all, just text", f); std::fclose(f); }
    ImStore damaged;
    ASSERT_TRUE(damaged.open(junk, error)) << error;
    EXPECT_EQ(damaged.movedAside(), junk + ".damaged");
    EXPECT_TRUE(damaged.insert(storedMessage("y", "7", 100, false)));
    std::FILE* kept = std::fopen((junk + ".damaged").c_str(), "rb");
    ASSERT_TRUE(kept) << "the damaged file is kept";
    char head[8] = {};
    EXPECT_EQ(std::fread(head, 1, 7, kept), 7u);
    std::fclose(kept);
    EXPECT_STREQ(head, "not a d");
}

// The store's files are readable by the app alone, and one an older run left
// open to others is closed again at the next open.
TEST_F(ImStoreTest, TheStoresFilesAreTheAppsAlone) {
    ASSERT_TRUE(store.insert(storedMessage("1", "7", 1000, false)));
    const auto db = deviceRoot_ / "me" / "im.db";
    auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000u;
    };
    EXPECT_EQ(mode(db.parent_path()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(db.string() + suffix), 0600u) << suffix;
    for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((db.string() + suffix).c_str(), 0644);
    store.close();
    std::string error;
    ASSERT_TRUE(store.open(db.string(), error)) << error;
    EXPECT_TRUE(store.message("1"));
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(db.string() + suffix), 0600u) << suffix;
}

}  // namespace
}  // namespace platform::im
