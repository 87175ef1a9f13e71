/*
 * Keeps a list of child screens and shows the view of the selected one beneath a bar. Selection
 * changes, from code or from a tap, end in show, which swaps the views and puts paired appearance
 * calls around the swap. The view loads lazily, so tabs_, selected_ and explicitHidden_ hold the
 * state until loadView builds the container and the bar from them. selected_ is an index into
 * tabs_, or -1 when nothing is selected. The container view sends its layout back to the
 * controller, which places the bar and the selected view.
 */
#include "platform/ui/tab_bar.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace platform::ui {

// Sits along the bottom edge: on a screen 568 high it starts at 519. The flexible top margin keeps
// it there when the parent's height changes.
TabBar::TabBar() : View(Rect::make(0, Screen::bounds().height() - kHeight, Screen::bounds().width(), kHeight)) {
    autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin;
}

namespace {
class TabContainerView : public View {
public:
    TabContainerView(const Rect& r, TabBarController* tab) : View(r), tab_(tab) {}
    void layoutSubviews() override {
        if (tab_) tab_->layoutContent();
    }
    // Not owned. The view can outlive its controller, so the controller's destructor clears this
    // and layoutSubviews checks it.
    TabBarController* tab_;
};
}  // namespace

TabBarController::TabBarController() { setClassName("TabBarController"); }

TabBarController::~TabBarController() {
    if (auto v = viewIfLoaded())
        if (auto c = dynamic_cast<TabContainerView*>(v)) c->tab_ = nullptr;
}

void TabBarController::loadView() {
    auto v = std::make_shared<TabContainerView>(Screen::bounds(), this);
    setView(v);
    bar_ = std::make_shared<TabBar>();
    // Tabs given before the view loaded show on the new bar.
    for (auto& t : tabs_) bar_->items.push_back(&t->tabBarItem());
    bar_->selectedIndex = selected_;
    v->addSubview(bar_);
    // Index 0 puts the screen beneath the bar just added.
    if (auto sel = selectedViewController()) v->insertSubview(sel->view(), 0);
    updateTabBarVisibility();
}

TabBar* TabBarController::tabBar() {
    // Asking for the view makes it load, and loadView is what creates the bar.
    view();
    return bar_.get();
}

void TabBarController::layoutContent() {
    View* v = viewIfLoaded();
    if (!v) return;
    bar_->setFrame(Rect::make(0, v->height() - TabBar::kHeight, v->width(), TabBar::kHeight));
    // The screen fills the container and so runs under the bar. The loaded check keeps a layout
    // from loading a view, and the superview check leaves alone one that is shown elsewhere.
    if (auto sel = selectedViewController(); sel && sel->isViewLoaded() && sel->view()->superview() == v)
        sel->view()->setFrame(v->bounds());
    v->bringSubviewToFront(bar_.get());
}

std::vector<ViewController*> TabBarController::childrenForAppearance() const {
    auto sel = selectedViewController();
    if (!sel) return {};
    return {sel.get()};
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // The sign is tested before the cast, since -1 as size_t would be a huge index.
    if (selected_ < 0 || size_t(selected_) >= tabs_.size()) return nullptr;
    return tabs_[size_t(selected_)];
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list, bool) {
    // Holds the old screen alive while tabs_ is replaced below.
    auto old = selectedViewController();
    // Children get appearance calls only while this controller has itself fully appeared.
    bool visible = isViewLoaded() && appearanceState() == AppearanceState::Appeared;
    if (old && visible) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (old && visible) old->endAppearanceTransition();
    for (auto& t : tabs_)
        if (std::find(list.begin(), list.end(), t) == list.end()) {
            // Screens that stay in the list keep their parent. For those that leave, the null
            // parent is announced before the removal, and for new ones the arrival after the
            // adding.
            t->willMoveToParentViewController(nullptr);
            t->removeFromParentViewController();
        }
    tabs_ = std::move(list);
    for (auto& t : tabs_) {
        if (t->parentViewController() != this) {
            addChildViewController(t);
            t->didMoveToParentViewController(this);
        }
    }
    // Keeps the selection in range: index 3 with two tabs becomes 1, -1 with tabs becomes 0, and
    // an empty list gives -1.
    selected_ = tabs_.empty() ? -1 : std::clamp(selected_, 0, int(tabs_.size()) - 1);
    if (bar_) {
        // The bar holds raw pointers to items owned by the tabs, so they are replaced together
        // with the list.
        bar_->items.clear();
        for (auto& t : tabs_) bar_->items.push_back(&t->tabBarItem());
        bar_->selectedIndex = selected_;
    }
    if (selected_ >= 0) {
        int s = selected_;
        // Without this reset show would return early for an unchanged index. It also leaves show
        // no old screen, whose disappearance was already run above.
        selected_ = -1;
        show(s, visible);
    }
}

