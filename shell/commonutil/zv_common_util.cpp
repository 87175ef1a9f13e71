/*
 * Computes text digests and picks the device's address. getIPAddresses filters the platform's
 * interface list into a map keyed by interface and family, and getIPAddress looks up that map in a
 * fixed order of keys.
 */
#include "shell/commonutil/zv_common_util.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/runtime/crypto.h"
#include "platform/runtime/device.h"

namespace {

// The platform hands C strings to the digest functions, so a zero byte ends
// the text.
std::string_view upToZero(const std::string& text) { return std::string_view(text.data(), std::strlen(text.c_str())); }

// The address in its standard text form, or nothing when it is no address
// of that family.
std::optional<std::string> standardForm(int family, const std::string& address) {
    // Sixteen bytes hold an IPv6 address; an IPv4 one fills the first four.
    unsigned char bytes[16];
    char buffer[INET6_ADDRSTRLEN];  // 46 bytes
    int af = family == 6 ? AF_INET6 : AF_INET;
    // The way through binary rejects text such as "not-an-address" and gives equal addresses one
    // spelling.
    if (inet_pton(af, address.c_str(), bytes) != 1) return std::nullopt;
    if (!inet_ntop(af, bytes, buffer, sizeof buffer)) return std::nullopt;
    return std::string(buffer);
}

}  // namespace

std::string ZVCommonUtil::md5(const std::string& text) { return platform::crypto::md5Hex(upToZero(text)); }

std::string ZVCommonUtil::sha1(const std::string& text) { return platform::crypto::sha1Hex(upToZero(text)); }

std::optional<std::map<std::string, std::string>> ZVCommonUtil::getIPAddresses() {
    std::map<std::string, std::string> out;
    for (const platform::InterfaceAddress& entry : platform::Device::current().interfaces()) {
        if (!entry.isUp || entry.isLoopback) continue;
        // Must come before standardForm, which takes every family but 6 for IPv4.
        if (entry.family != 4 && entry.family != 6) continue;
        std::optional<std::string> text = standardForm(entry.family, entry.address);
        if (!text) continue;
        out[entry.name + "/" + (entry.family == 4 ? "ipv4" : "ipv6")] = *text;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string ZVCommonUtil::getIPAddress(bool preferIPv4) {
    // Both tables exhaust Wi-Fi before cellular; the preference only swaps the families within an
    // interface. The keys must match those built in getIPAddresses letter by letter.
    static const char* const kPreferV4[] = {"en0/ipv4", "en0/ipv6", "pdp_ip0/ipv4", "pdp_ip0/ipv6"};
    static const char* const kPreferV6[] = {"en0/ipv6", "en0/ipv4", "pdp_ip0/ipv6", "pdp_ip0/ipv4"};
    auto addresses = getIPAddresses();
    if (!addresses) return "0.0.0.0";
    for (const char* key : preferIPv4 ? kPreferV4 : kPreferV6) {
        auto it = addresses->find(key);
        if (it != addresses->end()) return it->second;
    }
    return "0.0.0.0";
}
