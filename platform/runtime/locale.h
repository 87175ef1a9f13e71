#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A locale: language, script and region ("zh", "Hans", "CN").
struct Locale {
    std::string language;
    std::string script;
    std::string region;

    // "zh-Hans-CN", "zh_CN", "en-US", "en" ...
    static Locale fromIdentifier(std::string_view identifier);
    // "zh-Hans_CN" style, as the platform prints it ("en_US", "zh-Hans_CN").
    std::string identifier() const;
    // BCP 47 tag: "zh-Hans-CN".
    std::string languageTag() const;
    bool isChinese() const { return language == "zh"; }
    bool operator==(const Locale&) const = default;
};

// The device's locale settings, injectable. Defaults: zh-Hans / CN,
// preferred languages {"zh-Hans-CN", "en-CN"}, 24-hour clock.
Locale currentLocale();
void setCurrentLocale(const Locale& locale);
// The user's language order, best first ("zh-Hans-CN", "en-US", ...).
std::vector<std::string> preferredLanguages();
void setPreferredLanguages(std::vector<std::string> languages);
// The 12/24-hour preference (the platform's "j" skeleton yields "H" or "h a").
bool uses24HourClock();
void setUses24HourClock(bool on);
// Back to the defaults above, with the fixed +8 h zone (tests, device start).
void resetLocaleSettings();

// A time zone: a fixed offset (half-hour ones included) or the machine's zone
// (whose offset may change with daylight saving).
class TimeZone {
public:
    static TimeZone fixed(int secondsFromGMT, std::string name = "");
    static TimeZone utc() { return fixed(0, "GMT"); }
    static TimeZone system();

    int secondsFromGMT(double at) const;
    std::string name() const;  // "GMT+0800" for an unnamed fixed zone
    bool isSystem() const { return system_; }
    bool operator==(const TimeZone&) const = default;

private:
    bool system_ = false;
    int offset_ = 0;
    std::string name_;
};

TimeZone currentTimeZone();
void setCurrentTimeZone(const TimeZone& zone);

// Local calendar parts of an instant. weekday: 1 = Sunday ... 7 = Saturday.
struct DateParts {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    double fraction = 0;  // of the second
    int weekday = 5;
    bool operator==(const DateParts&) const = default;
};

// Gregorian calendar in one zone.
class Calendar {
public:
    // Current zone; first weekday from the region (Monday for most of Europe,
    // Sunday for CN, US, JP, ...).
    static Calendar current();
    explicit Calendar(TimeZone zone = TimeZone::utc(), int firstWeekday = 1);

    TimeZone timeZone;
    int firstWeekday = 1;  // 1 = Sunday, 2 = Monday

    DateParts parts(double t) const;
    // The instant of local parts (weekday ignored); out-of-range parts carry
    // over (month 13 is January of the next year, day 0 the last of before).
    double date(const DateParts& p) const;
    double date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;
    double startOfDay(double t) const;
    double startOfWeek(double t) const;
    double startOfMonth(double t) const;
    // Same local time of day, `days` later.
    double addingDays(double t, int days) const;
    // Clamps the day to the target month's length (Jan 31 + 1 month = Feb 28/29).
    double addingMonths(double t, int months) const;
    // Calendar days from a's day to b's day (negative when b is earlier).
    int daysBetween(double a, double b) const;
    bool isSameDay(double a, double b) const;
    int weekday(double t) const;
    int hourOfDay(double t) const;
    static int daysInMonth(int year, int month);
    static bool isLeapYear(int year);
};

// Formats and parses dates with the platform's pattern letters:
// yyyy yy MMMM MMM MM M LLLL dd d HH H hh h mm m ss s SSS a EEEE EEE E Z ZZZZZ,
// 'quoted literals' ('' = a quote) and any other text as is ("yyyy年MM月dd日").
// Names follow the locale (zh: 星期一 / 周一 / 上午; en: Monday / Mon / AM).
class DateFormatter {
public:
    explicit DateFormatter(std::string pattern = "yyyy-MM-dd HH:mm:ss");
    DateFormatter(std::string pattern, Locale locale, TimeZone zone);

    std::string pattern;
    Locale locale;
    TimeZone timeZone;

    std::string format(double t) const;
    // Whole-text match; nullopt when the text does not fit the pattern or a
    // part is out of range. Missing parts default to 1970-01-01 00:00:00.
    std::optional<double> parse(std::string_view text) const;

    // One-offs in the current locale and zone.
    static std::string format(double t, const std::string& pattern);
    static std::optional<double> parse(std::string_view text, const std::string& pattern);

private:
    // The pattern read into its parts once, at construction: a list of
    // thousands of records formats each with the same pattern. Used while
    // `pattern` still is the text it was read from.
    std::string readPattern_;
    std::shared_ptr<const void> parts_;
};

}  // namespace platform
