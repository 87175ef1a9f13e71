#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

namespace platform {

// The app's one settings table: hosts, app ids, keys, switches. Built-in
// values come from resources/settings.json ({"key": value}; keys starting
// with "//" are comments). A device may override them with a settings.json
// in its folder, and the command line with `--setting KEY=VALUE`; the last
// of built-in < device < command line wins. Tests set() and reset().
class Settings {
public:
    enum class Source { BuiltIn, Device, CommandLine };

    static Settings& shared();
    static constexpr const char* kFileName = "settings.json";

    // Reads the built-ins from the main bundle's settings.json and drops every
    // override. False when the file is missing or malformed.
    bool reset();
    bool loadBuiltIns(const std::string& path);
    // Overrides from a device's settings file; a missing file is fine.
    bool loadDeviceOverrides(const std::string& path);
    // "KEY=VALUE" (a command-line argument). The value stays text; getters
    // convert. False when there is no '=' or the key is empty.
    bool applyAssignment(const std::string& assignment);
    void set(const std::string& key, const Json& value, Source source = Source::CommandLine);
    void unset(const std::string& key);  // drops overrides, back to the built-in

    bool has(const std::string& key) const;
    std::optional<Json> value(const std::string& key) const;
    std::optional<Source> sourceOf(const std::string& key) const;

    // Texts give numbers and flags ("8080", "true"/"yes"/"1"); numbers give text.
    std::string text(const std::string& key, const std::string& fallback = "") const;
    std::int64_t integer(const std::string& key, std::int64_t fallback = 0) const;
    double real(const std::string& key, double fallback = 0) const;
    bool boolean(const std::string& key, bool fallback = false) const;

    std::vector<std::string> keys() const;
    // Every setting in force, with secret-looking ones masked.
    Json maskedSnapshot() const;
    // Keys naming a key, secret, password or token ("app_secret", "hmac_key").
    static bool looksSecret(const std::string& key);
    static std::string sourceName(Source s);

private:
    struct Entry {
        Json value;
        Source source;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Json> builtIns_;
    std::map<std::string, Entry> overrides_;
};

}  // namespace platform
