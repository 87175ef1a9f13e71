/*
 * Runs jobs on the serial and global queues and passes messages through the default notification
 * center, then checks order, thread and counts. The jobs capture locals by reference, so a test
 * drains its queue, by waitIdle, sync or destruction, before it reads them or lets them go. The
 * notification tests share one center, name their observers by the addresses of local variables,
 * and find the results as soon as post returns. A notification sent with postOnMain waits until
 * runUntilIdle delivers it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/device_test.h"

using namespace platform;

TEST(SerialQueueTest, RunsJobsInOrderOnOneThread) {
    SerialQueue q("test.serial");
    std::vector<int> seen;
    std::thread::id tid;
    bool sameThread = true;
    for (int i = 0; i < 100; ++i) {
        // The loop counter is copied because it has moved on by the time the job runs. The other
        // captures need no lock, as jobs run one at a time and the test looks only after waitIdle.
        q.async([&, i] {
            if (i == 0) tid = std::this_thread::get_id();
            sameThread = sameThread && tid == std::this_thread::get_id() && q.isCurrent();
            seen.push_back(i);
        });
    }
    q.waitIdle();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(sameThread);
    EXPECT_FALSE(q.isCurrent());
}

TEST(SerialQueueTest, SyncWaitsAndRefusesReentryInsteadOfDeadlocking) {
    SerialQueue q("test.sync");
    int value = 0;
    EXPECT_TRUE(q.sync([&] { value = 1; }));
    EXPECT_EQ(value, 1);
    bool inner = true;
    std::vector<std::string> complaints;
    setDiagnosticSink([&](const std::string& m) { complaints.push_back(m); });
    // The inner sync is called on the queue's own thread, where waiting would never end because
    // the outer job is still running. It returns false without running its job, so value stays 1,
    // and it sends one diagnostic that names the queue.
    q.sync([&] { inner = q.sync([&] { value = 2; }); });
    // The sink holds a reference to the local vector, so it must be taken off before that vector
    // is destroyed.
    setDiagnosticSink(nullptr);
    EXPECT_FALSE(inner);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_NE(complaints[0].find("test.sync"), std::string::npos);
}

TEST(SerialQueueTest, DestructorFinishesQueuedJobs) {
    std::atomic<int> n{0};
    {
        // The queue lives in its own block, inside the counter's lifetime, so its destructor can
        // finish the 50 jobs before the count is read.
        SerialQueue q("test.drain");
        for (int i = 0; i < 50; ++i) q.async([&] { ++n; });
    }
    EXPECT_EQ(n.load(), 50);
}

TEST(GlobalQueueTest, RunsConcurrentlyAndWaitsIdle) {
    std::atomic<int> n{0};
    for (int i = 0; i < 200; ++i) GlobalQueue::high().async([&] { ++n; });
    GlobalQueue::high().waitIdle();
    EXPECT_EQ(n.load(), 200);
    GlobalQueue::defaultPriority().async([&] { ++n; });
    GlobalQueue::defaultPriority().waitIdle();
    EXPECT_EQ(n.load(), 201);
}

class NotificationCenterTest : public platform::testing::DeviceTest {};

TEST_F(NotificationCenterTest, DeliversSynchronouslyByNameAndSender) {
    auto& nc = NotificationCenter::defaultCenter();
    int owner = 0, other = 0;
    int senderA = 0, senderB = 0;
    std::vector<std::string> got;
    // No sender is given, so this observer hears "X" from any sender, while the next one hears it
    // only from senderA.
    nc.addObserver(&owner, "X", [&](const Notification& n) {
        got.push_back("any:" + (n.userInfo.is_object() ? n.userInfo.value("k", "") : std::string()));
    });
    nc.addObserver(
        &other, "X", [&](const Notification&) { got.push_back("fromA"); }, &senderA);
    nc.post("X", {}, Json{{"k", "v"}}, &senderB);
    EXPECT_EQ(got, (std::vector<std::string>{"any:v"}));
    nc.post("X", {}, nullptr, &senderA);
    EXPECT_EQ(got, (std::vector<std::string>{"any:v", "any:", "fromA"}));
    nc.post("Y");
    EXPECT_EQ(got.size(), 3u);
    auto obj = std::make_shared<int>(42);
    std::shared_ptr<int> seen;
    nc.addObserver(&owner, "Z", [&](const Notification& n) { seen = n.objectAs<int>(); });
    nc.post("Z", obj);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, 42);
}

TEST_F(NotificationCenterTest, RemovalByOwnerAndNameAndDuringDelivery) {
    auto& nc = NotificationCenter::defaultCenter();
    int a = 0, b = 0;
    int callsA = 0, callsB = 0;
    nc.addObserver(&a, "N", [&](const Notification&) {
        ++callsA;
        nc.removeObserver(&b);  // b must not be called in this very delivery
        nc.removeObserver(&a);
    });
    nc.addObserver(&b, "N", [&](const Notification&) { ++callsB; });
    nc.addObserver(&b, "M", [&](const Notification&) { ++callsB; });
    // The first post runs only a's callback, which removes b and then itself, so the second finds
    // nobody. Removing b without a name also dropped its "M" registration, so callsB stays 0.
    nc.post("N");
    nc.post("N");
    nc.post("M");
    EXPECT_EQ(callsA, 1);
    EXPECT_EQ(callsB, 0);

    nc.addObserver(&a, "P", [&](const Notification&) { ++callsA; });
    nc.addObserver(&a, "Q", [&](const Notification&) { ++callsA; });
    nc.removeObserver(&a, "P");
    EXPECT_FALSE(nc.hasObserver(&a, "P"));
    EXPECT_TRUE(nc.hasObserver(&a, "Q"));
    nc.post("P");
    nc.post("Q");
    EXPECT_EQ(callsA, 2);
}

TEST_F(NotificationCenterTest, RecorderSeesPostsAndPostOnMainHopsThreads) {
    NotificationRecorder rec({"A", "B"});
    auto& nc = NotificationCenter::defaultCenter();
    nc.post("A");
    nc.post("C");
    std::thread::id deliveredOn;
    int owner = 0;
    nc.addObserver(&owner, "B", [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    // Joining makes sure the request has been handed over, so the count of 0 below means that it
    // is pending and not merely late.
    std::thread([&] { nc.postOnMain(Notification{"B", {}, nullptr, nullptr}); }).join();
    EXPECT_EQ(rec.count("B"), 0u);
    runUntilIdle();
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}
