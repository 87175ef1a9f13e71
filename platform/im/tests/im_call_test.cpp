// Voice calls signalled between two (or three) clients through the real IM
// server on loopback: each side's delegates hear every status with its
// reason, as the other side acts.
#include <gtest/gtest.h>

#include "platform/im/im_call.h"
#include "platform/im/im_client.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

using platform::im::testing::newImAccount;
using platform::im::testing::sharedImServer;

// One heard status change.
struct CallEvent {
    std::string sessionId;
    int status = -1;
    int type = 0;
    int reason = -1;
    std::optional<ImErrorCode> error;
};

// Records the status changes in the order they are told, copying the fields so that later changes
// to the session do not alter the record. Tests clear events to look at a new call alone.
struct CallHeard : ImCallDelegate {
    std::vector<CallEvent> events;
    void callSessionStatusChanged(const ImCallSession& s, int reason, const std::optional<ImError>& e) override {
        events.push_back({s.sessionId, s.status, s.type, reason, e ? std::optional(e->code) : std::nullopt});
    }
    std::vector<int> statuses() const {
        std::vector<int> out;
        for (const auto& e : events) out.push_back(e.status);
        return out;
    }
    // Looks at the latest event only: after Calling, Ringing, Over it is true for Over and no
    // longer for Ringing. A wait on it therefore asks where the call stands now, and it is false
    // while nothing was heard.
    bool heard(int status) const { return !events.empty() && events.back().status == status; }
};

// Sets up phones, each with its own account, client and listener, that reach one another through
// the shared server. What one phone does shows on the other only after the main loop has run,
// hence the runUntil() around checks of the far side.
class ImCallTest : public platform::testing::DeviceTest {
protected:
    struct Phone {
        std::shared_ptr<ImClient> client = std::make_shared<ImClient>();
        std::shared_ptr<CallHeard> heard = std::make_shared<CallHeard>();
        std::string user;
        // Signs off when the test's scope ends, so the client does not stay online into the next
        // test.
        ~Phone() { client->logoff(false); }
    };

    void SetUp() override {
        DeviceTest::SetUp();
        sharedImServer();
    }

    // Registers the account in either case; with signIn false the name exists on the server but
    // nobody is online under it, which gives a caller someone who cannot be reached.
    std::unique_ptr<Phone> phone(bool signIn = true) {
        auto p = std::make_unique<Phone>();
        p->user = newImAccount();
        ImOptions o;
        o.host = sharedImServer().host();
        o.port = sharedImServer().port();
        o.domain = sharedImServer().domain();
        o.storeRoot = (deviceRoot_ / ("im-" + p->user)).string();
        o.requestTimeoutSeconds = 5;
        // The clock test is built on these two limits: 16 seconds pass the 15 allowed for reaching
        // the other phone, and ringing is checked at 44 and at 46 seconds, either side of 45.
        // Change them together with its advance() calls.
        o.callConnectTimeoutSeconds = 15;
        o.callRingTimeoutSeconds = 45;
        p->client->registerSDK(o);
        p->client->addCallDelegate(p->heard);
        if (signIn) {
            bool done = false, ok = false;
            p->client->asyncLogin(p->user, "im-pass", [&](auto info, auto e) {
                ok = info && !e;
                done = true;
            });
            // gtest's ASSERT macros need a function that returns void, so this one and ring() use
            // EXPECT.
            EXPECT_TRUE(runUntil([&] { return done; })) << "no answer to the sign-in";
            EXPECT_TRUE(ok);
        }
        return p;
    }

    // A rings b and b's phone rings: the call as the caller has it.
    ImCallSession ring(Phone& a, Phone& b) {
        std::optional<ImError> error;
        auto call = a.client->asyncMakeVoiceCall(b.user, &error);
        EXPECT_TRUE(call) << (error ? error->description : "");
        if (!call) return {};
        EXPECT_TRUE(runUntil([&] {
            return a.heard->heard(ImCallStatus::Ringing) && b.heard->heard(ImCallStatus::Ringing);
        })) << "the call did not reach the other phone";
        // The returned session is a copy from the start of the call; for the present status tests
        // ask callSessionWithId().
        return *call;
    }
};

