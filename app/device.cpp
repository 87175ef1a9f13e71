#include "app/device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/push/cloud_push.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

namespace app {

bool parseCommandLine(int argc, char** argv, CommandLine& out, std::string& error) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--device" || a == "--setting") {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            std::string v = argv[++i];
            if (a == "--device") {
                out.deviceDir = v;
            } else {
                auto eq = v.find('=');
                if (eq == std::string::npos || eq == 0) {
                    error = "--setting wants KEY=VALUE, got '" + v + "'";
                    return false;
                }
                out.settings.push_back(v);
            }
        } else if (a.rfind("--device=", 0) == 0) {
            out.deviceDir = a.substr(9);
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a.rfind("--", 0) == 0) {
            error = "unknown option " + a;
            return false;
        } else {
            break;
        }
    }
    if (i < argc) out.verb = argv[i++];
    for (; i < argc; ++i) out.args.push_back(argv[i]);
    if (out.deviceDir.empty()) {
        error = "--device needs a folder";
        return false;
    }
    return true;
}

// Two processes on one folder would write over each other's database,
// defaults and clock: the second is refused while the first runs. The lock
// goes with the process, however it ends.
bool HeadlessDevice::lockFolder(std::string& error) {
    if (lockFd_ >= 0) return true;
    if (!platform::files::makeDirectories(root_)) {
        error = "cannot create the device folder " + root_;
        return false;
    }
    const std::string path = root_ + "/" + kLockFileName;
    // A verb that only reads shares the lock of a folder that has one and
    // makes none (it changes nothing in the folder).
    if (readOnly_ && !platform::files::exists(path)) return true;
    const int fd = readOnly_ ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC)
                             : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, (readOnly_ ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        const int why = errno;
        char pid[32] = {0};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        if (why == EWOULDBLOCK) {
            error = "the device folder " + root_ + " is in use by another zelvo process" +
                    (n > 0 ? " (pid " + std::string(pid, static_cast<size_t>(n)) + ")" : std::string()) +
                    "; wait for it to end or use another --device";
        } else {
            error = "cannot lock " + path + ": " + std::strerror(why);
        }
        return false;
    }
    const std::string me = std::to_string(::getpid());
    if (readOnly_) {
        lockFd_ = fd;
        return true;
    }
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, me.data(), me.size(), 0) != static_cast<ssize_t>(me.size())) {
        // The lock holds without its note.
    }
    lockFd_ = fd;
    return true;
}

HeadlessDevice::~HeadlessDevice() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool HeadlessDevice::boot(const CommandLine& cmd, std::string& error) {
    using namespace platform;
    std::error_code ec;
    root_ = std::filesystem::absolute(cmd.deviceDir, ec).lexically_normal().string();
    if (ec) root_ = cmd.deviceDir;
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    if (files::exists(root_) && !files::isDirectory(root_)) {
        error = "the device folder " + root_ + " is a file";
        return false;
    }
    readOnly_ = cmd.readOnly;
    if (!lockFolder(error)) return false;

    // Settings first: built-in < the device's file < the command line.
    auto& settings = Settings::shared();
    settings.reset();
    for (const auto& s : cmd.settings) settings.applyAssignment(s);
    settings.loadDeviceOverrides(root_ + "/" + Settings::kFileName);

    // The device's own record of its runs, and the clock it last showed.
    std::string statePath = root_ + "/" + kStateFileName;
    if (auto text = files::read(statePath)) {
        Json j = platform::parseJson(*text);
        if (j.is_object()) state_ = j;
    }

    RunLoop::main().adoptCurrentThread();
    if (settings.text("device.clock", "manual") == "system") {
        useSystemClock();
    } else {
        // Simulated time that starts at the real now, or where the device's
        // clock stood when it last ran if that is later: the demo and the
        // recorder let hours pass in seconds, and what they stored must never
        // lie in the future of the next boot.
        const Json saved = state_.value(kClockKey, Json());
        const double wall = SystemClock().now();
        manual_ = useManualClock(saved.is_number() && saved.get<double>() > wall ? saved.get<double>() : wall);
    }

    if (!Sandbox::shared().setRoot(root_)) {
        error = "cannot create the device folders under " + root_;
        return false;
    }
    Bundle::resetMain();
    UserDefaults::resetShared();
    double behind = settings.real("defaults.write_behind_seconds", 1.0);
    UserDefaults::standard().setWriteBehindDelay(behind);
    UserDefaults::appGroup().setWriteBehindDelay(behind);
    if (!openSecureStore(cmd, error)) return false;
    applyDeviceSettings();
    Application::shared().reset();

    if (!readOnly_) {
        double t = now();
        state_["boots"] = state_.value("boots", 0) + 1;
        if (!state_.contains("firstBoot")) state_["firstBoot"] = t;
        state_["lastBoot"] = t;
        state_[kClockKey] = t;
        if (!files::writeAtomic(statePath, state_.dump(2))) {
            error = "cannot write " + statePath;
            return false;
        }
        keepClock();
    }
    booted_ = true;
    return true;
}

