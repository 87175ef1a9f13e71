/*
 * Checks the main run loop and its timers: tasks posted from this thread or another, timers on a
 * clock the test moves by hand, and waits for work from a worker thread. A typical test posts or
 * schedules, drives the loop with runUntilIdle(), advance() or runUntil(), and then looks at what
 * the callbacks recorded. The callbacks capture locals by reference, so the loop has to be driven
 * while those locals are alive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/testing/device_test.h"

using namespace platform;

class RunLoopTest : public platform::testing::DeviceTest {};

TEST_F(RunLoopTest, PostedTasksRunInOrderAndFromOtherThreads) {
    std::vector<int> seen;
    RunLoop::main().post([&] { seen.push_back(1); });
    std::thread t([&] { RunLoop::main().post([&] { seen.push_back(2); }); });
    // Joining before task 3 is posted puts task 2 in the queue first, so the expected order does
    // not depend on thread timing.
    t.join();
    RunLoop::main().post([&] {
        seen.push_back(3);
        RunLoop::main().post([&] { seen.push_back(4); });  // posted from a task: runs in the same drain
    });
    runUntilIdle();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(RunLoop::main().isMainThread());
    bool otherIsMain = true;
    std::thread([&] { otherIsMain = RunLoop::main().isMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}

TEST_F(RunLoopTest, TimersFireInFireDateOrderOnTheManualClock) {
    std::vector<std::pair<std::string, double>> fired;
    double t0 = now();
    auto a = Timer::scheduled(1.0, true, [&](Timer&) { fired.push_back({"a", now() - t0}); });
    auto b = Timer::scheduled(2.5, false, [&](Timer&) { fired.push_back({"b", now() - t0}); });
    // One advance crosses four fire dates, a at 1, 2 and 3 and b at 2.5. The clock has to stop at
    // each of them, or the callbacks would record 3.2.
    advance(3.2);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0], (std::pair<std::string, double>{"a", 1.0}));
    EXPECT_EQ(fired[1], (std::pair<std::string, double>{"a", 2.0}));
    EXPECT_EQ(fired[2], (std::pair<std::string, double>{"b", 2.5}));
    EXPECT_EQ(fired[3], (std::pair<std::string, double>{"a", 3.0}));
    EXPECT_NEAR(now() - t0, 3.2, 1e-6);
    EXPECT_FALSE(b->isValid());
    EXPECT_TRUE(a->isValid());
    a->invalidate();
    advance(5);
    EXPECT_EQ(fired.size(), 4u);
}

TEST_F(RunLoopTest, PauseWithDistantFutureAndResumeFiresAtOnce) {
    int ticks = 0;
    auto t = Timer::scheduled(1.0, true, [&](Timer&) { ++ticks; });
    advance(2);
    EXPECT_EQ(ticks, 2);
    t->setFireDate(Timer::distantFuture());
    advance(10);
    EXPECT_EQ(ticks, 2);
    // A fire date in the past makes the timer due without moving the clock. The tick after it
    // comes one interval later, so advance(1) brings the count to 4.
    t->setFireDate(now() - 1);
    runUntilIdle();
    EXPECT_EQ(ticks, 3);
    advance(1);
    EXPECT_EQ(ticks, 4);
}

TEST_F(RunLoopTest, DefaultModeTimerMissesTicksWhileTrackingCommonDoesNot) {
    int defaultTicks = 0, commonTicks = 0;
    // The returned handle is dropped here and below, so the loop itself has to keep a scheduled
    // timer alive.
    Timer::scheduled(
        1.0, true, [&](Timer&) { ++defaultTicks; }, RunLoopMode::Default);
    Timer::scheduled(
        1.0, true, [&](Timer&) { ++commonTicks; }, RunLoopMode::Common);
    RunLoop::main().setCurrentMode(RunLoopMode::Tracking);
    advance(5);
    EXPECT_EQ(defaultTicks, 0);
    EXPECT_EQ(commonTicks, 5);
    RunLoop::main().setCurrentMode(RunLoopMode::Default);
    runUntilIdle();
    EXPECT_EQ(defaultTicks, 1);  // one late fire, the missed ones are gone
    advance(1);
    EXPECT_EQ(defaultTicks, 2);
}

TEST_F(RunLoopTest, DelayedCallCanBeCancelledAndTimerCanFireEarly) {
    int calls = 0;
    auto d = RunLoop::main().postAfter(1.2, [&] { ++calls; });
    // Adding 10 tells the calls apart: a total of 1 or 11 would mean the cancelled one ran.
    auto keep = RunLoop::main().postAfter(2.0, [&] { calls += 10; });
    d->invalidate();
    advance(3);
    EXPECT_EQ(calls, 10);

    int shots = 0;
    auto once = Timer::scheduled(20, false, [&](Timer&) { ++shots; });
    once->fire();
    EXPECT_EQ(shots, 1);
    EXPECT_FALSE(once->isValid());
    advance(30);
    EXPECT_EQ(shots, 1);
}

TEST_F(RunLoopTest, TimerCallbackMayInvalidateItselfAndScheduleOthers) {
    int n = 0;
    std::shared_ptr<Timer> second;
    Timer::scheduled(1, true, [&](Timer& t) {
        // Ticks at 1, 2 and 3 s bring n to 3, and the new timer adds 100 at 3.5 s. A first timer
        // still running would push n past 103.
        if (++n == 3) {
            t.invalidate();
            second = Timer::scheduled(0.5, false, [&](Timer&) { n += 100; });
        }
    });
    advance(10);
    EXPECT_EQ(n, 103);
}

TEST_F(RunLoopTest, RunUntilWaitsForWorkFromAnotherThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RunLoop::main().post([&] { done = true; });
    });
    EXPECT_TRUE(runUntil([&] { return done.load(); }, 5));
    worker.join();
    EXPECT_FALSE(runUntil([] { return false; }, 0.02));
}

TEST_F(RunLoopTest, RepeatingTimerMovesForwardWhereOneIntervalIsBelowTheClocksResolution) {
    // At 1e17 s a double steps by 16 s: "now + 1 s" is now again.
    useManualClock(1e17);
    int ticks = 0;
    auto t = Timer::scheduled(1.0, true, [&](Timer& self) {
        if (++ticks > 1000) self.invalidate();  // the hang, as a failure
    });
    runUntilIdle();
    EXPECT_EQ(ticks, 1);
    EXPECT_GT(t->fireDate(), now());
    // 64 s is four steps of 16 s, so the clock really moves at this size.
    advance(64);
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 1000);
    EXPECT_TRUE(t->isValid());
}
