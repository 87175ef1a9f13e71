// The ride statistics screen against the stand-in server: the server's ride
// totals, the device's rides of the last eight days as bars, the count that
// never falls, and the way into the calendar of rides.
#include <filesystem>

#include "api/managers/zv_ride_mgr.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/render/render.h"
#include "platform/runtime/clock.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "records/ridestats/zv_user_ride_info_view_controller.h"
#include "records/sportcalendar/zv_calendar_view_controller.h"
#include "records/yearrecord/zv_year_record.h"

namespace {

using Screen = ZVUserRideInfoViewController;

class RideStatsTest : public recordstest::RecordsServerTest {
protected:
    // Opens the screen and waits for the server's totals and the device's week.
    std::shared_ptr<Screen> openStats(platform::ui::UiTestDriver& driver) {
        platform::NotificationRecorder answers({NTF_MGR_GET_USER_SPORT_STAT_DATA});
        auto screen = std::make_shared<Screen>();
        driver.openInNavigation(screen);
        EXPECT_TRUE(runUntilTrue([&] { return answers.count(NTF_MGR_GET_USER_SPORT_STAT_DATA) > 0; }));
        EXPECT_TRUE(runUntilTrue([&] { return !screen->weekArray.empty(); }));
        driver.settle();
        return screen;
    }
    static std::vector<ZVRunBar*> bars(Screen& s) {
        std::vector<ZVRunBar*> out;
        for (auto& v : s.rideNearInfoView->subviews())
            if (auto b = dynamic_cast<ZVRunBar*>(v.get())) out.push_back(b);
        return out;
    }
};

TEST_F(RideStatsTest, ServerTotalsAndTheLastEightDaysOfRides) {
    const auto uid = signUp("13900000031");
    ASSERT_GT(uid, 0);
    const double now = platform::now();
    uploadToServer(record(uid, -2, 3, 12000, 3600, now - 40 * 86400));
    uploadToServer(record(uid, -3, 3, 30000, 7205, now - 30 * 86400));
    uploadToServer(record(uid, -4, 0, 9000, 3000, now - 30 * 86400));  // a run: not in the ride totals
    // On the device: two rides today (12.9 m parts count as whole metres),
    // one ride three days ago with the same sum, one eight days ago.
    storeOnDevice(record(uid, -2, 3, 8000.6, 1800, now - 3600));
    storeOnDevice(record(uid, -3, 3, 4900.9, 1200, now - 7200));
    storeOnDevice(record(uid, -4, 3, 12900, 3000, now - 3 * 86400));
    storeOnDevice(record(uid, -5, 3, 5000, 1500, now - 8 * 86400));
    storeOnDevice(record(uid, -6, 0, 7000, 2000, now - 86400));  // a run: not a ride

    platform::ui::UiTestDriver driver;
    auto s = openStats(driver);
    EXPECT_EQ(s->totalDistanceLabel->text(), "42.00");
    EXPECT_EQ(s->totalTimeLabel->text(), "03:00:05");
    EXPECT_EQ(s->maxDistanceLabel->text(), "30.00");
    EXPECT_EQ(s->totalCntLabel->text(), "4");  // the device holds more rides than the server knows
    EXPECT_EQ(s->firstRecordLabel->text(), "从2025年12月24日起");
    // Each total under its own caption.
    const std::pair<const char*, const char*> totals[] = {{"ZVUserRideInfoViewController.totalDistance.text", "42.00"},
                                                          {"ZVUserRideInfoViewController.totalTime.text", "03:00:05"},
                                                          {"ZVUserRideInfoViewController.maxDistance.text", "30.00"},
                                                          {"ZVUserRideInfoViewController.totalCnt.text", "4"}};
    for (const auto& [caption, figure] : totals)
        EXPECT_EQ(driver.figureUnder(MSLocalizedString(caption)), figure) << caption;

    ASSERT_EQ(s->weekArray.size(), 8u);
    EXPECT_EQ(s->weekArray.back(), "01.01");
    EXPECT_EQ(s->weekArray.front(), "12.25");
    EXPECT_EQ(s->dayMileDictionary["2026-01-01"], 12900);
    EXPECT_EQ(s->dayMileDictionary["2025-12-24"], 5000);  // summed, but before the chart
    const auto texts = driver.visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "今天"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "12.25"), texts.end());

    // Two bars of the same height; the earlier day carries the best label.
    auto drawn = bars(*s);
    ASSERT_EQ(drawn.size(), 2u);
    const double W = s->rideNearInfoView->width(), a = (W - 90) / 8, p = a + 10;
    for (auto* b : drawn) {
        EXPECT_DOUBLE_EQ(b->frame().size.height, 160);
        EXPECT_DOUBLE_EQ(b->frame().origin.y, 30);
    }
    EXPECT_DOUBLE_EQ(drawn[0]->frame().origin.x, p * 4 + 10);
    EXPECT_DOUBLE_EQ(drawn[1]->frame().origin.x, p * 7 + 10);
    ASSERT_TRUE(s->bestDayLabel);
    EXPECT_EQ(s->bestDayLabel->text(), "12.90公里");
    EXPECT_NEAR(s->bestDayLabel->center().x, a / 2 + p * 4 + 10, 0.5);

    advance(2);
    driver.settle();
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "ride_stats.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), out, 2));

    // The calendar of rides.
    ASSERT_TRUE(driver.tapButton(MSLocalizedString("ZVUserRideInfoViewController.allRideBtn.title")));
    driver.settle();
    auto* calendar = dynamic_cast<ZVCalendarViewController*>(driver.topScreen());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->showType, 1);
}

