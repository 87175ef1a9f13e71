#pragma once
#include <iosfwd>

namespace app {

class HeadlessDevice;

// The device's folders and state as text: folders, the device's run record,
// app and device facts, defaults and secure-store counts (never values) and
// the settings in force, secret-looking ones masked.
void printDeviceReport(const HeadlessDevice& device, std::ostream& out);

}  // namespace app
