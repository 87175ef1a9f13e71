// The feedback client against a service of the test's own that answers the
// thread and the sending with values of every shape: replies of the wrong
// kinds are left out, a refusal in any shape is a failure, an extreme clock
// of the service moves no ages, and the thread stays readable for the
// screens and for later sends. Then the same with generated answers.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <random>

#include "platform/feedback/um_feedback.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"

namespace {

namespace pt = platform::testing;

// Counts the client's answers and keeps whether the last one carried an error. fetch() and
// sendText() wait for the counters to rise, so a call that got no answer shows there and not as a
// stale result. The client holds its delegate weakly, so the fixture has to keep this object
// alive.
class FeedbackAnswerLog : public UMFeedbackDataDelegate {
public:
    void getFinishedWithError(const platform::net::NetError* e) override {
        ++gets;
        lastGetFailed = e != nullptr;
    }
    void postFinishedWithError(const platform::net::NetError* e) override {
        ++posts;
        lastPostFailed = e != nullptr;
    }
    int gets = 0, posts = 0;
    bool lastGetFailed = false, lastPostFailed = false;
};

// A reply as the service sends it.
Json serviceReply(const std::string& id, const std::string& text, std::int64_t createdMs) {
    return {{"reply_id", id}, {"type", "dev_reply"}, {"content", text}, {"created_at", createdMs}};
}

// Puts the client before a server whose answers the tests set as raw text, so that a body can also
// be no JSON at all. A helper with an ASSERT in it returns from itself alone when that fails,
// which is why most calls are wrapped in ASSERT_NO_FATAL_FAILURE.
class FeedbackAnswersTest : public pt::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        // The client reads api.host again for each request it builds, so from here on its requests
        // go to this test's server.
        platform::Settings::shared().set("api.host", baseUrl());
        UMFeedback::resetShared();
        client_ = UMFeedback::sharedInstance();
        log_ = std::make_shared<FeedbackAnswerLog>();
        client_->setDelegate(log_);
    }
    void TearDown() override {
        // Both owners have to let go, the fixture's pointer and the shared one, before the client
        // is destroyed. An answer still on its way then finds its weak pointer empty.
        client_.reset();
        UMFeedback::resetShared();
        ApiServerTest::TearDown();
    }
    void answerThread(const std::string& body) {
        server().answer("GET", "/feedback/replies", pt::Answer::text(body, "application/json"));
    }
    void answerSend(const std::string& body) {
        server().answer("POST", "/feedback/replies", pt::Answer::text(body, "application/json"));
    }
    void fetch() {
        // The count is taken before the call, so an answer that comes quickly is not missed. The
        // client tells its delegate last, after it has dealt with the thread, so the thread can be
        // read as soon as this returns.
        const int before = log_->gets;
        client_->get();
        ASSERT_TRUE(runUntilTrue([&] { return log_->gets > before; }));
    }
    void sendText(const std::string& text) {
        const int before = log_->posts;
        client_->sendButtonPressed({{"content", text}});
        ASSERT_TRUE(runUntilTrue([&] { return log_->posts > before; }));
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& r : client_->topicAndReplies()) out.push_back(r["reply_id"]);
        return out;
    }
    // Every reply reads as the screen and its cells read it.
    void expectReadable() {
        for (const auto& r : client_->topicAndReplies()) {
            // A held reply passes the client's own filter unchanged: it has no key the filter
            // would drop and no value it would refuse or round.
            auto fit = UMFeedback::fittingReply(r);
            ASSERT_TRUE(fit) << r.dump();
            EXPECT_EQ(*fit, r);
            // value() gives its default for a missing key, yet throws when the key holds a value
            // of a kind that does not convert, such as a number where text is asked for.
            EXPECT_NO_THROW({
                (void)r.value("type", "");
                (void)r.value("content", "");
                (void)r.value("pic_id", "");
                (void)r.value("reply_id", "");
                (void)r.value("audio_length", 0.0);
                (void)r.value("is_failed", false);
                if (r.contains("created_at")) (void)r["created_at"].get<double>();
            }) << r.dump();
        }
    }
    std::shared_ptr<UMFeedback> client_;
    std::shared_ptr<FeedbackAnswerLog> log_;
};

