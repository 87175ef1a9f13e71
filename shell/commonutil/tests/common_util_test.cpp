// Digests of texts and the choice of the device's address.
#include <gtest/gtest.h>

#include "platform/runtime/device.h"
#include "platform/testing/device_test.h"
#include "shell/commonutil/zv_common_util.h"

namespace {

using platform::InterfaceAddress;

class CommonUtilTest : public platform::testing::DeviceTest {};

// Each digest is compared as a whole string, so upper-case digits would fail too. The last text
// needs the explicit length 7, as a string made from the bare literal would end at the zero and
// test nothing new.
TEST_F(CommonUtilTest, DigestsArePublishedValuesInLowerCase) {
    struct Case {
        std::string text, md5, sha1;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // One Chinese character is three UTF-8 bytes (e4 b8 ad).
        {"中", "aed1dfbc31703955e64806b799b67645", "0869071c92c0c11170ac87036bebedb52ea0c993"},
        // Only the bytes before the zero count.
        {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZVCommonUtil::md5(c.text), c.md5);
        EXPECT_EQ(ZVCommonUtil::sha1(c.text), c.sha1);
    }
}

// The defaults describe a usable interface, so a test names only what makes an entry different.
InterfaceAddress iface(std::string name, int family, std::string address, bool up = true, bool loopback = false) {
    InterfaceAddress a;
    a.name = std::move(name);
    a.family = family;
    a.address = std::move(address);
    a.isUp = up;
    a.isLoopback = loopback;
    return a;
}

// Of the six entries only two reach the map. Both have the key "en0/ipv6", so the second replaces
// fe80::1, and its text 2001:db8::0:7 comes out in the standard form 2001:db8::7. The cellular
// entries drop out for different reasons: one is down, the other doesn't parse.
TEST_F(CommonUtilTest, AddressListKeepsUpNonLoopbackEntriesLastOneWinning) {
    platform::Device::current().setInterfaces({
        iface("lo0", 4, "127.0.0.1", true, true),
        iface("en0", 0, ""),  // link layer
        iface("en0", 6, "fe80::1"),
        iface("en0", 6, "2001:db8::0:7"),
        iface("pdp_ip0", 4, "10.20.30.40", false),
        iface("pdp_ip0", 4, "not-an-address"),
    });
    auto list = ZVCommonUtil::getIPAddresses();
    ASSERT_TRUE(list);
    const std::map<std::string, std::string> want = {{"en0/ipv6", "2001:db8::7"}};
    EXPECT_EQ(*list, want);

    // With nothing but the loopback the result is no map at all, not an empty one.
    platform::Device::current().setInterfaces({iface("lo0", 4, "127.0.0.1", true, true)});
    EXPECT_FALSE(ZVCommonUtil::getIPAddresses());
}

TEST_F(CommonUtilTest, WifiWinsOverCellularAndThePreferenceOrdersTheFamilies) {
    struct Case {
        const char* name;
        std::vector<InterfaceAddress> list;
        bool preferV4;
        std::string want;
    };
    // The cellular entry stands first in the lists with both interfaces, which shows that the
    // order of the keys decides and not that of the device's list. Wi-Fi v6 beats cellular v4 even
    // when v4 is preferred, because the interface counts before the family. An "eth0" address gets
    // into the map, but no key asks for it.
    const std::vector<Case> cases = {
        {"both interfaces, v4",
         {iface("pdp_ip0", 4, "10.0.0.9"), iface("en0", 4, "192.168.1.5"), iface("en0", 6, "fe80::5")},
         true,
         "192.168.1.5"},
        {"both interfaces, v6",
         {iface("pdp_ip0", 4, "10.0.0.9"), iface("en0", 4, "192.168.1.5"), iface("en0", 6, "fe80::5")},
         false,
         "fe80::5"},
        {"wi-fi off", {iface("pdp_ip0", 4, "10.0.0.9")}, true, "10.0.0.9"},
        {"wi-fi v6 only beats cellular v4",
         {iface("en0", 6, "2001:db8::1"), iface("pdp_ip0", 4, "10.0.0.9")},
         true,
         "2001:db8::1"},
        {"other interfaces only", {iface("eth0", 4, "172.16.0.2")}, true, "0.0.0.0"},
        {"nothing", {}, true, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole interface list, so nothing is left from the case before.
        platform::Device::current().setInterfaces(c.list);
        EXPECT_EQ(ZVCommonUtil::getIPAddress(c.preferV4), c.want);
    }
}

}  // namespace
