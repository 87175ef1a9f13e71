/*
 * Gives each test a newly started server and cleared network singletons, and takes both down again
 * afterwards. Going offline or online changes the reported status and the listening socket
 * together, so the two agree.
 */
#include "platform/testserver/api_server_test.h"

#include "platform/net/cookie_store.h"
#include "platform/net/http_client.h"
#include "platform/net/image_downloader.h"
#include "platform/net/reachability.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/application.h"

namespace platform::testing {

namespace {
void cleanNetwork() {
    net::HttpClient::shared().cancelAll();
    net::CookieStore::shared().removeAll();
    net::UrlCache::setShared(nullptr);
    net::ImageDownloader::setShared(nullptr);
    net::ReachabilityMonitor::shared().reset();
}
}  // namespace

void ApiServerTest::SetUp() {
    DeviceTest::SetUp();
    cleanNetwork();
    server_ = std::make_unique<ApiServer>();
    // A failure returns from SetUp here, leaving the status and monitor steps undone; the
    // framework still calls TearDown.
    ASSERT_TRUE(server_->start()) << "the stand-in server cannot listen on 127.0.0.1";
    Application::shared().setNetworkStatus(NetworkStatus::ViaWiFi);
    net::ReachabilityMonitor::shared().startMonitoring();
    runUntilIdle();
}

void ApiServerTest::TearDown() {
    cleanNetwork();
    runUntilIdle();
    if (server_) server_->stop();
    server_.reset();
    DeviceTest::TearDown();
}

void ApiServerTest::setNetworkDown() {
    Application::shared().setNetworkStatus(NetworkStatus::NotReachable);
    server_->refuseConnections();
    runUntilIdle();
}

void ApiServerTest::setNetworkUp() {
    // The server listens again before the status changes, so code that reacts to the new status
    // can already connect.
    ASSERT_TRUE(server_->acceptConnections());
    Application::shared().setNetworkStatus(NetworkStatus::ViaWiFi);
    runUntilIdle();
}

}  // namespace platform::testing