// The credential store in Library/Keychain/, its key in the key store of the
// user running the device, named by the device's id (as a phone keeps it in
// its key store, outside the app's container): a copy of the device folder
// alone opens nothing. A key an earlier version kept in the device folder
// moves there. A sealed store whose key is gone stops the boot; the store is
// kept for the key's return.
bool HeadlessDevice::openSecureStore(const CommandLine& cmd, std::string& error) {
    using namespace platform;
    auto& sandbox = Sandbox::shared();
    const std::string statePath = root_ + "/" + kStateFileName;
    if (!state_.contains(kIdKey) || !state_[kIdKey].is_string() || state_[kIdKey].get<std::string>().empty()) {
        if (!cmd.readOnly) {
            // Written before any key is made or moved under this id.
            state_[kIdKey] = crypto::uuidString();
            if (!files::writeAtomic(statePath, state_.dump(2))) {
                error = "cannot write " + statePath;
                return false;
            }
        }
    }
    const std::string id = state_.value(kIdKey, std::string());
    std::string keyFolder = Settings::shared().text("device.key_store", "");
    if (keyFolder.empty()) keyFolder = SecureStore::userKeyFolder();
    if (keyFolder.back() != '/') keyFolder += '/';
    SecureStore::Location where;
    where.folder = sandbox.keychainPath();
    where.keyPath = keyFolder + (id.empty() ? std::string("unknown-device") : id) + ".key";
    where.formerKeyPaths = {sandbox.deviceKeysPath() + SecureStore::kKeyFileName,
                            sandbox.keychainPath() + SecureStore::kKeyFileName};
    where.readOnly = cmd.readOnly;
    SecureStore::use(where);
    if (!cmd.readOnly) ::rmdir(sandbox.deviceKeysPath().c_str());  // the former key folder, once empty
    if (SecureStore::shared().keyMissing() && !cmd.readOnly) {
        error = "the credential store " + where.folder + SecureStore::kStoreFileName +
                " is sealed with this device's key, which is not at " + where.keyPath +
                ": put the key file back there (or name its folder with --setting device.key_store=FOLDER) and "
                "start again; the sealed store is kept as it is";
        return false;
    }
    return true;
}

void HeadlessDevice::keepClock() {
    if (!manual_) return;
    // The fast clock is written down as it goes (at most a few times a real
    // second), so even a killed run leaves it close to where it stood.
    lastClockSave_ = std::chrono::steady_clock::now();
    clockTimer_ = platform::Timer::scheduled(
        1.0, true,
        [this](platform::Timer&) {
            const auto real = std::chrono::steady_clock::now();
            if (real - lastClockSave_ < std::chrono::milliseconds(kClockSaveMs)) return;
            lastClockSave_ = real;
            saveClock();
        },
        platform::RunLoopMode::Common);
}

void HeadlessDevice::saveClock() {
    state_[kClockKey] = platform::now();
    platform::files::writeAtomic(root_ + "/" + kStateFileName, state_.dump(2));
}

void HeadlessDevice::applyDeviceSettings() {
    using namespace platform;
    auto& s = Settings::shared();
    auto& d = Device::current();
    d.reset();
    d.machine = s.text("device.machine", d.machine);
    d.systemVersion = s.text("device.system_version", d.systemVersion);
    d.name = s.text("device.name", d.name);

    resetLocaleSettings();
    if (s.has("device.locale")) setCurrentLocale(Locale::fromIdentifier(s.text("device.locale")));
    if (s.has("device.preferred_languages")) {
        std::vector<std::string> langs;
        std::string list = s.text("device.preferred_languages");
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            std::string one = list.substr(start, comma - start);
            if (!one.empty()) langs.push_back(one);
            start = comma + 1;
        }
        if (!langs.empty()) setPreferredLanguages(langs);
    }
    if (s.text("device.time_zone", "") == "system") setCurrentTimeZone(TimeZone::system());
    else if (s.has("device.time_zone_offset_minutes"))
        setCurrentTimeZone(TimeZone::fixed(int(s.integer("device.time_zone_offset_minutes")) * 60));
    setUses24HourClock(s.boolean("device.uses_24_hour_clock", true));
}

int HeadlessDevice::boots() const { return state_.value("boots", 0); }

void HeadlessDevice::advance(double seconds) { platform::RunLoop::main().advance(seconds); }

void HeadlessDevice::shutdown() {
    if (!booted_) return;
    booted_ = false;
    platform::RunLoop::main().runUntilIdle();
    // Answers of the push service still on their way finish first (an
    // answer may lead to one more request: a bind to its tag).
    for (int round = 0; round < 3; ++round) {
        platform::push::CloudPush::shared().waitForAnswers(2.0);
        platform::RunLoop::main().runUntilIdle();
    }
    // The app's delegate goes while the platform it holds on to still exists.
    platform::Application::shared().setDelegate(nullptr);
    if (clockTimer_) clockTimer_->invalidate();
    clockTimer_.reset();
    if (manual_ && !readOnly_) saveClock();
    platform::UserDefaults::synchronizeShared();
    platform::UserDefaults::resetShared();
}

}  // namespace app
