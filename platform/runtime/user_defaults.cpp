/*
 * Keeps typed key-value stores in memory and mirrors each one to a JSON file. A setter ends in
 * set(), which brings the value into its kind's in-memory form, stores it under the store's mutex
 * and calls changed(); that writes at once or leaves the write to a timer on the main run loop.
 * Reads copy the entry out through object() and convert the copy without the lock. reload()
 * rebuilds the map from disk, and its unreadable_ text bars writeLocked() from replacing a file
 * whose contents could not be taken in. Two suites are shared process-wide, and the timers sit in
 * a table beside them, keyed by store address.
 */
#include "platform/runtime/user_defaults.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/runtime/crypto.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"

namespace platform {

namespace {

// Written as the file's "format" member. reload() recognises a file by its "values" object and
// does not compare this text, so changing it does not stop existing files from loading.
constexpr const char* kFormat = "zelvo-defaults-1";
// A value sits three levels down in the file (document, "values", its entry).
constexpr int kMaxValueDepth = kMaxJsonDepth - 3;

// Locks are taken in the order mutex, then a store's own mutex_, then timerMutex: sharedStore()
// opens a store while holding the first, and changed() takes the last while holding the second.
// Taking them in another order could deadlock.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> standard;
    std::shared_ptr<UserDefaults> group;
    // Write-behind timers per store, so a store is never scheduled twice
    // (own lock: taken while a store holds its own).
    std::mutex timerMutex;
    // The key is only an address and keeps no store alive, so the destructor has to erase its
    // entry.
    std::map<const UserDefaults*, std::shared_ptr<Timer>> timers;
};

// Never destroyed: a store that outlives the statics (held by another shared
// instance) still finds its lock and its timer table when it goes.
Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

// Flushes and drops the shared suites at exit, while what a write needs is
// still alive (made at the first use of a suite, so it goes before the
// statics made earlier).
struct SharedSuitesAtExit {
    ~SharedSuitesAtExit() { UserDefaults::resetShared(); }
};

// The caller must hold Shared::mutex for as long as it uses the returned slot.
std::shared_ptr<UserDefaults>& sharedSlot(bool group) { return group ? shared().group : shared().standard; }

// The suite is opened on first use with the lock held, so two threads cannot create two stores
// over one file. The returned reference does not own the store: after resetShared() a caller has
// to ask again instead of using one it kept.
UserDefaults& sharedStore(bool group) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    auto& slot = sharedSlot(group);
    if (!slot) {
        static SharedSuitesAtExit atExit;
        std::string dir = Sandbox::shared().hasRoot() ? Sandbox::shared().preferencesPath() : std::string("./");
        slot = UserDefaults::open(dir + (group ? UserDefaults::kAppGroupFileName : UserDefaults::kStandardFileName));
    }
    return *slot;
}

// The inverse of typeName(), so the two lists must agree. An unknown name gives nothing, and
// reload() then counts that entry as not of its kind.
std::optional<DefaultsType> typeFromName(const std::string& n) {
    static const std::pair<const char*, DefaultsType> names[] = {
        {"text", DefaultsType::Text},     {"integer", DefaultsType::Integer}, {"unsigned", DefaultsType::Unsigned},
        {"double", DefaultsType::Double}, {"bool", DefaultsType::Bool},       {"date", DefaultsType::Date},
        {"data", DefaultsType::Data},     {"array", DefaultsType::Array},     {"dictionary", DefaultsType::Dictionary},
    };
    for (auto& [name, t] : names)
        if (n == name) return t;
    return std::nullopt;
}

// Json for the file: binary values (top-level data, or nested inside arrays
// and dictionaries) become {"$data": base64}.
Json encodeForFile(const Json& v) {
    if (v.is_binary()) {
        const auto& b = v.get_binary();
        // The two bytes "hi", for instance, become {"$data": "aGk="}, which decodeFromFile() turns
        // back into binary.
        return Json{{"$data", crypto::base64Encode(std::string(b.begin(), b.end()))}};
    }
    if (v.is_array()) {
        // Starting from an explicit empty array keeps an empty one an array; a default Json would
        // be null and fail the kind check on the next load. The object branch below does the same.
        Json out = Json::array();
        for (const auto& e : v) out.push_back(encodeForFile(e));
        return out;
    }
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = encodeForFile(it.value());
        return out;
    }
    return v;
}

