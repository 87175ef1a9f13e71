// The inbox through the user hub's manager against the stand-in server:
// sync and older messages, the merge, the saved part, the unread count,
// marking read, and the inbox following the signed-in user.
#include <gtest/gtest.h>

#include "api/kit/ms_base_result.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/json/ms_json_kit.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ms_preference.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"
#include "shell/inbox/zv_user_msg_mgr.h"

namespace {

using platform::NotificationRecorder;
using platform::testing::Answer;

constexpr const char* kMsgsPath = "/message/user_msgs";
constexpr const char* kMarkPath = "/message/mark_msg_read";
// A double, so that a sum such as kT0 + 30.9 keeps its fraction. Tests cast it to long long where
// they compare with the whole seconds sent in a request.
constexpr double kT0 = 1767225600;  // 2026-01-01 00:00:00 UTC

// Builds one message as the server sends it; status 0 is unread and 1 is read. The time is a Json
// value so that a test can send a number or a text, and the fields in extra replace the defaults
// or add to them.
Json message(long long id, Json time, int status = 0, Json extra = Json::object()) {
    Json m = {{"id", id}, {"time", time}, {"title", "t" + std::to_string(id)}, {"msg", "body"}, {"status", status}};
    m.update(extra);
    return m;
}

Json answerWith(Json msgs, bool hasMore = false) {
    return {{"code", 0}, {"msgs", std::move(msgs)}, {"has_more", hasMore}};
}
Json answerWith(std::initializer_list<Json> msgs, bool hasMore = false) {
    // Appending the messages one by one gives an array for a single message too.
    Json list = Json::array();
    for (const Json& m : msgs) list.push_back(m);
    return answerWith(std::move(list), hasMore);
}

std::vector<long long> ids(const ZVUserMsgMgr::Items& items) {
    std::vector<long long> out;
    // A message without an id shows up as -1 instead of being left out, so a list comparison
    // catches it.
    for (const auto& m : items) out.push_back(m->msgId.value_or(-1));
    return out;
}

// Runs the real hubs against the test server. The hubs are reset around each test so that no user
// or inbox stays in memory, and the notifications are recorded throughout, because they are how
// the tests learn that an answer has been handled.
class UserMsgMgrTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        // Set before the reset, so the hubs created afterwards find the test server's address
        // already in place.
        platform::Settings::shared().set("api.host", baseUrl());
        resetHubs();
    }
    void TearDown() override {
        resetHubs();
        MSLog::flush();
        ApiServerTest::TearDown();
    }
    static void resetHubs() {
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
    }
    // Asks the hub on each call and keeps no copy, so a test gets the new manager after resetHubs.
    std::shared_ptr<ZVUserMsgMgr> inbox() { return ZVUserInstance::userMsgMgr(); }
    // The suffix is "_" and the user id, such as "_731", or empty for the inbox used before any id
    // is stored.
    std::string inboxFile(const std::string& suffix) const {
        return documentsPath() + "zelvo_user_msg_international" + suffix;
    }
    Json fileJson(const std::string& suffix) {
        auto text = platform::files::read(inboxFile(suffix));
        // A file that does not exist gives a null Json.
        return text ? platform::parseJson(*text) : Json();
    }
    // One request to the inbox path, answered.
    void syncAndWait(bool older = false) {
        // The counts are taken before the request because the server and the recorder keep adding
        // up over a test; only an increase shows that this request was handled.
        size_t before = server().requestCount(kMsgsPath);
        size_t results = inboxResults_.count(ZVUserMsgMgr::kMsgsNotification);
        size_t counts = inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification);
        if (older) inbox()->getMoreUserMsg();
        else inbox()->syncUserMsg();
        // Either notification ends the wait, since the outcome decides which one comes: an answer
        // without messages posts only the unread count, and a failed request posts only the
        // result. A timeout here ends this helper, not the test that called it.
        ASSERT_TRUE(runUntilTrue([&] {
            return server().requestCount(kMsgsPath) > before &&
                   (inboxResults_.count(ZVUserMsgMgr::kMsgsNotification) > results ||
                    inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification) > counts);
        }));
    }
    // The newest posted result, or null when none has been posted since the recorder was last
    // cleared.
    std::shared_ptr<MSBaseResult> lastResult() {
        auto posted = inboxResults_.named(ZVUserMsgMgr::kMsgsNotification);
        return posted.empty() ? nullptr : posted.back().objectAs<MSBaseResult>();
    }
    NotificationRecorder inboxResults_{{ZVUserMsgMgr::kMsgsNotification, ZVUserMsgMgr::kUnreadCountNotification}};
};

