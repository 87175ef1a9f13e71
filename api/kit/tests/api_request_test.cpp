// The generic endpoint path (rows, result notifications, request numbers),
// the server probe of the demo, and what the request logs show.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "api/kit/ms_url_cache.h"
#include "api/kit/zv_api_probe.h"
#include "api/kit/zv_api_request.h"
#include "api/url/zv_url.h"
#include "foundation/log/ms_log.h"
#include "kit_test_support.h"
#include "platform/runtime/notification_center.h"

namespace {

using platform::testing::Answer;

// kGetUserInfo sets no notices, and the first test depends on that. With the network down, its
// send must add nothing to the count of the shared notice that kLogin asks for. Give this row the
// same notices and that count becomes 2.
const ZVEndpoint kGetUserInfo{
    .operation = "getUserInfoOfMid", .url = &ZVURL::GET_USER_INFO, .notification = "NTF_HTTP_GET_USER_INFO"};
const ZVEndpoint kLogin{.operation = "loginOfMid",
                        .url = &ZVURL::LOGIN,
                        .notification = "NTF_HTTP_LOGIN",
                        .notices = ZVNoticeNetServerToken};
const ZVEndpoint kReportRunnerInfo{.operation = "reportRunnerInfoOfMid",
                                   .url = &ZVURL::REPORT_RUNNER_INFO,
                                   .notification = "NTF_HTTP_REPORT_RUNNER_INFO"};
// The age limit is in seconds, three hours here. The cache test sends again after 3600, well
// inside it, so the second answer has to come from the cache.
const ZVEndpoint kGetWeather{.operation = "getWeatherOfMid",
                             .url = &ZVURL::GET_WEATHER,
                             .notification = "NTF_HTTP_GET_WEATHER",
                             .localCacheMaxAge = 10800};
// The group cancel test needs the cancel notice, which this row gets through ZVNoticeAll. That
// test expects the row's own result and one shared notice for a single cancelled send.
const ZVEndpoint kCheckPayInfo{.operation = "checkPayInfoOfUUID",
                               .url = &ZVURL::CHECK_PAY_INFO,
                               .notification = "NTF_HTTP_CHECK_PAY_INFO",
                               .notices = ZVNoticeAll};

// Sends rows and reads the posted results back through a recorder. server() is named in the public
// part because the probe test's arrange functions reach it through an ApiRequest reference, and
// C++ does not let a derived test class use a protected member through a reference to its base.
class ApiRequest : public kittest::KitServerTest {
public:
    using KitServerTest::server;

protected:
    // Takes the newest post under the name, so after a second send it gives the second result. It
    // returns null when nothing was posted. Tests that use the pointer directly first wait until
    // the count shows that a result has arrived.
    std::shared_ptr<MSBaseResult> lastResult(const platform::NotificationRecorder& rec, const std::string& name) {
        auto posted = rec.named(name);
        if (posted.empty()) return nullptr;
        return posted.back().objectAs<MSBaseResult>();
    }
};

TEST_F(ApiRequest, RowsAnnounceBothOutcomesUnderOneName) {
    // The recorder has to exist before the first send, since a result posted earlier would be
    // missed and the counts below would be off by one.
    platform::NotificationRecorder rec({"NTF_HTTP_GET_USER_INFO", "NTF_HTTP_LOGIN", MS_HTTP_NET_ERROR_NOTIFY});
    server().answerOnce("/sport/get_user_info", Answer::json({{"code", 0}, {"info", Json::array()}}));
    ZVApiRequest::send(kGetUserInfo, {{"user_ids", "9001"}}, ZVCaller::ofMid(7));
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_USER_INFO") == 1; }));
    auto ok = lastResult(rec, "NTF_HTTP_GET_USER_INFO");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->mid, 7);
    // ofMid fills the number and leaves the uuid empty. The group cancel test checks the reverse,
    // a uuid with the number 0.
    EXPECT_FALSE(ok->uuid);
    EXPECT_FALSE(ok->error);
    EXPECT_EQ(ok->data["code"], 0);
    EXPECT_EQ(server().lastRequestTo("/sport/get_user_info")->field("user_ids"), "9001");

