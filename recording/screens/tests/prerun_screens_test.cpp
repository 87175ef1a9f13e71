// The pre-run screens driven by taps on the manual clock.
#include <filesystem>

#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/navigation.h"
#include "platform/ui/table_view.h"
#include "recording/screens/zv_ride_recording_view_controller.h"
#include "recording/screens/zv_run_model_view_controller.h"
#include "screens_test_support.h"

namespace recscreen {
namespace {

// Drives the screens before a recording through a test driver: the pre-run countdown, its run
// cards and the pace chooser. The chosen kind lives in the shared ZVSportTool, which a test sets
// or reads around the taps, and the countdown's end hands over to the recording screen and the
// shared run manager. Time moves when a test calls advance, so a countdown is checked second by
// second, and settle lets a screen change finish before the top screen is read.
class PreRunScreensTest : public ScreensTest {
protected:
    // Pushes the screen over a plain home screen, so that Cancel has somewhere to return to. The
    // sport type has to be set before this call for the screen to open with it.
    std::shared_ptr<ZVRunModelViewController> openPreRun(ui::UiTestDriver& driver) {
        home_ = std::make_shared<ui::ViewController>();
        nav_ = driver.openInNavigation(home_);
        auto screen = std::make_shared<ZVRunModelViewController>();
        nav_->pushViewController(screen, true);
        driver.settle();
        return screen;
    }
    // Null when another screen is on top, so callers assert the result before they use it.
    ZVRideRecordingViewController* recordingOnTop(ui::UiTestDriver& driver) {
        return dynamic_cast<ZVRideRecordingViewController*>(driver.topScreen());
    }
    std::shared_ptr<ui::ViewController> home_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(PreRunScreensTest, CountdownEndsInTheRecordingScreenOfTheChosenKind) {
    struct Case {
        std::int32_t sportType;
        std::int32_t recorded;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sportType);
        // The kind goes in through the shared tool, not through the screen, as the home screen's
        // actions leave it.
        ZVSportTool::shareSportTool()->sportType = c.sportType;
        ui::UiTestDriver driver;
        auto s = openPreRun(driver);
        // The indoor run is not offered: the GPS recorder does not record it.
        EXPECT_FALSE(ui::UiTestDriver::isVisible(s->runIndoorView.get()));
        EXPECT_TRUE(ui::UiTestDriver::isVisible(s->runOutdoorView.get()));
        EXPECT_TRUE(s->startButton->enabled());
        EXPECT_EQ(ui::UiTestDriver::textOf(s->startButton.get()), loc("ZVRunModelViewController.startButton.title"));
        // The cover fades, then the countdown reads 2, 1, 0.
        advance(0.31);
        EXPECT_TRUE(s->isCounting());
        std::vector<std::string> shown;
        // The count starts from 3, so the label reads 2 after the first full second and 0 after
        // the third.
        for (int i = 0; i < 3; ++i) {
            advance(1);
            shown.push_back(ui::UiTestDriver::textOf(s->lbCountdown.get()));
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "0"}));
        EXPECT_FALSE(s->isCounting());
        EXPECT_FALSE(s->startButton->enabled());
        driver.settle();
        auto* rec = recordingOnTop(driver);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->runType(), c.recorded);
        // The start is not finished when the screen appears; the map manager's presence marks the
        // point from which the recorder's kind can be read.
        ASSERT_TRUE(runUntil([&] { return rec->mapManager() != nullptr; }));
        EXPECT_EQ(ZVUserInstance::runMgr()->sportType(), c.recorded);
        // The run manager is shared by both cases, so this run has to end and its pending work
        // drain before the next countdown starts another.
        ZVUserInstance::runMgr()->stopRecord();
        runUntilIdle();
    }
}

