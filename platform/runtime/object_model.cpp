/*
 * Reads loosely typed JSON values as numbers, booleans, text and dates, and uses class
 * descriptions to reach object properties by name. The conversions fall back to zero, false or
 * empty text, while the detail functions wrap them and report whether the kind of value could be
 * converted at all. Each class description builds its lookup tables once, in its constructor.
 * Objects find a property through their class and let it do the reading or writing. The registry
 * maps class names to these descriptions and can create an object and fill it, nested models
 * included, from JSON.
 */
#include "platform/runtime/object_model.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Binary subtype reserved for dates inside dynamic values.
constexpr std::uint64_t kDateSubtype = 0xD7;

// Length of the longest numeric prefix after leading blanks, in the forms
// [+-]digits[.digits][e[+-]digits]; 0 when there is no digit.
struct NumericPrefix {
    std::size_t start = 0;
    std::size_t length = 0;
    bool integral = true;
};

// Scans without converting, and trailing text is allowed: "  -12.5e3x" gives start 2 and length 7.
NumericPrefix scanNumber(std::string_view s) {
    NumericPrefix r;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    r.start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1, frac = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++frac;
        // One digit on either side of the point is enough, so "5." and ".5" are taken, while a
        // lone "." is not.
        if (digits + frac > 0) {
            i = j;
            digits += frac;
            r.integral = false;
        }
    }
    if (digits == 0) return r;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exp = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++exp;
        // An exponent counts only with a digit after it; "3em" stops after the 3.
        if (exp > 0) {
            i = j;
            r.integral = false;
        }
    }
    r.length = i - r.start;
    return r;
}

double textToDouble(std::string_view s) {
    NumericPrefix p = scanNumber(s);
    if (p.length == 0) return 0;
    std::string_view num = s.substr(p.start, p.length);
    // std::from_chars accepts a leading minus but not a plus.
    if (num.front() == '+') num.remove_prefix(1);
    double d = 0;
    auto res = std::from_chars(num.data(), num.data() + num.size(), d);
    if (res.ec == std::errc::result_out_of_range) return num.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    return res.ec == std::errc() ? d : 0;
}

// Reads only the digits before any point or exponent, so large integers do not lose precision
// through a double. "-12.9" gives -12, ".5" gives 0 and "1e3" gives 1, although textToDouble reads
// the last as 1000.
long long textToLongLong(std::string_view s) {
    NumericPrefix p = scanNumber(s);
    if (p.length == 0) return 0;
    std::string_view num = s.substr(p.start, p.length);
    bool negative = num.front() == '-';
    if (num.front() == '+' || negative) num.remove_prefix(1);
    std::size_t n = 0;
    while (n < num.size() && num[n] >= '0' && num[n] <= '9') ++n;
    unsigned long long v = 0;
    auto res = std::from_chars(num.data(), num.data() + n, v);
    // Both tests are needed: from_chars leaves v at 0 when the digits exceed 64 bits, and a value
    // that fits unsigned may still exceed the signed range. The digits of LLONG_MIN also land here
    // and give exactly LLONG_MIN.
    if (res.ec == std::errc::result_out_of_range || v > static_cast<unsigned long long>(LLONG_MAX)) {
        return negative ? LLONG_MIN : LLONG_MAX;
    }
    return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

long long doubleToLongLong(double d) {
    if (std::isnan(d)) return 0;
    // The bound is 2^63, since LLONG_MAX itself has no exact double. Casting a double outside the
    // range is undefined, so both ends are clamped first; NaN was handled above.
    if (d >= 9.2233720368547758e18) return LLONG_MAX;
    if (d <= -9.2233720368547758e18) return LLONG_MIN;
    return static_cast<long long>(d);
}

// A first letter Y or T in either case means true. Otherwise a sign and leading zeros are skipped
// and a digit 1 to 9 must follow: "-007" is true, "000", "0.5" and "no" are false.
bool textToBool(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    if (c == '+' || c == '-') ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

}  // namespace

// ---- dynamic values --------------------------------------------------------

Json dateJson(double seconds) {
    // The double's raw bytes are stored, so the exact value comes back from dateSeconds. The
    // subtype tells a date from other binary data.
    std::vector<std::uint8_t> bytes(sizeof(double));
    std::memcpy(bytes.data(), &seconds, sizeof(double));
    return Json::binary(std::move(bytes), kDateSubtype);
}

bool isDateJson(const Json& value) {
    if (!value.is_binary()) return false;
    const auto& b = value.get_binary();
    // The size test matters as much as the subtype: dateSeconds copies a whole double out of the
    // buffer on the strength of it.
    return b.has_subtype() && b.subtype() == kDateSubtype && b.size() == sizeof(double);
}

std::optional<double> dateSeconds(const Json& value) {
    if (!isDateJson(value)) return std::nullopt;
    double d;
    std::memcpy(&d, value.get_binary().data(), sizeof(double));
    return d;
}

// Null, arrays, objects and binary values give 0. That includes dates, which need dateSeconds
// instead.
double numberValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer: return static_cast<double>(value.get<long long>());
        case Json::value_t::number_unsigned: return static_cast<double>(value.get<unsigned long long>());
        case Json::value_t::number_float: return value.get<double>();
        case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
        case Json::value_t::string: return textToDouble(value.get_ref<const std::string&>());
        default: return 0;
    }
}

