/*
 * Checks what MSAppKit reports about the bundle, the device and the network, and which links it
 * opens, by setting platform state and reading the answers back. The fixture swaps in temporary
 * bundles and collects log lines, so a test can also assert what reaches the log and what stays
 * out of it. Device, sandbox, settings and application are shared objects, so each test sets the
 * values it depends on before calling the kit. Log lines are read back only after a flush.
 */
#include "foundation/util/ms_app_kit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/ms_log.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"

namespace {

class MSAppKitTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        MSLog::logIntial();
        // The callback captures this and appends under the mutex, so lines can be delivered while
        // the test's own thread reads them.
        MSLog::setLineObserver([this](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(linesMutex_);
            lines_.push_back(line);
        });
        oldBundlePath_ = platform::Sandbox::shared().bundlePath();
    }
    void TearDown() override {
        // Flushing comes first so that pending lines reach the observer while it is still
        // installed; the observer has to go before the fixture it points into is destroyed.
        MSLog::flush();
        MSLog::setLineObserver(nullptr);
        MSLog::resetForTesting();
        platform::Sandbox::shared().setBundlePath(oldBundlePath_);
        platform::Bundle::resetMain();
        DeviceTest::TearDown();
    }
    // Each call makes a new directory (app1, app2 and so on), so an Info.json from an earlier call
    // can't leak into the next bundle. Empty text leaves the directory without the file. The path
    // is set before resetMain, so the main bundle is next read from the new place.
    void useBundleInfo(const std::string& infoJson) {
        std::string dir = (bundleRoot_.path() / ("app" + std::to_string(++bundles_))).string() + "/";
        platform::files::makeDirectories(dir);
        if (!infoJson.empty()) platform::files::write(dir + "Info.json", infoJson);
        platform::Sandbox::shared().setBundlePath(dir);
        platform::Bundle::resetMain();
    }
    std::vector<std::string> lines() {
        // The flush stays outside the lock: the observer takes the same non-recursive mutex, and
        // waiting for it while holding the lock could deadlock.
        MSLog::flush();
        std::lock_guard<std::mutex> lock(linesMutex_);
        return lines_;
    }
    std::string allLines() {
        std::string all;
        for (const auto& l : lines()) all += l;
        return all;
    }

    platform::testing::TempDir bundleRoot_;
    std::string oldBundlePath_;
    int bundles_ = 0;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

TEST_F(MSAppKitTest, BundleFactsFallBackWhenMissing) {
    useBundleInfo(
        R"({"CFBundleShortVersionString":"3.2.1","CFBundleIdentifier":"com.sport.zelvo","Channel":"AppStore"})");
    EXPECT_EQ(MSAppKit::getAppVersion(), "3.2.1");
    EXPECT_EQ(MSAppKit::getBundleID(), "com.sport.zelvo");
    EXPECT_EQ(MSAppKit::getAppChannel(), "AppStore");

    // With no Info.json the version and identifier become "unknown", while a missing channel is
    // reported as no value.
    useBundleInfo("");
    EXPECT_EQ(MSAppKit::getAppVersion(), "unknown");
    EXPECT_EQ(MSAppKit::getBundleID(), "unknown");
    EXPECT_EQ(MSAppKit::getAppChannel(), std::nullopt);
}

TEST_F(MSAppKitTest, DeviceModelAndSystemVersionAreReadAtEachCall) {
    auto& device = platform::Device::current();
    device.machine = "iPhone7,2";
    device.systemVersion = "9.3.5";
    EXPECT_EQ(MSAppKit::getDeviceModel(), "iPhone7,2");
    EXPECT_EQ(MSAppKit::getOSVersion(), "9.3.5");
    // Changing the version between two calls would expose a cached answer.
    device.systemVersion = "10.3.3";
    EXPECT_EQ(MSAppKit::getOSVersion(), "10.3.3");
}