TEST_F(PreRunScreensTest, AnIndoorRunIsNotRecordedAsAnOutdoorOneBehindTheUsersBack) {
    // The home screen's indoor action leaves kind 2.
    ZVSportTool::shareSportTool()->sportType = 2;
    ui::UiTestDriver driver;
    auto s = openPreRun(driver);
    advance(0.31);
    EXPECT_TRUE(s->isIndoorRefused());
    EXPECT_TRUE(ui::UiTestDriver::isVisible(s->indoorNotRecordedLabel.get()));
    EXPECT_EQ(ui::UiTestDriver::textOf(s->indoorNotRecordedLabel.get()),
              loc("ZVRunModelViewController.indoorNotRecorded.text"));
    EXPECT_FALSE(ui::UiTestDriver::isVisible(s->lbCountdown.get()));
    EXPECT_FALSE(s->isCounting());
    EXPECT_FALSE(s->startButton->enabled());
    EXPECT_LT(s->startButton->alpha(), 0.5);  // it looks as off as it is
    ASSERT_TRUE(platform::render::writeScreenPng(
        driver.window(), std::filesystem::path(platform::testing::testOutputDir()) / "prerun_indoor_not_recorded.png"));
    // Nothing starts on its own, nor from Start.
    advance(10);
    // Calls the handler directly because the button is disabled: the refusal has to hold in the
    // handler too, not just in the button's state.
    s->onStartRunClick();
    driver.settle();
    EXPECT_EQ(driver.topScreen(), s.get());
    // A start takes time to complete, so a run still on its way is ruled out as well as one
    // already running.
    EXPECT_FALSE(ZVUserInstance::runMgr()->isRunning() || ZVUserInstance::runMgr()->isStarting());
    // The user picks the outdoor run: it counts down and records outdoors.
    ASSERT_TRUE(driver.tap(s->runOutdoorView));
    EXPECT_FALSE(s->isIndoorRefused());
    EXPECT_EQ(ZVSportTool::shareSportTool()->sportType, 0);
    EXPECT_FALSE(ui::UiTestDriver::isVisible(s->indoorNotRecordedLabel.get()));
    EXPECT_TRUE(s->isCounting());
    // No cover fades this time: the count begins at the tap, and three seconds take it from 3 to
    // 0.
    advance(3);
    driver.settle();
    auto* rec = recordingOnTop(driver);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->runType(), 0);
    ASSERT_TRUE(runUntil([&] { return rec->mapManager() != nullptr; }));
    ZVUserInstance::runMgr()->stopRecord();
    runUntilIdle();
}

TEST_F(PreRunScreensTest, CardTapResetsTheCountdownAndTheTreadmillStopsIt) {
    ui::UiTestDriver driver;
    auto s = openPreRun(driver);
    advance(0.31);
    advance(2);
    EXPECT_EQ(ui::UiTestDriver::textOf(s->lbCountdown.get()), "1");
    ASSERT_TRUE(driver.tap(s->runOutdoorView));
    EXPECT_EQ(s->curCountDownSec(), 3);
    EXPECT_FALSE(s->lbRunOutCurModel->isHidden());
    // Still one timer: it goes on from 3.
    advance(1);
    // A second timer started by the tap would have counted twice in this second and left 1 on the
    // label.
    EXPECT_EQ(ui::UiTestDriver::textOf(s->lbCountdown.get()), "2");
    s->onConnMDTreadmill();
    EXPECT_FALSE(s->isCounting());
    ASSERT_TRUE(driver.tap(s->runOutdoorView));
    // Longer than a whole countdown of 3 s, so one restarted by the card tap would have left this
    // screen by now.
    advance(5);
    EXPECT_FALSE(s->isCounting());
    EXPECT_EQ(driver.topScreen(), s.get());
    // Without "treadmill_show" the treadmill button never shows.
    EXPECT_FALSE(s->isTreadmillShow());
    EXPECT_TRUE(s->btnConnMDTreadmill->isHidden());
    // Cancel goes back; the countdown stops with the screen.
    ASSERT_TRUE(driver.tap(s->cancelButton));
    driver.settle();
    EXPECT_EQ(driver.topScreen(), home_.get());
    EXPECT_FALSE(s->isCounting());
}

