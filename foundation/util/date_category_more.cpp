/*
 * Describes dates relative to now, shifts them, compares them and takes them apart. Dates are
 * plain seconds, so shifts and elapsed times are simple arithmetic with fixed unit lengths.
 * Questions about days, weeks, months and years go through the current calendar instead, which is
 * fetched anew for each use. The small predicates build on a few shared ones, so a change to the
 * day or week comparison reaches all that call it.
 */
#include <cmath>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/date_category.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"

namespace {

std::string dateMoreText(const char* key) { return platform::Bundle::main().localizedString(key); }

// Fetched per call and not kept, so each operation works with the calendar that is current at that
// moment.
platform::Calendar dateMoreCalendar() { return platform::Calendar::current(); }

// Drops the fraction toward zero for both signs: 150 seconds in minutes give 2, and -150 give -2.
// The before and after counts therefore mirror each other.
std::int64_t dateMoreQuotient(double seconds, double unit) {
    return static_cast<std::int64_t>(std::trunc(seconds / unit));
}

}  // namespace

// The limits rise, so each test only needs its upper bound: 2592000 is 30 days and 31536000 is 365
// days. For example, 7200 seconds fail the first two tests and are shown as 7200 / 3600 = 2 hours.
std::string NSDateCategory::timeIntervalDescription(double date) {
    const double interval = platform::now() - date;
    // A date in the future has a negative interval and also ends here.
    if (interval < 60) return dateMoreText(MSLocalizedKey("NSDateCategory.text1"));
    if (interval < 3600) return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text2")), interval / 60);
    if (interval < 86400) return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text3")), interval / 3600);
    if (interval < 2592000) return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text4")), interval / 86400);
    if (interval < 31536000)
        return platform::DateFormatter::format(date, dateMoreText(MSLocalizedKey("NSDateCategory.text5")));
    return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text6")), interval / 31536000);
}

std::string NSDateCategory::minuteDescription(double date) {
    // Counted from the date to now, so the past is positive: yesterday is 1. Future days are
    // negative, match none of the branches and get the full date.
    const int days = dateMoreCalendar().daysBetween(date, platform::now());
    if (days == 0) return platform::DateFormatter::format(date, "ah:mm");
    if (days == 1)
        return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text7")),
                         platform::DateFormatter::format(date, "ah:mm"));
    // Stops at six days, because a date seven days back has the same weekday name as today and
    // would be ambiguous.
    if (days > 1 && days < 7) return platform::DateFormatter::format(date, "EEEE ah:mm");
    return platform::DateFormatter::format(date, "yyyy-MM-dd ah:mm");
}

// Elapsed time is tested before the calendar day, so at 01:00 a date of 23:00 the evening before
// is shown as 2 hours ago, not as yesterday.
std::string NSDateCategory::formattedDateDescription(double date) {
    const double interval = platform::now() - date;
    const int days = dateMoreCalendar().daysBetween(date, platform::now());
    // The lower bound keeps future dates out of the elapsed-time texts. One later today falls
    // through to the "today" pattern, and one on a later day gets the full date.
    if (interval >= 0 && interval < 60) return dateMoreText(MSLocalizedKey("NSDateCategory.text1"));
    // Rounded down, so 119 seconds count as 1 minute.
    if (interval >= 0 && interval < 3600)
        return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text2")), std::floor(interval / 60));
    if (interval >= 0 && interval < 6 * 3600)
        return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text3")), std::floor(interval / 3600));
    if (days == 0)
        return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text14")),
                         platform::DateFormatter::format(date, "HH:mm"));
    if (days == 1)
        return MSFormatv(dateMoreText(MSLocalizedKey("NSDateCategory.text7")),
                         platform::DateFormatter::format(date, "HH:mm"));
    return platform::DateFormatter::format(date, "yyyy-MM-dd HH:mm");
}

// The shifts from now all pass through the inline add and subtract helpers, which use fixed
// lengths such as 86400 seconds for a day. They keep the time of day of now and do not go to
// midnight.
double NSDateCategory::dateWithDaysFromNow(std::int64_t days) { return dateByAddingDays(platform::now(), days); }
double NSDateCategory::dateWithDaysBeforeNow(std::int64_t days) { return dateBySubtractingDays(platform::now(), days); }
double NSDateCategory::dateTomorrow() { return dateWithDaysFromNow(1); }
double NSDateCategory::dateYesterday() { return dateWithDaysBeforeNow(1); }
double NSDateCategory::dateWithHoursFromNow(std::int64_t hours) { return dateByAddingHours(platform::now(), hours); }
double NSDateCategory::dateWithHoursBeforeNow(std::int64_t hours) {
    return dateBySubtractingHours(platform::now(), hours);
}
double NSDateCategory::dateWithMinutesFromNow(std::int64_t minutes) {
    return dateByAddingMinutes(platform::now(), minutes);
}
double NSDateCategory::dateWithMinutesBeforeNow(std::int64_t minutes) {
    return dateBySubtractingMinutes(platform::now(), minutes);
}

// Compares the whole calendar day, not the distance: 23:59 and 00:01 of the next day differ
// although they are two minutes apart.
bool NSDateCategory::isEqualToDateIgnoringTime(double date, double other) {
    return dateMoreCalendar().isSameDay(date, other);
}
bool NSDateCategory::isToday(double date) { return isEqualToDateIgnoringTime(date, platform::now()); }
bool NSDateCategory::isTomorrow(double date) { return isEqualToDateIgnoringTime(date, dateTomorrow()); }
bool NSDateCategory::isYesterday(double date) { return isEqualToDateIgnoringTime(date, dateYesterday()); }