TEST_F(ImCallTest, ACallRingsIsAnsweredAndEndsOnBothPhones) {
    auto a = phone();
    auto b = phone();
    const ImCallSession call = ring(*a, *b);
    EXPECT_EQ(call.type, ImCallType::Outgoing);
    EXPECT_EQ(call.sessionChatter, b->user);
    EXPECT_EQ(a->heard->statuses(), (std::vector<int>{ImCallStatus::Calling, ImCallStatus::Ringing}));
    // The callee's phone has the call under the same id, from the caller.
    ASSERT_EQ(b->heard->events.size(), 1u);
    EXPECT_EQ(b->heard->events[0].sessionId, call.sessionId);
    EXPECT_EQ(b->heard->events[0].type, ImCallType::Incoming);
    const auto incoming = b->client->callSessionWithId(call.sessionId);
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->sessionChatter, a->user);

    // Only the callee answers.
    EXPECT_TRUE(a->client->asyncAnswerCall(call.sessionId));
    // The result is an error or nothing: the caller's own attempt above has to give one, the
    // callee's must not.
    EXPECT_FALSE(b->client->asyncAnswerCall(call.sessionId));
    ASSERT_TRUE(
        runUntil([&] { return a->heard->heard(ImCallStatus::Answered) && b->heard->heard(ImCallStatus::Answered); }));
    EXPECT_EQ(a->client->callSessionWithId(call.sessionId)->status, ImCallStatus::Answered);

    // The caller hangs up; the callee hears why.
    EXPECT_FALSE(a->client->asyncEndCall(call.sessionId, ImCallReason::Hangup));
    ASSERT_TRUE(runUntil([&] { return b->heard->heard(ImCallStatus::Over); }));
    EXPECT_EQ(b->heard->events.back().reason, ImCallReason::Hangup);
    EXPECT_FALSE(b->heard->events.back().error);
    EXPECT_TRUE(a->heard->heard(ImCallStatus::Over));
    EXPECT_TRUE(a->client->callSessions().empty());
    EXPECT_TRUE(b->client->callSessions().empty());
    EXPECT_TRUE(b->client->asyncEndCall(call.sessionId, ImCallReason::Hangup)) << "the call is over already";
}

TEST_F(ImCallTest, ADeclinedOrBusyCallEndsWithItsReasonOnTheCallersPhone) {
    auto a = phone();
    auto b = phone();
    auto c = phone();
    // b declines.
    const ImCallSession first = ring(*a, *b);
    EXPECT_FALSE(b->client->asyncEndCall(first.sessionId, ImCallReason::Reject));
    ASSERT_TRUE(runUntil([&] { return a->heard->heard(ImCallStatus::Over); }));
    EXPECT_EQ(a->heard->events.back().reason, ImCallReason::Reject);

    // b talks with c; a's call meets a busy phone, which hears nothing of it.
    const ImCallSession talk = ring(*c, *b);
    ASSERT_FALSE(b->client->asyncAnswerCall(talk.sessionId));
    // Counts b's Answered in advance; once it is in, the number must stay the same while a calls.
    const std::size_t bHeard = b->heard->events.size() + 1;  // b's own answer
    ASSERT_TRUE(runUntil([&] { return b->heard->events.size() == bHeard; }));
    // The last event is still the Over of the declined call, which could satisfy the wait below at
    // once.
    a->heard->events.clear();
    auto second = a->client->asyncMakeVoiceCall(b->user);
    ASSERT_TRUE(second);
    ASSERT_TRUE(runUntil([&] { return a->heard->heard(ImCallStatus::Over); }));
    EXPECT_EQ(a->heard->events.back().reason, ImCallReason::Busy);
    // The condition never holds, so this just runs the loop for 0.3 seconds, time for a wrongly
    // sent signal to show up on b's phone.
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(b->heard->events.size(), bHeard);
    ASSERT_EQ(b->client->callSessions().size(), 1u);
    EXPECT_EQ(b->client->callSessions()[0].sessionId, talk.sessionId);
}

