#pragma once
#include <map>
#include <optional>
#include <string>

// Digests of a text and the device's current network address, for the
// client-side signing of WeChat pay orders. Stateless; any thread.
class ZVCommonUtil {
public:
    ZVCommonUtil() = delete;

    // Lower-case hexadecimal digests of the text's UTF-8 bytes up to its
    // first zero byte.
    static std::string md5(const std::string& text);
    static std::string sha1(const std::string& text);

    // "<interface>/ipv4" or "<interface>/ipv6" -> address text, of every
    // interface that is up and not the loopback; a later address of the same
    // interface and family replaces an earlier one. Nothing when empty.
    static std::optional<std::map<std::string, std::string>> getIPAddresses();
    // The Wi-Fi ("en0") address, else the cellular ("pdp_ip0") one, of the
    // preferred family first; "0.0.0.0" when there is none.
    static std::string getIPAddress(bool preferIPv4);
};