bool NSDateCategory::isSameWeekAsDate(double date, double other) {
    // Both tests are needed. The week number alone repeats every year, and the distance alone
    // would join a Saturday with the Monday after it. The year is left out on purpose of the rule
    // that late December can share week 1 with 1 January.
    return week(date) == week(other) && std::fabs(date - other) < 604800;
}
bool NSDateCategory::isThisWeek(double date) { return isSameWeekAsDate(date, platform::now()); }
// Moves now by 604800 seconds, which is seven days, and asks for the week around that moment.
bool NSDateCategory::isNextWeek(double date) { return isSameWeekAsDate(date, platform::now() + 604800); }
bool NSDateCategory::isLastWeek(double date) { return isSameWeekAsDate(date, platform::now() - 604800); }

bool NSDateCategory::isSameMonthAsDate(double date, double other) {
    auto a = dateMoreCalendar().parts(date), b = dateMoreCalendar().parts(other);
    // The year takes part, so March of two different years does not match.
    return a.year == b.year && a.month == b.month;
}
bool NSDateCategory::isThisMonth(double date) { return isSameMonthAsDate(date, platform::now()); }
bool NSDateCategory::isSameYearAsDate(double date, double other) { return year(date) == year(other); }
bool NSDateCategory::isThisYear(double date) { return year(date) == year(platform::now()); }
bool NSDateCategory::isNextYear(double date) { return year(date) == year(platform::now()) + 1; }
bool NSDateCategory::isLastYear(double date) { return year(date) == year(platform::now()) - 1; }
bool NSDateCategory::isInFuture(double date) { return date > platform::now(); }
bool NSDateCategory::isInPast(double date) { return date < platform::now(); }

// Relies on the weekday numbering where 1 is Sunday and 7 is Saturday, whichever day the device's
// week starts on.
bool NSDateCategory::isTypicallyWeekend(double date) {
    int w = weekday(date);
    return w == 1 || w == 7;
}

double NSDateCategory::dateAtStartOfDay(double date) { return dateMoreCalendar().startOfDay(date); }

NSDateCategory::Offset NSDateCategory::componentsWithOffsetFromDate(double date, double other) {
    // Truncated to whole seconds once, so that the four parts are cut from the same total and add
    // up to it again.
    auto total = static_cast<std::int64_t>(std::trunc(date - other));
    Offset o;
    o.days = total / 86400;
    // Each remainder removes the larger units first. For 90061 seconds the parts are 1 day, 1
    // hour, 1 minute and 1 second. If the date is the earlier one, the parts are zero or negative,
    // as integer remainders keep the sign of the total.
    o.hours = total % 86400 / 3600;
    o.minutes = total % 3600 / 60;
    o.seconds = total % 60;
    return o;
}

std::int64_t NSDateCategory::minutesAfterDate(double date, double other) { return dateMoreQuotient(date - other, 60); }
std::int64_t NSDateCategory::minutesBeforeDate(double date, double other) { return dateMoreQuotient(other - date, 60); }
std::int64_t NSDateCategory::hoursBeforeDate(double date, double other) { return dateMoreQuotient(other - date, 3600); }
std::int64_t NSDateCategory::daysAfterDate(double date, double other) { return dateMoreQuotient(date - other, 86400); }
std::int64_t NSDateCategory::daysBeforeDate(double date, double other) { return dateMoreQuotient(other - date, 86400); }

// Counts calendar days, unlike daysAfterDate and daysBeforeDate, which count full spans of 86400
// seconds. From 23:00 to 01:00 the next day the distance is 1, while those two give 0.
std::int64_t NSDateCategory::distanceInDaysToDate(double date, double other) {
    return dateMoreCalendar().daysBetween(date, other);
}

// Adding half an hour before dropping the minutes rounds to the closest hour: 10:29 gives 10,
// 10:30 gives 11 and 23:45 gives 0.
int NSDateCategory::nearestHour() { return hour(platform::now() + 1800); }
int NSDateCategory::hour(double date) { return dateMoreCalendar().parts(date).hour; }
int NSDateCategory::minute(double date) { return dateMoreCalendar().parts(date).minute; }
int NSDateCategory::seconds(double date) { return dateMoreCalendar().parts(date).second; }
int NSDateCategory::day(double date) { return dateMoreCalendar().parts(date).day; }
int NSDateCategory::month(double date) { return dateMoreCalendar().parts(date).month; }
int NSDateCategory::year(double date) { return dateMoreCalendar().parts(date).year; }
int NSDateCategory::weekday(double date) { return dateMoreCalendar().weekday(date); }
// Days 1 to 7 are the first of their weekday and 8 to 14 the second. Day 15 gives 14 / 7 + 1 = 3.
// Without the subtraction day 7 would already count as second.
int NSDateCategory::nthWeekday(double date) { return (day(date) - 1) / 7 + 1; }

int NSDateCategory::week(double date) {
    platform::Calendar c = dateMoreCalendar();
    const int y = c.parts(date).year;
    // Weeks are compared by their first day, so any two dates of one week give the same value
    // here.
    const double thisWeek = c.startOfWeek(date);
    // The last days of December may already sit in the week of 1 January.
    if (thisWeek == c.startOfWeek(c.date(y + 1, 1, 1))) return 1;
    // If 1 January is a Wednesday and weeks start on Sunday, week 1 starts on 29 December. The
    // week of 10 January starts on the 5th, seven days later, which gives 7 / 7 + 1 = 2.
    return c.daysBetween(c.startOfWeek(c.date(y, 1, 1)), thisWeek) / 7 + 1;
}
