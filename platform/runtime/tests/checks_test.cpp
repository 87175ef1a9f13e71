/*
 * Checks that a broken program assumption aborts with a message when checks are on, and that
 * execution continues when they are off. The switch is global, so the fixture turns it off again
 * after each test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/runtime/checks.h"
#include "platform/runtime/run_loop.h"

namespace platform::testing {
namespace {

struct ChecksOn : ::testing::Test {
    void SetUp() override {
        // Makes the test's thread the main one, which requireMainThread() measures others against.
        RunLoop::main().adoptCurrentThread();
        setProgramChecks(true);
    }
    void TearDown() override { setProgramChecks(false); }
};

int halfOf(int even) {
    ZV_CHECK(even % 2 == 0, "halfOf takes an even number");
    return even / 2;
}

using ChecksDeathTest = ChecksOn;

TEST_F(ChecksDeathTest, ABrokenAssumptionAbortsNamingItsConditionAndPlace) {
    EXPECT_EQ(halfOf(4), 2);
    EXPECT_DEATH(halfOf(3), "checks_test.cpp:[0-9]+: check failed: halfOf takes an even number \\(even % 2 == 0\\)");
}

TEST_F(ChecksDeathTest, AMainThreadOperationFromAnotherThreadAborts) {
    // Joining inside the statement keeps the child process alive until the thread has aborted it.
    EXPECT_DEATH(std::thread([] { requireMainThread("Screen::open"); }).join(), "Screen::open: main thread only");
    requireMainThread("Screen::open");  // on the main thread: nothing happens
}

TEST(Checks, OffTheProgramGoesOn) {
    setProgramChecks(false);
    // Integer division cuts 3 / 2 to 1.
    EXPECT_EQ(halfOf(3), 1);
    std::thread([] { requireMainThread("Screen::open"); }).join();
}

}  // namespace
}  // namespace platform::testing
