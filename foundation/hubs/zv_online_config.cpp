/*
 * Each call reads the defaults afresh and keeps nothing: text() and number() narrow what value()
 * finds in dictionary(), and flag() builds on text().
 */
#include "foundation/hubs/zv_online_config.h"

#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/user_defaults.h"

std::optional<Json> ZVOnlineConfig::dictionary() {
    auto dic = platform::UserDefaults::standard().dictionaryForKey(kDefaultsKey);
    if (!dic || !dic->is_object()) return std::nullopt;
    return dic;
}

std::optional<Json> ZVOnlineConfig::value(const std::string& key) {
    auto dic = dictionary();
    if (!dic) return std::nullopt;
    auto it = dic->find(key);
    if (it == dic->end()) return std::nullopt;
    // Moves out of this call's own copy of the dictionary, so the stored one keeps its entry.
    return std::move(*it);
}

std::optional<std::string> ZVOnlineConfig::text(const std::string& key) {
    auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<double> ZVOnlineConfig::number(const std::string& key) {
    auto v = value(key);
    if (!v || !(v->is_number() || v->is_string())) return std::nullopt;
    return platform::numberValue(*v);
}

// The match is exact: "yes", "1" or a JSON true all read as false.
bool ZVOnlineConfig::flag(const std::string& key) { return text(key).value_or("") == "YES"; }
