// How each way a request can end is judged into a kit result code, and
// which global notification it raises when the request opted in.
#include <gtest/gtest.h>

#include <functional>

#include "api/kit/zv_in_http_kit.h"
#include "kit_test_support.h"
#include "platform/runtime/notification_center.h"

namespace {

using platform::testing::Answer;

// Sends requests to a local test server and checks what the caller gets back: success or an error
// with its verdict, platform code, HTTP status and message. The central test walks a table of
// endings twice, with the notification flags off and on; the fixture's run() sends and waits, and
// a recorder listening for the four names below catches what was posted. The remaining tests cover
// a late cancel, oversized or deeply nested answers, the order of callbacks at expiry, and
// requests that must not leave the device. Callbacks arrive through the run loop, so a test waits
// for them before it checks.
const std::vector<std::string> kNotices = {MS_HTTP_NET_ERROR_NOTIFY, MS_HTTP_SERVER_ERROR_NOTIFY,
                                           MS_HTTP_TOKEN_TIMEOUT_NOTIFY, MS_HTTP_NET_CANCELED_NOTIFY};

class ResultCodes : public kittest::KitServerTest {
public:
    // For the case table's set-up steps.
    using KitServerTest::server;
    using KitServerTest::setNetworkDown;

protected:
    // Sends to /sport/case, cancelling right after the send when asked.
    kittest::Outcome run(const std::shared_ptr<MSAFHttpKit>& kit, bool cancel) {
        // Captured by value in both callbacks, so one that fires after a timed-out wait still
        // writes to live memory.
        auto out = std::make_shared<kittest::Outcome>();
        kit->postForm(
            url("/sport/case"), Json::object(),
            [out](const MSHttpOperation&, const Json& answer) {
                out->done = out->success = true;
                out->answer = answer;
            },
            [out](const MSHttpOperation&, const std::shared_ptr<MSError>& e) {
                out->done = true;
                out->error = e;
            });
        // Comes before the loop is run, so the request is still open when it is cancelled.
        if (cancel) kit->cancel();
        // EXPECT rather than ASSERT, because a fatal assertion needs a void function. After a
        // timeout the caller gets an outcome whose done was not set here.
        EXPECT_TRUE(runUntilTrue([&] { return out->done; }));
        return *out;
    }
};

// One ending and what it must yield. Each row runs with and without the opt-in, and only the
// notice may differ between the two.
struct Case {
    const char* name;
    // Runs on the fixture after the network is restored and old answers are cleared, so a step
    // only has to state what is special to its row.
    std::function<void(ResultCodes&)> arrange;
    bool cancel;
    bool success;
    // The kit's own verdict, which can differ from the server's code: an answer with code 4005 is
    // judged 4004 and keeps 4005 in the next field.
    std::int64_t httpError;
    std::int64_t code;    // the platform error code (server codes of refused answers)
    std::int64_t status;  // HTTP status
    // Also marks the kind of failure: a value means the server answered and refused, nullopt means
    // no usable answer came back. The checks on code, domain and data branch on it.
    std::optional<std::string> msg;
    const char* notice;  // posted when the request opted in; none otherwise
};

TEST_F(ResultCodes, EachEndingWithItsNotice) {
    // Wraps an answer as a set-up step. The copy held in the lambda lets the same row be arranged
    // again in the second pass.
    auto answer = [](Answer a) { return [a](ResultCodes& t) { t.server().answer("/sport/case", a); }; };
    // Some rows settle which cause wins. Status 500 with code 0 in its body is a server failure
    // (9898), so the HTTP status outranks the body. A cancel with the network down is 9090, not
    // 9899. The cancelled row delays its answer so that the answer cannot win the race.
    const std::vector<Case> cases = {
        {"code 0", answer(Answer::json({{"code", 0}, {"v", 1}})), false, true, 0, 0, 0, {}, nullptr},
        {"no code", answer(Answer::json({{"v", 1}})), false, true, 0, 0, 0, {}, nullptr},
        {"code 1 with msg", answer(Answer::json({{"code", 1}, {"msg", "wrong password"}})), false, false, 1, 1, 200,
         "wrong password", nullptr},
        {"code 2 without msg", answer(Answer::json({{"code", 2}})), false, false, 9999, 2, 200, "", nullptr},
        {"code 4005", answer(Answer::json({{"code", 4005}, {"msg", "expired"}})), false, false, 4004, 4005, 200,
         "expired", MS_HTTP_TOKEN_TIMEOUT_NOTIFY},
        {"status 500", answer(Answer::json({{"code", 0}}, 500)), false, false, 9898, -1011, 500, std::nullopt,
         MS_HTTP_SERVER_ERROR_NOTIFY},
        {"html page with 200", answer(Answer::text("<html></html>", "text/html")), false, false, 9898, -1011, 200,
         std::nullopt, MS_HTTP_SERVER_ERROR_NOTIFY},
        {"json that does not parse", answer(Answer::text("{\"code\":", "application/json")), false, false, 9898, -1011,
         200, std::nullopt, MS_HTTP_SERVER_ERROR_NOTIFY},
        {"connection dropped mid-answer", answer(Answer::drop()), false, false, 9898, 0, 200, std::nullopt,
         MS_HTTP_SERVER_ERROR_NOTIFY},
        {"network down", [](ResultCodes& t) { t.setNetworkDown(); }, false, false, 9899, 0, 0, std::nullopt,
         MS_HTTP_NET_ERROR_NOTIFY},
        {"cancelled", answer(Answer::json({{"code", 0}}).withDelay(2)), true, false, 9090, -999, 0, std::nullopt,
         MS_HTTP_NET_CANCELED_NOTIFY},
        {"cancelled while unreachable", [](ResultCodes& t) { t.setNetworkDown(); }, true, false, 9090, -999, 0,
         std::nullopt, MS_HTTP_NET_CANCELED_NOTIFY},
    };
    for (bool optedIn : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (optedIn ? ", opted in" : ", not opted in"));
            // An earlier row may have cut the network or left an answer for the same path; either
            // would decide this row's result.
            setNetworkUp();
            server().clearAnswers();
            c.arrange(*this);
            // A new kit for each row, so the flags start at their defaults and no state carries
            // over from the previous ending.
            auto kit = std::make_shared<ZVInHttpKit>();
            for (auto flag : {&MSAFHttpKit::shouldNotifyNetError, &MSAFHttpKit::shouldNotifyServerError,
                              &MSAFHttpKit::shouldNotifyTokenTimeoutError, &MSAFHttpKit::shouldNotifyCancel}) {
                // Proves that this kit starts with all four notices off before the flag is set;
                // otherwise the silent pass would not show the default.
                EXPECT_FALSE((*kit).*flag);
                (*kit).*flag = optedIn;
            }
            // Starts just before the send, so it records only what this request causes.
            platform::NotificationRecorder notices(kNotices);
            auto out = run(kit, c.cancel);
            EXPECT_EQ(out.success, c.success);
            if (c.success) {
                EXPECT_FALSE(out.error);
                EXPECT_EQ(out.answer["v"], 1);
            } else if (out.error) {
                EXPECT_EQ(out.error->httpError, c.httpError);
                // A row with code 0 and no message leaves the platform code unchecked. For
                // "network down" and the dropped connection only verdict and status are fixed;
                // "status 500" still has its -1011 compared.
                if (c.code != 0 || c.msg) { EXPECT_EQ(out.error->code, c.code); }
                EXPECT_EQ(out.error->httpStatus, c.status);
                EXPECT_EQ(out.error->msg, c.msg);
                if (c.msg) {  // a refused answer
                    EXPECT_EQ(out.error->domain, "");
                    EXPECT_TRUE(out.error->data.is_object());  // the refused answer
                } else {
                    EXPECT_TRUE(out.error->data.is_null());
                }
            } else {
                // Records the failure and lets the loop go on, where a fatal assertion would hide
                // the remaining rows.
                ADD_FAILURE() << "failure without an error";
            }
            // Lets late notices arrive, so a second or unexpected one is seen too.
            runUntilIdle();
            if (optedIn && c.notice) {
                // Comparing the whole list demands exactly one notice, of the right kind.
                EXPECT_EQ(notices.names(), std::vector<std::string>{c.notice});
            } else {
                EXPECT_TRUE(notices.names().empty());
            }
            // Holds for the cancelled rows as well: once a request has ended, the kit no longer
            // counts as cancelled.
            EXPECT_FALSE(kit->isCanceled());
        }
    }
}

