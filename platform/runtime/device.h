#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform {

// One network interface address. family: 4 or 6 (0 for a link-layer entry).
struct InterfaceAddress {
    std::string name;  // "en0", "pdp_ip0", "lo0", "eth0"
    int family = 4;
    std::string address;  // "192.168.1.10", "fe80::1"
    std::string mac;      // "AA:BB:CC:DD:EE:FF" when known
    bool isLoopback = false;
    bool isUp = true;
};

enum class DeviceIdiom { Phone, Pad };

// Facts about the device, all plain members that tests set; reset() restores
// the defaults (a 320 x 568 point phone at scale 2 running OS 10.3.3).
class Device {
public:
    static Device& current();
    Device();
    void reset();

    std::string systemName = "iOS";
    std::string systemVersion = "10.3.3";
    // The leading "major.minor" of systemVersion as a number (10.3).
    double systemVersionNumber() const;
    int systemMajorVersion() const;

    std::string machine;  // "iPhone7,2"; defaults to uname's machine
    std::string name = "Zelvo Phone";
    std::string model = "iPhone";
    DeviceIdiom idiom = DeviceIdiom::Phone;
    std::string identifierForVendor;  // a UUID made at reset()

    Rect screenBounds = Rect::make(0, 0, 320, 568);
    double screenScale = 2;

    std::string advertisingIdentifier;  // "" when the user limits tracking
    bool advertisingTrackingEnabled = true;

    bool cameraAvailable = true;
    bool healthDataAvailable = true;
    bool stepCountingAvailable = true;
    bool activityAvailable = true;
    bool phoneCallInProgress = false;

    // The interface list: injected ones when set, else the machine's
    // (getifaddrs, MAC from /sys/class/net).
    std::vector<InterfaceAddress> interfaces() const;
    void setInterfaces(std::vector<InterfaceAddress> list);
    void useSystemInterfaces();
    // MAC of the named interface as 12 upper-case hex digits ("A1B2C3D4E5F6");
    // nullopt when the interface or its MAC is unknown or all zero.
    std::optional<std::string> macAddress(const std::string& interfaceName = "en0") const;
    // First IPv4 (or IPv6) address of a non-loopback interface that is up.
    std::optional<std::string> ipAddress(bool preferIPv4 = true) const;

    static std::vector<InterfaceAddress> systemInterfaces();
    static std::string unameMachine();

private:
    struct ResetTag {};
    explicit Device(ResetTag);
    bool injected_ = false;
    std::vector<InterfaceAddress> interfaces_;
};

}  // namespace platform