// Integers do not pass through a double, so values above 2^53 stay exact. Fractions are cut toward
// zero and values out of range are clamped.
long long longLongValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer: return value.get<long long>();
        case Json::value_t::number_unsigned: {
            auto u = value.get<unsigned long long>();
            return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
        }
        case Json::value_t::number_float: return doubleToLongLong(value.get<double>());
        case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
        case Json::value_t::string: return textToLongLong(value.get_ref<const std::string&>());
        default: return 0;
    }
}

// Numbers and text follow different rules: the number 0.5 is true, the text "0.5" is false.
bool boolValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return value.get<bool>();
        case Json::value_t::string: return textToBool(value.get_ref<const std::string&>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return numberValue(value) != 0;
        default: return false;
    }
}

// Booleans become "1" and "0", not words, so they read back the same through the other
// conversions. Numbers keep their JSON spelling, so 3.0 gives "3.0".
std::string stringValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::boolean: return value.get<bool>() ? "1" : "0";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return value.dump();
        default: return std::string();
    }
}

// A numeric start is enough: "12abc" passes, "abc" does not.
bool isNumericText(std::string_view text) { return scanNumber(text).length > 0; }

namespace detail {

// On false, out keeps its old value, as in the other functions of this group.
bool toText(const Json& v, std::string& out) {
    switch (v.type()) {
        case Json::value_t::string: out = v.get<std::string>(); return true;
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: out = stringValue(v); return true;
        default: return false;
    }
}

// Success depends on the kind of value, not its content: the text "abc" returns true with 0, while
// null returns false.
bool toInt(const Json& v, long long& out) {
    if (!(v.is_number() || v.is_boolean() || v.is_string())) return false;
    out = longLongValue(v);
    return true;
}

bool toDouble(const Json& v, double& out) {
    if (!(v.is_number() || v.is_boolean() || v.is_string())) return false;
    out = numberValue(v);
    return true;
}

bool toBool(const Json& v, bool& out) {
    if (!(v.is_number() || v.is_boolean() || v.is_string())) return false;
    out = boolValue(v);
    return true;
}

bool toDate(const Json& v, double& out) {
    if (auto s = dateSeconds(v)) {
        out = *s;
        return true;
    }
    if (v.is_number()) {  // seconds since 1970
        out = numberValue(v);
        return true;
    }
    return false;
}

}  // namespace detail

// ---- objects ---------------------------------------------------------------

bool Object::setValue(std::string_view name, const Json& value) {
    const Property* p = objectClass().property(name);
    return p && p->set(*this, value);
}

bool Object::setObjectValue(std::string_view name, const ObjectPtr& value) {
    const Property* p = objectClass().property(name);
    return p && p->setModel(*this, value);
}

std::optional<Json> Object::value(std::string_view name) const {
    const Property* p = objectClass().property(name);
    // An empty result means the name is unknown, which differs from a property that holds null.
    if (!p) return std::nullopt;
    return p->get(*this);
}

// ---- classes ---------------------------------------------------------------

