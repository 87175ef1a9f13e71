/*
 * Keeps a stack of screens and shows the top one's view in a container under a navigation bar.
 * Push, pop and replace first finish a transition still pending, then change stack_, then call
 * transition(). That does the first half of the change at once: bar items, loading, the start of
 * appearance, placing the view. The second half goes through schedule(), which runs it in place or
 * on a later main run-loop turn. So at most one finish step waits at a time, in pending_.
 */
#include "platform/ui/navigation.h"

#include <algorithm>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"

namespace platform::ui {

// ---- bar button item ----

BarButtonItemPtr BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action) {
    auto b = std::make_shared<BarButtonItem>();
    b->title = std::move(title);
    b->style = style;
    b->action = std::move(action);
    return b;
}

BarButtonItemPtr BarButtonItem::withImage(ImagePtr image, BarButtonItemStyle style, Action action) {
    auto b = std::make_shared<BarButtonItem>();
    b->image = std::move(image);
    b->style = style;
    b->action = std::move(action);
    return b;
}

BarButtonItemPtr BarButtonItem::withSystemItem(BarButtonSystemItem item, Action action) {
    auto b = std::make_shared<BarButtonItem>();
    b->systemItem = item;
    b->action = std::move(action);
    // A Done item also takes the Done style; other system items keep the default Plain.
    if (item == BarButtonSystemItem::Done) b->style = BarButtonItemStyle::Done;
    return b;
}

BarButtonItemPtr BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto b = std::make_shared<BarButtonItem>();
    b->customView = std::move(view);
    return b;
}

std::string BarButtonItem::displayTitle() const {
    if (!title.empty()) return title;
    switch (systemItem) {
        case BarButtonSystemItem::Done: return "Done";
        case BarButtonSystemItem::Cancel: return "Cancel";
        case BarButtonSystemItem::Edit: return "Edit";
        case BarButtonSystemItem::Save: return "Save";
        default: break;
    }
    // Reached with no title and a system item without a text here, such as Add: a custom Button
    // then lends its title, and anything else gives "".
    if (auto b = std::dynamic_pointer_cast<Button>(customView)) return b->currentTitle();
    return "";
}

bool BarButtonItem::tap() {
    if (!enabled) return false;
    // The action may drop the last outside reference to this item, so this one holds it until the
    // tap returns.
    auto keep = weak_from_this().lock();
    // A custom control takes the tap in place of the item's action, and its own enabled flag
    // counts too. A custom view that is not a Control falls through to the action.
    if (auto c = std::dynamic_pointer_cast<Control>(customView)) {
        if (!c->enabled()) return false;
        c->sendActionsForControlEvents(ControlEventTouchDown);
        c->sendActionsForControlEvents(ControlEventTouchUpInside);
        return true;
    }
    if (action) action(*this);
    return true;
}

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool) {
    // Replaces the whole side, not just its first item; a null item leaves the side empty.
    leftBarButtonItems.clear();
    if (item) leftBarButtonItems.push_back(std::move(item));
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool) {
    rightBarButtonItems.clear();
    if (item) rightBarButtonItems.push_back(std::move(item));
}

// ---- bar ----

NavigationBarLook& NavigationBar::appearance() {
    // One look shared by the program, made at the first call. Bars copy it in their constructor,
    // so a later change does not reach bars that already exist.
    static NavigationBarLook look;
    return look;
}

NavigationBar::NavigationBar() : View(Rect::make(0, kStatusBarHeight, Screen::bounds().width(), kHeight)) {
    look = appearance();
    autoresizingMask = AutoresizingFlexibleWidth;
}

std::string NavigationBar::backButtonTitle() const {
    NavigationItem* top = topItem();
    NavigationItem* back = backItem();
    if (!top || !back || top->hidesBackButton) return "";
    // Left items take the back button's place unless the top item asks for both.
    if (!top->leftBarButtonItems.empty() && !top->leftItemsSupplementBackButton) return "";
    // The covered screen names the button: its backBarButtonItem first, then its title, then
    // "Back". With "Inbox" below "Message" and no back item set, the result is "Inbox".
    if (back->backBarButtonItem) return back->backBarButtonItem->title;
    return back->title.empty() ? "Back" : back->title;
}

