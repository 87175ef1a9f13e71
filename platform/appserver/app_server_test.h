#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/appserver/app_server.h"
#include "platform/testing/device_test.h"

namespace platform::testing {

// A device test with the stand-in of the app's server running on 127.0.0.1
// (its data in a temporary folder of its own, the signing key of the
// settings) and the app's API and cloud-storage hosts set to it; the network
// clean and reachable. The server's clock is the real one plus an offset the
// test moves.
class AppServerTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Changes to the options before the server starts (limits, lifetimes).
    virtual void adjustServerOptions(appserver::ServerOptions&) {}

    appserver::AppServer& appServer() { return *appServer_; }
    std::string serverUrl(const std::string& path = "") const { return appServer_->baseUrl() + path; }
    // Moves the server's clock (not the device's) forward.
    void advanceServerClock(double seconds) { serverOffset_ = serverOffset_.load() + seconds; }
    // Stops the server and starts a new one on the same data folder.
    void restartServer();
    // Runs the main loop until the condition holds (real time, for answers).
    bool runUntilTrue(const std::function<bool()>& done, double timeout = 10) { return runUntil(done, timeout); }

    // How often the server's log (server.log) holds `text`; served and
    // fetched: the answered posts to `path` and gets of it.
    std::size_t logged(const std::string& text) const;
    std::size_t served(const std::string& path) const { return logged("POST " + path + " "); }
    std::size_t fetched(const std::string& path) const { return logged("GET " + path + " "); }

private:
    void startServer();
    std::unique_ptr<TempDir> serverData_;
    std::unique_ptr<appserver::AppServer> appServer_;
    std::atomic<double> serverOffset_{0};
};

}  // namespace platform::testing
