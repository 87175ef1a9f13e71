// The prize roulette and its plainer sibling on the manual clock: where the
// cells stand, how the highlight steps, lands and stops, and what a failure
// and a second press do.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/testing/device_test.h"
#include "platform/ui/ui_test_driver.h"
#include "rewards/redpacket/zv_draw_reward_view.h"
#include "rewards/redpacket/zv_new_user_reward_view.h"

namespace {

namespace ui = platform::ui;
using platform::Rect;

// What a host hears from the roulette.
class RouletteHost : public ZVNewUserRewardViewDelegate, public ZVChooseRewardViewDelegate {
public:
    // The callbacks only count. Nothing here starts the turning in answer to a press, so the tests
    // call selectStart themselves, taking the host's part.
    void chooseRewardStart() override { ++starts; }
    // One override answers for the roulette and for the plain grid, so a test with either view
    // reads the same counter.
    void chooseRewardViewFinish() override { ++finishes; }
    void chooseRewardViewFail() override { ++fails; }
    int starts = 0, finishes = 0, fails = 0;
};

// Frames equal to the toolkit's rounding.
::testing::AssertionResult sameFrame(const Rect& a, const Rect& b) {
    // Adds up the four absolute differences, so offsets of opposite sign cannot cancel out.
    const double d = std::abs(a.origin.x - b.origin.x) + std::abs(a.origin.y - b.origin.y) +
                     std::abs(a.size.width - b.size.width) + std::abs(a.size.height - b.size.height);
    if (d < 1e-6) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.origin.x << ", " << a.origin.y << ", " << a.size.width << ", "
                                         << a.size.height << ") is not (" << b.origin.x << ", " << b.origin.y << ", "
                                         << b.size.width << ", " << b.size.height << ")";
}

// A share screen hosting the red-packet panel.
class PanelHost : public ZVDrawRewardViewDelegate {
public:
    void drawRewardViewDrawRewardClick() override { ++draws; }
    int draws = 0;
};

// Each text carries its entry index, so a cell's text tells which entry it was built from:
// prizes(3) gives p0, p1, p2.
std::vector<std::string> prizes(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("p" + std::to_string(i));
    return out;
}

class RewardGridViewTest : public platform::testing::DeviceTest {
protected:
    // The base device is set up first, then the window and its screen, then the roulette in the
    // screen's view. The roulette starts without cells; each test fills it through
    // showWithRewardArray.
    void SetUp() override {
        DeviceTest::SetUp();
        driver = std::make_unique<ui::UiTestDriver>();
        screen = std::make_shared<ui::ViewController>();
        driver->open(screen);
        host = std::make_shared<RouletteHost>();
        // The tests pass only the size, 280 by 300, to gridFrame, so the expected cell frames are
        // in the roulette's own coordinates and the origin (20, 100) plays no part.
        roulette = ZVNewUserRewardView::initWithFrame(Rect::make(20, 100, 280, 300));
        roulette->delegate = host;
        screen->view()->addSubview(roulette);
    }
    // The fixture lets go of the roulette and the driver before the base class tears down the
    // device they run on.
    void TearDown() override {
        roulette.reset();
        driver.reset();
        DeviceTest::TearDown();
    }
    // Steps until the turning ends (at most `limit` steps); how many it took.
    int stepUntilStopped(ZVRewardGridView& view, double step, int limit = 200) {
        // The limit keeps a turning that never ends from hanging the test: the count then comes
        // back as the limit and misses the expected number. A view already at rest gives 0. The
        // count equals highlight steps only when `step` matches the view's own interval.
        int n = 0;
        while (view.isTurning() && n < limit) {
            advance(step);
            ++n;
        }
        return n;
    }
    std::unique_ptr<ui::UiTestDriver> driver;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<RouletteHost> host;
    std::shared_ptr<ZVNewUserRewardView> roulette;
};

TEST_F(RewardGridViewTest, CellsTakeTheRingClockwiseAroundTheStartControl) {
    const platform::Size board{280, 300};
    struct Case {
        // Positions number the 3 by 3 grid row by row from 0, with 4 in the middle. The ring holds
        // eight cells, so entries past the eighth get none, as with 9 and 12.
        int entries;
        std::vector<int> positions;  // grid position of each cell, in entry order
        bool start;
    } cases[] = {
        {9, {0, 1, 2, 5, 8, 7, 6, 3}, true},
        {8, {0, 1, 2, 5, 8, 7, 6}, true},  // the middle of the left column stays empty
        {12, {0, 1, 2, 5, 8, 7, 6, 3}, true},
        {3, {0, 1, 2}, true},  // fewer fill the ring from the top-left corner
        {0, {}, false},
    };
    // The same roulette is filled again for each case, so the size check also proves that a new
    // array replaces the former cells.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        roulette->showWithRewardArray(prizes(c.entries));
        ASSERT_EQ(roulette->rewardViewArray.size(), c.positions.size());
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            const auto& cell = roulette->rewardViewArray[i];
            EXPECT_TRUE(sameFrame(cell->frame(), ZVRewardGridView::gridFrame(board, c.positions[i]))) << i;
            // Tags count from 100 in entry order, not by grid position: the cell at position 5 is
            // entry 3 and has tag 103.
            EXPECT_EQ(cell->tag, 100 + static_cast<int>(i));
            EXPECT_EQ(ui::UiTestDriver::textOf(cell->subviews().front().get()), "p" + std::to_string(i));
            EXPECT_EQ(cell->backgroundColor(), ZVRewardGridView::cellColor(i == 0));
        }
        EXPECT_EQ(roulette->startBtn != nullptr && roulette->startBtn->superview() == roulette.get(), c.start);
        if (c.start) { EXPECT_TRUE(sameFrame(roulette->startBtn->frame(), ZVRewardGridView::gridFrame(board, 4))); }
        // Dropping the pointer makes the next round's check depend on a control made in that
        // round; otherwise one left from the 3-entry case could stand in for it in the empty case.
        roulette->startBtn.reset();
    }
    // The popup's board: cells of 84 x 86.67 points from (10, 10).
    const Rect first = ZVRewardGridView::gridFrame(board, 0), last = ZVRewardGridView::gridFrame(board, 8);
    // Across, 10 + 2 * (84 + 4) = 186, and 186 + 84 leaves the same margin of 10. Down, the gap is
    // 10: 10 + 2 * (86.67 + 10) = 203.33.
    EXPECT_DOUBLE_EQ(first.size.width, 84);
    EXPECT_NEAR(first.size.height, 86.67, 0.01);
    EXPECT_DOUBLE_EQ(last.origin.x, 186);
    EXPECT_NEAR(last.origin.y, 203.33, 0.01);
}

