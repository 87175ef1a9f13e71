#pragma once
#include <memory>
#include <string>

#include "platform/testing/device_test.h"
#include "platform/testserver/api_server.h"

namespace platform::testing {

// A device test with the stand-in API server running on 127.0.0.1 and a
// clean network: no requests in flight, empty cookie store, no shared URL
// cache, the network reachable over Wi-Fi with the monitor running.
class ApiServerTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ApiServer& server() { return *server_; }
    std::string baseUrl() const { return server_->baseUrl(); }
    std::string url(const std::string& path) const { return server_->url(path); }
    // Waits (real time) until the server has recorded n requests in all.
    bool waitForRequests(size_t n, double timeout = 5) { return server_->waitForRequests(n, timeout); }
    // Runs the main loop until the condition holds (real time, for answers
    // arriving from the HTTP worker).
    bool runUntilTrue(const std::function<bool()>& done, double timeout = 10) { return runUntil(done, timeout); }

    // The device loses its network: the monitor reports "not reachable" and
    // nothing listens on the port any more.
    void setNetworkDown();
    void setNetworkUp();

    std::unique_ptr<ApiServer> server_;
};

}  // namespace platform::testing
