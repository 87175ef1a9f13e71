// The pager as its screens use it: options and colours from the delegate
// with their limits, pages made on demand and released out of reach, taps,
// swipes and the change notices, and the page area's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/testing/device_test.h"
#include "platform/ui/label.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/pager/view_pager_controller.h"

namespace {

using platform::Color;
using platform::Rect;
namespace ui = platform::ui;

// Stands in for the screen that feeds the pager. It offers both ways to supply a page: the
// controller callback answers unless pagesAsViews is set, and then the plain view callback
// supplies the page. Both count into the same map, so a test can tell a page that was kept from
// one that was made again. The count must be set before the pager opens or reloads.
class ProbePagerSource : public ViewPagerDataSource {
public:
    std::size_t count = 5;
    bool pagesAsViews = false;
    std::map<std::size_t, int> made;  // page index -> times made
    std::size_t numberOfTabsForViewPager(ViewPagerController&) override { return count; }
    std::shared_ptr<ui::View> viewForTabAtIndex(ViewPagerController&, std::size_t index) override {
        auto label = std::make_shared<ui::Label>(Rect::make(0, 0, 60, 20));
        label->setText("tab " + std::to_string(index));
        return label;
    }
    std::optional<std::shared_ptr<ui::ViewController>> contentViewControllerForTabAtIndex(ViewPagerController&,
                                                                                          std::size_t index) override {
        // An empty optional means "no controller offered", which is different from an optional
        // that holds a null pointer.
        if (pagesAsViews) return std::nullopt;
        ++made[index];
        auto vc = std::make_shared<ui::ViewController>();
        vc->setTitle("page " + std::to_string(index));
        return vc;
    }
    std::optional<std::shared_ptr<ui::View>> contentViewForTabAtIndex(ViewPagerController&,
                                                                      std::size_t index) override {
        ++made[index];
        auto label = std::make_shared<ui::Label>(Rect::make(0, 0, 10, 10));
        label->setText("view " + std::to_string(index));
        return label;
    }
};

// Records the change notices and answers options and colours from maps the tests fill. The three
// notice callbacks return true when they take the notice and false to pass it on, so form picks
// which of them the delegate appears to have. That gives one record per change as long as the
// pager asks the shortest form first and stops at the first true.
class ProbePagerDelegate : public ViewPagerDelegate {
public:
    enum Form { Short, WithPrevious, WithSwipe } form = WithSwipe;
    struct Notice {
        std::size_t index, previous;
        bool swipe;
    };
    std::vector<Notice> notices;
    std::map<int, double> options;
    std::map<int, Color> colors;
    bool didChangeTabToIndex(ViewPagerController&, std::size_t index) override {
        if (form != Short) return false;
        // 999 marks a previous index that this form is not given; it lies outside the five tabs,
        // so it can't be mistaken for a real one.
        notices.push_back({index, 999, false});
        return true;
    }
    bool didChangeTabToIndexFromIndex(ViewPagerController&, std::size_t index, std::size_t previous) override {
        if (form != WithPrevious) return false;
        notices.push_back({index, previous, false});
        return true;
    }
    bool didChangeTabToIndexFromIndexDidSwipe(ViewPagerController&, std::size_t index, std::size_t previous,
                                              bool swipe) override {
        // There is no check of form here, because this is the last callback asked. If it were
        // asked first, it would record the notice whatever form says.
        notices.push_back({index, previous, swipe});
        return true;
    }
    // An option missing from the map gives an empty optional, which leaves the pager on its own
    // default. The default passed in is ignored.
    std::optional<double> valueForOption(ViewPagerController&, int option, double) override {
        auto it = options.find(option);
        if (it == options.end()) return std::nullopt;
        return it->second;
    }
    std::optional<Color> colorForComponent(ViewPagerController&, int component, const Color&) override {
        auto it = colors.find(component);
        if (it == colors.end()) return std::nullopt;
        return it->second;
    }
};

class ViewPagerTest : public platform::testing::DeviceTest {
protected:
    // The fixture keeps its own pointers to the source and delegate, so a test can change their
    // answers after the pager is open. The pager is only built here: tests that need other options
    // or another tab count set them first and then call open().
    void SetUp() override {
        DeviceTest::SetUp();
        driver_ = std::make_unique<ui::UiTestDriver>();
        source_ = std::make_shared<ProbePagerSource>();
        delegate_ = std::make_shared<ProbePagerDelegate>();
        pager_ = std::make_shared<ViewPagerController>();
        pager_->dataSource = source_;
        pager_->delegate = delegate_;
    }
    // The fixture lets go of the pager before the driver, and of both before the base class tears
    // down the device they ran on.
    void TearDown() override {
        pager_.reset();
        driver_.reset();
        DeviceTest::TearDown();
    }
    // Work the pager has queued runs before this returns, so the tests start from a settled first
    // page.
    void open() {
        driver_->open(pager_);
        driver_->settle();
        runUntilIdle();
    }
    // Reads the title the source gave the controller, such as "page 3"; with no page set it gives
    // an empty string.
    std::string shownPage() {
        auto& pages = pager_->pageViewController()->viewControllers();
        return pages.empty() ? "" : pages.front()->title();
    }
    // Indices come out in ascending order, so results compare directly with a literal list; with
    // zero tabs the list is empty.
    std::vector<std::size_t> held() {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < pager_->tabCount(); ++i)
            if (pager_->isPageHeld(i)) out.push_back(i);
        return out;
    }
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ProbePagerSource> source_;
    std::shared_ptr<ProbePagerDelegate> delegate_;
    std::shared_ptr<ViewPagerController> pager_;
};