Json decodeFromFile(const Json& v) {
    // The marker must be the sole member and hold a string, so a dictionary that has "$data"
    // beside other keys stays a dictionary. The contains() test also has to come before the const
    // lookup, which may not be used with a missing key.
    if (v.is_object() && v.size() == 1 && v.contains("$data") && v["$data"].is_string()) {
        auto bytes = crypto::base64Decode(v["$data"].get<std::string>()).value_or("");
        return Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(decodeFromFile(e));
        return out;
    }
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = decodeFromFile(it.value());
        return out;
    }
    return v;
}

// The file's value in the form its kind keeps in memory, or nothing when
// the value is not of that kind (a hand-edited file, or a non-finite number,
// which JSON writes as null).
std::optional<Json> valueOfKind(DefaultsType t, Json v) {
    switch (t) {
        case DefaultsType::Text:
            if (v.is_string()) return v;
            break;
        case DefaultsType::Integer:
            // Unsigned is tested first because is_number_integer() is true for unsigned numbers as
            // well. A parsed 5 arrives unsigned and is stored as signed 5, while
            // 9223372036854775808, one above the signed maximum, is turned down instead of
            // wrapping to a negative number.
            if (v.is_number_unsigned()) {
                auto u = v.get<std::uint64_t>();
                if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) break;
                return Json(std::int64_t(u));
            }
            if (v.is_number_integer()) return v;
            break;
        case DefaultsType::Unsigned:
            if (v.is_number_unsigned()) return v;
            // A signed 7 is accepted and becomes unsigned 7; a signed -1 is refused.
            if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return Json(v.get<std::uint64_t>());
            break;
        case DefaultsType::Double:
        case DefaultsType::Date:
            // A whole number is accepted here too, so a 3 in the file becomes the double 3.0.
            if (v.is_number()) return Json(v.get<double>());
            break;
        case DefaultsType::Bool:
            if (v.is_boolean()) return v;
            break;
        case DefaultsType::Data:
            if (v.is_binary()) return v;
            break;
        case DefaultsType::Array:
            if (v.is_array()) return v;
            break;
        case DefaultsType::Dictionary:
            if (v.is_object()) return v;
            break;
    }
    return std::nullopt;
}

std::string numberText(const Json& v) {
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    double d = v.get<double>();
    // Whole doubles lose their fraction: 3.0 gives "3", while 2.5 goes on to the JSON form "2.5".
    // The 1e15 bound keeps the cast well inside the 64-bit range.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(std::int64_t(d));
    return Json(d).dump();  // shortest text that reads back the same
}

std::int64_t leadingInteger(const std::string& s) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    // When strtoll consumes nothing, end stays at p, as for "abc" or an empty text, and the result
    // is 0. Otherwise the rest is ignored, so " -7 apples" gives -7, and a number too large for
    // the type is clamped to its limit.
    if (end == p) return 0;
    return v;
}

}  // namespace

UserDefaults& UserDefaults::standard() { return sharedStore(false); }
UserDefaults& UserDefaults::appGroup() { return sharedStore(true); }

void UserDefaults::resetShared() {
    // Declared outside the block so the stores are released after the lock is. Their final file
    // write then does not hold up a thread asking for a suite. A store that someone else still
    // owns lives on, and its flush waits for that last owner.
    std::shared_ptr<UserDefaults> a, b;
    {
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        a = std::move(s.standard);
        b = std::move(s.group);
        s.standard.reset();
        s.group.reset();
    }
    // Destruction flushes what was not written yet.
}

void UserDefaults::synchronizeShared() {
    // Copies of the pointers keep both stores alive while they write, even if resetShared() runs
    // meanwhile. A suite not used yet is not opened just to be flushed.
    std::shared_ptr<UserDefaults> a, b;
    {
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        a = s.standard;
        b = s.group;
    }
    if (a) a->synchronize();
    if (b) b->synchronize();
}