// The messages arrive as 1, 3, 2 with times 10, 30.9 and 20 seconds after kT0, and must come out
// newest first as 3, 2, 1. Message 3 has status 1, which leaves two unread.
TEST_F(UserMsgMgrTest, FirstSyncMergesSortsSavesAndCounts) {
    ZVAppInstance::setUserId(Json(731));
    server().answer(kMsgsPath, Answer::json(answerWith(
                                   {message(1, kT0 + 10), message(3, kT0 + 30.9, 1), message(2, "1767225620")}, true)));
    syncAndWait();

    auto sent = *server().lastRequestTo(kMsgsPath);
    // Nothing has been loaded yet, so the sync asks from 0; direct 1 asks for newer messages.
    EXPECT_EQ(sent.field("ts"), "0");
    EXPECT_EQ(sent.field("direct"), "1");
    EXPECT_EQ(sent.field("user_id"), "731");

    EXPECT_EQ(ids(inbox()->data()), (std::vector<long long>{3, 2, 1}));
    EXPECT_EQ(inbox()->unReadCount(), 2);
    EXPECT_TRUE(inbox()->hasMore());
    auto result = lastResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->mid, ZVUserMsgMgr::kSyncMid);
    ASSERT_EQ(result->data.size(), 3u);
    EXPECT_EQ(result->data[0]["id"], 3);
    EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification), 1u);

    // The file: the newest time in whole seconds and the list in the message form.
    Json saved = fileJson("_731");
    // The newest time, 1767225630.9, is cut to 1767225630 and not rounded up.
    EXPECT_EQ(saved["MSG_LAST_LOAD_TS_KEY"], 1767225630);
    ASSERT_EQ(saved["MSG_RECENT_KEY"].size(), 3u);
    const Json& first = saved["MSG_RECENT_KEY"][0];
    EXPECT_EQ(first["id"], 3);
    EXPECT_EQ(first["time"], 1767225630);
    EXPECT_EQ(first["msg"], "body");
    EXPECT_EQ(first["has_open"], 0);
    EXPECT_EQ(first["is_run"], 0);
    EXPECT_EQ(saved["MSG_RECENT_KEY"][1]["time"], 1767225620) << "a numeric text reads as seconds";

    // The next sync asks from there.
    server().answer(kMsgsPath, Answer::json(answerWith(Json::array(), false)));
    // The empty answer leaves the saved stamp alone; what matters here is the ts this request
    // sends.
    syncAndWait();
    EXPECT_EQ(server().lastRequestTo(kMsgsPath)->field("ts"), "1767225630");
}

TEST_F(UserMsgMgrTest, AnAnswerWithoutMessagesOnlyChangesHasMoreAndRecounts) {
    ZVAppInstance::setUserId(Json(731));
    // One answer has no msgs field and the other has an empty list; both must be treated alike.
    const std::vector<Json> answers = {
        {{"code", 0}, {"has_more", true}},
        answerWith(Json::array(), true),
    };
    for (const Json& a : answers) {
        SCOPED_TRACE(a.dump());
        // The counts below are exact, so those of the previous round must go first.
        inboxResults_.clear();
        server().answer(kMsgsPath, Answer::json(a));
        syncAndWait();
        EXPECT_TRUE(inbox()->hasMore());
        EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kMsgsNotification), 0u);
        EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification), 1u);
        EXPECT_FALSE(platform::files::exists(inboxFile("_731"))) << "nothing written";
    }
}

