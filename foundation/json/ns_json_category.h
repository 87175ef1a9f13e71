#pragma once
// The (Json) additions of dictionaries and arrays of the older kit: parsing
// and writing with the platform's JSON reader and writer, typed getters that
// read texts as numbers in the current locale, and typed setters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/json.h"

class NSDictionaryJson {
public:
    // The parsed data when it is a JSON object, else nothing.
    static std::optional<Json> newWithJsonData(std::string_view data);
    static std::optional<Json> newWithJsonString(std::string_view text) { return newWithJsonData(text); }
    // The platform writer's text (compact; booleans as true and false).
    static std::string toJsonData(const Json& dictionary);
    static std::string toJsonString(const Json& dictionary) { return toJsonData(dictionary); }

    // A number as it is; a text read as a number of the current locale
    // ("3,5" in de, "3.5" in en); anything else nothing.
    static std::optional<double> numberValueForKey(const Json& dictionary, std::string_view key);
    static double numberValueForKey(const Json& dictionary, std::string_view key, double defaultValue);
    static int intValueForKey(const Json& dictionary, std::string_view key, int defaultValue = 0);
    static std::int64_t int64ValueForKey(const Json& dictionary, std::string_view key, std::int64_t defaultValue = 0);
    static std::uint64_t unsignedIntegerForKey(const Json& dictionary, std::string_view key);
    static std::int64_t integerForKey(const Json& dictionary, std::string_view key);
    static bool boolValueForKey(const Json& dictionary, std::string_view key, bool defaultValue = false);
    static double doubleValueForKey(const Json& dictionary, std::string_view key);
    static float floatValueForKey(const Json& dictionary, std::string_view key, float defaultValue = 0);
    // Seconds since 1970.
    static std::optional<double> dateValueForKey(const Json& dictionary, std::string_view key);
    static double dateValueForKey(const Json& dictionary, std::string_view key, double defaultValue);
    // A text as it is, a number as its decimal text.
    static std::optional<std::string> stringValueForKey(const Json& dictionary, std::string_view key);
    static std::string stringValueForKey(const Json& dictionary, std::string_view key, const std::string& defaultValue);
    // The value when it is of that kind.
    static std::optional<Json> dictionaryValueForKey(const Json& dictionary, std::string_view key);
    static std::optional<Json> arrayValueForKey(const Json& dictionary, std::string_view key);
};

class NSMutableDictionaryJson {
public:
    static void setInt(Json& dictionary, int value, const std::string& key);
    static void setInt64(Json& dictionary, std::int64_t value, const std::string& key);
    static void setBool(Json& dictionary, bool value, const std::string& key);
    static void setDouble(Json& dictionary, double value, const std::string& key);
    static void setFloat(Json& dictionary, float value, const std::string& key);
    // Seconds since 1970 as a double.
    static void setDate(Json& dictionary, double seconds, const std::string& key);
};

class NSArrayJson {
public:
    // The parsed data when it is a JSON array, else nothing.
    static std::optional<Json> newWithJsonData(std::string_view data);
    static std::optional<Json> newWithJsonString(std::string_view text) { return newWithJsonData(text); }
    static std::string toJsonData(const Json& array);
    static std::string toJsonString(const Json& array) { return toJsonData(array); }
    // The element when the index is in range and it is a dictionary.
    static std::optional<Json> dictionaryAtIndex(const Json& array, std::size_t index);
};

// The decimal separator of a locale's numbers ("," for de, fr, ru, ...).
char jsonCategoryDecimalSeparator(const std::string& language);