std::shared_ptr<UserDefaults> UserDefaults::open(const std::string& filePath) {
    // A store has to be owned by a shared_ptr, because changed() hands the timer a
    // weak_from_this(). The constructor is private, which rules out make_shared here.
    std::shared_ptr<UserDefaults> d(new UserDefaults(filePath));
    // The result is dropped on purpose of the interface: open() returns a store even when the file
    // could not be read, and that store starts empty.
    d->reload();
    return d;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {}

UserDefaults::~UserDefaults() {
    std::lock_guard lock(mutex_);
    // The last chance to save: a change still waiting for its timer is written now, since the
    // timer can no longer lock its weak reference. Where unreadable_ is set, the write is refused
    // and the changes end with the store.
    if (dirty_) writeLocked();
    // Takes over the table's reference so that the Timer is let go after timerMutex is released.
    std::shared_ptr<Timer> timer;
    {
        auto& s = shared();
        std::lock_guard slock(s.timerMutex);
        auto it = s.timers.find(this);
        if (it != s.timers.end()) {
            timer = it->second;
            // Without this, a later store allocated at the same address would find the old timer,
            // could take it for its own pending write and schedule none.
            s.timers.erase(it);
        }
    }
    // A pending write-behind timer holds only a weak reference and will find nothing.
}

// Both checks run before the lock, and a refused value leaves the key's earlier value in place.
// Bringing the value into its kind's form first also lets the comparison below work on like forms.
// That comparison includes the type, so Integer 1 over Bool true counts as a change.
void UserDefaults::set(const std::string& key, const DefaultsValue& given) {
    auto fitting = valueOfKind(given.type, given.value);
    if (!fitting) {
        diagnostic("defaults: not setting " + key + ": the value is not a " + typeName(given.type));
        return;
    }
    // Refused here, where the caller still hears of it, rather than written
    // into a file the next start could not read.
    if (auto why = jsonUnstorable(*fitting, kMaxValueDepth)) {
        diagnostic("defaults: not setting " + key + ": " + *why);
        return;
    }
    DefaultsValue value{given.type, std::move(*fitting)};
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;  // unchanged: nothing to write
    values_[key] = value;
    changed();
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
    set(key, {DefaultsType::Text, value});
}
void UserDefaults::setInteger(const std::string& key, std::int64_t value) { set(key, {DefaultsType::Integer, value}); }
void UserDefaults::setUnsigned(const std::string& key, std::uint64_t value) {
    set(key, {DefaultsType::Unsigned, value});
}
void UserDefaults::setDouble(const std::string& key, double value) { set(key, {DefaultsType::Double, value}); }
void UserDefaults::setBool(const std::string& key, bool value) { set(key, {DefaultsType::Bool, value}); }
void UserDefaults::setDate(const std::string& key, double t) { set(key, {DefaultsType::Date, t}); }
// Kept as Json binary and not as a string, because the bytes need not be valid UTF-8.
void UserDefaults::setData(const std::string& key, const std::string& bytes) {
    set(key, {DefaultsType::Data, Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))});
}
void UserDefaults::setArray(const std::string& key, const Json& array) {
    // A value of the wrong shape is ignored without a log line. Null is ignored too and leaves the
    // key alone, unlike in setObject().
    if (!array.is_array()) return;
    set(key, {DefaultsType::Array, array});
}
void UserDefaults::setDictionary(const std::string& key, const Json& object) {
    if (!object.is_object()) return;
    set(key, {DefaultsType::Dictionary, object});
}

