/*
 * Checks the year record screen from its sums to the picture it shares. The model tests build
 * calendar pages in memory, put distances on chosen days and compare the totals that come back.
 * The row tests check colours, bar heights, pace texts and the layout of the day strip. The last
 * test goes the whole way: rides are stored in the database, the calendar's year button opens the
 * screen, and a driver pages, scrolls, reads figures and taps share. The fixture registers the
 * screen before a test and undoes the shared state after it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/clock.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/zone_scope.h"
#include "platform/ui/label.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "records/sportcalendar/zv_calendar_view_controller.h"
#include "records/yearrecord/zv_year_record.h"

namespace {

using platform::Calendar;
using platform::Color;

// Pages from November 2023 to February 2025 with distances on some days.
CalendarMonthList yearMonths() {
    // The zone is fixed at eight hours ahead of UTC, so the pages do not depend on the machine
    // running the test.
    CalendarLogic logic(Calendar(platform::TimeZone::fixed(8 * 3600), 1));
    auto cal = logic.calendar();
    auto months = logic.reloadCalendarView(cal.date(2023, 11, 20), cal.date(2025, 2, 3), 0, cal.date(2025, 2, 10));
    for (auto& page : months)
        for (auto& d : page) {
            // Distances go on the page's own days even where they lie outside the range, such as 3
            // November 2023. The sums must then leave those days out by their style, not by a
            // missing distance.
            if (d->style == CalendarDayModel::kNeighbour) continue;
            if (d->day == 3) d->distance = 5200, d->costTime = 1560;
            if (d->day == 4) d->distance = 0.05;  // not a sport day
            // Just above the 0.1 limit for a counted day and without a time, so it raises the
            // count and the distance but not costTime.
            if (d->day == 5) d->distance = 0.2;
            if (d->day == 21) d->distance = 21500, d->costTime = 7000;
        }
    return months;
}

// The share sink and the screen factory outlive a single test, so what one test sets there has to
// be taken back before the next.
class YearRecordTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireHubs();  // registers the year record screen, as at launch
    }
    void TearDown() override {
        // The sink goes first, as a test's lambda may refer to locals that are gone by now.
        // Pending work is drained before the app state is reset, and the base class comes last,
        // mirroring SetUp.
        ZVYearRecordViewController::setShareSink(nullptr);
        platform::ui::ScreenFactory::unregisterClass(ZVYearRecordViewController::kClassName);
        runUntilIdle();
        ZVResetAppForTesting();
        DeviceTest::TearDown();
    }
};

TEST_F(YearRecordTest, MonthsAndYearsSumTheCountedDays) {
    auto years = ZVTimeRunModel::yearsFromCalendarMonth(yearMonths());
    // Asserted rather than expected, because the lines below index into the vector.
    ASSERT_EQ(years.size(), 3u);
    EXPECT_EQ(years[0]->time, 2023);
    EXPECT_EQ(years[0]->runArray.size(), 2u);  // the range starts in November
    EXPECT_EQ(years[1]->runArray.size(), 12u);
    EXPECT_EQ(years[2]->runArray.size(), 2u);
    // November 2023 starts on the 20th: the 21st only (21.5 km).
    const auto& nov = *years[0]->runArray[0];
    EXPECT_EQ(nov.time, 11);
    EXPECT_EQ(nov.runCnt, 1);
    EXPECT_DOUBLE_EQ(nov.distance, 21500);
    // A whole month: the 3rd, the 5th (0.2 m) and the 21st; not the 4th (0.05 m).
    const auto& june = *years[1]->runArray[5];
    EXPECT_EQ(june.runCnt, 3);
    EXPECT_DOUBLE_EQ(june.distance, 5200 + 0.2 + 21500);
    EXPECT_DOUBLE_EQ(june.costTime, 1560 + 7000);
    // Twelve whole months with three counted days each: 12 * 3 = 36.
    EXPECT_EQ(years[1]->runCnt, 36);
    // February 2025 up to the 11th: the 3rd and the 5th.
    EXPECT_EQ(years[2]->runArray[1]->runCnt, 2);
    // No pages give no years, not one empty entry.
    EXPECT_TRUE(ZVTimeRunModel::yearsFromCalendarMonth({}).empty());
}

// The year's months read 1 to 12 with all their days, in zones whose clocks
// jump at midnight too (Asunción 2017 once read "8 9 9 11 12").
TEST_F(YearRecordTest, MonthsReadInOrderInEveryZone) {
    for (const char* zone : platform::testing::kZonesWithAndWithoutMidnightChanges) {
        platform::testing::ScopedZone scope(zone);
        for (int year : {2016, 2017}) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(year));
            // The system zone is read after ScopedZone has switched it, so each pass builds its
            // pages with that zone's clock changes.
            CalendarLogic logic(Calendar(platform::TimeZone::system(), 1));
            const auto& cal = logic.calendar();
            auto months = logic.reloadCalendarView(cal.date(year, 1, 1), std::nullopt, 0, cal.date(year, 12, 31, 12));
            // With a distance on each day of the year, runCnt must equal the days in the month; a
            // day lost or doubled at a clock change would show up in the count.
            for (auto& page : months)
                for (auto& d : page)
                    if (d->style != CalendarDayModel::kNeighbour) d->distance = 1000, d->costTime = 300;
            auto years = ZVTimeRunModel::yearsFromCalendarMonth(months);
            ASSERT_EQ(years.size(), 1u);
            ASSERT_EQ(years[0]->runArray.size(), 12u);
            for (int m = 1; m <= 12; ++m) {
                EXPECT_EQ(years[0]->runArray[static_cast<std::size_t>(m - 1)]->time, m);
                EXPECT_EQ(years[0]->runArray[static_cast<std::size_t>(m - 1)]->runCnt, Calendar::daysInMonth(year, m));
            }
            // 2016 is the leap year of the two, so dividing by four is enough here.
            EXPECT_EQ(years[0]->runCnt, year % 4 == 0 ? 366 : 365);
        }
    }
}

// The values sit close to the limits, and a limit itself belongs to the band above it. 21099 and
// 21100 share a colour but step from 0.7 to 0.75 in height, since the two scales do not break at
// the same places.
TEST_F(YearRecordTest, BarColoursGradesAndPaces) {
    struct Case {
        double d;
        Color colour;
        float grade;
    } cases[] = {
        {0.05, Color::clear(), 0.1f},
        {0.2, Color::white(2.0 / 3), 0.1f},
        {2000, Color::rgb255(64, 187, 255), 0.25f},
        {21099, Color::rgb255(121, 25, 192), 0.7f},
        {21100, Color::rgb255(121, 25, 192), 0.75f},
        {42199, Color::rgb255(218, 63, 0), 0.95f},
        {42200, Color::rgb255(218, 63, 0), 1.0f},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ZVMonthRunCell::getDistanceColorWithDistance(c.d), c.colour) << c.d;
        EXPECT_FLOAT_EQ(ZVMonthRunCell::getGradeWithDistance(c.d), c.grade) << c.d;
    }
    // 3600 seconds is the slowest pace still written out, as 60 minutes and 0 seconds; one second
    // more gives the fixed text.
    EXPECT_EQ(ZVMonthRunCell::getPaceWithPaceTime(3601), MSLocalizedString("common.pace.max.text"));
    EXPECT_EQ(ZVMonthRunCell::getPaceWithPaceTime(3600), MSFormatv(MSLocalizedString("common.pace.format"), 60L, 0L));
    EXPECT_EQ(ZVMonthRunCell::getPaceWithPaceTime(0), MSLocalizedString("common.pace.min.text"));
}

TEST_F(YearRecordTest, DayStripCaptionsAndBarWidths) {
    auto years = ZVTimeRunModel::yearsFromCalendarMonth(yearMonths());
    // January has 31 days and gets a sixth caption, while the 28 days of February 2025 end on the
    // last fixed one. The widths 375 and 320 lie on both sides of the 321 limit that decides the
    // bar width.
    struct Case {
        const ZVTimeRunModel* month;
        double width;
        std::vector<std::string> captions;
        double barWidth;
    } cases[] = {
        {years[1]->runArray[0].get(), 375, {"1", "7", "14", "21", "28", "31"}, 3},  // January
        {years[2]->runArray[1].get(), 320, {"1", "7", "14", "21", "28"}, 2},        // February 2025
    };
    for (auto& c : cases) {
        ZVMonthRunCell cell;
        cell.setFrame(platform::Rect::make(0, 0, c.width, 98));
        cell.refreshUIWithTimeRunModel(*c.month);
        std::vector<std::string> captions;
        std::vector<ZVRunBar*> bars;
        for (auto& v : cell.runDayBackView->subviews()) {
            if (auto l = dynamic_cast<platform::ui::Label*>(v.get())) captions.push_back(l->text());
            if (auto b = dynamic_cast<ZVRunBar*>(v.get())) bars.push_back(b);
        }
        EXPECT_EQ(captions, c.captions);
        ASSERT_FALSE(bars.empty());
        EXPECT_DOUBLE_EQ(bars.front()->frame().size.width, c.barWidth);
        // 74 is the 64 points to the left of the strip plus the 10 to its right.
        EXPECT_DOUBLE_EQ(cell.runDayBackView->frame().size.width, c.width - 74);
        // Refilling never leaves old bars behind.
        cell.refreshUIWithTimeRunModel(*c.month);
        // The extra 1 is the base line under the bars.
        EXPECT_EQ(cell.runDayBackView->subviews().size(), 1 + captions.size() + bars.size());
    }
}

TEST_F(YearRecordTest, OpensOnTheNewestYearFromTheCalendarAndShares) {
    // Rides in three years, stored, opened through the calendar's year button.
    UserModel::shareUserModel()->userID = 779;
    auto cal = Calendar::current();
    auto p = cal.parts(platform::now());
    // Taken from today's date, so the rides span three calendar years whenever the test runs. The
    // oldest one is in November, which leaves the first year with two rows.
    std::vector<double> times{cal.date(p.year, p.month, 1, 8), cal.date(p.year - 1, 6, 3, 8),
                              cal.date(p.year - 1, 6, 21, 8), cal.date(p.year - 2, 11, 5, 8)};
    double distance = 21500;
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
        double id = -2;
        for (double t : times) {
            ZVRunModel m;
            m.userID = 779;
            m.localRunnerID = id;
            // The decrement comes after the read, so both ids of a ride are equal and the next
            // ride gets a lower one.
            m.runnerID = id--;
            m.kindID = 3;
            m.time = t;
            m.distance = distance;
            // A quarter of a second per metre makes 250 seconds per kilometre for each ride,
            // whatever its length.
            m.costTime = distance / 4;
            m.localStatus = 1;
            // The distances run 21500, 16500, 11500, 6500 in the order of the times, so the two
            // June rides add up to 28000.
            distance -= 5000;
            ZVDBTable::insertDistanceRecordToDataBase(db, m);
        }
    });
    platform::ui::UiTestDriver driver;
    auto calendar = std::make_shared<ZVCalendarViewController>();
    calendar->setShowType(1);
    driver.openInNavigation(calendar);
    // Database work and main loop work can each queue more of the other, so both are drained in
    // several rounds before the button is tapped.
    for (int i = 0; i < 4; ++i) {
        ZVDB::sharedDb()->waitIdle();
        runUntilIdle();
        driver.settle();
    }
    ASSERT_TRUE(driver.tap(calendar->theWholeYearBtn));
    advance(1);
    driver.settle();
    auto year = dynamic_cast<ZVYearRecordViewController*>(driver.topScreen());
    ASSERT_NE(year, nullptr);
    // The opening slide takes 1 second back and 0.5 seconds forward, so it has come to rest before
    // the offset is read.
    advance(2);
    driver.settle();
    ASSERT_EQ(year->runArray.size(), 3u);
    EXPECT_EQ(year->runArray[0]->runArray.size(), 2u);  // November and December of the first year
    const double w = year->view()->width();
    EXPECT_DOUBLE_EQ(year->yearScrollView->contentOffset().x, 2 * w);
    EXPECT_EQ(year->yearTitle->text(),
              MSFormatv(MSLocalizedString("common.date.year.format"), static_cast<long>(p.year)));
    EXPECT_EQ(year->runArray[1]->runCnt, 2);
    EXPECT_DOUBLE_EQ(year->runArray[1]->distance, 16500 + 11500);

    // Back a page: the title follows.
    year->yearScrollView->setContentOffset({w, 0});
    // The offset was set in code, not by a swipe, so the end of the swipe is reported by hand;
    // that call is what updates the title.
    year->scrollViewDidEndDecelerating(*year->yearScrollView);
    EXPECT_EQ(year->yearTitle->text(),
              MSFormatv(MSLocalizedString("common.date.year.format"), static_cast<long>(p.year - 1)));
    driver.settle();
    // The page's own totals under their titles: two rides in June.
    EXPECT_EQ(driver.figureUnder(MSFormatv(MSLocalizedString("ZVYearRecordViewController.runAtYear.format"),
                                           static_cast<long>(p.year - 1))),
              "28.0km");
    EXPECT_EQ(driver.figureUnder(MSLocalizedString("ZVYearRecordViewController.runDays.title")), "2天");
    // 46 for the header and 98 for each row from January to April bring May to the top and move
    // the header, with its own day count, out of sight.
    year->tableViewArray[1]->setContentOffset({0, 46 + 98 * 4});  // May and June
    driver.settle();
    advance(2);
    driver.settle();
    // June's row reads down from its month: distance, days, pace (7000 s over 28 km).
    EXPECT_EQ(driver.figureUnder("6月"), "28km");
    EXPECT_EQ(driver.figureUnder("28km"), "2天");
    EXPECT_EQ(driver.figureUnder("2天"), "4'10\"");
    EXPECT_EQ(driver.figureUnder("5月"), "0km");
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "year_record.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), out, 2));

    std::shared_ptr<platform::gfx::Image> shared;
    std::string text;
    // shareClick calls the sink directly, so the locals are expected to be filled as soon as the
    // tap returns.
    ZVYearRecordViewController::setShareSink(
        [&](ZVYearRecordViewController&, std::shared_ptr<platform::gfx::Image> picture, const std::string& t) {
            shared = std::move(picture);
            text = t;
        });
    ASSERT_TRUE(driver.tap(year->shareBtn));
    ASSERT_TRUE(shared);
    // Two pixels per point, the scale used for views up to 1000 points wide.
    EXPECT_EQ(shared->pixelWidth(), static_cast<int>(w * 2));
    EXPECT_EQ(text, MSLocalizedString("ZVYearRecordViewController.myRunCalendar.title"));
}

}  // namespace
