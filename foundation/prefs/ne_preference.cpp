/*
 * Keeps one dictionary in memory and mirrors it whole to a JSON file. Every read or change calls
 * load first, which reads the file once, and every change then ends in save. Two flags set by load
 * steer save: an unreadable file blocks writing, and a damaged one must be moved aside before the
 * first write. An open transaction holds writes back until commitTransaction.
 */
#include "foundation/prefs/ne_preference.h"

#include <mutex>

#include "foundation/json/ns_json_category.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"

std::shared_ptr<NEPreference> NEPreference::initWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return std::make_shared<NEPreference>(path);
}

std::shared_ptr<NEPreference> NEPreference::defaultPreference() {
    static std::mutex mutex;
    static std::shared_ptr<NEPreference> shared;
    // The lock covers only the choice of the shared store, not later use of it. Callers holding
    // the previous store keep it alive on its old path.
    std::lock_guard<std::mutex> lock(mutex);
    // Made afresh when the sandbox's Documents folder has changed (a new device).
    const std::string path = NEFileMgr::documentDirPath() + "default_pre";
    if (!shared || shared->path() != path) shared = initWithPath(path);
    return shared;
}

void NEPreference::load() {
    if (loaded_) return;
    // Set before the read, so a failed read is not tried again and later calls do not replace
    // changes held in memory.
    loaded_ = true;
    platform::files::ReadResult file = platform::files::readFile(path_);
    if (file.missing) return;
    if (!file.bytes) {
        unreadable_ = true;
        MSLOG_ERROR("cannot read the preference file %@, starting empty; it is not written over", path_);
        return;
    }
    if (auto dict = NSDictionaryJson::newWithJsonData(*file.bytes)) {
        preference_ = std::move(*dict);
        return;
    }
    // A file of nothing but blanks, tabs and line ends counts as empty and may be overwritten.
    damaged_ = file.bytes->find_first_not_of(" \t\r\n") != std::string::npos;
    if (damaged_) MSLOG_WARNING("unreadable preference file, starting empty: %@", path_);
}

const Json& NEPreference::data() {
    load();
    return preference_;
}

std::optional<Json> NEPreference::objectForKey(std::string_view key) {
    load();
    auto it = preference_.find(key);
    if (it == preference_.end()) return std::nullopt;
    return *it;
}

void NEPreference::setObject(const Json& value, const std::string& forKey) {
    load();
    preference_[forKey] = value;
    save();
}

void NEPreference::setValue(const std::optional<Json>& value, const std::string& forKey) {
    load();
    if (value) preference_[forKey] = *value;
    else preference_.erase(forKey);
    save();
}

void NEPreference::removeByKey(const std::string& key) {
    load();
    preference_.erase(key);
    save();
}

void NEPreference::clear() {
    load();
    preference_ = Json::object();
    save();
}

void NEPreference::commitTransaction() {
    // The flag must drop first, or save would return at once.
    inTransaction_ = false;
    save();
}

void NEPreference::save() {
    // Without a load the dictionary is still empty, and writing it would wipe the file's keys.
    if (inTransaction_ || !loaded_) return;
    if (unreadable_) {
        MSLOG_ERROR("not saving the preference file %@: it exists but could not be read", path_);
        return;
    }
    if (damaged_) {
        auto moved = platform::files::moveAside(
            path_, ".damaged-" + platform::DateFormatter::format(platform::now(), "yyyyMMdd-HHmmss"));
        if (!moved) {
            MSLOG_ERROR("could not move the unreadable preference file %@ aside, not saving", path_);
            return;
        }
        movedAside_ = *moved;
        // Cleared only after the move worked, so a failed move is tried again at the next save.
        damaged_ = false;
        MSLOG_WARNING("unreadable preference file moved aside to %@", *moved);
    }
    if (!platform::files::writeAtomic(path_, NSDictionaryJson::toJsonData(preference_))) {
        MSLOG_ERROR("could not write the preference file %@", path_);
    }
}
