#pragma once
// Reading the fields of answers and other loosely typed dictionaries (server
// answers, peers' payloads, archived objects): one set of rules for the whole
// app. Servers send numbers as JSON numbers or as numeric texts, so both read
// as a number; a value of another kind, a missing key and a dictionary that is
// no object read as nothing, never as a guessed 0.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/json_fwd.h"

namespace platform::answer {

// How a text is read where a number is wanted.
enum class Texts {
    Whole,    // the whole text is one number ("12.5", " 7"); "12 km" and "" read as nothing
    Leading,  // its leading number, as the platform reads a text ("12.5 km" gives 12.5; "km" nothing)
};

// The value of `key` in `answer`; nullptr when `answer` is no object or has no
// such key (a JSON null is a value).
const Json* field(const Json& answer, std::string_view key);

// A finite number. Booleans read as 1 and 0 only with Texts::Leading, the
// platform's reading of a value.
std::optional<double> number(const Json& value, Texts texts = Texts::Whole);
// A whole number: JSON integers exactly, other numbers cut toward zero, texts
// of digits exactly ("9007199254740993") and other numeric texts cut; a value
// beyond the 64-bit range reads as nothing.
std::optional<std::int64_t> integer(const Json& value, Texts texts = Texts::Whole);
// A whole number only, where a fraction is an error rather than something to
// cut (amounts, ids): a JSON integer, a number without fraction below 2^53
// (where doubles stop being exact), a text that is a signed run of digits.
std::optional<std::int64_t> wholeNumber(const Json& value);
// A JSON text only.
std::optional<std::string> text(const Json& value);
// A text as it is, an integer in decimal, another number in its shortest
// form ("1.5", 3.0 gives "3"); anything else nothing.
std::optional<std::string> textOrNumber(const Json& value);
// A boolean; a number (non-zero is true); the texts "true"/"yes"/"1" and
// "false"/"no"/"0" in any case. Anything else reads as nothing.
std::optional<bool> flag(const Json& value);
// The texts of a list, its entries of other kinds left out; nothing for a
// value that is no list.
std::optional<std::vector<std::string>> texts(const Json& value);
// The value itself when it is an array (list) or an object; else nullptr.
const Json* list(const Json& value);
const Json* object(const Json& value);

// The same readers on a field of `answer`.
std::optional<double> number(const Json& answer, std::string_view key, Texts texts = Texts::Whole);
std::optional<std::int64_t> integer(const Json& answer, std::string_view key, Texts texts = Texts::Whole);
std::optional<std::int64_t> wholeNumber(const Json& answer, std::string_view key);
std::optional<std::string> text(const Json& answer, std::string_view key);
std::optional<std::string> textOrNumber(const Json& answer, std::string_view key);
std::optional<bool> flag(const Json& answer, std::string_view key);
std::optional<std::vector<std::string>> texts(const Json& answer, std::string_view key);
const Json* list(const Json& answer, std::string_view key);
const Json* object(const Json& answer, std::string_view key);

}  // namespace platform::answer
