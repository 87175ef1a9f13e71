#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

namespace platform {
class ManualClock;
class Timer;
}  // namespace platform

namespace app {

// What the command line asked for:
//   zelvo [--device DIR] [--setting KEY=VALUE]... VERB [ARGS]
struct CommandLine {
    std::string deviceDir = "device";
    std::vector<std::string> settings;  // "KEY=VALUE"
    std::string verb;
    std::vector<std::string> args;
    bool help = false;
    // The verb only reads: the device folder is left exactly as it is.
    bool readOnly = false;
};

// Fills `out`; false with `error` on a malformed command line.
bool parseCommandLine(int argc, char** argv, CommandLine& out, std::string& error);

// The headless device: boots the stand-in platform on a device folder that
// is kept between runs (sandbox, defaults, secure store, settings, device
// facts, locale, run loop and clock), and shuts it down cleanly.
class HeadlessDevice {
public:
    static constexpr const char* kStateFileName = "device.json";
    // device.json: where the device's clock stood (seconds since 1970).
    static constexpr const char* kClockKey = "clock";
    // device.json: the device's id, made at its first boot; it names the
    // device's key in the user's key store.
    static constexpr const char* kIdKey = "id";
    static constexpr int kClockSaveMs = 200;

    // False with `error` when the device folder cannot be used.
    bool boot(const CommandLine& cmd, std::string& error);
    // Flushes defaults and records the run; safe to call twice.
    void shutdown();
    ~HeadlessDevice();

    // The lock one process holds on its device folder for its whole run.
    static constexpr const char* kLockFileName = "device.lock";

    const std::string& root() const { return root_; }
    // The device's own record: {"id": "...", "boots": n, "firstBoot": t, "lastBoot": t, "clock": t}.
    const Json& state() const { return state_; }
    int boots() const;
    // Lets simulated time pass on the device's clock, running what falls due.
    void advance(double seconds);
    bool manualClock() const { return manual_ != nullptr; }

private:
    bool lockFolder(std::string& error);
    void applyDeviceSettings();
    bool openSecureStore(const CommandLine& cmd, std::string& error);
    void keepClock();
    void saveClock();
    std::string root_;
    std::shared_ptr<platform::Timer> clockTimer_;
    std::chrono::steady_clock::time_point lastClockSave_{};
    Json state_ = Json::object();
    std::shared_ptr<platform::ManualClock> manual_;
    bool booted_ = false;
    int lockFd_ = -1;
    bool readOnly_ = false;
};

}  // namespace app
