/*
 * Keeps request answers in the user defaults, each with the time it was saved, and finds them
 * again by name. Saving, reading and dating all go through entryName, so an answer and its date
 * stay a pair. Names begin with a user prefix, which the remove calls match. Saving takes secret
 * keys out of JSON before anything is written.
 */
#include "api/legacy/zv_http_data_cache.h"

#include "api/kit/zv_in_http_kit.h"
#include "api/legacy/zv_form_data_request.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/user_defaults.h"

namespace {

constexpr const char* kEntryPrefix = "zv_http_cache_";
constexpr const char* kDateSuffix = "date";

std::string userPrefix(const std::string& userId) {
    // The closing underscore keeps users apart: the prefix for user 1 is "zv_http_cache_1_", which
    // does not match user 12's "zv_http_cache_12_". Without it, removing one user would drop the
    // other's entries too.
    return std::string(kEntryPrefix) + (userId.empty() ? "none" : userId) + "_";
}

// Removes secret values at any depth; true when something was removed.
bool stripSecrets(Json& value) {
    bool removed = false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end();) {
            if (MSLog::isSecretKey(it.key())) {
                // erase returns the next position, so only the branch that keeps a member steps
                // forward.
                it = value.erase(it);
                removed = true;
            } else {
                removed |= stripSecrets(it.value());
                ++it;
            }
        }
    } else if (value.is_array()) {
        for (auto& e : value) removed |= stripSecrets(e);
    }
    return removed;
}

}  // namespace

std::string ZVHttpDataCache::currentUserId() {
    auto uid = ZVInHttpKit::signedInUserId();
    return uid ? std::to_string(*uid) : std::string();
}

std::string ZVHttpDataCache::entryName(const std::string& userId, const std::string& url, const std::string& fields) {
    if (url.empty()) return "";
    return userPrefix(userId) + platform::crypto::sha256Hex(url + fields);
}

std::string ZVHttpDataCache::entryName(const ZVFormDataRequest& request) {
    // A name fixed earlier wins, so an answer that arrives after a change of user is still saved
    // for the user it was requested for.
    if (!request.cacheKey.empty()) return request.cacheKey;
    return entryName(currentUserId(), request.url(), request.requestValueString.value_or(""));
}

std::optional<std::string> ZVHttpDataCache::getFromCache(const ZVFormDataRequest& request) {
    const std::string name = entryName(request);
    if (name.empty()) return std::nullopt;
    return platform::UserDefaults::standard().dataForKey(name);
}

std::optional<double> ZVHttpDataCache::getDateFromCache(const ZVFormDataRequest& request) {
    const std::string name = entryName(request);
    if (name.empty()) return std::nullopt;
    return platform::UserDefaults::standard().dateForKey(name + kDateSuffix);
}

bool ZVHttpDataCache::saveToCache(const ZVFormDataRequest& request) {
    const std::string name = entryName(request);
    if (name.empty()) return false;
    std::string bytes = request.responseData();
    Json answer = platform::parseJson(bytes);
    // Only an answer that lost a value is written out anew; others, including text that is no
    // JSON, are stored byte for byte.
    if (!answer.is_discarded() && stripSecrets(answer)) bytes = answer.dump();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setData(name, bytes);
    defaults.setDate(name + kDateSuffix, platform::now());
    defaults.synchronize();
    return true;
}

void ZVHttpDataCache::removeCacheOfUser(const std::string& userId) {
    auto& defaults = platform::UserDefaults::standard();
    const std::string prefix = userPrefix(userId);
    for (const auto& key : defaults.keys()) {
        // Date entries carry the same prefix, so they go with their answers.
        if (key.rfind(prefix, 0) == 0) defaults.remove(key);
    }
    defaults.synchronize();
}

void ZVHttpDataCache::removeAllCache() {
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& key : defaults.keys()) {
        if (key.rfind(kEntryPrefix, 0) == 0) defaults.remove(key);
    }
    defaults.synchronize();
}