TEST_F(UserMsgMgrTest, OlderMessagesAskFromTheOldestAndAreNotSaved) {
    ZVAppInstance::setUserId(Json(731));
    server().answer(kMsgsPath, Answer::json(answerWith(Json::array())));
    // With an empty inbox there is no oldest message to start from, so ts is 0; direct -1 asks for
    // older ones.
    syncAndWait(true);
    EXPECT_EQ(server().lastRequestTo(kMsgsPath)->field("ts"), "0");
    EXPECT_EQ(server().lastRequestTo(kMsgsPath)->field("direct"), "-1");

    server().answer(kMsgsPath, Answer::json(answerWith({message(10, kT0 + 100), message(9, kT0 + 90)}, true)));
    syncAndWait();
    const std::string savedAfterSync = *platform::files::read(inboxFile("_731"));

    server().answer(kMsgsPath, Answer::json(answerWith({message(5, kT0 + 50), message(4, kT0 + 40)}, false)));
    syncAndWait(true);
    // The oldest message held is number 9 at kT0 + 90, so that time is sent and not the newest
    // one, kT0 + 100.
    EXPECT_EQ(server().lastRequestTo(kMsgsPath)->field("ts"), std::to_string((long long)kT0 + 90));
    EXPECT_EQ(lastResult()->mid, ZVUserMsgMgr::kMoreMid);
    EXPECT_EQ(ids(inbox()->data()), (std::vector<long long>{10, 9, 5, 4}));
    EXPECT_FALSE(inbox()->hasMore()) << "the latest answer decides";
    EXPECT_EQ(inbox()->lastLoadTs(), (long long)kT0 + 100) << "never moved back by older messages";
    // Only the message list is compared, so the other values in the file are free to change.
    EXPECT_EQ(platform::parseJson(*platform::files::read(inboxFile("_731")))["MSG_RECENT_KEY"],
              platform::parseJson(savedAfterSync)["MSG_RECENT_KEY"]);
}

// A nonzero code counts as a failure. The messages, hasMore and the unread count must keep their
// values from the good sync before it, and a result with the error set is posted under the mid of
// the request that failed.
TEST_F(UserMsgMgrTest, AFailedRequestChangesNothingAndSaysSo) {
    ZVAppInstance::setUserId(Json(731));
    server().answer(kMsgsPath, Answer::json(answerWith({message(1, kT0)}, true)));
    syncAndWait();
    inboxResults_.clear();

    server().answer(kMsgsPath, Answer::json({{"code", 1}, {"msg", "busy"}}));
    syncAndWait(true);
    auto result = lastResult();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->mid, ZVUserMsgMgr::kMoreMid);
    EXPECT_TRUE(result->data.is_null());
    EXPECT_EQ(ids(inbox()->data()), std::vector<long long>{1});
    EXPECT_TRUE(inbox()->hasMore());
    EXPECT_EQ(inbox()->unReadCount(), 1);
    EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification), 0u);
}

// The title of a repeated message is taken from the server, but its local read mark wins over the
// server's status 0. Message 3 comes twice in one answer and is kept once, so it is the only
// unread message.
TEST_F(UserMsgMgrTest, AMessageThatComesAgainIsKeptOnceAndStaysRead) {
    ZVAppInstance::setUserId(Json(731));
    server().answer(kMsgsPath, Answer::json(answerWith({message(1, kT0 + 1), message(2, kT0 + 2)})));
    syncAndWait();
    inbox()->markRead();
    // The server still calls message 2 unread, changes its title, and repeats it within the answer.
    server().answer(kMsgsPath, Answer::json(answerWith({message(2, kT0 + 2, 0, {{"title", "new"}}), message(3, kT0 + 3),
                                                        message(3, kT0 + 3)})));
    syncAndWait();
    EXPECT_EQ(ids(inbox()->data()), (std::vector<long long>{3, 2, 1}));
    EXPECT_EQ(inbox()->data()[1]->title, "new");
    EXPECT_TRUE(inbox()->data()[1]->hasRead());
    EXPECT_EQ(inbox()->unReadCount(), 1);
    EXPECT_EQ(fileJson("_731")["MSG_RECENT_KEY"].size(), 3u);
}

// Times fall as ids rise, so id 1 is the newest, and ids 42 to 45 are unread. The file keeps the
// newest forty, ids 1 to 40, then the four older unread ones: 44 in all. Only id 41, which is
// older and already read, is left out.
TEST_F(UserMsgMgrTest, TheFileKeepsTheNewestFortyAndEveryOlderUnreadMessage) {
    ZVAppInstance::setUserId(Json(731));
    Json msgs = Json::array();
    for (int i = 1; i <= 45; ++i) msgs.push_back(message(i, kT0 + 100 - i, i >= 42 ? 0 : 1));
    server().answer(kMsgsPath, Answer::json(answerWith(msgs)));
    syncAndWait();
    Json saved = fileJson("_731")["MSG_RECENT_KEY"];
    ASSERT_EQ(saved.size(), 44u);
    // Index 39 is the last of the newest forty. The next entry jumps from id 40 to id 42, which
    // shows that 41 was skipped.
    EXPECT_EQ(saved[39]["id"], 40);
    EXPECT_EQ(saved[40]["id"], 42);
    EXPECT_EQ(saved[43]["id"], 45);
    // Unread messages are counted over the whole inbox, not just the newest forty.
    EXPECT_EQ(inbox()->unReadCount(), 4);
}

