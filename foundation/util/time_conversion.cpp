/*
 * Turns seconds since 1970 into the date and time texts of lists, inboxes and day keys. Fixed
 * numeric patterns go straight to the platform formatter, while localised ones pass through a
 * formatter that speaks the app's language. The static functions set up their formatting anew at
 * each call. DayTexts builds its three formatters once and remembers the last day's text in each,
 * so a long list is cheaper to label; its results must match the static functions.
 */
#include "foundation/util/time_conversion.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/object_model.h"

namespace {

std::string format(double t, const std::string& pattern) { return platform::DateFormatter::format(t, pattern); }

// Localised patterns are formatted with the app's language, so that month
// names match the texts around them whatever the phone's language is.
platform::DateFormatter appLanguageFormatter(const std::string& patternKey) {
    std::string pattern = MSLocalizedString(patternKey);
    platform::Locale locale = platform::currentLocale();
    platform::Locale app = platform::Locale::fromIdentifier(MSLocalizable::shared().language());
    // Only language and script are replaced; the rest of the phone's locale stays. If the app's
    // language yields no usable tag, the phone's locale is used whole.
    if (!app.language.empty()) {
        locale.language = app.language;
        locale.script = app.script;
    }
    return platform::DateFormatter(pattern, locale, platform::currentTimeZone());
}

std::string formatInAppLanguage(double t, const std::string& patternKey) {
    return appLanguageFormatter(patternKey).format(t);
}

struct Period {
    int fromHour;
    const char* key;
};

// Upper bounds are the next row's start; the shown hour is on a 12-hour dial.
constexpr Period kPeriods[] = {
    {0, MSLocalizedKey("datetime.beforeDawn.text")}, {7, MSLocalizedKey("datetime.forenoon.text")},
    {12, MSLocalizedKey("datetime.noon.text")},      {13, MSLocalizedKey("datetime.afternoon.text")},
    {19, MSLocalizedKey("datetime.dusk.text")},      {20, MSLocalizedKey("datetime.night.text")},
    {23, MSLocalizedKey("datetime.lateNight.text")},
};

}  // namespace

double TimeConversion::secondsValue(const Json& seconds) { return platform::numberValue(seconds); }

std::string TimeConversion::getDayIdWithSecond(double seconds) { return format(seconds, "yyyy-MM-dd"); }

std::string TimeConversion::stringFromDate(double date) { return format(date, "yyyy-MM-dd"); }

// Reads the date digits as one decimal number, 2025-12-31 becoming 20251231, so that comparing
// numbers compares dates.
std::int64_t TimeConversion::getDayNumWithSecond(double seconds) {
    return std::strtoll(format(seconds, "yyyyMMdd").c_str(), nullptr, 10);
}

std::int64_t TimeConversion::numberFromDate(double date) { return getDayNumWithSecond(date); }

// The fraction is cut toward zero, so -0.5 counts as 0. DayTexts::month has to do the same or the
// two would disagree.
std::string TimeConversion::getMonthWithSecond(double seconds) {
    return formatInAppLanguage(std::trunc(seconds), MSLocalizedKey("datetime.month.format"));
}

std::string TimeConversion::getMonthDayWithSecond(double seconds) {
    return formatInAppLanguage(seconds, MSLocalizedKey("datetime.monthDay.format"));
}

std::string TimeConversion::monthPointDayWithDate(double date) { return format(date, "MM.dd"); }

std::string TimeConversion::getyyyyMMddHHmmWithDate(double date) { return format(date, "yyyy-MM-dd HH:mm"); }

std::string TimeConversion::conversionWithSecond(double seconds) {
    // The full date is compared, year included, so the same day of another year isn't taken for
    // today.
    if (getDayIdWithSecond(seconds) == getDayIdWithSecond(platform::now())) return format(seconds, "HH:mm");
    return format(seconds, "MM-dd HH:mm");
}

std::string TimeConversion::getDayTimeWithSecond(double seconds) {
    // The hour is taken from formatted text, which puts it in the same local time as the minutes.
    std::string hm = format(seconds, "HH:mm");
    auto colon = hm.find(':');
    int hour = std::atoi(hm.substr(0, colon).c_str());
    std::string minutes = colon == std::string::npos ? std::string() : hm.substr(colon + 1);

    const Period* period = &kPeriods[0];
    // Rows ascend by start hour and the last one reached wins: hour 19 passes 0, 7, 12 and 13 and
    // ends on dusk. The table must stay sorted.
    for (const auto& p : kPeriods) {
        if (hour >= p.fromHour) period = &p;
    }
    int shown = hour > 12 ? hour - 12 : hour;
    return MSLocalizedString(period->key) + std::to_string(shown) + ":" + minutes;
}

// Language, locale and zone are fixed here; after any of them changes, a new DayTexts is needed.
TimeConversion::DayTexts::DayTexts()
    : month_(appLanguageFormatter(MSLocalizedKey("datetime.month.format"))),
      monthDay_(appLanguageFormatter(MSLocalizedKey("datetime.monthDay.format"))),
      dayId_(platform::DateFormatter("yyyy-MM-dd", platform::currentLocale(), platform::currentTimeZone())) {}

namespace {

// Whether a date pattern reads only the local date (year, month, day, day of
// the year, weekday): then an instant gives the text of its local day.
bool dayTextsDateOnly(const std::string& pattern) {
    for (const char c : pattern) {
        // Separators are skipped, and in the default C locale so are the bytes of characters like
        // 年. The cast matters because isalpha is undefined for negative char values.
        if (!std::isalpha(static_cast<unsigned char>(c))) continue;
        // A letter outside the set, such as H, turns the memory off, which costs speed but not
        // correctness.
        if (std::string_view("yuMLdDEce").find(c) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

// The pattern is read from the member since f has been moved from, so formatter must be declared
// ahead of dateOnly.
TimeConversion::DayTexts::Texts::Texts(platform::DateFormatter f)
    : formatter(std::move(f)), dateOnly(dayTextsDateOnly(formatter.pattern)) {}

// Although const, this updates last and day, so threads sharing one object need their own locking.
std::string TimeConversion::DayTexts::Texts::text(double seconds) const {
    // The negated comparison also catches NaN, and the bound keeps the conversion to long long
    // below in range.
    if (!dateOnly || !(std::fabs(seconds) < 1e15)) return formatter.format(seconds);
    // The local day as the formatter counts it (platform::Calendar::parts).
    const double local = seconds + formatter.timeZone.secondsFromGMT(seconds);
    // Floor, not truncation: one second before local 1970 must be day -1 and not share day 0.
    const auto d = static_cast<long long>(std::floor(local / 86400.0));
    // Records of one day in a row cost a single format; returning to an earlier day just formats
    // again, so any order works.
    if (day != d) {
        last = formatter.format(seconds);
        day = d;
    }
    return last;
}

std::string TimeConversion::DayTexts::month(double seconds) const { return month_.text(std::trunc(seconds)); }

std::string TimeConversion::DayTexts::monthDay(double seconds) const { return monthDay_.text(seconds); }

std::string TimeConversion::DayTexts::dayId(double seconds) const { return dayId_.text(seconds); }
