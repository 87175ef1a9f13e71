/*
 * Checks the sport calendar at two levels. Two tests hand records straight to ZVCalendarData and
 * compare its groups, sums, offsets and selected day. The other three write records to the
 * database, open the real screen in a navigation stack, wait for its background load, and then
 * read labels or touch cells and rows. Storing has to come before opening, because the screen
 * queries once as it appears. The fixture sets up the app, the user and the records they share.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/render/render.h"
#include "platform/runtime/clock.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "records/calendar/calendar_day_cell.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "records/sportcalendar/zv_calendar_data.h"
#include "records/sportcalendar/zv_calendar_view_controller.h"

namespace {

using platform::Calendar;
constexpr double kCalUser = 778;

// Duration is derived as distance / 5, a steady 5 m/s, so expected times follow from distances:
// 9000 m gives 1800 s. It also gives every record the same pace unless a test sets costTime
// itself. The user ID has to match the one set in SetUp, since the screen queries by user.
std::shared_ptr<ZVRunModel> calRecord(double localId, double time, double distance, double kind = 3) {
    auto m = std::make_shared<ZVRunModel>();
    m->userID = kCalUser;
    m->localRunnerID = localId;
    m->runnerID = localId;
    m->time = time;
    m->distance = distance;
    m->costTime = distance / 5;
    m->kindID = kind;
    m->localStatus = 1;
    return m;
}

// Each test starts with the app wired and user 778 current, and ends with the app state reset, so
// records and shared models do not carry over to the next test.
class CalendarScreenTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The app's own wiring: the record screen a ride row opens is the real one.
        ZVWireApp();
        UserModel::shareUserModel()->userID = kCalUser;
    }
    void TearDown() override {
        // Pending work is drained before the reset, so that no queued load completes against state
        // that is already gone.
        runUntilIdle();
        ZVResetAppForTesting();
        DeviceTest::TearDown();
    }
    Calendar cal() const { return Calendar::current(); }
    // Rides newest first on three days of this month and one two months back:
    // 1, 2, 1 and 1 records.
    ZVRunModelList fourDays() {
        auto c = cal();
        auto p = c.parts(platform::now());
        // Nine in the morning on the 1st is the base. The rides fall on the 3rd at 10:00, the 2nd
        // at 11:00 and 10:00, the 1st at 10:00, and the 5th two months earlier. This order matters
        // because grouping expects the newest first.
        const double d0 = c.date(p.year, p.month, 1, 9);
        return {calRecord(-2, d0 + 86400 * 2 + 3600, 3200), calRecord(-3, d0 + 86400 + 7200, 12000),
                calRecord(-4, d0 + 86400 + 3600, 9000), calRecord(-5, d0 + 3600, 1500),
                calRecord(-6, c.addingMonths(d0, -2) + 86400 * 4, 21500)};
    }
    void store(const ZVRunModelList& rows) {
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            for (auto& r : rows) ZVDBTable::insertDistanceRecordToDataBase(db, *r);
        });
    }
    // Opens the screen with the wanted type and calendar. Both must be set before it is shown,
    // since the week row and the query read them on first appearance.
    std::shared_ptr<ZVCalendarViewController> openCalendar(platform::ui::UiTestDriver& driver, int showType,
                                                           std::optional<Calendar> calendar = std::nullopt) {
        auto vc = std::make_shared<ZVCalendarViewController>();
        vc->setShowType(showType);
        if (calendar) vc->calendar = *calendar;
        driver.openInNavigation(vc);
        // The load hops from the database queue to the main thread and then to layout, so each
        // round waits for the three in that order. Further rounds pick up work queued by the one
        // before.
        for (int i = 0; i < 4; ++i) {
            ZVDB::sharedDb()->waitIdle();
            runUntilIdle();
            driver.settle();
        }
        return vc;
    }
};

TEST_F(CalendarScreenTest, DayGroupsMonthPagesAndListOffsets) {
    auto records = fourDays();
    auto data = ZVCalendarData::initRunnerArrayWithArray(records, cal());
    ASSERT_EQ(data.runArray.size(), 4u);
    // Each offset is 24 per earlier header plus 65 per earlier row. The third group follows two
    // headers and three rows, 48 + 195 = 243, and the fourth three headers and four rows, 72 + 260
    // = 332.
    EXPECT_EQ(data.tablePosiontArray, (std::vector<std::int64_t>{0, 89, 243, 332}));
    // The month between the rides has no records but still gets its page, which makes three.
    EXPECT_EQ(data.calendarMonth.size(), 3u);
    // The second day adds 12000 and 9000 m. At 5 m/s that is 2400 + 1800 = 4200 s, the duration
    // checked on the grid cell below.
    EXPECT_EQ(data.dayRunMileArray[1], 21000);
    const std::string dayTwo = *data.runArray[1].front()->dayID;
    EXPECT_EQ(data.tableDayIdDictionary[dayTwo], "89");
    auto where = data.collectionPositionDictionary.at(dayTwo);
    auto& cell = *data.calendarMonth[static_cast<std::size_t>(where.section)][static_cast<std::size_t>(where.row)];
    EXPECT_EQ(cell.distance, 21000);
    EXPECT_EQ(cell.costTime, 4200);
    EXPECT_EQ(cell.dayID, dayTwo);
    // The newest record's day is selected.
    EXPECT_EQ(data.logic->selectcalendarDay->dayID, *records.front()->dayID);
    EXPECT_EQ(ZVCalendarData::initRunnerArrayWithArray({}, cal()).calendarMonth.size(), 0u);
}

TEST_F(CalendarScreenTest, TheMonthHeaderIsRegisteredButNeverShown) {
    store(fourDays());
    platform::ui::UiTestDriver driver;
    auto vc = openCalendar(driver, 1);
    ASSERT_EQ(vc->data.calendarMonth.size(), 3u);
    // Walks the whole view tree below the grid, so a header nested at any depth would be counted.
    std::function<int(const platform::ui::View&)> headers = [&](const platform::ui::View& v) {
        int n = dynamic_cast<const CalendarMonthHeaderView*>(&v) ? 1 : 0;
        for (const auto& s : v.subviews()) n += headers(*s);
        return n;
    };
    EXPECT_EQ(headers(*vc->collectionView), 0);
    // Asking for the header by its identifier shows that the registration exists, although the
    // layout places none.
    auto made = vc->collectionView->dequeueReusableSupplementaryView(platform::ui::kCollectionElementKindSectionHeader,
                                                                     CalendarMonthHeaderView::kReuseIdentifier, {0, 0});
    EXPECT_TRUE(std::dynamic_pointer_cast<CalendarMonthHeaderView>(made));
}

TEST_F(CalendarScreenTest, SingleRideTodayColoursGridAndListDifferently) {
    auto data = ZVCalendarData::initRunnerArrayWithArray({calRecord(-2, platform::now() - 60, 3200)}, cal());
    ASSERT_EQ(data.calendarMonth.size(), 1u);
    auto day = data.logic->selectcalendarDay;
    ASSERT_TRUE(day);
    EXPECT_EQ(day->distance, 3200);
    EXPECT_EQ(CalendarDayCell::getDistanceColorWithDistance(3200), platform::Color::rgb255(64, 187, 255));
    // 3200 m lies in the 2000 to 5000 m band, where the list uses a green of its own instead of
    // the grid's colour.
    EXPECT_EQ(ZVCalendarViewController::getDistanceColorWithDistance(3200), platform::Color::rgb255(28, 192, 25));
    EXPECT_EQ(ZVSportTool::getMedalMileWithCycleDistance(3200), "3k");
}

TEST_F(CalendarScreenTest, TouchingADayMovesTheListAndARowOpensTheRecord) {
    auto records = fourDays();
    records.push_back(calRecord(-7, records.back()->time.value_or(0) - 86400 * 3, 4000, 1));
    records[1]->costTime = 3000;  // a pace of its own
    store(records);
    platform::ui::UiTestDriver driver;
    auto vc = openCalendar(driver, 1);  // rides: the kind-1 run is not listed
    ASSERT_EQ(vc->data.runArray.size(), 4u);
    ASSERT_EQ(vc->data.calendarMonth.size(), 3u);
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "sport_calendar.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), out, 2));

    // A ride's row as the user reads it: its time over its distance, then its
    // pace and its duration (12 km in 50 minutes, the one ride at eleven).
    const std::string eleven = TimeConversion::getDayTimeWithSecond(records[1]->time.value_or(0));
    EXPECT_EQ(driver.figureUnder(eleven), "12.0km");
    // 3000 s over 12 km is 250 s per km, hence 4'10". The other rides all work out at 200 s per
    // km, so this text finds only the intended row.
    EXPECT_EQ(driver.figureAfter("12.0km"), "4'10\"");
    EXPECT_EQ(driver.figureAfter("4'10\""), "50'00\"");

    // The day with 1.5 km: clear disc, yet it reacts.
    const std::string oldestThisMonth = *vc->data.runArray[3].front()->dayID;
    auto where = vc->data.collectionPositionDictionary.at(oldestThisMonth);
    ASSERT_TRUE(driver.pickItem(vc->collectionView.get(), where));
    advance(1);
    EXPECT_EQ(vc->data.logic->selectcalendarDay->dayID, oldestThisMonth);
    // The touched day is at index 3 of the day groups, and its header starts at 3 * 24 + 4 * 65 =
    // 332.
    EXPECT_DOUBLE_EQ(vc->tableView->contentOffset().y, 332);

    // A day without records does not react.
    auto empty = where;
    empty.row += 1;
    while (
        vc->data.calendarMonth[static_cast<std::size_t>(empty.section)][static_cast<std::size_t>(empty.row)]->distance >
        0)
        empty.row += 1;
    driver.pickItem(vc->collectionView.get(), empty);
    advance(1);
    EXPECT_EQ(vc->data.logic->selectcalendarDay->dayID, oldestThisMonth);

    // A ride row opens the record screen with the record shared.
    vc->tableView->setContentOffset({0, 0});
    driver.settle();
    ASSERT_TRUE(driver.pickRow(vc->tableView.get(), platform::ui::IndexPath::forRow(0, 0)));
    advance(1);
    EXPECT_NE(dynamic_cast<ZVRideRunRecordViewController*>(driver.topScreen()), nullptr);
    EXPECT_EQ(ZVRunModel::shareRunModel()->localRunnerID, -2);
}

TEST_F(CalendarScreenTest, AnIndoorRunOpensNothingAndTheWeekRowFollowsTheGrid) {
    auto now = platform::now();
    // The newest record is of kind 1 and the older one of kind 0. Type 0 lists both, and the row
    // touched below is the kind-1 record, which didSelectRow ignores.
    store({calRecord(-2, now - 3600, 5000, 1), calRecord(-3, now - 86400 * 40, 6000, 0)});
    platform::ui::UiTestDriver driver;
    Calendar monday = cal();
    // Weekdays count from Sunday as 1, so 2 starts the week on Monday.
    monday.firstWeekday = 2;
    auto vc = openCalendar(driver, 0, monday);
    ASSERT_EQ(vc->data.runArray.size(), 2u);
    ASSERT_EQ(vc->weekLabels.size(), 7u);
    EXPECT_EQ(vc->weekLabels.front()->text(), "一");
    EXPECT_EQ(vc->weekLabels.back()->text(), "日");
    for (auto& page : vc->data.calendarMonth) EXPECT_EQ(monday.weekday(page[0]->date(monday)), 2);
    auto top = driver.topScreen();
    ASSERT_TRUE(driver.pickRow(vc->tableView.get(), platform::ui::IndexPath::forRow(0, 0)));
    advance(1);
    EXPECT_EQ(driver.topScreen(), top);
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "sport_calendar_monday.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), out, 2));
}

}  // namespace
