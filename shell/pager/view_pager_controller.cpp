/*
 * Builds a horizontally paged screen with a strip of tabs, asking a data source for tabs and pages
 * and a delegate for options, colours and change notices. The first appearance runs defaultSetup,
 * which makes the tabs, lays them out and selects the starting one. Taps, finished swipes and
 * callers all go through selectTabAtIndex, which moves the strip, sets the page and then tells the
 * delegate. The controller also takes the place of the page scroll view's delegate, so the strip
 * can follow a drag, and passes those calls on to the delegate it replaced. Option and colour
 * values are cached on first read, so a changed answer needs one of the reload methods.
 */
#include "shell/pager/view_pager_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/graphics/context.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/gesture.h"
#include "platform/ui/tab_bar.h"

using platform::Color;
using platform::Point;
using platform::Rect;
namespace ui = platform::ui;

namespace {

// The first three are fallbacks for a delegate that gives no value; the setters still clamp them
// to the view's size.
constexpr double kPagerDefaultTabHeight = 44;
constexpr double kPagerDefaultTabOffset = 56;
constexpr double kPagerDefaultTabWidth = 128;
// Stands in for the tab bar's height when the bar is hidden, and is also the extra height a
// filling page gets in layoutSubviews.
constexpr double kPagerAppTabBarHeight = 50;

// Also the default passed to the delegate, so it can answer with a variation of it. A component
// without a case of its own, the page background among them, gets opaque white.
Color pagerDefaultColor(int component) {
    switch (component) {
        case ViewPagerIndicator: return Color::rgb(178 / 255.0, 203 / 255.0, 57 / 255.0, 0.75);
        case ViewPagerTabsView: return Color::rgb(234 / 255.0, 234 / 255.0, 234 / 255.0, 0.75);
        default: return Color::white(1, 1);
    }
}

// A plain page: an empty screen, with a clear view when asked.
std::shared_ptr<ui::ViewController> pagerPlainPage(bool clear) {
    auto vc = std::make_shared<ui::ViewController>();
    if (clear) vc->view()->setBackgroundColor(Color::clear());
    return vc;
}

}  // namespace

bool UIColorIsEqualToColor(const Color& a, const Color& b) {
    // A monochrome colour carries its white value in r. Copying it to all three channels makes
    // white 0.5 with alpha 1 compare equal to RGB 0.5, 0.5, 0.5 with alpha 1. Alpha is kept, so it
    // has to match too, and the comparison has no tolerance.
    auto rgb = [](Color c) {
        if (c.monochrome) c = Color::rgb(c.r, c.r, c.r, c.a);
        return c;
    };
    const Color x = rgb(a), y = rgb(b);
    return x == y && x.monochrome == y.monochrome;
}

// ---------------------------------------------------------------- TabView

TabView::TabView(const Rect& frame) : View(frame) { setBackgroundColor(Color::white()); }

// The indicator is painted in drawRect and is not a subview, so a change shows only after a redraw
// is requested.
void TabView::setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
}

// Draws from the origin with the size of rect, so rect is taken to be the whole tab.
void TabView::drawRect(platform::gfx::Context& ctx, const Rect& rect) {
    const double w = rect.width(), h = rect.height();
    ctx.setLineWidth(1);
    ctx.setStrokeColor(Color::white(197 / 255.0, 0.75));
    ctx.beginPath();
    ctx.moveTo(Point{0, 0});
    ctx.lineTo(Point{w, 0});
    ctx.strokePath();
    ctx.beginPath();
    ctx.moveTo(Point{0, h});
    ctx.lineTo(Point{w, h});
    ctx.strokePath();
    if (selected_) {
        // A stroke is centred on its path: with h = 44 the 5-point line runs from 40.5 to 45.5.
        // The tab clips to its bounds, so 3.5 points of it show.
        ctx.setLineWidth(5);
        ctx.setStrokeColor(indicatorColor);
        ctx.beginPath();
        ctx.moveTo(Point{0, h - 1});
        ctx.lineTo(Point{w, h - 1});
        ctx.strokePath();
    }
}

// ---------------------------------------------------------------- ViewPagerController

ViewPagerController::ViewPagerController() { setClassName("ViewPagerController"); }

