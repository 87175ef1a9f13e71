/*
 * Keeps the process-wide language, clock and time zone settings, and does date arithmetic and date
 * text on top of them. Instants are doubles in seconds since 1970. Calendar::parts shifts an
 * instant by its zone's offset and splits it into fields, and Calendar::date goes the other way;
 * the other calendar methods mostly combine these two. DateFormatter cuts its pattern into tokens
 * once, then writes fields from parts() or reads text into fields for date(). The settings are
 * shared by all threads behind one mutex, while calendars and formatters work on the zone and
 * locale they were built with.
 */
#include "platform/runtime/locale.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/runtime/clock.h"

namespace platform {

// ---- Locale settings

namespace {

// The values in force until a setter is called, and again after resetLocaleSettings().
struct LocaleSettings {
    Locale locale{"zh", "Hans", "CN"};
    std::vector<std::string> preferred{"zh-Hans-CN", "en-CN"};
    bool uses24Hour = true;
    TimeZone zone = TimeZone::fixed(8 * 3600, "Asia/Shanghai");
};

// Must be held for each use of settings(). The accessors below lock it themselves and it is not
// recursive, so code already holding it must not call them. Getters return copies, so no reference
// to the shared state outlives the lock.
std::mutex settingsMutex;
LocaleSettings& settings() {
    static LocaleSettings s;
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower on a negative char, as in UTF-8 bytes where char is signed, is
    // undefined.
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
bool allAlpha(std::string_view s) {
    for (char c : s)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    // Empty text counts as not alphabetic, so callers need no separate check.
    return !s.empty();
}
bool allDigits(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

}  // namespace

// Splits at hyphens and underscores and sorts the pieces by position and shape, fixing their
// letter case: "ZH_hans_cn" gives zh, Hans, CN. Pieces of any other shape are ignored.
Locale Locale::fromIdentifier(std::string_view id) {
    if (auto at = id.find('@'); at != std::string_view::npos) id = id.substr(0, at);
    if (auto dot = id.find('.'); dot != std::string_view::npos) id = id.substr(0, dot);  // "en_US.UTF-8"
    Locale l;
    size_t i = 0;
    int part = 0;
    // Running up to i == size() is harmless: it yields an empty piece, which is skipped. Empty
    // pieces do not advance `part`, so the language is the first piece with text in it.
    while (i <= id.size()) {
        size_t j = id.find_first_of("-_", i);
        if (j == std::string_view::npos) j = id.size();
        std::string_view p = id.substr(i, j - i);
        if (!p.empty()) {
            if (part == 0) {
                // The first piece is taken as the language whatever its length.
                l.language = lower(p);
            } else if (p.size() == 4 && allAlpha(p) && l.script.empty() && l.region.empty()) {
                // A script is four letters and is accepted only ahead of the region.
                l.script = upper(p.substr(0, 1)) + lower(p.substr(1));
            } else if ((p.size() == 2 && allAlpha(p)) || (p.size() == 3 && allDigits(p))) {
                // Two letters or three digits make a region, as in "es-419". The first one stays:
                // in "en-US-u-ca" the later "ca" does not replace US.
                if (l.region.empty()) l.region = upper(p);
            }
            ++part;
        }
        i = j + 1;
    }
    return l;
}

// Puts an underscore before the region, "zh-Hans_CN", where languageTag() puts a hyphen,
// "zh-Hans-CN". An empty part is left out together with its separator.
std::string Locale::identifier() const {
    std::string out = language;
    if (!script.empty()) out += "-" + script;
    if (!region.empty()) out += "_" + region;
    return out;
}

std::string Locale::languageTag() const {
    std::string out = language;
    if (!script.empty()) out += "-" + script;
    if (!region.empty()) out += "-" + region;
    return out;
}

Locale currentLocale() {
    std::lock_guard lock(settingsMutex);
    return settings().locale;
}
void setCurrentLocale(const Locale& locale) {
    std::lock_guard lock(settingsMutex);
    settings().locale = locale;
}
std::vector<std::string> preferredLanguages() {
    std::lock_guard lock(settingsMutex);
    return settings().preferred;
}
void setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(settingsMutex);
    settings().preferred = std::move(languages);
}
bool uses24HourClock() {
    std::lock_guard lock(settingsMutex);
    return settings().uses24Hour;
}
void setUses24HourClock(bool on) {
    std::lock_guard lock(settingsMutex);
    settings().uses24Hour = on;
}
void resetLocaleSettings() {
    std::lock_guard lock(settingsMutex);
    // One assignment under one lock, so no reader sees some settings reset and others not.
    settings() = LocaleSettings{};
}

TimeZone currentTimeZone() {
    std::lock_guard lock(settingsMutex);
    return settings().zone;
}
void setCurrentTimeZone(const TimeZone& zone) {
    std::lock_guard lock(settingsMutex);
    settings().zone = zone;
}

// ---- TimeZone

namespace {
// Names an offset by hours and minutes; leftover seconds are dropped. For -19800, abs / 60 is 330
// minutes, giving "GMT-0530". The sign is written separately because the division works on the
// absolute value.
std::string offsetName(int seconds) {
    if (seconds == 0) return "GMT";
    char buf[16];
    int a = std::abs(seconds) / 60;
    std::snprintf(buf, sizeof buf, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}
}  // namespace

TimeZone TimeZone::fixed(int secondsFromGMT, std::string name) {
    TimeZone z;
    z.offset_ = secondsFromGMT;
    z.name_ = name.empty() ? offsetName(secondsFromGMT) : std::move(name);
    return z;
}

// The zone the C library uses for local time. The name found here is only a label:
// secondsFromGMT() asks localtime_r and does not look at it.
TimeZone TimeZone::system() {
    TimeZone z;
    z.system_ = true;
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the text is built from the returned length. When the
    // path is not a link the call fails and the name stays "localtime".
    ssize_t n = ::readlink("/etc/localtime", buf, sizeof buf - 1);
    std::string name = "localtime";
    if (n > 0) {
        std::string target(buf, size_t(n));
        auto pos = target.find("zoneinfo/");
        // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/Asia/Shanghai" leaves
        // "Asia/Shanghai".
        if (pos != std::string::npos) name = target.substr(pos + 9);
    }
    // The TZ variable overrides the system file for the C library too, so it wins here. A leading
    // colon is part of its syntax, not of the name.
    if (const char* tz = std::getenv("TZ"); tz && *tz) name = tz[0] == ':' ? tz + 1 : tz;
    z.name_ = name;
    return z;
}

// The offset depends on the instant, since a zone may have summer time; a fixed zone ignores `at`.
int TimeZone::secondsFromGMT(double at) const {
    if (!system_) return offset_;
    // Rounds down rather than toward zero, so -0.5 falls in second -1. An instant localtime_r
    // cannot convert is treated as GMT.
    std::time_t t = std::time_t(std::floor(at));
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return 0;
    return int(tm.tm_gmtoff);
}

std::string TimeZone::name() const { return name_; }

// ---- Calendar

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the division round
    // down: year -1 is in era -1, with yoe 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // (153 * k + 2) / 5 is the number of days before the k-th month after March: 0 for March, 31
    // for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For the latter, era is 4 and doe is
    // 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + (long long)doe - 719468;
}

// The inverse of daysFromCivil, with the same eras and March-based years. Day 0 gives doe 135080,
// yoe 369, doy 306 and mp 10, which is 1 January; the last line then adds the year back, 1969 + 1.
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365, so the last day of a leap year does not
    // spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// Division rounding down for negative values too: floorDiv(-1, 12) is -1, where plain division
// gives 0. `b` must not be zero.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Numbers the calendar day the zone's clocks show at `t`, using the offset of that very instant.
long long localDayNumber(const TimeZone& z, double t) {
    double local = t + z.secondsFromGMT(t);
    return (long long)std::floor(local / 86400.0);
}

// Weekdays are numbered from 1 for Sunday. Regions in neither list, and an empty region, start on
// Monday. The comparison is exact, so the region must be in upper case, as fromIdentifier() leaves
// it.
int firstWeekdayOfRegion(const std::string& region) {
    static const char* sunday[] = {"AG", "AS", "BD", "BR", "BS", "BT", "BW", "BZ", "CA", "CN", "CO", "DM", "DO", "ET",
                                   "GT", "GU", "HK", "HN", "ID", "IL", "IN", "JM", "JP", "KE", "KH", "KR", "LA", "MH",
                                   "MM", "MO", "MT", "MX", "MZ", "NI", "NP", "PA", "PE", "PH", "PK", "PR", "PT", "PY",
                                   "SA", "SG", "SV", "TH", "TT", "TW", "UM", "US", "VE", "VI", "WS", "YE", "ZA", "ZW"};
    static const char* saturday[] = {"AE", "AF", "BH", "DJ", "DZ", "EG", "IQ", "IR",
                                     "JO", "KW", "LY", "OM", "QA", "SD", "SY"};
    for (const char* r : sunday)
        if (region == r) return 1;
    for (const char* r : saturday)
        if (region == r) return 7;
    return 2;
}

}  // namespace

// Takes the zone and region as they are now; later changes to the settings do not reach a calendar
// already made.
Calendar Calendar::current() { return Calendar(currentTimeZone(), firstWeekdayOfRegion(currentLocale().region)); }

// A first weekday outside 1..7 becomes Sunday; startOfWeek() relies on the range.
Calendar::Calendar(TimeZone zone, int first)
    : timeZone(std::move(zone)), firstWeekday(first < 1 || first > 7 ? 1 : first) {}

bool Calendar::isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Calendar::daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index; callers that do month arithmetic bring the month into 1..12 first.
    if (m < 1 || m > 12) return 0;
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Adds the offset and then splits the result as if it were GMT. Rounding down keeps times before
// 1970 right: -1 in GMT is day -1 with 86399 seconds, or 23:59:59 on 1969-12-31.
DateParts Calendar::parts(double t) const {
    double local = t + timeZone.secondsFromGMT(t);
    double dayStart = std::floor(local / 86400.0);
    long long days = (long long)dayStart;
    double secs = local - dayStart * 86400.0;
    DateParts p;
    civilFromDays(days, p.year, p.month, p.day);
    long long whole = (long long)std::floor(secs);
    p.fraction = secs - double(whole);
    p.hour = int(whole / 3600);
    p.minute = int(whole / 60 % 60);
    p.second = int(whole % 60);
    // Adding 7 keeps the remainder positive for days before 1970: day -1 gives (-1 + 7 + 4) % 7 +
    // 1 = 4, a Wednesday.
    p.weekday = int(((days % 7) + 7 + 4) % 7) + 1;  // 1970-01-01 was a Thursday
    return p;
}

// Accepts months and days outside their range and carries them over, which startOfWeek() and
// addingDays() depend on. Month 0 is December of the year before; day 0 is the last day of the
// previous month.
double Calendar::date(const DateParts& p) const {
    long long y = p.year;
    long long m0 = (long long)p.month - 1;
    y += floorDiv(m0, 12);
    m0 -= floorDiv(m0, 12) * 12;
    // The day is added to the first of the month as a plain count, so any overshoot lands in the
    // right month.
    long long days = daysFromCivil(y, unsigned(m0 + 1), 1) + (p.day - 1);
    double local = double(days) * 86400.0 + p.hour * 3600.0 + p.minute * 60.0 + p.second + p.fraction;
    // The zone's offset depends on the instant. A local time the clocks show
    // once is the instant whose offset gives it back; of one they show twice
    // (clocks set back), the first. A time they skip (set forward, at
    // midnight in some zones) moves on by the skipped span, as the clocks
    // did: 00:00 of such a day is its first hour, never the day before.
    const int guess = timeZone.secondsFromGMT(local);
    // `guess` only brings the time near the real instant. Offsets a day to either side show
    // whether the clocks change around it; without a change, early and late are the same.
    const int before = timeZone.secondsFromGMT(local - guess - 86400);
    const int after = timeZone.secondsFromGMT(local - guess + 86400);
    const double early = local - std::max(before, after), late = local - std::min(before, after);
    // The larger offset gives the earlier instant, so it is tried first. With the clocks going
    // back from +7200 to +3600, a 02:30 shown twice resolves with +7200, its first showing.
    if (early + timeZone.secondsFromGMT(early) == local) return early;
    if (late + timeZone.secondsFromGMT(late) == local) return late;
    // Reached for a skipped time. Going from +3600 to +7200, 02:30 less the old 3600 is 01:30 GMT,
    // which the new offset shows as 03:30.
    return local - before;
}

double Calendar::date(int year, int month, int day, int hour, int minute, int second) const {
    DateParts p;
    p.year = year;
    p.month = month;
    p.day = day;
    p.hour = hour;
    p.minute = minute;
    p.second = second;
    return date(p);
}

// Rebuilds midnight from the date instead of subtracting the hours passed, which would be off on
// days of 23 or 25 hours.
double Calendar::startOfDay(double t) const {
    auto p = parts(t);
    return date(p.year, p.month, p.day);
}

double Calendar::startOfWeek(double t) const {
    auto p = parts(t);
    // Days since the week began, 0 to 6: for a Sunday (1) in a week starting on Monday (2), (1 - 2
    // + 7) % 7 = 6. The day may drop below 1; date() carries it into the previous month.
    int back = (p.weekday - firstWeekday + 7) % 7;
    return date(p.year, p.month, p.day - back);
}

double Calendar::startOfMonth(double t) const {
    auto p = parts(t);
    return date(p.year, p.month, 1);
}

// Moves the calendar day and keeps the clock time, so the result may be 23 or 25 hours away per
// day across a clock change. Negative counts go back.
double Calendar::addingDays(double t, int days) const {
    auto p = parts(t);
    p.day += days;
    return date(p);
}

// Keeps the clock time and shortens the day where the month is shorter: 31 January plus one month
// is 28 or 29 February. Going back a month then does not return to the 31st.
double Calendar::addingMonths(double t, int months) const {
    auto p = parts(t);
    long long m0 = (long long)p.month - 1 + months;
    p.year += int(floorDiv(m0, 12));
    p.month = int(m0 - floorDiv(m0, 12) * 12) + 1;
    // Must follow the year and month being settled, since the length of the target month decides.
    // Without it date() would run on into the month after.
    p.day = std::min(p.day, daysInMonth(p.year, p.month));
    return date(p);
}

// Counts midnights passed, not spans of 24 hours: from 23:59 to 00:01 is 1. Negative when `b` is
// on an earlier day.
int Calendar::daysBetween(double a, double b) const {
    return int(localDayNumber(timeZone, b) - localDayNumber(timeZone, a));
}

bool Calendar::isSameDay(double a, double b) const { return daysBetween(a, b) == 0; }
int Calendar::weekday(double t) const { return parts(t).weekday; }
int Calendar::hourOfDay(double t) const { return parts(t).hour; }

// ---- DateFormatter

namespace {

// Either a run of one pattern letter with its length or a piece of literal text. "yyyy-MM" becomes
// y×4, "-", M×2.
struct Token {
    char letter = 0;  // 0 = literal
    int count = 0;
    std::string literal;
};

// Cuts a pattern into fields and literals. Quoted text is literal, and a doubled quote stands for
// one apostrophe both inside and outside quotes.
std::vector<Token> tokenize(const std::string& pattern) {
    std::vector<Token> out;
    auto addLiteral = [&](const std::string& s) {
        if (s.empty()) return;
        // Joins neighbouring literals, so multi-byte characters added byte by byte end up whole in
        // one token.
        if (!out.empty() && out.back().letter == 0) out.back().literal += s;
        else out.push_back({0, 0, s});
    };
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral("'");
                i += 2;
                continue;
            }
            std::string lit;
            size_t j = i + 1;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] == '\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                        lit += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                lit += pattern[j];
            }
            addLiteral(lit);
            // An unclosed quote takes the rest of the pattern; i then passes the end and the loop
            // stops.
            i = j + 1;
            continue;
        }
        // Only ASCII letters are fields; digits, punctuation and text such as 年 pass through as
        // literals.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            out.push_back({c, int(j - i), {}});
            i = j;
            continue;
        }
        addLiteral(std::string(1, c));
        ++i;
    }
    return out;
}

