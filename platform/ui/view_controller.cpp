/*
 * Runs a screen's life: loading its view, nesting it in parents, its appearance callbacks, and
 * modal presentation and dismissal. Appearance is a four-state machine moved by paired begin and
 * end calls, whether these come from a presentation, a parent, or a view entering or leaving a
 * window. Presenting begins both transitions, adds the new view, and ends them in a finish step
 * that runs at once, on the next run loop turn, or when a custom animator reports back. Parents
 * own children and presenters own the presented screen; the links back are raw pointers, so
 * teardown and the finish steps must clear them.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {
// Non-owning list of living controllers: the constructor adds an entry and the destructor takes it
// out, so a pointer found here is still valid.
std::vector<ViewController*>& live() {
    static std::vector<ViewController*> l;
    return l;
}
// True for styles that take the presenter off screen, so its disappear and appear callbacks must
// run. Custom, OverFullScreen and OverCurrentContext give false: the presenter stays in the window
// and its appearance state is left alone.
bool coversPresenter(PresentationStyle s) {
    return s == PresentationStyle::FullScreen || s == PresentationStyle::PageSheet ||
           s == PresentationStyle::FormSheet || s == PresentationStyle::CurrentContext;
}
}  // namespace

// ---- transition context ----

TransitionContext::TransitionContext(std::shared_ptr<View> container, ViewController* from, ViewController* to,
                                     bool animated, bool presenting, std::function<void(bool)> onComplete)
    : container_(std::move(container)), from_(from), to_(to), animated_(animated), presenting_(presenting),
      onComplete_(std::move(onComplete)) {}

// Goes through view(), so asking for it loads the screen's view if that has not happened yet.
View* TransitionContext::fromView() const { return from_ ? from_->view().get() : nullptr; }
View* TransitionContext::toView() const { return to_ ? to_->view().get() : nullptr; }

// When presenting, each screen ends up filling the container. When dismissing, the outgoing screen
// gets an empty rect, while the one returning gets the container's bounds.
Rect TransitionContext::finalFrameForViewController(const ViewController* vc) const {
    if (!container_) return {};
    if (presenting_ ? vc == to_ : vc == from_) return presenting_ ? container_->bounds() : Rect{};
    return container_->bounds();
}

// The first call decides the result and later ones are ignored. The callback is moved out before
// it runs, so whatever it captured, such as the animator, is released when this returns.
void TransitionContext::completeTransition(bool didComplete) {
    if (completed_) return;
    completed_ = true;
    cancelled_ = !didComplete;
    if (onComplete_) {
        auto f = std::move(onComplete_);
        f(didComplete);
    }
}

// ---- view controller ----

ViewController::ViewController() { live().push_back(this); }

// Children and the presented screen are shared and may outlive this object, so their raw pointers
// back to it are cleared here, as is the view's.
ViewController::~ViewController() {
    auto& l = live();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    for (auto& c : children_) c->parent_ = nullptr;
    if (presented_) presented_->presenting_ = nullptr;
    if (view_) view_->setViewController(nullptr);
}

std::vector<ViewController*> ViewController::allControllers() { return live(); }

void ViewController::simulateMemoryWarning() {
    // Screens may be freed by their own handling: walk a copy and re-check.
    auto copy = live();
    for (auto* vc : copy) {
        auto& l = live();
        if (std::find(l.begin(), l.end(), vc) != l.end()) vc->didReceiveMemoryWarning();
    }
}

// The loading_ flag stops recursion: if loadView() calls view(), it gets the still empty pointer
// instead of starting a second load. An override that sets no view gets a plain one of screen
// size. The flag is cleared and view_ is set before viewDidLoad(), so that hook can use view()
// freely.
const std::shared_ptr<View>& ViewController::view() {
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) view_ = std::make_shared<View>(Screen::bounds());
        view_->setViewController(this);
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

// The old view is detached from this controller before the new one is attached. viewDidUnload()
// runs last, when isViewLoaded() is already false, so calling view() from that hook would load a
// new view.
void ViewController::setView(std::shared_ptr<View> v) {
    if (v == view_) return;
    bool unloading = view_ && !v;
    if (view_) {
        view_->setViewController(nullptr);
        if (unloading) view_->removeFromSuperview();
    }
    view_ = std::move(v);
    if (view_) view_->setViewController(this);
    if (unloading) viewDidUnload();
}

// Looks for an interface description under nibName, or under the class name if that is empty. If
// none exists or it yields no view, the result is a white view of screen size.
void ViewController::loadView() {
    const std::string& name = nibName.empty() ? className_ : nibName;
    if (Nib::exists(name)) {
        auto v = Nib::instantiate(name, *this);
        if (v) {
            view_ = v;
            return;
        }
    }
    view_ = std::make_shared<View>(Screen::bounds());
    view_->setBackgroundColor(Color::white());
}

void ViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem().title = t;
    tabBarItem().title = t;
}

// Made on first request and seeded with the current title, so a title set earlier is not lost.
NavigationItem& ViewController::navigationItem() {
    if (!navItem_) {
        navItem_ = std::make_unique<NavigationItem>();
        navItem_->title = title_;
    }
    return *navItem_;
}

TabBarItem& ViewController::tabBarItem() {
    if (!tabItem_) {
        tabItem_ = std::make_unique<TabBarItem>();
        tabItem_->title = title_;
    }
    return *tabItem_;
}

// ---- containment ----

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    // Adding a screen to itself or again to the same parent does nothing. A child of another
    // parent leaves that one first, so it is listed under one parent at a time.
    if (!child || child.get() == this || child->parent_ == this) return;
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* p = parent_;
    if (!p) return;
    // The parent's list may hold the last reference, so this one keeps the object alive until the
    // hook below has returned.
    auto self = sharedController();
    auto& list = p->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller gets an enclosing one or null here,
// not itself.
NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto tab = dynamic_cast<TabBarController*>(p)) return tab;
    return nullptr;
}

// Checks isViewLoaded() first, so collecting the children does not load views that are not in use.
std::vector<ViewController*> ViewController::childrenForAppearance() const {
    std::vector<ViewController*> out;
    for (auto& c : children_)
        if (c->isViewLoaded() && view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c.get());
    return out;
}

// ---- appearance ----

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // A call towards a state already reached or under way is ignored, which keeps callbacks from
    // doubling. Turning back midway is allowed: Appearing, then begin(false), gives Disappearing,
    // and the end call then reports viewDidDisappear without a viewDidAppear. The state is set
    // before the hook runs, so a nested call in the same direction returns at once.
    if (appearing) {
        if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
        view();
        appearance_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappeared || appearance_ == AppearanceState::Disappearing) return;
        appearance_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Remembers which children were told to begin, so the end call reaches the same ones even if
    // their views have moved since. The references are weak because a child may be freed in
    // between.
    forwarded_.clear();
    if (!shouldAutomaticallyForwardAppearanceMethods()) return;
    for (auto* c : childrenForAppearance()) {
        forwarded_.push_back(c->weak_from_this());
        c->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    // Taken out of the member first, since a hook called in the loop may begin a new transition
    // and refill forwarded_.
    auto list = std::move(forwarded_);
    forwarded_.clear();
    for (auto& w : list)
        if (auto c = std::static_pointer_cast<ViewController>(w.lock())) c->endAppearanceTransition();
}

void ViewController::viewWillMoveToWindow(Window* w) {
    // Screens put into a window by hand (a child's view added to a shown
    // view, an overlay screen) appear and disappear with their views.
    if (parent_ && parent_->managesChildAppearance()) return;
    // Acts only if no transition in that direction has begun. During a modal presentation the
    // state is already Appearing when the view enters the window, so nothing starts here and the
    // presentation code sends the end call. Otherwise autoAppearance_ tells viewDidMoveToWindow()
    // to end what was begun here.
    if (!w) {
        if (appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing) {
            autoAppearance_ = true;
            beginAppearanceTransition(false, false);
        }
    } else if (!w->isHidden() &&
               (appearance_ == AppearanceState::Disappeared || appearance_ == AppearanceState::Disappearing)) {
        autoAppearance_ = true;
        beginAppearanceTransition(true, false);
    }
}

void ViewController::viewDidMoveToWindow(Window*) {
    if (!autoAppearance_) return;
    autoAppearance_ = false;
    endAppearanceTransition();
}

// ---- modal presentation ----

void ViewController::runModalStep(std::function<void()> step, bool animated) {
    if (!animated) {
        step();
        return;
    }
    // The step is kept in a member, not in the posted task, so that a later present or dismiss can
    // run it early. The id makes stale tasks harmless: if step 1 is run early and step 2 is
    // queued, the first task finds id 2 instead of 1 and leaves step 2 for its own turn.
    pendingModal_ = std::move(step);
    int id = ++pendingModalId_;
    std::weak_ptr<Responder> weak = weak_from_this();
    RunLoop::main().post([weak, id] {
        auto self = std::static_pointer_cast<ViewController>(weak.lock());
        if (self && self->pendingModalId_ == id) self->finishPendingModal();
    });
}

void ViewController::finishPendingModal() {
    if (!pendingModal_) return;
    // Cleared before the call, because the step may run a completion that queues another step.
    auto f = std::move(pendingModal_);
    pendingModal_ = nullptr;
    f();
}

ViewController* ViewController::presentationContext() {
    bool current = modalPresentationStyle == PresentationStyle::CurrentContext ||
                   modalPresentationStyle == PresentationStyle::OverCurrentContext;
    (void)current;
    ViewController* p = this;
    while (p->parent_) p = p->parent_;
    return p;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc || vc.get() == this) return;
    // A presentation context is the root of this screen's container chain,
    // or the nearest screen that defines one for the current-context styles.
    ViewController* ctx = this;
    bool current = vc->modalPresentationStyle == PresentationStyle::CurrentContext ||
                   vc->modalPresentationStyle == PresentationStyle::OverCurrentContext;
    // Current-context styles stop at the nearest screen, this one included, that defines a
    // context, or at the root if none does. Other styles go to the root.
    if (current) {
        while (ctx->parent_ && !ctx->definesPresentationContext) ctx = ctx->parent_;
    } else {
        while (ctx->parent_) ctx = ctx->parent_;
    }
    // Settles an unfinished animated step first. After an animated dismiss in the same turn, this
    // clears presented_, so the new presentation is not refused.
    ctx->finishPendingModal();
    if (ctx->presented_) {
        diagnostic("present refused: " + ctx->className_ + " already presents " + ctx->presented_->className_);
        return;
    }
    if (vc->presenting_ || vc->parent_ || vc->windowRoot_) {
        diagnostic("present refused: " + vc->className_ + " is already shown");
        return;
    }
    Window* win = ctx->isViewLoaded() ? ctx->view_->window() : nullptr;
    if (!win) {
        diagnostic("present refused: " + ctx->className_ + " is not in a window");
        return;
    }
    bool covers = coversPresenter(vc->modalPresentationStyle);
    // Links and flags are set before loading and the appearance hooks, so those can already ask
    // who presents the screen and whether it is being presented.
    ctx->presented_ = vc;
    vc->presenting_ = ctx;
    vc->beingPresented_ = true;
    vc->lastPresentAnimated_ = animated;
    vc->view();
    if (covers) ctx->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);

    Rect frame = win->bounds();
    // Current-context styles cover the area of the context's view instead of the whole window.
    if (current && ctx->view_->window() == win) frame = ctx->view_->convertRectToView(ctx->view_->bounds(), nullptr);

    std::shared_ptr<AnimatedTransitioning> animator;
    if (vc->modalPresentationStyle == PresentationStyle::Custom)
        if (auto d = vc->transitioningDelegate.lock()) animator = d->animationControllerForPresented(*vc, *ctx, *this);

    std::weak_ptr<Responder> weakCtx = ctx->weak_from_this();
    // The presenter keeps vc while it is presented; the step that ends the
    // transition holds it weakly, as vc holds that transition.
    std::weak_ptr<ViewController> weakVc = vc;
    auto finish = [weakCtx, weakVc, covers, completion](bool ok) {
        auto c = std::static_pointer_cast<ViewController>(weakCtx.lock());
        auto vc = weakVc.lock();
        if (!c || !vc) return;
        // Undoes the presentation: the new screen disappears, a covered presenter appears again,
        // and the links are cleared so that either can present again. The completion is not
        // called.
        if (!ok) {
            // The animator gave up: back to where we were.
            vc->beginAppearanceTransition(false, false);
            if (vc->transitionContainer_) vc->transitionContainer_->removeFromSuperview();
            else vc->view_->removeFromSuperview();
            vc->transitionContainer_.reset();
            vc->endAppearanceTransition();
            if (covers) {
                c->beginAppearanceTransition(true, false);
                c->endAppearanceTransition();
            }
            c->presented_.reset();
            vc->presenting_ = nullptr;
            vc->beingPresented_ = false;
            return;
        }
        c->finishPresent(vc, covers, completion);
    };

    if (animator) {
        auto container = std::make_shared<View>(frame);
        container->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        win->addSubview(container);
        vc->transitionContainer_ = container;
        vc->view_->setFrame(container->bounds());
        // The links are settled before animationEnded(), so the animator sees the final state
        // there.
        auto tc =
            std::make_shared<TransitionContext>(container, ctx, vc.get(), animated, true, [finish, animator](bool ok) {
                finish(ok);
                animator->animationEnded(ok);
            });
        // Keeps the context alive after this function returns, since the animator receives a plain
        // reference and may complete later. It is stored before the animation starts because
        // completion can also come at once.
        vc->activeTransition_ = tc;
        animator->animateTransition(*tc);
        vc->view_->layoutIfNeeded();
        return;
    }
    vc->view_->setFrame(frame);
    vc->view_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    win->addSubview(vc->view_);
    vc->view_->layoutIfNeeded();
    // Queued on the context, not on the presented screen, because that is where later present and
    // dismiss calls look for unfinished steps.
    ctx->runModalStep([finish] { finish(true); }, animated);
}

void ViewController::finishPresent(const std::shared_ptr<ViewController>& vc, bool covers,
                                   std::function<void()> completion) {
    if (covers && view_ && view_->superview()) {
        // A full-screen presentation takes the covered screen out of the window.
        View* sup = view_->superview();
        // Notes the view's place so that dismissal can restore the stacking order. With the
        // presenter at 0 and the new view at 1, it goes back in at 0, beneath the screen that is
        // leaving.
        const auto& subs = sup->subviews();
        for (size_t i = 0; i < subs.size(); ++i)
            if (subs[i] == view_) coveredIndex_ = i;
        coveredSuperview_ = sup->sharedView();
        view_->removeFromSuperview();
    }
    // The presenter is still Disappearing while its view is removed above, so leaving the window
    // starts no second transition. This call then completes the first one.
    if (covers) endAppearanceTransition();
    vc->endAppearanceTransition();
    vc->beingPresented_ = false;
    if (completion) completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    // A screen that presents another dismisses that one; otherwise it asks its own presenter to
    // dismiss it.
    ViewController* target = presented_ ? this : presenting_;
    if (!target) return;
    auto keepTarget = target->sharedController();
    // If the unfinished step was itself a dismissal, it completes here, presented_ becomes null
    // and this call ends just below.
    target->finishPendingModal();
    auto vc = target->presented_;
    if (!vc) return;
    // Screens stacked on top go first: if A presents B and B presents C, dismissing B from A
    // starts with C, without animation. The recursion handles deeper stacks the same way.
    if (vc->presented_) vc->dismissViewController(false);
    bool covers = coversPresenter(vc->modalPresentationStyle);
    vc->beingDismissed_ = true;
    vc->lastPresentAnimated_ = animated;
    vc->beginAppearanceTransition(false, animated);
    if (covers) {
        // Appearance first, so putting the view back does not count as a fresh appearance.
        target->beginAppearanceTransition(true, animated);
        // The view goes back only if its old superview still exists and nothing has placed it
        // elsewhere meanwhile.
        if (auto sup = target->coveredSuperview_.lock(); sup && target->view_ && !target->view_->superview())
            sup->insertSubview(target->view_, target->coveredIndex_);
        target->coveredSuperview_.reset();
        if (target->view_) target->view_->layoutIfNeeded();
    }
    std::weak_ptr<Responder> weakTarget = target->weak_from_this();
    std::weak_ptr<ViewController> weakVc = vc;  // as when presenting: vc holds the transition
    auto finish = [weakTarget, weakVc, covers, completion] {
        // If the presenter is gone, the dismissed view is still taken off screen, but the end
        // callbacks and the completion are skipped.
        auto t = std::static_pointer_cast<ViewController>(weakTarget.lock());
        auto vc = weakVc.lock();
        if (!vc) return;
        if (vc->transitionContainer_) vc->transitionContainer_->removeFromSuperview();
        else if (vc->view_) vc->view_->removeFromSuperview();
        vc->transitionContainer_.reset();
        if (t) t->finishDismiss(vc, covers, completion);
    };
    std::shared_ptr<AnimatedTransitioning> animator;
    if (vc->modalPresentationStyle == PresentationStyle::Custom)
        if (auto d = vc->transitioningDelegate.lock()) animator = d->animationControllerForDismissed(*vc);
    // Needs the container made by an animated custom presentation. Without one, the dismissal
    // takes the plain path below, even if the delegate supplies an animator.
    if (animator && vc->transitionContainer_) {
        auto tc = std::make_shared<TransitionContext>(vc->transitionContainer_, vc.get(), target, animated, false,
                                                      [finish, animator, weakVc](bool ok) {
                                                          if (ok) {
                                                              finish();
                                                          } else if (auto vc = weakVc.lock()) {
                                                              // A cancelled dismissal leaves the screen presented:
                                                              // presented_ and the container stay as they were,
                                                              // and the screen gets its appear callbacks again.
                                                              vc->beingDismissed_ = false;
                                                              vc->beginAppearanceTransition(true, false);
                                                              vc->endAppearanceTransition();
                                                          }
                                                          animator->animationEnded(ok);
                                                      });
        vc->activeTransition_ = tc;
        animator->animateTransition(*tc);
        return;
    }
    target->runModalStep(finish, animated);
}

void ViewController::finishDismiss(const std::shared_ptr<ViewController>& vc, bool covers,
                                   std::function<void()> completion) {
    vc->endAppearanceTransition();
    if (covers) endAppearanceTransition();
    // The caller's own reference keeps vc alive through this reset. The completion runs last, with
    // the links cleared, so it can present another screen straight away.
    presented_.reset();
    vc->presenting_ = nullptr;
    vc->beingDismissed_ = false;
    if (completion) completion();
}

}  // namespace platform::ui