// Runs once per controller, guarded by settingsDone_, before any set-up. It resets isViewTab and
// contentOriginY, so values given to those two before the view loads are overwritten; set them
// afterwards.
void ViewPagerController::defaultSettings() {
    if (contentView_) {
        contentView_->removeFromSuperview();
        contentView_.reset();
    }
    if (pageViewController_) {
        pageViewController_->removeFromParentViewController();
        pageViewController_.reset();
    }
    pageViewController_ = std::make_shared<ui::PageViewController>(ui::PageTransitionStyle::Scroll,
                                                                   ui::PageNavigationOrientation::Horizontal);
    addChildViewController(pageViewController_);
    if (auto* scroll = pageViewController_->scrollView()) {
        // The old delegate must be saved before it is replaced, since every scroll callback below
        // is forwarded to it. It is held weakly, so forwarding stops by itself once it is gone.
        actualDelegate_ = scroll->delegate;
        scroll->delegate = weakAs<ui::ScrollViewDelegate>();
    }
    pageViewController_->dataSource = weakAs<ui::PageViewControllerDataSource>();
    pageViewController_->delegate = weakAs<ui::PageViewControllerDelegate>();
    animatingToTab_ = false;
    defaultSetupDone_ = false;
    isViewTab = true;
    contentOriginY = 44;
    settingsDone_ = true;
}

// ---- options

double ViewPagerController::readOption(int option, double fallback) {
    if (auto d = delegate.lock()) {
        if (auto v = d->valueForOption(*this, option, fallback)) return *v;
    }
    return fallback;
}

// The value is rounded to single precision, then kept between 4 and the view's height. The lower
// bound is tested first, so 2 becomes 4.
void ViewPagerController::setTabHeight(double v) {
    v = static_cast<float>(v);
    const double limit = view()->height();
    tabHeight_ = v < 4 ? 4 : (v > limit ? limit : v);
}
// The upper bound leaves room for one whole tab: in a view 375 wide with tabs of 128, an offset of
// 300 becomes 247. It calls tabWidth(), so the width has to be up to date first.
void ViewPagerController::setTabOffset(double v) {
    v = static_cast<float>(v);
    const double limit = view()->width() - tabWidth();
    tabOffset_ = v < 0 ? 0 : (v > limit ? limit : v);
}
void ViewPagerController::setTabWidth(double v) {
    v = static_cast<float>(v);
    const double limit = view()->width();
    tabWidth_ = v < 4 ? 4 : (v > limit ? limit : v);
}
// The flag setters take a number because options arrive as doubles. Any value other than zero
// counts as true and is stored as 1.
void ViewPagerController::setTabLocation(double v) { tabLocation_ = flagFrom(v) ? 1 : 0; }
void ViewPagerController::setStartFromSecondTab(double v) { startFromSecondTab_ = flagFrom(v) ? 1 : 0; }
void ViewPagerController::setCenterCurrentTab(double v) { centerCurrentTab_ = flagFrom(v) ? 1 : 0; }
void ViewPagerController::setFixFormerTabsPositions(double v) { fixFormerTabsPositions_ = flagFrom(v) ? 1 : 0; }
void ViewPagerController::setFixLatterTabsPositions(double v) { fixLatterTabsPositions_ = flagFrom(v) ? 1 : 0; }

// The getters share one pattern: an empty optional means not read yet, so the first call asks the
// delegate and stores the clamped answer through the setter. Later calls do not ask again until
// reloadData empties the optional.
double ViewPagerController::tabHeight() {
    if (!tabHeight_) setTabHeight(readOption(ViewPagerOptionTabHeight, kPagerDefaultTabHeight));
    return *tabHeight_;
}
double ViewPagerController::tabOffset() {
    if (!tabOffset_) setTabOffset(readOption(ViewPagerOptionTabOffset, kPagerDefaultTabOffset));
    return *tabOffset_;
}
double ViewPagerController::tabWidth() {
    if (!tabWidth_) setTabWidth(readOption(ViewPagerOptionTabWidth, kPagerDefaultTabWidth));
    return *tabWidth_;
}
// True puts the strip at contentOriginY, above the pages; false puts it at the bottom edge of the
// view.
bool ViewPagerController::tabLocation() {
    if (!tabLocation_) setTabLocation(readOption(ViewPagerOptionTabLocation, 1));
    return *tabLocation_ != 0;
}
bool ViewPagerController::startFromSecondTab() {
    if (!startFromSecondTab_) setStartFromSecondTab(readOption(ViewPagerOptionStartFromSecondTab, 0));
    return *startFromSecondTab_ != 0;
}
bool ViewPagerController::centerCurrentTab() {
    if (!centerCurrentTab_) setCenterCurrentTab(readOption(ViewPagerOptionCenterCurrentTab, 0));
    return *centerCurrentTab_ != 0;
}
bool ViewPagerController::fixFormerTabsPositions() {
    if (!fixFormerTabsPositions_) setFixFormerTabsPositions(readOption(ViewPagerOptionFixFormerTabsPositions, 0));
    return *fixFormerTabsPositions_ != 0;
}
bool ViewPagerController::fixLatterTabsPositions() {
    if (!fixLatterTabsPositions_) setFixLatterTabsPositions(readOption(ViewPagerOptionFixLatterTabsPositions, 0));
    return *fixLatterTabsPositions_ != 0;
}

