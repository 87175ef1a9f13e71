/*
 * Builds month pages with CalendarLogic and checks their cells, then checks the shared date
 * operations and the drawing of one day cell. The page tests hand reloadCalendarView explicit
 * dates, so the results do not depend on the day they run. One group uses a fixed zone and the
 * year-long test swaps the system zone instead. The selection checks rely on the pages and the
 * logic sharing the same day objects: a style changed by selectLogic shows up in the page built
 * earlier. The cell test fills its model by hand and needs no logic object.
 */
#include <gtest/gtest.h>

#include "foundation/lang/ms_localizable.h"
#include "platform/testing/device_test.h"
#include "platform/testing/zone_scope.h"
#include "platform/ui/label.h"
#include "records/calendar/calendar_day_cell.h"
#include "records/calendar/calendar_logic.h"

namespace {

using platform::Calendar;
using platform::TimeZone;

// A fixed offset of eight hours has no clock changes, so the expected instants hold on a device in
// any zone. Only the first weekday varies between callers.
Calendar calendarLogicCal(int firstWeekday) { return Calendar(TimeZone::fixed(8 * 3600), firstWeekday); }

// The page of a month built alone (before and today inside that month).
CalendarMonthPage calendarLogicPage(int year, int month, int firstWeekday) {
    CalendarLogic logic(calendarLogicCal(firstWeekday));
    auto cal = logic.calendar();
    // Both dates lie in the same month, so the list has one page. The missing `select` falls back
    // to `before`, which makes the 1st the selected day.
    auto months = logic.reloadCalendarView(cal.date(year, month, 1), std::nullopt, 0, cal.date(year, month, 2));
    return months.at(0);
}

// Counts the neighbour cells before the 1st. The loop has no end check and relies on the page
// holding at least one day of its own month.
int calendarLogicLeading(const CalendarMonthPage& page) {
    int n = 0;
    while (page[static_cast<std::size_t>(n)]->style == CalendarDayModel::kNeighbour) ++n;
    return n;
}

class CalendarLogicTest : public platform::testing::DeviceTest {};

TEST_F(CalendarLogicTest, RangeFromMarchOfLastYearToFebruaryGivesTwelvePages) {
    CalendarLogic logic(calendarLogicCal(1));
    auto cal = logic.calendar();
    // Months are counted whole, both ends included: March 2025 to February 2026 is twelve,
    // although the 3rd comes earlier in its month than the 14th.
    auto months = logic.reloadCalendarView(cal.date(2025, 3, 14, 9), std::nullopt, 0, cal.date(2026, 2, 3, 12));
    ASSERT_EQ(months.size(), 12u);
    // Cell 15 belongs to the page's own month whatever the layout: at most six days lead, so it
    // holds a day from the 10th (six leading) to the 16th (none).
    EXPECT_EQ(months.front()[15]->month, 3u);
    EXPECT_EQ(months.front()[15]->year, 2025u);
    EXPECT_EQ(months.back()[15]->month, 2u);
    EXPECT_EQ(months.back()[15]->year, 2026u);
    for (auto& page : months) EXPECT_EQ(page.size() % 7, 0u);
    // Today before the first date: nothing.
    EXPECT_TRUE(logic.reloadCalendarView(cal.date(2026, 3, 1), std::nullopt, 0, cal.date(2026, 2, 1)).empty());
}

TEST_F(CalendarLogicTest, LeadingAndTrailingDaysFollowTheFirstWeekday) {
    struct Case {
        int year, month, firstWeekday;
        int leading, cells;
        unsigned long firstShown;  // day number of the first cell
    };
    // Cells are leading days plus the month's days, rounded up to whole weeks. May 2026 has 5 + 31
    // = 36, so 42 cells, and its first cell is 30 - 5 + 1 = 26 April.
    const Case cases[] = {
        {2015, 2, 1, 0, 28, 1},    // Sunday 1st, Saturday 28th: exactly four rows
        {2015, 2, 2, 6, 35, 26},   // the same month from Monday: six leading days of January
        {2021, 2, 2, 0, 28, 1},    // Monday 1st, Sunday 28th on a Monday-first calendar
        {2021, 2, 1, 1, 35, 31},   // ... and on a Sunday-first one: 31 Jan leads
        {2024, 2, 1, 4, 35, 28},   // leap February from Thursday 1st
        {2026, 1, 1, 4, 35, 28},   // a January: December days lead
        {2026, 5, 1, 5, 42, 26},   // Friday 1st of a 31-day month: six rows
        {2025, 11, 1, 6, 42, 26},  // Saturday 1st, Sunday 30th: trailing days of December
        {2025, 12, 2, 0, 35, 1},   // Monday 1st, Wednesday 31st
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " first weekday " << c.firstWeekday);
        auto page = calendarLogicPage(c.year, c.month, c.firstWeekday);
        EXPECT_EQ(calendarLogicLeading(page), c.leading);
        EXPECT_EQ(static_cast<int>(page.size()), c.cells);
        EXPECT_EQ(page.front()->day, c.firstShown);
        int own = 0;
        for (auto& d : page) {
            // Skips the leading and trailing days alike, so `own` counts just the month's days and
            // must match the month's length.
            if (d->style == CalendarDayModel::kNeighbour) continue;
            ++own;
            EXPECT_EQ(d->month, static_cast<unsigned long>(c.month));
        }
        EXPECT_EQ(own, Calendar::daysInMonth(c.year, c.month));
        // Every row starts on the calendar's first weekday.
        Calendar cal = calendarLogicCal(c.firstWeekday);
        // The first cell of a row may be a neighbour, so this also checks that neighbour days
        // carry a usable month and year. January 2026 starts with days of December 2025.
        for (std::size_t i = 0; i < page.size(); i += 7) EXPECT_EQ(cal.weekday(page[i]->date(cal)), c.firstWeekday);
        EXPECT_EQ(page[15]->month, static_cast<unsigned long>(c.month));
    }
}

