/*
 * Declares a container that shows page screens, with one interface that supplies neighbouring
 * pages and one that hears of changes. An owner sets the first pages with setViewControllers();
 * swipe() then moves on from there and does nothing without a page or a data source.
 */
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// Both interfaces below take a reference to it before it is defined.
class PageViewController;

// Returns the neighbour of the given screen, or null at that end, which makes swipe() return
// false.
class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    virtual std::shared_ptr<ViewController> viewControllerBefore(PageViewController&, ViewController&) = 0;
    virtual std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController&) = 0;
};

// Called by swipe() alone; setViewControllers() reports through its completion instead. The empty
// defaults let a delegate override just what it needs.
class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void willTransitionTo(PageViewController&, const std::vector<std::shared_ptr<ViewController>>&) {}
    virtual void didFinishAnimating(PageViewController&, bool /*finished*/,
                                    const std::vector<std::shared_ptr<ViewController>>& /*previous*/,
                                    bool /*completed*/) {}
};

enum class PageTransitionStyle { PageCurl, Scroll };
enum class PageNavigationOrientation { Horizontal, Vertical };
enum class PageNavigationDirection { Forward, Reverse };

// Pages of screens, one shown at a time, inside a paging scroll view.
// Changing pages runs the old page's disappearance and the new one's appearance.
class PageViewController : public ViewController {
public:
    explicit PageViewController(PageTransitionStyle style = PageTransitionStyle::Scroll,
                                PageNavigationOrientation orientation = PageNavigationOrientation::Horizontal);
    PageTransitionStyle transitionStyle;
    PageNavigationOrientation navigationOrientation;
    // Weak like the delegate, so the owner must keep both alive.
    std::weak_ptr<PageViewControllerDataSource> dataSource;
    std::weak_ptr<PageViewControllerDelegate> delegate;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return pages_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> pages, PageNavigationDirection direction,
                            bool animated, std::function<void(bool)> completion = {});
    // As a user swipe: asks the data source for the neighbour; false at either end.
    bool swipe(PageNavigationDirection direction);
    ScrollView* scrollView();

    void loadView() override;
    std::vector<ViewController*> childrenForAppearance() const override;
    // show() makes the appearance calls for the pages itself.
    bool managesChildAppearance() const override { return true; }

private:
    void show(std::vector<std::shared_ptr<ViewController>> pages);
    // The first entry is the page swipe() starts from.
    std::vector<std::shared_ptr<ViewController>> pages_;
    // Null until loadView(); scrollView() loads the view first.
    std::shared_ptr<ScrollView> scroll_;
};

}  // namespace platform::ui