// The colour getters cache in the same way as the options. A nullopt answer caches the default, so
// the delegate is not asked again on the next call.
Color ViewPagerController::indicatorColor() {
    if (!indicatorColor_) {
        Color c = pagerDefaultColor(ViewPagerIndicator);
        if (auto d = delegate.lock()) {
            if (auto v = d->colorForComponent(*this, ViewPagerIndicator, c)) c = *v;
        }
        indicatorColor_ = c;
    }
    return *indicatorColor_;
}
Color ViewPagerController::tabsViewBackgroundColor() {
    if (!tabsViewBackgroundColor_) {
        Color c = pagerDefaultColor(ViewPagerTabsView);
        if (auto d = delegate.lock()) {
            if (auto v = d->colorForComponent(*this, ViewPagerTabsView, c)) c = *v;
        }
        tabsViewBackgroundColor_ = c;
    }
    return *tabsViewBackgroundColor_;
}
Color ViewPagerController::contentViewBackgroundColor() {
    if (!contentViewBackgroundColor_) {
        Color c = pagerDefaultColor(ViewPagerContent);
        if (auto d = delegate.lock()) {
            if (auto v = d->colorForComponent(*this, ViewPagerContent, c)) c = *v;
        }
        contentViewBackgroundColor_ = c;
    }
    return *contentViewBackgroundColor_;
}