TEST_F(MSAppKitTest, AdvertisingIdHonoursTheTrackingLimit) {
    const std::string id = "1e2d3c4b-5a69-4788-9a0b-c1d2e3f40516";
    struct Case {
        std::string advertisingId;
        bool trackingEnabled;
        std::string sent;
    };
    const Case cases[] = {
        {id, true, "1E2D3C4B-5A69-4788-9A0B-C1D2E3F40516"},
        {id, false, ""},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        platform::Device::current().advertisingIdentifier = c.advertisingId;
        platform::Device::current().advertisingTrackingEnabled = c.trackingEnabled;
        EXPECT_EQ(MSAppKit::getIDFA(), c.sent) << c.trackingEnabled;
    }
    // The identifier was returned in the first case, yet its leading group must not show up in the
    // log.
    EXPECT_EQ(allLines().find("1E2D3C4B"), std::string::npos);
}

TEST_F(MSAppKitTest, MacAddressIsTwelveUpperCaseDigitsOrNone) {
    auto& device = platform::Device::current();
    device.setInterfaces(
        {{"lo0", 4, "127.0.0.1", "", true, true}, {"en0", 4, "192.168.1.10", "a1:b2:c3:d4:e5:0f", false, true}});
    EXPECT_EQ(MSAppKit::getMacAddress(), "A1B2C3D4E50F");

    // An en0 without a hardware address and a device without en0 both give no value rather than an
    // empty string.
    device.setInterfaces({{"en0", 4, "192.168.1.10", "", false, true}});
    EXPECT_EQ(MSAppKit::getMacAddress(), std::nullopt);

    device.setInterfaces({{"lo0", 4, "127.0.0.1", "", true, true}});
    EXPECT_EQ(MSAppKit::getMacAddress(), std::nullopt);

    std::string all = allLines();
    // The match is literal: a slash and the letter n end the text, not a line break.
    EXPECT_NE(all.find("Error: if_nametoindex error/n"), std::string::npos) << all;
    EXPECT_EQ(all.find("A1B2C3"), std::string::npos);
}

TEST_F(MSAppKitTest, OnlyWebStoreAndOwnLinksLeaveTheApp) {
    auto& app = platform::Application::shared();
    platform::Settings::shared().set("app.url_scheme", "zelvo");
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://www.zelvo.example/news/1", true},
        {"HTTP://www.zelvo.example/", true},
        {"itms-apps://itunes.apple.com/app/id123", true},
        {"zelvo://open?app_key_open_to_tab=2", true},
        {"tel:10086", false},
        {"sms:10086&body=x", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"weixin://dl/moments", false},
        {"no scheme here", false},
        {"", false},
    };
    // Installing weixin makes sure its link is refused because of its scheme and not because no
    // app could handle it.
    app.installApp("weixin");
    app.installApp("zelvo");
    for (const auto& c : cases) {
        // Cleared for each case, so the count below is 1 or 0 for this link alone.
        app.clearOpenedURLs();
        EXPECT_EQ(MSAppKit::openURL(c.url), c.opened) << c.url;
        EXPECT_EQ(app.openedURLs().size(), c.opened ? 1u : 0u) << c.url;
    }
}

TEST_F(MSAppKitTest, StorePageIsBuiltFromTheStoreIdSetting) {
    auto& app = platform::Application::shared();
    // APP_ID marks the place where the store id goes; the rest of the address, query included, is
    // kept.
    platform::Settings::shared().set("app_store.product_url", "https://apps.example/app/idAPP_ID?mt=8");
    EXPECT_EQ(MSAppKit::appStoreURL("1052396154"), "https://apps.example/app/id1052396154?mt=8");
    EXPECT_TRUE(MSAppKit::openAppStore("1052396154"));
    // An ASSERT ends the test here if nothing was opened, before the index below reads from an
    // empty list.
    ASSERT_EQ(app.openedURLs().size(), 1u);
    EXPECT_EQ(app.openedURLs()[0], "https://apps.example/app/id1052396154?mt=8");
}

}  // namespace
