/*
 * Builds the time labels of chats and converts time stamps that may be in seconds or milliseconds.
 * A raw stamp is first brought to seconds, then the distance in calendar days picks a pattern, and
 * the date is formatted with it.
 */
#include "foundation/util/date_category.h"

#include <cmath>

#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"

namespace {

std::string mainBundleText(const char* key) { return platform::Bundle::main().localizedString(key); }

// Pattern of a date on a 12-hour clock, by the hour of its own day.
std::string twelveHourPattern(int hour) {
    // The upper bounds are inclusive and tested in rising order: 6 takes the first pattern, 7 the
    // second, 12 the third and 18 the last.
    if (hour <= 6) return mainBundleText(MSLocalizedKey("NSDateCategory.text9"));
    if (hour <= 11) return mainBundleText(MSLocalizedKey("NSDateCategory.text10"));
    if (hour <= 17) return mainBundleText(MSLocalizedKey("NSDateCategory.text11"));
    return mainBundleText(MSLocalizedKey("NSDateCategory.text12"));
}

}  // namespace

std::string NSDateCategory::formattedTime(double date) {
    platform::Calendar calendar = platform::Calendar::current();
    // Calendar days, not hours from midnight: 23:30 yesterday is yesterday,
    // and 00:30 tomorrow is not today.
    int days = calendar.daysBetween(platform::now(), date);
    bool twelveHour = !platform::uses24HourClock();

    std::string pattern;
    if (days == 0) {
        pattern = twelveHour ? twelveHourPattern(calendar.hourOfDay(date)) : std::string("HH:mm");
    } else if (days == -1) {
        pattern = mainBundleText(twelveHour ? MSLocalizedKey("NSDateCategory.text13")
                                            : MSLocalizedKey("NSDateCategory.text8"));
    } else {
        pattern = "yyyy-MM-dd";
    }
    return platform::DateFormatter::format(date, pattern);
}

std::string NSDateCategory::formattedTimeFromTimeInterval(std::int64_t timeInterval) {
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(timeInterval)));
}

double NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double timeInterval) {
    // 1450000000000 becomes 1450000000, while 1450000000 is returned unchanged.
    return timeInterval > 140000000000.0 ? timeInterval / 1000.0 : timeInterval;
}

std::int64_t NSDateCategory::hoursAfterDate(double receiver, double date) {
    // 7199 seconds give 1 and -5400 seconds give -1.
    return static_cast<std::int64_t>(std::trunc((receiver - date) / 3600.0));
}