TEST_F(ImCallTest, AnUnansweredCallAndACallToNobodyOnlineEndByTheClock) {
    auto a = phone();
    auto b = phone();
    const ImCallSession call = ring(*a, *b);
    // 44 seconds is under the 45 second ring limit and the 2 more make 46. The caller's own timer
    // ends the call, so its Over is asserted without a wait, while the callee's has to come
    // through the server.
    advance(44);
    EXPECT_EQ(a->client->callSessions().size(), 1u) << "still ringing";
    advance(2);
    ASSERT_TRUE(a->heard->heard(ImCallStatus::Over));
    EXPECT_EQ(a->heard->events.back().reason, ImCallReason::NoResponse);
    ASSERT_TRUE(runUntil([&] { return b->heard->heard(ImCallStatus::Over); })) << "the callee stops ringing";
    EXPECT_EQ(b->heard->events.back().reason, ImCallReason::NoResponse);
    EXPECT_TRUE(b->client->callSessions().empty());

    // Someone signed off never rings: the call ends as not reached.
    auto off = phone(false);
    a->heard->events.clear();
    auto lost = a->client->asyncMakeVoiceCall(off->user);
    ASSERT_TRUE(lost);
    // Lets the offer go out and any answer come back before the clock jumps. The 16 seconds then
    // pass the 15 second connect limit; as the call never rang, the reason is Offline and not
    // NoResponse.
    runUntil([] { return false; }, 0.5);
    advance(16);
    ASSERT_TRUE(a->heard->heard(ImCallStatus::Over));
    EXPECT_EQ(a->heard->events.back().reason, ImCallReason::Offline);
}

TEST_F(ImCallTest, SigningOffBreaksTheCallWithAnErrorAndTheOtherPhoneHearsItEnd) {
    auto a = phone();
    auto b = phone();
    const ImCallSession call = ring(*a, *b);
    ASSERT_FALSE(b->client->asyncAnswerCall(call.sessionId));
    ASSERT_TRUE(runUntil([&] { return a->heard->heard(ImCallStatus::Answered); }));
    b->client->logoff(false);
    // The side that signs off gets an error with its Over, since its call was broken; the other
    // side sees an ordinary hang-up without one.
    ASSERT_TRUE(runUntil([&] { return b->heard->heard(ImCallStatus::Over); }));
    ASSERT_TRUE(b->heard->events.back().error);
    EXPECT_EQ(*b->heard->events.back().error, ImErrorCode::NotLoggedIn);
    ASSERT_TRUE(runUntil([&] { return a->heard->heard(ImCallStatus::Over); }))
        << "the end went out before the sign-off";
    EXPECT_EQ(a->heard->events.back().reason, ImCallReason::Hangup);
    EXPECT_FALSE(a->heard->events.back().error);
}

TEST_F(ImCallTest, ALostConnectionBreaksTheCallWithAnErrorAndCallsWorkAgainAfterTheReconnect) {
    auto a = phone();
    auto b = phone();
    const ImCallSession call = ring(*a, *b);
    ASSERT_FALSE(b->client->asyncAnswerCall(call.sessionId));
    ASSERT_TRUE(runUntil([&] { return a->heard->heard(ImCallStatus::Answered); }));
    ImServer& server = sharedImServer();
    server.kill();
    // With the server gone neither phone can tell the other, so each has to end the call by itself
    // and give ServerNotReachable.
    ASSERT_TRUE(runUntil([&] { return a->heard->heard(ImCallStatus::Over) && b->heard->heard(ImCallStatus::Over); }));
    for (auto* p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->heard->events.back().error);
        EXPECT_EQ(*p->heard->events.back().error, ImErrorCode::ServerNotReachable);
        EXPECT_TRUE(p->client->callSessions().empty());
    }
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ASSERT_TRUE(runUntil([&] { return a->client->isConnected() && b->client->isConnected(); }, 60));
    // The ends that could not go out meanwhile reach no call.
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(a->heard->heard(ImCallStatus::Over));
    // Without this the statuses of the broken call would be in the comparison below.
    b->heard->events.clear();
    ring(*a, *b);
    EXPECT_EQ(b->heard->statuses(), std::vector<int>{ImCallStatus::Ringing});
}

