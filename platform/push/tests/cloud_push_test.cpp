/*
 * Checks binding, tagging, failing, holding and waiting on the shared push client. Completions
 * arrive on another thread, so the tests hand results over through atomics and wait with runUntil
 * or waitForAnswers before they read them. The completions capture locals by reference, so a test
 * has to see them finish before it returns.
 */
#include "platform/push/cloud_push.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing/device_test.h"

using platform::push::CloudPush;

class CloudPushTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The client is one object for the whole process; without a reset on both sides, a channel
        // or tag would leak into the next test.
        CloudPush::shared().reset();
    }
    void TearDown() override {
        CloudPush::shared().reset();
        DeviceTest::TearDown();
    }
    CloudPush& push() { return CloudPush::shared(); }
};

TEST_F(CloudPushTest, BindGivesAChannelOnAServiceThreadThenTagsStick) {
    push().start("api-key");
    EXPECT_EQ(push().channelId(), "");
    std::atomic<bool> done{false};
    Json result;
    std::thread::id where;
    push().bindChannel([&](const Json& r, const std::string& error) {
        EXPECT_EQ(error, "");
        result = r;
        where = std::this_thread::get_id();
        // Set last: the atomic store makes result and where visible to the test thread once it
        // reads true.
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_NE(where, std::this_thread::get_id());
    const std::string channel = push().channelId();
    EXPECT_EQ(channel.size(), 19u);
    EXPECT_EQ(result["channel_id"], channel);
    EXPECT_EQ(result["app_id"], "api-key");

    done = false;
    push().setTag("Mytag", [&](const Json&, const std::string& error) {
        EXPECT_EQ(error, "");
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_EQ(push().tags(), (std::set<std::string>{"Mytag"}));
}

TEST_F(CloudPushTest, FailedAndHeldAnswers) {
    push().failNextBind("network");
    std::atomic<int> calls{0};
    std::string error;
    push().bindChannel([&](const Json&, const std::string& e) {
        error = e;
        ++calls;
    });
    ASSERT_TRUE(runUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(error, "network");
    EXPECT_EQ(push().channelId(), "");

    // A tag needs a channel.
    push().setTag("Mytag", [&](const Json&, const std::string& e) {
        error = e;
        ++calls;
    });
    ASSERT_TRUE(runUntil([&] { return calls.load() == 2; }));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(push().tags().empty());

    push().holdAnswers(true);
    push().setNextChannelId("1234567890123456789");
    // This answer is parked, so calls stays at 2 and the channel stays empty until the release
    // below.
    push().bindChannel([&](const Json&, const std::string&) { ++calls; });
    advance(5);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(push().channelId(), "");
    push().releaseHeldAnswers();
    ASSERT_TRUE(runUntil([&] { return calls.load() == 3; }));
    EXPECT_EQ(push().channelId(), "1234567890123456789");
    // The failed bind counts as well as the held one; setTag does not.
    EXPECT_EQ(push().bindRequests(), 2);
}

namespace {

TEST_F(CloudPushTest, WaitingForAnswersLastsUntilTheLastCompletionReturned) {
    auto& push = platform::push::CloudPush::shared();
    std::atomic<bool> done{false};
    push.bindChannel([&](const Json&, const std::string&) {
        // The sleep keeps the completion running while the test thread is already waiting; a wait
        // that ended when the job merely started would find done still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        done = true;
    });
    EXPECT_TRUE(push.waitForAnswers(5));
    EXPECT_TRUE(done);
    // Nothing in flight: at once.
    EXPECT_TRUE(push.waitForAnswers(0));
}

}  // namespace