TEST_F(RewardGridViewTest, APrizeKnownPastTheHighlightStopsItAtTheFourthLanding) {
    roulette->showWithRewardArray(prizes(9));
    ASSERT_TRUE(driver->tap(roulette->startBtn));
    EXPECT_EQ(host->starts, 1);
    EXPECT_FALSE(roulette->startBtn->enabled());
    EXPECT_FALSE(driver->tap(roulette->startBtn));  // disabled: a second press does nothing
    EXPECT_EQ(host->starts, 1);
    roulette->selectStart();
    runUntilIdle();  // the first step comes at once
    EXPECT_EQ(roulette->highlightedIndex(), 1);
    // Moves the clock half an interval off the step times, so each later advance of 0.1 s crosses
    // exactly one step and none falls on a boundary.
    advance(0.05);  // between steps from here on
    for (int i = 0; i < 3; ++i) advance(0.1);
    EXPECT_EQ(roulette->highlightedIndex(), 4);
    // The prize is entry 2, already passed: three more rounds and a landing.
    roulette->selectIndex = 2;
    roulette->isSelectFinish = true;
    const int steps = stepUntilStopped(*roulette, 0.1);
    // From 4 the highlight passes 5, 6, 7, 0, 1 and lands on 2 after 6 steps; three rounds of 8
    // cells bring the fourth landing, 30 steps in all.
    EXPECT_EQ(steps, 6 + 3 * 8);
    EXPECT_EQ(roulette->highlightedIndex(), 2);
    EXPECT_EQ(host->finishes, 1);
    for (std::size_t i = 0; i < roulette->rewardViewArray.size(); ++i)
        EXPECT_EQ(roulette->rewardViewArray[i]->backgroundColor(), ZVRewardGridView::cellColor(i == 2)) << i;
    // It stays there.
    advance(2);
    EXPECT_EQ(roulette->highlightedIndex(), 2);
    EXPECT_EQ(host->finishes, 1);
}

