/*
 * Runs a test against an app server inside the test process, with the shared network state emptied
 * before and after. SetUp makes a temporary folder, starts the server in it and points the
 * settings' hosts at it. A restart swaps the server object but keeps the folder and the clock
 * offset, so stored data and moved time carry over.
 */
#include "platform/appserver/app_server_test.h"

#include "platform/runtime/crypto.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/net/cookie_store.h"
#include "platform/net/http_client.h"
#include "platform/net/image_downloader.h"
#include "platform/net/reachability.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/application.h"
#include "platform/runtime/files.h"
#include "platform/runtime/settings.h"

namespace platform::testing {

namespace {
void appServerCleanNetwork() {
    net::HttpClient::shared().cancelAll();
    net::CookieStore::shared().removeAll();
    net::UrlCache::setShared(nullptr);
    net::ImageDownloader::setShared(nullptr);
    net::ReachabilityMonitor::shared().reset();
}
}  // namespace

void AppServerTest::startServer() {
    appserver::ServerOptions options;
    options.dataDir = serverData_->path().string() + "/server";
    options.secret = Settings::shared().text("api.sign_secret");
    // Reads the atomic offset at each call, so a clock moved by the test takes effect without a
    // restart.
    options.clock = [this] {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count() + serverOffset_.load();
    };
    // Comes after the defaults above, so a test can override them.
    adjustServerOptions(options);
    appServer_ = std::make_unique<appserver::AppServer>(options);
    std::string error;
    ASSERT_TRUE(appServer_->start(error)) << error;
    // The address is known only once the server has started, and a restart can change the port, so
    // the hosts are set again each time.
    Settings::shared().set("api.host", appServer_->baseUrl());
    Settings::shared().set("cloudupload.host", appServer_->storageUrl());
    // The server stands in for the map service's IP location too; it takes
    // any well-formed access key.
    Settings::shared().set("api.ip_location_host", appServer_->baseUrl());
    Settings::shared().set("api.ip_location_access_key", crypto::toHex(crypto::secureRandomBytes(12)));
}

void AppServerTest::SetUp() {
    DeviceTest::SetUp();
    appServerCleanNetwork();
    serverData_ = std::make_unique<TempDir>();
    startServer();
    Application::shared().setNetworkStatus(NetworkStatus::ViaWiFi);
    net::ReachabilityMonitor::shared().startMonitoring();
    runUntilIdle();
}

void AppServerTest::restartServer() {
    appServerCleanNetwork();
    // The old server goes first, so two never hold the same data folder.
    appServer_.reset();
    startServer();
    net::ReachabilityMonitor::shared().startMonitoring();
}

void AppServerTest::TearDown() {
    appServerCleanNetwork();
    runUntilIdle();
    // The server goes before the folder that holds its store and log.
    appServer_.reset();
    serverData_.reset();
    DeviceTest::TearDown();
}

std::size_t AppServerTest::logged(const std::string& text) const {
    const auto log = files::read(appServer_->dataDir() + "/server.log").value_or("");
    std::size_t n = 0;
    // Steps on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

}  // namespace platform::testing