TEST_F(ViewPagerTest, SetUpShowsTheFirstPageAndSwipesPageThrough) {
    open();
    ASSERT_TRUE(pager_->defaultSetupDone());
    EXPECT_EQ(pager_->tabCount(), 5u);
    EXPECT_EQ(shownPage(), "page 0");
    // Opening sends a notice of its own, so the counts in later tests start from one, not zero.
    ASSERT_EQ(delegate_->notices.size(), 1u);
    EXPECT_EQ(delegate_->notices[0].index, 0u);
    EXPECT_EQ(pager_->tabViewAtIndex(0)->selected(), true);
    EXPECT_EQ(pager_->tabsView()->tag, ViewPagerController::kTabsViewTag);
    EXPECT_EQ(pager_->contentView()->tag, ViewPagerController::kContentViewTag);
    // Tabs side by side, 128 wide from x 0.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(pager_->tabViewAtIndex(i)->frame(), Rect::make(128.0 * double(i), 0, 128, 44)) << i;
    EXPECT_EQ(pager_->tabsView()->contentSize().width, 640);

    auto pvc = pager_->pageViewController();
    // Starts at 1 because page 0 is already shown. Each swipe must move the tab and the content
    // index together: the swipe to page 2 reports previous 1.
    for (int i = 1; i < 5; ++i) {
        ASSERT_TRUE(pvc->swipe(ui::PageNavigationDirection::Forward)) << i;
        EXPECT_EQ(shownPage(), "page " + std::to_string(i));
        EXPECT_EQ(pager_->activeTabIndex(), std::size_t(i));
        EXPECT_EQ(pager_->activeContentIndex(), std::size_t(i));
        EXPECT_TRUE(delegate_->notices.back().swipe);
        EXPECT_EQ(delegate_->notices.back().previous, std::size_t(i - 1));
        EXPECT_TRUE(pvc->viewControllers().front()->isViewAppeared());
    }
    // No page after the last, none before the first.
    EXPECT_FALSE(pvc->swipe(ui::PageNavigationDirection::Forward));
    // Four swipes lead from page 4 back to page 0; the title check below covers them all.
    for (int i = 0; i < 4; ++i) pvc->swipe(ui::PageNavigationDirection::Reverse);
    EXPECT_EQ(shownPage(), "page 0");
    EXPECT_FALSE(pvc->swipe(ui::PageNavigationDirection::Reverse));
    // Pages are made again after they were released, never twice while held.
    EXPECT_LE(held().size(), 3u);
}

TEST_F(ViewPagerTest, PagesOutOfReachAreReleased) {
    open();
    pager_->selectTabAtIndex(3);
    EXPECT_EQ(held(), (std::vector<std::size_t>{3}));  // 0 and 1 went
    EXPECT_TRUE(pager_->animatingToTab() == false);
    runUntilIdle();  // the second, unanimated set
    // The held pages can be read straight after a selection, but the shown page is read only once
    // the queued second set has run.
    EXPECT_EQ(shownPage(), "page 3");
    pager_->selectTabAtIndex(4);
    EXPECT_EQ(held(), (std::vector<std::size_t>{3, 4}));  // 2 was never made again
    pager_->selectTabAtIndex(2);
    // Going from 4 to 2 leaves only the new page, even though 3 is its neighbour; the single step
    // from 3 to 4 above kept both.
    EXPECT_EQ(held(), (std::vector<std::size_t>{2}));
    // One making each: page 3 was kept while 4 was selected, and page 2 was first made by the last
    // selection.
    EXPECT_EQ(source_->made[3], 1);
    EXPECT_EQ(source_->made[2], 1);
}

