#pragma once
// The older kit's key-value store: the same interface and transactions as
// MSPreference, its file read and written by the platform's JSON reader and
// writer (booleans stay true and false). Its setObject needs a value. A file
// that is not a dictionary is moved aside before the first save, as
// MSPreference does, so nothing in it is lost.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/json.h"

class NEPreference {
public:
    // nullptr for an empty path; nothing is read yet.
    static std::shared_ptr<NEPreference> initWithPath(const std::string& path);
    // The shared store on Documents/default_pre (as NEFileMgr gives it);
    // a new one when the Documents folder has changed.
    static std::shared_ptr<NEPreference> defaultPreference();

    explicit NEPreference(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    bool inTransaction() const { return inTransaction_; }
    const Json& data();
    std::optional<Json> objectForKey(std::string_view key);

    void setObject(const Json& value, const std::string& forKey);
    // A missing value removes the key.
    void setValue(const std::optional<Json>& value, const std::string& forKey);
    void setInteger(long long value, const std::string& forKey) { setObject(Json(value), forKey); }
    void setLongLong(long long value, const std::string& forKey) { setObject(Json(value), forKey); }
    void setDate(double seconds, const std::string& forKey) { setObject(Json(seconds), forKey); }
    void removeByKey(const std::string& key);
    void clear();
    void beginTransaction() { inTransaction_ = true; }
    void commitTransaction();
    void save();

    // Where an unreadable file was moved ("" when none was).
    const std::string& movedAsidePath() const { return movedAside_; }

private:
    void load();

    std::string path_;
    bool loaded_ = false;
    bool inTransaction_ = false;
    bool damaged_ = false;
    bool unreadable_ = false;
    Json preference_ = Json::object();
    std::string movedAside_;
};
