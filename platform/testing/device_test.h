#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"

namespace platform::testing {

// Every test starts on a fresh device: a temporary device folder holding the
// sandbox, a manual clock, an empty main run loop and no observers, fresh
// standard and app-group defaults, an in-memory secure store, default device
// facts and application object, locale zh-Hans / CN with a fixed +8 h zone,
// the main bundle at the repository's resources/ and the built-in settings.
// Derive test fixtures from it.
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

    // Runs the main loop until every request sent has had its answer handled
    // and a round finds nothing more to run (the manual clock stays).
    // `drain` waits for other queues whose work comes back to the main loop
    // (a database's); what it hands back counts as more to run.
    bool runUntilAnswered(double timeout = 10, const std::function<void()>& drain = {});

    // The sandbox's Documents folder ("<deviceRoot_>/Documents/").
    std::string documentsPath() const;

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
