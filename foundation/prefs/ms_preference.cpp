#include "foundation/prefs/ms_preference.h"

#include <cstring>
#include <mutex>

#include "foundation/json/ms_json_kit.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/locale.h"

namespace {

// A value sits one level down in the file, inside its dictionary.
constexpr int kMaxPreferenceValueDepth = platform::kMaxJsonDepth - 1;

// True when the value reads back as it is once saved; a value that would
// not is refused here, where the caller still hears of it, and the file keeps
// every other key.
bool preferenceStorable(const Json& value, const std::string& key) {
    auto why = platform::jsonUnstorable(value, kMaxPreferenceValueDepth);
    if (why) MSLOG_ERROR("not storing the preference %@: %@", key, *why);
    return !why;
}

}  // namespace

std::shared_ptr<MSPreference> MSPreference::initWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return std::make_shared<MSPreference>(path);
}

std::shared_ptr<MSPreference> MSPreference::defaultPreference() {
    static std::once_flag once;
    static std::shared_ptr<MSPreference> shared;
    std::call_once(once, [] { shared = initWithPath(MSFileKit::documentDirPath() + "default_pre"); });
    return shared;
}

void MSPreference::load() {
    if (loaded_) return;
    loaded_ = true;
    preference_ = Json::object();
    if (path_.empty()) return;
    platform::files::ReadResult file = platform::files::readFile(path_);
    if (file.missing) return;  // no file yet
    if (!file.bytes) {
        // There but not readable now: never write over it.
        unreadable_ = true;
        MSLOG_ERROR("cannot read the preference file %@ (%@), starting empty; it is not written over", path_,
                    std::string(std::strerror(file.error)));
        return;
    }
    const std::optional<std::string>& bytes = file.bytes;
    std::optional<Json> dict = MSJsonKit::jsonToDictionary(*bytes);
    if (!dict) {
        // Value by value: one nested too deep is dropped, the others kept.
        std::vector<std::string> tooDeep;
        Json members = platform::parseJsonDroppingDeepMembers(*bytes, 1, &tooDeep);
        if (!tooDeep.empty() && (dict = MSJsonKit::jsonToDictionary(members.dump()))) {
            // The whole file goes aside at the next save.
            damaged_ = true;
            MSLOG_WARNING("%@ value(s) of the preference file %@ nest too deep and are dropped (first: %@)",
                          std::to_string(tooDeep.size()), path_, tooDeep.front());
            preference_ = std::move(*dict);
            return;
        }
    }
    if (dict) {
        preference_ = std::move(*dict);
        return;
    }
    // An empty file holds nothing worth keeping; anything else that does not
    // read as a dictionary is kept aside at the next save.
    bool blank = bytes->find_first_not_of(" \t\r\n") == std::string::npos;
    damaged_ = !blank;
    if (damaged_) MSLOG_WARNING("unreadable preference file, starting empty: %@", path_);
}

const Json& MSPreference::data() {
    load();
    return preference_;
}

std::optional<Json> MSPreference::objectForKey(std::string_view key) {
    load();
    auto it = preference_.find(key);
    if (it == preference_.end()) return std::nullopt;
    return *it;
}

bool MSPreference::hasKey(std::string_view key) {
    load();
    return preference_.contains(key);
}

platform::ObjectPtr MSPreference::modelForKey(std::string_view key) {
    load();
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second;
}

void MSPreference::setObject(const std::optional<Json>& value, const std::string& forKey) {
    if (!value || !preferenceStorable(*value, forKey)) return;
    load();
    objects_.erase(forKey);
    preference_[forKey] = *value;
    save();
}

void MSPreference::setModel(const platform::ObjectPtr& value, const std::string& forKey) {
    if (!value) return;
    Json mapped = MSValue(value).toJson();
    if (!preferenceStorable(mapped, forKey)) return;
    load();
    objects_[forKey] = value;
    preference_[forKey] = std::move(mapped);
    save();
}

void MSPreference::setValue(const std::optional<Json>& value, const std::string& forKey) {
    if (value && !preferenceStorable(*value, forKey)) return;
    load();
    objects_.erase(forKey);
    if (value) preference_[forKey] = *value;
    else preference_.erase(forKey);
    save();
}

void MSPreference::setInteger(long long value, const std::string& forKey) { setObject(Json(value), forKey); }

void MSPreference::setLongLong(long long value, const std::string& forKey) { setObject(Json(value), forKey); }

void MSPreference::setDate(double seconds, const std::string& forKey) { setObject(Json(seconds), forKey); }

void MSPreference::removeByKey(const std::string& key) {
    load();
    objects_.erase(key);
    preference_.erase(key);
    save();
}

void MSPreference::clear() {
    load();
    objects_.clear();
    preference_ = Json::object();
    save();
}

void MSPreference::beginTransaction() { inTransaction_ = true; }

void MSPreference::commitTransaction() {
    inTransaction_ = false;
    save();
}

void MSPreference::save() {
    if (inTransaction_ || !loaded_ || path_.empty()) return;
    if (unreadable_) {
        MSLOG_ERROR("not saving the preference file %@: it exists but could not be read", path_);
        return;
    }
    if (damaged_) {
        std::optional<std::string> moved = platform::files::moveAside(
            path_, ".damaged-" + platform::DateFormatter::format(platform::now(), "yyyyMMdd-HHmmss"));
        std::string aside = moved.value_or("");
        if (!moved) {
            // Never overwrite what could not be kept; the change stays in memory.
            MSLOG_ERROR("could not move the unreadable preference file %@ aside, not saving", path_);
            return;
        }
        movedAside_ = aside;
        damaged_ = false;
        MSLOG_WARNING("unreadable preference file moved aside to %@", aside);
    }
    // Models stored as objects are written as they are now, property by
    // property in their declared order.
    std::string text = "{";
    bool first = true;
    for (auto it = preference_.begin(); it != preference_.end(); ++it) {
        if (!first) text += ',';
        first = false;
        text += MSJsonKit::getStringJson(it.key());
        text += ':';
        auto object = objects_.find(it.key());
        if (object != objects_.end()) {
            MSJsonKit::objToJson(*object->second, text);
            *it = MSValue(object->second).toJson();
        } else {
            MSJsonKit::objToJson(*it, text);
        }
    }
    text += '}';
    if (!platform::files::writeAtomic(path_, text)) { MSLOG_ERROR("could not write the preference file %@", path_); }
}