// ---- container view ----

namespace {
// Hands its layout pass to the controller, which knows the bar and the stack.
class NavigationContainerView : public View {
public:
    NavigationContainerView(const Rect& r, NavigationController* nav) : View(r), nav_(nav) {}
    void layoutSubviews() override {
        if (nav_) nav_->layoutContent();
    }
    // Not owning. The view can outlive its controller, whose destructor sets this to null.
    NavigationController* nav_;
};
}  // namespace

NavigationController::NavigationController() { setClassName("NavigationController"); }

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
    if (root) {
        // The root joins without transition(), as there is no view yet to place or animate;
        // loadView() adds its view later.
        addChildViewController(root);
        stack_.push_back(root);
        root->didMoveToParentViewController(this);
    }
}

NavigationController::~NavigationController() {
    if (auto v = viewIfLoaded())
        if (auto c = dynamic_cast<NavigationContainerView*>(v)) c->nav_ = nullptr;
}

void NavigationController::loadView() {
    auto v = std::make_shared<NavigationContainerView>(Screen::bounds(), this);
    v->setBackgroundColor(Color::white());
    setView(v);
    bar_ = std::make_shared<NavigationBar>();
    bar_->setFrame(Rect::make(0, NavigationBar::kStatusBarHeight, v->width(), NavigationBar::kHeight));
    // Applies a hidden flag that was set before the bar existed.
    bar_->setHidden(barHidden_);
    if (auto top = topViewController()) v->addSubview(top->view());
    // Added after the top screen's view so that the bar lies above it.
    v->addSubview(bar_);
    // Screens stacked before loading have had no bar to fill, so their items go in now.
    syncBar();
}

NavigationBar* NavigationController::navigationBar() {
    // Called for its loading, which creates bar_ in loadView().
    view();
    return bar_.get();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    barHidden_ = hidden;
    barAnimated_ = animated;
    if (bar_) bar_->setHidden(hidden);
    // contentFrame() depends on the hidden flag, so the screens need a new layout.
    if (isViewLoaded()) view()->setNeedsLayout();
}

Rect NavigationController::contentFrame() const {
    View* v = viewIfLoaded();
    if (!v) return Screen::bounds();
    Rect b = v->bounds();
    // An opaque, visible bar pushes the content below it; under a translucent or hidden one the
    // content fills the view. In a view 480 high, a bar at 20 with height 44 ends at 64, which
    // leaves a frame at y 64 with height 416.
    if (bar_ && !barHidden_ && !bar_->translucent()) {
        double top = bar_->frame().maxY();
        return Rect::make(0, top, b.width(), b.height() - top);
    }
    return b;
}

void NavigationController::layoutContent() {
    View* v = viewIfLoaded();
    if (!v) return;
    // Must come before contentFrame(), which reads the bar's lower edge.
    if (bar_) bar_->setFrame(Rect::make(0, NavigationBar::kStatusBarHeight, v->width(), NavigationBar::kHeight));
    Rect f = contentFrame();
    // Covered screens whose views are out of the container are skipped; transition() gives them a
    // fresh frame when they come back.
    for (auto& vc : stack_)
        if (vc->isViewLoaded() && vc->view()->superview() == v) vc->view()->setFrame(f);
    if (bar_) v->bringSubviewToFront(bar_.get());
}

std::vector<ViewController*> NavigationController::childrenForAppearance() const {
    // Appearance changes of this controller concern the top screen alone, since the ones below are
    // covered.
    if (stack_.empty()) return {};
    return {stack_.back().get()};
}

ViewController* NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    // Follows the whole chain: if the top screen presents A and A presents B, the result is B.
    ViewController* v = top.get();
    while (v->presentedViewController()) v = v->presentedViewController().get();
    return v;
}