TEST_F(UserMsgMgrTest, MarkReadSendsOnceOnlyWhenSomethingIsUnread) {
    ZVAppInstance::setUserId(Json(731));
    // Nothing is unread in an empty inbox, so this call posts no count.
    inbox()->markRead();
    EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification), 0u);

    server().answer(kMsgsPath, Answer::json(answerWith({message(2, kT0 + 20), message(1, kT0 + 10, 1)})));
    syncAndWait();
    inboxResults_.clear();
    server().answer(kMarkPath, Answer::text("down", "text/plain", 500));  // ignored
    inbox()->markRead();
    // Checked without waiting for the server: the messages are marked and the count is posted
    // right away, so the 500 answer cannot undo it.
    EXPECT_EQ(inbox()->unReadCount(), 0);
    EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification), 1u);
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount(kMarkPath) == 1; }));
    auto sent = *server().lastRequestTo(kMarkPath);
    // The request carries the time of the newest message, kT0 + 20, and the same value becomes
    // lastReadTs.
    EXPECT_EQ(sent.field("ts"), std::to_string((long long)kT0 + 20));
    EXPECT_EQ(sent.field("direct"), "1");
    EXPECT_EQ(sent.field("user_id"), "731");
    EXPECT_EQ(inbox()->lastReadTs(), (long long)kT0 + 20);
    Json saved = fileJson("_731");  // a named value: the loop walks inside it
    for (const Json& m : saved["MSG_RECENT_KEY"]) EXPECT_EQ(m["status"], 1);

    // Everything is read by now, so a second call must send nothing and post nothing. The run
    // until idle gives a wrongly sent request time to reach the server.
    inbox()->markRead();
    runUntilIdle();
    EXPECT_EQ(server().requestCount(kMarkPath), 1u);
    EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification), 1u);
}

TEST_F(UserMsgMgrTest, SavedMessagesAreCountedAtCreationWithoutANotification) {
    ZVAppInstance::setUserId(Json(731));
    Json file = Json::object();
    file["MSG_RECENT_KEY"] = Json::array();
    for (Json m : {message(1, kT0 + 1), message(2, kT0 + 2, 1), Json("junk"), message(3, kT0 + 3)})
        file["MSG_RECENT_KEY"].push_back(m);
    file["MSG_LAST_LOAD_TS_KEY"] = 1767225603;
    // Written before the first inbox() call, because the saved messages are read when the manager
    // is created.
    platform::files::writeAtomic(inboxFile("_731"), file.dump());
    // The "junk" entry is not an object and is skipped without losing its neighbours. Of the three
    // messages left, 1 and 3 are unread.
    EXPECT_EQ(ids(inbox()->data()), (std::vector<long long>{3, 2, 1}));
    EXPECT_EQ(inbox()->unReadCount(), 2);
    EXPECT_EQ(inbox()->lastLoadTs(), 1767225603);
    EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification), 0u);

    // An unreadable file is an empty inbox with both stamps 0.
    resetHubs();
    // The reset above matters: a manager that is already loaded would keep the earlier messages
    // instead of reading this text.
    platform::files::writeAtomic(inboxFile("_731"), "{not json");
    EXPECT_TRUE(inbox()->data().empty());
    EXPECT_EQ(inbox()->lastLoadTs(), 0);
    EXPECT_EQ(inbox()->lastReadTs(), 0);
}

