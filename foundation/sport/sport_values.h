#pragma once
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

using Json = nlohmann::json;

// How the sport models read loosely typed answer values: numbers as they
// are, a text by its leading numeric value (0 when it has none), booleans as
// 1 and 0; null, objects and arrays give nothing.
namespace sport_values {

std::optional<double> numberFrom(const Json& value);
// A text as it is, a number as its decimal text; anything else gives nothing.
std::optional<std::string> textFrom(const Json& value);
// The same readings of a field of a dictionary; nothing when the dictionary
// is no object or has no such key.
std::optional<double> numberAt(const Json& dictionary, std::string_view key);
std::optional<std::string> textAt(const Json& dictionary, std::string_view key);
// A number as JSON: a whole value within the exact range of a double becomes
// an integer, so 57.0 is written as 57 by any writer; non-finite values
// become null (no JSON reader accepts them).
Json numberJson(double value);
// The decimal text of a number the way the app writes numbers ("%0.16g").
std::string numberText(double value);

}  // namespace sport_values