// Reads through the getters, so it may ask the delegate and fill the cache. A number without a
// case gives NaN, which compares unequal even to itself, so test for it with std::isnan.
double ViewPagerController::valueForOption(int option) {
    switch (option) {
        case ViewPagerOptionTabHeight: return tabHeight();
        case ViewPagerOptionTabOffset: return tabOffset();
        case ViewPagerOptionTabWidth: return tabWidth();
        case ViewPagerOptionTabLocation: return tabLocation() ? 1 : 0;
        case ViewPagerOptionStartFromSecondTab: return startFromSecondTab() ? 1 : 0;
        case ViewPagerOptionCenterCurrentTab: return centerCurrentTab() ? 1 : 0;
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}

Color ViewPagerController::colorForComponent(int component) {
    switch (component) {
        case ViewPagerIndicator: return indicatorColor();
        case ViewPagerTabsView: return tabsViewBackgroundColor();
        case ViewPagerContent: return contentViewBackgroundColor();
        default: return Color::clear();
    }
}

// ---- operations

void ViewPagerController::reloadData() {
    tabHeight_.reset(), tabOffset_.reset(), tabWidth_.reset(), tabLocation_.reset();
    startFromSecondTab_.reset(), centerCurrentTab_.reset(), fixFormerTabsPositions_.reset();
    fixLatterTabsPositions_.reset();
    indicatorColor_.reset(), tabsViewBackgroundColor_.reset(), contentViewBackgroundColor_.reset();
    defaultSetup();
}

// Places the tabs side by side and returns the content width; tabsView_ must exist. With a strip
// of 375, tabs of 128, offset 56 and both fix options on, three tabs start at 56, 184 and 312 and
// end at 440.
double ViewPagerController::layTabs() {
    const double stripWidth = tabsView_->width();
    double x = 0;
    if (fixFormerTabsPositions()) x = centerCurrentTab() ? (stripWidth - tabWidth()) * 0.5 : tabOffset();
    for (std::size_t i = 0; i < tabCount_; ++i) {
        auto tab = tabViewAtIndex(i);
        if (!tab) continue;
        Rect f = tab->frame();
        tab->setFrame(Rect::make(x, f.y(), tabWidth(), f.height()));
        // On a repeated layout the tabs are already in the strip, so they are only moved.
        if (tab->superview() != tabsView_.get()) tabsView_->addSubview(tab);
        x += tab->width();
    }
    // Trailing space lets the last tab scroll to the same resting place as the others. In the
    // example above it adds 375 - 128 - 56 = 191, giving 631; the last tab then rests at 312 - 56
    // = 256, and 256 + 375 is exactly 631.
    if (fixLatterTabsPositions())
        x += centerCurrentTab() ? (stripWidth - tabWidth()) * 0.5 : stripWidth - tabWidth() - tabOffset();
    return x;
}

// Serves both the first set-up and every reload. Old tabs are taken out of the strip before tabs_
// is cleared, because the strip itself is reused and would otherwise go on showing them.
void ViewPagerController::defaultSetup() {
    if (!settingsDone_) defaultSettings();
    for (auto& tab : tabs_)
        if (tab) tab->removeFromSuperview();
    if (tabsView_) tabsView_->setContentSize(platform::Size{0, 0});
    tabs_.clear();
    contents_.clear();

    auto ds = dataSource.lock();
    // The count is taken once per set-up and all index checks rely on it, so a data source whose
    // count changes needs reloadData. Without a data source there are no tabs.
    tabCount_ = ds ? ds->numberOfTabsForViewPager(*this) : 0;
    tabs_.assign(tabCount_, nullptr);
    contents_.assign(tabCount_, nullptr);

    auto root = view();
    // The strip is found again by its tag, so a reload does not stack a second one. A view with
    // that tag that is not a scroll view makes the cast give null, and a new strip is made.
    if (auto existing = std::dynamic_pointer_cast<ui::ScrollView>(
            root->viewWithTag(kTabsViewTag) ? root->viewWithTag(kTabsViewTag)->sharedView() : nullptr)) {
        tabsView_ = existing;
    } else {
        tabsView_ = std::make_shared<ui::ScrollView>(Rect::make(0, 0, root->width(), tabHeight()));
        tabsView_->autoresizingMask = ui::AutoresizingFlexibleWidth;
        tabsView_->setBackgroundColor(tabsViewBackgroundColor());
        tabsView_->scrollsToTop = false;
        tabsView_->showsHorizontalScrollIndicator = false;
        tabsView_->showsVerticalScrollIndicator = false;
        tabsView_->tag = kTabsViewTag;
        root->insertSubview(tabsView_, 0);
    }

    // This also creates every tab through tabViewAtIndex, so the loop below finds them in tabs_.
    // They are new on each set-up, and each gets just one tap recogniser.
    const double x = layTabs();
    for (std::size_t i = 0; i < tabCount_; ++i) {
        auto tab = tabs_[i];
        if (!tab) continue;
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        // The capture is weak because a strong one would let a tab's recogniser keep alive the
        // controller that holds the tab.
        auto weak = weakAs<ViewPagerController>();
        tap->addTarget([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->handleTapGesture(g.view());
        });
        tab->addGestureRecognizer(tap);
    }
    // Must come before the selection below, since setActiveTabIndex clamps its scroll position
    // against this width when the current tab is centred.
    tabsView_->setContentSize(platform::Size{x, tabHeight()});

    if (auto* existing = root->viewWithTag(kContentViewTag)) {
        contentView_ = existing->sharedView();
    } else {
        contentView_ = pageViewController_->view();
        contentView_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        contentView_->setBackgroundColor(contentViewBackgroundColor());
        contentView_->setBounds(root->bounds());
        contentView_->tag = kContentViewTag;
        // Going in at index 0 after the strip did puts the pages behind it.
        root->insertSubview(contentView_, 0);
    }

    selectTabAtIndex(startFromSecondTab() ? 1 : 0, false);
    defaultSetupDone_ = true;
    if (!isViewTab) tabsView_->setHidden(true);
}

// An index out of range, kNotFound included, is ignored without a notice. Selecting the tab that
// is already active is not filtered out here: its page is set again and the delegate is told.
void ViewPagerController::selectTabAtIndex(std::size_t index, bool didSwipe) {
    if (index >= tabCount_) return;
    // Raised before anything moves, so that scrollViewDidScroll leaves the strip alone while the
    // page change scrolls the pages.
    animatingToTab_ = true;
    // Read before setActiveTabIndex overwrites it; the delegate needs the old index.
    const std::size_t previous = activeTabIndex_;
    setActiveTabIndex(index);
    setActiveContentIndex(index);
    if (auto d = delegate.lock()) {
        // Each notice returns whether the delegate handles that form, so the chain stops at the
        // first true and at most one form takes effect.
        if (!d->didChangeTabToIndex(*this, index) && !d->didChangeTabToIndexFromIndex(*this, index, previous))
            d->didChangeTabToIndexFromIndexDidSwipe(*this, index, previous, didSwipe);
    }
}

void ViewPagerController::showLastIndex() {
    if (tabCount_ == 0) return;  // beyond the count: nothing to show
    selectTabAtIndex(tabCount_ - 1, true);
}

// Moves the selection mark and scrolls the strip. The old index may lie outside a reloaded,
// shorter set of tabs; tabViewAtIndex then gives null and there is nothing to unmark.
void ViewPagerController::setActiveTabIndex(std::size_t index) {
    if (auto old = tabViewAtIndex(activeTabIndex_)) old->setSelected(false);
    auto tab = tabViewAtIndex(index);
    if (tab) tab->setSelected(true);
    activeTabIndex_ = index;
    if (!tab || !tabsView_) return;
    Rect f = tab->frame();
    const double stripWidth = tabsView_->width();
    double x;
    if (centerCurrentTab()) {
        // With a strip of 375 and a tab of 128 at 256, x is 256 + 64 - 187.5 = 132.5. For a tab at
        // 512 in content 640 wide, x would be 388.5 and the strip would run past the end, so x
        // becomes 640 - 375 = 265.
        x = f.x() + f.width() * 0.5 - stripWidth * 0.5;
        if (x <= 0) x = 0;
        if (x + stripWidth > tabsView_->contentSize().width) x = tabsView_->contentSize().width - stripWidth;
    } else {
        x = f.x() - tabOffset();
    }
    // The rectangle is as wide as the strip, so showing all of it fixes the scroll position at x
    // instead of merely bringing the tab into view.
    tabsView_->scrollRectToVisible(Rect::make(x, f.y(), stripWidth, f.height()), true);
}

// Shows page n, then drops pages that are no longer near it. activeContentIndex_ keeps the old
// index until the last line because the direction and the releases are worked out from it.
void ViewPagerController::setActiveContentIndex(std::size_t n) {
    const std::size_t a = activeContentIndex_;
    auto page = viewControllerAtIndex(n);
    if (!page) page = pagerPlainPage(true);
    using Dir = ui::PageNavigationDirection;
    const Dir direction = n < a ? Dir::Reverse : Dir::Forward;
    auto weak = weakAs<ViewPagerController>();
    if (n == a) {
        // The same page, as on a first set-up that starts at tab 0, is set without animation.
        pageViewController_->setViewControllers({page}, Dir::Forward, false);
    } else if (n + 1 == a || a + 1 == n) {
        pageViewController_->setViewControllers({page}, direction, true, [weak](bool) {
            if (auto self = weak.lock()) self->animatingToTab_ = false;
        });
    } else {
        // A jump of more than one page. The page is held weakly, so the repeat below is skipped if
        // it has been released by then.
        std::weak_ptr<ui::ViewController> weakPage = page;
        pageViewController_->setViewControllers({page}, direction, true, [weak, weakPage, direction](bool) {
            auto self = weak.lock();
            if (!self) return;
            self->animatingToTab_ = false;
            // Set once more, unanimated, to keep pages and strip in step.
            std::weak_ptr<ui::PageViewController> weakPvc = self->pageViewController_;
            // Posted to the main loop, so the second call is made after this completion handler
            // has returned and not from inside it.
            platform::postToMain([weakPvc, weakPage, direction] {
                auto pvc = weakPvc.lock();
                auto p = weakPage.lock();
                if (pvc && p) pvc->setViewControllers({p}, direction, false);
            });
        });
    }
    // Release the pages out of reach.
    auto release = [this](std::size_t i) {
        if (i < contents_.size()) contents_[i].reset();
    };
    // Going from 3 to 4 releases 2 and keeps 3 and 4; going from 3 to 2 releases 4. A jump from 3
    // to 7 releases 2, 3 and 4. When n equals a nothing is released. A released page is made again
    // on demand by viewControllerAtIndex.
    if (a >= 1 && a - 1 != n && a - 1 + 1 != n) release(a - 1);
    if (a + 1 != n && a != n && a != n + 1) release(a);
    if (a + 1 < contents_.size() && a + 1 != n && a + 1 != n + 1) release(a + 1);
    activeContentIndex_ = n;
}

// Makes the tab on first request and keeps it in tabs_ until the next set-up. A new tab sits at x
// = 0 until layTabs places it. A missing inner view still yields an empty tab, so each valid index
// has one.
std::shared_ptr<TabView> ViewPagerController::tabViewAtIndex(std::size_t index) {
    if (index >= tabCount_ || index >= tabs_.size()) return nullptr;
    if (!tabs_[index]) {
        auto ds = dataSource.lock();
        auto inner = ds ? ds->viewForTabAtIndex(*this, index) : nullptr;
        auto tab = std::make_shared<TabView>(Rect::make(0, 0, tabWidth(), tabHeight()));
        tab->setClipsToBounds(true);
        tab->indicatorColor = indicatorColor();
        if (inner) {
            inner->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
            tab->addSubview(inner);
            // The data source's view keeps its own size and is centred: in a tab of 128 by 44 its
            // centre is at (64, 22).
            inner->setCenter(Point{tab->width() / 2, tab->height() / 2});
        }
        tabs_[index] = tab;
    }
    return tabs_[index];
}

// Compares by identity and does not create tabs.
std::size_t ViewPagerController::indexForTabView(const ui::View* tab) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i] && tabs_[i].get() == tab) return i;
    return kNotFound;
}