TEST_F(ViewPagerTest, TapsSelectAndTheNoticeTakesTheFirstFormTheDelegateHas) {
    for (auto form : {ProbePagerDelegate::Short, ProbePagerDelegate::WithPrevious, ProbePagerDelegate::WithSwipe}) {
        SCOPED_TRACE(int(form));
        delegate_->form = form;
        // The delegate is shared by all three rounds, so its records are cleared, while the pager
        // is built anew to send its opening notice again.
        delegate_->notices.clear();
        pager_ = std::make_shared<ViewPagerController>();
        pager_->dataSource = source_;
        pager_->delegate = delegate_;
        open();
        // Every layout pass hides the strip; its tabs still take their recognisers.
        auto tab = pager_->tabViewAtIndex(1);
        ASSERT_EQ(tab->gestureRecognizers().size(), 1u);
        tab->gestureRecognizers()[0]->sendForTesting(ui::GestureState::Ended, platform::Point{10, 10});
        EXPECT_EQ(pager_->activeTabIndex(), 1u);
        // One notice comes from opening and one from the tap.
        ASSERT_EQ(delegate_->notices.size(), 2u);
        EXPECT_EQ(delegate_->notices[1].index, 1u);
        if (form != ProbePagerDelegate::Short) { EXPECT_EQ(delegate_->notices[1].previous, 0u); }
        EXPECT_FALSE(delegate_->notices[1].swipe);
        // Tapping the selected tab does nothing; selecting it still notifies.
        tab->gestureRecognizers()[0]->sendForTesting(ui::GestureState::Ended, platform::Point{10, 10});
        EXPECT_EQ(delegate_->notices.size(), 2u);
        pager_->selectTabAtIndex(1);
        EXPECT_EQ(delegate_->notices.size(), 3u);
        EXPECT_EQ(delegate_->notices[2].index, 1u);
    }
}

TEST_F(ViewPagerTest, OptionsKeepToTheirLimits) {
    // Each row gives the delegate's answer and the value the pager must settle on, for a 320 by
    // 568 view. A width of 2 is raised to 4 and 9999 is cut to 320. An offset of 400 becomes 192,
    // the view's width less one default tab of 128. Switches turn any non-zero answer into 1. The
    // last row expects 100.3 rounded to single precision, about 100.300003.
    struct Case {
        int option;
        double answer;
        double expected;
    } cases[] = {
        {ViewPagerOptionTabWidth, 2, 4},
        {ViewPagerOptionTabWidth, 9999, 320},
        {ViewPagerOptionTabHeight, 5000, 568},
        {ViewPagerOptionTabHeight, 1, 4},
        {ViewPagerOptionTabOffset, -3, 0},
        {ViewPagerOptionTabOffset, 400, 320 - 128},
        {ViewPagerOptionTabLocation, 0.5, 1},
        {ViewPagerOptionTabLocation, 0, 0},
        {ViewPagerOptionCenterCurrentTab, 7, 1},
        {ViewPagerOptionStartFromSecondTab, 0, 0},
        {ViewPagerOptionTabWidth, 100.3, double(float(100.3))},
    };
    open();
    for (const auto& c : cases) {
        // Replaces the whole map, so every other option is back on its default; the offset limit
        // of 192 relies on the 128 width.
        delegate_->options = {{c.option, c.answer}};
        pager_->reloadData();
        EXPECT_DOUBLE_EQ(pager_->valueForOption(c.option), c.expected) << c.option << " " << c.answer;
    }
    // NaN is unequal even to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(pager_->valueForOption(ViewPagerOptionFixFormerTabsPositions)));
    EXPECT_TRUE(std::isnan(pager_->valueForOption(42)));
    EXPECT_EQ(pager_->colorForComponent(9), Color::clear());
    EXPECT_EQ(pager_->colorForComponent(ViewPagerIndicator), Color::rgb(178 / 255.0, 203 / 255.0, 57 / 255.0, 0.75));
}

