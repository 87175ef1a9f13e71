/*
 * Supplies one shared device record and answers questions about its network interfaces. Building
 * or resetting a record asks the system for the machine name and the crypto code for two fresh
 * ids. The MAC and IP lookups both go through interfaces(), so an injected list steers them in the
 * same way; without one, the system is asked again on each call.
 */
#include "platform/runtime/device.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"

namespace platform {

Device& Device::current() {
    static Device d;
    return d;
}

Device::Device() : Device(ResetTag{}) {}

// Assigning a whole new object also drops an injected interface list, and both ids come out
// different from before.
void Device::reset() { *this = Device(ResetTag{}); }

Device::Device(ResetTag) {
    machine = unameMachine();
    identifierForVendor = crypto::uuidString();
    advertisingIdentifier = crypto::uuidString();
}

double Device::systemVersionNumber() const {
    // "10.3.3" -> 10.3: the platform's floatValue of the version text.
    return std::strtod(systemVersion.c_str(), nullptr);
}

int Device::systemMajorVersion() const { return std::atoi(systemVersion.c_str()); }

std::vector<InterfaceAddress> Device::interfaces() const {
    if (injected_) return interfaces_;
    return systemInterfaces();
}

void Device::setInterfaces(std::vector<InterfaceAddress> list) {
    interfaces_ = std::move(list);
    injected_ = true;
}

void Device::useSystemInterfaces() {
    interfaces_.clear();
    injected_ = false;
}

std::optional<std::string> Device::macAddress(const std::string& interfaceName) const {
    for (const auto& i : interfaces()) {
        if (i.name != interfaceName || i.mac.empty()) continue;
        std::string hex;
        for (char c : i.mac)
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += char(std::toupper(static_cast<unsigned char>(c)));
        // Separators are gone by now, so "a1:b2:c3:d4:e5:f6" has become "A1B2C3D4E5F6". An
        // unusable entry is skipped rather than ending the search, as a later one may carry the
        // same name.
        if (hex.size() != 12 || hex == "000000000000") continue;
        return hex;
    }
    return std::nullopt;
}

std::optional<std::string> Device::ipAddress(bool preferIPv4) const {
    std::optional<std::string> other;
    for (const auto& i : interfaces()) {
        if (i.isLoopback || !i.isUp || i.address.empty() || i.family == 0) continue;
        if ((i.family == 4) == preferIPv4) return i.address;
        if (!other) other = i.address;
    }
    return other;
}

std::string Device::unameMachine() {
    struct utsname u;
    if (::uname(&u) != 0) return "unknown";
    return u.machine;
}

std::vector<InterfaceAddress> Device::systemInterfaces() {
    std::vector<InterfaceAddress> out;
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    std::map<std::string, std::string> macs;
    for (auto* a = list; a; a = a->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is checked before
        // the family is read.
        if (!a->ifa_addr || !a->ifa_name) continue;
        int fam = a->ifa_addr->sa_family;
        if (fam != AF_INET && fam != AF_INET6) continue;
        InterfaceAddress ia;
        ia.name = a->ifa_name;
        ia.family = fam == AF_INET ? 4 : 6;
        ia.isLoopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        ia.isUp = (a->ifa_flags & IFF_UP) != 0;
        char buf[INET6_ADDRSTRLEN] = {0};
        const void* src = fam == AF_INET
                              ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr)
                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr);
        if (::inet_ntop(fam, src, buf, sizeof buf)) ia.address = buf;
        // An interface appears once per address, so its MAC file is read once per name. A failed
        // read is remembered too, as an empty string.
        if (!macs.count(ia.name)) {
            auto text = files::read("/sys/class/net/" + ia.name + "/address");
            std::string mac = text ? *text : "";
            while (!mac.empty() && std::isspace(static_cast<unsigned char>(mac.back()))) mac.pop_back();
            for (auto& c : mac) c = char(std::toupper(static_cast<unsigned char>(c)));
            macs[ia.name] = mac;
        }
        ia.mac = macs[ia.name];
        out.push_back(std::move(ia));
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace platform