TEST_F(FeedbackAnswersTest, RepliesOfAnotherShapeAreLeftOutAndTheRestIsKept) {
    const std::int64_t now = platform::nowMs();
    const Json good = serviceReply("7", "Open the record and tap Share.", now);
    struct Case {
        const char* what;
        Json bad;
    };
    // Each value breaks a rule of fittingReply(): the path has '.' and '/', which an id may not
    // have; 1e300 is above the 3600 seconds of a note; the largest int64 is beyond 2100 and the
    // smallest is below 0. The first two are no objects and are refused before a key is looked at.
    const std::vector<Case> cases = {
        {"a reply that is a text", "hello"},
        {"a reply that is a list", Json::array({1, 2})},
        {"a reply_id that is a number", {{"reply_id", 8}, {"type", "dev_reply"}, {"content", "x"}}},
        {"no reply_id", {{"type", "dev_reply"}, {"content", "x"}}},
        {"a reply_id that names a path", {{"reply_id", "../../Documents/x"}, {"content", "x"}}},
        {"a content that is a number", {{"reply_id", "9"}, {"content", 5}}},
        {"a type that is an object", {{"reply_id", "9"}, {"type", {{"a", 1}}}}},
        {"a pic_id that is a number", {{"reply_id", "9"}, {"pic_id", 12}}},
        {"an audio_length that is text", {{"reply_id", "9"}, {"audio", true}, {"audio_length", "3"}}},
        {"an audio_length beyond any note", {{"reply_id", "9"}, {"audio", true}, {"audio_length", 1e300}}},
        {"a created_at that is text", {{"reply_id", "9"}, {"created_at", "yesterday"}}},
        {"a created_at at the end of time",
         {{"reply_id", "9"}, {"created_at", std::numeric_limits<std::int64_t>::max()}}},
        {"a created_at before 1970", {{"reply_id", "9"}, {"created_at", std::numeric_limits<std::int64_t>::min()}}},
        {"an is_failed that is text", {{"reply_id", "9"}, {"is_failed", "yes"}}},
    };
    for (const auto& c : cases) {
        // The bad reply stands before the good one, so the good one is reached only if the client
        // passes over the bad one and goes on.
        answerThread(Json({{"code", 0}, {"replies", Json::array({c.bad, good})}}).dump());
        ASSERT_NO_FATAL_FAILURE(fetch()) << c.what;
        EXPECT_FALSE(log_->lastGetFailed) << c.what;
        EXPECT_EQ(ids(), std::vector<std::string>{"7"}) << c.what;
        expectReadable();
    }
    // With the bad reply served still, the user's text goes and joins the thread.
    answerSend(
        Json({{"code", 0}, {"reply", {{"reply_id", "10"}, {"type", "user_reply"}, {"content", "Thanks"}}}}).dump());
    sendText("Thanks");
    EXPECT_FALSE(log_->lastPostFailed);
    EXPECT_EQ(ids(), (std::vector<std::string>{"7", "10"}));
    expectReadable();
}

