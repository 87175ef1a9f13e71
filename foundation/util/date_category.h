#pragma once
#include <cstdint>
#include <string>

// Date additions of the chat and inbox screens. Dates are seconds since 1970.
class NSDateCategory {
public:
    // The chat time label of `date`, measured in calendar days against today
    // in the device's zone: today "HH:mm" (on a 12-hour clock the pattern of
    // its part of the day), yesterday the "yesterday" pattern, any other day
    // "yyyy-MM-dd". Patterns come from the main bundle's tables, so they
    // follow the phone's language.
    static std::string formattedTime(double date);
    // formattedTime of a second or millisecond time stamp.
    static std::string formattedTimeFromTimeInterval(std::int64_t timeInterval);
    // Values above 140,000,000,000 are milliseconds, others seconds.
    static double dateWithTimeIntervalInMilliSecondSince1970(double timeInterval);
    // Whole hours from `date` to `receiver`, truncated toward zero.
    static std::int64_t hoursAfterDate(double receiver, double date);

    // Additions no screen calls. Instance operations take the receiver first;
    // components are read in the current calendar and zone.
    struct Offset {
        std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0;
        bool operator==(const Offset&) const = default;
    };
    // "just now", minutes, hours, days (under 30), the date (under 365 days),
    // years: the elapsed time before now in the phone's language.
    static std::string timeIntervalDescription(double date);
    // "ah:mm" today, "yesterday ah:mm", "EEEE ah:mm" within six days, else
    // "yyyy-MM-dd ah:mm".
    static std::string minuteDescription(double date);
    // Minutes and hours ago under 6 hours, "today HH:mm", "yesterday HH:mm",
    // else "yyyy-MM-dd HH:mm".
    static std::string formattedDateDescription(double date);
    static double timeIntervalSince1970InMilliSecond(double date) { return date * 1000.0; }

    static double dateWithDaysFromNow(std::int64_t days);
    static double dateWithDaysBeforeNow(std::int64_t days);
    static double dateTomorrow();
    static double dateYesterday();
    static double dateWithHoursFromNow(std::int64_t hours);
    static double dateWithHoursBeforeNow(std::int64_t hours);
    static double dateWithMinutesFromNow(std::int64_t minutes);
    static double dateWithMinutesBeforeNow(std::int64_t minutes);
    static double dateByAddingDays(double date, std::int64_t days) { return date + 86400.0 * days; }
    static double dateBySubtractingDays(double date, std::int64_t days) { return date - 86400.0 * days; }
    static double dateByAddingHours(double date, std::int64_t hours) { return date + 3600.0 * hours; }
    static double dateBySubtractingHours(double date, std::int64_t hours) { return date - 3600.0 * hours; }
    static double dateByAddingMinutes(double date, std::int64_t minutes) { return date + 60.0 * minutes; }
    static double dateBySubtractingMinutes(double date, std::int64_t minutes) { return date - 60.0 * minutes; }

    static bool isEqualToDateIgnoringTime(double date, double other);
    static bool isToday(double date);
    static bool isTomorrow(double date);
    static bool isYesterday(double date);
    // Same week of the year and less than a week apart.
    static bool isSameWeekAsDate(double date, double other);
    static bool isThisWeek(double date);
    static bool isNextWeek(double date);
    static bool isLastWeek(double date);
    static bool isSameMonthAsDate(double date, double other);
    static bool isThisMonth(double date);
    static bool isSameYearAsDate(double date, double other);
    static bool isThisYear(double date);
    static bool isNextYear(double date);
    static bool isLastYear(double date);
    static bool isEarlierThanDate(double date, double other) { return date < other; }
    static bool isLaterThanDate(double date, double other) { return date > other; }
    static bool isInFuture(double date);
    static bool isInPast(double date);
    static bool isTypicallyWeekend(double date);  // Sunday or Saturday
    static bool isTypicallyWorkday(double date) { return !isTypicallyWeekend(date); }
    static double dateAtStartOfDay(double date);
    // The whole days, hours, minutes and seconds from `other` to `date`.
    static Offset componentsWithOffsetFromDate(double date, double other);
    static std::int64_t minutesAfterDate(double date, double other);
    static std::int64_t minutesBeforeDate(double date, double other);
    static std::int64_t hoursBeforeDate(double date, double other);
    static std::int64_t daysAfterDate(double date, double other);
    static std::int64_t daysBeforeDate(double date, double other);
    // Calendar days from `date` to `other`.
    static std::int64_t distanceInDaysToDate(double date, double other);
    // The hour of now plus 30 minutes.
    static int nearestHour();
    static int hour(double date);
    static int minute(double date);
    static int seconds(double date);
    static int day(double date);
    static int month(double date);
    // Week of the year (1 for the week holding 1 January), counted from the
    // device's first weekday.
    static int week(double date);
    static int weekday(double date);     // 1 Sunday ... 7 Saturday
    static int nthWeekday(double date);  // 1 for the month's first such weekday
    static int year(double date);
};
