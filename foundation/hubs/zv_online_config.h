#pragma once
// The cached online configuration: the dictionary of online parameters the
// application delegate stores in the standard user defaults under
// "um_online_dic" whenever they arrive. Every reader goes through here, so a
// missing dictionary, a missing key and a value of another kind read the same
// everywhere: as absent, and the caller keeps its built-in default.
#include <optional>
#include <string>

#include "platform/runtime/json_fwd.h"

class ZVOnlineConfig {
public:
    static constexpr const char* kDefaultsKey = "um_online_dic";

    // The whole dictionary; nothing when none is stored or it is not a dictionary.
    static std::optional<Json> dictionary();
    // One entry as it stands, of any kind.
    static std::optional<Json> value(const std::string& key);
    // A text entry as it stands (an empty text included); other kinds are absent.
    static std::optional<std::string> text(const std::string& key);
    // A number, or a text read as a number (its leading numeric part; a text
    // without one reads 0); other kinds are absent.
    static std::optional<double> number(const std::string& key);
    // True exactly when the entry is the text "YES".
    static bool flag(const std::string& key);
};
