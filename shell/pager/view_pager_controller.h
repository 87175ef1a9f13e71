#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/page_view_controller.h"
#include "platform/ui/scroll_view.h"
#include "shell/base/zv_base_view_controller.h"

class ViewPagerController;

// Colour equality across colour spaces: a white+alpha colour equals the RGB
// colour with red, green and blue at its white value.
bool UIColorIsEqualToColor(const platform::Color& a, const platform::Color& b);

// One tab of the strip: wraps the data source's tab view and draws the frame
// lines and, when selected, the indicator.
class TabView : public platform::ui::View {
public:
    explicit TabView(const platform::Rect& frame);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    platform::Color indicatorColor;

    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;

private:
    bool selected_ = false;
};

// Options asked of the delegate, by number.
enum ViewPagerOption : int {
    ViewPagerOptionTabHeight = 0,
    ViewPagerOptionTabOffset = 1,
    ViewPagerOptionTabWidth = 2,
    ViewPagerOptionTabLocation = 3,
    ViewPagerOptionStartFromSecondTab = 4,
    ViewPagerOptionCenterCurrentTab = 5,
    ViewPagerOptionFixFormerTabsPositions = 6,
    ViewPagerOptionFixLatterTabsPositions = 7,
};
enum ViewPagerComponent : int {
    ViewPagerIndicator = 0,
    ViewPagerTabsView = 1,
    ViewPagerContent = 2,
};

// Supplies the tabs and pages. The optional operations answer nullopt where
// a data source does not provide them.
class ViewPagerDataSource {
public:
    virtual ~ViewPagerDataSource() = default;
    virtual std::size_t numberOfTabsForViewPager(ViewPagerController& pager) = 0;
    virtual std::shared_ptr<platform::ui::View> viewForTabAtIndex(ViewPagerController& pager, std::size_t index) = 0;
    virtual std::optional<std::shared_ptr<platform::ui::ViewController>> contentViewControllerForTabAtIndex(
        ViewPagerController&, std::size_t) {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<platform::ui::View>> contentViewForTabAtIndex(ViewPagerController&,
                                                                                        std::size_t) {
        return std::nullopt;
    }
};

// Options, colours and change notices; every operation is optional. The
// notices answer whether the delegate takes that form (only the first form
// it takes is sent).
class ViewPagerDelegate {
public:
    virtual ~ViewPagerDelegate() = default;
    virtual bool didChangeTabToIndex(ViewPagerController&, std::size_t /*index*/) { return false; }
    virtual bool didChangeTabToIndexFromIndex(ViewPagerController&, std::size_t /*index*/, std::size_t /*previous*/) {
        return false;
    }
    virtual bool didChangeTabToIndexFromIndexDidSwipe(ViewPagerController&, std::size_t /*index*/,
                                                      std::size_t /*previous*/, bool /*didSwipe*/) {
        return false;
    }
    virtual std::optional<double> valueForOption(ViewPagerController&, int /*option*/, double /*defaultValue*/) {
        return std::nullopt;
    }
    virtual std::optional<platform::Color> colorForComponent(ViewPagerController&, int /*component*/,
                                                             const platform::Color& /*defaultColor*/) {
        return std::nullopt;
    }
};

// A base screen with pages the user swipes between horizontally and an
// optional strip of tabs above or below them. Pages are made on demand and
// released again as the shown page moves away (at most the shown page and
// its neighbours are kept); tab views are made on demand and kept until the
// next set-up. Main thread.
class ViewPagerController : public ZVBaseViewController,
                            public platform::ui::PageViewControllerDataSource,
                            public platform::ui::PageViewControllerDelegate,
                            public platform::ui::ScrollViewDelegate {
public:
    static constexpr int kTabsViewTag = 38;
    static constexpr int kContentViewTag = 34;
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    ViewPagerController();

    std::weak_ptr<ViewPagerDataSource> dataSource;
    std::weak_ptr<ViewPagerDelegate> delegate;

    bool isViewTab = true;
    bool isContentViewFill = false;
    std::int64_t contentOriginY = 44;

    // ---- options (read lazily from the delegate, kept until reloadData)
    double tabHeight();
    double tabOffset();
    double tabWidth();
    bool tabLocation();
    bool startFromSecondTab();
    bool centerCurrentTab();
    bool fixFormerTabsPositions();
    bool fixLatterTabsPositions();
    void setTabHeight(double v);
    void setTabOffset(double v);
    void setTabWidth(double v);
    void setTabLocation(double v);
    void setStartFromSecondTab(double v);
    void setCenterCurrentTab(double v);
    void setFixFormerTabsPositions(double v);
    void setFixLatterTabsPositions(double v);
    platform::Color indicatorColor();
    platform::Color tabsViewBackgroundColor();
    platform::Color contentViewBackgroundColor();

    // ---- operations
    void reloadData();
    void selectTabAtIndex(std::size_t index) { selectTabAtIndex(index, false); }
    void selectTabAtIndex(std::size_t index, bool didSwipe);
    void showLastIndex();
    void setNeedsReloadOptions();
    void setNeedsReloadColors();
    double valueForOption(int option);
    platform::Color colorForComponent(int component);
    std::shared_ptr<TabView> tabViewAtIndex(std::size_t index);
    std::size_t indexForTabView(const platform::ui::View* tab) const;
    std::shared_ptr<platform::ui::ViewController> viewControllerAtIndex(std::size_t index);
    std::size_t indexForViewController(const platform::ui::ViewController* vc) const;

    // ---- readings
    std::size_t tabCount() const { return tabCount_; }
    std::size_t activeTabIndex() const { return activeTabIndex_; }
    std::size_t activeContentIndex() const { return activeContentIndex_; }
    bool animatingToTab() const { return animatingToTab_; }
    bool defaultSetupDone() const { return defaultSetupDone_; }
    platform::ui::ScrollView* tabsView() const { return tabsView_.get(); }
    platform::ui::View* contentView() const { return contentView_.get(); }
    const std::shared_ptr<platform::ui::PageViewController>& pageViewController() const { return pageViewController_; }
    // Whether page `index` is held (made and not yet released).
    bool isPageHeld(std::size_t index) const;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void didRotate(int fromOrientation) override;
    void layoutSubviews();

    // ---- page view controller
    std::shared_ptr<platform::ui::ViewController> viewControllerBefore(platform::ui::PageViewController&,
                                                                       platform::ui::ViewController& vc) override;
    std::shared_ptr<platform::ui::ViewController> viewControllerAfter(platform::ui::PageViewController&,
                                                                      platform::ui::ViewController& vc) override;
    void didFinishAnimating(platform::ui::PageViewController& pvc, bool finished,
                            const std::vector<std::shared_ptr<platform::ui::ViewController>>& previous,
                            bool completed) override;

    // ---- scroll view (passed on to the page scroll view's own delegate)
    void scrollViewDidScroll(platform::ui::ScrollView& s) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView& s) override;
    void scrollViewWillEndDragging(platform::ui::ScrollView& s, platform::Point velocity,
                                   platform::Point* targetContentOffset) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView& s, bool decelerate) override;
    void scrollViewWillBeginDecelerating(platform::ui::ScrollView& s) override;
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& s) override;
    void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView& s) override;
    platform::ui::View* viewForZoomingInScrollView(platform::ui::ScrollView& s) override;
    void scrollViewWillBeginZooming(platform::ui::ScrollView& s, platform::ui::View* v) override;
    void scrollViewDidZoom(platform::ui::ScrollView& s) override;
    void scrollViewDidEndZooming(platform::ui::ScrollView& s, platform::ui::View* v, double scale) override;
    bool scrollViewShouldScrollToTop(platform::ui::ScrollView& s) override;
    void scrollViewDidScrollToTop(platform::ui::ScrollView& s) override;