// Walks one manager path through no id, user 731, user 732, signed out and 731 again. At each step
// the file, the messages and the stamps must be those of the current user.
TEST_F(UserMsgMgrTest, TheInboxFollowsTheUser) {
    // First used before any id: the file without one, until an id is stored.
    EXPECT_EQ(inbox()->sharedUserMsgPreference()->path(), inboxFile(""));
    ZVAppInstance::setUserId(Json(731));
    EXPECT_EQ(inbox()->sharedUserMsgPreference()->path(), inboxFile("_731"));
    server().answer(kMsgsPath, Answer::json(answerWith({message(1, kT0 + 1), message(2, kT0 + 2)})));
    syncAndWait();
    // Kept as raw text, so the later comparison notices any rewrite of the first user's file that
    // changes a byte.
    const std::string firstUsersFile = *platform::files::read(inboxFile("_731"));
    inboxResults_.clear();

    // Another user: an empty inbox at once, its count announced.
    ZVAppInstance::setUserId(Json(732));
    EXPECT_TRUE(inbox()->data().empty());
    EXPECT_EQ(inbox()->unReadCount(), 0);
    // The switch itself posts the count, before any request for the new user has been made.
    EXPECT_EQ(inboxResults_.count(ZVUserMsgMgr::kUnreadCountNotification), 1u);
    EXPECT_EQ(inbox()->sharedUserMsgPreference()->path(), inboxFile("_732"));

    server().answer(kMsgsPath, Answer::json(answerWith({message(7, kT0 + 7)})));
    syncAndWait();
    EXPECT_EQ(server().lastRequestTo(kMsgsPath)->field("ts"), "0") << "the new user's own stamp";
    EXPECT_EQ(server().lastRequestTo(kMsgsPath)->field("user_id"), "732");
    EXPECT_EQ(ids(inbox()->data()), std::vector<long long>{7});
    EXPECT_EQ(*platform::files::read(inboxFile("_731")), firstUsersFile) << "the first user's file untouched";

    // Signed out: no id, nothing of either user, nothing sent.
    ZVAppInstance::removeLogin();
    EXPECT_TRUE(inbox()->data().empty());
    // Counts the requests to every path, so the check below catches anything sent while signed
    // out, not only inbox requests.
    const size_t sent = server().requestCount();
    inbox()->syncUserMsg();
    runUntilIdle();
    EXPECT_EQ(server().requestCount(), sent);

    // The first user again: that user's messages are back.
    ZVAppInstance::setUserId(Json(731));
    // No sync runs after the switch back, so these two messages can only come from the first
    // user's saved file.
    EXPECT_EQ(ids(inbox()->data()), (std::vector<long long>{2, 1}));
    EXPECT_EQ(inbox()->unReadCount(), 2);
}

TEST_F(UserMsgMgrTest, AnAnswerForThePreviousUserIsDropped) {
    ZVAppInstance::setUserId(Json(731));
    inbox();
    // The delay leaves room to change the user while the request is still under way.
    server().answer(kMsgsPath, Answer::json(answerWith({message(1, kT0 + 1)})).withDelay(0.3));
    inbox()->syncUserMsg();
    // The request must have reached the server before the user changes; otherwise there would be
    // no late answer to drop.
    ASSERT_TRUE(waitForRequests(1));
    ZVAppInstance::setUserId(Json(732));
    EXPECT_TRUE(inbox()->data().empty());
    // Let the delayed answer arrive.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_TRUE(inbox()->data().empty());
    // The late answer is written to neither file: not for the current user, and not for the one
    // who asked for it either.
    EXPECT_FALSE(platform::files::exists(inboxFile("_732")));
    EXPECT_FALSE(platform::files::exists(inboxFile("_731")));
}

// Reads a message in the server's form and writes it back. The loose input types, a time sent as
// text and has_open sent as true, must come out in the one form the inbox file uses.
TEST_F(UserMsgMgrTest, MessageItemReadsAndWritesTheInboxForm) {
    auto item = MSJsonKit::jsonObjToObj<ZvMessageItem>(Json{{"id", 12},
                                                            {"time", "1767225600.75"},
                                                            {"title", "T"},
                                                            {"msg", "M"},
                                                            {"image", ""},
                                                            {"type", 300},
                                                            {"url", "https://example.com/a"},
                                                            {"has_open", true},
                                                            {"is_run", 1}});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->msgId, 12);
    ASSERT_TRUE(item->time);
    // In memory the time keeps its fraction of .75; only the written form below is cut to whole
    // seconds.
    EXPECT_DOUBLE_EQ(item->time->seconds, 1767225600.75);
    EXPECT_FALSE(item->hasRead()) << "no status is unread";
    EXPECT_FALSE(item->hasImage());
    EXPECT_TRUE(item->isReward());
    EXPECT_TRUE(item->rewardHasOpen());
    EXPECT_TRUE(item->isRun);
    // The input had no status, so the 1 written below comes from this call.
    item->markRead();
    EXPECT_TRUE(item->hasRead());
    Json written = platform::parseJson(*MSJsonKit::objToJson(item));
    EXPECT_EQ(written["time"], 1767225600);
    EXPECT_EQ(written["msg"], "M");
    // An empty image counts as no image but is still written back as an empty text, not dropped.
    EXPECT_EQ(written["image"], "");
    EXPECT_EQ(written["status"], 1);
    EXPECT_EQ(written["has_open"], 1);
    // The body is written under "msg" only, the same name it was read from.
    EXPECT_FALSE(written.contains("content"));
}

}  // namespace