void TabBarController::show(int index, bool withAppearance) {
    if (index < 0 || size_t(index) >= tabs_.size() || index == selected_) return;
    auto old = selectedViewController();
    auto next = tabs_[size_t(index)];
    // Recorded before the loaded check, so a tab chosen early is the one loadView shows.
    selected_ = index;
    if (bar_) bar_->selectedIndex = index;
    if (!isViewLoaded()) return;
    View* v = view().get();
    next->view();  // the new tab loads before the old one starts to go
    // Both transitions begin before the views are swapped and end once the new one is in place and
    // laid out.
    if (withAppearance) {
        if (old) old->beginAppearanceTransition(false, false);
        next->beginAppearanceTransition(true, false);
    }
    if (old && old->isViewLoaded() && old->view()->superview() == v) old->view()->removeFromSuperview();
    next->view()->setFrame(v->bounds());
    v->insertSubview(next->view(), 0);
    v->setNeedsLayout();
    v->layoutIfNeeded();
    if (withAppearance) {
        if (old) old->endAppearanceTransition();
        next->endAppearanceTransition();
    }
    updateTabBarVisibility();
}

void TabBarController::setSelectedIndex(int index) {
    bool visible = isViewLoaded() && appearanceState() == AppearanceState::Appeared;
    show(index, visible);
}

void TabBarController::setSelectedViewController(const ViewController* vc) {
    // A controller that is not among the tabs leaves the selection as it is.
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].get() == vc) setSelectedIndex(int(i));
}

bool TabBarController::selectTab(int index) {
    if (index < 0 || size_t(index) >= tabs_.size()) return false;
    auto target = tabs_[size_t(index)];
    if (!target->tabBarItem().enabled) return false;
    // Keeps the controller alive through the delegate calls, which may drop the last outside
    // reference.
    auto self = sharedController();
    if (auto d = delegate.lock(); d && !d->shouldSelectViewController(*this, *target)) return false;
    // A tap on the selected tab switches nothing, yet the delegate is still told of it below.
    if (index == selected_) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(target)) nav->popToRootViewController(true);
    } else {
        setSelectedIndex(index);
    }
    // Locked again, as the earlier calls may have replaced or released the delegate.
    if (auto d = delegate.lock()) d->didSelectViewController(*this, *target);
    return true;
}

// Before the bar exists only the explicit flag is known; afterwards the bar's state includes the
// navigation screen's wish.
bool TabBarController::isTabBarHidden() const { return bar_ ? bar_->isHidden() : explicitHidden_; }

void TabBarController::setTabBarHidden(bool hidden) {
    explicitHidden_ = hidden;
    updateTabBarVisibility();
}

void TabBarController::updateTabBarVisibility() {
    // Worked out anew from both sources, so setTabBarHidden(false) does not bring the bar back
    // while the selected navigation controller hides it.
    bool hide = explicitHidden_;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController()))
        hide = hide || nav->hidesBottomBar();
    if (bar_) bar_->setHidden(hide);
}

}  // namespace platform::ui