// Keeps no number but appends to the caller's list, which shows where the delegate call falls
// among callbacks and notices. The list is held by reference and must outlive the delegate.
class CountingDelegate : public MSAFHttpKitDelegate {
public:
    explicit CountingDelegate(std::vector<std::string>& events) : events_(events) {}
    void tokenTimeout() override { events_.push_back("delegate"); }

private:
    std::vector<std::string>& events_;
};

// Both requests use one kit. If the late cancel left a mark behind, the following status 500 would
// be judged 9090 instead of 9898.
TEST_F(ResultCodes, ACancelAfterTheAnswerLeavesTheNextFailureItsOwnCode) {
    server().answer("/sport/case", Answer::json({{"code", 0}}));
    auto kit = std::make_shared<ZVInHttpKit>();
    ASSERT_TRUE(run(kit, false).success);
    kit->cancel();  // too late: the request has ended
    EXPECT_FALSE(kit->isCanceled());
    server().answer("/sport/case", Answer::text("oops", "text/plain", 500));
    auto failed = run(kit, false);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->httpError, 9898) << "a server failure, not a cancel";
}

// The brackets balance and the code is 0, so depth is the only ground for refusal. A parser that
// recursed 100,000 levels could exhaust the stack.
TEST_F(ResultCodes, AnAnswerNestedTooDeepIsRefusedNotFollowed) {
    server().answer("/sport/case",
                    Answer::text("{\"code\":0,\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
                                 "application/json"));
    auto out = run(std::make_shared<ZVInHttpKit>(), false);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->httpError, 9898);
}