// Each stored value passes through set(), so its checks apply here as well. Date is never chosen:
// a date read with jsonForKey() is a plain number, and giving it back here stores it as a Double
// that dateForKey() no longer returns.
void UserDefaults::setObject(const std::string& key, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: remove(key); return;
        case Json::value_t::string: setString(key, v.get<std::string>()); return;
        case Json::value_t::boolean: setBool(key, v.get<bool>()); return;
        case Json::value_t::number_integer: setInteger(key, v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: {
            // Parsed Json makes every non-negative integer unsigned; keep it a
            // plain integer unless it only fits unsigned.
            auto u = v.get<std::uint64_t>();
            // 9223372036854775807 still becomes an Integer; the next number up becomes an
            // Unsigned.
            if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) setInteger(key, std::int64_t(u));
            else setUnsigned(key, u);
            return;
        }
        case Json::value_t::number_float: setDouble(key, v.get<double>()); return;
        case Json::value_t::binary: set(key, {DefaultsType::Data, v}); return;
        case Json::value_t::array: setArray(key, v); return;
        case Json::value_t::object: setDictionary(key, v); return;
    }
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Removing an absent key leaves the store clean and causes no write.
    if (values_.erase(key)) changed();
}

void UserDefaults::clear() {
    std::lock_guard lock(mutex_);
    if (values_.empty()) return;
    values_.clear();
    changed();
}

bool UserDefaults::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.count(key) > 0;
}

// Returns a copy, so the typed getters can convert it after the lock is gone while other threads
// change or remove the key.
std::optional<DefaultsValue> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<DefaultsType> UserDefaults::typeOf(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    return v->type;
}

// A Date gives nothing although it is held as a number, as do Data, Array and Dictionary.
std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    switch (v->type) {
        case DefaultsType::Text: return v->value.get<std::string>();
        case DefaultsType::Integer:
        case DefaultsType::Unsigned:
        case DefaultsType::Double: return numberText(v->value);
        case DefaultsType::Bool: return std::string(v->value.get<bool>() ? "1" : "0");
        default: return std::nullopt;
    }
}

// A missing key and a stored 0 look the same here; contains() tells them apart. Doubles are cut
// toward zero, so 2.9 gives 2 and -2.9 gives -2.
std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return 0;
    switch (v->type) {
        case DefaultsType::Text: return leadingInteger(v->value.get<std::string>());
        case DefaultsType::Integer: return v->value.get<std::int64_t>();
        case DefaultsType::Unsigned: return std::int64_t(v->value.get<std::uint64_t>());
        case DefaultsType::Double: {
            double d = v->value.get<double>();
            if (!std::isfinite(d)) return 0;
            return std::int64_t(d);
        }
        case DefaultsType::Bool: return v->value.get<bool>() ? 1 : 0;
        default: return 0;
    }
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return 0;
    switch (v->type) {
        // Reads the leading number and ignores the rest: "2.5kg" gives 2.5, and a text with no
        // number at its start gives 0.
        case DefaultsType::Text: return std::strtod(v->value.get<std::string>().c_str(), nullptr);
        case DefaultsType::Integer:
        case DefaultsType::Unsigned:
        case DefaultsType::Double: return v->value.get<double>();
        case DefaultsType::Bool: return v->value.get<bool>() ? 1 : 0;
        default: return 0;
    }
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return false;
    switch (v->type) {
        case DefaultsType::Bool: return v->value.get<bool>();
        case DefaultsType::Integer:
        case DefaultsType::Unsigned:
        // Compared as a double, so 0.5 is true here even though integerForKey() returns 0 for it.
        case DefaultsType::Double: return v->value.get<double>() != 0;
        case DefaultsType::Text: {
            const std::string s = v->value.get<std::string>();
            size_t i = s.find_first_not_of(" \t\n");
            if (i == std::string::npos) return false;
            char c = s[i];
            // Only the first character after the blanks counts, so "true" and "yes" are both true.
            // Other texts go by their leading integer: "-1" is true, while "no" and "0.5" are
            // false.
            if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
            return leadingInteger(s) != 0;
        }
        default: return false;
    }
}

std::optional<double> UserDefaults::dateForKey(const std::string& key) const {
    auto v = object(key);
    // No conversion takes place: a number stored with setDouble() is not returned as a date.
    if (!v || v->type != DefaultsType::Date) return std::nullopt;
    return v->value.get<double>();
}

