/*
 * Pins down the time texts, calendar questions, list helpers and distortion preset table, mostly
 * as rows of input and expected result. The fixture tests share a simulated device whose clock
 * setNow moves, and local builds times in the current zone, so the results do not depend on the
 * real date. The Chinese texts rely on the language chosen in SetUp. The preset test needs no
 * device and uses no fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/lang/ms_localizable.h"
#include "foundation/util/date_category.h"
#include "foundation/util/ms_util.h"
#include "foundation/util/time_conversion.h"
#include "foundation/util/ttm_audio_unit_effect_helper.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/locale.h"
#include "platform/testing/device_test.h"

namespace {

// zh-Hans / CN at +8 h, 24-hour clock; times are local wall-clock times.
class DateHelpersTest : public platform::testing::DeviceTest {
protected:
    // The device is set up first and the language chosen on top of it; TearDown undoes both in
    // reverse. MSLocalizable is a shared object that outlives a test, so a language left set would
    // reach later tests.
    void SetUp() override {
        DeviceTest::SetUp();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
    }
    void TearDown() override {
        MSLocalizable::shared().clearLanguage();
        DeviceTest::TearDown();
    }
    // Uses the same current calendar as the code under test, so a change of zone moves both sides
    // together.
    static double local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return platform::Calendar::current().date(y, mo, d, h, mi, s);
    }
    void setNow(double t) { clock_->set(t); }
};

TEST_F(DateHelpersTest, SpansCountWholeUnitsFromTheSpanPlusOneSecond) {
    struct Case {
        double span;
        const char* text;  // nullptr: no text
    };
    // Rows sit on both sides of each unit change. 58 + 1 = 59 seconds is still 0 minutes, and 59 +
    // 1 = 60 is the first minute. -1 reaches exactly 0 and has a text, while -2 stays negative and
    // has none. At 100 days the number gives way to "99+".
    const Case cases[] = {
        {-2, nullptr},
        {-1, "0分钟"},
        {0, "0分钟"},
        {58, "0分钟"},
        {59, "1分钟"},
        {3598, "59分钟"},
        {3599, "1小时"},
        {86398, "23小时"},
        {86399, "1天"},
        {99 * 86400.0, "99天"},
        {100 * 86400.0 - 1, "99+天"},
        {400 * 86400.0, "99+天"},
    };
    for (const auto& c : cases) {
        auto text = TimeConversion::timeLengthWithTimelength(c.span);
        if (!c.text) {
            EXPECT_FALSE(text) << c.span;
        } else {
            EXPECT_EQ(text.value_or("<none>"), c.text) << c.span;
        }
    }
    EXPECT_EQ(TimeConversion::timeLengthWithBeginTime(1000, 1000 + 7200).value_or(""), "2小时");
    // Switching in mid-test shows that the text follows the language at the time of the call. 600
    // + 1 seconds still hold 10 whole minutes.
    MSLocalizable::shared().setLanguage("en", false);
    EXPECT_EQ(TimeConversion::timeLengthWithTimelength(600).value_or(""), "10 min");
}

TEST_F(DateHelpersTest, DaySlotsAndHoursAndEnglishMonthNames) {
    struct Case {
        int hour, minute, slot;
    };
    // Slots are five minutes long and count from 1: hour * 12 + minute / 5 + 1. So 12:30 is 144 +
    // 6 + 1 = 151, and 23:59 is 276 + 11 + 1 = 288, the last of the day.
    for (const Case& c : {Case{0, 0, 1}, Case{0, 4, 1}, Case{0, 5, 2}, Case{12, 30, 151}, Case{23, 59, 288}}) {
        EXPECT_EQ(TimeConversion::getDaySeqWithSecond(local(2026, 3, 5, c.hour, c.minute)), c.slot)
            << c.hour << ":" << c.minute;
        EXPECT_EQ(TimeConversion::getHourNumWithSecond(local(2026, 3, 5, c.hour, c.minute)), c.hour);
    }
    // The day is padded to two digits and follows the English month name without a space, although
    // the app language is Chinese here.
    EXPECT_EQ(TimeConversion::conversionEnWithSecond(local(2026, 3, 5, 8)), "March05");
    EXPECT_EQ(TimeConversion::conversionEnWithSecond(local(2026, 12, 31, 23, 59)), "December31");
    EXPECT_EQ(TimeConversion::getFullDateWithSecond(local(2026, 1, 2, 3, 4)), "2026-01-02 03:04");
}

TEST_F(DateHelpersTest, ActivityCountdownGivesTimeLeftThenTheStatus) {
    const double now = local(2026, 6, 1, 12);
    setNow(now);
    struct Case {
        double deadline, begin, end;
        int type;
        const char* num;
        const char* unit;
        const char* status;
    };
    // While the deadline lies ahead, type is 0 and only the largest unit is given: 5 hours 59
    // seconds reads as 5 hours. Afterwards begin and end decide: 1 before the start, 2 while
    // running, 3 when over. An end equal to now still counts as running; one second later it is
    // over.
    const Case cases[] = {
        {now + 3 * 86400 + 5, now + 4 * 86400, now + 5 * 86400, 0, "3", "天", ""},
        {now + 150 * 86400, now + 151 * 86400, now + 152 * 86400, 0, "99+", "天", ""},
        {now + 5 * 3600 + 59, now + 86400, now + 2 * 86400, 0, "5", "小时", ""},
        {now + 59 * 60 + 30, now + 3600, now + 7200, 0, "59", "分钟", ""},
        {now - 1, now + 10, now + 20, 1, "", "", "报名已截止"},
        {now - 100, now - 50, now + 20, 2, "", "", "进行中"},
        {now - 100, now - 50, now, 2, "", "", "进行中"},
        {now - 100, now - 50, now - 1, 3, "", "", "已结束"},
    };
    for (const auto& c : cases) {
        TimeConversion t;
        // Filled beforehand to prove that the call overwrites an old status: the countdown rows
        // expect it to be empty.
        t.activityStatus = "stale";
        t.dhmWithDeadlineTime(c.deadline, c.begin, c.end);
        EXPECT_EQ(t.type, c.type) << c.deadline - now;
        EXPECT_EQ(t.timeNum, c.num) << c.deadline - now;
        EXPECT_EQ(t.timeUnit, c.unit) << c.deadline - now;
        EXPECT_EQ(t.activityStatus, c.status) << c.deadline - now;
    }
}

TEST_F(DateHelpersTest, ElapsedTimeDescriptionsByAge) {
    const double now = local(2026, 6, 15, 12);
    setNow(now);
    struct Case {
        double ago;
        const char* text;
    };
    // Each unit starts exactly at its full length: 59 seconds is "just now", 60 is one minute. 29
    // days still count as days; 40 days before 15 June is 6 May, shown as a date, and 400 days are
    // given in years.
    const Case cases[] = {
        {0, "刚刚"},
        {59, "刚刚"},
        {60, "1分钟前"},
        {59 * 60, "59分钟前"},
        {3600, "1小时前"},
        {23 * 3600, "23小时前"},
        {86400, "1天前"},
        {29 * 86400.0, "29天前"},
        {40 * 86400.0, "5月6日"},
        {400 * 86400.0, "1年前"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSDateCategory::timeIntervalDescription(now - c.ago), c.text) << c.ago;

    EXPECT_EQ(NSDateCategory::formattedDateDescription(now - 30), "刚刚");
    EXPECT_EQ(NSDateCategory::formattedDateDescription(now - 125), "2分钟前");
    EXPECT_EQ(NSDateCategory::formattedDateDescription(now - 5 * 3600 - 10), "5小时前");
    // 00:05 is 11 hours 55 minutes before noon and shows the clock time, whereas the row above,
    // about 5 hours old, shows an age.
    EXPECT_EQ(NSDateCategory::formattedDateDescription(local(2026, 6, 15, 0, 5)), "今天 00:05");
    // Only 12.5 hours ago, yet "yesterday": the calendar day decides, not the elapsed time.
    EXPECT_EQ(NSDateCategory::formattedDateDescription(local(2026, 6, 14, 23, 30)), "昨天 23:30");
    EXPECT_EQ(NSDateCategory::formattedDateDescription(local(2026, 6, 13, 9, 0)), "2026-06-13 09:00");

    // This form uses a 12-hour clock with a word for morning or afternoon. Today shows the time
    // alone, the day before adds "yesterday", four days back adds the weekday, and two weeks back
    // the full date.
    EXPECT_EQ(NSDateCategory::minuteDescription(local(2026, 6, 15, 9, 5)), "上午9:05");
    EXPECT_EQ(NSDateCategory::minuteDescription(local(2026, 6, 14, 21, 5)), "昨天 下午9:05");
    EXPECT_EQ(NSDateCategory::minuteDescription(local(2026, 6, 11, 15, 0)), "星期四 下午3:00");
    EXPECT_EQ(NSDateCategory::minuteDescription(local(2026, 6, 1, 15, 0)), "2026-06-01 下午3:00");
}

TEST_F(DateHelpersTest, CalendarQuestionsAcrossTheTurnOfTheYear) {
    // Half past midnight on New Year's Day puts yesterday in another month and year, so comparing
    // day numbers alone would fail.
    setNow(local(2027, 1, 1, 0, 30));
    EXPECT_TRUE(NSDateCategory::isYesterday(local(2026, 12, 31, 23, 59)));
    EXPECT_TRUE(NSDateCategory::isToday(local(2027, 1, 1, 23, 59)));
    EXPECT_TRUE(NSDateCategory::isTomorrow(local(2027, 1, 2, 0, 0)));
    EXPECT_TRUE(NSDateCategory::isLastYear(local(2026, 12, 31)));
    EXPECT_TRUE(NSDateCategory::isThisYear(local(2027, 12, 31)));
    EXPECT_TRUE(NSDateCategory::isNextYear(local(2028, 1, 1)));
    // The month number is the same, but the year differs.
    EXPECT_FALSE(NSDateCategory::isThisMonth(local(2026, 1, 1)));
    // 1 January 2027 is a Friday; in CN weeks start on Sunday, so 27-31
    // December 2026 are in week 1 of 2027 with it.
    EXPECT_EQ(NSDateCategory::week(local(2026, 12, 28)), 1);
    EXPECT_TRUE(NSDateCategory::isThisWeek(local(2026, 12, 28)));
    // 26 December 2026 is a Saturday, the last day of the week before; one day later the current
    // week begins.
    EXPECT_FALSE(NSDateCategory::isThisWeek(local(2026, 12, 26)));
    EXPECT_TRUE(NSDateCategory::isLastWeek(local(2026, 12, 26)));
    // 3 January 2027 is a Sunday and so opens the next week, only two days after now.
    EXPECT_TRUE(NSDateCategory::isNextWeek(local(2027, 1, 3)));
    // Same week number a year apart is not the same week.
    EXPECT_FALSE(NSDateCategory::isSameWeekAsDate(local(2026, 3, 4), local(2027, 3, 3)));
    EXPECT_EQ(NSDateCategory::week(local(2026, 1, 1)), 1);
    EXPECT_EQ(NSDateCategory::week(local(2026, 1, 4)), 2);  // 1 January 2026 is a Thursday

    EXPECT_TRUE(NSDateCategory::isTypicallyWeekend(local(2027, 1, 2)));  // Saturday
    EXPECT_TRUE(NSDateCategory::isTypicallyWeekend(local(2027, 1, 3)));  // Sunday
    EXPECT_TRUE(NSDateCategory::isTypicallyWorkday(local(2027, 1, 4)));
    // Tells which occurrence of its weekday a date is within the month: the 1st is the first
    // Friday, the 15th the third.
    EXPECT_EQ(NSDateCategory::nthWeekday(local(2027, 1, 1)), 1);
    EXPECT_EQ(NSDateCategory::nthWeekday(local(2027, 1, 15)), 3);
    // Now is 00:30, and the half hour rounds up to 1.
    EXPECT_EQ(NSDateCategory::nearestHour(), 1);
    // The same two instants, two minutes apart across midnight, give 1 and 0: distanceInDaysToDate
    // counts calendar days, daysBeforeDate full 24-hour spans.
    EXPECT_EQ(NSDateCategory::distanceInDaysToDate(local(2026, 12, 31, 23, 59), local(2027, 1, 1, 0, 1)), 1);
    EXPECT_EQ(NSDateCategory::daysBeforeDate(local(2026, 12, 31, 23, 59), local(2027, 1, 1, 0, 1)), 0);
    EXPECT_EQ(NSDateCategory::minutesAfterDate(local(2027, 1, 1, 0, 1), local(2026, 12, 31, 23, 59)), 2);
    EXPECT_EQ(NSDateCategory::dateAtStartOfDay(local(2027, 1, 1, 13, 5)), local(2027, 1, 1));
    // The four numbers are days, hours, minutes and seconds from the second date to the first.
    EXPECT_EQ(NSDateCategory::componentsWithOffsetFromDate(local(2027, 1, 2, 3, 4, 5), local(2027, 1, 1)),
              (NSDateCategory::Offset{1, 3, 4, 5}));
    // Goes back one day but keeps the time of day, 00:30.
    EXPECT_EQ(NSDateCategory::dateYesterday(), local(2026, 12, 31, 0, 30));
    EXPECT_EQ(NSDateCategory::timeIntervalSince1970InMilliSecond(1.5), 1500);
}

TEST_F(DateHelpersTest, ListHelpersFindAndKeepFirstOfEachValue) {
    // The rows cover a repeated value (ids 1 and 3), a missing field (id 4) and an explicit null
    // (id 5). The helpers return positions counted from 0, so id 4 is found at 3.
    const Json list =
        platform::parseJson(R"([{"id":1,"k":"a"},{"id":2,"k":"b"},{"id":3,"k":"a"},{"id":4},{"id":5,"k":null}])");
    EXPECT_EQ(MSUtil::findByField(list, "k", "a"), 0);
    // The list holds the integer 4; the match shows that numbers compare by value, not by type.
    EXPECT_EQ(MSUtil::findByField(list, "id", 4.0), 3);
    EXPECT_EQ(MSUtil::findByField(list, "k", "z"), -1);
    EXPECT_EQ(MSUtil::findByField(list, "k", nullptr), 4);  // a missing field is not null
    EXPECT_EQ(MSUtil::find(list, platform::parseJson(R"({"id":2,"k":"b"})")), 1);
    EXPECT_EQ(MSUtil::findArrayByField(list, "k", "a"), platform::parseJson(R"([{"id":1,"k":"a"},{"id":3,"k":"a"}])"));
    auto uniq = MSUtil::uniqArray(list, "k");
    std::vector<int> ids;
    for (const auto& o : uniq) ids.push_back(o["id"].get<int>());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4}));  // id 5's null and id 4's missing field are one value
    // Id 4 adds nothing because it has no "k", while the null of id 5 is kept as a value.
    EXPECT_EQ(MSUtil::extractArray(list, "k"), platform::parseJson(R"(["a","b",null])"));
    EXPECT_EQ(MSUtil::sortArray(platform::parseJson("[{\"t\":3},{\"t\":1}]"), "t"),
              platform::parseJson("[{\"t\":1},{\"t\":3}]"));
    // An object is not a list, so the search gives -1 at once.
    EXPECT_EQ(MSUtil::find(Json::object(), 1), -1);
}

TEST_F(DateHelpersTest, TimestampsOffsetsLanguageAndDayStarts) {
    // A clock far from the other inputs makes it visible when a missing argument falls back to
    // now.
    setNow(5000);
    EXPECT_EQ(MSUtil::dateToTimestamp(1.5), 1500);
    EXPECT_EQ(MSUtil::dateToTimestamp(std::nullopt), 0);
    EXPECT_EQ(MSUtil::timestampToDateForUnix(1450000000), 1450000000);
    EXPECT_EQ(MSUtil::timestampToDateForUnix(std::nullopt), 5000);
    EXPECT_EQ(MSUtil::getTimeOffset(), 8 * 3600);
    // Changed between two calls to show that the offset is read afresh. The zone is set back to +8
    // below, before the day starts are checked.
    platform::setCurrentTimeZone(platform::TimeZone::fixed(-(3 * 3600 + 1800)));
    EXPECT_EQ(MSUtil::getTimeOffset(), -(3 * 3600 + 1800));
    platform::setCurrentTimeZone(platform::TimeZone::fixed(8 * 3600));
    EXPECT_EQ(MSUtil::getPreferredLanguage(), "zh-Hans");
    platform::setCurrentLocale(platform::Locale::fromIdentifier("en_US"));
    EXPECT_EQ(MSUtil::getPreferredLanguage(), "en");
    EXPECT_EQ(MSUtil::getDayBeginDateByDate(local(2026, 2, 28, 18)), local(2026, 2, 28));
    // 2026 is no leap year, so one step from 28 February lands on 1 March; the next line goes back
    // over the same month end.
    EXPECT_EQ(MSUtil::getDayBeginDateByDate(local(2026, 2, 28, 18), 1), local(2026, 3, 1));
    EXPECT_EQ(MSUtil::getDayBeginDateByDate(local(2026, 3, 1, 1), -1), local(2026, 2, 28));
}

TEST(DistortionPresets, TableOfNamesAndValuesInThePlatformOrder) {
    struct Case {
        const char* shortName;
        int value;
    };
    // Each value equals its row position, and the loop uses it as an index into the name and
    // preset lists, so inserting or reordering presets shifts the values after that point.
    const Case cases[] = {
        {"DrumsBitBrush", 0},
        {"DrumsBufferBeats", 1},
        {"DrumsLoFi", 2},
        {"MultiBrokenSpeaker", 3},
        {"MultiCellphoneConcert", 4},
        {"MultiDecimated1", 5},
        {"MultiDecimated2", 6},
        {"MultiDecimated3", 7},
        {"MultiDecimated4", 8},
        {"MultiDistortedFunk", 9},
        {"MultiDistortedCubed", 10},
        {"MultiDistortedSquared", 11},
        {"MultiEcho1", 12},
        {"MultiEcho2", 13},
        {"MultiEchoTight1", 14},
        {"MultiEchoTight2", 15},
        {"MultiEverythingIsBroken", 16},
        {"SpeechAlienChatter", 17},
        {"SpeechCosmicInterference", 18},
        {"SpeechGoldenPi", 19},
        {"SpeechRadioTower", 20},
        {"SpeechWaves", 21},
    };
    const auto names = TTMAudioUnitEffectHelper::factoryPresetNames();
    const auto shortNames = TTMAudioUnitEffectHelper::factoryPresetShortNames();
    const Json presets = TTMAudioUnitEffectHelper::factoryPresets();
    const Json all = TTMAudioUnitEffectHelper::factoryPresetDictionary();
    // ASSERT stops the test here on a wrong size, because the loop would otherwise index names and
    // presets past their end. The dictionary is looked up by key, so EXPECT is enough for it.
    ASSERT_EQ(names.size(), std::size(cases));
    ASSERT_EQ(presets.size(), std::size(cases));
    EXPECT_EQ(all.size(), std::size(cases));
    for (const auto& c : cases) {
        const std::string name = std::string("AVAudioUnitDistortionPreset") + c.shortName;
        EXPECT_EQ(names[c.value], name);
        EXPECT_EQ(shortNames[c.value], c.shortName);
        // Each preset is an object with a single name and value pair. The outer parentheses keep
        // the macro from splitting its arguments at the comma inside the braces.
        EXPECT_EQ(presets[c.value], (Json{{name, c.value}}));
        EXPECT_EQ(all.at(name), c.value);
        EXPECT_EQ(TTMAudioUnitEffectHelper::valueForFactoryPresetName(name), c.value);
        EXPECT_EQ(TTMAudioUnitEffectHelper::valueForFactoryPresetShortName(c.shortName), c.value);
    }
    // The two lookups do not accept each other's form of the name. Unknown names give -1 because 0
    // is a real preset.
    EXPECT_EQ(TTMAudioUnitEffectHelper::valueForFactoryPresetName("DrumsBitBrush"), -1);
    EXPECT_EQ(TTMAudioUnitEffectHelper::valueForFactoryPresetShortName("AVAudioUnitDistortionPresetDrumsLoFi"), -1);
    EXPECT_EQ(TTMAudioUnitEffectHelper::valueForFactoryPresetShortName(""), -1);
}

}  // namespace
