#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

namespace platform {

class Timer;

// The property-list kinds a defaults value can have. A number and a text stay
// distinct ("YES" is not 1), and a missing key is not false.
enum class DefaultsType { Text, Integer, Unsigned, Double, Bool, Date, Data, Array, Dictionary };

struct DefaultsValue {
    DefaultsType type = DefaultsType::Text;
    // Text: string; Integer/Unsigned/Double: number; Bool: boolean;
    // Date: seconds since 1970 (number); Data: Json binary; Array/Dictionary:
    // Json array/object.
    Json value;
    bool operator==(const DefaultsValue&) const = default;
};

// A typed key-value store persisted as one file (Library/Preferences/ of the
// sandbox). Setting is visible at once in-process; the file is written
// behind (about a second later on the main loop), on synchronize(), and when
// the store goes away. Setting a key to the value it has already costs
// nothing. Safe to use from any thread.
class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    // The app's own defaults and the application group's shared suite (read by
    // the extensions). Both live in the current Sandbox.
    static UserDefaults& standard();
    static UserDefaults& appGroup();
    // Drops the shared instances (unsaved values are flushed first) so the
    // next standard()/appGroup() read their files afresh from the sandbox.
    static void resetShared();
    // Flushes both shared suites (app going to the background or ending).
    static void synchronizeShared();

    static constexpr const char* kStandardFileName = "standard.defaults.json";
    static constexpr const char* kAppGroupFileName = "group.defaults.json";

    // A store over one file; reads it now if it exists.
    static std::shared_ptr<UserDefaults> open(const std::string& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void setString(const std::string& key, const std::string& value);
    void setInteger(const std::string& key, std::int64_t value);
    void setUnsigned(const std::string& key, std::uint64_t value);
    void setDouble(const std::string& key, double value);
    void setBool(const std::string& key, bool value);
    void setDate(const std::string& key, double secondsSince1970);
    void setData(const std::string& key, const std::string& bytes);
    void setArray(const std::string& key, const Json& array);
    void setDictionary(const std::string& key, const Json& object);
    // Kind from the Json: string, integer, float, bool, binary (data), array,
    // object; null removes the key.
    void setObject(const std::string& key, const Json& value);
    void set(const std::string& key, const DefaultsValue& value);
    void remove(const std::string& key);

    bool contains(const std::string& key) const;
    std::optional<DefaultsValue> object(const std::string& key) const;
    std::optional<DefaultsType> typeOf(const std::string& key) const;

    // Typed reads, converting as the platform does:
    // text for a text, or a number written as decimal text;
    std::optional<std::string> stringForKey(const std::string& key) const;
    // a number (doubles truncated), a bool as 0/1, or a text's leading integer; else 0;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    // a non-zero number, or a text starting with Y/y/T/t or a non-zero digit;
    bool boolForKey(const std::string& key) const;
    // only values of exactly that kind:
    std::optional<double> dateForKey(const std::string& key) const;
    std::optional<std::string> dataForKey(const std::string& key) const;
    std::optional<Json> arrayForKey(const std::string& key) const;
    std::optional<Json> dictionaryForKey(const std::string& key) const;
    // The value as Json (Data as binary, Date as seconds).
    std::optional<Json> jsonForKey(const std::string& key) const;

    std::vector<std::string> keys() const;
    size_t size() const;
    // For tests: {key: {"type": "integer", "value": 3}, ...}.
    Json dump() const;
    void clear();

    // Writes the file now if anything changed; true when the file is current.
    // False, and the file left alone, while it exists but could not be read.
    bool synchronize();
    // Re-reads the file, dropping unsaved changes. A value not of its kind
    // reads as absent (logged once per read); a file that is not a defaults
    // file is moved aside ("<file>.damaged", "-2", ... never replacing an
    // earlier copy) and the store starts empty. False in both those cases.
    bool reload();
    const std::string& filePath() const { return path_; }

    // Delay of the write behind, in seconds (0 writes on every change).
    void setWriteBehindDelay(double seconds);

    static const char* typeName(DefaultsType t);

private:
    explicit UserDefaults(std::string path);
    void changed();  // under mutex_
    bool writeLocked();

    std::string path_;
    mutable std::mutex mutex_;
    std::map<std::string, DefaultsValue> values_;
    bool dirty_ = false;
    // Why the file on disk must not be written over ("" when it may be).
    std::string unreadable_;
    bool flushScheduled_ = false;
    double writeBehind_ = 1.0;
};

}  // namespace platform
