/*
 * Keeps a list of live windows and the key window, puts a root screen's view into its window, and
 * turns touch points into gesture and view events. Setting a root and making a window visible both
 * lead to showRoot, which does nothing until there is a root in a visible window, so the two can
 * come in either order. A touch is hit-tested once, in touchBegan; its later events go through
 * deliver to the view and recognisers chosen there.
 */
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/runtime/clock.h"
#include "platform/runtime/device.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

namespace detail {
std::vector<GestureRecognizer*>& gesturePeers();
}

namespace {
std::vector<Window*>& registry() {
    static std::vector<Window*> r;
    return r;
}
Window* g_key = nullptr;
}  // namespace

Rect Screen::bounds() { return Device::current().screenBounds; }
double Screen::scale() { return Device::current().screenScale; }

Window::Window() : Window(Screen::bounds()) {}

Window::Window(const Rect& frame) : View(frame) {
    View::setHidden(true);
    registry().push_back(this);
}

Window::~Window() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    // Without this, keyWindow would go on returning a destroyed window.
    if (g_key == this) g_key = nullptr;
    *alive_ = false;
}

std::vector<Window*> Window::windows() {
    auto list = registry();
    // Sorting a copy leaves the registry in creation order, and the stable sort keeps that order
    // for equal levels: windows with levels 0, 1000, 0 come out as first, third, second.
    std::stable_sort(list.begin(), list.end(), [](Window* a, Window* b) { return a->windowLevel < b->windowLevel; });
    return list;
}

Window* Window::keyWindow() { return g_key; }
bool Window::isKeyWindow() const { return g_key == this; }
void Window::makeKeyWindow() { g_key = this; }

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void Window::setHidden(bool h) {
    bool was = isHidden();
    View::setHidden(h);
    // Hiding leaves the root's view attached, so showing the window again stops at the superview
    // test in showRoot and sends no second appearance.
    if (was && !h) showRoot();
}

void Window::showRoot() {
    if (!root_ || isHidden()) return;
    auto& v = root_->view();
    if (v->superview() == this) return;
    root_->beginAppearanceTransition(true, false);
    v->setFrame(bounds());
    v->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    insertSubview(v, 0);
    layoutIfNeeded();
    root_->endAppearanceTransition();
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == root_) return;
    auto old = root_;
    if (old) {
        // isViewLoaded comes first so that view() is not called on a screen that has no view yet.
        bool shown = old->isViewLoaded() && old->view()->superview() == this;
        if (shown) {
            old->beginAppearanceTransition(false, false);
            old->view()->removeFromSuperview();
            old->endAppearanceTransition();
        }
        old->setWindowRoot(nullptr);
    }
    root_ = std::move(vc);
    if (root_) {
        root_->setWindowRoot(this);
        showRoot();
    }
}

void Window::scheduleLayout() {
    if (layoutPending_) return;
    layoutPending_ = true;
    // The window holds the one strong reference to alive_, so lock fails once the window is
    // destroyed and the task returns before it touches this.
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive] {
        if (!alive.lock()) return;
        // Cleared before the layout, so a request made during the layout posts another pass.
        layoutPending_ = false;
        layoutIfNeeded();
    });
}

std::vector<ViewController*> Window::presentedChain() const {
    std::vector<ViewController*> out;
    for (ViewController* v = root_.get(); v; v = v->presentedViewController().get()) out.push_back(v);
    return out;
}

ViewController* Window::topViewController() const {
    // Starts at the last presented screen and unwraps nested containers: a tab bar whose selected
    // tab is a navigation controller gives that controller's top screen. A container with an empty
    // stack or no selection is itself the answer.
    auto chain = presentedChain();
    if (chain.empty()) return nullptr;
    ViewController* v = chain.back();
    for (;;) {
        if (auto nav = dynamic_cast<NavigationController*>(v); nav && nav->topViewController()) {
            v = nav->topViewController().get();
        } else if (auto tab = dynamic_cast<TabBarController*>(v); tab && tab->selectedViewController()) {
            v = tab->selectedViewController().get();
        } else {
            return v;
        }
    }
}

