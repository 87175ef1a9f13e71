/*
 * Turns times into hour, five-minute-slot and English month-day values, and spans of seconds into
 * a count with a localised unit. The formatting methods share one wrapper around the platform
 * formatter and read numbers back out of its text. A begin and end time are reduced to their
 * difference, which is split into a count and a unit key before the unit is looked up. The
 * countdown works apart from that path, with its own rounding, and leaves its result in the
 * object's fields.
 */
#include <cmath>
#include <cstdlib>

#include "foundation/lang/ms_localizable.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"

namespace {

constexpr const char* kSpanMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};

std::string spanFormat(double t, const char* pattern) { return platform::DateFormatter::format(t, pattern); }

struct SpanParts {
    long long count;
    const char* unitKey;
};

// Whole units of a span counted from span + 1 s, as the countdowns show them.
SpanParts spanParts(double span) {
    const double t = span + 1;
    // Each limit is one second short of the unit because the count uses span + 1: 3598 s gives
    // 3599 / 60 = 59 minutes, and 3599 s gives 3600 / 3600 = 1 hour.
    if (span < 3599) return {static_cast<long long>(t / 60), MSLocalizedKey("datetime.minute.text")};
    if (span < 86399) return {static_cast<long long>(t / 3600), MSLocalizedKey("datetime.hour.text")};
    return {static_cast<long long>(t / 86400), MSLocalizedKey("datetime.day.text")};
}

}  // namespace

std::string TimeConversion::conversionEnWithSecond(double seconds) {
    int month = std::atoi(spanFormat(seconds, "M").c_str());
    // A month outside 1 to 12 must not index the table; the result is then the day alone.
    std::string name = month >= 1 && month <= 12 ? kSpanMonthNames[month - 1] : "";
    return name + spanFormat(seconds, "dd");
}

// atoi stops at the colon, so "14:37" gives 14.
int TimeConversion::getHourNumWithSecond(double seconds) { return std::atoi(spanFormat(seconds, "HH:mm").c_str()); }

std::string TimeConversion::getFullDateWithSecond(double seconds) { return spanFormat(seconds, "yyyy-MM-dd HH:mm"); }

int TimeConversion::getDaySeqWithSecond(double seconds) {
    std::string hm = spanFormat(seconds, "HH:mm");
    int hour = std::atoi(hm.c_str());
    int minute = std::atoi(hm.c_str() + hm.find(':') + 1);
    // "14:37" gives 14 * 12 + 37 / 5 + 1 = 168 + 7 + 1 = 176; the final 1 makes the slots start at
    // 1.
    return hour * 12 + minute / 5 + 1;
}

std::optional<std::string> TimeConversion::timeLengthWithBeginTime(double beginTime, double endTime) {
    return timeLengthWithTimelength(endTime - beginTime);
}

std::optional<std::string> TimeConversion::timeLengthWithTimelength(double timeLength) {
    // A span of exactly -1 s still passes and counts as 0 minutes.
    if (timeLength < -1) return std::nullopt;
    SpanParts p = spanParts(timeLength);
    std::string unit = MSLocalizedString(p.unitKey);
    if (p.count >= 100 && p.unitKey == std::string("datetime.day.text")) return "99+" + unit;
    return std::to_string(p.count) + unit;
}

void TimeConversion::dhmWithDeadlineTime(double deadlineTime, double beginTime, double endTime) {
    // The clock is read once, so every comparison below uses the same instant.
    const double now = platform::now();
    timeNum.clear();
    timeUnit.clear();
    activityStatus.clear();
    const double left = deadlineTime - now;
    if (left > 0) {
        type = 0;
        // Rounds down without the extra second of spanParts: 90000 s left is 1 day, and 59 s left
        // is 0 minutes.
        long long days = static_cast<long long>(left / 86400);
        if (days >= 1) {
            timeNum = days > 99 ? "99+" : std::to_string(days);
            timeUnit = MSLocalizedString(MSLocalizedKey("datetime.day.text"));
        } else if (left >= 3600) {
            timeNum = std::to_string(static_cast<long long>(left / 3600));
            timeUnit = MSLocalizedString(MSLocalizedKey("datetime.hour.text"));
        } else {
            timeNum = std::to_string(static_cast<long long>(left / 60));
            timeUnit = MSLocalizedString(MSLocalizedKey("datetime.minute.text"));
        }
        return;
    }
    // Reached from the deadline itself onwards, as zero seconds left no longer counts as
    // remaining.
    if (now < beginTime) {
        type = 1;
        activityStatus = MSLocalizedString(MSLocalizedKey("activity.status.signupover.text"));
    } else if (now <= endTime) {
        type = 2;
        activityStatus = MSLocalizedString(MSLocalizedKey("activity.status.ing.text"));
    } else {
        type = 3;
        activityStatus = MSLocalizedString(MSLocalizedKey("activity.status.end.text"));
    }
}
