/*
 * Answers lookups from two maps: built-in values read from a file and overrides tagged with their
 * source. value() looks at the overrides first, and the typed getters convert what it returns,
 * giving the fallback when nothing fits. The first call of shared() runs reset(), which takes the
 * bundle path from Sandbox, so a bundle path set later has no effect until another reset().
 * Methods that touch the maps lock the mutex themselves and it is not recursive, so none may be
 * called while it is held.
 */
#include "platform/runtime/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/sandbox.h"

namespace platform {

namespace {

bool isComment(const std::string& key) { return key.rfind("//", 0) == 0; }

std::string settingLower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// exists separates the two reasons for an empty result: false when the file could not be read,
// true when it did not hold a JSON object.
std::optional<std::map<std::string, Json>> readTable(const std::string& path, bool& exists) {
    auto text = files::read(path);
    exists = text.has_value();
    if (!text) return std::nullopt;
    Json j = parseJson(*text, true);
    if (!j.is_object()) return std::nullopt;
    std::map<std::string, Json> out;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!isComment(it.key())) out[it.key()] = it.value();
    return out;
}

}  // namespace

Settings& Settings::shared() {
    static Settings s;
    static std::once_flag once;
    std::call_once(once, [] { s.reset(); });
    return s;
}

// The inner block ends the lock before loadBuiltIns() takes it again. As both maps are cleared
// first, a failed load leaves no built-in values.
bool Settings::reset() {
    {
        std::lock_guard lock(mutex_);
        overrides_.clear();
        builtIns_.clear();
    }
    return loadBuiltIns(Sandbox::shared().bundlePath() + kFileName);
}

bool Settings::loadBuiltIns(const std::string& path) {
    bool exists = false;
    auto table = readTable(path, exists);
    if (!table) {
        diagnostic(exists ? "settings: malformed " + path : "settings: missing " + path);
        return false;
    }
    // The file is parsed before locking, and the table is replaced only on success, whole rather
    // than merged.
    std::lock_guard lock(mutex_);
    builtIns_ = std::move(*table);
    return true;
}

bool Settings::loadDeviceOverrides(const std::string& path) {
    bool exists = false;
    auto table = readTable(path, exists);
    if (!exists) return true;
    if (!table) {
        diagnostic("settings: malformed " + path + ", ignored");
        return false;
    }
    std::lock_guard lock(mutex_);
    // Merges key by key: overrides that this file does not name stay in force.
    for (auto& [k, v] : *table) {
        auto it = overrides_.find(k);
        // The command line outranks the device file whatever the order of loading.
        if (it != overrides_.end() && it->second.source == Source::CommandLine) continue;
        overrides_[k] = {v, Source::Device};
    }
    return true;
}

bool Settings::applyAssignment(const std::string& assignment) {
    auto eq = assignment.find('=');
    // Splits at the first '=', so url=a=b gives url the text a=b, and port= sets an empty text.
    if (eq == std::string::npos || eq == 0) return false;
    set(assignment.substr(0, eq), assignment.substr(eq + 1), Source::CommandLine);
    return true;
}

void Settings::set(const std::string& key, const Json& value, Source source) {
    std::lock_guard lock(mutex_);
    // Replaces an entry whatever its source; the rank of command line over device is kept only by
    // loadDeviceOverrides().
    overrides_[key] = {value, source};
}

void Settings::unset(const std::string& key) {
    std::lock_guard lock(mutex_);
    overrides_.erase(key);
}

bool Settings::has(const std::string& key) const { return value(key).has_value(); }

std::optional<Json> Settings::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second.value;
    if (auto it = builtIns_.find(key); it != builtIns_.end()) return it->second;
    return std::nullopt;
}

std::optional<Settings::Source> Settings::sourceOf(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second.source;
    if (builtIns_.count(key)) return Source::BuiltIn;
    return std::nullopt;
}

std::string Settings::text(const std::string& key, const std::string& fallback) const {
    auto v = value(key);
    if (!v || v->is_null()) return fallback;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
    // Strings were returned above because dump() would add quotes. The number 8080 becomes the
    // text 8080, and a list becomes compact JSON.
    return v->dump();
}

std::int64_t Settings::integer(const std::string& key, std::int64_t fallback) const {
    auto v = value(key);
    if (!v) return fallback;
    if (v->is_number_integer() || v->is_number_unsigned()) return v->get<std::int64_t>();
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (v->is_number_float()) return std::int64_t(std::llround(v->get<double>()));
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        char* end = nullptr;
        long long n = std::strtoll(s.c_str(), &end, 10);
        // The whole text must be a number: "8080" converts, while "80x", "2.5" and "" give the
        // fallback.
        if (end != s.c_str() && *end == '\0') return n;
    }
    return fallback;
}

double Settings::real(const std::string& key, double fallback) const {
    auto v = value(key);
    if (!v) return fallback;
    if (v->is_number()) return v->get<double>();
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        if (end != s.c_str() && *end == '\0') return d;
    }
    return fallback;
}

bool Settings::boolean(const std::string& key, bool fallback) const {
    auto v = value(key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    // Any number but 0 is true, whereas a text must be one of the words below: the number 2 gives
    // true, the text "2" the fallback.
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string()) {
        std::string s = settingLower(v->get<std::string>());
        if (s == "true" || s == "yes" || s == "on" || s == "1") return true;
        if (s == "false" || s == "no" || s == "off" || s == "0") return false;
    }
    return fallback;
}

std::vector<std::string> Settings::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, _] : builtIns_) out.push_back(k);
    for (const auto& [k, _] : overrides_)
        if (!builtIns_.count(k)) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

Json Settings::maskedSnapshot() const {
    Json out = Json::object();
    for (const auto& k : keys()) {
        auto v = value(k);
        // keys() and value() lock separately, so another thread may have removed the key in
        // between.
        if (!v) continue;
        // An empty secret is shown as it is, so that a blank value can be told from a set one.
        bool empty = v->is_null() || (v->is_string() && v->get<std::string>().empty());
        out[k] = {{"value", looksSecret(k) && !empty ? Json("****") : *v},
                  {"source", sourceName(sourceOf(k).value_or(Source::BuiltIn))}};
    }
    return out;
}

bool Settings::looksSecret(const std::string& key) {
    std::string k = settingLower(key);
    // Matches anywhere in the name, so it masks too much rather than too little: "keyboard" counts
    // because it contains "key".
    for (const char* word : {"key", "secret", "password", "passwd", "token", "credential", "private"})
        if (k.find(word) != std::string::npos) return true;
    return false;
}

std::string Settings::sourceName(Source s) {
    switch (s) {
        case Source::BuiltIn: return "built-in";
        case Source::Device: return "device";
        case Source::CommandLine: return "command line";
    }
    return "built-in";
}

}  // namespace platform