TEST_F(CalendarLogicTest, StylesFollowTheRangeAndTheSelectedDay) {
    CalendarLogic logic(calendarLogicCal(1));
    auto cal = logic.calendar();
    // The expected styles fit a range from one day before `before` to one day after today,
    // compared with the start of each day. The 21st starts before 12:00 on the 21st and is in; the
    // 22nd starts after it and is out.
    auto months =
        logic.reloadCalendarView(cal.date(2026, 3, 10, 8), cal.date(2026, 3, 15), 0, cal.date(2026, 3, 20, 12));
    ASSERT_EQ(months.size(), 1u);
    // Finds a day of March by number. The style test matters because this page ends with 1 to 4
    // April, whose numbers repeat. The result is the page's own object, so later style changes are
    // visible through it; a number that is not found gives null.
    auto dayOf = [&](unsigned long d) {
        for (auto& c : months[0])
            if (c->style != CalendarDayModel::kNeighbour && c->day == d) return c;
        return std::shared_ptr<CalendarDayModel>();
    };
    EXPECT_EQ(dayOf(8)->style, CalendarDayModel::kOutOfRange);
    EXPECT_EQ(dayOf(9)->style, CalendarDayModel::kOutOfRange);  // starts before 08:00 on the 9th
    EXPECT_EQ(dayOf(10)->style, CalendarDayModel::kInRange);
    EXPECT_EQ(dayOf(15)->style, CalendarDayModel::kSelected);
    EXPECT_EQ(dayOf(21)->style, CalendarDayModel::kInRange);
    EXPECT_EQ(dayOf(22)->style, CalendarDayModel::kOutOfRange);
    // Compares pointers: the logic must hold the very cell of the page, not an equal copy, or
    // moving the selection would not restyle the page.
    EXPECT_EQ(logic.selectcalendarDay, dayOf(15));
    EXPECT_EQ(dayOf(18)->week, 4u);  // a Wednesday

    // A first date at the very start of its day takes in the day before.
    CalendarLogic other(calendarLogicCal(1));
    auto exact = other.reloadCalendarView(cal.date(2026, 3, 10), std::nullopt, 0, cal.date(2026, 3, 20));
    // Day d sits at index leading + d - 1, so + 8 is the 9th and + 9 the 10th.
    EXPECT_EQ(exact[0][calendarLogicLeading(exact[0]) + 8]->style, CalendarDayModel::kInRange);   // the 9th
    EXPECT_EQ(exact[0][calendarLogicLeading(exact[0]) + 9]->style, CalendarDayModel::kSelected);  // select = before

    // Moving the selection puts the built selection back to 5.
    logic.selectLogic(dayOf(12));
    EXPECT_EQ(dayOf(15)->style, CalendarDayModel::kInRange);
    EXPECT_EQ(dayOf(12)->style, CalendarDayModel::kSelected);
    // Selecting the selected day again must leave it selected. That needs the old day put back to
    // 5 before the new one is set to 4; the other order would end with the same cell at 5.
    logic.selectLogic(dayOf(12));
    EXPECT_EQ(dayOf(12)->style, CalendarDayModel::kSelected);
    logic.selectLogic(dayOf(13));
    EXPECT_EQ(dayOf(12)->style, CalendarDayModel::kInRange);
    EXPECT_EQ(logic.selectcalendarDay, dayOf(13));
}