TEST_F(ImCallTest, CallsThatCannotStartAreRefusedWithTheirError) {
    auto a = phone();
    auto b = phone();
    auto offline = phone(false);
    // One refused call: who makes it, whom it is for and the error expected, with `what` naming
    // the case in a failure message.
    struct Case {
        const char* what;
        ImClient* caller;
        std::string chatter;
        ImErrorCode code;
    };
    const Case cases[] = {
        {"oneself", a->client.get(), a->user, ImErrorCode::InvalidArgument},
        {"a malformed name", a->client.get(), "no one@else", ImErrorCode::InvalidArgument},
        {"while signed off", offline->client.get(), a->user, ImErrorCode::NotLoggedIn},
    };
    for (const auto& c : cases) {
        std::optional<ImError> error;
        EXPECT_FALSE(c.caller->asyncMakeVoiceCall(c.chatter, &error)) << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code, c.code) << c.what;
    }
    // One call at a time.
    ring(*a, *b);
    // a's first call is still ringing, so even a valid name is refused.
    std::optional<ImError> error;
    EXPECT_FALSE(a->client->asyncMakeVoiceCall(b->user, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ImErrorCode::NotAllowed);
}

// The session table on its own: signals that do not belong to a call, or
// come from someone else than its chatter, change nothing.
class ImCallsTest : public platform::testing::DeviceTest {};

// Runs ImCalls without a server: the function given to it records outgoing signals in sent, and
// onSignal() plays the incoming ones. A wrong sender and an unknown call id are tried before the
// real answer, so the exact status list below shows that neither did anything.
TEST_F(ImCallsTest, OnlyTheCallsOwnChatterMovesIt) {
    std::vector<std::pair<std::string, ImCallSignal>> sent;
    auto calls =
        std::make_shared<ImCalls>([&](const std::string& peer, const ImCallSignal& s) { sent.emplace_back(peer, s); });
    auto heard = std::make_shared<CallHeard>();
    calls->addDelegate(heard);
    auto call = calls->makeCall("bob", nullptr);
    ASSERT_TRUE(call);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "bob");
    EXPECT_EQ(sent[0].second.action, ImCallSignal::kOffer);
    const std::string id = call->sessionId;
    calls->onSignal("mallory", {id, ImCallSignal::kAnswer, 0});
    calls->onSignal("mallory", {id, ImCallSignal::kEnd, ImCallReason::Reject});
    calls->onSignal("bob", {"another-call", ImCallSignal::kAnswer, 0});
    calls->onSignal("bob", {id, ImCallSignal::kAnswer, 0});  // answered before it rang: still an answer
    // Runs what the signals queued on the main loop, delegate calls included, before the record is
    // checked.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(heard->statuses(), (std::vector<int>{ImCallStatus::Calling, ImCallStatus::Answered}));
    // An offer of the same id again is the same call, not a new one.
    calls->onSignal("bob", {id, ImCallSignal::kOffer, 0});
    EXPECT_EQ(calls->sessions().size(), 1u);
    EXPECT_EQ(sent.size(), 1u);
    calls->onSignal("bob", {id, ImCallSignal::kEnd, ImCallReason::Hangup});
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(heard->heard(ImCallStatus::Over));
    EXPECT_EQ(heard->events.back().reason, ImCallReason::Hangup);
    EXPECT_EQ(sent.size(), 1u) << "an end the peer sent is not sent back";
}

}  // namespace
}  // namespace platform::im
