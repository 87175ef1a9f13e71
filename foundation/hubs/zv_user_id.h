#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/json.h"

// A user id as the app keeps it: a whole number within 64 bits. A JSON
// integer, a whole-valued real, or a text made only of decimal digits (with
// an optional leading '-') qualifies; anything else is no id, so an id
// cannot carry outside text into a file name or a query.
inline std::optional<std::int64_t> ZVUserIdFromJson(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.empty()) return std::nullopt;
        std::int64_t out = 0;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, out);
        if (ec != std::errc() || ptr != end) return std::nullopt;
        return out;
    }
    return std::nullopt;
}