TEST_F(RideStatsTest, RidesOnlyTodayAndACountThatNeverFalls) {
    const auto uid = signUp("13900000032");
    ASSERT_GT(uid, 0);
    const double now = platform::now();
    for (int i = 0; i < 3; ++i) uploadToServer(record(uid, -2 - i, 3, 1000, 300, now - (50 + i) * 86400));
    storeOnDevice(record(uid, -2, 3, 23456, 3600, now - 600));

    platform::ui::UiTestDriver driver;
    auto s = openStats(driver);
    EXPECT_EQ(s->totalCntLabel->text(), "3");  // the server knows more rides than the device
    auto drawn = bars(*s);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_DOUBLE_EQ(drawn[0]->frame().size.height, 160);
    ASSERT_TRUE(s->bestDayLabel);
    EXPECT_EQ(s->bestDayLabel->text(), "23.46公里");
    // Pulled inside the right edge.
    EXPECT_DOUBLE_EQ(s->bestDayLabel->frame().origin.x + s->bestDayLabel->frame().size.width,
                     s->rideNearInfoView->width());

    // The rides vanish from the device: the count stays, the chart empties.
    ZVDB::sharedDb()->inSyncMainDatabase(
        [&](MSDatabase* db) { ZVDBTable::deleteRunnerFromDataBaseForLocalRunnerID(db, -2.0); });
    // Another screen covers it and is left again: the screen appears anew.
    driver.topNavigation()->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
    driver.settle();
    ASSERT_TRUE(driver.tapBack(false));
    driver.settle();
    ASSERT_TRUE(runUntilTrue([&] { return s->firstRecordLabel->text() == "暂无记录"; }));
    EXPECT_EQ(s->totalCntLabel->text(), "3");
    EXPECT_TRUE(bars(*s).empty());
    EXPECT_FALSE(s->bestDayLabel);
}

TEST(RideStatsTexts, TotalTimeAndFirstRide) {
    EXPECT_EQ(Screen::totalTimeText(3725), "01:02:05");
    EXPECT_EQ(Screen::totalTimeText(360000), "100:00:00");
    EXPECT_EQ(Screen::totalTimeText(0), "00:00:00");
    EXPECT_EQ(Screen::firstRideText(std::nullopt), "暂无记录");
    EXPECT_EQ(Screen::firstRideText(30000000), "暂无记录");
}

}  // namespace