std::optional<std::string> UserDefaults::dataForKey(const std::string& key) const {
    auto v = object(key);
    if (!v || v->type != DefaultsType::Data) return std::nullopt;
    const auto& b = v->value.get_binary();
    // The length comes from the byte range, so zero bytes inside the data survive.
    return std::string(b.begin(), b.end());
}

std::optional<Json> UserDefaults::arrayForKey(const std::string& key) const {
    auto v = object(key);
    if (!v || v->type != DefaultsType::Array) return std::nullopt;
    return v->value;
}

std::optional<Json> UserDefaults::dictionaryForKey(const std::string& key) const {
    auto v = object(key);
    if (!v || v->type != DefaultsType::Dictionary) return std::nullopt;
    return v->value;
}

std::optional<Json> UserDefaults::jsonForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    return v->value;
}

// A snapshot in the map's sorted order; other threads may change the store before the caller uses
// it.
std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& [k, _] : values_) out.push_back(k);
    return out;
}

size_t UserDefaults::size() const {
    std::lock_guard lock(mutex_);
    return values_.size();
}

// Has the shape of the file's "values" object, except that binary values stay binary and are not
// turned into base64.
Json UserDefaults::dump() const {
    std::lock_guard lock(mutex_);
    Json out = Json::object();
    for (const auto& [k, v] : values_) out[k] = {{"type", typeName(v.type)}, {"value", v.value}};
    return out;
}

// These names are stored in the files. Renaming one makes existing entries of that kind read as
// absent unless typeFromName() still knows the old name.
const char* UserDefaults::typeName(DefaultsType t) {
    switch (t) {
        case DefaultsType::Text: return "text";
        case DefaultsType::Integer: return "integer";
        case DefaultsType::Unsigned: return "unsigned";
        case DefaultsType::Double: return "double";
        case DefaultsType::Bool: return "bool";
        case DefaultsType::Date: return "date";
        case DefaultsType::Data: return "data";
        case DefaultsType::Array: return "array";
        case DefaultsType::Dictionary: return "dictionary";
    }
    return "text";
}

void UserDefaults::setWriteBehindDelay(double seconds) {
    std::lock_guard lock(mutex_);
    // A timer already pending keeps its old delay; the new one counts from the next time a write
    // is scheduled. With 0, the next change writes directly, and a pending timer that finds the
    // store clean afterwards does nothing.
    writeBehind_ = seconds < 0 ? 0 : seconds;
}

// The caller must hold mutex_, which guards dirty_ and which writeLocked() relies on.
void UserDefaults::changed() {
    dirty_ = true;
    if (writeBehind_ <= 0) {
        writeLocked();
        return;
    }
    auto& s = shared();
    std::lock_guard slock(s.timerMutex);
    // Creates an empty entry the first time this store schedules a write.
    auto& timer = s.timers[this];
    // Later changes do not push the write back. With a delay of 1.0, changes at 0.0, 0.4 and 0.9
    // seconds share the one write due at about 1.0.
    if (timer && timer->isValid()) return;  // a write is already on its way
    // A strong reference would keep the store alive until the timer fired and put off the flush in
    // its destructor.
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    timer = RunLoop::main().postAfter(writeBehind_, [weak] {
        if (auto self = weak.lock()) self->synchronize();
    });
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    if (!dirty_) return true;
    return writeLocked();
}

// The caller must hold mutex_. It stays held during the file write, so the file matches one state
// of the map, and other threads using this store wait meanwhile.
bool UserDefaults::writeLocked() {
    if (!unreadable_.empty()) {
        // The file holds values this process could not read: never write over them.
        diagnostic("defaults: not writing " + path_ + ": " + unreadable_);
        return false;
    }
    Json values = Json::object();
    for (const auto& [k, v] : values_) values[k] = {{"type", typeName(v.type)}, {"value", encodeForFile(v.value)}};
    Json doc = {{"format", kFormat}, {"values", std::move(values)}};
    // The replace handler writes a substitution character for invalid UTF-8, where dump() would
    // otherwise throw. Mode 0600 gives access to the owner alone.
    if (!files::writeAtomic(path_, doc.dump(1, ' ', false, Json::error_handler_t::replace), 0600)) {
        diagnostic("defaults: cannot write " + path_);
        return false;
    }
    // Cleared only after a successful write, so a failed one is tried again by the next
    // synchronize(), change or destruction.
    dirty_ = false;
    return true;
}