// Gives the held page or makes one, trying the data source's controller first, then its view, then
// a plain page. Null means an index out of range or a null controller from the data source; in the
// latter case the slot stays empty and the next call asks again.
std::shared_ptr<ui::ViewController> ViewPagerController::viewControllerAtIndex(std::size_t index) {
    if (index >= tabCount_ || index >= contents_.size()) return nullptr;
    if (!contents_[index]) {
        std::shared_ptr<ui::ViewController> page;
        auto ds = dataSource.lock();
        if (auto vc = ds ? ds->contentViewControllerForTabAtIndex(*this, index) : std::nullopt) {
            page = *vc;
        } else if (auto v = ds ? ds->contentViewForTabAtIndex(*this, index) : std::nullopt) {
            page = std::make_shared<ui::ViewController>();
            if (*v) {
                // The view is sized to the page area before it becomes a controller's view.
                if (auto* area = view()->viewWithTag(kContentViewTag)) (*v)->setFrame(area->bounds());
                page->setView(*v);
            }
        } else {
            page = pagerPlainPage(false);
        }
        contents_[index] = page;
    }
    return contents_[index];
}

// Finds only pages still held: once a page is released, its controller is no longer known here.
std::size_t ViewPagerController::indexForViewController(const ui::ViewController* vc) const {
    for (std::size_t i = 0; i < contents_.size(); ++i)
        if (contents_[i] && contents_[i].get() == vc) return i;
    return kNotFound;
}

