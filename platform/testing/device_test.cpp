#include "platform/testing/device_test.h"

#include <cstdlib>
#include <string>

#include "platform/runtime/notification_center.h"

namespace platform::testing {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-test-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    path_ = p ? std::filesystem::path(p) : std::filesystem::temp_directory_path();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void DeviceTest::SetUp() {
    RunLoop::main().reset();
    RunLoop::main().adoptCurrentThread();
    NotificationCenter::defaultCenter().reset();
    clock_ = useManualClock();
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-device-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    deviceRoot_ = p ? std::filesystem::path(p) : std::filesystem::temp_directory_path();
}

void DeviceTest::TearDown() {
    RunLoop::main().reset();
    NotificationCenter::defaultCenter().reset();
    std::error_code ec;
    std::filesystem::remove_all(deviceRoot_, ec);
}

}  // namespace platform::testing
