/*
 * Fixes the date and time texts shown to users, both those of TimeConversion and the chat labels
 * of NSDateCategory. The instants come from local wall-clock times, so the zone must be set before
 * a time is built. Two languages are at work: TimeConversion's localised texts follow the app
 * language, while the 12-hour chat labels follow the phone's. The tests therefore set app
 * language, phone language, zone and current time separately, and look hardest at midnight, at
 * half-hour zones and at changes of year.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/lang/ms_localizable.h"
#include "foundation/util/date_category.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/locale.h"
#include "platform/testing/device_test.h"

namespace {

// The device starts in zh-Hans / CN at +8 h with a 24-hour clock; times are
// built as local wall-clock times of the zone in force.
class TimeTextsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
    }
    void TearDown() override {
        // MSLocalizable is shared across the process, so a language left set here would carry over
        // into later tests.
        MSLocalizable::shared().clearLanguage();
        DeviceTest::TearDown();
    }
    // Turns a wall-clock time into seconds since 1970 using the zone in force at the call. A value
    // built before useZone keeps its instant and so reads as another local time afterwards.
    static double local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return platform::Calendar::current().date(y, mo, d, h, mi, s);
    }
    // Moves the clock that decides what counts as today and yesterday.
    void setNow(double t) { clock_->set(t); }
    void useZone(int secondsFromGMT) { platform::setCurrentTimeZone(platform::TimeZone::fixed(secondsFromGMT)); }
    // The phone's own language, which the main bundle's tables follow.
    void usePhoneLanguage(const std::string& tag, const std::string& localeId) {
        platform::setPreferredLanguages({tag});
        platform::setCurrentLocale(platform::Locale::fromIdentifier(localeId));
        // Without the reset the main bundle could go on serving tables picked for the previous
        // language.
        platform::Bundle::resetMain();
    }
};

TEST_F(TimeTextsTest, TimeOfDayCarriesThePeriodWordOfTheAppLanguage) {
    struct Case {
        int hour, minute;
        const char* zh;
        const char* en;
    };
    // The rows sit on both sides of the period changes, such as 6:59 and 7:00. Hours after 12 lose
    // 12, so 13:05 reads 1:05, but 12 stays 12 and the hour after midnight reads 0, not 12.
    const Case cases[] = {
        {0, 7, "凌晨0:07", "Early morning 0:07"},  {6, 59, "凌晨6:59", "Early morning 6:59"},
        {7, 0, "上午7:00", "Morning 7:00"},        {11, 59, "上午11:59", "Morning 11:59"},
        {12, 30, "中午12:30", "Noon 12:30"},       {13, 5, "下午1:05", "Afternoon 1:05"},
        {18, 59, "下午6:59", "Afternoon 6:59"},    {19, 45, "傍晚7:45", "Dusk 7:45"},
        {20, 0, "晚上8:00", "Evening 8:00"},       {22, 30, "晚上10:30", "Evening 10:30"},
        {23, 59, "深夜11:59", "Late night 11:59"},
    };
    for (const char* language : {"zh-Hans", "en"}) {
        MSLocalizable::shared().setLanguage(language, false);
        for (const auto& c : cases) {
            std::string expected = std::string(language) == "en" ? c.en : c.zh;
            EXPECT_EQ(TimeConversion::getDayTimeWithSecond(local(2026, 3, 15, c.hour, c.minute)), expected)
                << language << " " << c.hour << ":" << c.minute;
        }
    }
}

TEST_F(TimeTextsTest, MonthTextsFollowTheAppLanguageWhateverThePhoneSpeaks) {
    const double t = local(2026, 3, 15, 9, 30);
    struct Case {
        const char* language;
        const char* phoneLocale;
        const char* month;
        const char* monthDay;
    };
    // The last two rows set app and phone apart: an English app on a Chinese phone must still say
    // "Mar 2026", and a Chinese app on a British phone "2026年3月".
    const Case cases[] = {
        {"zh-Hans", "zh-Hans_CN", "2026年3月", "3月15日"},
        {"en", "en_US", "Mar 2026", "Mar 15"},
        {"en", "zh-Hans_CN", "Mar 2026", "Mar 15"},
        {"zh-Hans", "en_GB", "2026年3月", "3月15日"},
    };
    for (const auto& c : cases) {
        platform::setCurrentLocale(platform::Locale::fromIdentifier(c.phoneLocale));
        MSLocalizable::shared().setLanguage(c.language, false);
        EXPECT_EQ(TimeConversion::getMonthWithSecond(t), c.month) << c.language << " on " << c.phoneLocale;
        EXPECT_EQ(TimeConversion::getMonthDayWithSecond(t), c.monthDay) << c.language << " on " << c.phoneLocale;
        // Made once for a list, the same texts.
        const TimeConversion::DayTexts texts;
        // A DayTexts keeps the language it was built with, which is why it is made inside the
        // loop, after setLanguage.
        EXPECT_EQ(texts.month(t), c.month);
        EXPECT_EQ(texts.monthDay(t), c.monthDay);
        EXPECT_EQ(texts.dayId(t), "2026-03-15");
    }
}

// A list's texts are made one record after another, newest first, several
// a day: each is the record's own text, also across local midnight, in
// half-hour zones, going back and forth, before 1970 and for fractions of
// a second (the month text is of the whole second).
TEST_F(TimeTextsTest, DayTextsOfRecordsInARowAreEachRecordsOwn) {
    for (const char* language : {"zh-Hans", "en"}) {
        MSLocalizable::shared().setLanguage(language, false);
        for (int zone : {8 * 3600, 5 * 3600 + 1800, -(3 * 3600 + 1800), 0}) {
            useZone(zone);
            // Computed after useZone, so it is midnight of the zone under test and the offsets
            // below fall on either side of its own day change.
            const double midnight = local(2026, 1, 1);
            // The order matters, as neighbours alternate between staying on a day and leaving it,
            // which catches a stale remembered text. At offset 0, -0.5 is a telling value: the
            // month text cuts it to 0 and gives January 1970, while the day text still belongs to
            // 31 December 1969.
            const double times[] = {midnight + 7200,
                                    midnight + 1,
                                    midnight,
                                    midnight - 1,
                                    midnight - 0.5,
                                    midnight + 0.5,
                                    midnight - 1,
                                    midnight - 86400 * 31,
                                    midnight,
                                    -0.5,
                                    -1,
                                    0,
                                    0.5,
                                    -86400.5,
                                    -86400,
                                    1.7e9,
                                    1.7e9 + 3};
            const TimeConversion::DayTexts texts;
            // One DayTexts serves the whole list, so its memory of the last day is really used;
            // the static functions format each time afresh and act as the reference.
            for (double t : times) {
                EXPECT_EQ(texts.month(t), TimeConversion::getMonthWithSecond(t)) << language << zone << " " << t;
                EXPECT_EQ(texts.monthDay(t), TimeConversion::getMonthDayWithSecond(t)) << language << zone << " " << t;
                EXPECT_EQ(texts.dayId(t), TimeConversion::getDayIdWithSecond(t)) << language << zone << " " << t;
            }
        }
    }
}

TEST_F(TimeTextsTest, DayIdsAndNumbersChangeAtLocalMidnightIncludingHalfHourZones) {
    for (int zone : {8 * 3600, 5 * 3600 + 1800, -(3 * 3600 + 1800), 0}) {
        useZone(zone);
        // One second later the year, month and day all change, so a day boundary taken from UTC
        // instead of local time would fail in the zones with an offset.
        const double lastSecond = local(2025, 12, 31, 23, 59, 59);
        EXPECT_EQ(TimeConversion::getDayNumWithSecond(lastSecond), 20251231) << zone;
        EXPECT_EQ(TimeConversion::numberFromDate(lastSecond + 1), 20260101) << zone;
        EXPECT_EQ(TimeConversion::getDayIdWithSecond(lastSecond), "2025-12-31") << zone;
        EXPECT_EQ(TimeConversion::stringFromDate(lastSecond + 1), "2026-01-01") << zone;
    }
    useZone(8 * 3600);
    // 1450000000 is 09:46:40 UTC on 13 December 2015, hence 17:46:40 at +8 h. The stamp is
    // accepted both as text and as a number.
    EXPECT_EQ(TimeConversion::getDayIdWithSecond(TimeConversion::secondsValue("1450000000")), "2015-12-13");
    EXPECT_EQ(TimeConversion::getDayIdWithSecond(TimeConversion::secondsValue(1450000000)), "2015-12-13");
    EXPECT_EQ(TimeConversion::monthPointDayWithDate(local(2026, 3, 5, 1, 2)), "03.05");
    EXPECT_EQ(TimeConversion::getyyyyMMddHHmmWithDate(local(2026, 3, 5, 1, 2)), "2026-03-05 01:02");
}

TEST_F(TimeTextsTest, InboxTimeShowsTheDateForAnyDayButToday) {
    setNow(local(2026, 1, 10, 9, 0));
    EXPECT_EQ(TimeConversion::conversionWithSecond(local(2026, 1, 10, 0, 5)), "00:05");
    EXPECT_EQ(TimeConversion::conversionWithSecond(local(2026, 1, 9, 23, 59)), "01-09 23:59");
    // Same day and month but a year earlier: it must not pass for today, although the label leaves
    // the year out.
    EXPECT_EQ(TimeConversion::conversionWithSecond(local(2025, 1, 10, 8, 0)), "01-10 08:00");
}

TEST_F(TimeTextsTest, MillisecondAndSecondStampsGiveTheSameDate) {
    // The size of the stamp decides its unit: 1450000000000 is divided by 1000, while 1450000000
    // is taken as seconds already.
    EXPECT_EQ(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(1450000000000.0), 1450000000.0);
    EXPECT_EQ(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(1450000000.0), 1450000000.0);
    EXPECT_EQ(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(0), 0);
    // 5400 s is one and a half hours, cut toward zero to 1 and, for the earlier time, to -1.
    EXPECT_EQ(NSDateCategory::hoursAfterDate(1000 * 3600.0 + 5400, 1000 * 3600.0), 1);
    EXPECT_EQ(NSDateCategory::hoursAfterDate(1000 * 3600.0 - 5400, 1000 * 3600.0), -1);
}

TEST_F(TimeTextsTest, ChatLabelOnA24HourClockCountsCalendarDays) {
    struct Case {
        const char* name;
        double now;
        double message;
        const char* label;
    };
    // Elapsed hours don't decide: 23:58 seen at 00:05 is only seven minutes old yet belongs to
    // yesterday, and 10:00 yesterday seen at noon is 26 hours old and still does. Older days show
    // a bare date, and so does a message stamped tomorrow.
    const Case cases[] = {
        {"earlier today", local(2026, 1, 10, 12), local(2026, 1, 10, 0, 10), "00:10"},
        {"23:30 yesterday", local(2026, 1, 10, 12), local(2026, 1, 9, 23, 30), "昨天 23:30"},
        {"10:00 yesterday", local(2026, 1, 10, 12), local(2026, 1, 9, 10, 0), "昨天 10:00"},
        {"two days ago", local(2026, 1, 10, 12), local(2026, 1, 8, 10, 0), "2026-01-08"},
        {"just after midnight", local(2026, 1, 10, 0, 5), local(2026, 1, 9, 23, 58), "昨天 23:58"},
        {"tomorrow", local(2026, 1, 10, 12), local(2026, 1, 11, 0, 30), "2026-01-11"},
        {"new year's eve", local(2026, 1, 1, 9), local(2025, 12, 31, 23, 30), "昨天 23:30"},
        {"end of december", local(2026, 1, 1, 9), local(2025, 12, 30, 9), "2025-12-30"},
    };
    for (const auto& c : cases) {
        setNow(c.now);
        EXPECT_EQ(NSDateCategory::formattedTime(c.message), c.label) << c.name;
    }
    // From a millisecond stamp, as the conversation list passes it.
    setNow(local(2026, 1, 10, 12));
    auto ms = static_cast<std::int64_t>(local(2026, 1, 9, 23, 30) * 1000);
    EXPECT_EQ(NSDateCategory::formattedTimeFromTimeInterval(ms), "昨天 23:30");
}

// At +5:30 local midnight is 18:30 UTC, so 23:50 and 00:20 fall on the same UTC day and only the
// local date tells them apart. The same holds at -3:30, where midnight is 03:30 UTC.
TEST_F(TimeTextsTest, ChatLabelInAHalfHourZoneTurnsAtItsOwnMidnight) {
    useZone(5 * 3600 + 1800);
    setNow(local(2026, 1, 10, 0, 20));
    EXPECT_EQ(NSDateCategory::formattedTime(local(2026, 1, 9, 23, 50)), "昨天 23:50");
    EXPECT_EQ(NSDateCategory::formattedTime(local(2026, 1, 10, 0, 1)), "00:01");
    useZone(-(3 * 3600 + 1800));
    setNow(local(2026, 1, 10, 0, 20));
    EXPECT_EQ(NSDateCategory::formattedTime(local(2026, 1, 9, 23, 50)), "昨天 23:50");
}

TEST_F(TimeTextsTest, ChatLabelOnA12HourClockNamesThePartOfTheDay) {
    platform::setUses24HourClock(false);
    setNow(local(2026, 1, 10, 23));
    struct Case {
        double message;
        const char* zh;
        const char* en;
    };
    // The Chinese day parts here differ from those of getDayTimeWithSecond: noon already counts as
    // 下午, and 晚上 starts at 18:00. A message from yesterday uses only the two halves of the day, so
    // 23:30 reads 下午11:30.
    const Case cases[] = {
        {local(2026, 1, 10, 6, 59), "凌晨6:59", "6:59 AM"},
        {local(2026, 1, 10, 7, 0), "上午7:00", "7:00 AM"},
        {local(2026, 1, 10, 12, 0), "下午12:00", "12:00 PM"},
        {local(2026, 1, 10, 17, 59), "下午5:59", "5:59 PM"},
        {local(2026, 1, 10, 18, 0), "晚上6:00", "6:00 PM"},
        {local(2026, 1, 10, 22, 30), "晚上10:30", "10:30 PM"},
        {local(2026, 1, 9, 23, 30), "昨天 下午11:30", "Yesterday 11:30 PM"},
        {local(2026, 1, 7, 8, 0), "2026-01-07", "2026-01-07"},
    };
    // These patterns follow the phone's language, not the app's.
    MSLocalizable::shared().setLanguage("en", false);
    // The app is in English by now but the phone is still Chinese, so the Chinese labels are
    // expected; only the switch of the phone's language below brings the English ones.
    for (const auto& c : cases) EXPECT_EQ(NSDateCategory::formattedTime(c.message), c.zh);
    usePhoneLanguage("en-US", "en_US");
    for (const auto& c : cases) EXPECT_EQ(NSDateCategory::formattedTime(c.message), c.en);
}

}  // namespace
