// The message routes of the stand-in server with raw signed posts: private
// messages between two users (only the signed-in user sends and reads as
// themself), pages of a conversation, read receipts, and the inbox pages.
#include <gtest/gtest.h>

#include "platform/appserver/tests/server_support.h"

namespace {

// Sends private messages and reads conversations and inboxes through signed posts, then compares
// the JSON answers with the rows the server stored. Set-up gives two users a session apiece, and
// the tests pair a user id in the form with either user's token. An answer code of 0 means done
// and 1 means refused. Messages come from the send route, while inbox entries are put straight
// into the store, so their times are exact.
class MessageRoutesTest : public appservertest::ServerTest {
protected:
    // The base set-up has to run first, because the users and sessions are added through
    // appServer(). A failed ASSERT here keeps the test body from running without a token.
    void SetUp() override {
        ServerTest::SetUp();
        ann_ = appServer().addUser("Ann");
        lin_ = appServer().addUser("Lin");
        annToken_ = appServer().openSession(ann_);
        linToken_ = appServer().openSession(lin_);
        ASSERT_FALSE(annToken_.empty());
        ASSERT_FALSE(linToken_.empty());
    }
    // The sender's id and the token are separate arguments so that a test can make them disagree.
    Json send(std::int64_t from, std::int64_t to, const std::string& content, const std::string& token) {
        return post("/sport/send_message",
                    {{"from_user_id", std::to_string(from)}, {"to_user_id", std::to_string(to)}, {"content", content}},
                    token);
    }
    std::int64_t ann_ = 0, lin_ = 0;
    std::string annToken_, linToken_;
};

TEST_F(MessageRoutesTest, OnlyTheSignedInUserSendsAndReadsAsThemself) {
    struct Refused {
        const char* name;
        std::int64_t from, to;
        std::string content;
    } refused[] = {
        {"as another user", 0, 0, "hello"},  // from Lin with Ann's session
        {"to nobody", 0, 999999, "hello"},          {"to oneself", 0, -1, "hello"}, {"no text", 0, 0, ""},
        {"too long", 0, 0, std::string(2001, 'x')},
    };
    for (auto r : refused) {
        SCOPED_TRACE(r.name);
        const std::int64_t from = std::string(r.name) == "as another user" ? lin_ : ann_;
        const std::int64_t to = r.to == 0 ? lin_ : r.to == -1 ? ann_ : r.to;
        EXPECT_EQ(send(from, to, r.content, annToken_)["code"], 1);
    }
    EXPECT_TRUE(appServer().rows("private_messages").empty());

    // Even numbers come from Ann and odd ones from Lin, so they write six each and the last, m11,
    // is Lin's. Moving the clock a minute after each message keeps their order by time
    // unambiguous.
    for (int i = 0; i < 12; ++i) {
        const bool annWrites = i % 2 == 0;
        Json answer = annWrites ? send(ann_, lin_, "m" + std::to_string(i), annToken_)
                                : send(lin_, ann_, "m" + std::to_string(i), linToken_);
        ASSERT_EQ(answer["code"], 0) << answer.dump();
        advanceServerClock(60);
    }
    // Lin's page of the conversation, newest first, from the 2nd to the 5th.
    Json page = post("/sport/get_message",
                     {{"user_id", std::to_string(lin_)},
                      {"friend_user_id", std::to_string(ann_)},
                      {"strange_user_id", ""},
                      {"begin_cnt", "1"},
                      {"end_cnt", "5"}},
                     linToken_);
    ASSERT_EQ(page["code"], 0) << page.dump();
    // Positions count from 0 at the newest, and the end is left out: m11 is at 0, so 1 to 5 gives
    // m10, m9, m8 and m7. The total still counts all twelve.
    ASSERT_EQ(page["messages"].size(), 4u);
    EXPECT_EQ(page["messages"][0]["content"], "m10");
    EXPECT_EQ(page["messages"][3]["content"], "m7");
    EXPECT_EQ(page["messages"][0]["from_user_id"], ann_);
    EXPECT_EQ(page["total_cnt"], 12);
    // Nobody reads another's conversation.
    EXPECT_EQ(post("/sport/get_message", {{"user_id", std::to_string(ann_)}, {"friend_user_id", std::to_string(lin_)}},
                   linToken_)["code"],
              1);

    // Lin has read what Ann wrote; Ann cannot say so for Lin.
    EXPECT_EQ(post("/sport/read_message",
                   {{"from_user_id", std::to_string(ann_)}, {"to_user_id", std::to_string(lin_)}}, annToken_)["code"],
              1);
    Json read = post("/sport/read_message",
                     {{"from_user_id", std::to_string(ann_)}, {"to_user_id", std::to_string(lin_)}}, linToken_);
    // Ann's six are m0, m2 and so on up to m10. Lin's own six to Ann must stay unread, which the
    // row check below confirms.
    EXPECT_EQ(read["read"], 6);
    for (const Json& row : appServer().rows("private_messages"))
        EXPECT_EQ(row["is_read"], row["from_user_id"] == ann_ ? 1 : 0);
}

TEST_F(MessageRoutesTest, InboxPagesGoNewerAndOlderAndAreMarkedRead) {
    for (int i = 0; i < 25; ++i)
        appServer().addInboxMessage(ann_, {{"time", 1765000000 + i},
                                           {"title", "n" + std::to_string(i)},
                                           {"type", 1},
                                           {"url", "https://example.com/" + std::to_string(i)}});
    // This is newer than all of Ann's messages, so it would head her first page if inboxes were
    // mixed up.
    appServer().addInboxMessage(lin_, {{"time", 1765000100}, {"title", "Lin's"}});

    Json newer =
        post("/message/user_msgs", {{"user_id", std::to_string(ann_)}, {"ts", "0"}, {"direct", "1"}}, annToken_);
    ASSERT_EQ(newer["code"], 0) << newer.dump();
    // A page stops at 20 of the 25 and starts from the newest, n24, not from the message nearest
    // to ts.
    ASSERT_EQ(newer["msgs"].size(), 20u);
    EXPECT_TRUE(newer["has_more"]);
    EXPECT_EQ(newer["msgs"][0]["title"], "n24");
    EXPECT_EQ(newer["msgs"][0]["time"], 1765000024);
    EXPECT_EQ(newer["msgs"][0]["url"], "https://example.com/24");
    EXPECT_EQ(newer["msgs"][0]["has_open"], false);

    Json older = post("/message/user_msgs", {{"user_id", std::to_string(ann_)}, {"ts", "1765000005"}, {"direct", "-1"}},
                      annToken_);
    // The bound itself is left out: n5 has exactly the time 1765000005, so only n0 to n4 are
    // older. The request after it shows the same for newer messages, as n24 does not count as
    // newer than its own time.
    ASSERT_EQ(older["msgs"].size(), 5u);
    EXPECT_FALSE(older["has_more"]);
    EXPECT_EQ(older["msgs"][0]["title"], "n4");
    EXPECT_EQ(post("/message/user_msgs", {{"user_id", std::to_string(ann_)}, {"ts", "1765000024"}, {"direct", "1"}},
                   annToken_)["msgs"]
                  .size(),
              0u);
    // Another user's inbox is not Ann's to read.
    EXPECT_EQ(post("/message/user_msgs", {{"user_id", std::to_string(lin_)}, {"ts", "0"}, {"direct", "1"}},
                   annToken_)["code"],
              1);

    // With the same ts and direct the page above was empty, yet marking covers all 25, including
    // n24 whose time equals ts. Lin's row must keep status 0.
    EXPECT_EQ(post("/message/mark_msg_read", {{"user_id", std::to_string(ann_)}, {"ts", "1765000024"}, {"direct", "1"}},
                   annToken_)["read"],
              25);
    for (const Json& row : appServer().rows("user_msgs")) EXPECT_EQ(row["status"], row["user_id"] == ann_ ? 1 : 0);
}

}  // namespace
