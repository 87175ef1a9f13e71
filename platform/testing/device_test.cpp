#include "platform/testing/device_test.h"

#include <cstdlib>
#include <string>

#include "platform/analytics/analytics.h"
#include "platform/net/http_client.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/device.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/main_thread.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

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
    setMainThreadChecks(true);
    NotificationCenter::defaultCenter().reset();
    clock_ = useManualClock();
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-device-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    deviceRoot_ = p ? std::filesystem::path(p) : std::filesystem::temp_directory_path();

    crypto::setRandomSource({});
    crypto::setUuidGenerator({});
    Sandbox::shared().setRoot(deviceRoot_.string());
    Sandbox::shared().setBundlePath("");  // the repository's resources/
    UserDefaults::resetShared();          // next use opens fresh files in this sandbox
    SecureStore::useInMemory();
    resetLocaleSettings();                // zh-Hans / CN, +8 h, 24-hour clock
    Device::current().reset();
    Application::shared().reset();
    Bundle::resetMain();
    Settings::shared().reset();
    analytics::resetAll();
    // No test reaches past the machine: a request to any other host fails.
    net::HttpClient::confineToLoopback(true);
}

void DeviceTest::TearDown() {
    RunLoop::main().reset();
    NotificationCenter::defaultCenter().reset();
    // Flush and drop the defaults before their folder goes, so nothing
    // recreates it afterwards.
    UserDefaults::resetShared();
    SecureStore::useInMemory();
    crypto::setRandomSource({});
    crypto::setUuidGenerator({});
    std::error_code ec;
    std::filesystem::remove_all(deviceRoot_, ec);
}

std::string DeviceTest::documentsPath() const { return Sandbox::shared().documentsPath(); }

}  // namespace platform::testing
