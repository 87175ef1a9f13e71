// Two clients chatting through a real IM server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/im/im_account.h"
#include "platform/im/im_client.h"
#include "platform/im/im_store.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

using platform::im::testing::newImAccount;
using platform::im::testing::sharedImServer;

// What a delegate heard, in order.
struct Heard : ImChatDelegate {
    // A message kept by the server is recorded here as well as in offlineBatches, so tests that
    // wait for offline mail can check both callbacks.
    std::vector<ImMessage> received;
    // Holds successful sends only. A test that waits for this to grow is waiting for the server to
    // take the message; a failed send leaves it unchanged and the wait runs out.
    std::vector<ImMessage> sent;
    std::vector<std::string> readAcks, deliveredAcks;
    std::vector<std::vector<ImMessage>> offlineBatches;
    std::vector<std::pair<std::string, std::string>> buddyRequests;
    std::vector<std::string> accepted;
    // Kept as a history in order, so back() is the latest state and earlier entries show how the
    // client got there.
    std::vector<ImConnectionState> states;
    std::vector<double> progress;
    // Counts only reconnects that ended without an error; failed attempts leave no trace here.
    int reconnects = 0;
    void didReceiveMessage(const ImMessage& m) override { received.push_back(m); }
    void didSendMessage(const ImMessage& m, const std::optional<ImError>& e) override {
        if (!e) sent.push_back(m);
    }
    void didReceiveHasReadResponse(const std::string& id, const std::string&) override { readAcks.push_back(id); }
    void didReceiveHasDeliveredResponse(const std::string& id, const std::string&) override {
        deliveredAcks.push_back(id);
    }
    void didFinishedReceiveOfflineMessages(const std::vector<ImMessage>& list) override {
        offlineBatches.push_back(list);
    }
    void didReceiveBuddyRequest(const std::string& u, const std::string& m) override {
        buddyRequests.emplace_back(u, m);
    }
    void didAcceptedByBuddy(const std::string& u) override { accepted.push_back(u); }
    void didConnectionStateChanged(ImConnectionState s) override { states.push_back(s); }
    void didAutoReconnectFinishedWithError(const std::optional<ImError>& e) override {
        if (!e) ++reconnects;
    }
    void didFetchingMessageAttachments(const ImMessage&, double f) override { progress.push_back(f); }
};

// Fixture that gives each test its own simulated phones against one shared server. Calls into a
// client return at once and answer later through callbacks or delegates, so the tests follow one
// pattern: start a call, run the loop with runUntil until a flag or a recorded event shows up,
// then check the result. Checking before the wait would read values that have not been filled in
// yet.
class ImClientTest : public platform::testing::DeviceTest {
protected:
    struct Device {
        std::shared_ptr<ImClient> client = std::make_shared<ImClient>();
        std::shared_ptr<Heard> heard = std::make_shared<Heard>();
        std::string user;
    };

    void SetUp() override {
        // The base set-up goes first, and the server is asked for before any test body makes an
        // account or reads its host and port.
        DeviceTest::SetUp();
        sharedImServer();
    }

    // The name picks the store directory, so two clients built with the same name share what was
    // saved on disk. The tests that restart the app depend on this, and different names keep two
    // phones in one test apart.
    ImOptions optionsFor(const std::string& name) {
        ImOptions o;
        o.host = sharedImServer().host();
        o.port = sharedImServer().port();
        o.domain = sharedImServer().domain();
        o.storeRoot = (deviceRoot_ / ("im-" + name)).string();
        o.requestTimeoutSeconds = 5;
        return o;
    }

    // The default argument is evaluated on every call, so device() makes a fresh account each
    // time, while device(user) sets up another client on an existing account and its store. The
    // result is registered and listening but not signed in.
    std::unique_ptr<Device> device(const std::string& user = newImAccount()) {
        auto d = std::make_unique<Device>();
        d->user = user;
        // Options are registered and the delegate added before any sign-in, so events raised
        // during the sign-in itself, such as offline messages, are recorded.
        d->client->registerSDK(optionsFor(user));
        d->client->addDelegate(d->heard);
        return d;
    }

    // Blocks until the sign-in has been answered. The ASSERT macros return from this helper alone:
    // a failure marks the test as failed, but the test body goes on after the call.
    void signIn(Device& d, const std::string& password = "im-pass") {
        bool done = false;
        std::optional<ImError> error;
        // The callback writes to locals of this function by reference, which works because the
        // wait below keeps them alive until the answer is in.
        d.client->asyncLogin(d.user, password, [&](std::optional<ImLoginInfo>, std::optional<ImError> e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; })) << "no answer to the sign-in";
        ASSERT_FALSE(error) << error->description;
        ASSERT_TRUE(d.client->isLoggedIn());
    }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = deviceRoot_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is handed out. Binary mode keeps the bytes exactly
        // as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

