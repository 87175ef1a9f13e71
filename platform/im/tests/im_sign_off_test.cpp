// Signing off without making the caller wait, and push options the server
// did not keep, against a real IM server that stops answering (SIGSTOP).
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/im/im_client.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

using platform::im::testing::newImAccount;
using platform::im::testing::sharedImServer;

class ImSignOffTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        sharedImServer();
        user_ = newImAccount();
        ImOptions o;
        o.host = sharedImServer().host();
        o.port = sharedImServer().port();
        o.domain = sharedImServer().domain();
        o.storeRoot = (deviceRoot_ / "im").string();
        // Requests to the stopped server give up after this second, which keeps the waits in the
        // tests short.
        o.requestTimeoutSeconds = 1;
        client_->registerSDK(o);
        bool done = false;
        client_->asyncLogin(user_, "im-pass", [&](auto, std::optional<ImError> e) {
            EXPECT_FALSE(e);
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
    void TearDown() override {
        // The server process is shared, so it must run again before the next test uses it. Doing
        // it here also covers a test that left early through a failed ASSERT, and lets the
        // sign-off below reach a server that answers.
        resume();
        client_->logoff(false);
        DeviceTest::TearDown();
    }
    // The server stops answering (and comes back), as a stalled one would.
    void pause() {
        ::kill(sharedImServer().pid(), SIGSTOP);
        paused_ = true;
    }
    void resume() {
        // The flag makes a second call do nothing: a test may resume by itself and TearDown still
        // calls this.
        if (paused_) ::kill(sharedImServer().pid(), SIGCONT);
        paused_ = false;
    }
    std::shared_ptr<ImClient> client_ = std::make_shared<ImClient>();
    std::string user_;
    bool paused_ = false;
};

TEST_F(ImSignOffTest, AnAsynchronousSignOffReturnsAtOnceAndEndsOnTheMainQueue) {
    pause();  // the server's goodbye never comes: closing takes the IM thread a while
    bool done = false;
    // Starts out holding an error, so the check for none below passes only if the callback ran and
    // cleared it.
    std::optional<ImError> error{ImError{ImErrorCode::Other, "not called"}};
    client_->asyncLogoff(false, [&](std::optional<ImError> e) {
        error = e;
        done = true;
    });
    // The three checks before runUntil fix the state in between: the login has ended already,
    // while the connection is still open and the callback has not run.
    EXPECT_TRUE(client_->isConnected()) << "the caller waited for the connection to close";
    EXPECT_FALSE(client_->isLoggedIn());
    EXPECT_FALSE(done);
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_FALSE(error);
    EXPECT_FALSE(client_->isConnected());
    // The message store is let go along with the connection.
    EXPECT_FALSE(client_->store());
}

TEST_F(ImSignOffTest, PushOptionsTheServerDidNotKeepAreTakenBack) {
    // This first update goes through while the server answers, which gives the second one a known
    // state to fall back to.
    ImPushOptions kept = client_->pushOptions();
    kept.displayStyle = 1;
    bool done = false;
    client_->asyncUpdatePushOptions(kept, [&](ImPushOptions, std::optional<ImError> e) {
        EXPECT_FALSE(e);
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));

    // Copied from kept, so displayStyle stays 1 and the two differ at most in the fields set
    // below.
    ImPushOptions lost = kept;
    lost.noDisturbStatus = 0;
    lost.ignoredGroupIds = {"g0123456789abcdef"};
    pause();
    done = false;
    ImPushOptions answered;
    client_->asyncUpdatePushOptions(lost, [&](ImPushOptions o, std::optional<ImError> e) {
        EXPECT_TRUE(e);
        answered = o;
        done = true;
    });
    // Checked before the main loop runs again, so the new options must be visible without waiting
    // for the server or its timeout.
    EXPECT_EQ(client_->pushOptions(), lost) << "kept here at once";
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(client_->pushOptions(), kept) << "the options the server did not keep stayed";
    // Along with the error the callback gets the options now in force, not the ones that were
    // asked for.
    EXPECT_EQ(answered, kept);
    resume();
}

}  // namespace
}  // namespace platform::im