TEST_F(CalendarLogicTest, DateOperations) {
    Calendar cal = calendarLogicCal(2);
    double wed = cal.date(2026, 3, 18, 15);
    // The two numberings differ on purpose: this one counts from Sunday whatever the calendar,
    // giving Wednesday 4, while the ordinality counts from the calendar's Monday and gives 3.
    EXPECT_EQ(NXCalendarLogic::getWeekIntValueWithDate(wed, cal), 4);
    EXPECT_EQ(NXCalendarLogic::weeklyOrdinality(wed, cal), 3);  // Monday-first
    // Expects a Chinese name, so the localised list in use has to be the Chinese one or be too
    // short and give way to the built-in names.
    EXPECT_EQ(NXCalendarLogic::getWeekString(wed, cal), "三");
    EXPECT_EQ(NXCalendarLogic::numberOfDaysInCurrentMonth(cal.date(2024, 2, 9), cal), 29);
    // The first and last day come back as the start of that day; the 15:00 of the input is
    // dropped. The day and month steps below keep it.
    EXPECT_EQ(NXCalendarLogic::lastDayOfCurrentMonth(wed, cal), cal.date(2026, 3, 31));
    EXPECT_EQ(NXCalendarLogic::firstDayOfCurrentMonth(wed, cal), cal.date(2026, 3, 1));
    // A negative count goes back: 18 March less 18 days is 28 February, as 2026 is not a leap
    // year.
    EXPECT_EQ(NXCalendarLogic::dayInTheFollowingDay(wed, cal, -18), cal.date(2026, 2, 28, 15));
    EXPECT_EQ(NXCalendarLogic::dayInTheFollowingMonth(wed, cal, 10), cal.date(2027, 1, 18, 15));
    EXPECT_EQ(NXCalendarLogic::dayInThePreviousMonth(wed, cal), cal.date(2026, 2, 18, 15));
    auto names = NXCalendarLogic::weekdayNamesFrom(2);
    EXPECT_EQ(names.front(), "一");
    EXPECT_EQ(names.back(), "日");
}

