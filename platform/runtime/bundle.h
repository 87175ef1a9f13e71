#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/json.h"

namespace platform {

// A folder of read-only resources: the main bundle is the repository's
// resources/ folder; language sub-bundles are its "<lang>.lproj" folders.
class Bundle {
public:
    // The main bundle at Sandbox::shared().bundlePath().
    static Bundle& main();
    // Re-opens the main bundle (after the bundle path or the languages changed).
    static void resetMain();
    // nullptr when `path` is not a folder.
    static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

    explicit Bundle(std::string path);
    const std::string& path() const { return path_; }  // ends in "/"

    // Info.json at the bundle's top (an empty object when absent).
    const Json& infoDictionary() const { return info_; }
    // The info value, or null.
    Json objectForInfoDictionaryKey(const std::string& key) const;
    std::string shortVersion() const;       // CFBundleShortVersionString, "" when absent
    std::string buildNumber() const;        // CFBundleVersion
    std::string identifier() const;         // CFBundleIdentifier
    std::string channel() const;            // Channel
    std::string developmentRegion() const;  // CFBundleDevelopmentRegion, default "en"

    // Language folders present, without ".lproj" ("Base", "en", "zh-Hans").
    std::vector<std::string> localizations() const;
    // The localizations to search, best first: the preferred languages that
    // the bundle has (matched by language-script, then language), then the
    // development region, then Base.
    std::vector<std::string> preferredLocalizations() const;

    // Resource lookup as the platform does it: `name` may carry the type
    // ("a.png", type ""). Looks in the bundle's top (or `subdirectory`), then
    // in each preferred localization's folder. Returns the full path.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& subdirectory = "") const;
    // Only in one localization's folder ("zh-Hans").
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& subdirectory, const std::string& localization) const;
    // Every file of that type (full paths, sorted) in the top or a subdirectory.
    std::vector<std::string> pathsForResources(const std::string& type, const std::string& subdirectory = "") const;

    // Looks `key` up in "<table>.strings" (default "Localizable") of the
    // preferred localizations (or of this bundle itself when it is an lproj
    // folder). Not found: `value` when not empty, else the key.
    std::string localizedString(const std::string& key, const std::string& value = "",
                                const std::string& table = "") const;
    // The parsed table of one localization ("" = the preferred ones, first
    // that has it); nullptr when missing or malformed. Cached.
    std::shared_ptr<const std::map<std::string, std::string>> stringTable(const std::string& table,
                                                                          const std::string& localization = "") const;

private:
    std::string path_;
    Json info_;
    std::vector<std::string> localizations_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<const std::map<std::string, std::string>>> tables_;
};

// The ".strings" format: `"key" = "value";` pairs with /* */ and // comments,
// backslash escapes (\n \t \" \\ \Uxxxx), unquoted simple words, UTF-8 or
// UTF-16 with a byte-order mark. nullopt (and `error`) on malformed text.
std::optional<std::map<std::string, std::string>> parseStringsTable(std::string_view text,
                                                                    std::string* error = nullptr);
std::string writeStringsTable(const std::map<std::string, std::string>& table);

// XML property lists <-> Json: dict -> object, array -> array, string ->
// string, integer -> integer, real -> float, true/false -> bool, data ->
// binary, date -> ISO 8601 text ("2026-01-01T00:00:00Z").
std::optional<Json> parsePropertyList(std::string_view xml, std::string* error = nullptr);
std::optional<Json> readPropertyListFile(const std::string& path, std::string* error = nullptr);
std::string writePropertyList(const Json& value);
bool writePropertyListFile(const std::string& path, const Json& value);

}  // namespace platform
