/*
 * Turns loosely typed JSON values into optional numbers and texts, and doubles back into JSON or
 * decimal text. The dictionary readers look up the field first and hand it to the plain readers,
 * so a missing key and an unreadable value both end as nullopt.
 */
#include "foundation/sport/sport_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"

namespace answer = platform::answer;

namespace sport_values {

std::optional<double> numberFrom(const Json& value) {
    // A text without a leading number is 0, as the platform reads it.
    if (value.is_string()) return answer::number(value, answer::Texts::Leading).value_or(0.0);
    return answer::number(value, answer::Texts::Leading);
}

std::optional<std::string> textFrom(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Integers keep all their digits this way; numberText() would cut them to 16.
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) return numberText(value.get<double>());
    if (value.is_boolean()) return std::string(value.get<bool>() ? "1" : "0");
    return std::nullopt;
}

std::optional<double> numberAt(const Json& dictionary, std::string_view key) {
    const Json* value = answer::field(dictionary, key);
    return value ? numberFrom(*value) : std::nullopt;
}

std::optional<std::string> textAt(const Json& dictionary, std::string_view key) {
    const Json* value = answer::field(dictionary, key);
    return value ? textFrom(*value) : std::nullopt;
}

Json numberJson(double value) {
    if (!std::isfinite(value)) return nullptr;
    constexpr double kExact = 9007199254740992.0;  // 2^53
    // The bound also keeps the cast within long long: 57.0 becomes 57, while 1e300 stays a double.
    if (value == std::trunc(value) && std::fabs(value) <= kExact) return static_cast<long long>(value);
    return value;
}

std::string numberText(double value) {
    char buf[40];
    // Sixteen significant digits hide rounding noise: 0.1 + 0.2 gives 0.3.
    std::snprintf(buf, sizeof buf, "%0.16g", value);
    return buf;
}

}  // namespace sport_values