std::shared_ptr<ViewController> NavigationController::findViewController(const std::string& name) const {
    for (auto& vc : stack_)
        if (vc->className() == name) return vc;
    return nullptr;
}

bool NavigationController::onScreen() const {
    // True only once appearing has ended, so a push made while this controller is still appearing
    // sends the screens no appearance calls of its own.
    return isViewLoaded() && (appearanceState() == AppearanceState::Appeared);
}

bool NavigationController::hidesBottomBar() const {
    // Starts at 1 because the root was not pushed. A flagged screen counts even when covered: with
    // root, A (flagged) and B, the bar stays hidden until A is popped.
    for (size_t i = 1; i < stack_.size(); ++i)
        if (stack_[i]->hidesBottomBarWhenPushed) return true;
    return false;
}

// The bar keeps raw pointers to the screens' items, so this must run after every change of stack_,
// before a removed screen can be freed. The tab bar is told even when no bar is loaded, as
// hidesBottomBar() depends on the stack too.
void NavigationController::syncBar() {
    if (bar_) {
        std::vector<NavigationItem*> items;
        for (auto& vc : stack_) items.push_back(&vc->navigationItem());
        bar_->setItemsForController(std::move(items));
    }
    if (auto tab = tabBarController()) tab->updateTabBarVisibility();
}

void NavigationController::finishPendingTransition() {
    if (!pending_) return;
    // Taken out of pending_ before it runs. A delegate called from f may push again; that push
    // must not run f twice, and the step it schedules must not be wiped afterwards.
    auto f = std::move(pending_);
    pending_ = nullptr;
    f();
}

void NavigationController::schedule(std::function<void()> finish, bool animated) {
    if (!animated) {
        finish();
        return;
    }
    pending_ = std::move(finish);
    // The number ties a posted task to its transition. Push A posts 1; push B before the next turn
    // finishes A by hand and posts 2. Task 1 then sees 2 and does nothing, and task 2 finishes B.
    int id = ++pendingId_;
    // Weak, so that a waiting task does not keep the controller alive.
    std::weak_ptr<Responder> weak = weak_from_this();
    RunLoop::main().post([weak, id] {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        if (self && self->pendingId_ == id) self->finishPendingTransition();
    });
}