TEST_F(PreRunScreensTest, PaceChoiceStoresKindAndTargetAndReturnsToTheRoot) {
    ui::UiTestDriver driver;
    auto home = std::make_shared<ui::ViewController>();
    auto nav = driver.openInNavigation(home);
    auto setting = std::make_shared<ZVRunSettingViewController>();
    nav->pushViewController(setting, false);
    driver.settle();
    ASSERT_TRUE(driver.tap(setting->trainRun));
    driver.settle();
    auto* chooser = dynamic_cast<ZVChooseTrainSpeedViewController*>(driver.topScreen());
    ASSERT_TRUE(chooser);
    // The rows: speed and pace.
    struct Row {
        int row;
        const char* speed;
        // Speed is the row plus 4 km/h, so 15 rows run from 4 to 18. Pace is 3600 divided by the
        // speed: 7 km/h gives 514 whole seconds, 8 min 34 s; 4 km/h gives 900 s, an even 15 min
        // shown without seconds.
        std::string pace;
    } rows[] = {{0, "4", "15分"}, {3, "7", "8分34秒"}, {5, "9", "6分40秒"}, {14, "18", "3分20秒"}};
    auto& table = *chooser->speedTV;
    EXPECT_EQ(chooser->numberOfRows(table, 0), 15);
    // Light text on the screen's dark background, readable.
    auto brightness = [](const platform::Color& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
    const double background = brightness(chooser->view()->backgroundColor());
    for (const auto& r : rows) {
        // Asks the data source for the cell, so row 14 is checked without scrolling to it. Tag 1
        // holds the speed, tag 2 the pace.
        auto cell = chooser->cellForRow(table, ui::IndexPath::forRow(r.row, 0));
        EXPECT_EQ(ui::UiTestDriver::textOf(cell->viewWithTag(1)), r.speed);
        EXPECT_EQ(ui::UiTestDriver::textOf(cell->viewWithTag(2)), r.pace);
        for (int tag : {1, 2}) {
            auto* label = dynamic_cast<ui::Label*>(cell->viewWithTag(tag));
            ASSERT_TRUE(label);
            EXPECT_GT(brightness(label->textColor) - background, 0.6) << r.row << " tag " << tag;
        }
    }
    EXPECT_LT(background, 0.2);
    // The column heads are read whole.
    for (auto* head : {chooser->speedTitleLabel.get(), chooser->paceTitleLabel.get()})
        EXPECT_LE(head->sizeThatFits({1000, 1000}).width, head->frame().width()) << head->text();
    // The rows as the user sees them.
    EXPECT_TRUE(ui::UiTestDriver::isVisible(driver.findViewByText("8分34秒")));
    ASSERT_TRUE(platform::render::writeScreenPng(
        driver.window(), std::filesystem::path(platform::testing::testOutputDir()) / "pace_chooser.png"));
    ASSERT_TRUE(driver.pickRow(&table, ui::IndexPath::forRow(3, 0)));
    driver.settle();
    auto tool = ZVSportTool::shareSportTool();
    EXPECT_EQ(tool->sportType, 1);
    EXPECT_EQ(tool->outSideRunTrainSpeedTarget, 7.0);
    // Both the chooser and the settings screen are gone from the top, not just the chooser.
    EXPECT_EQ(driver.topScreen(), home.get());

    // The normal run: kind 0, one screen back.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    auto again = std::make_shared<ZVRunSettingViewController>();
    nav->pushViewController(again, false);
    driver.settle();
    ASSERT_TRUE(driver.tap(again->outsideRun));
    driver.settle();
    // The pace choice above left 1 here, so 0 can come only from this tap.
    EXPECT_EQ(tool->sportType, 0);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

}  // namespace
}  // namespace recscreen
