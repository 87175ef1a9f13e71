/*
 * Reads loosely typed JSON answers into C++ values without throwing on a missing key or an
 * unexpected type: the result is then nullopt or a null pointer. One set of functions converts a
 * single value; the overloads taking a key find the value through field and hand it on to them.
 * Numbers held in strings go through readText, where Texts decides whether the whole string must
 * be a number or a leading one is enough. Pointers returned by field, list and object refer into
 * the caller's document and last only as long as it does.
 */
#include "platform/runtime/answer_fields.h"

#include <charconv>
#include <cmath>

#include "platform/runtime/json.h"

namespace platform::answer {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The numeric part of a text: its extent, its value and, when it is a plain
// run of digits, that integer exactly.
struct TextNumber {
    // Always set on success, but rounded for integers past 2^53; exact then holds the true digits.
    double value = 0;
    std::optional<std::int64_t> exact;
};

// Under Texts::Whole, "12.5 km" is rejected; otherwise it reads as 12.5. Trailing blanks are
// trimmed only for Whole, because the other mode ignores whatever follows the number.
std::optional<TextNumber> readText(std::string_view s, Texts texts) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    if (texts == Texts::Whole)
        while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    // from_chars takes no plus sign; a sign before anything but a number is no number.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    const char* begin = s.data();
    const char* end = begin + s.size();
    TextNumber out;
    auto [stop, error] = std::from_chars(begin, end, out.value);
    // from_chars also accepts "inf" and "nan", so the finiteness test is needed to keep them out.
    if (error != std::errc() || stop == begin || !std::isfinite(out.value)) return std::nullopt;
    if (texts == Texts::Whole && stop != end) return std::nullopt;
    std::int64_t whole = 0;
    auto [wholeStop, wholeError] = std::from_chars(begin, end, whole);
    // The integer parse counts only if it stops where the double parse did. For "12.7" it stops at
    // the point and for "1e3" at the e, so exact stays empty; it also does for digits too long for
    // 64 bits.
    if (wholeError == std::errc() && wholeStop == stop) out.exact = whole;
    return out;
}

// Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2. The range test is written as a
// negation so that NaN, which fails both comparisons, is refused before the cast, where it would
// be undefined behaviour.
std::optional<std::int64_t> cut(double d) {
    // Within the 64-bit range: -2^63 is in it, 2^63 the first value past it.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// A JSON integer (signed or unsigned) within the 64-bit signed range.
std::optional<std::int64_t> jsonInteger(const Json& value) {
    // Unsigned values are tested first, because one above INT64_MAX would turn negative if read
    // directly as signed.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return value.get<std::int64_t>();
}

// Folds ASCII letters only, independent of locale. The size check comes first because the loop
// indexes b by a's length.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// A key that is present with a JSON null yields a pointer to that null, not nullptr; the
// converters then turn it into nullopt.
const Json* field(const Json& answer, std::string_view key) {
    if (!answer.is_object()) return nullptr;
    auto it = answer.find(key);
    return it == answer.end() ? nullptr : &*it;
}

std::optional<double> number(const Json& value, Texts texts) {
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (value.is_string()) {
        auto read = readText(value.get_ref<const std::string&>(), texts);
        return read ? std::optional<double>(read->value) : std::nullopt;
    }
    // Booleans count as numbers only in the lenient mode; under Texts::Whole they give nullopt.
    if (value.is_boolean() && texts == Texts::Leading) return value.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<std::int64_t> integer(const Json& value, Texts texts) {
    if (value.is_number_integer()) return jsonInteger(value);
    if (value.is_number_float()) return cut(value.get<double>());
    if (value.is_string()) {
        auto read = readText(value.get_ref<const std::string&>(), texts);
        if (!read) return std::nullopt;
        // Prefers the exact integer so that "9007199254740993" keeps its last digit, which a
        // double would round to 2. Texts such as "12.7" or "1e3" have no exact value and are cut
        // to 12 and 1000.
        return read->exact ? read->exact : cut(read->value);
    }
    if (value.is_boolean() && texts == Texts::Leading) return value.get<bool>() ? 1 : 0;
    return std::nullopt;
}

// Stricter than integer: it never drops a fraction. The JSON number 3.0 gives 3 and 3.5 gives
// nullopt, while the string "3.0" is refused because it is not a plain run of digits.
std::optional<std::int64_t> wholeNumber(const Json& value) {
    if (value.is_number_integer()) return jsonInteger(value);
    if (value.is_number_float()) {
        const double d = value.get<double>();
        constexpr double kExact = 9007199254740992.0;  // 2^53: every whole double below it is exact
        // 2^53 itself is refused too, since 2^53 + 1 rounds to the same double and the two can't
        // be told apart.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= kExact) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
        auto read = readText(value.get_ref<const std::string&>(), Texts::Whole);
        if (read && read->exact) return read->exact;
    }
    return std::nullopt;
}

std::optional<std::string> text(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::string> textOrNumber(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        char buffer[32];
        // Writes the shortest form that reads back as the same double, so 2.50 becomes "2.5" and
        // 2.0 becomes "2". Such a form fits well within 32 characters.
        auto [stop, error] = std::to_chars(buffer, buffer + sizeof buffer, d);
        if (error != std::errc()) return std::nullopt;
        return std::string(buffer, stop);
    }
    return std::nullopt;
}

// An unknown word such as "maybe" gives nullopt rather than false, so callers can tell no answer
// from a negative one. Strings are not trimmed, so " yes" is unknown as well.
std::optional<bool> flag(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        for (const char* yes : {"true", "yes", "1"})
            if (sameIgnoringCase(s, yes)) return true;
        for (const char* no : {"false", "no", "0"})
            if (sameIgnoringCase(s, no)) return false;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> texts(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    // Entries that aren't strings are skipped, so ["a", 1, "b"] gives two texts and positions may
    // shift. An empty array gives an empty vector, which differs from the nullopt for a non-array.
    for (const auto& entry : value)
        if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

const Json* list(const Json& value) { return value.is_array() ? &value : nullptr; }
const Json* object(const Json& value) { return value.is_object() ? &value : nullptr; }

// The parameter texts hides the function of the same name here and in integer below.
std::optional<double> number(const Json& answer, std::string_view key, Texts texts) {
    const Json* v = field(answer, key);
    return v ? number(*v, texts) : std::nullopt;
}
std::optional<std::int64_t> integer(const Json& answer, std::string_view key, Texts texts) {
    const Json* v = field(answer, key);
    return v ? integer(*v, texts) : std::nullopt;
}
std::optional<std::int64_t> wholeNumber(const Json& answer, std::string_view key) {
    const Json* v = field(answer, key);
    return v ? wholeNumber(*v) : std::nullopt;
}
std::optional<std::string> text(const Json& answer, std::string_view key) {
    const Json* v = field(answer, key);
    return v ? text(*v) : std::nullopt;
}
std::optional<std::string> textOrNumber(const Json& answer, std::string_view key) {
    const Json* v = field(answer, key);
    return v ? textOrNumber(*v) : std::nullopt;
}
std::optional<bool> flag(const Json& answer, std::string_view key) {
    const Json* v = field(answer, key);
    return v ? flag(*v) : std::nullopt;
}
std::optional<std::vector<std::string>> texts(const Json& answer, std::string_view key) {
    const Json* v = field(answer, key);
    return v ? texts(*v) : std::nullopt;
}
// Null covers both an absent key and a value of another type; callers can't tell which it was.
const Json* list(const Json& answer, std::string_view key) {
    const Json* v = field(answer, key);
    return v ? list(*v) : nullptr;
}
const Json* object(const Json& answer, std::string_view key) {
    const Json* v = field(answer, key);
    return v ? object(*v) : nullptr;
}

}  // namespace platform::answer
