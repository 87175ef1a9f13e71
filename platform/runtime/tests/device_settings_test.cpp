/*
 * Checks the simulated device's facts and the layered settings. Device facts are fields a test may
 * overwrite and reset() restores, and network interfaces can be replaced by a made-up list. A
 * setting is looked up in three layers, with the command line over the device file and that over
 * the built-ins, and the tests give one key a value in several layers to see which wins. Both
 * objects are shared by the process.
 */
#include <gtest/gtest.h>

#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"

namespace platform {
namespace {

class DeviceFactsTest : public testing::DeviceTest {};

// The machine name comes from the system the tests run on, so it is compared with unameMachine()
// rather than a fixed text.
TEST_F(DeviceFactsTest, DefaultsAreASmallPhoneAndEveryFactIsSettable) {
    auto& d = Device::current();
    EXPECT_EQ(d.screenBounds, Rect::make(0, 0, 320, 568));
    EXPECT_EQ(d.screenScale, 2);
    EXPECT_EQ(d.machine, Device::unameMachine());
    EXPECT_DOUBLE_EQ(d.systemVersionNumber(), 10.3);
    EXPECT_EQ(d.advertisingIdentifier.size(), 36u);
    d.machine = "iPhone7,2";
    d.systemVersion = "9.1";
    d.advertisingTrackingEnabled = false;
    d.phoneCallInProgress = true;
    EXPECT_EQ(d.systemMajorVersion(), 9);
    d.reset();
    EXPECT_EQ(d.machine, Device::unameMachine());
    EXPECT_TRUE(d.advertisingTrackingEnabled);
    EXPECT_FALSE(d.phoneCallInProgress);
}

TEST_F(DeviceFactsTest, MacAndAddressesFromInjectedInterfaces) {
    auto& d = Device::current();
    // The loopback stands first and en0 appears once for each address family, so the lookups must
    // choose by kind and not take the first entry.
    d.setInterfaces({
        {"lo0", 4, "127.0.0.1", "", true, true},
        {"en0", 6, "fe80::1", "a4:5e:60:01:02:0f", false, true},
        {"en0", 4, "192.168.1.20", "a4:5e:60:01:02:0f", false, true},
        {"pdp_ip0", 4, "10.0.0.2", "00:00:00:00:00:00", false, true},
    });
    // The colons are removed and the letters made upper case.
    EXPECT_EQ(d.macAddress("en0"), "A45E6001020F");
    EXPECT_FALSE(d.macAddress("pdp_ip0"));  // all-zero is no address
    EXPECT_FALSE(d.macAddress("en9"));
    // IPv4 is the default and false asks for IPv6. The loopback is passed over although it is up
    // and listed first.
    EXPECT_EQ(d.ipAddress(), "192.168.1.20");
    EXPECT_EQ(d.ipAddress(false), "fe80::1");
    d.setInterfaces({});
    EXPECT_FALSE(d.macAddress());
    EXPECT_FALSE(d.ipAddress());
    // The machine's own list always has its loopback.
    bool loopback = false;
    for (const auto& i : Device::systemInterfaces()) loopback = loopback || (i.isLoopback && i.address == "127.0.0.1");
    EXPECT_TRUE(loopback);
}

class SettingsTest : public testing::DeviceTest {};

TEST_F(SettingsTest, BuiltInsComeFromTheBundleAndCommentsAreSkipped) {
    auto& s = Settings::shared();
    EXPECT_TRUE(s.has("device.machine"));
    EXPECT_EQ(s.sourceOf("device.machine"), Settings::Source::BuiltIn);
    // JSON has no comments, so keys starting with "//" serve as such and must not appear as
    // settings.
    for (const auto& k : s.keys()) EXPECT_NE(k.rfind("//", 0), 0u) << k;
}

// The port is followed through the layers: 80 built in, 8080 in the device file, 9090 from the
// command line. The assignment is made before the file is loaded, so the result depends on the
// rank of the source and not on which came last.
TEST_F(SettingsTest, DeviceFileThenCommandLineOverride) {
    auto& s = Settings::shared();
    std::string file = deviceRoot_.string() + "/" + Settings::kFileName;
    ASSERT_TRUE(s.loadBuiltIns(deviceRoot_.string() + "/builtins.json") == false);  // missing: refused
    ASSERT_TRUE(
        files::write(deviceRoot_.string() + "/builtins.json",
                     R"({"// about": "x", "sample.host": "a.example", "port": 80, "debug": false, "ratio": 0.5})"));
    ASSERT_TRUE(s.loadBuiltIns(deviceRoot_.string() + "/builtins.json"));
    ASSERT_TRUE(files::write(file, R"({"sample.host": "127.0.0.1", "port": 8080})"));
    ASSERT_TRUE(s.applyAssignment("port=9090"));
    ASSERT_TRUE(s.loadDeviceOverrides(file));  // the command line still wins
    EXPECT_EQ(s.text("sample.host"), "127.0.0.1");
    EXPECT_EQ(s.sourceOf("sample.host"), Settings::Source::Device);
    EXPECT_EQ(s.integer("port"), 9090);
    EXPECT_EQ(s.sourceOf("port"), Settings::Source::CommandLine);
    EXPECT_EQ(s.text("port"), "9090");
    EXPECT_DOUBLE_EQ(s.real("ratio"), 0.5);
    EXPECT_FALSE(s.boolean("debug", true));
    s.applyAssignment("debug=yes");
    EXPECT_TRUE(s.boolean("debug"));
    s.applyAssignment("ratio=not-a-number");
    // A value that does not parse gives the caller's fallback, -1, and not the built-in 0.5
    // beneath it.
    EXPECT_DOUBLE_EQ(s.real("ratio", -1), -1);
    EXPECT_EQ(s.text("absent", "fb"), "fb");
    // An assignment needs an equals sign and a name before it. The value may be empty, and then it
    // is a real setting: text() returns the empty text and not the fallback.
    EXPECT_FALSE(s.applyAssignment("novalue"));
    EXPECT_FALSE(s.applyAssignment("=x"));
    EXPECT_TRUE(s.applyAssignment("empty="));
    EXPECT_EQ(s.text("empty", "fb"), "");
    s.unset("port");
    // Removing the port clears both overrides: had only the command line's value gone, the file's
    // 8080 would show here.
    EXPECT_EQ(s.integer("port"), 80);
    ASSERT_TRUE(files::write(file, "{broken"));
    EXPECT_FALSE(s.loadDeviceOverrides(file));
    EXPECT_EQ(s.text("sample.host"), "127.0.0.1");  // a broken file changes nothing
    // After reset() the test's own built-ins are gone too, so "sample.host" is unknown again.
    ASSERT_TRUE(s.reset());
    EXPECT_FALSE(s.has("sample.host"));
}

// Whether a setting is secret is judged from its key alone, ignoring case, as "im.Password" shows.
TEST_F(SettingsTest, SecretsAreMaskedInTheSnapshot) {
    auto& s = Settings::shared();
    struct Case {
        const char* key;
        bool secret;
    } cases[] = {{"api.hmac_key", true}, {"wechat.app_secret", true}, {"im.Password", true},
                 {"push.token", true},   {"api.host", false},         {"demo.run_seconds", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Settings::looksSecret(c.key), c.secret) << c.key;
        s.set(c.key, "value-of-" + std::string(c.key));
    }
    std::string dump = s.maskedSnapshot().dump();
    // The search is for the stored value with its prefix, because the key's name alone may well
    // appear in the snapshot even when its value is masked.
    for (const auto& c : cases)
        EXPECT_EQ(dump.find("value-of-" + std::string(c.key)) != std::string::npos, !c.secret) << c.key;
}

}  // namespace
}  // namespace platform