bool ViewPagerController::isPageHeld(std::size_t index) const { return index < contents_.size() && contents_[index]; }

// Re-reads the options that affect the layout inside the strip and moves the existing tabs without
// rebuilding them. The strip's height, its location and the starting tab stay as cached until
// reloadData.
void ViewPagerController::setNeedsReloadOptions() {
    auto d = delegate.lock();
    if (!d || !tabsView_) return;
    // Width comes before offset because setTabOffset takes its upper limit from the current tab
    // width.
    setTabWidth(readOption(ViewPagerOptionTabWidth, kPagerDefaultTabWidth));
    setTabOffset(readOption(ViewPagerOptionTabOffset, kPagerDefaultTabOffset));
    setCenterCurrentTab(readOption(ViewPagerOptionCenterCurrentTab, 0));
    setFixFormerTabsPositions(readOption(ViewPagerOptionFixFormerTabsPositions, 0));
    setFixLatterTabsPositions(readOption(ViewPagerOptionFixLatterTabsPositions, 0));
    const double x = layTabs();
    tabsView_->setContentSize(platform::Size{x, tabHeight()});
}

// Applies only colours that differ from the one in use; a nullopt answer leaves the current colour
// alone. The cache is updated along with the views, so tabs made later get the same indicator
// colour.
void ViewPagerController::setNeedsReloadColors() {
    auto d = delegate.lock();
    if (!d) return;
    for (int component : {ViewPagerIndicator, ViewPagerTabsView, ViewPagerContent}) {
        auto answer = d->colorForComponent(*this, component, pagerDefaultColor(component));
        if (!answer || UIColorIsEqualToColor(*answer, colorForComponent(component))) continue;
        switch (component) {
            case ViewPagerIndicator:
                for (auto& tab : tabs_)
                    if (tab) {
                        tab->indicatorColor = *answer;
                        tab->setNeedsDisplay();
                    }
                indicatorColor_ = *answer;
                break;
            case ViewPagerTabsView:
                if (tabsView_) tabsView_->setBackgroundColor(*answer);
                tabsViewBackgroundColor_ = *answer;
                break;
            default:
                if (contentView_) contentView_->setBackgroundColor(*answer);
                contentViewBackgroundColor_ = *answer;
        }
    }
}