// Expects stack_ to be changed already. Either screen may be null, for an empty stack before or
// after, and `removed` lists the screens that left, including `from` when it left.
void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool animated, bool pushing,
                                      std::vector<std::shared_ptr<ViewController>> removed) {
    lastAnimated_ = animated;
    syncBar();
    // Without a view there is nothing to place and nobody to show it to, so just the parent links
    // are settled, at once.
    if (!isViewLoaded()) {
        for (auto& r : removed) r->removeFromParentViewController();
        if (pushing && to) to->didMoveToParentViewController(this);
        return;
    }
    View* container = view().get();
    // Read once and used by both halves, so that each begun appearance change is also ended, even
    // if the controller's own state changes in between.
    bool visible = onScreen();
    if (to) to->view();  // the new screen loads before the old one starts to go
    auto d = delegate.lock();
    if (d && to && visible) d->willShowViewController(*this, *to, animated);
    if (visible) {
        if (from && from != to) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    if (to && to->view()->superview() != container) {
        to->view()->setFrame(contentFrame());
        // When not pushing, the new view goes under the old one, which stays in front until the
        // finish step takes it away. A push puts the new view on top.
        if (from && from->isViewLoaded() && from->view()->superview() == container && !pushing)
            container->insertSubviewBelow(to->view(), from->view().get());
        else container->addSubview(to->view());
    }
    // addSubview() may have put the new view over the bar.
    if (bar_) container->bringSubviewToFront(bar_.get());
    container->setNeedsLayout();
    if (to) to->view()->setNeedsLayout();
    container->layoutIfNeeded();
    std::weak_ptr<Responder> weak = weak_from_this();
    // The copies of from, to and removed keep popped screens alive until this has run, though the
    // stack no longer holds them.
    auto finish = [weak, from, to, animated, pushing, removed, visible] {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        if (!self) return;
        // The superview check leaves alone a view that has meanwhile been moved to another parent.
        if (from && from != to && from->isViewLoaded() && from->view()->superview() == self->viewIfLoaded())
            from->view()->removeFromSuperview();
        for (auto& r : removed)
            if (r != from && r->isViewLoaded() && r->view()->superview() == self->viewIfLoaded())
                r->view()->removeFromSuperview();
        if (visible) {
            if (from && from != to) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        // Screens leave their parent after their disappearance has ended, so they still have it
        // during those calls.
        for (auto& r : removed) {
            r->removeFromParentViewController();
            r->setMovingFlags(false, false);
        }
        // Just for a push: a screen uncovered by a pop is already a settled child, and
        // setViewControllers() tells its new screens itself.
        if (pushing && to) to->didMoveToParentViewController(self.get());
        if (to) to->setMovingFlags(false, false);
        if (auto d = self->delegate.lock(); d && to && visible) d->didShowViewController(*self, *to, animated);
    };
    // A stack that is not on screen finishes in place, even when animation was asked for.
    schedule(finish, animated && visible);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    // Must come before the parent check below: a screen popped with animation keeps its parent
    // until the finish step, and pushing it again would be refused.
    finishPendingTransition();
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end() || vc->parentViewController()) {
        diagnostic("push refused: the screen is already in a container");
        return;
    }
    auto from = topViewController();
    addChildViewController(vc);
    vc->setMovingFlags(true, false);
    stack_.push_back(vc);
    transition(from, vc, animated, true, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    finishPendingTransition();
    // The root cannot be popped.
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    // The first half of leaving; removeFromParentViewController() follows in the finish step, or
    // at once when no view is loaded.
    popped->willMoveToParentViewController(nullptr);
    popped->setMovingFlags(false, true);
    transition(popped, stack_.back(), animated, false, {popped});
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* target,
                                                                                       bool animated) {
    finishPendingTransition();
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& v) { return v.get() == target; });
    // Nothing to do when the target is not in the stack or is already on top.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // With A, B, C, D and target B, removed is C, D in stack order. D is the screen seen leaving
    // and B the one appearing; C gets no appearance calls.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    for (auto& r : removed) {
        r->willMoveToParentViewController(nullptr);
        r->setMovingFlags(false, true);
    }
    transition(removed.back(), stack_.back(), animated, false, removed);
    return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list, bool animated) {
    finishPendingTransition();
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Both lists are worked out against the old stack, before it is replaced. From A, B, C to A,
    // D, removed is B, C and added is D, while A keeps its parent untouched.
    for (auto& old : stack_)
        if (std::find(list.begin(), list.end(), old) == list.end()) removed.push_back(old);
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    std::vector<std::shared_ptr<ViewController>> added;
    for (auto& n : list)
        if (std::find(stack_.begin(), stack_.end(), n) == stack_.end()) {
            addChildViewController(n);
            added.push_back(n);
        }
    stack_ = std::move(list);
    auto to = topViewController();
    transition(from, to, animated, false, removed);
    // transition() was told this is no push, so the new screens hear of their parent here. The
    // check skips one that has lost this parent during the calls above.
    for (auto& n : added)
        if (n->parentViewController() == this) n->didMoveToParentViewController(this);
}

PanGestureRecognizer& NavigationController::interactivePopGestureRecognizer() {
    // Made on first use, which also loads the view it is attached to.
    if (!popGesture_) {
        popGesture_ = std::make_shared<PanGestureRecognizer>();
        view()->addGestureRecognizer(popGesture_);
    }
    return *popGesture_;
}

bool NavigationController::simulateInteractivePop() {
    auto& g = interactivePopGestureRecognizer();
    if (!g.enabled || stack_.size() < 2) return false;
    // With no delegate the swipe is allowed.
    if (auto d = g.delegate.lock(); d && !d->gestureRecognizerShouldBegin(g)) return false;
    popViewController(true);
    return true;
}

}  // namespace platform::ui