    // Any code but 0 in the answer makes it a refusal, even though the server did reply. The code
    // 1 and the msg text move into error, and data stays null, so a listener must look at success
    // before it reads data.
    server().answerOnce("/sport/get_user_info", Answer::json({{"code", 1}, {"msg", "no such user"}}));
    ZVApiRequest::send(kGetUserInfo, Json::object(), ZVCaller::ofMid(8));
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_USER_INFO") == 2; }));
    auto refused = lastResult(rec, "NTF_HTTP_GET_USER_INFO");
    EXPECT_FALSE(refused->success);
    EXPECT_EQ(refused->mid, 8);
    EXPECT_TRUE(refused->data.is_null());
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->httpError, 1);
    EXPECT_EQ(refused->error->msg, "no such user");

    // The row's notices: login reports the network down, user info does not.
    setNetworkDown();
    ZVApiRequest::send(kGetUserInfo, Json::object(), ZVCaller::ofMid(9));
    ZVApiRequest::send(kLogin, Json::object(), ZVCaller::ofMid(10));
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_LOGIN") == 1; }));
    // The user info result must be in as well before the notice is counted. While that send was
    // still open, a count of 1 would not show that its row keeps quiet.
    runUntil([&] { return rec.count("NTF_HTTP_GET_USER_INFO") == 3; });
    EXPECT_EQ(lastResult(rec, "NTF_HTTP_LOGIN")->error->httpError, 9899);
    EXPECT_EQ(rec.count(MS_HTTP_NET_ERROR_NOTIFY), 1u);
}

TEST_F(ApiRequest, UuidCallersAndGroupCancel) {
    platform::NotificationRecorder rec({"NTF_HTTP_CHECK_PAY_INFO", MS_HTTP_NET_CANCELED_NOTIFY});
    // The delay keeps the request open, so cancelAll below meets a live request and not one that
    // has already been answered.
    server().answer("/pay/check_pay_info", Answer::json({{"code", 0}}).withDelay(2));
    auto group = std::make_shared<ZVKitGroup>();
    ZVRequestOptions options;
    options.group = group;
    const std::string id = MSAFHttpKit::generateUUID();
    // The text form of a UUID has 32 hex digits and 4 hyphens, 36 characters.
    EXPECT_EQ(id.size(), 36u);
    ZVApiRequest::send(kCheckPayInfo, {{"order_id", "o-1"}}, ZVCaller::ofUUID(id), options);
    // The send joins the group before it returns. Without that, a cancelAll called straight after
    // the send would miss the request.
    EXPECT_EQ(group->liveCount(), 1u);
    group->cancelAll();
    // A cancelled request still ends in a result under the row's own name, so whoever waits for
    // that name is released. The shared cancel notice comes in addition to it, not in its place.
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_CHECK_PAY_INFO") == 1; }));
    auto r = lastResult(rec, "NTF_HTTP_CHECK_PAY_INFO");
    EXPECT_EQ(r->uuid, id);
    EXPECT_EQ(r->mid, 0);
    EXPECT_EQ(r->error->httpError, 9090);
    EXPECT_EQ(rec.count(MS_HTTP_NET_CANCELED_NOTIFY), 1u);
}

TEST_F(ApiRequest, CachedAnswerIsAnnouncedBeforeTheSendReturns) {
    // Sets up the cache that takes the first answer. Without a shared cache the second send would
    // go to the server as well.
    MSURLCache::initURLCache();
    signIn(9001, "tok");
    server().answer("/sport/get_weather", Answer::json({{"code", 0}, {"weather", "sunny"}}));
    std::vector<std::string> hooks;
    ZVRequestOptions options;
    // The hook has to run for an answer from the cache as it does for one from the server, which
    // is why the list ends with two entries after a single request. It holds hooks by reference,
    // so the list must outlive both sends.
    options.beforeSuccess = [&](const Json& answer) { hooks.push_back(answer["weather"].get<std::string>()); };
    platform::NotificationRecorder rec({"NTF_HTTP_GET_WEATHER"});
    ZVApiRequest::send(kGetWeather, {{"city", "hz"}}, ZVCaller::ofMid(1), options);
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_WEATHER") == 1; }));
    advance(3600);
    // The caller's number is not part of what finds the entry. The answer fetched for 1 serves 2,
    // and the result carries the number of the caller who asked this time.
    ZVApiRequest::send(kGetWeather, {{"city", "hz"}}, ZVCaller::ofMid(2), options);
    EXPECT_EQ(rec.count("NTF_HTTP_GET_WEATHER"), 2u);  // no loop turn needed
    EXPECT_EQ(lastResult(rec, "NTF_HTTP_GET_WEATHER")->mid, 2);
    EXPECT_EQ(hooks, (std::vector<std::string>{"sunny", "sunny"}));
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 1u);
}

