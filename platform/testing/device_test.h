#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"

namespace platform::testing {

// Every test starts on a fresh device: a temporary device folder, a manual
// clock, an empty main run loop and no observers. Derive test fixtures from it.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Drain posted work; advance the manual clock.
    void runUntilIdle() { RunLoop::main().runUntilIdle(); }
    void advance(double seconds) { RunLoop::main().advance(seconds); }
    bool runUntil(const std::function<bool()>& done, double timeout = 10) {
        return RunLoop::main().runUntil(done, timeout);
    }

    std::shared_ptr<ManualClock> clock_;
    std::filesystem::path deviceRoot_;
};

// A fresh, empty temporary folder removed in the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace platform::testing
