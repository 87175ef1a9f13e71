#include "platform/testing/device_test.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/analytics/analytics.h"
#include "platform/net/http_client.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/checks.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/device.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

namespace platform::testing {

namespace {

// A fresh folder of the test's own. Never the system's temporary folder in
// its place: a test closes its folder to others (0700), hands it to another
// user and removes it at its end.
std::filesystem::path makeTestFolder(const char* pattern) {
    std::string tmpl = (std::filesystem::temp_directory_path() / pattern).string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a test folder in " + std::filesystem::temp_directory_path().string() +
                                 ": " + std::strerror(errno));
    return tmpl;
}

}  // namespace

TempDir::TempDir() { path_ = makeTestFolder("zelvo-test-XXXXXX"); }

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void DeviceTest::SetUp() {
    RunLoop::main().reset();
    RunLoop::main().adoptCurrentThread();
    setProgramChecks(true);
    NotificationCenter::defaultCenter().reset();
    clock_ = useManualClock();
    deviceRoot_ = makeTestFolder("zelvo-device-XXXXXX");

    crypto::setRandomSource({});
    crypto::setUuidGenerator({});
    Sandbox::shared().setRoot(deviceRoot_.string());
    Sandbox::shared().setBundlePath("");  // the repository's resources/
    UserDefaults::resetShared();          // next use opens fresh files in this sandbox
    SecureStore::useInMemory();
    resetLocaleSettings();  // zh-Hans / CN, +8 h, 24-hour clock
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

bool DeviceTest::runUntilAnswered(double timeout, const std::function<void()>& drain) {
    auto& loop = RunLoop::main();
    auto& http = net::HttpClient::shared();
    return loop.runUntil(
        [&] {
            size_t ran = loop.runUntilIdle();
            if (http.runningCount() != 0) return false;
            if (drain) {
                drain();
                ran += loop.runUntilIdle();
            }
            return ran == 0 && http.runningCount() == 0 && loop.pendingTaskCount() == 0;
        },
        timeout);
}

std::string DeviceTest::documentsPath() const { return Sandbox::shared().documentsPath(); }

}  // namespace platform::testing
