/*
 * Parses JSON text into dictionaries or lists and reads single values out of them with lenient
 * conversion. Dictionary lookups go through jsonCategoryValue, and the number, bool and date
 * getters build on the optional form of numberValueForKey, so a change there reaches them
 * together. int64ValueForKey steps around it for stored integers, which a double could round.
 * Number texts follow the separator of the locale current at the call, so one dictionary can read
 * differently after a locale change. The setters write straight into the caller's Json.
 */
#include "foundation/json/ns_json_category.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/locale.h"

namespace {

// The reader reports malformed text as a discarded value; this turns that into an empty optional,
// so callers only have to check the kind.
std::optional<Json> jsonCategoryParse(std::string_view data) {
    Json parsed = platform::parseJson(data);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// The result points into the dictionary, so it holds only while that Json lives unchanged. A
// missing key and a non-object both give nullptr; a key holding null gives a pointer to a null
// value, which the getters then turn down by its kind.
const Json* jsonCategoryValue(const Json& dictionary, std::string_view key) {
    if (!dictionary.is_object()) return nullptr;
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &*it;
}

// A decimal number in the locale's form: sign, digits, one separator and
// digits; nothing else (no grouping, no exponent, no spaces).
std::optional<double> jsonCategoryLocaleNumber(const std::string& text) {
    const char sep = jsonCategoryDecimalSeparator(platform::currentLocale().language);
    std::string plain;
    bool digits = false, separator = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '-' || c == '+') && i == 0) {
            plain += c;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            plain += c;
            digits = true;
        } else if (c == sep && !separator) {
            // The separator becomes '.', the form strtod reads in the default C locale. A second
            // one fails the whole text: in de "1.234,5" is refused at its point, while "-3,5"
            // becomes "-3.5".
            plain += '.';
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    // Refuses "", "-" and a lone separator, which strtod would read as 0. "5," and ",5" pass in
    // de, as 5 and 0.5.
    if (!digits) return std::nullopt;
    return std::strtod(plain.c_str(), nullptr);
}

}  // namespace

// The whole string must match, so "de" gives a comma but "de-AT" gives a point.
char jsonCategoryDecimalSeparator(const std::string& language) {
    static const char* const kCommaLanguages[] = {"de", "fr", "es", "it", "pt", "ru", "nl", "pl", "tr",
                                                  "sv", "da", "nb", "fi", "cs", "uk", "id", "vi"};
    for (const char* l : kCommaLanguages) {
        if (language == l) return ',';
    }
    return '.';
}