TEST_F(ImClientTest, SignInRefusesAWrongPasswordAndAnUnknownServer) {
    auto a = device();
    bool done = false;
    std::optional<ImError> error;
    // A refused sign-in has to bring an error and no login info; the info is checked inside the
    // callback since it is not kept.
    a->client->asyncLogin(a->user, "wrong", [&](std::optional<ImLoginInfo> info, std::optional<ImError> e) {
        EXPECT_FALSE(info);
        error = e;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ImErrorCode::AuthenticationFailure);
    EXPECT_FALSE(a->client->isLoggedIn());

    ImClient offline;
    ImOptions o = optionsFor("nowhere");
    // Only the port differs from a working set-up. The account and password used below are good,
    // so the expected failure comes from the connection and not from the credentials.
    o.port = ImServer::freeLoopbackPort();
    offline.registerSDK(o);
    // Both are reused for the second attempt. Left as they were, done would end the next wait at
    // once and error would still hold the authentication failure.
    done = false;
    error.reset();
    offline.asyncLogin(a->user, "im-pass", [&](std::optional<ImLoginInfo>, std::optional<ImError> e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ImErrorCode::ServerNotReachable);
}

// Each sign-in proves its password with SCRAM on its own IM thread, and the
// accounts of new users are set up by the app's server on its own: at the
// same moment, none may be refused.
TEST_F(ImClientTest, DevicesSigningInAtOnceWhileAccountsAreMadeAreAllLetIn) {
    std::vector<std::unique_ptr<Device>> devices;
    // These eight accounts exist before any thread starts, so their sign-ins overlap only with the
    // making of the two further accounts.
    for (int i = 0; i < 8; ++i) devices.push_back(device());
    // Sized up front because each thread holds a reference to its own element; growing the vector
    // while they run would leave those references dangling. No two threads write the same string,
    // so no lock is needed.
    std::vector<std::string> made(2);
    std::vector<std::thread> provisioning;
    for (auto& name : made)
        provisioning.emplace_back([&name] {
            // An exception that leaves a thread function ends the whole process, so it is turned
            // into a test failure here and the name stays empty.
            try {
                name = newImAccount();
            } catch (const std::exception& e) { ADD_FAILURE() << e.what(); }
        });
    // The counter and the list are changed without a lock, which requires the callbacks to arrive
    // on the thread that runs the loop in runUntil.
    int answered = 0;
    std::vector<std::string> refused;
    // The user name is copied into the callback so that a refusal can say which account it was.
    for (auto& d : devices)
        d->client->asyncLogin(d->user, "im-pass", [&, user = d->user](auto, std::optional<ImError> e) {
            ++answered;
            if (e) refused.push_back(user + ": " + e->description);
        });
    // Joined only after all sign-ins have been started, so account making and signing in overlap.
    // The join also makes the names in made ready to read on this thread.
    for (auto& t : provisioning) t.join();
    ASSERT_TRUE(runUntil([&] { return answered == static_cast<int>(devices.size()); }));
    // Comparing with an empty list, rather than checking a count, prints every refused user and
    // the reason when the test fails.
    EXPECT_EQ(refused, std::vector<std::string>{});
    for (const auto& name : made) {
        // An empty name means its thread has already reported a failure, and there is no account
        // to sign in with.
        if (name.empty()) continue;
        auto late = device(name);
        // Shows that the accounts made during the rush are usable, not merely reported as made.
        signIn(*late);
    }
}

TEST_F(ImClientTest, TextArrivesWithReceiptsAndIsStoredOnBothSides) {
    auto a = device();
    auto b = device();
    signIn(*a);
    signIn(*b);
    ImMessage m =
        a->client->makeMessage(b->user, {ImMessageBody::makeText("你好，跑步吗？🏃‍♀️")}, false);
    m.ext = {{"notify", "run"}};
    // The call returns before the server has answered, so the returned copy is still Delivering.
    // Its messageId is the key for finding the message later in either store.
    ImMessage sent = a->client->asyncSendMessage(m);
    EXPECT_EQ(sent.deliveryState, ImDeliveryState::Delivering);
    // Waits for both ends. The receiver may have the message before the sender hears it was taken,
    // and the Delivered check further down needs the sender's side to be finished.
    ASSERT_TRUE(runUntil([&] { return !b->heard->received.empty() && !a->heard->sent.empty(); }));
    // A reference into the recording vector, valid as long as no further message is appended; this
    // test sends just one.
    const ImMessage& got = b->heard->received.front();
    EXPECT_EQ(got.messageId, sent.messageId);
    EXPECT_EQ(got.from, a->user);
    // In a one-to-one chat the conversation is named after the other party, so on the receiver's
    // phone it is the sender and not the receiver's own name.
    EXPECT_EQ(got.conversationChatter, a->user);
    ASSERT_EQ(got.bodies.size(), 1u);
    EXPECT_EQ(got.bodies[0].text, "你好，跑步吗？🏃‍♀️");
    EXPECT_EQ(got.ext["notify"], "run");
    // Looks the message up again instead of using sent, which is a copy from the moment of sending
    // and keeps its old state.
    EXPECT_EQ(a->client->messageWithId(sent.messageId)->deliveryState, ImDeliveryState::Delivered);

    // The receiver's store counts it unread until read; the read marker reaches the sender.
    auto conversation = b->client->conversationForChatter(a->user, ImConversationType::Chat, false);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->unreadMessagesCount(), 1);
    EXPECT_EQ(b->client->totalUnreadMessagesCount(), 1);
    // The delivery receipt is awaited before the message is marked read, so the two kinds of
    // receipt are seen separately and in order.
    ASSERT_TRUE(runUntil([&] { return !a->heard->deliveredAcks.empty(); }));
    b->client->sendHasReadResponseForMessage(got);
    ASSERT_TRUE(runUntil([&] { return !a->heard->readAcks.empty(); }));
    EXPECT_EQ(a->heard->readAcks.front(), sent.messageId);
    // The marker has to reach the sender's stored message as well as its delegate.
    EXPECT_TRUE(a->client->messageWithId(sent.messageId)->isReadAcked);
    conversation->markAllMessagesAsRead(true);
    EXPECT_EQ(conversation->unreadMessagesCount(), 0);
}

TEST_F(ImClientTest, AnOfflineReceiverGetsWhatWasSentMeanwhileAtSignIn) {
    auto a = device();
    auto b = device();
    // Only the sender signs in. The receiver's account exists on the server but has had no session
    // yet.
    signIn(*a);
    std::vector<std::string> ids;
    for (const char* text : {"first", "second"}) {
        ids.push_back(
            a->client->asyncSendMessage(a->client->makeMessage(b->user, {ImMessageBody::makeText(text)}, false))
                .messageId);
    }
    // For a receiver who is away, a successful send means that the server accepted the message.
    // Waiting for both also makes sure they are held there before the receiver signs in.
    ASSERT_TRUE(runUntil([&] { return a->heard->sent.size() == 2; })) << "the server takes them for later";
    signIn(*b);
    // Messages are reported one by one and again as a batch, with no order between the two assumed
    // here, so the wait covers both.
    ASSERT_TRUE(runUntil([&] { return b->heard->received.size() == 2 && !b->heard->offlineBatches.empty(); }));
    EXPECT_EQ(b->heard->received[0].bodies[0].text, "first");
    EXPECT_EQ(b->heard->received[1].bodies[0].text, "second");
    ASSERT_EQ(b->heard->offlineBatches.front().size(), 2u);
    // Messages fetched at sign-in count as unread just like ones that arrive live.
    EXPECT_EQ(b->client->conversationForChatter(a->user, ImConversationType::Chat, false)->unreadMessagesCount(), 2);
}

// A sender's phone cannot place its message in the receiver's history: the
// time it writes (a clock hours ahead, or one in 1970) is not taken. A message
// is filed by its arrival, or, kept by the server for later, by the server's
// stamp.
TEST_F(ImClientTest, MessagesAreFiledByArrivalOrTheServersStampNotTheSendersClock) {
    auto a = device();
    auto b = device();
    signIn(*a);
    signIn(*b);
    // The claims are five minutes ahead (5 * 60'000 = 300'000 ms) and one second after the start
    // of 1970. The braces give both elements the same type, which the initializer list needs.
    for (const std::int64_t claimed : {std::int64_t{platform::nowMs() + 5 * 60'000}, std::int64_t{1000}}) {
        SCOPED_TRACE(claimed);
        auto m = a->client->makeMessage(b->user, {ImMessageBody::makeText("clock")}, false);
        m.timestamp = claimed;
        const auto sent = a->client->asyncSendMessage(m);
        // Taken after the send but before the loop runs again, so the wait sees exactly the
        // message of this round. The vector already holds one entry in the second round, which is
        // why a plain check for non-empty would not do.
        const auto before = b->heard->received.size();
        ASSERT_TRUE(runUntil([&] { return b->heard->received.size() > before; }));
        // The comparison is exact to the millisecond, so the device clock must stand still between
        // the arrival and this read.
        const std::int64_t arrival = platform::nowMs();
        EXPECT_EQ(b->heard->received.back().timestamp, arrival);
        // The stored copy is checked too, since history is loaded from the store and not from what
        // the delegate was given.
        EXPECT_EQ(b->client->messageWithId(sent.messageId)->timestamp, arrival);
    }

    // Kept for later: the server's stamp (its wall clock) of when it took the
    // message; the phone's clock is an hour ahead of it here.
    const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Sets three candidate times well apart, in seconds: the server's stamp is about wall, the
    // phone's arrival time would be wall + 3600, and the sender's claim below is wall + 3600 +
    // 86400 = wall + 90000. Only the first can pass the final check.
    clock_->set(wall + 3600);
    // The returned optional is an error, so false means the log-off succeeded. The receiver has to
    // be gone for the server to keep the message.
    ASSERT_FALSE(b->client->logoff(false));
    auto later = a->client->makeMessage(b->user, {ImMessageBody::makeText("later")}, false);
    later.timestamp = platform::nowMs() + 86'400'000;
    const auto kept = a->client->asyncSendMessage(later);
    // Two sends from the loop above plus this one make three.
    ASSERT_TRUE(runUntil([&] { return a->heard->sent.size() == 3; })) << "the server took it for later";
    const auto before = b->heard->received.size();
    signIn(*b);
    ASSERT_TRUE(runUntil([&] { return b->heard->received.size() > before; }));
    const auto& got = b->heard->received.back();
    EXPECT_EQ(got.messageId, kept.messageId);
    // Timestamps are in milliseconds and wall is in seconds, hence the division. The 30 seconds of
    // leeway cover the running time of the test, far less than the hour that separates the phone's
    // clock.
    EXPECT_NEAR(static_cast<double>(got.timestamp) / 1000, wall, 30) << "not the server's stamp";
    EXPECT_LT(got.timestamp, platform::nowMs());
}

TEST_F(ImClientTest, AKilledServerLosesNothingAndDuplicatesNothing) {
    auto a = device();
    auto b = device();
    signIn(*a);
    signIn(*b);
    a->client->asyncSendMessage(a->client->makeMessage(b->user, {ImMessageBody::makeText("before")}, false));
    // One message goes through while all is well. It takes index 0 in the receiver's list and
    // proves the connection worked before it is cut.
    ASSERT_TRUE(runUntil([&] { return b->heard->received.size() == 1; }));

    // The same server serves the other tests, so it has to be running again when this one ends.
    ImServer& server = sharedImServer();
    server.kill();
    // Sent into the dead connection and while it is down: kept as sending.
    std::vector<std::string> pending;
    for (int i = 0; i < 3; ++i)
        pending.push_back(a->client
                              ->asyncSendMessage(a->client->makeMessage(
                                  b->user, {ImMessageBody::makeText("while down " + std::to_string(i))}, false))
                              .messageId);
    // Checks the latest state and waits for it before the restart; otherwise the server could be
    // back before the client had noticed the loss, and the offline path would go untested.
    ASSERT_TRUE(runUntil([&] { return a->heard->states.back() == ImConnectionState::Disconnected; }))
        << "the client sees the connection go";
    // A lost connection must not turn a waiting message into a failed one, since it is to be sent
    // again after the reconnect.
    EXPECT_EQ(a->client->messageWithId(pending[0])->deliveryState, ImDeliveryState::Delivering);

    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    // A restarted prosody on a loaded machine may take long to take sign-ins again.
    ASSERT_TRUE(runUntil([&] { return a->heard->reconnects >= 1 && b->heard->reconnects >= 1; }, 60));
    // Four is the one message from before the kill plus the three sent while the server was down,
    // counted the same way on both sides.
    ASSERT_TRUE(runUntil([&] { return b->heard->received.size() == 4 && a->heard->sent.size() == 4; }, 30));
    for (int i = 0; i < 3; ++i) {
        // The offset skips the message from before the kill: for i = 0 this is received[1], which
        // must read "while down 0". It therefore checks the order of resending as well as the
        // content.
        EXPECT_EQ(b->heard->received[i + 1].bodies[0].text, "while down " + std::to_string(i));
        EXPECT_EQ(a->client->messageWithId(pending[i])->deliveryState, ImDeliveryState::Delivered);
    }
    // The condition is never true, so the loop runs for the full half second, giving a duplicate
    // the time to show up.
    RunLoop::main().runUntil([] { return false; }, 0.5);  // nothing more arrives
    EXPECT_EQ(b->heard->received.size(), 4u);
    // Asks the store for up to ten, more than the four expected, so a duplicate saved on disk
    // would be counted even if the delegate had not heard it.
    EXPECT_EQ(b->client->conversationForChatter(a->user, ImConversationType::Chat, false)
                  ->loadNumbersOfMessages(10, 0)
                  .size(),
              4u);
}

TEST_F(ImClientTest, AttachmentsTravelByUploadAndAreFetchedWithProgress) {
    auto a = device();
    auto b = device();
    signIn(*a);
    signIn(*b);
    std::string picture(300 * 1024, '\0');
    // Fills the file with a pattern that repeats every 251 bytes: 0, 31, 62 and so on up to 248 at
    // i = 8, then 279 % 251 = 28. Since 251 is prime, the pattern does not line up with blocks of
    // a power-of-two size, so a lost or swapped block changes the content. It also includes zero
    // bytes, which text handling would cut short.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 31 % 251);
    const std::string path = writeFile("route.jpg", picture);
    ImMessage sent = a->client->asyncSendMessage(
        a->client->makeMessage(b->user, {ImMessageBody::makeImage(path, "route.jpg", 640, 480)}, false));
    ASSERT_TRUE(runUntil([&] { return !b->heard->received.empty(); }));
    ImMessage got = b->heard->received.front();
    ASSERT_EQ(got.bodies.size(), 1u);
    EXPECT_EQ(got.bodies[0].kind, ImBodyKind::Image);
    EXPECT_EQ(got.bodies[0].width, 640);
    // The length, 300 * 1024 = 307200 bytes, is known from the message itself, before anything has
    // been downloaded.
    EXPECT_EQ(got.bodies[0].fileLength, static_cast<std::int64_t>(picture.size()));
    // The sender's path means nothing on another phone, so it must not travel along; the receiver
    // gets a local path only after fetching.
    EXPECT_TRUE(got.bodies[0].localPath.empty());
    EXPECT_EQ(got.bodies[0].attachmentDownloadState, ImDownloadState::Pending);

    std::vector<double> progress;
    std::optional<ImMessage> fetched;
    // The progress callback and the completion callback are separate. The wait depends on the
    // second alone, which also brings the updated message.
    b->client->asyncFetchAttachment(
        got, false, [&](double f) { progress.push_back(f); },
        [&](ImMessage m, std::optional<ImError> e) {
            EXPECT_FALSE(e);
            fetched = m;
        });
    ASSERT_TRUE(runUntil([&] { return fetched.has_value(); }));
    EXPECT_EQ(fetched->bodies[0].attachmentDownloadState, ImDownloadState::Successed);
    std::ifstream in(fetched->bodies[0].localPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, picture);
    // Stops here when nothing was reported, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // Progress may repeat a value but must not go backwards, and the last value reported is
    // exactly 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The path is saved with the stored message, so the app can find the file later without
    // keeping the fetched copy.
    EXPECT_EQ(b->client->messageWithId(got.messageId)->bodies[0].localPath, fetched->bodies[0].localPath);
    // The user's attachments are the app's alone.
    namespace fs = std::filesystem;
    // An exact comparison, equal to mode 0600: extra rights for the group or others fail it, and
    // so does a missing owner right.
    EXPECT_EQ(fs::status(fetched->bodies[0].localPath).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ImClientTest, EveryBodyKindArrivesAsSent) {
    auto a = device();
    auto b = device();
    signIn(*a);
    signIn(*b);
    // The files only need a known name and size, as their content is not checked on arrival. The
    // video's 2000 bytes return as fileLength below.
    const std::string voice = writeFile("note.amr", "#!AMR\n" + std::string(800, 'v'));
    const std::string video = writeFile("clip.mp4", std::string(2000, 'm'));
    std::vector<ImMessageBody> kinds = {
        ImMessageBody::makeText("文字 😀"), ImMessageBody::makeLocation(30.25, 120.5, "西湖"),
        ImMessageBody::makeVoice(voice, "note.amr", 7), ImMessageBody::makeVideo(video, "clip.mp4", 12)};
    // One message per body, so each kind has to make the trip on its own.
    for (const auto& body : kinds) a->client->asyncSendMessage(a->client->makeMessage(b->user, {body}, false));
    ASSERT_TRUE(runUntil([&] { return b->heard->received.size() == kinds.size(); }));
    // Searches by kind because messages with a file to upload may arrive in a different order from
    // the one they were sent in. With no match it returns a default body, so the checks below fail
    // in the normal way instead of reading out of range.
    auto byKind = [&](ImBodyKind k) {
        for (const auto& m : b->heard->received)
            if (m.bodies[0].kind == k) return m.bodies[0];
        return ImMessageBody{};
    };
    EXPECT_EQ(byKind(ImBodyKind::Text).text, "文字 😀");
    EXPECT_EQ(byKind(ImBodyKind::Location).address, "西湖");
    EXPECT_DOUBLE_EQ(byKind(ImBodyKind::Location).latitude, 30.25);
    EXPECT_EQ(byKind(ImBodyKind::Voice).duration, 7);
    EXPECT_FALSE(byKind(ImBodyKind::Voice).remotePath.empty());
    EXPECT_EQ(byKind(ImBodyKind::Video).duration, 12);
    EXPECT_EQ(byKind(ImBodyKind::Video).fileLength, 2000);
}

TEST_F(ImClientTest, ABuddyRequestIsAnsweredAndTheBlackListHolds) {
    auto a = device();
    auto b = device();
    signIn(*a);
    signIn(*b);
    // These calls answer directly with an optional error instead of through a callback, so false
    // means the request was accepted for sending.
    ASSERT_FALSE(a->client->addBuddy(b->user, "一起跑吧"));
    ASSERT_TRUE(runUntil([&] { return !b->heard->buddyRequests.empty(); }));
    EXPECT_EQ(b->heard->buddyRequests.front(), std::make_pair(a->user, std::string("一起跑吧")));
    ASSERT_FALSE(b->client->acceptBuddyRequest(a->user));
    ASSERT_TRUE(runUntil([&] { return !a->heard->accepted.empty(); }));
    EXPECT_EQ(a->heard->accepted.front(), b->user);
    // True when the other user is in the list and the relation runs both ways. One request and one
    // acceptance must be enough for that; the receiver sends no request of its own.
    auto mutual = [&](Device& d, const std::string& other) {
        for (const auto& buddy : d.client->buddyList())
            if (buddy.username == other && buddy.followState == ImBuddyFollowState::Both) return true;
        return false;
    };
    // The accepted callback alone is not proof that both lists are up to date, so the wait polls
    // the lists themselves.
    ASSERT_TRUE(runUntil([&] { return mutual(*a, b->user) && mutual(*b, a->user); }));

    // Starts out holding an error, so the check for no error can pass only if the callback has
    // really replaced it with an empty one.
    std::optional<ImError> blockError = ImError{};
    bool blocked = false;
    b->client->asyncBlockBuddy(a->user, [&](std::optional<ImError> e) {
        blockError = e;
        blocked = true;
    });
    ASSERT_TRUE(runUntil([&] { return blocked; }));
    ASSERT_FALSE(blockError);
    EXPECT_EQ(b->client->blockedList(), std::vector<std::string>{a->user});
    a->client->asyncSendMessage(a->client->makeMessage(b->user, {ImMessageBody::makeText("blocked?")}, false));
    // That a message does not arrive can only be shown by giving it time, here half a second of
    // running the loop.
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_TRUE(b->heard->received.empty()) << "the server holds back a blocked sender";
}

TEST_F(ImClientTest, PushOptionsAreKeptOnTheServerAndReadBackAtSignIn) {
    // The account outlives the first device, because a second one signs in to it later.
    const std::string user = newImAccount();
    {
        // The scope ends the first client before another one is set up on the same account and
        // store directory.
        auto a = device(user);
        signIn(*a);
        // Begins with the current options and changes three of them, so fields not named here are
        // sent back as they were.
        ImPushOptions options = a->client->pushOptions();
        options.displayStyle = 1;
        options.noDisturbStatus = 1;
        options.ignoredGroupIds = {"g1"};
        bool done = false;
        a->client->asyncUpdatePushOptions(options, [&](ImPushOptions, std::optional<ImError> e) {
            EXPECT_FALSE(e);
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_FALSE(a->client->logoff(true));
        EXPECT_FALSE(a->client->isLoggedIn());
    }
    auto again = device(user);
    signIn(*again);
    EXPECT_EQ(again->client->pushOptions().displayStyle, 1);
    EXPECT_EQ(again->client->pushOptions().noDisturbStatus, 1);
    EXPECT_EQ(again->client->pushOptions().ignoredGroupIds, std::vector<std::string>{"g1"});
}

}  // namespace
}  // namespace platform::im

namespace platform::im {
namespace {

// Recorder for group events. It is added next to the Heard that each device already has, and both
// delegates are told of the same events.
struct GroupHeard : ImChatDelegate {
    std::vector<std::pair<std::string, std::string>> invitations;
    std::vector<ImMessage> received;
    // Keeps the reason with the group, since leaving by choice and the end of the group arrive
    // through the same callback.
    std::vector<std::pair<std::string, ImGroupLeaveReason>> left;
    void didReceiveGroupInvitationFrom(const std::string& g, const std::string& by, const std::string&) override {
        invitations.emplace_back(g, by);
    }
    void didReceiveMessage(const ImMessage& m) override { received.push_back(m); }
    void didLeaveGroup(const std::string& g, ImGroupLeaveReason r, const std::optional<ImError>&) override {
        left.emplace_back(g, r);
    }
};

TEST_F(ImClientTest, AGroupIsMadeJoinedByInvitationAndUsed) {
    auto owner = device();
    auto member = device();
    signIn(*owner);
    signIn(*member);
    auto heard = std::make_shared<GroupHeard>();
    // Added before the group is made; an invitation that came earlier would not be recorded here.
    member->client->addDelegate(heard);

    std::optional<ImGroup> made;
    owner->client->asyncCreateGroup("周末骑行", "西湖一圈", {member->user}, "来吧",
                                    {ImGroupStyle::PrivateOnlyOwnerInvite, 50},
                                    [&](std::optional<ImGroup> g, std::optional<ImError> e) {
                                        // The assertion leaves only this callback. On an error
                                        // made stays empty, and the wait below is what stops the
                                        // test. The description is read only when the check fails,
                                        // that is, when there is an error to read.
                                        ASSERT_FALSE(e) << e->description;
                                        made = g;
                                    });
    ASSERT_TRUE(runUntil([&] { return made.has_value(); }));
    EXPECT_EQ(made->groupSubject, "周末骑行");
    EXPECT_EQ(made->groupDescription, "西湖一圈");
    EXPECT_EQ(made->owner, owner->user);
    // The owner is not among the members but does count as an occupant: one member plus the owner
    // gives the 2 checked next.
    EXPECT_EQ(made->members, std::vector<std::string>{member->user});
    EXPECT_EQ(made->groupOccupantsCount, 2);
    EXPECT_FALSE(made->isPublic);
    ASSERT_TRUE(runUntil([&] { return !heard->invitations.empty(); }));
    EXPECT_EQ(heard->invitations.front(), std::make_pair(made->groupId, owner->user));
    // The member never accepts explicitly, yet the group is already in its list once the
    // invitation has been heard.
    ASSERT_EQ(member->client->groupList().size(), 1u);

    // The member sees the group's details too, and both talk in it.
    std::optional<ImGroup> seen;
    member->client->asyncFetchGroupInfo(made->groupId,
                                        [&](std::optional<ImGroup> g, std::optional<ImError>) { seen = g; });
    ASSERT_TRUE(runUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->owner, owner->user);
    // The member's join has reached the room.
    ASSERT_TRUE(runUntil([&] {
        // The condition makes a fresh request on each pass and waits for its answer inside the
        // outer wait, because the owner has no event to wait for here. The inner wait must finish
        // before returning, since the callback writes to these locals.
        std::optional<ImGroup> info;
        bool done = false;
        owner->client->asyncFetchGroupInfo(made->groupId, [&](std::optional<ImGroup> g, std::optional<ImError>) {
            info = g;
            done = true;
        });
        return runUntil([&] { return done; }) && info && info->groupOnlineOccupantsCount == 2;
    }));
    owner->client->asyncSendMessage(
        owner->client->makeMessage(made->groupId, {ImMessageBody::makeText("集合!")}, true));
    ASSERT_TRUE(runUntil([&] { return !heard->received.empty(); }));
    const ImMessage& got = heard->received.front();
    EXPECT_TRUE(got.isGroup);
    // In a group the conversation is named after the group, and the person who wrote the message
    // is found in groupSenderName instead.
    EXPECT_EQ(got.conversationChatter, made->groupId);
    EXPECT_EQ(got.groupSenderName, owner->user);
    EXPECT_EQ(got.bodies[0].text, "集合!");
    auto conversation = member->client->conversationForChatter(made->groupId, ImConversationType::GroupChat, false);
    ASSERT_TRUE(conversation);
    EXPECT_TRUE(conversation->isGroup());

    // No such group; and the owner's leaving ends it for the member.
    std::optional<ImError> missing;
    // The error doubles as the sign that the answer has come. This works because the call is
    // expected to fail; a success would leave it empty and the wait would run out.
    owner->client->asyncFetchGroupInfo("gnosuchgroup", [&](auto, std::optional<ImError> e) { missing = e; });
    ASSERT_TRUE(runUntil([&] { return missing.has_value(); }));
    EXPECT_EQ(missing->code, ImErrorCode::NotFound);
    bool ended = false;
    // Leaving means something different for the owner: the group ends for everyone, so the reason
    // is Destroyed on both sides.
    owner->client->asyncLeaveGroup(made->groupId, [&](auto, ImGroupLeaveReason r, std::optional<ImError> e) {
        EXPECT_FALSE(e);
        EXPECT_EQ(r, ImGroupLeaveReason::Destroyed);
        ended = true;
    });
    ASSERT_TRUE(runUntil([&] { return ended && !heard->left.empty(); }));
    EXPECT_EQ(heard->left.front().second, ImGroupLeaveReason::Destroyed);
    EXPECT_TRUE(member->client->groupList().empty());
}

}  // namespace
}  // namespace platform::im

namespace platform::im {
namespace {

TEST_F(ImClientTest, APublicGroupIsFoundJoinedAndItsMembersKeptByTheOwner) {
    auto owner = device();
    auto runner = device();
    signIn(*owner);
    signIn(*runner);
    // Runs one group call to its end. The caller passes a function that starts the request with
    // the callback it is given; this waits for the answer, expects no error and returns the group.
    // After a failure the result is an empty group, so the checks that follow fail instead of
    // reading an empty optional.
    auto groupCall = [&](auto start) {
        std::optional<ImGroup> group;
        bool done = false;
        start([&](std::optional<ImGroup> g, std::optional<ImError> e) {
            EXPECT_FALSE(e) << e->description;
            group = g;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return group.value_or(ImGroup{});
    };

    ImGroup made = groupCall([&](auto cb) {
        owner->client->asyncCreateGroup("夜跑团", "", {}, "", {ImGroupStyle::PublicOpenJoin, 100}, cb);
    });
    EXPECT_TRUE(made.isPublic);
    EXPECT_EQ(made.groupSetting.groupStyle, ImGroupStyle::PublicOpenJoin);

    std::vector<ImGroup> found;
    bool listed = false;
    runner->client->asyncFetchAllPublicGroups([&](std::vector<ImGroup> list, std::optional<ImError>) {
        found = list;
        listed = true;
    });
    ASSERT_TRUE(runUntil([&] { return listed; }));
    // Looks for this group by id and subject and does not count the list, since the server is
    // shared and may hold public groups made by other tests.
    ASSERT_TRUE(std::any_of(found.begin(), found.end(),
                            [&](const ImGroup& g) { return g.groupId == made.groupId && g.groupSubject == "夜跑团"; }));
    ImGroup joined = groupCall([&](auto cb) { runner->client->asyncJoinPublicGroup(made.groupId, cb); });
    EXPECT_EQ(joined.groupId, made.groupId);
    ASSERT_EQ(runner->client->groupList().size(), 1u);

    // The owner renames it, bans the runner, lets them back, removes them.
    ImGroup renamed = groupCall([&](auto cb) { owner->client->asyncChangeGroupSubject(made.groupId, "晨跑团", cb); });
    EXPECT_EQ(renamed.groupSubject, "晨跑团");
    // Banning also takes the runner out of the members, which the two checks below confirm from a
    // single answer.
    ImGroup banned = groupCall([&](auto cb) { owner->client->asyncBlockOccupants(made.groupId, {runner->user}, cb); });
    EXPECT_EQ(banned.bans, std::vector<std::string>{runner->user});
    EXPECT_TRUE(banned.members.empty());
    ImGroup back = groupCall([&](auto cb) { owner->client->asyncUnblockOccupants(made.groupId, {runner->user}, cb); });
    EXPECT_TRUE(back.bans.empty());
    // Lifting the ban is checked only for the ban list; membership is given back by this separate
    // step.
    ImGroup added = groupCall([&](auto cb) { owner->client->asyncAddOccupants(made.groupId, {runner->user}, "", cb); });
    EXPECT_EQ(added.members, std::vector<std::string>{runner->user});
    ImGroup removed =
        groupCall([&](auto cb) { owner->client->asyncRemoveOccupants(made.groupId, {runner->user}, cb); });
    EXPECT_TRUE(removed.members.empty());

    // A member may not rename it.
    std::optional<ImError> refused;
    bool answered = false;
    // The runner was removed in the step before and is not the owner, so the request has to come
    // back as NotAllowed.
    runner->client->asyncChangeGroupSubject(made.groupId, "我的", [&](auto, std::optional<ImError> e) {
        refused = e;
        answered = true;
    });
    ASSERT_TRUE(runUntil([&] { return answered; }));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ImErrorCode::NotAllowed);
}

TEST_F(ImClientTest, SeveralPeopleAreMadeMembersBannedAndLetBackInOneRequestEach) {
    auto owner = device();
    auto ann = device();
    auto ben = device();
    auto cat = device();
    // Plain pointers are used because an initializer list copies its elements and a unique_ptr
    // cannot be copied.
    for (auto* d : {owner.get(), ann.get(), ben.get(), cat.get()}) signIn(*d);
    auto groupCall = [&](auto start) {
        std::optional<ImGroup> group;
        bool done = false;
        start([&](std::optional<ImGroup> g, std::optional<ImError> e) {
            EXPECT_FALSE(e) << e->description;
            group = g;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return group.value_or(ImGroup{});
    };
    // Tries to join and reports true for NotAllowed alone, so another kind of failure is not
    // mistaken for a ban.
    auto joinRefused = [&](Device& d, const std::string& groupId) {
        std::optional<ImError> error;
        bool done = false;
        d.client->asyncJoinPublicGroup(groupId, [&](auto, std::optional<ImError> e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return error.has_value() && error->code == ImErrorCode::NotAllowed;
    };
    // Takes a copy and sorts it. The order in which the service lists people is not part of the
    // check, so both sides are sorted before they are compared.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto all = sorted({ann->user, ben->user, cat->user});

    ImGroup made = groupCall([&](auto cb) {
        // The open style matters: anyone may join such a group, so a refusal later on can be put
        // down to the ban.
        owner->client->asyncCreateGroup("周末骑行", "", {ann->user, ben->user, cat->user}, "",
                                        {ImGroupStyle::PublicOpenJoin, 100}, cb);
    });
    EXPECT_EQ(sorted(made.members), all) << "every invitee is a member";

    ImGroup banned = groupCall([&](auto cb) {
        owner->client->asyncBlockOccupants(made.groupId, {ann->user, ben->user}, cb);
    });
    EXPECT_EQ(sorted(banned.bans), sorted({ann->user, ben->user}));
    // The one who was not named in the request must be left untouched.
    EXPECT_EQ(banned.members, std::vector<std::string>{cat->user});
    // The ban list is only what the service reports; an actual attempt to join shows that the ban
    // is enforced for each of the two.
    EXPECT_TRUE(joinRefused(*ann, made.groupId));
    EXPECT_TRUE(joinRefused(*ben, made.groupId));

    ImGroup back = groupCall([&](auto cb) {
        owner->client->asyncUnblockOccupants(made.groupId, {ann->user, ben->user}, cb);
    });
    EXPECT_TRUE(back.bans.empty());
    EXPECT_FALSE(joinRefused(*ann, made.groupId));
    EXPECT_FALSE(joinRefused(*ben, made.groupId));
}

TEST_F(ImClientTest, EveryInviteeOfANewGroupIsInvitedAndAListOfUsersChangesAsAWhole) {
    auto owner = device();
    signIn(*owner);
    std::vector<std::unique_ptr<Device>> invitees;
    std::vector<std::shared_ptr<GroupHeard>> heard;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        invitees.push_back(device());
        signIn(*invitees.back());
        // Each invitee gets its own recorder, so an invitation that reached only some of them can
        // be traced to the one who missed it.
        heard.push_back(std::make_shared<GroupHeard>());
        invitees.back()->client->addDelegate(heard.back());
        names.push_back(invitees.back()->user);
    }
    std::optional<ImGroup> made;
    owner->client->asyncCreateGroup("周末骑行", "", names, "来吧", {ImGroupStyle::PublicOpenJoin, 50},
                                    [&](std::optional<ImGroup> g, std::optional<ImError>) { made = g; });
    ASSERT_TRUE(runUntil([&] { return made.has_value(); }));
    ASSERT_TRUE(made->groupId.size());
    for (std::size_t i = 0; i < invitees.size(); ++i) {
        // The waits run one after another, though the invitations may come in any order; one
        // already recorded ends its wait at once.
        ASSERT_TRUE(runUntil([&] { return !heard[i]->invitations.empty(); })) << "invitee " << i;
        EXPECT_EQ(heard[i]->invitations.front(), std::make_pair(made->groupId, owner->user));
        ASSERT_EQ(invitees[i]->client->groupList().size(), 1u);
    }
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(made->members), sorted(names));
    // Two banned at once are both banned, and both let back.
    auto change = [&](auto call) {
        std::optional<ImGroup> group;
        call([&](std::optional<ImGroup> g, std::optional<ImError> e) {
            EXPECT_FALSE(e) << e->description;
            // The filled optional is also the sign that the answer has come, so after an error an
            // empty group is stored; otherwise the wait would go on until it ran out.
            group = g.value_or(ImGroup{});
        });
        EXPECT_TRUE(runUntil([&] { return group.has_value(); }));
        return group.value_or(ImGroup{});
    };
    // The first and the third are chosen, so names[1] in the middle must remain the sole member.
    const std::vector<std::string> two = {names[0], names[2]};
    const auto banned = change([&](auto cb) { owner->client->asyncBlockOccupants(made->groupId, two, cb); });
    EXPECT_EQ(sorted(banned.bans), sorted(two));
    EXPECT_EQ(banned.members, std::vector<std::string>{names[1]});
    const auto back = change([&](auto cb) { owner->client->asyncUnblockOccupants(made->groupId, two, cb); });
    EXPECT_TRUE(back.bans.empty());
}

TEST_F(ImClientTest, TheGroupsJoinedKeepTheirSubjectsWhenTheAppStartsAgain) {
    // The names are kept outside the scope below because the same accounts are used again after
    // the first clients are gone.
    const std::string ownerName = newImAccount(), memberName = newImAccount();
    std::optional<ImGroup> made;
    {
        auto owner = device(ownerName);
        auto member = device(memberName);
        signIn(*owner);
        signIn(*member);
        auto heard = std::make_shared<GroupHeard>();
        member->client->addDelegate(heard);
        owner->client->asyncCreateGroup("千岛湖骑行", "", {memberName}, "来吧", {ImGroupStyle::PublicOpenJoin, 50},
                                        [&](std::optional<ImGroup> g, std::optional<ImError>) { made = g; });
        ASSERT_TRUE(runUntil([&] { return made.has_value() && !heard->invitations.empty(); }));
        ASSERT_FALSE(made->groupId.empty());
        // The member's phone learns the subject once, as its group list does.
        bool fetched = false;
        member->client->asyncFetchMyGroupsList([&](std::vector<ImGroup> groups, std::optional<ImError> e) {
            EXPECT_FALSE(e);
            EXPECT_EQ(groups.size(), 1u);
            fetched = true;
        });
        ASSERT_TRUE(runUntil([&] { return fetched; }));
        EXPECT_FALSE(owner->client->logoff(false));
        EXPECT_FALSE(member->client->logoff(false));
    }
    // Both phones start again: the lists have the subjects before any fetch.
    for (const auto& name : {ownerName, memberName}) {
        SCOPED_TRACE(name);
        // The same name leads to the same store directory, so this client finds what the earlier
        // one saved, as an app does on its next start.
        auto again = device(name);
        signIn(*again);
        // Read straight after the sign-in with no fetch in between, so the subject has to be there
        // already.
        const auto groups = again->client->groupList();
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].groupId, made->groupId);
        EXPECT_EQ(groups[0].groupSubject, "千岛湖骑行");
        // Only the member leaves, and it comes second in the loop. An owner who left would end the
        // group, and the member would have nothing to find.
        if (name == memberName) {
            bool left = false;
            again->client->asyncLeaveGroup(made->groupId, [&](auto, ImGroupLeaveReason, std::optional<ImError> e) {
                EXPECT_FALSE(e);
                left = true;
            });
            ASSERT_TRUE(runUntil([&] { return left; }));
            EXPECT_TRUE(again->client->groupList().empty());
        }
        EXPECT_FALSE(again->client->logoff(false));
    }
}

TEST_F(ImClientTest, EachGroupStyleIsKeptByTheServiceAsMade) {
    auto owner = device();
    auto other = device();
    signIn(*owner);
    signIn(*other);
    for (auto style : {ImGroupStyle::PrivateOnlyOwnerInvite, ImGroupStyle::PrivateMemberCanInvite,
                       ImGroupStyle::PublicJoinNeedApproval, ImGroupStyle::PublicOpenJoin}) {
        SCOPED_TRACE(static_cast<int>(style));
        // Declared inside the loop so that both are empty at the start of each round; a value from
        // the previous style would end the waits too early.
        std::optional<ImGroup> made, seen;
        owner->client->asyncCreateGroup("晨跑", "", {other->user}, "", {style, 50},
                                        [&](std::optional<ImGroup> g, std::optional<ImError>) { made = g; });
        ASSERT_TRUE(runUntil([&] { return made.has_value(); }));
        ASSERT_TRUE(made->groupId.size());
        EXPECT_EQ(made->groupSetting.groupStyle, style);
        other->client->asyncFetchGroupInfo(made->groupId, [&](std::optional<ImGroup> g, auto) { seen = g; });
        ASSERT_TRUE(runUntil([&] { return seen.has_value(); }));
        // The style is checked through a second user as well, which shows that the service holds
        // it and that it is not just the creator's own request handed back.
        EXPECT_EQ(seen->groupSetting.groupStyle, style);
    }
}

// What an owner hears of those who ask to join.
struct ApplicationsHeard : ImChatDelegate {
    // The four values as they were received, in the order in which the delegate callback passes
    // them.
    struct Application {
        std::string groupId, groupName, applicant, reason;
    };
    std::vector<Application> applications;
    std::vector<std::string> invitations;
    void didReceiveApplyToJoinGroup(const std::string& g, const std::string& name, const std::string& applicant,
                                    const std::string& reason) override {
        applications.push_back({g, name, applicant, reason});
    }
    void didReceiveGroupInvitationFrom(const std::string& g, const std::string&, const std::string&) override {
        invitations.push_back(g);
    }
};

TEST_F(ImClientTest, AnOutsiderSeesAGroupsOwnerAndAsksThemToJoinEvenWhileTheyAreAway) {
    auto owner = device();
    auto runner = device();
    signIn(*owner);
    signIn(*runner);
    auto ownerHeard = std::make_shared<ApplicationsHeard>();
    auto runnerHeard = std::make_shared<ApplicationsHeard>();
    owner->client->addDelegate(ownerHeard);
    runner->client->addDelegate(runnerHeard);
    // Returns the group and the error together and expects nothing about either, since this test
    // also makes a call that has to be refused.
    auto groupCall = [&](auto start) {
        std::optional<ImGroup> group;
        std::optional<ImError> error;
        bool done = false;
        start([&](std::optional<ImGroup> g, std::optional<ImError> e) {
            group = g;
            error = e;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return std::make_pair(group, error);
    };
    // Sends one application and returns its error; an empty result means it was accepted.
    auto apply = [&](Device& who, const std::string& groupId, const std::string& name, const std::string& text) {
        std::optional<ImError> error;
        bool done = false;
        who.client->asyncApplyJoinPublicGroup(groupId, name, text, [&](std::optional<ImError> e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return error;
    };

    const auto [made, madeError] = groupCall([&](auto cb) {
        owner->client->asyncCreateGroup("骑行团", "每周六", {}, "", {ImGroupStyle::PublicJoinNeedApproval, 100}, cb);
    });
    ASSERT_TRUE(made) << madeError->description;
    // From outside: the style and the owner, though not the member lists.
    const auto [seen, seenError] = groupCall([&](auto cb) { runner->client->asyncFetchGroupInfo(made->groupId, cb); });
    ASSERT_TRUE(seen) << seenError->description;
    EXPECT_EQ(seen->owner, owner->user);
    EXPECT_EQ(seen->groupDescription, "每周六");
    EXPECT_EQ(seen->groupSetting.groupStyle, ImGroupStyle::PublicJoinNeedApproval);
    // Joining needs the owner's yes.
    const auto [joined, joinError] =
        groupCall([&](auto cb) { runner->client->asyncJoinPublicGroup(made->groupId, cb); });
    EXPECT_FALSE(joined);
    ASSERT_TRUE(joinError);

    EXPECT_FALSE(apply(*runner, made->groupId, "骑行团", "我也想去"));
    ASSERT_TRUE(runUntil([&] { return !ownerHeard->applications.empty(); }));
    // This reference points into the vector and is used only before the second application is
    // appended, which may move the elements.
    const auto& first = ownerHeard->applications.front();
    EXPECT_EQ(first.groupId, made->groupId);
    EXPECT_EQ(first.groupName, "骑行团");
    EXPECT_EQ(first.applicant, runner->user);
    EXPECT_EQ(first.reason, "我也想去");

    // An application to an owner who is away waits for them on the server.
    ASSERT_FALSE(owner->client->logoff(false));
    EXPECT_FALSE(apply(*runner, made->groupId, "骑行团", ""));
    signIn(*owner);
    // Exactly two: the application that was waiting has arrived, and the first one was not
    // delivered again.
    ASSERT_TRUE(runUntil([&] { return ownerHeard->applications.size() == 2; }));
    EXPECT_EQ(ownerHeard->applications.back().reason, "");

    // Let in, the applicant is invited and is a member.
    const auto [added, addError] =
        groupCall([&](auto cb) { owner->client->asyncAddOccupants(made->groupId, {runner->user}, "", cb); });
    // Adding the applicant is how the owner says yes; no separate call answers an application.
    ASSERT_TRUE(added) << addError->description;
    ASSERT_TRUE(runUntil([&] { return !runnerHeard->invitations.empty(); }));
    // A member, a group that is not public and one that does not exist take no applications.
    auto member = apply(*runner, made->groupId, "骑行团", "again");
    ASSERT_TRUE(member);
    // The codes tell the cases apart: applying as an existing member is an invalid argument, while
    // applying to a group that is not public is not allowed.
    EXPECT_EQ(member->code, ImErrorCode::InvalidArgument);
    const auto [closed, closedError] =
        groupCall([&](auto cb) { owner->client->asyncCreateGroup("家人", "", {}, "", {}, cb); });
    ASSERT_TRUE(closed) << closedError->description;
    auto privateGroup = apply(*runner, closed->groupId, "家人", "");
    ASSERT_TRUE(privateGroup);
    EXPECT_EQ(privateGroup->code, ImErrorCode::NotAllowed);
    EXPECT_TRUE(apply(*runner, "gnosuchgroup0000", "", ""));
    // Runs the loop for the whole 0.3 seconds so that an application sent in spite of the refusal
    // could still reach the owner; the count must stay at two.
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(ownerHeard->applications.size(), 2u);
}

}  // namespace
}  // namespace platform::im