TEST_F(RewardGridViewTest, AFailureStopsTheTurningAtTheNextStepAndStartTurnsAfresh) {
    roulette->showWithRewardArray(prizes(9));
    ASSERT_TRUE(driver->tap(roulette->startBtn));
    roulette->selectStart();
    for (int i = 0; i < 5; ++i) advance(0.1);
    // Setting the flag stops nothing by itself; the next step reads it, ends the turning, reports
    // to the host and enables the start control again.
    roulette->isSelectFail = true;
    advance(0.1);
    EXPECT_FALSE(roulette->isTurning());
    EXPECT_EQ(host->fails, 1);
    EXPECT_TRUE(roulette->startBtn->enabled());
    for (const auto& cell : roulette->rewardViewArray)
        EXPECT_EQ(cell->backgroundColor(), ZVRewardGridView::cellColor(false));
    advance(1);
    EXPECT_EQ(host->fails, 1);

    ASSERT_TRUE(driver->tap(roulette->startBtn));
    EXPECT_EQ(host->starts, 2);
    roulette->selectStart();
    // selectStart has to clear the old failure, or the first step of the new turning would end it
    // again.
    EXPECT_FALSE(roulette->isSelectFail);
    advance(0.1);
    EXPECT_TRUE(roulette->isTurning());
}

TEST_F(RewardGridViewTest, TheEmptyRouletteStopsAtItsFirstStep) {
    roulette->showWithRewardArray({});
    EXPECT_TRUE(roulette->rewardViewArray.empty());
    EXPECT_FALSE(roulette->startBtn);
    roulette->selectStart();
    advance(0.1);
    EXPECT_FALSE(roulette->isTurning());
    // Neither counter ever goes down, so a sum of 0 means the host heard of no finish and no
    // failure.
    EXPECT_EQ(host->finishes + host->fails, 0);
}

// This grid fills all nine positions row by row, the middle included, so entry and grid position
// are the same number.
TEST_F(RewardGridViewTest, ThePlainGridStepsSlowerAndStopsAtTheSecondLanding) {
    auto grid = ZVChooseRewardView::initWithFrame(Rect::make(20, 100, 280, 300));
    grid->delegate = host;
    screen->view()->addSubview(grid);
    grid->showWithRewardArray(prizes(9));
    ASSERT_EQ(grid->rewardViewArray.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(sameFrame(grid->rewardViewArray[static_cast<std::size_t>(i)]->frame(),
                              ZVRewardGridView::gridFrame({280, 300}, i)));
    grid->selectStart();
    runUntilIdle();
    // The first step came at time 0 and the next is due at 0.15 s: at 0.1 s the highlight is still
    // on 1, at 0.2 s it has moved to 2.
    advance(0.1);
    EXPECT_EQ(grid->highlightedIndex(), 1);  // 0.15 s a step
    advance(0.1);
    EXPECT_EQ(grid->highlightedIndex(), 2);
    grid->selectIndex = 4;
    grid->isSelectFinish = true;
    // Two steps lead from 2 to the first landing on 4, and one round of nine cells to the second,
    // 11 in all.
    EXPECT_EQ(stepUntilStopped(*grid, 0.15), 2 + 9);
    EXPECT_EQ(grid->highlightedIndex(), 4);
    EXPECT_EQ(host->finishes, 1);
}

TEST_F(RewardGridViewTest, TheRedPacketPanelAsksItsHostToDrawAndShowsTheAmount) {
    auto panelHost = std::make_shared<PanelHost>();
    auto panel = ZVDrawRewardView::loadFromLayout(screen->view()->bounds());
    panel->delegate = panelHost;
    screen->view()->addSubview(panel);
    EXPECT_EQ(panel->rewardLabel->text(), MSFormatv(MSLocalizedString("drawRewardView.rewardLabel.format"), 0));
    EXPECT_EQ(ui::UiTestDriver::textOf(panel->drawRewardBtn.get()),
              MSLocalizedString("drawRewardView.drawRewardBtn.title"));
    ASSERT_TRUE(driver->tap(panel->drawRewardBtn));
    EXPECT_EQ(panelHost->draws, 1);
    // The amount is given in fen and shown in yuan, so 1234 reads 12.34. The test calls this
    // itself because its host only counts the request.
    panel->showOpened(1234);
    // Lets the change from the closed to the opened side run out before the alphas are read.
    advance(0.5);
    EXPECT_EQ(panel->rewardLabel->text(), MSFormatv(MSLocalizedString("drawRewardView.rewardLabel.format"), "12.34"));
    EXPECT_EQ(panel->openRewardBackView->alpha(), 1);
    EXPECT_EQ(panel->drawRewardBackView->alpha(), 0);
    ASSERT_TRUE(driver->tap(panel->rewarkGetBtn));
    advance(0.5);
    EXPECT_EQ(panel->alpha(), 0);
    EXPECT_EQ(panel->shadeBackView->alpha(), 0);
    // Taking the money only fades the panel and its shade; the host is not asked for a second
    // draw.
    EXPECT_EQ(panelHost->draws, 1);
}

}  // namespace