// A text and then a picture, sent at once: the service keeps a thread in the
// order its posts arrive, so the picture leaves only when the text's answer
// is in, however slow that answer.
TEST_F(FeedbackAnswersTest, RepliesGoOneAtATimeInTheOrderWritten) {
    std::atomic<int> answered{0};
    std::atomic<bool> overlapped{false};
    // Ids are given by arrival, so the text has to get 1 and the picture 2. The two variables are
    // written here and read by the test, hence atomic.
    server().handle("/feedback/replies", [&](const pt::RecordedRequest& r) {
        const int n = ++answered;
        // The first answer is held: a second post arriving meanwhile was sent
        // before the first had its answer (nothing arriving is the pass).
        if (n == 1 && server().waitForRequests(2, 1.0)) overlapped = true;
        Json reply = {
            {"reply_id", std::to_string(n)}, {"type", "user_reply"}, {"content", r.field("content").value_or("")}};
        if (r.part("image")) reply["pic_id"] = "p" + std::to_string(n);
        return pt::Answer::json({{"code", 0}, {"reply", reply}});
    });
    // Both calls are made before the test waits. The first takes the sending slot, and the second
    // is left in the queue until the answer to the first frees it.
    client_->sendButtonPressed({{"content", "the map froze"}});
    client_->post(platform::gfx::Image::filled({64, 48}, platform::Color::rgb255(200, 40, 40)));
    ASSERT_TRUE(runUntilTrue([&] { return log_->posts == 2; }));
    EXPECT_FALSE(overlapped) << "the picture went while the text had no answer";
    const auto posts = server().requestsTo("/feedback/replies");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].field("content").value_or("?"), "the map froze");
    EXPECT_TRUE(posts[1].part("image"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(FeedbackAnswersTest, AnAnswerOfAnotherShapeIsAFailureNotAnEnd) {
    answerThread(Json({{"code", 0}, {"replies", Json::array({serviceReply("1", "Hello", platform::nowMs())})}}).dump());
    fetch();
    ASSERT_EQ(ids(), std::vector<std::string>{"1"});
    // A code of "0" in quotes, a fraction and an answer that is a list give no whole-number code
    // and count as -1. The third case passes the check of the code and fails because replies is no
    // array.
    const std::vector<std::pair<const char*, std::string>> threads = {
        {"a code that is text", R"({"code": "0", "replies": []})"},
        {"a code that is a fraction", R"({"code": 0.5, "replies": []})"},
        {"replies that are an object", R"({"code": 0, "replies": {"a": 1}})"},
        {"an answer that is a list", R"([{"code": 0}])"},
        {"an answer that is no JSON", "<html>busy</html>"},
    };
    for (const auto& [what, body] : threads) {
        answerThread(body);
        ASSERT_NO_FATAL_FAILURE(fetch()) << what;
        EXPECT_TRUE(log_->lastGetFailed) << what;
        // What the client held stays.
        EXPECT_EQ(ids(), std::vector<std::string>{"1"}) << what;
    }
    // The first two have no text to show, so the message falls back to "refused", where reading
    // the number or the list as a string would throw. The last three have code 0 and still fail,
    // as a send counts as done only with a kept reply that fits.
    const std::vector<std::pair<const char*, std::string>> sends = {
        {"a refusal whose msg is a number", R"({"code": 1, "msg": 5})"},
        {"a refusal whose msg is a list", R"({"code": 1, "msg": ["no"]})"},
        {"a code that is text", R"({"code": "0", "reply": {"reply_id": "2"}})"},
        {"a kept reply that is a text", R"({"code": 0, "reply": "2"})"},
        {"a kept reply whose reply_id is a number", R"({"code": 0, "reply": {"reply_id": 2, "content": "x"}})"},
        {"no kept reply", R"({"code": 0})"},
    };
    int failed = 0;
    for (const auto& [what, body] : sends) {
        answerSend(body);
        ASSERT_NO_FATAL_FAILURE(sendText(what)) << what;
        EXPECT_TRUE(log_->lastPostFailed) << what;
        ++failed;
        const auto& replies = client_->topicAndReplies();
        ASSERT_EQ(replies.size(), 1u + failed) << what;
        EXPECT_TRUE(replies.back().value("is_failed", false)) << what;
        EXPECT_EQ(replies.back()["content"], what);
        expectReadable();
    }
    // Sent again against a service that keeps it, the failed reply goes.
    answerSend(R"({"code": 0, "reply": {"reply_id": "30", "type": "user_reply", "content": "again"}})");
    // A copy, since the client changes its own entry as soon as the reply is sent again. Its
    // is_failed flag and reply_id are what make sendButtonPressed() take it for the old reply and
    // not for a new text.
    const Json failedReply = client_->topicAndReplies().back();
    const int before = log_->posts;
    client_->sendButtonPressed(failedReply);
    ASSERT_TRUE(runUntilTrue([&] { return log_->posts > before; }));
    EXPECT_FALSE(log_->lastPostFailed);
    EXPECT_EQ(client_->topicAndReplies().back()["reply_id"], "30");
}

TEST_F(FeedbackAnswersTest, AServiceClockOutsideAnyPlausibleTimeMovesNoAges) {
    // The service's clock three hours behind the device's moves its times
    // three hours on; a clock at the ends of the integers moves nothing.
    const std::int64_t created = platform::nowMs() - 10 * 60 * 1000;
    struct Case {
        const char* what;
        Json now;
        std::int64_t expected;
    };
    const std::int64_t behind = platform::nowMs() - 3 * 3600 * 1000;
    // The client accepts a clock between 946684800000 and 4102444800000. The largest unsigned
    // integer counts as an integer too, but read as int64 it becomes -1 and falls below that
    // range. With three hours behind, the shift is 10800000 ms, so a reply ten minutes old gets a
    // time two hours and fifty minutes ahead.
    const std::vector<Case> cases = {
        {"three hours behind", behind, created + 3 * 3600 * 1000},
        {"the smallest integer", std::numeric_limits<std::int64_t>::min(), created},
        {"the largest integer", std::numeric_limits<std::int64_t>::max(), created},
        {"the largest unsigned integer", std::numeric_limits<std::uint64_t>::max(), created},
        {"before 2000", 1000, created},
        {"a text", "now", created},
    };
    for (const auto& c : cases) {
        answerThread(
            Json({{"code", 0}, {"now", c.now}, {"replies", Json::array({serviceReply("1", "Hi", created)})}}).dump());
        ASSERT_NO_FATAL_FAILURE(fetch()) << c.what;
        ASSERT_EQ(ids(), std::vector<std::string>{"1"}) << c.what;
        // The client reads its clock again when the answer comes, later than the test read it for
        // the case, so the shift can be a little over three hours; two seconds are allowed for
        // that.
        EXPECT_NEAR(static_cast<double>(client_->topicAndReplies()[0]["created_at"].get<std::int64_t>()),
                    static_cast<double>(c.expected), 2000)
            << c.what;
    }
}

// Generated answers: values of every kind where the thread's keys are, and
// answers that are no object at all.
class FeedbackAnswerMaker {
public:
    // A fixed seed gives the same run of picks each time, so a failing round can be met again.
    explicit FeedbackAnswerMaker(unsigned seed) : random_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    Json anyValue(int depth = 0) {
        // Nine choices are plain values and the last two are containers. Depths 0, 1 and 2 may
        // nest, and depth 3 draws from the plain ones alone, which ends the recursion.
        switch (pick(depth > 2 ? 9 : 11)) {
            case 0: return nullptr;
            case 1: return pick(2) == 0;
            case 2: return std::numeric_limits<std::int64_t>::min() + pick(3);
            case 3: return std::numeric_limits<std::int64_t>::max() - pick(3);
            case 4: return std::numeric_limits<std::uint64_t>::max();
            case 5: return static_cast<std::int64_t>(pick(2000)) - 1000;
            case 6: return pick(2) ? 1e308 : -0.5;
            case 7: return std::string(static_cast<std::size_t>(pick(4)), 'x');
            case 8: return std::to_string(pick(100));
            case 9: {
                Json a = Json::array();
                for (int i = pick(3); i > 0; --i) a.push_back(anyValue(depth + 1));
                return a;
            }
            default: {
                Json o = Json::object();
                for (int i = pick(3); i > 0; --i)
                    o[std::string(1, static_cast<char>('a' + pick(3)))] = anyValue(depth + 1);
                return o;
            }
        }
    }
    // Mostly the right kind, sometimes any.
    Json keyValue(const char* key) {
        // At least three in four values are of the right kind. Were all of them random, hardly a
        // reply would pass the filter and the code behind it would see little.
        if (pick(4) == 0) return anyValue();
        const std::string k = key;
        if (k == "reply_id" || k == "pic_id") return std::to_string(pick(50));
        if (k == "type") return pick(2) ? "user_reply" : "dev_reply";
        if (k == "content") return "text " + std::to_string(pick(10));
        if (k == "audio_length") return pick(60);
        if (k == "created_at") return platform::nowMs() - pick(100000);
        return true;
    }
    Json reply() {
        if (pick(8) == 0) return anyValue();
        Json r = Json::object();
        for (const char* key :
             {"reply_id", "type", "content", "pic_id", "audio", "audio_length", "created_at", "is_failed"})
            if (pick(3) != 0) r[key] = keyValue(key);
        return r;
    }
    std::string thread() {
        if (pick(10) == 0) return anyValue().dump();
        Json a = Json::object();
        // A code is there in four of five and is then 0 for certain in three of four, so about
        // three in five of these objects reach the code that reads the replies.
        if (pick(5) != 0) a["code"] = pick(4) ? Json(0) : anyValue();
        if (pick(4) == 0) a["msg"] = anyValue();
        if (pick(3) != 0) a["now"] = pick(3) ? Json(platform::nowMs()) : anyValue();
        if (pick(8) == 0) {
            a["replies"] = anyValue();
        } else {
            Json list = Json::array();
            for (int i = pick(6); i > 0; --i) list.push_back(reply());
            a["replies"] = list;
        }
        return a.dump();
    }
    std::string sendAnswer() {
        if (pick(10) == 0) return anyValue().dump();
        Json a = Json::object();
        if (pick(5) != 0) a["code"] = pick(3) ? Json(0) : anyValue();
        if (pick(3) == 0) a["msg"] = anyValue();
        if (pick(6) != 0) a["reply"] = reply();
        return a.dump();
    }

private:
    std::mt19937 random_;
};

TEST_F(FeedbackAnswersTest, GeneratedAnswersNeverEndTheAppAndLeaveAReadableThread) {
    FeedbackAnswerMaker make(20261217);
    for (int round = 0; round < 400; ++round) {
        answerThread(make.thread());
        ASSERT_NO_FATAL_FAILURE(fetch()) << "round " << round;
        // A send in every fourth round makes 100 in all. Those that fail stay in the thread and
        // are carried through the later fetches, so the merge of fetched and unsent replies is
        // gone through with a growing list.
        if (round % 4 == 0) {
            answerSend(make.sendAnswer());
            ASSERT_NO_FATAL_FAILURE(sendText("round " + std::to_string(round)));
        }
        ASSERT_NO_FATAL_FAILURE(expectReadable()) << "round " << round;
    }
}

}  // namespace
