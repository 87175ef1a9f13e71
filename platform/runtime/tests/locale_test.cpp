/*
 * Checks locale identifiers, time zones, calendar arithmetic and date formatting, mostly against
 * the single instant kT, whose date differs between UTC and Beijing. Tests on the LocaleTest
 * fixture rely on the device defaults, Chinese at plus eight hours, which a formatter or parser
 * uses when given no locale or zone. The plain tests build their calendars from an explicit zone
 * or from the machine's zone, which the last two replace for a while with ScopedZone. Instants are
 * seconds since 1970 throughout, so differences between dates can be checked by subtraction.
 */
#include <gtest/gtest.h>

#include "platform/runtime/locale.h"
#include "platform/testing/device_test.h"
#include "platform/testing/zone_scope.h"

namespace platform {
namespace {

// 2026-03-01 23:30:05 UTC, a Sunday; 2026-03-02 07:30:05 in Beijing (a Monday).
constexpr double kT = 1772407805.0;

class LocaleTest : public testing::DeviceTest {};

TEST_F(LocaleTest, DefaultsAreSimplifiedChineseInChinaAtPlusEight) {
    EXPECT_EQ(currentLocale(), (Locale{"zh", "Hans", "CN"}));
    EXPECT_EQ(currentLocale().identifier(), "zh-Hans_CN");
    EXPECT_EQ(preferredLanguages().front(), "zh-Hans-CN");
    EXPECT_EQ(currentTimeZone().secondsFromGMT(kT), 8 * 3600);
    EXPECT_TRUE(uses24HourClock());
    // Weekdays count from 1 for Sunday, so Monday is 2 and Saturday is 7.
    EXPECT_EQ(Calendar::current().firstWeekday, 1);
}

TEST(LocaleIdentifiers, ParseTheUsualForms) {
    struct Case {
        const char* id;
        Locale want;
    } cases[] = {
        {"zh-Hans-CN", {"zh", "Hans", "CN"}}, {"zh_CN", {"zh", "", "CN"}},
        {"en-US", {"en", "", "US"}},          {"en", {"en", "", ""}},
        {"zh-hant_tw", {"zh", "Hant", "TW"}}, {"en_GB.UTF-8", {"en", "", "GB"}},
        {"es-419", {"es", "", "419"}},
    };
    // Hyphen and underscore both separate, the letter case of script and region is normalised, a
    // suffix such as ".UTF-8" is dropped, and "419" counts as a region although it is digits.
    for (const auto& c : cases) EXPECT_EQ(Locale::fromIdentifier(c.id), c.want) << c.id;
    EXPECT_EQ((Locale{"zh", "Hans", "CN"}).languageTag(), "zh-Hans-CN");
}

TEST(TimeZones, FixedOffsetsIncludingHalfHours) {
    EXPECT_EQ(TimeZone::fixed(19800).name(), "GMT+0530");
    EXPECT_EQ(TimeZone::fixed(-12600).name(), "GMT-0330");
    EXPECT_EQ(TimeZone::utc().secondsFromGMT(kT), 0);
    // At +05:30 the instant 23:30:05 UTC becomes 05:00:05 on the next day, so hour, minute and day
    // all depend on the half hour.
    Calendar india(TimeZone::fixed(5 * 3600 + 1800));
    auto p = india.parts(kT);
    EXPECT_EQ(p.day, 2);
    EXPECT_EQ(p.hour, 5);
    EXPECT_EQ(p.minute, 0);
    // The machine's zone answers for a date (whatever it is here).
    auto sys = TimeZone::system();
    EXPECT_TRUE(sys.isSystem());
    // No zone in use lies further than 14 hours from UTC, so this holds on whatever machine runs
    // the test.
    EXPECT_LE(std::abs(sys.secondsFromGMT(kT)), 14 * 3600);
}

TEST(Calendars, PartsAndDayArithmetic) {
    Calendar bj(TimeZone::fixed(8 * 3600));
    auto p = bj.parts(kT);
    EXPECT_EQ(p, (DateParts{2026, 3, 2, 7, 30, 5, 0, 2}));
    EXPECT_EQ(bj.startOfDay(kT), bj.date(2026, 3, 2));
    EXPECT_EQ(bj.startOfDay(kT), kT - (7 * 3600 + 30 * 60 + 5));
    EXPECT_EQ(bj.parts(bj.addingDays(kT, -2)).day, 28);  // back into February
    EXPECT_EQ(bj.parts(bj.addingDays(kT, -2)).month, 2);
    EXPECT_EQ(bj.daysBetween(kT, bj.addingDays(kT, 30)), 30);
    // Days are counted by date and not by 24-hour spans: these two times are two minutes apart but
    // on neighbouring dates, which makes 1.
    EXPECT_EQ(bj.daysBetween(bj.date(2026, 3, 2, 23, 59), bj.date(2026, 3, 3, 0, 1)), 1);
    EXPECT_TRUE(bj.isSameDay(bj.date(2026, 3, 2, 0, 0), bj.date(2026, 3, 2, 23, 59, 59)));
    // In UTC the two Beijing times are 16:00 on March 1 and 15:00 on March 2, so the same pair
    // falls on different days.
    EXPECT_FALSE(Calendar(TimeZone::utc()).isSameDay(bj.date(2026, 3, 2, 0, 0), bj.date(2026, 3, 2, 23, 0)));
    // Carry-over and month clamping.
    EXPECT_EQ(bj.date(2026, 13, 1), bj.date(2027, 1, 1));
    // Day 0 means the day before the 1st, so it carries back to the last day of February.
    EXPECT_EQ(bj.date(2026, 3, 0), bj.date(2026, 2, 28));
    auto jan31 = bj.date(2024, 1, 31, 10);
    // February has no 31st, so the day is clamped to 29 in the leap year 2024 while the time of
    // 10:00 is kept. The closing 5 is Thursday.
    EXPECT_EQ(bj.parts(bj.addingMonths(jan31, 1)), (DateParts{2024, 2, 29, 10, 0, 0, 0, 5}));
    EXPECT_EQ(bj.parts(bj.addingMonths(jan31, -1)).year, 2023);
    // 1900 divides by 100 but not by 400 and is a common year; 2000 divides by 400 and is a leap
    // year.
    EXPECT_EQ(Calendar::daysInMonth(1900, 2), 28);
    EXPECT_EQ(Calendar::daysInMonth(2000, 2), 29);
    // Weeks start on the calendar's first weekday.
    EXPECT_EQ(bj.startOfWeek(kT), bj.date(2026, 3, 1));  // Sunday
    bj.firstWeekday = 2;
    EXPECT_EQ(bj.startOfWeek(kT), bj.date(2026, 3, 2));  // Monday itself
    // With weeks starting on Monday, Sunday March 1 is the last day of its week, so the start lies
    // six days back.
    EXPECT_EQ(bj.startOfWeek(bj.date(2026, 3, 1, 12)), bj.date(2026, 2, 23));
    // Before 1970 too.
    EXPECT_EQ(bj.parts(bj.date(1969, 12, 31, 23, 59, 59)), (DateParts{1969, 12, 31, 23, 59, 59, 0, 4}));
}

TEST_F(LocaleTest, FormatsThePatternsInUse) {
    struct Case {
        const char* pattern;
        const char* zh;
        const char* en;
    } cases[] = {
        {"yyyy-MM-dd", "2026-03-02", "2026-03-02"},
        {"yyyy-MM-dd HH:mm:ss", "2026-03-02 07:30:05", "2026-03-02 07:30:05"},
        {"yyyyMMdd", "20260302", "20260302"},
        {"MM.dd", "03.02", "03.02"},
        {"M/d H:m:s", "3/2 7:30:5", "3/2 7:30:5"},
        {"yyyy年MM月dd日", "2026年03月02日", "2026年03月02日"},
        {"M月d日 EEEE", "3月2日 星期一", "3月2日 Monday"},
        {"E", "周一", "Mon"},
        {"yyyy-MM-dd hh:mm:ss a", "2026-03-02 07:30:05 上午", "2026-03-02 07:30:05 AM"},
        {"h:mm a", "7:30 上午", "7:30 AM"},
        {"'at' HH 'o''clock'", "at 07 o'clock", "at 07 o'clock"},
        {"MMM d, yy", "3月 2, 26", "Mar 2, 26"},
        {"MMMM", "三月", "March"},
        {"Z", "+0800", "+0800"},
    };
    for (const auto& c : cases) {
        // Given only a pattern, the formatter takes the current locale and zone, hence the Chinese
        // column. The English one passes its locale but keeps the same zone, so only names and
        // day-half markers may differ.
        EXPECT_EQ(DateFormatter(c.pattern).format(kT), c.zh) << c.pattern;
        EXPECT_EQ(DateFormatter(c.pattern, Locale{"en", "", "US"}, currentTimeZone()).format(kT), c.en) << c.pattern;
    }
    // Afternoon and midnight on the 12-hour clock; the zone moves the day.
    DateFormatter f("yyyy-MM-dd hh:mm a", Locale{"en", "", "US"}, TimeZone::utc());
    EXPECT_EQ(f.format(kT), "2026-03-01 11:30 PM");
    // Half an hour later it is 00:00:05 in UTC, which the 12-hour clock writes as 12 AM, on the
    // next date.
    EXPECT_EQ(f.format(kT + 1800), "2026-03-02 12:00 AM");
    EXPECT_EQ(DateFormatter("HH:mm", Locale{}, TimeZone::fixed(-12600)).format(kT), "20:00");
}

TEST_F(LocaleTest, ParsesBackWhatItFormats) {
    auto day = DateFormatter::parse("2026-03-02", "yyyy-MM-dd");
    ASSERT_TRUE(day);
    EXPECT_EQ(*day, Calendar::current().date(2026, 3, 2));
    EXPECT_EQ(DateFormatter::parse("2026-03-02 07:30:05", "yyyy-MM-dd HH:mm:ss"), kT);
    // With no separators the number of pattern letters sets how many digits each field takes:
    // four, two and two.
    EXPECT_EQ(DateFormatter::parse("20260302", "yyyyMMdd"), day);
    EXPECT_EQ(DateFormatter::parse("2026年3月2日", "yyyy年M月d日"), day);
    EXPECT_EQ(DateFormatter::parse("2026-03-02 07:30:05 下午", "yyyy-MM-dd hh:mm:ss a"), kT + 12 * 3600);
    // Twelve AM is hour 0, so this is the very start of the day. The English marker is understood
    // although the current locale is Chinese.
    EXPECT_EQ(DateFormatter::parse("2026-03-02 12:00:00 AM", "yyyy-MM-dd hh:mm:ss a"), day);
    // The offset in the text decides over the current zone: 23:30:05 at +0000 is kT itself, not
    // eight hours earlier.
    EXPECT_EQ(DateFormatter::parse("2026-03-01 23:30:05 +0000", "yyyy-MM-dd HH:mm:ss Z"), kT);
    for (const char* pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy年MM月dd日 EEEE a hh:mm:ss", "MMM d yyyy HH:mm:ss.SSS"}) {
        DateFormatter f(pattern);
        // The round trip is exact because kT is a whole second and each pattern carries the full
        // date and the time down to seconds.
        EXPECT_EQ(f.parse(f.format(kT)), kT) << pattern << " " << f.format(kT);
    }
}

TEST_F(LocaleTest, RefusesTextThatDoesNotFit) {
    // Parsing is strict where Calendar::date carries over: February 30 is refused and does not
    // become March 2. Missing fields, text left over at the end and other separators are refused
    // too.
    for (const char* bad : {"2026-02-30", "2026-13-01", "2026-3", "2026-03-02x", "", "abcd-03-02", "2026/03/02"})
        EXPECT_FALSE(DateFormatter::parse(bad, "yyyy-MM-dd")) << bad;
    EXPECT_FALSE(DateFormatter::parse("2026-03-02 24:00:00", "yyyy-MM-dd HH:mm:ss"));
    // The hh field belongs to the 12-hour clock, so 13 is out of its range even with PM after it.
    EXPECT_FALSE(DateFormatter::parse("2026-03-02 13:00 PM", "yyyy-MM-dd hh:mm a"));
    EXPECT_FALSE(DateFormatter::parse("202603", "yyyyMMdd"));
}

TEST_F(LocaleTest, SettingsAreInjectable) {
    setCurrentLocale(Locale::fromIdentifier("en_GB"));
    setCurrentTimeZone(TimeZone::fixed(0, "Europe/London"));
    setUses24HourClock(false);
    EXPECT_EQ(Calendar::current().firstWeekday, 2);
    // At offset 0 the instant is still Sunday evening. After the reset it reads as Monday in
    // Chinese, which shows that both language and zone were restored.
    EXPECT_EQ(DateFormatter("EEEE").format(kT), "Sunday");
    EXPECT_FALSE(uses24HourClock());
    resetLocaleSettings();
    EXPECT_EQ(DateFormatter("EEEE").format(kT), "星期一");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Every day of a year has its start, in order and on that day, whatever the
// zone's clock changes: midnight skipped (Asunción, São Paulo, Havana,
// Beirut, Santiago), 02:00 skipped (Berlin, New York) or none.
TEST(Calendars, EveryDayStartsOnItselfInEveryZone) {
    for (const char* zone : testing::kZonesWithAndWithoutMidnightChanges) {
        // The zone has to be set before TimeZone::system() is asked for, and stay set while the
        // calendar is in use.
        testing::ScopedZone scope(zone);
        Calendar cal(TimeZone::system());
        for (int year : {2016, 2017, 2018, 2024}) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(year));
            // The -1 marks that no day has been seen yet; real starts are positive in these years.
            // It begins anew for each year because the years listed are not all adjacent.
            double previous = -1;
            for (int month = 1; month <= 12; ++month) {
                const double first = cal.startOfMonth(cal.date(year, month, 15, 12));
                EXPECT_EQ(cal.parts(first).month, month);
                EXPECT_EQ(cal.parts(first).day, 1);
                for (int day = 1; day <= Calendar::daysInMonth(year, month); ++day) {
                    const double start = cal.date(year, month, day);
                    const auto p = cal.parts(start);
                    ASSERT_EQ(p.year * 10000 + p.month * 100 + p.day, year * 10000 + month * 100 + day);
                    // Where midnight is skipped the day begins at 01:00, so hour 1 is accepted
                    // besides 0.
                    ASSERT_LE(p.hour, 1) << "the day begins with its first hour";
                    EXPECT_EQ(cal.startOfDay(start + 12 * 3600), start);
                    EXPECT_EQ(cal.startOfDay(start), start);
                    if (previous >= 0) {
                        // Days last 23 or 25 hours around a clock change, so the bounds leave room
                        // on both sides of 24, while a skipped or doubled day would fall outside
                        // them.
                        EXPECT_GE(start - previous, 22 * 3600);
                        EXPECT_LE(start - previous, 26 * 3600);
                        EXPECT_EQ(cal.daysBetween(previous, start), 1);
                    }
                    const int sinceNewYear = cal.daysBetween(cal.date(year, 1, 1), start);
                    // Counting the days from January 1 and adding them back to its noon must land
                    // on the same day, so daysBetween and addingDays have to agree across clock
                    // changes.
                    EXPECT_EQ(cal.parts(cal.addingDays(cal.date(year, 1, 1, 12), sinceNewYear)).day, day);
                    previous = start;
                }
            }
            // Division by 4 is enough here, as none of the listed years is a century.
            EXPECT_EQ(Calendar::daysInMonth(year, 2), year % 4 == 0 ? 29 : 28);
        }
    }
}

// A time the clocks skip is shown as the time they jumped to; a time they
// show twice is its first instant.
TEST(Calendars, SkippedAndRepeatedTimesInASystemZone) {
    {
        testing::ScopedZone scope("America/Sao_Paulo");
        Calendar cal(TimeZone::system());
        // 2017-10-15: 00:00 became 01:00.
        const double t = cal.date(2017, 10, 15, 0, 30);
        // 00:30 does not exist on this day, so it moves on by the skipped hour and shows as 01:30,
        // still on the 15th.
        EXPECT_EQ(cal.parts(t).day, 15);
        EXPECT_EQ(cal.parts(t).hour, 1);
        EXPECT_EQ(cal.parts(t).minute, 30);
        // 2018-02-18: 00:00 went back to 23:00 of the 17th.
        const double late = cal.date(2018, 2, 17, 23, 30);
        EXPECT_EQ(cal.parts(late).hour, 23);
        EXPECT_EQ(cal.parts(late + 3600).hour, 23) << "the hour shown twice";
        // The second 23:30 is half an hour before midnight, so the first one, which date()
        // returned, is 5400 seconds before it.
        EXPECT_EQ(cal.date(2018, 2, 18) - (late + 3600), 1800);
    }
    {
        testing::ScopedZone scope("Europe/Berlin");
        Calendar cal(TimeZone::system());
        const double t = cal.date(2017, 3, 26, 2, 30);
        EXPECT_EQ(cal.parts(t).hour, 3);
        EXPECT_EQ(cal.parts(cal.date(2017, 10, 29, 2, 30)).hour, 2);
        // From the first 02:30 it takes 1800 seconds until the clock goes back to 02:00 and 3600
        // more until 03:00, 5400 in all; from the second 02:30 it would be 1800.
        EXPECT_EQ(cal.date(2017, 10, 29, 3) - cal.date(2017, 10, 29, 2, 30), 5400) << "the first 02:30";
    }
}

}  // namespace
}  // namespace platform