ClassInfo::ClassInfo(std::string name, std::function<ObjectPtr()> factory,
                     std::vector<std::shared_ptr<const Property>> properties, std::optional<JsonMapping> mapping)
    : name_(std::move(name)), factory_(std::move(factory)), properties_(std::move(properties)),
      mapping_(std::move(mapping)) {
    // Position i means the same property in properties_, jsonKeys_ and ignored_, so the three must
    // stay in step. byName_ and jsonKeyOrder_ hold such positions in sorted order.
    byName_.reserve(properties_.size());
    for (std::size_t i = 0; i < properties_.size(); ++i) byName_.emplace_back(properties_[i]->name(), i);
    // property() does a binary search and relies on this order. The stable sort makes the first
    // declared of two equal names the one found.
    std::stable_sort(byName_.begin(), byName_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    jsonKeys_.reserve(properties_.size());
    ignored_.reserve(properties_.size());
    for (const auto& p : properties_) {
        // Without a mapping entry the property's own name serves as its JSON key.
        std::string key = p->name();
        bool ignored = false;
        if (mapping_) {
            for (const auto& [prop, jsonKey] : mapping_->jsonKeyPathsByPropertyKey) {
                if (prop == p->name()) key = jsonKey;  // the last naming wins
            }
            const auto& ig = mapping_->toJsonIgnoreKey;
            // The ignore list is matched against property names, not the mapped JSON keys.
            ignored = std::find(ig.begin(), ig.end(), p->name()) != ig.end();
        }
        jsonKeys_.push_back(std::move(key));
        ignored_.push_back(ignored);
    }
    // Needs jsonKeys_ complete. It lists positions, not keys: the keys "b", "c", "a" give 2, 0, 1.
    jsonKeyOrder_.resize(properties_.size());
    for (std::size_t i = 0; i < jsonKeyOrder_.size(); ++i) jsonKeyOrder_[i] = i;
    std::stable_sort(jsonKeyOrder_.begin(), jsonKeyOrder_.end(),
                     [&](std::size_t a, std::size_t b) { return jsonKeys_[a] < jsonKeys_[b]; });
}

// Built-in kinds get no factory and no properties, so property() returns null for any name.
ClassInfo::ClassInfo(std::string name, Builtin builtin) : name_(std::move(name)), builtin_(builtin) {}

const ClassInfo& ClassInfo::text() {
    // Built on first use and kept, so repeated calls return the same object; the four functions
    // below work alike.
    static const ClassInfo c("NSString", Builtin::Text);
    return c;
}
const ClassInfo& ClassInfo::number() {
    static const ClassInfo c("NSNumber", Builtin::Number);
    return c;
}
const ClassInfo& ClassInfo::dictionary() {
    static const ClassInfo c("NSDictionary", Builtin::Dictionary);
    return c;
}
const ClassInfo& ClassInfo::array() {
    static const ClassInfo c("NSArray", Builtin::Array);
    return c;
}
const ClassInfo& ClassInfo::date() {
    static const ClassInfo c("NSDate", Builtin::Date);
    return c;
}

const Property* ClassInfo::property(std::string_view name) const {
    auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                               [](const auto& e, std::string_view n) { return e.first < n; });
    // lower_bound gives the first name not less than the one sought, which may be a different
    // name, hence the second test.
    if (it == byName_.end() || it->first != name) return nullptr;
    return properties_[it->second].get();
}

// Matches by address, not by name. A property object that is not in this class falls back to its
// own name.
const std::string& ClassInfo::jsonKey(const Property& p) const {
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        if (properties_[i].get() == &p) return jsonKeys_[i];
    }
    return p.name();
}

bool ClassInfo::isIgnoredForJson(const Property& p) const {
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        if (properties_[i].get() == &p) return ignored_[i];
    }
    return false;
}

// ---- registry --------------------------------------------------------------

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

// Keeps only the address, so the description must outlive its use through the registry. A second
// class with the same name replaces the first. No lock is taken, so adding must not overlap with
// lookups.
void ClassRegistry::add(const ClassInfo& cls) { classes_[cls.name()] = &cls; }

const ClassInfo* ClassRegistry::find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

ObjectPtr ClassRegistry::create(std::string_view name) const {
    const ClassInfo* cls = find(name);
    // Null for an unknown name.
    return cls ? cls->create() : nullptr;
}

namespace {
// Keys are looked up as property names, without the JSON key mapping, and unknown ones are
// skipped. If properties is not a JSON object, the new object is returned as the factory made it.
ObjectPtr createFilled(const ClassInfo& cls, const Json& properties) {
    ObjectPtr obj = cls.create();
    if (!obj || !properties.is_object()) return obj;
    for (const auto& [key, value] : properties.items()) {
        const Property* p = cls.property(key);
        if (!p) continue;
        switch (p->kind()) {
            case PropertyKind::Model:
                // Recurses with the property's element class, which must be set for model and list
                // kinds. A value that is not an object leaves the property as it was.
                if (value.is_object()) p->setModel(*obj, createFilled(*p->elementClass(), value));
                break;
            case PropertyKind::ModelList:
                if (value.is_array()) {
                    std::vector<ObjectPtr> items;
                    for (const auto& e : value) {
                        // Other elements are dropped without leaving a gap: two objects with a
                        // number between them give a list of two.
                        if (e.is_object()) items.push_back(createFilled(*p->elementClass(), e));
                    }
                    p->setList(*obj, std::move(items));
                }
                break;
            // The result is ignored, so one refused value does not stop the remaining properties.
            default: p->set(*obj, value); break;
        }
    }
    return obj;
}
}  // namespace

ObjectPtr ClassRegistry::create(std::string_view name, const Json& properties) const {
    const ClassInfo* cls = find(name);
    return cls ? createFilled(*cls, properties) : nullptr;
}

}  // namespace platform