std::optional<Json> NSDictionaryJson::newWithJsonData(std::string_view data) {
    auto parsed = jsonCategoryParse(data);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::string NSDictionaryJson::toJsonData(const Json& dictionary) { return dictionary.dump(); }

std::optional<double> NSDictionaryJson::numberValueForKey(const Json& dictionary, std::string_view key) {
    const Json* v = jsonCategoryValue(dictionary, key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return jsonCategoryLocaleNumber(v->get<std::string>());
    return std::nullopt;
}

double NSDictionaryJson::numberValueForKey(const Json& dictionary, std::string_view key, double defaultValue) {
    // The default stands in for a text that is no number as well as for a missing key.
    return numberValueForKey(dictionary, key).value_or(defaultValue);
}

int NSDictionaryJson::intValueForKey(const Json& dictionary, std::string_view key, int defaultValue) {
    auto n = numberValueForKey(dictionary, key);
    // The cast cuts toward zero: 3.9 gives 3 and -3.9 gives -3. A text of several hundred digits
    // reads as infinity, which has no int value, so it takes the default.
    return n && std::isfinite(*n) ? static_cast<int>(*n) : defaultValue;
}

std::int64_t NSDictionaryJson::int64ValueForKey(const Json& dictionary, std::string_view key,
                                                std::int64_t defaultValue) {
    const Json* v = jsonCategoryValue(dictionary, key);
    if (v && v->is_number_integer()) return v->get<std::int64_t>();  // exact beyond 2^53
    auto n = numberValueForKey(dictionary, key);
    return n && std::isfinite(*n) ? static_cast<std::int64_t>(*n) : defaultValue;
}

std::uint64_t NSDictionaryJson::unsignedIntegerForKey(const Json& dictionary, std::string_view key) {
    std::int64_t n = int64ValueForKey(dictionary, key);
    // Without the clamp, -5 would wrap round to 18446744073709551611.
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::int64_t NSDictionaryJson::integerForKey(const Json& dictionary, std::string_view key) {
    return int64ValueForKey(dictionary, key);
}

bool NSDictionaryJson::boolValueForKey(const Json& dictionary, std::string_view key, bool defaultValue) {
    auto n = numberValueForKey(dictionary, key);
    // Any number but zero is true, 0.5 included. The text "YES" is no number, so it gives the
    // default, not true.
    return n ? *n != 0 : defaultValue;
}

double NSDictionaryJson::doubleValueForKey(const Json& dictionary, std::string_view key) {
    return numberValueForKey(dictionary, key, 0.0);
}

float NSDictionaryJson::floatValueForKey(const Json& dictionary, std::string_view key, float defaultValue) {
    auto n = numberValueForKey(dictionary, key);
    return n ? static_cast<float>(*n) : defaultValue;
}

std::optional<double> NSDictionaryJson::dateValueForKey(const Json& dictionary, std::string_view key) {
    // The number is taken as seconds with no change of unit.
    return numberValueForKey(dictionary, key);
}

double NSDictionaryJson::dateValueForKey(const Json& dictionary, std::string_view key, double defaultValue) {
    return numberValueForKey(dictionary, key, defaultValue);
}

std::optional<std::string> NSDictionaryJson::stringValueForKey(const Json& dictionary, std::string_view key) {
    const Json* v = jsonCategoryValue(dictionary, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    // A number's text has a point in each locale, so 1.5 gives "1.5" in de too, where
    // numberValueForKey would not read it back.
    if (v->is_number() || v->is_boolean()) return v->is_boolean() ? (v->get<bool>() ? "1" : "0") : v->dump();
    return std::nullopt;
}

std::string NSDictionaryJson::stringValueForKey(const Json& dictionary, std::string_view key,
                                                const std::string& defaultValue) {
    return stringValueForKey(dictionary, key).value_or(defaultValue);
}

std::optional<Json> NSDictionaryJson::dictionaryValueForKey(const Json& dictionary, std::string_view key) {
    const Json* v = jsonCategoryValue(dictionary, key);
    // The caller gets a copy; changing it leaves the dictionary as it was.
    if (v && v->is_object()) return *v;
    return std::nullopt;
}

std::optional<Json> NSDictionaryJson::arrayValueForKey(const Json& dictionary, std::string_view key) {
    const Json* v = jsonCategoryValue(dictionary, key);
    if (v && v->is_array()) return *v;
    return std::nullopt;
}

// These setters replace an existing value under the key. On a null Json, operator[] first makes it
// an empty object.
void NSMutableDictionaryJson::setInt(Json& d, int value, const std::string& key) { d[key] = value; }
void NSMutableDictionaryJson::setInt64(Json& d, std::int64_t value, const std::string& key) { d[key] = value; }
void NSMutableDictionaryJson::setBool(Json& d, bool value, const std::string& key) { d[key] = value; }
void NSMutableDictionaryJson::setDouble(Json& d, double value, const std::string& key) { d[key] = value; }
// The float is widened to a double, so 0.1f is stored as 0.10000000149011612.
void NSMutableDictionaryJson::setFloat(Json& d, float value, const std::string& key) { d[key] = value; }
void NSMutableDictionaryJson::setDate(Json& d, double seconds, const std::string& key) { d[key] = seconds; }

std::optional<Json> NSArrayJson::newWithJsonData(std::string_view data) {
    auto parsed = jsonCategoryParse(data);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    return parsed;
}

std::string NSArrayJson::toJsonData(const Json& array) { return array.dump(); }

std::optional<Json> NSArrayJson::dictionaryAtIndex(const Json& array, std::size_t index) {
    // The order matters: the index is compared with the size before the element is touched, since
    // a const Json does not check it.
    if (!array.is_array() || index >= array.size() || !array[index].is_object()) return std::nullopt;
    return array[index];
}