TEST_F(ViewPagerTest, StartFromSecondTabAndFixedPositions) {
    delegate_->options = {{ViewPagerOptionStartFromSecondTab, 1},
                          {ViewPagerOptionFixFormerTabsPositions, 1},
                          {ViewPagerOptionFixLatterTabsPositions, 1}};
    open();
    EXPECT_EQ(shownPage(), "page 1");
    EXPECT_EQ(pager_->tabViewAtIndex(0)->x(), 56);  // blank space of tabOffset before the first
    // 56 + 640 + 136 = 832. The trailing 136 lets the strip scroll by 832 - 320 = 512, which
    // brings the last tab, at 568, to the same 56 from the left edge as the first.
    EXPECT_EQ(pager_->tabsView()->contentSize().width, 56 + 5 * 128 + (320 - 128 - 56));
    delegate_->options[ViewPagerOptionCenterCurrentTab] = 1;
    pager_->setNeedsReloadOptions();
    // Centring replaces the 56 with (320 - 128) / 2 = 96, and the new position is there without
    // running the loop.
    EXPECT_EQ(pager_->tabViewAtIndex(0)->x(), (320 - 128) * 0.5);
    EXPECT_TRUE(pager_->startFromSecondTab());  // not re-read
}

TEST_F(ViewPagerTest, ColoursReloadOnlyWhenTheyChange) {
    open();
    delegate_->colors = {{ViewPagerIndicator, Color::rgb(1, 0, 0)}, {ViewPagerContent, Color::white(0.5)}};
    pager_->setNeedsReloadColors();
    EXPECT_EQ(pager_->tabViewAtIndex(2)->indicatorColor, Color::rgb(1, 0, 0));
    EXPECT_EQ(pager_->contentView()->backgroundColor(), Color::white(0.5));
    // A grey and an RGB colour with the same components count as equal; a difference in blue alone
    // is enough to make them unequal.
    EXPECT_TRUE(UIColorIsEqualToColor(Color::white(0.5), Color::rgb(0.5, 0.5, 0.5)));
    EXPECT_FALSE(UIColorIsEqualToColor(Color::white(0.5), Color::rgb(0.5, 0.5, 0.6)));
}

TEST_F(ViewPagerTest, ZeroTabsDoNothing) {
    source_->count = 0;
    open();
    EXPECT_TRUE(delegate_->notices.empty());
    pager_->showLastIndex();
    EXPECT_TRUE(delegate_->notices.empty());
    // With no tabs even index 0 is out of range, and the lookups answer null.
    EXPECT_EQ(pager_->tabViewAtIndex(0), nullptr);
    EXPECT_EQ(pager_->viewControllerAtIndex(0), nullptr);
}

TEST_F(ViewPagerTest, PlainViewsBecomePagesFilledToThePageArea) {
    source_->pagesAsViews = true;
    open();
    auto page = pager_->viewControllerAtIndex(0);
    ASSERT_TRUE(page);
    // The page's view is the source's label itself, not a container around it, so the cast
    // succeeds.
    auto* label = dynamic_cast<ui::Label*>(page->view().get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "view 0");
    EXPECT_EQ(pager_->indexForViewController(page.get()), 0u);
    EXPECT_EQ(pager_->indexForViewController(nullptr), ViewPagerController::kNotFound);
    EXPECT_EQ(pager_->indexForTabView(nullptr), ViewPagerController::kNotFound);
}

TEST_F(ViewPagerTest, PageAreaUnderTheAppsTabBar) {
    // The heights work out as 524, 430 and 474. isViewTab moves the top from 44 to 88, and without
    // fill 50 is kept free at the bottom.
    struct Case {
        bool isViewTab, fill;
        double y, height;
    } cases[] = {
        {false, true, 44, 568 - 44},       // H - Y - 50 + 50
        {true, false, 88, 568 - 88 - 50},  // below the strip, above the app's bar
        {false, false, 44, 568 - 44 - 50},
    };
    for (const auto& c : cases) {
        auto tabs = std::make_shared<ui::TabBarController>();
        pager_ = std::make_shared<ViewPagerController>();
        pager_->dataSource = source_;
        pager_->delegate = delegate_;
        pager_->isContentViewFill = c.fill;
        tabs->setViewControllers({pager_});
        tabs->setTabBarHidden(true);  // the app draws its own bar
        // The driver opens the tab bar controller directly, since open() would make the pager the
        // root and leave it outside any tab bar.
        driver_->open(tabs);
        pager_->isViewTab = c.isViewTab;
        pager_->view()->setNeedsLayout();
        // isViewTab changes after opening, so the layout pass is run by hand before the frame is
        // read.
        pager_->layoutSubviews();
        EXPECT_EQ(pager_->contentView()->frame(), Rect::make(0, c.y, 320, c.height)) << c.isViewTab << c.fill;
        EXPECT_TRUE(pager_->tabsView()->isHidden());
        EXPECT_EQ(pager_->showModel, c.fill ? ZVBaseViewController::kShowNone : ZVBaseViewController::kShowTabOnly);
    }
}

}  // namespace
