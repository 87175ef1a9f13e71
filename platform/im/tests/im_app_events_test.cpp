// What the client does with the application's life-cycle and the device
// token, against the real IM server: a dropped connection tried again at
// once on becoming active, the store written out whole before the
// background, the token kept with the account and a stalled server told.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <filesystem>

#include "platform/im/im_client.h"
#include "platform/im/testing/im_raw_peer.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

namespace fs = std::filesystem;
using platform::im::testing::ImRawPeer;
using platform::im::testing::newImAccount;
using platform::im::testing::sharedImServer;

struct AppEventsHeard : ImChatDelegate {
    std::vector<std::optional<ImError>> bindings;
    int reconnects = 0;
    std::vector<ImConnectionState> states;
    std::vector<ImMessage> received;
    void didBindDeviceWithError(const std::optional<ImError>& e) override { bindings.push_back(e); }
    void didAutoReconnectFinishedWithError(const std::optional<ImError>& e) override {
        if (!e) ++reconnects;
    }
    void didConnectionStateChanged(ImConnectionState s) override { states.push_back(s); }
    void didReceiveMessage(const ImMessage& m) override { received.push_back(m); }
};

class ImAppEventsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        sharedImServer();
        user_ = newImAccount();
    }
    void TearDown() override {
        if (paused_) ::kill(sharedImServer().pid(), SIGCONT);
        client_->logoff(false);
        DeviceTest::TearDown();
    }
    void signIn(double reconnectFirstSeconds = 0.2) {
        ImOptions o;
        o.host = sharedImServer().host();
        o.port = sharedImServer().port();
        o.domain = sharedImServer().domain();
        o.storeRoot = (deviceRoot_ / "im").string();
        o.requestTimeoutSeconds = 1;
        o.reconnectFirstSeconds = reconnectFirstSeconds;
        o.reconnectMaxSeconds = std::max(5.0, reconnectFirstSeconds);
        client_->registerSDK(o);
        client_->addDelegate(heard_);
        bool done = false;
        client_->asyncLogin(user_, "im-pass", [&](auto, std::optional<ImError> e) {
            EXPECT_FALSE(e);
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
    // The device token the account keeps on the server, as another
    // connection of the same account reads it.
    std::string keptToken() {
        ImRawPeer same;
        std::string error;
        EXPECT_TRUE(same.signIn(user_, "im-pass", error, false, "check")) << error;
        const std::string answer = same.request(
            "<iq type='get' id='dev'><query xmlns='jabber:iq:private'><device "
            "xmlns='urn:zelvo:im:device:1'/></query></iq>",
            "dev");
        const auto open = answer.find("urn:zelvo:im:device:1'>");
        if (open == std::string::npos) return "";
        const auto start = open + std::string("urn:zelvo:im:device:1'>").size();
        return answer.substr(start, answer.find('<', start) - start);
    }
    std::shared_ptr<ImClient> client_ = std::make_shared<ImClient>();
    std::shared_ptr<AppEventsHeard> heard_ = std::make_shared<AppEventsHeard>();
    std::string user_;
    bool paused_ = false;
};

TEST_F(ImAppEventsTest, TheDeviceTokenIsKeptWithTheAccountAndAServerThatDoesNotAnswerIsTold) {
    // Given before the sign-in: kept once signed in.
    client_->registerDeviceToken("0a1b2c3d");
    signIn();
    ASSERT_TRUE(runUntil([&] { return heard_->bindings.size() == 1; }));
    EXPECT_FALSE(heard_->bindings[0]) << heard_->bindings[0]->description;
    // The account's own storage on the server holds it.
    EXPECT_EQ(keptToken(), "0a1b2c3d");

    // The server stalls: the new token's binding fails, and says so.
    ::kill(sharedImServer().pid(), SIGSTOP);
    paused_ = true;
    client_->registerDeviceToken("ffee");
    ASSERT_TRUE(runUntil([&] { return heard_->bindings.size() == 2; }));
    ASSERT_TRUE(heard_->bindings[1]);
    EXPECT_EQ(heard_->bindings[1]->code, ImErrorCode::ServerTimeout);
}

TEST_F(ImAppEventsTest, ASignOffThatUnbindsTheTokenTakesItOffTheAccount) {
    client_->registerDeviceToken("0a1b2c3d");
    signIn();
    ASSERT_TRUE(runUntil([&] { return heard_->bindings.size() == 1; }));
    client_->logoff(false);
    EXPECT_EQ(keptToken(), "0a1b2c3d") << "a sign-off that keeps the token dropped it";
    signIn();
    ASSERT_TRUE(runUntil([&] { return heard_->bindings.size() == 2; }));
    bool off = false;
    client_->asyncLogoff(true, [&](std::optional<ImError>) { off = true; });
    ASSERT_TRUE(runUntil([&] { return off; }));
    EXPECT_EQ(keptToken(), "") << "the account still names this device for its pushes";
}

TEST_F(ImAppEventsTest, BecomingActiveTriesALostConnectionAtOnce) {
    // A back-off of ten minutes: only the app's return brings the client back soon.
    signIn(600);
    ImServer& server = sharedImServer();
    server.kill();
    ASSERT_TRUE(
        runUntil([&] { return !heard_->states.empty() && heard_->states.back() == ImConnectionState::Disconnected; }));
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    client_->applicationWillResignActive();
    client_->applicationDidBecomeActive();
    // A restarted prosody on a loaded machine may take long to take sign-ins again.
    ASSERT_TRUE(runUntil([&] { return heard_->reconnects == 1; }, 60)) << "the client waits out its back-off";
    EXPECT_TRUE(client_->isConnected());
}

TEST_F(ImAppEventsTest, EnteringTheBackgroundWritesTheStoreOutWhole) {
    signIn();
    ImRawPeer peer;
    std::string error;
    ASSERT_TRUE(peer.signIn(newImAccount(), "im-pass", error)) << error;
    peer.send("<message type='chat' to='" + user_ + "@" + sharedImServer().domain() + "' id='" + peer.newId() +
              "'><body>hi</body><payload xmlns='urn:zelvo:im:message:1'>{\"bodies\":[{\"type\":1,\"text\":\"hi\"}]}"
              "</payload></message>");
    ASSERT_TRUE(runUntil([&] { return heard_->received.size() == 1; }));
    const fs::path db = deviceRoot_ / "im" / user_ / "im.db";
    ASSERT_TRUE(fs::exists(db));
    client_->applicationDidEnterBackground();
    // The file alone, as a copy of it without its log, holds the message.
    EXPECT_EQ(fs::file_size(fs::path(db.string() + "-wal")), 0u) << "the log still holds writes";
    const fs::path copy = deviceRoot_ / "copy.db";
    fs::copy_file(db, copy);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM messages", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);
    sqlite3_finalize(count);
    sqlite3_close(handle);
}

}  // namespace
}  // namespace platform::im