// A year of pages in zones whose clocks jump at midnight or at 02:00 or
// never, leap years among them: every page is its own month, its days run
// 1, 2, ... without a repeat or a gap, on their own weekdays.
TEST_F(CalendarLogicTest, AYearOfPagesInEveryZone) {
    for (const char* zone : platform::testing::kZonesWithAndWithoutMidnightChanges) {
        // Has to come before the calendar is made, since TimeZone::system() is read there.
        platform::testing::ScopedZone scope(zone);
        for (int year : {2016, 2017, 2018}) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(year));
            CalendarLogic logic(Calendar(TimeZone::system(), 1));
            const auto& cal = logic.calendar();
            auto months =
                logic.reloadCalendarView(cal.date(year, 1, 1, 9), std::nullopt, 0, cal.date(year, 12, 31, 12));
            ASSERT_EQ(months.size(), 12u);
            for (int m = 1; m <= 12; ++m) {
                const auto& page = months[static_cast<std::size_t>(m - 1)];
                EXPECT_EQ(page.size() % 7, 0u);
                unsigned long next = 1;
                for (std::size_t i = 0; i < page.size(); ++i) {
                    const auto& day = *page[i];
                    if (day.style == CalendarDayModel::kNeighbour) continue;
                    ASSERT_EQ(day.month, static_cast<unsigned long>(m));
                    ASSERT_EQ(day.day, next) << "month " << m;
                    // The calendar starts on Sunday, so the column number plus one is the weekday:
                    // column 0 is 1, column 6 is 7.
                    EXPECT_EQ(static_cast<std::size_t>(day.week), i % 7 + 1);
                    // Turns the day into an instant and back. Where midnight is skipped by a clock
                    // change, a start of day worked out wrongly would land on the day before.
                    EXPECT_EQ(cal.parts(day.date(cal)).day, static_cast<int>(day.day));
                    ++next;
                }
                // `next` stands one past the last day seen, so a page that stops early fails here
                // even though its days ran without a gap.
                EXPECT_EQ(next - 1, static_cast<unsigned long>(Calendar::daysInMonth(year, m)));
            }
        }
    }
}

TEST_F(CalendarLogicTest, DayCellDrawsDistanceAndSelection) {
    // One cell takes four styles in turn, so setModel has to undo what the model before it left
    // behind.
    CalendarDayCell cell(platform::Rect::make(0, 0, 320.0 / 7, 45));
    auto day = CalendarDayModel::calendarDayWithYear(2026, 3, 9);
    day->style = CalendarDayModel::kInRange;
    day->distance = 1800;
    cell.setModel(day);
    // 1800 m shows the run point but no medal colour and no text, while 2000 m below already has a
    // colour.
    EXPECT_EQ(cell.medal_view->backgroundColor(), platform::Color::clear());
    EXPECT_FALSE(cell.run_point->isHidden());
    EXPECT_EQ(cell.day_lab->textColor, platform::Color::white());
    EXPECT_EQ(cell.day_lab->text(), "9");
    EXPECT_EQ(cell.day_run->text(), "");
    EXPECT_TRUE(cell.selectView->isHidden());

    // 21.5 km is just past a half marathon, which brings both the race text and a medal colour.
    day->distance = 21500;
    day->style = CalendarDayModel::kSelected;
    cell.setModel(day);
    EXPECT_EQ(cell.medal_view->backgroundColor(), platform::Color::rgb255(121, 25, 192));
    EXPECT_EQ(cell.day_run->text(), MSLocalizable::shared().localizedStringForKey("common.run.halfMarathon"));
    EXPECT_EQ(cell.day_lab->textColor, platform::Color::rgb255(64, 187, 255));
    EXPECT_FALSE(cell.selectView->isHidden());

    day->distance = 0;
    day->style = CalendarDayModel::kOutOfRange;
    cell.setModel(day);
    EXPECT_TRUE(cell.run_point->isHidden());
    EXPECT_EQ(cell.day_lab->textColor, platform::Color::rgb255(153, 153, 153));

    day->style = CalendarDayModel::kNeighbour;
    cell.setModel(day);
    EXPECT_TRUE(cell.day_lab->isHidden());
    EXPECT_TRUE(cell.medal_view->isHidden());

    EXPECT_EQ(CalendarDayCell::getDistanceColorWithDistance(2000), platform::Color::rgb255(64, 187, 255));
    EXPECT_EQ(CalendarDayCell::getDistanceColorWithDistance(40000), platform::Color::rgb255(218, 63, 0));
}

}  // namespace
