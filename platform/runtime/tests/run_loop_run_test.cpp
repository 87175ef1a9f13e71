#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/runtime/run_loop.h"
#include "platform/testing/device_test.h"

namespace platform {
namespace {

class RunLoopRunTest : public testing::DeviceTest {};

// The app's own loop runs until stop(), serving work posted from other threads;
// idle meanwhile, it waits rather than returning.
TEST_F(RunLoopRunTest, RunServesPostedWorkUntilStopped) {
    std::atomic<int> served{0};
    // Taken before the other thread starts: its pause lies wholly within.
    const auto start = std::chrono::steady_clock::now();
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        RunLoop::main().post([&] {
            ++served;
            RunLoop::main().stop();
        });
    });
    RunLoop::main().run();
    auto waited = std::chrono::steady_clock::now() - start;
    other.join();
    EXPECT_EQ(served.load(), 1);
    EXPECT_GE(waited, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace platform
