/*
 * Shows child screens in a paging scroll view and moves between them by asking a data source for
 * neighbours. setViewControllers() and swipe() both go through show(), which loads the new views,
 * swaps them in, and begins and ends the appearance changes within one call, so nothing is left
 * pending.
 */
#include "platform/ui/page_view_controller.h"

#include "platform/ui/window.h"

namespace platform::ui {

PageViewController::PageViewController(PageTransitionStyle style, PageNavigationOrientation orientation)
    : transitionStyle(style), navigationOrientation(orientation) {
    setClassName("PageViewController");
}

void PageViewController::loadView() {
    auto v = std::make_shared<View>(Screen::bounds());
    setView(v);
    scroll_ = std::make_shared<ScrollView>(v->bounds());
    scroll_->pagingEnabled = true;
    scroll_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    v->addSubview(scroll_);
    // Pages set before the view was loaded are placed here, since show() leaves that out until
    // then.
    for (auto& p : pages_) {
        p->view()->setFrame(scroll_->bounds());
        scroll_->addSubview(p->view());
    }
}

ScrollView* PageViewController::scrollView() {
    view();
    return scroll_.get();
}

std::vector<ViewController*> PageViewController::childrenForAppearance() const {
    std::vector<ViewController*> out;
    for (auto& p : pages_) out.push_back(p.get());
    return out;
}

void PageViewController::show(std::vector<std::shared_ptr<ViewController>> pages) {
    auto old = pages_;
    bool visible = isViewLoaded() && appearanceState() == AppearanceState::Appeared;
    // New views load before an old page starts to disappear.
    for (auto& p : pages) p->view();
    for (auto& o : old) {
        // A page in both lists stays: it keeps its parent and view and gets no disappearance.
        if (std::find(pages.begin(), pages.end(), o) != pages.end()) continue;
        if (visible) o->beginAppearanceTransition(false, false);
    }
    for (auto& p : pages) {
        if (p->parentViewController() != this) addChildViewController(p);
        if (visible) p->beginAppearanceTransition(true, false);
    }
    pages_ = std::move(pages);
    if (isViewLoaded()) {
        for (auto& p : pages_) {
            p->view()->setFrame(scroll_->bounds());
            if (p->view()->superview() != scroll_.get()) scroll_->addSubview(p->view());
        }
    }
    for (auto& o : old) {
        // Compares with pages_, as `pages` has been moved from by now.
        if (std::find(pages_.begin(), pages_.end(), o) != pages_.end()) continue;
        o->willMoveToParentViewController(nullptr);
        if (o->isViewLoaded()) o->view()->removeFromSuperview();
        // Ends the disappearance begun above, before the parent link is cut.
        if (visible) o->endAppearanceTransition();
        o->removeFromParentViewController();
    }
    for (auto& p : pages_) {
        if (visible) p->endAppearanceTransition();
        p->didMoveToParentViewController(this);
    }
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> pages, PageNavigationDirection,
                                            bool, std::function<void(bool)> completion) {
    // Direction and animation make no difference here; the completion runs with true before this
    // returns.
    show(std::move(pages));
    if (completion) completion(true);
}

bool PageViewController::swipe(PageNavigationDirection direction) {
    auto ds = dataSource.lock();
    if (!ds || pages_.empty()) return false;
    // The neighbour is sought from the first page, even if several are set.
    auto& current = *pages_.front();
    auto next = direction == PageNavigationDirection::Forward ? ds->viewControllerAfter(*this, current)
                                                              : ds->viewControllerBefore(*this, current);
    if (!next) return false;
    // A copy, as show() replaces pages_; it also keeps the old page alive for the delegate.
    auto previous = pages_;
    auto d = delegate.lock();
    if (d) d->willTransitionTo(*this, {next});
    show({next});
    if (d) d->didFinishAnimating(*this, true, previous, true);
    return true;
}

}  // namespace platform::ui
