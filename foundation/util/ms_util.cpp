/*
 * Orders JSON values, converts times, formats the zone offset and turns speeds into track colours.
 * The JSON sortArray feeds the template overload in the header, whose comparisons come back to
 * compareValues here. A drawn speed goes through pathColorIndex into the table of
 * generatePathColors, which is the one state kept between calls. Clock, zone and locale are read
 * from the platform at each call.
 */
#include "foundation/util/ms_util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/location/location.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"

namespace {

// Values of different kinds are ordered by this rank alone: null, then booleans and numbers, then
// strings, then arrays and objects. So 99 sorts before "1".
int rank(const Json& v) {
    if (v.is_null()) return 0;
    if (v.is_boolean() || v.is_number()) return 1;
    if (v.is_string()) return 2;
    return 3;
}

}  // namespace

int MSUtil::compareValues(const Json& a, const Json& b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 1) {
        if (a.is_number_integer() && b.is_number_integer()) {
            // Exact: ids beyond 2^53 must not tie.
            auto wide = [](const Json& v) {
                // 128 bits hold both the full unsigned and the full signed 64-bit range, so -1
                // stays below the largest unsigned id.
                return v.is_number_unsigned() ? static_cast<__int128>(v.get<std::uint64_t>())
                                              : static_cast<__int128>(v.get<std::int64_t>());
            };
            auto x = wide(a), y = wide(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        // Booleans count as 1 and 0 and so tie with those numbers.
        double x = a.is_boolean() ? (a.get<bool>() ? 1 : 0) : a.get<double>();
        double y = b.is_boolean() ? (b.get<bool>() ? 1 : 0) : b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ra == 2) {
        // Compares bytes, which for UTF-8 gives code point order.
        int c = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Two nulls, or any two arrays or objects, tie; the stable sort then keeps their order.
    return 0;
}

Json MSUtil::sortArray(const Json& list, const std::string& field, bool isAsc) {
    if (!list.is_array()) return Json::array();
    std::vector<Json> items(list.begin(), list.end());
    auto sorted = sortArray(
        std::move(items),
        [&field](const Json& o) -> Json {
            // Elements that are not objects get a null key, like objects lacking the field: first
            // when ascending, last when descending.
            if (!o.is_object()) return nullptr;
            auto it = o.find(field);
            return it == o.end() ? Json() : *it;
        },
        isAsc);
    return Json(std::move(sorted));
}

double MSUtil::timestampToDate(std::optional<double> milliseconds) {
    return milliseconds ? *milliseconds / 1000.0 : platform::now();
}

std::int64_t MSUtil::dateToTimestampForUnix(std::optional<double> date) {
    // Truncation is toward zero, so -1.5 gives -1.
    return date ? static_cast<std::int64_t>(std::trunc(*date)) : 0;
}

int MSUtil::getHourOffset() { return platform::currentTimeZone().secondsFromGMT(platform::now()) / 3600; }

std::string MSUtil::getHourOffsetStr() {
    // Whole hours as "+8", "0", "-5"; a zone off the hour keeps its minutes
    // ("+5:45", "-3:30"), so the server's days begin at the device's midnight.
    const int seconds = platform::currentTimeZone().secondsFromGMT(platform::now());
    const int minutes = std::abs(seconds) / 60;
    const int hours = minutes / 60, rest = minutes % 60;
    // The sign follows the whole minutes, so an offset under a minute prints "0", while -1800
    // seconds gives "-0:30".
    std::string text = seconds < 0 && minutes > 0 ? "-" : (minutes > 0 ? "+" : "");
    text += std::to_string(hours);
    if (rest != 0) {
        char part[8];
        std::snprintf(part, sizeof part, ":%02d", rest);
        text += part;
    }
    return text;
}

std::optional<std::string> MSUtil::getLocaleCode() {
    std::string region = platform::currentLocale().region;
    if (region.empty()) return std::nullopt;
    return region;
}

double MSUtil::getSpeedByLoc(const platform::location::Location& a, const platform::location::Location& b) {
    // The absolute value makes the order of the fixes irrelevant; a zero span returns early to
    // avoid dividing by it.
    double t = std::fabs(b.timestamp - a.timestamp);
    if (t == 0) return 0;
    return b.distanceFrom(a) / t;
}

double MSUtil::getAvgSpeed(const std::vector<double>& speeds) {
    if (speeds.empty()) return 0;
    // With 7 values first is 1 and the last six count; with 6 it is 0 and all count.
    size_t first = speeds.size() >= 7 ? speeds.size() - 6 : 0;
    double sum = 0;
    for (size_t i = first; i < speeds.size(); ++i) sum += static_cast<float>(speeds[i]);
    return sum / static_cast<double>(speeds.size() - first);
}

const std::array<platform::Color, MSUtil::kPathColorCount>& MSUtil::generatePathColors() {
    // Built once, on the first call; the returned reference stays valid for later calls.
    static const std::array<platform::Color, kPathColorCount> colors = [] {
        std::array<platform::Color, kPathColorCount> c{};
        // Red to yellow: green rises in steps of 8/255, the last entry full.
        for (int i = 0; i < 32; ++i) c[i] = platform::Color::rgb(1, (8 * i) / 255.0, 0);
        c[32] = platform::Color::rgb(1, 1, 0);
        // Yellow to green: red falls from 247/255 in the same steps.
        for (int i = 33; i < 64; ++i) c[i] = platform::Color::rgb((255 - 8 * (i - 32)) / 255.0, 1, 0);
        c[64] = platform::Color::rgb(0, 1, 0);
        return c;
    }();
    return colors;
}

int MSUtil::pathColorIndex(double speed) {
    // 20 m/s spans 64 steps: 10 gives 32, yellow, and 9.9 gives 31.68, cut to 31. The bounds are
    // checked before the cast, which is undefined for NaN or values beyond int.
    double scaled = speed * 64 / 20;
    if (!(scaled > 0)) return 0;  // also NaN
    if (scaled >= 64) return 64;
    return static_cast<int>(scaled);
}

platform::Color MSUtil::getPathColorByLowSpeed(double /*lowSpeed*/, double currentSpeed, double /*highSpeed*/) {
    return generatePathColors()[pathColorIndex(currentSpeed)];
}

std::vector<std::string> MSUtil::componentsSeparatedByComma(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        // For "a,,b" start moves 0, 2, 3. After a trailing comma start equals the length, which
        // substr accepts, giving a last "".
        size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}
