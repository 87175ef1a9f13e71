#pragma once
// A small key-value store: one dictionary in memory mirrored, as compact JSON
// (MSJsonKit's writer), in one file. Loaded on first use; every change saves
// the whole file atomically unless a transaction is open. Used on the main
// thread; no locking.
//
//   auto pref = MSPreference::initWithPath(MSFileKit::documentDirPath() + "zelvo_app_preference");
//   pref->beginTransaction();
//   pref->setObject("YES", "app_is_login_key");
//   pref->setObject(731, "APP_USER_ID_KEY");
//   pref->commitTransaction();   // one write: {"app_is_login_key":"YES","APP_USER_ID_KEY":731}
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"

class MSPreference {
public:
    // A store on that path; nullptr for an empty path. Nothing is read yet.
    static std::shared_ptr<MSPreference> initWithPath(const std::string& path);
    // The shared store on Documents/default_pre.
    static std::shared_ptr<MSPreference> defaultPreference();

    const std::string& path() const { return path_; }
    bool inTransaction() const { return inTransaction_; }

    // The whole dictionary (loading it first). A model stored with
    // setModel appears as its mapped dictionary.
    const Json& data();
    // The stored value or nothing.
    std::optional<Json> objectForKey(std::string_view key);
    bool hasKey(std::string_view key);
    // The model object given to setModel under the key in this process, when
    // the key still holds it; nullptr otherwise (read the dictionary then).
    platform::ObjectPtr modelForKey(std::string_view key);
    template <class T>
    std::shared_ptr<T> modelForKey(std::string_view key) {
        return std::dynamic_pointer_cast<T>(modelForKey(key));
    }

    // Stores the value and saves; a missing value (nullopt) changes nothing.
    // Dates go in as platform::dateJson and are written as milliseconds.
    void setObject(const std::optional<Json>& value, const std::string& forKey);
    // Stores a model: kept as the object in memory, written by its properties
    // (a null pointer changes nothing).
    void setModel(const platform::ObjectPtr& value, const std::string& forKey);
    // A missing value removes the key; then saves.
    void setValue(const std::optional<Json>& value, const std::string& forKey);
    void setInteger(long long value, const std::string& forKey);
    void setLongLong(long long value, const std::string& forKey);
    // Stores seconds since 1970 as a floating-point number.
    void setDate(double seconds, const std::string& forKey);
    void removeByKey(const std::string& key);
    void clear();

    // Transactions do not nest; commit closes and saves once.
    void beginTransaction();
    void commitTransaction();
    // Writes the file (not inside a transaction, not before anything loaded).
    // A file that is not a dictionary (not JSON, or nested deeper than the
    // app reads) is first moved aside to "<path>.damaged-<yyyyMMdd-HHmmss>"
    // ("-2", "-3", ... when that name is taken) and logged, so its contents
    // survive. A file that exists but cannot be read is never written over:
    // the change stays in memory for this run (logged at ERROR).
    void save();

    // Where the last unreadable file was moved ("" when none was).
    const std::string& movedAsidePath() const { return movedAside_; }

    explicit MSPreference(std::string path) : path_(std::move(path)) {}

private:
    void load();

    std::string path_;
    bool loaded_ = false;
    bool inTransaction_ = false;
    bool damaged_ = false;     // the file on disk is not a preference file
    bool unreadable_ = false;  // the file exists but could not be read: never written over
    Json preference_ = Json::object();
    std::map<std::string, platform::ObjectPtr, std::less<>> objects_;
    std::string movedAside_;
};