private:
    void defaultSettings();
    void defaultSetup();
    void setActiveTabIndex(std::size_t index);
    void setActiveContentIndex(std::size_t index);
    void handleTapGesture(platform::ui::View* tab);
    double layTabs();  // set-up steps 4 to 6: the strip's content width
    double readOption(int option, double fallback);
    bool flagFrom(double v) const { return v != 0; }

    std::optional<double> tabHeight_, tabOffset_, tabWidth_, tabLocation_, startFromSecondTab_, centerCurrentTab_,
        fixFormerTabsPositions_, fixLatterTabsPositions_;
    std::optional<platform::Color> indicatorColor_, tabsViewBackgroundColor_, contentViewBackgroundColor_;

    std::shared_ptr<platform::ui::ScrollView> tabsView_;
    std::shared_ptr<platform::ui::View> contentView_;
    std::shared_ptr<platform::ui::PageViewController> pageViewController_;
    std::weak_ptr<platform::ui::ScrollViewDelegate> actualDelegate_;
    std::vector<std::shared_ptr<TabView>> tabs_;                           // null: not made yet
    std::vector<std::shared_ptr<platform::ui::ViewController>> contents_;  // null: not made / released
    std::size_t tabCount_ = 0;
    std::size_t activeTabIndex_ = 0, activeContentIndex_ = 0;
    bool animatingToTab_ = false;
    bool defaultSetupDone_ = false;
    bool settingsDone_ = false;
};