// A tap on the active tab is dropped here, so it neither resets the page nor notifies the
// delegate.
void ViewPagerController::handleTapGesture(ui::View* tab) {
    const std::size_t index = indexForTabView(tab);
    if (index == kNotFound || index == activeTabIndex_) return;
    selectTabAtIndex(index, false);
}

// ---- life cycle

void ViewPagerController::viewDidLoad() {
    // Set ahead of the base class's viewDidLoad, so it already holds when that runs.
    isNoBackImage = true;
    ZVBaseViewController::viewDidLoad();
    if (!settingsDone_) defaultSettings();
    // isContentViewFill is read here once, so set it before the view loads; layoutSubviews reads
    // it again on each pass.
    showModel = isContentViewFill ? kShowNone : kShowTabOnly;
    automaticallyAdjustsScrollViewInsets = false;
}

void ViewPagerController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Set-up waits for the first appearance, so the data source and delegate can be assigned after
    // the view has loaded. Later appearances keep the existing tabs and pages.
    if (!defaultSetupDone_) defaultSetup();
}

void ViewPagerController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    layoutSubviews();
}

void ViewPagerController::didRotate(int fromOrientation) {
    ZVBaseViewController::didRotate(fromOrientation);
    // The frames come first: setActiveTabIndex works out its scroll position from the strip's new
    // width.
    layoutSubviews();
    setActiveTabIndex(activeTabIndex_);
}

// Can run before set-up has made the views, hence the early return.
void ViewPagerController::layoutSubviews() {
    if (!tabsView_ || !contentView_) return;
    const double Y = double(contentOriginY);
    const double H = view()->height(), W = view()->width();
    tabsView_->setFrame(Rect::make(0, tabLocation() ? Y : H - tabHeight(), W, tabHeight()));
    // Every pager of the app drives its pages from controls of its own.
    tabsView_->setHidden(true);

    double bottom = 0;
    if (auto* bar = tabBarController()) {
        // A hidden bar still counts as 50 here; with isContentViewFill the 50 added to the height
        // below cancels it.
        bottom = bar->isTabBarHidden() ? kPagerAppTabBarHeight : bar->tabBar()->height();
    }
    const double strip = tabsView_->height();
    const double y = (tabLocation() && isViewTab) ? Y + strip : Y;
    // With a view 667 high, contentOriginY 44, a strip of 44 on top and a bar of 49, the pages
    // start at 88 and are 667 - 88 - 49 = 530 high. Without isViewTab they start at 44 and are 574
    // high.
    const double height = H - (Y + (isViewTab ? strip : 0)) - bottom + (isContentViewFill ? kPagerAppTabBarHeight : 0);
    contentView_->setFrame(Rect::make(0, y, W, height));
}

// ---- page view controller

std::shared_ptr<ui::ViewController> ViewPagerController::viewControllerBefore(ui::PageViewController&,
                                                                              ui::ViewController& vc) {
    const std::size_t index = indexForViewController(&vc);
    // Index 0 has no page before it, and subtracting 1 from it would wrap round.
    if (index == kNotFound || index == 0) return nullptr;
    return viewControllerAtIndex(index - 1);
}

std::shared_ptr<ui::ViewController> ViewPagerController::viewControllerAfter(ui::PageViewController&,
                                                                             ui::ViewController& vc) {
    const std::size_t index = indexForViewController(&vc);
    // Without this check kNotFound + 1 would wrap to 0 and offer the first page as the next one.
    // Past the last page viewControllerAtIndex itself returns null, which ends the paging.
    if (index == kNotFound) return nullptr;
    return viewControllerAtIndex(index + 1);
}