// An API answer is a page: one that would cost seconds of the main thread to
// read and map (megabytes of it, or a million tiny values) fails at once.
TEST_F(ResultCodes, AnAnswerTooLargeOrOfTooManyValuesIsRefused) {
    // Builds a list of n zeros: values(3) gives {"code":0,"v":[0,0,0]}. At two bytes per value,
    // 1,100,000 values take about 2.2 MB, less than the 3 MiB body that is accepted, so that row
    // is refused for its count and not its size.
    auto values = [](std::size_t n) {
        std::string list = "[0";
        for (std::size_t i = 1; i < n; ++i) list += ",0";
        return "{\"code\":0,\"v\":" + list + "]}";
    };
    // Each limit is bracketed by a body below and one above it, so the exact threshold may move
    // between 3 and 5 MiB, or 900,000 and 1,100,000 values, without breaking the test.
    const struct {
        const char* name;
        std::string body;
        bool taken;
    } cases[] = {
        {"3 MiB", "{\"code\":0,\"pad\":\"" + std::string(3 << 20, 'x') + "\"}", true},
        {"5 MiB", "{\"code\":0,\"pad\":\"" + std::string(5 << 20, 'x') + "\"}", false},
        {"900,000 values", values(900000), true},
        {"1,100,000 values", values(1100000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().answer("/sport/case", Answer::text(c.body, "application/json"));
        auto out = run(std::make_shared<ZVInHttpKit>(), false);
        EXPECT_EQ(out.success, c.taken);
        if (!c.taken) {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.error->httpError, 9898);
        }
    }
}

// The same answer goes to two kits. The plain one does not look at the code, so expiry goes
// unnoticed; the app kit judges 4004 and must run the three reactions in order.
TEST_F(ResultCodes, ExpiryRunsFailureThenDelegateThenNotice) {
    server().answer("/sport/case", Answer::json({{"code", 4004}}));
    std::vector<std::string> events;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, MS_HTTP_TOKEN_TIMEOUT_NOTIFY, [&](const platform::Notification&) { events.push_back("notice"); });
    auto delegate = std::make_shared<CountingDelegate>(events);
    // A plain kit posts all four kinds unless told otherwise.
    auto kit = std::make_shared<MSAFHttpKit>();
    kit->delegate = delegate;
    kit->postForm(
        url("/sport/case"), Json::object(), [&](const MSHttpOperation&, const Json&) { events.push_back("success"); },
        [&](const MSHttpOperation&, const std::shared_ptr<MSError>&) { events.push_back("failure"); });
    ASSERT_TRUE(runUntilTrue([&] { return !events.empty(); }));
    // Gives a wrong delegate call or notice time to show up after the first event.
    runUntilIdle();
    // The plain kit judges every answer a success.
    EXPECT_EQ(events, std::vector<std::string>{"success"});

    events.clear();
    auto app = std::make_shared<ZVInHttpKit>();
    app->delegate = delegate;
    // This kit keeps the expiry notice off by default, so without the opt-in the third event would
    // not come.
    app->setShouldNotifyTokenTimeoutError(true);
    app->postForm(
        url("/sport/case"), Json::object(), [&](const MSHttpOperation&, const Json&) { events.push_back("success"); },
        [&](const MSHttpOperation&, const std::shared_ptr<MSError>&) { events.push_back("failure"); });
    ASSERT_TRUE(runUntilTrue([&] { return events.size() >= 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"failure", "delegate", "notice"}));
    // The observer's lambda refers to the local events list and must be gone before that list is
    // destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// No flag is set here, in contrast to the app kit, which stays silent until told otherwise.
TEST_F(ResultCodes, PlainKitReportsNetworkDownByDefault) {
    setNetworkDown();
    platform::NotificationRecorder notices(kNotices);
    auto out = post(std::make_shared<MSAFHttpKit>(), "/sport/case", Json::object());
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->httpError, 9899);
    EXPECT_EQ(notices.names(), std::vector<std::string>{MS_HTTP_NET_ERROR_NOTIFY});
}