// State is reset before the file is looked at, so the early returns below leave an empty, clean
// store. Clearing unreadable_ also lets a store write again once its file has become readable.
bool UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    values_.clear();
    dirty_ = false;
    unreadable_.clear();
    auto file = files::readFile(path_);
    // Tested before the bytes: having no file yet is the normal first start and must not block
    // later writes as an unreadable file does.
    if (file.missing) return true;
    if (!file.bytes) {
        // There but not readable now (permissions, an I/O error): start empty
        // for this run and leave the file as it is for a later one.
        unreadable_ = std::string("the file exists but cannot be read (") + std::strerror(file.error) + ")";
        diagnostic("defaults: cannot read " + path_ + ", starting empty; it is not written over");
        return false;
    }
    Json doc = parseJson(*file.bytes);
    // Value by value: one nested too deep is dropped, the others kept.
    std::vector<std::string> tooDeep;
    if (doc.is_discarded()) doc = parseJsonDroppingDeepMembers(*file.bytes, 2, &tooDeep);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("values") || !doc["values"].is_object()) {
        // Keep the damaged file for inspection rather than overwrite it silently.
        auto aside = files::moveAside(path_, ".damaged");
        // Only a failed move blocks writing. After a successful one the path is free, and the next
        // change creates a new file there.
        if (!aside) unreadable_ = "the damaged file could not be moved aside";
        diagnostic("defaults: unreadable " + path_ + ", starting empty" +
                   (aside ? "; kept as " + *aside : "; it could not be moved aside and is not written over"));
        return false;
    }
    size_t wrongKind = 0;
    for (auto it = doc["values"].begin(); it != doc["values"].end(); ++it) {
        const Json& e = it.value();
        // A bad entry is skipped by itself and the others still load. Skipping does not mark the
        // store dirty, so the entry stays on disk until the next write, which contains only what
        // is in values_.
        if (!e.is_object() || !e.contains("type") || !e.contains("value") || !e["type"].is_string()) {
            ++wrongKind;
            continue;
        }
        auto t = typeFromName(e["type"].get<std::string>());
        // Decoding comes before the kind check because Data is an object in the file and would
        // fail as one. An unknown type name skips both steps.
        auto v = t ? valueOfKind(*t, decodeFromFile(e["value"])) : std::nullopt;
        if (!v) {
            ++wrongKind;
            continue;
        }
        values_[it.key()] = DefaultsValue{*t, std::move(*v)};
    }
    if (!tooDeep.empty()) {
        // The whole file is kept aside and the rest written back at once, so
        // the next start reads it without that value and nothing is lost.
        std::string kept = "; the file could not be kept aside";
        // The original is moved away before the write, which would otherwise replace the only copy
        // that holds the dropped values.
        if (auto aside = files::moveAside(path_, ".damaged")) {
            dirty_ = true;
            // Called directly, as mutex_ is already held here and synchronize() would lock it a
            // second time.
            if (writeLocked()) {
                kept = "; the whole file is kept as " + *aside;
            } else {
                // Puts the original back under its own name, so a failed write does not leave the
                // path without a file.
                files::rename(*aside, path_);
                kept = "; the file stays as it was";
            }
        }
        diagnostic("defaults: " + std::to_string(tooDeep.size()) + " value(s) in " + path_ + " nest deeper than " +
                   std::to_string(kMaxValueDepth) + " levels and are dropped (first: " + tooDeep.front() + ")" + kept);
    }
    if (wrongKind)
        diagnostic("defaults: " + std::to_string(wrongKind) + " value(s) in " + path_ +
                   " are not of their kind and read as absent");
    // Dropped or mismatched entries are logged but still count as a successful read; false is kept
    // for a file that could not be used at all.
    return true;
}

}  // namespace platform