// ---- touches ----

View* Window::touchBegan(Point p, int tapCount) {
    // One touch is tracked at a time, so an unfinished one is cancelled before its tracking is
    // replaced.
    if (tracking_) touchCancelled();
    View* hit = hitTest(p);
    if (!hit) return nullptr;
    auto t = std::make_unique<Tracking>();
    t->view = hit->sharedView();
    t->touch.windowLocation = t->touch.previousWindowLocation = p;
    t->touch.phase = TouchPhase::Began;
    t->touch.tapCount = tapCount;
    t->touch.timestamp = platform::now();
    t->touch.view = t->view;
    // Controls keep their taps: a tap recogniser above an enabled control does
    // not see touches that start in the control.
    bool controlBelow = false;
    // Collects recognisers from the hit view outwards. controlBelow is set after a view's own
    // recognisers are looked at, so a tap recogniser on the control itself still gets the touch.
    for (View* v = hit; v; v = v->superview()) {
        for (auto& g : v->gestureRecognizers()) {
            if (!g->enabled) continue;
            if (controlBelow && dynamic_cast<TapGestureRecognizer*>(g.get())) continue;
            if (auto d = g->delegate.lock(); d && !d->gestureRecognizerShouldReceiveTouch(*g, t->touch)) continue;
            g->reset();
            t->recognizers.push_back(g);
        }
        if (auto c = dynamic_cast<Control*>(v); c && c->enabled()) controlBelow = true;
    }
    tracking_ = std::move(t);
    deliver(TouchPhase::Began, p);
    return hit;
}

void Window::touchMoved(Point p) {
    if (tracking_) deliver(TouchPhase::Moved, p);
}

void Window::touchEnded(Point p) {
    if (tracking_) deliver(TouchPhase::Ended, p);
}

void Window::touchCancelled() {
    if (tracking_) deliver(TouchPhase::Cancelled, tracking_->touch.windowLocation);
}

View* Window::tapAt(Point p, int tapCount) {
    View* hit = touchBegan(p, tapCount);
    touchEnded(p);
    return hit;
}

void Window::deliver(TouchPhase phase, Point p) {
    auto tr = tracking_.get();
    Touch& touch = tr->touch;
    touch.previousWindowLocation = touch.windowLocation;
    touch.windowLocation = p;
    touch.phase = phase;
    touch.timestamp = platform::now();
    // The list is complete before the first recogniser runs, so each can find the others on the
    // same touch.
    auto& peers = detail::gesturePeers();
    peers.clear();
    for (auto& g : tr->recognizers) peers.push_back(g.get());
    for (auto& g : tr->recognizers) {
        switch (phase) {
            case TouchPhase::Began: g->touchesBegan(touch); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: g->touchesMoved(touch); break;
            case TouchPhase::Ended: g->touchesEnded(touch); break;
            case TouchPhase::Cancelled: g->touchesCancelled(touch); break;
        }
    }
    // Recognisers run before the view so that a recognition on this event can still withhold it: a
    // tap recognised at Ended gives the view touchesCancelled in place of touchesEnded. After that
    // viewCancelled keeps later events from the view, while the recognisers go on receiving them.
    bool cancel = std::any_of(tr->recognizers.begin(), tr->recognizers.end(),
                              [](auto& g) { return g->hasRecognized() && g->cancelsTouchesInView; });
    auto view = tr->view;
    Touches ts{touch};
    if (!tr->viewCancelled) {
        if (cancel || phase == TouchPhase::Cancelled) {
            tr->viewCancelled = true;
            view->touchesCancelled(ts);
        } else {
            switch (phase) {
                case TouchPhase::Began: view->touchesBegan(ts); break;
                case TouchPhase::Moved:
                case TouchPhase::Stationary: view->touchesMoved(ts); break;
                case TouchPhase::Ended: view->touchesEnded(ts); break;
                case TouchPhase::Cancelled: break;
            }
        }
    }
    peers.clear();
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (auto& g : tr->recognizers) g->reset();
        if (tracking_.get() == tr) tracking_.reset();
    }
}

}  // namespace platform::ui