TEST_F(ResultCodes, MistakesFailAtOnceAndSendNothing) {
    auto kit = std::make_shared<ZVInHttpKit>();
    std::shared_ptr<MSError> error;
    auto op = kit->sendBaseWithUrl(url("/sport/case"), Json::object(), 7, 0, nullptr,
                                   [&](const MSHttpOperation&, const std::shared_ptr<MSError>& e) { error = e; });
    // The loop has not run since the send, so the failure callback must have been called inside
    // it.
    EXPECT_EQ(op, nullptr);
    ASSERT_TRUE(error);  // before the send returned
    EXPECT_EQ(error->httpError, 9898);

    // No server configured: a bare path is never sent.
    platform::Settings::shared().set("api.host", "");
    std::shared_ptr<MSError> bare;
    std::make_shared<ZVInHttpKit>()->postForm(
        "/sport/case", Json::object(), nullptr,
        [&](const MSHttpOperation&, const std::shared_ptr<MSError>& e) { bare = e; });
    // Unlike the failure above, this one may arrive through the loop.
    ASSERT_TRUE(runUntilTrue([&] { return bare != nullptr; }));
    EXPECT_EQ(bare->httpError, 9898);
    EXPECT_EQ(bare->code, -1000);

    auto fresh = std::make_shared<ZVInHttpKit>();
    fresh->cancel();  // never sent: nothing happens
    EXPECT_FALSE(fresh->isCanceled());
    runUntilIdle();
    // Counts over the whole test, after idling, so a late send from any of the three steps would
    // be caught.
    EXPECT_EQ(server().requestCount(), 0u);
}

}  // namespace