TEST_F(ApiRequest, CallHandsTheAnswerToCallbacksWithoutNotification) {
    platform::NotificationRecorder rec;
    server().answer("/message/user_msgs", Answer::json({{"code", 0}, {"msgs", {1, 2}}}));
    // A row without a notification name, since call reports through its two callbacks alone.
    const ZVEndpoint row{.operation = "userMsgs", .url = &ZVURL::USER_MSGS};
    // Starts as null and turns into an object with the answer, so is_null doubles as the sign that
    // the callback has run.
    Json got;
    ZVApiRequest::call(
        row, Json::object(), [&](const Json& a) { got = a; }, nullptr);
    ASSERT_TRUE(runUntilTrue([&] { return !got.is_null(); }));
    EXPECT_EQ(got["msgs"].size(), 2u);
    EXPECT_TRUE(rec.all().empty());
}

TEST_F(ApiRequest, ProbeReturnsWithinSecondsWhateverTheServer) {
    using Clock = std::chrono::steady_clock;
    // arrange changes the common starting state for one case. An httpError of 0 stands for
    // success, and the last check of the loop derives the expected success flag from it.
    struct Case {
        const char* name;
        std::function<void(ApiRequest&)> arrange;
        bool configured;
        std::int64_t httpError;
    };
    const std::vector<Case> cases = {
        {"answering server",
         [](ApiRequest& t) {
             t.server().answer("/get_setting", Answer::json({{"code", 0}}));
         },
         true, 0},
        {"no server configured", [](ApiRequest&) { platform::Settings::shared().set("api.host", ""); }, false, 9899},
        {"server gone, network up", [](ApiRequest& t) { t.server().refuseConnections(); }, true, 9898},
        {"server that never answers",
         [](ApiRequest& t) {
             // The delay of 8 is far beyond the 3.5 seconds allowed below, so a probe that waited
             // for this answer would fail the time check.
             t.server().answer("/get_setting", Answer::json({{"code", 0}}).withDelay(8));
         },
         true, 9898},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from the same state, because a case may have changed the host or the
        // answers of the server.
        setNetworkUp();
        platform::Settings::shared().set("api.host", baseUrl());
        // Must come before arrange, or it would wipe out the answer the case has just set up.
        server().clearAnswers();
        c.arrange(*this);
        // Real time is measured here, on a steady clock that does not jump when the system time is
        // changed.
        const auto started = Clock::now();
        auto report = ZVApiProbe::callOnce(1.5);
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        EXPECT_LT(took, 3.5);
        EXPECT_EQ(report.configured, c.configured);
        ASSERT_TRUE(report.result);
        // The codes tell two troubles apart: 9899 where no server is configured, 9898 where one is
        // but gives no answer in time, whether it refuses or stays silent.
        EXPECT_EQ(report.result->httpError(), c.httpError) << report.summary();
        EXPECT_EQ(report.result->success, c.httpError == 0);
    }
}

