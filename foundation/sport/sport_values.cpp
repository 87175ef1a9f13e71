#include "foundation/sport/sport_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/json.h"

namespace sport_values {

std::optional<double> numberFrom(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        const char* begin = s.c_str();
        char* end = nullptr;
        double d = std::strtod(begin, &end);
        if (end == begin || !std::isfinite(d)) return 0.0;
        return d;
    }
    return std::nullopt;
}

std::optional<std::string> textFrom(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) return numberText(value.get<double>());
    if (value.is_boolean()) return std::string(value.get<bool>() ? "1" : "0");
    return std::nullopt;
}

Json numberJson(double value) {
    if (!std::isfinite(value)) return nullptr;
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (value == std::trunc(value) && std::fabs(value) <= kExact) return static_cast<long long>(value);
    return value;
}

std::string numberText(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%0.16g", value);
    return buf;
}

}  // namespace sport_values