// Months are indexed by month - 1 and weekdays by weekday - 1, Sunday first, matching DateParts.
struct Names {
    const char* monthsShort[12];
    const char* monthsFull[12];
    const char* weekdaysShort[7];
    const char* weekdaysFull[7];
    const char* weekdaysNarrow[7];
    const char* am;
    const char* pm;
};

const Names kEnglish = {
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"S", "M", "T", "W", "T", "F", "S"},
    "AM",
    "PM",
};

const Names kChinese = {
    {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
    {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
    {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
    {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
    {"日", "一", "二", "三", "四", "五", "六"},
    "上午",
    "下午",
};

// Languages other than Chinese get the English names.
const Names& namesFor(const Locale& l) { return l.language == "zh" ? kChinese : kEnglish; }

// Pads the digits and puts the sign in front: -5 at width 3 is "-005". Longer numbers are not cut.
std::string padded(long long v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    while (int(s.size()) < width) s.insert(s.begin(), '0');
    return v < 0 ? "-" + s : s;
}

// Writes an offset by letter count. For 19800: up to three letters "+0530", four "GMT+05:30", five
// or more "+05:30". Zero becomes "GMT" for four and "Z" for five or more.
std::string zoneText(int offset, int count) {
    char sign = offset < 0 ? '-' : '+';
    int a = std::abs(offset) / 60;
    char buf[32];
    if (count == 4) {
        if (offset == 0) return "GMT";
        std::snprintf(buf, sizeof buf, "GMT%c%02d:%02d", sign, a / 60, a % 60);
    } else if (count >= 5) {
        if (offset == 0) return "Z";
        std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, a / 60, a % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%c%02d%02d", sign, a / 60, a % 60);
    }
    return buf;
}

// M and L are listed although runs of three or more are names; parse() sorts those out itself.
bool isNumericField(char c) { return std::string_view("yMLdHhKkmsSD").find(c) != std::string_view::npos; }

bool startsWithNoCase(std::string_view text, std::string_view word) {
    if (word.empty() || text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// Longest name of the list at the front of text; returns its index.
int matchName(std::string_view text, const char* const* list, int n, size_t& used) {
    // With no match the result is -1 and `used` is 0. Among names of equal length the first in the
    // list wins.
    int best = -1;
    size_t bestLen = 0;
    for (int i = 0; i < n; ++i) {
        std::string_view w(list[i]);
        if (w.size() > bestLen && startsWithNoCase(text, w)) {
            best = i;
            bestLen = w.size();
        }
    }
    used = bestLen;
    return best;
}

}  // namespace

DateFormatter::DateFormatter(std::string p) : DateFormatter(std::move(p), currentLocale(), currentTimeZone()) {}

// readPattern_ keeps the text the tokens came from, so a later change of `pattern` is noticed. The
// tokens are const and held by a shared pointer.
DateFormatter::DateFormatter(std::string p, Locale l, TimeZone z)
    : pattern(std::move(p)), locale(std::move(l)), timeZone(std::move(z)), readPattern_(pattern),
      parts_(std::make_shared<const std::vector<Token>>(tokenize(pattern))) {}

std::string DateFormatter::format(double t) const {
    Calendar cal(timeZone);
    DateParts p = cal.parts(t);
    const Names& names = namesFor(locale);
    std::string out;
    std::vector<Token> changed;
    const auto* tokens = static_cast<const std::vector<Token>*>(parts_.get());
    // For a changed pattern the tokens are made afresh in a local, on each call, leaving the
    // formatter's own tokens alone.
    if (!tokens || pattern != readPattern_) tokens = &(changed = tokenize(pattern));
    for (const Token& tok : *tokens) {
        int n = tok.count;
        switch (tok.letter) {
            case 0: out += tok.literal; break;
            case 'y':
            case 'u':
                if (n == 2) out += padded(p.year % 100, 2);
                else out += padded(p.year, n);
                break;
            case 'M':
            case 'L':
                if (n >= 4) out += names.monthsFull[p.month - 1];
                else if (n == 3) out += names.monthsShort[p.month - 1];
                else out += padded(p.month, n);
                break;
            case 'd': out += padded(p.day, n); break;
            // 1 January is zero days from itself, hence the + 1.
            case 'D': out += padded(cal.daysBetween(cal.date(p.year, 1, 1), t) + 1, n); break;
            case 'H': out += padded(p.hour, n); break;
            // Midnight shows how the hour letters differ: H gives 0, k 24, K 0 and h 12.
            case 'k': out += padded(p.hour == 0 ? 24 : p.hour, n); break;
            case 'K': out += padded(p.hour % 12, n); break;
            case 'h': out += padded(p.hour % 12 == 0 ? 12 : p.hour % 12, n); break;
            case 'm': out += padded(p.minute, n); break;
            case 's': out += padded(p.second, n); break;
            case 'S': {
                long long scale = 1;
                for (int i = 0; i < n && i < 9; ++i) scale *= 10;
                // Digits are cut off, not rounded. The small addend makes up for binary fractions:
                // 0.29 * 100 comes out just under 29. The cap below keeps 0.99999999 with one
                // digit at 9, as a carry could not reach the seconds already written.
                long long f = (long long)std::floor(p.fraction * double(scale) + 1e-6);
                if (f >= scale) f = scale - 1;
                out += padded(f, std::min(n, 9));
                break;
            }
            case 'a': out += p.hour < 12 ? names.am : names.pm; break;
            case 'E':
            case 'c':
            case 'e':
                if (n >= 5) out += names.weekdaysNarrow[p.weekday - 1];
                else if (n == 4) out += names.weekdaysFull[p.weekday - 1];
                else if (tok.letter != 'E' && n <= 2) out += std::to_string(p.weekday);
                else out += names.weekdaysShort[p.weekday - 1];
                break;
            case 'Z':
            case 'x':
            // The offset is that of the instant being written, so summer time shows correctly.
            case 'X': out += zoneText(timeZone.secondsFromGMT(t), n); break;
            case 'z': out += zoneText(timeZone.secondsFromGMT(t), 4); break;
            default: out += std::string(size_t(n), tok.letter); break;
        }
    }
    return out;
}

// Walks the tokens with `pos` as the cursor in the text, collecting fields, and turns them into an
// instant at the end. Any mismatch gives nullopt.
std::optional<double> DateFormatter::parse(std::string_view text) const {
    std::vector<Token> changed;
    const auto* read = static_cast<const std::vector<Token>*>(parts_.get());
    if (!read || pattern != readPattern_) read = &(changed = tokenize(pattern));
    const std::vector<Token>& tokens = *read;
    const Names& names = namesFor(locale);
    // Fields the pattern lacks keep these values, so "HH:mm" alone yields a time on 1970-01-01.
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    double fraction = 0;
    int pm = -1;  // -1: no am/pm text
    bool hour12 = false;
    std::optional<int> zoneOffset;
    size_t pos = 0;

    // Reads between minDigits and maxDigits digits and advances `pos`; on failure `pos` is put
    // back. A minus sign is accepted only where more than four digits are allowed.
    auto readNumber = [&](int minDigits, int maxDigits, long long& value) {
        size_t start = pos;
        bool negative = false;
        if (pos < text.size() && text[pos] == '-' && maxDigits > 4) {
            negative = true;
            ++pos;
        }
        size_t digitsStart = pos;
        while (pos < text.size() && int(pos - digitsStart) < maxDigits &&
               std::isdigit(static_cast<unsigned char>(text[pos])))
            ++pos;
        int got = int(pos - digitsStart);
        if (got < minDigits || got == 0) {
            pos = start;
            return false;
        }
        value = std::stoll(std::string(text.substr(digitsStart, size_t(got))));
        if (negative) value = -value;
        return true;
    };

    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& tok = tokens[i];
        int n = tok.count;
        if (tok.letter == 0) {
            if (text.substr(pos, tok.literal.size()) != tok.literal) return std::nullopt;
            pos += tok.literal.size();
            continue;
        }
        // Number fields with nothing between them must take exactly their letter count. With
        // "yyyyMMdd" and 20240305, yyyy stops at 2024; reading up to nine digits, it would swallow
        // the whole text.
        bool abutting = i + 1 < tokens.size() && tokens[i + 1].letter != 0 && isNumericField(tokens[i + 1].letter);
        char L = tok.letter;
        if (isNumericField(L) && !((L == 'M' || L == 'L') && n >= 3)) {
            long long v = 0;
            int minD = abutting ? n : 1;
            int maxD = abutting ? n : (L == 'y' || L == 'u' ? 9 : (L == 'S' ? 9 : (L == 'D' ? 3 : 2)));
            // A single y directly before another number is read as a four-digit year.
            if ((L == 'y' || L == 'u') && abutting && n == 1) maxD = minD = 4;
            size_t before = pos;
            if (!readNumber(minD, maxD, v)) return std::nullopt;
            int digits = int(pos - before);
            switch (L) {
                case 'y':
                case 'u':
                    if (n == 2 && digits == 2) {
                        int nowYear = Calendar(timeZone).parts(platform::now()).year;
                        // Two digits mean a year at most 20 ahead of the current one: in 2024, 44
                        // is 2044 and 45 is 1945.
                        int y = 2000 + int(v);
                        year = y > nowYear + 20 ? y - 100 : y;
                    } else {
                        year = int(v);
                    }
                    break;
                case 'M':
                case 'L': month = int(v); break;
                case 'd': day = int(v); break;
                case 'D': return std::nullopt;  // day of year is for output only
                case 'H': hour = int(v); break;
                case 'k': hour = v == 24 ? 0 : int(v); break;
                case 'h':
                case 'K':
                    hour12 = true;
                    hour = int(v);
                    // Checked here because the am/pm step later changes the hour and would hide a
                    // wrong value.
                    if (L == 'h' && (v < 1 || v > 12)) return std::nullopt;
                    if (L == 'K' && v > 11) return std::nullopt;
                    break;
                case 'm': minute = int(v); break;
                case 's': second = int(v); break;
                // Scaled by the digits read, not the pattern's count: "5" is 0.5 and "050" is
                // 0.05.
                case 'S': fraction = double(v) / std::pow(10.0, digits); break;
            }
            continue;
        }
        std::string_view rest = text.substr(pos);
        size_t used = 0;
        switch (L) {
            case 'M':
            case 'L': {
                int idx = matchName(rest, n >= 4 ? names.monthsFull : names.monthsShort, 12, used);
                // English names are accepted in any locale when the locale's own do not match.
                if (idx < 0) idx = matchName(rest, n >= 4 ? kEnglish.monthsFull : kEnglish.monthsShort, 12, used);
                if (idx < 0) return std::nullopt;
                month = idx + 1;
                break;
            }
            case 'E':
            case 'c':
            case 'e': {
                // Full names go first: matching "Mon" in "Monday" would leave "day" behind and
                // fail the next token.
                int idx = matchName(rest, names.weekdaysFull, 7, used);
                if (idx < 0) idx = matchName(rest, names.weekdaysShort, 7, used);
                if (idx < 0) idx = matchName(rest, kEnglish.weekdaysFull, 7, used);
                if (idx < 0) idx = matchName(rest, kEnglish.weekdaysShort, 7, used);
                if (idx < 0) return std::nullopt;  // the weekday itself is not used
                break;
            }
            case 'a': {
                const char* marks[] = {names.am, names.pm, kEnglish.am, kEnglish.pm};
                int idx = matchName(rest, marks, 4, used);
                if (idx < 0) return std::nullopt;
                // Morning marks sit at even places in the list and afternoon marks at odd ones.
                pm = idx % 2;
                break;
            }
            case 'Z':
            case 'x':
            case 'X':
            case 'z': {
                std::string_view r = rest;
                // "GMT" or "UTC" may stand alone or carry an offset. "GMT+05:30" uses 3 + 6
                // characters and gives 19800.
                if (startsWithNoCase(r, "GMT") || startsWithNoCase(r, "UTC")) {
                    used = 3;
                    r.remove_prefix(3);
                    if (r.empty() || (r[0] != '+' && r[0] != '-')) {
                        zoneOffset = 0;
                        break;
                    }
                } else if (!r.empty() && r[0] == 'Z') {
                    used = 1;
                    zoneOffset = 0;
                    break;
                }
                if (r.empty() || (r[0] != '+' && r[0] != '-')) return std::nullopt;
                int sign = r[0] == '-' ? -1 : 1;
                size_t k = 1;
                int hh = 0, mm = 0, digits = 0;
                // Takes at most two hour digits, then an optional colon and minutes: "+8" is
                // 28800, while "+530" reads as hour 53 and is refused.
                while (k < r.size() && std::isdigit(static_cast<unsigned char>(r[k])) && digits < 2) {
                    hh = hh * 10 + (r[k] - '0');
                    ++k;
                    ++digits;
                }
                if (digits == 0) return std::nullopt;
                if (k < r.size() && r[k] == ':') ++k;
                digits = 0;
                while (k < r.size() && std::isdigit(static_cast<unsigned char>(r[k])) && digits < 2) {
                    mm = mm * 10 + (r[k] - '0');
                    ++k;
                    ++digits;
                }
                if (hh > 23 || mm > 59) return std::nullopt;
                used += k;
                zoneOffset = sign * (hh * 3600 + mm * 60);
                break;
            }
            default: {
                std::string same(size_t(n), L);
                if (rest.substr(0, same.size()) != same) return std::nullopt;
                used = same.size();
            }
        }
        pos += used;
    }
    // Text left over after the last token is an error, not ignored.
    if (pos != text.size()) return std::nullopt;
    if (hour12 || pm >= 0) {
        // Done after the loop because the mark may come before the hour, as in "下午3:00", which
        // becomes 15. 12 AM becomes 0 and 12 PM stays 12.
        if (pm == 1 && hour < 12) hour += 12;
        else if (pm == 0 && hour == 12) hour = 0;
    }
    // date() would quietly carry 30 February into March, so impossible dates are refused first.
    if (month < 1 || month > 12 || day < 1 || day > Calendar::daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    // An offset read from the text takes precedence over the formatter's own zone.
    Calendar cal(zoneOffset ? TimeZone::fixed(*zoneOffset) : timeZone);
    DateParts p;
    p.year = year;
    p.month = month;
    p.day = day;
    p.hour = hour;
    p.minute = minute;
    p.second = second;
    p.fraction = fraction;
    return cal.date(p);
}

// Uses the current locale and zone and cuts the pattern anew on each call; a kept DateFormatter
// spares that when many dates share a pattern.
std::string DateFormatter::format(double t, const std::string& pattern) { return DateFormatter(pattern).format(t); }

std::optional<double> DateFormatter::parse(std::string_view text, const std::string& pattern) {
    return DateFormatter(pattern).parse(text);
}

}  // namespace platform