TEST_F(ApiRequest, LogsShowSecretsMasked) {
    MSLog::resetForTesting();
    MSLog::logIntial();
    std::mutex m;
    std::string lines;
    // The lock is there because log lines may reach the observer from another thread. The observer
    // refers to two local variables, so it has to be removed before the test ends.
    MSLog::setLineObserver([&](int, const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines += line;
    });
    signIn(9001, "old-token-abc");
    // The new token sits at the top of the answer and the messaging password inside an object in a
    // list, so masking must reach nested fields too.
    server().answer(
        "/sport/login",
        Answer::json(
            {{"code", 0}, {"user_id", 9001}, {"xyy", "new-token-xyz"}, {"info", {{{"hx_pwd", "im-pass-123"}}}}}));
    platform::NotificationRecorder rec({"NTF_HTTP_LOGIN"});
    ZVApiRequest::send(kLogin, {{"phone", "13800000000"}, {"passwd", "e14fcd72fc01736928c70c08a0328de5"}},
                       ZVCaller::ofMid(1));
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_LOGIN") == 1; }));
    // Flush first, then remove the observer: the other way round, lines still waiting would never
    // get into the text searched below.
    MSLog::flush();
    MSLog::setLineObserver(nullptr);
    // The signature depends on the fields sent, so it is taken from what the server received.
    const std::string sign = server().lastRequestTo("/sport/login")->field("sign").value_or("?");
    EXPECT_FALSE(server().lastRequestTo("/sport/login")->hasHeader("Content-Encoding")) << "a small body as it is";
    std::lock_guard<std::mutex> lock(m);
    // The dumps are there, the phone number with its last four digits only.
    EXPECT_EQ(lines.find("13800000000"), std::string::npos);
    // Eleven digits turn into seven stars and the last four digits.
    EXPECT_NE(lines.find("*******0000"), std::string::npos);
    // The field's name must be in the log. Otherwise the searches for hidden values below would
    // also pass on a log that has no dump at all.
    EXPECT_NE(lines.find("passwd"), std::string::npos);
    for (const std::string& secret : {std::string("e14fcd72fc01736928c70c08a0328de5"), std::string("old-token-abc"),
                                      std::string("new-token-xyz"), std::string("im-pass-123"), sign}) {
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
    }
    MSLog::resetForTesting();
}

// A record's point list is a route the user ran: the log holds its size only,
// on the way out and in the answer.
TEST_F(ApiRequest, LogsShowTheSizeOfAPointListNeverThePoints) {
    MSLog::resetForTesting();
    MSLog::logIntial();
    std::mutex m;
    std::string lines;
    MSLog::setLineObserver([&](int, const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines += line;
    });
    signIn(9001, "token-abc");
    Json points = Json::array();
    // One point takes 46 characters as text, so 2000 of them with 1999 commas and two brackets
    // make 94001, enough for the body to be compressed.
    for (int i = 0; i < 2000; ++i) points.push_back({{"a", 31234567 + i}, {"b", 121456789}, {"time", 1700000000 + i}});
    const std::string detail = points.dump();
    // The same points come back in two shapes, as one long string and as a real list. The log
    // gives the size of the first in bytes and of the second in entries.
    server().answer("/sport/report_runner_info",
                    Answer::json({{"code", 0}, {"runner_id", 5}, {"detail", detail}, {"list", points}}));
    platform::NotificationRecorder rec({"NTF_HTTP_REPORT_RUNNER_INFO"});
    ZVApiRequest::send(kReportRunnerInfo, {{"user_id", "9001"}, {"time", "1700000000"}, {"detail", detail}},
                       ZVCaller::ofMid(6));
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_REPORT_RUNNER_INFO") == 1; }));
    MSLog::flush();
    MSLog::setLineObserver(nullptr);
    // A body this big travels compressed; the server reads the same fields.
    const auto sent = server().lastRequestTo("/sport/report_runner_info");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Content-Encoding"), "gzip");
    ASSERT_EQ(sent->field("detail"), detail);
    std::lock_guard<std::mutex> lock(m);
    // This is the first value of the first point, so it would show up if even the beginning of the
    // list were logged.
    EXPECT_EQ(lines.find("31234567"), std::string::npos);
    EXPECT_NE(lines.find("\"detail\": \"<" + std::to_string(detail.size()) + " bytes>\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"list\": \"<2000 entries>\""), std::string::npos);
    // The first point has this time too, but the check on its other value has ruled the points
    // out, so the match comes from the request's own time field.
    EXPECT_NE(lines.find("1700000000"), std::string::npos) << "short fields stay";
    MSLog::resetForTesting();
}

}  // namespace