// The page now on show decides, not the two flags, so a swipe that falls back selects the page it
// returned to.
void ViewPagerController::didFinishAnimating(ui::PageViewController& pvc, bool,
                                             const std::vector<std::shared_ptr<ui::ViewController>>&, bool) {
    if (pvc.viewControllers().empty()) return;
    const std::size_t index = indexForViewController(pvc.viewControllers().front().get());
    if (index != kNotFound) selectTabAtIndex(index, true);
}

// ---- scroll view

void ViewPagerController::scrollViewDidScroll(ui::ScrollView& s) {
    // Forwarded before the early returns, so the page controller's own delegate gets every scroll
    // event even when the strip does not follow.
    if (auto d = actualDelegate_.lock()) d->scrollViewDidScroll(s);
    if (animatingToTab_ || !tabsView_) return;
    auto tab = tabViewAtIndex(activeTabIndex_);
    // The width check keeps the division below from dividing by zero.
    if (!tab || s.width() <= 0) return;
    const Rect f = tab->frame();
    const double stripWidth = tabsView_->width();
    // An offset of one page width counts as rest. With pages 375 wide and an offset of 562.5 the
    // factor is 1.5 - 1 = 0.5, so the target lies half a tab to the right of the active one.
    double x = f.x() + f.width() * (s.contentOffset().x / s.width() - 1);
    if (centerCurrentTab()) {
        x = x + f.width() * 0.5 - stripWidth * 0.5;
        if (x <= 0) x = 0;
        if (x + stripWidth > tabsView_->contentSize().width) x = tabsView_->contentSize().width - stripWidth;
    } else {
        x -= tabOffset();
    }
    // Not animated, because this runs on every scroll step and has to keep pace with the finger.
    tabsView_->scrollRectToVisible(Rect::make(x, f.y(), stripWidth, f.height()), false);
}

// This and the callbacks below add nothing of their own; they exist because this controller
// replaced the scroll view's delegate, which would otherwise miss these events.
void ViewPagerController::scrollViewWillBeginDragging(ui::ScrollView& s) {
    if (auto d = actualDelegate_.lock()) d->scrollViewWillBeginDragging(s);
}
void ViewPagerController::scrollViewWillEndDragging(ui::ScrollView& s, Point velocity, Point* target) {
    if (auto d = actualDelegate_.lock()) d->scrollViewWillEndDragging(s, velocity, target);
}
void ViewPagerController::scrollViewDidEndDragging(ui::ScrollView& s, bool decelerate) {
    if (auto d = actualDelegate_.lock()) d->scrollViewDidEndDragging(s, decelerate);
}
void ViewPagerController::scrollViewWillBeginDecelerating(ui::ScrollView& s) {
    if (auto d = actualDelegate_.lock()) d->scrollViewWillBeginDecelerating(s);
}
void ViewPagerController::scrollViewDidEndDecelerating(ui::ScrollView& s) {
    if (auto d = actualDelegate_.lock()) d->scrollViewDidEndDecelerating(s);
}
void ViewPagerController::scrollViewDidEndScrollingAnimation(ui::ScrollView& s) {
    if (auto d = actualDelegate_.lock()) d->scrollViewDidEndScrollingAnimation(s);
}
ui::View* ViewPagerController::viewForZoomingInScrollView(ui::ScrollView& s) {
    auto d = actualDelegate_.lock();
    // Callbacks with a result need an answer when the delegate is gone: no view to zoom here, and
    // no scroll to top in scrollViewShouldScrollToTop.
    return d ? d->viewForZoomingInScrollView(s) : nullptr;
}
void ViewPagerController::scrollViewWillBeginZooming(ui::ScrollView& s, ui::View* v) {
    if (auto d = actualDelegate_.lock()) d->scrollViewWillBeginZooming(s, v);
}
void ViewPagerController::scrollViewDidZoom(ui::ScrollView& s) {
    if (auto d = actualDelegate_.lock()) d->scrollViewDidZoom(s);
}
void ViewPagerController::scrollViewDidEndZooming(ui::ScrollView& s, ui::View* v, double scale) {
    if (auto d = actualDelegate_.lock()) d->scrollViewDidEndZooming(s, v, scale);
}
bool ViewPagerController::scrollViewShouldScrollToTop(ui::ScrollView& s) {
    auto d = actualDelegate_.lock();
    return d ? d->scrollViewShouldScrollToTop(s) : false;
}
void ViewPagerController::scrollViewDidScrollToTop(ui::ScrollView& s) {
    if (auto d = actualDelegate_.lock()) d->scrollViewDidScrollToTop(s);
}
