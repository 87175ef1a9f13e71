/*
 * Follows the shared reachability monitor through one life: idle, started, first report, status
 * changes, stopped. The test sets the network status on the shared application object and reads
 * the outcome both from the monitor's queries and from a handler that records each report in
 * order.
 */
#include <gtest/gtest.h>

#include "platform/net/reachability.h"
#include "platform/runtime/application.h"
#include "platform/testing/device_test.h"

namespace platform::net::testing {
namespace {

class ReachabilityTest : public platform::testing::DeviceTest {
protected:
    // The monitor and the application outlive a test, so both are put into a known state here and
    // again in TearDown(); otherwise a status set by one test would carry over into the next.
    void SetUp() override {
        DeviceTest::SetUp();
        ReachabilityMonitor::shared().reset();
        Application::shared().setNetworkStatus(NetworkStatus::ViaWiFi);
    }
    void TearDown() override {
        ReachabilityMonitor::shared().reset();
        Application::shared().setNetworkStatus(NetworkStatus::ViaWiFi);
        DeviceTest::TearDown();
    }
    ReachabilityMonitor& monitor() { return ReachabilityMonitor::shared(); }
};

TEST_F(ReachabilityTest, UnknownCountsAsUnreachableUntilTheFirstReport) {
    EXPECT_FALSE(monitor().isReachable()) << "not monitoring";
    std::vector<NetworkStatus> seen;
    monitor().addChangeHandler([&](NetworkStatus s) { seen.push_back(s); });
    monitor().startMonitoring();
    EXPECT_FALSE(monitor().isReachable()) << "started, nothing reported yet";
    // The first report arrives through the main loop, not from within startMonitoring(). The later
    // status changes are seen without running the loop.
    runUntilIdle();
    EXPECT_TRUE(monitor().isReachable());
    EXPECT_TRUE(monitor().isReachableViaWiFi());
    EXPECT_EQ(seen, std::vector<NetworkStatus>{NetworkStatus::ViaWiFi});

    Application::shared().setNetworkStatus(NetworkStatus::ViaWWAN);
    EXPECT_TRUE(monitor().isReachableViaWWAN());
    Application::shared().setNetworkStatus(NetworkStatus::NotReachable);
    EXPECT_FALSE(monitor().isReachable());
    EXPECT_EQ(monitor().status(), NetworkStatus::NotReachable);
    EXPECT_EQ(seen, (std::vector<NetworkStatus>{NetworkStatus::ViaWiFi, NetworkStatus::ViaWWAN,
                                                NetworkStatus::NotReachable}));

    monitor().stopMonitoring();
    Application::shared().setNetworkStatus(NetworkStatus::ViaWiFi);
    // The device is on Wi-Fi again, but a stopped monitor does not answer from its last or the
    // current status.
    EXPECT_FALSE(monitor().isReachable());
    EXPECT_EQ(seen.size(), 3u) << "no reports while stopped";
}

}  // namespace
}  // namespace platform::net::testing
