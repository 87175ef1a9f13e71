/*
 * Pins down the numeric and ordering rules of MSUtil: zone offsets, region codes, speeds, path
 * colours, timestamps and sorting. Most tests run a table of inputs chosen at rounding, clamping
 * and missing-value edges. Zone and locale are process-wide platform state, changed between calls
 * to show that answers follow them. The two colour tests belong together: one fixes the 65-entry
 * palette, the other the mapping from speed to an index in it.
 */
#include "foundation/util/ms_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/location/location.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/locale.h"
#include "platform/testing/device_test.h"

namespace {

using platform::Color;
using platform::location::Location;

class MSUtilTest : public platform::testing::DeviceTest {};

// The hour count drops the minutes toward zero, so -12600 s gives -3 with the text "-3:30". At
// -1800 s the hour is 0 and has no sign left, so the minus of "-0:30" has to come from the
// seconds.
TEST_F(MSUtilTest, HourOffsetIsWholeHoursTowardZeroItsTextKeepsTheMinutesAndBothFollowTheZone) {
    struct Case {
        int secondsFromGMT;
        int hours;
        const char* text;
    };
    const Case cases[] = {
        {8 * 3600, 8, "+8"},
        {0, 0, "0"},
        {-5 * 3600, -5, "-5"},
        {5 * 3600 + 1800, 5, "+5:30"},
        {5 * 3600 + 2700, 5, "+5:45"},
        {-(3 * 3600 + 1800), -3, "-3:30"},
        {1800, 0, "+0:30"},
        {-1800, 0, "-0:30"},
        {14 * 3600, 14, "+14"},
        {-(9 * 3600 + 1800), -9, "-9:30"},
    };
    // One process, many zones: a trip abroad is seen at the next request.
    for (const auto& c : cases) {
        platform::setCurrentTimeZone(platform::TimeZone::fixed(c.secondsFromGMT));
        EXPECT_EQ(MSUtil::getHourOffset(), c.hours) << c.secondsFromGMT;
        EXPECT_EQ(MSUtil::getHourOffsetStr(), c.text) << c.secondsFromGMT;
    }
}

TEST_F(MSUtilTest, LocaleCodeIsTheRegionOfTheDeviceLocale) {
    EXPECT_EQ(MSUtil::getLocaleCode(), "CN");
    platform::setCurrentLocale(platform::Locale::fromIdentifier("en_US"));
    EXPECT_EQ(MSUtil::getLocaleCode(), "US");
    // A locale with a language but no region gives no value, not an empty code.
    platform::setCurrentLocale(platform::Locale::fromIdentifier("en"));
    EXPECT_EQ(MSUtil::getLocaleCode(), std::nullopt);
}

TEST_F(MSUtilTest, SpeedBetweenFixesIsDistanceOverTimeInEitherOrder) {
    Location a = Location::make(30.25, 120.16, 1000);
    Location b = a;
    // A distance of 100 covered in 20 s gives 5. Swapping the fixes makes the time difference
    // negative, but the speed stays positive; equal timestamps give 0 instead of a division by
    // zero.
    b.coordinate = platform::location::destination(a.coordinate, 90, 100);
    b.timestamp = 1020;
    EXPECT_NEAR(MSUtil::getSpeedByLoc(a, b), 5.0, 1e-9);
    EXPECT_NEAR(MSUtil::getSpeedByLoc(b, a), 5.0, 1e-9);
    b.timestamp = a.timestamp;
    EXPECT_EQ(MSUtil::getSpeedByLoc(a, b), 0);
}

// Seven speeds 1 to 7 drop the first: (2+3+4+5+6+7)/6 = 4.5. The 0.1 case expects the float value
// widened to double, which differs from the double 0.1 by more than EXPECT_DOUBLE_EQ tolerates. An
// empty list gives 0.
TEST_F(MSUtilTest, AverageSpeedTakesTheLastSixInSinglePrecision) {
    struct Case {
        std::vector<double> speeds;
        double mean;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, 3.5},           {{1, 2, 3, 4, 5, 6, 7}, 4.5},
        {{100, 100, 1, 2, 3, 4, 5, 6}, 3.5}, {{2.5}, 2.5},
        {{0.1}, static_cast<double>(0.1f)},  {{}, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(MSUtil::getAvgSpeed(c.speeds), c.mean) << c.speeds.size();
}

TEST_F(MSUtilTest, PathColoursRunFromRedThroughYellowToGreen) {
    const auto& colors = MSUtil::generatePathColors();
    ASSERT_EQ(colors.size(), 65u);
    struct Entry {
        int index;
        Color color;
    };
    // Green rises by 8/255 a step while red is full: index 16 has 128 and index 31 has 248. Index
    // 32 is full yellow, then red falls by the same step, from 247 at 33 to 7 at 63 and 0 at 64.
    const Entry entries[] = {
        {0, Color::rgb(1, 0, 0)},
        {1, Color::rgb(1, 8 / 255.0, 0)},
        {16, Color::rgb(1, 128 / 255.0, 0)},
        {31, Color::rgb(1, 248 / 255.0, 0)},
        {32, Color::rgb(1, 1, 0)},
        {33, Color::rgb(247 / 255.0, 1, 0)},
        {63, Color::rgb(7 / 255.0, 1, 0)},
        {64, Color::rgb(0, 1, 0)},
    };
    for (const auto& e : entries) EXPECT_EQ(colors[e.index], e.color) << e.index;
    for (int i = 0; i < 65; ++i) {
        EXPECT_EQ(colors[i].a, 1);
        EXPECT_EQ(colors[i].b, 0);
        // Green gained plus red lost must never decrease, which rules out a step back anywhere
        // along the ramp.
        if (i > 0) { EXPECT_GE(colors[i].g + (1 - colors[i].r), colors[i - 1].g + (1 - colors[i - 1].r)) << i; }
    }
    EXPECT_EQ(&MSUtil::generatePathColors(), &colors);  // built once
}

TEST_F(MSUtilTest, SpeedPicksItsColourAndClampsAtBothEnds) {
    const auto& colors = MSUtil::generatePathColors();
    struct Case {
        double speed;
        int index;
    };
    // The expected index is speed * 64 / 20 cut to a whole number: 0.3 gives 0.96 and index 0,
    // 0.32 gives 1.024 and index 1, 19.99 gives 63.97 and index 63. NaN lands on 0, and huge or
    // infinite speeds on the last entry, which a plain conversion to int could not promise.
    const Case cases[] = {
        {0, 0},
        {-1, 0},
        {-1e300, 0},
        {std::nan(""), 0},
        {0.3, 0},
        {0.32, 1},
        {5, 16},
        {10, 32},
        {19.99, 63},
        {20, 64},
        {25, 64},
        {1e300, 64},
        {std::numeric_limits<double>::infinity(), 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MSUtil::pathColorIndex(c.speed), c.index) << c.speed;
        EXPECT_EQ(MSUtil::getPathColorByLowSpeed(0, c.speed, 10), colors[c.index]) << c.speed;
    }
    // The low and high speeds play no part.
    EXPECT_EQ(MSUtil::getPathColorByLowSpeed(3, 5, 4), MSUtil::getPathColorByLowSpeed(-7, 5, 99));
}

TEST_F(MSUtilTest, TimestampsConvertAndNoneMeansNowOrZero) {
    EXPECT_EQ(MSUtil::timestampToDate(1450000000500.0), 1450000000.5);
    EXPECT_EQ(MSUtil::timestampToDate(std::nullopt), clock_->now());
    // Fractions are cut toward zero, so -1.5 becomes -1 and not -2.
    EXPECT_EQ(MSUtil::dateToTimestampForUnix(1450000000.9), 1450000000);
    EXPECT_EQ(MSUtil::dateToTimestampForUnix(-1.5), -1);
    EXPECT_EQ(MSUtil::dateToTimestampForUnix(std::nullopt), 0);
}

TEST_F(MSUtilTest, SortsByFieldWithoutTouchingTheInput) {
    const Json messages = platform::parseJson(R"([{"id":"a","time":3},{"id":"b","time":1},{"id":"c","time":2},
                                          {"id":"d"},{"id":"e","time":2}])");
    auto ids = [](const Json& list) {
        std::string s;
        for (const auto& m : list) s += m["id"].get<std::string>();
        return s;
    };
    // Descending is not the ascending result reversed: c and e share time 2 and stay in input
    // order both ways, while d, which has no time, moves from first to last.
    EXPECT_EQ(ids(MSUtil::sortArray(messages, "time", false)), "acebd");  // newest first, ties kept in order
    EXPECT_EQ(ids(MSUtil::sortArray(messages, "time", true)), "dbcea");   // lacking the field first
    EXPECT_EQ(ids(messages), "abcde");
    EXPECT_EQ(ids(MSUtil::sortArray(messages, "id", false)), "edcba");
    // Anything but an array, here an object, sorts to an empty array.
    EXPECT_EQ(MSUtil::sortArray(Json::object(), "time", true), Json::array());

    // Large ids keep their order exactly; floats and integers compare by value.
    const Json mixed = platform::parseJson(R"([{"v":9007199254740993},{"v":9007199254740992},{"v":1.5},{"v":1}])");
    // As doubles, 9007199254740993 and 9007199254740992 are equal, and a stable sort would then
    // leave the larger one first as in the input. Integers must therefore be compared as integers.
    auto sorted = MSUtil::sortArray(mixed, "v", true);
    EXPECT_EQ(sorted[0]["v"], 1);
    EXPECT_EQ(sorted[1]["v"], 1.5);
    EXPECT_EQ(sorted[2]["v"], 9007199254740992);
    EXPECT_EQ(sorted[3]["v"], 9007199254740993);

    struct Item {
        std::string name;
        double time;
    };
    std::vector<Item> items = {{"x", 2}, {"y", 5}, {"z", 1}};
    // This overload sorts plain structs by a key that the callback returns as Json.
    auto byTime = MSUtil::sortArray(
        items, [](const Item& i) { return Json(i.time); }, false);
    EXPECT_EQ(byTime[0].name + byTime[1].name + byTime[2].name, "yxz");
}

}  // namespace
