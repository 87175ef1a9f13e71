/*
 * Keeps a tree of views with their geometry, focus, touches and layout. Parents own their subviews
 * through shared pointers, while links upward to the superview and controller are raw pointers
 * that have to be cleared when a tie ends. Centre, bounds and transform are the stored geometry,
 * and both the frame and the point conversions are worked out from them. A size change first
 * autoresizes the subviews and then marks the view for layout, which its window runs later or
 * layoutIfNeeded runs at once. Insertions go through attach, which orders the move hooks around
 * the change of the tree.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/main_thread.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

View::View() : layer_(std::make_unique<Layer>()) {}

// Writes bounds and centre directly instead of calling setFrame, so no size-change hook or
// animation note runs during construction.
View::View(const Rect& frame) : View() {
    bounds_ = Rect{{0, 0}, frame.size};
    center_ = frame.center();
}

View::~View() {
    // Subviews and recognisers are shared and may outlive this view, so their raw pointers back to
    // it are cleared here.
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& g : gestures_) g->attachTo(nullptr);
}

// ---- geometry ----

Rect View::frame() const {
    Size s = bounds_.size;
    if (transform_.isIdentity())
        return Rect::make(center_.x - s.width / 2, center_.y - s.height / 2, s.width, s.height);
    // With a transform, the frame is the upright box around the four transformed corners, taken
    // relative to the centre. A 100 by 50 view turned by 90 degrees gets a frame of 50 by 100
    // about the same centre.
    Point corners[4] = {{-s.width / 2, -s.height / 2},
                        {s.width / 2, -s.height / 2},
                        {-s.width / 2, s.height / 2},
                        {s.width / 2, s.height / 2}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto c : corners) {
        Point p = transform_.apply(c);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return Rect::make(center_.x + x0, center_.y + y0, x1 - x0, y1 - y0);
}

void View::setFrame(const Rect& f) {
    detail::noteAnimatedChange(this);
    Size size = f.size;
    // Only a pure scale can be divided out of the size: at scale 2, a frame 100 wide stores bounds
    // 50 wide. With rotation or shear, the given size becomes the bounds size as it is. The zero
    // checks prevent a division by zero.
    if (!transform_.isIdentity() && transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0)
        size = {f.width() / std::fabs(transform_.a), f.height() / std::fabs(transform_.d)};
    Point c{f.midX(), f.midY()};
    // frame() adds the transform's translation on top of the centre, so it is taken out here to
    // make the frame land where asked.
    if (!transform_.isIdentity()) c = {c.x - transform_.tx, c.y - transform_.ty};
    center_ = c;
    Size old = bounds_.size;
    bounds_.size = size;
    // A pure move keeps the size and so causes no autoresizing, layout or redraw.
    if (!(old == size)) boundsSizeChanged(old);
}

void View::setBounds(const Rect& b) {
    detail::noteAnimatedChange(this);
    Size old = bounds_.size;
    bounds_ = b;
    // Changing only the bounds origin, as scrolling does, shifts the content without starting a
    // layout here.
    if (!(old == b.size)) boundsSizeChanged(old);
}

void View::setCenter(Point c) {
    detail::noteAnimatedChange(this);
    center_ = c;
}

void View::setTransform(const AffineTransform& t) {
    detail::noteAnimatedChange(this);
    transform_ = t;
}

// Goes through the virtual setFrame, so a subclass that overrides it sees this edit too.
void View::setOrigin(Point p) {
    Rect f = frame();
    f.origin = p;
    setFrame(f);
}

void View::setSize(Size s) {
    Rect f = frame();
    f.size = s;
    setFrame(f);
}

void View::boundsSizeChanged(Size oldSize) {
    // Autoresizing comes first, so that the later layout pass can still place the subviews
    // differently and has the last word.
    if (autoresizesSubviews) resizeSubviews(oldSize);
    setNeedsLayout();
    setNeedsDisplay();
}

void View::resizeSubviews(Size oldSize) {
    for (auto& s : subviews_) s->applyAutoresizing(oldSize, bounds_.size);
}

namespace {
// Spreads `delta` over the flexible parts of one axis in proportion to their
// current lengths (evenly when they are all zero).
void distribute(double delta, double& margin1, bool f1, double& length, bool fl, double& margin2, bool f2) {
    // With margins 50 and 50 around a length of 200, a growth of 100 and only length and second
    // margin flexible, the sum is 250. The length gains 80 and the margin 20, while the first
    // margin stays 50.
    double sum = (f1 ? margin1 : 0) + (fl ? length : 0) + (f2 ? margin2 : 0);
    int n = int(f1) + int(fl) + int(f2);
    if (n == 0) return;
    auto share = [&](double v) { return sum > 0 ? delta * v / sum : delta / n; };
    double d1 = f1 ? share(margin1) : 0, dl = fl ? share(length) : 0, d2 = f2 ? share(margin2) : 0;
    margin1 += d1;
    length += dl;
    margin2 += d2;
}
}  // namespace

// Needs the superview's old size because its bounds already hold the new one, and the right and
// bottom margins can only be measured against the old.
void View::applyAutoresizing(Size oldSuper, Size newSuper) {
    unsigned m = autoresizingMask;
    if (m == AutoresizingNone) return;
    Rect f = frame();
    double left = f.x(), w = f.width(), right = oldSuper.width - f.maxX();
    distribute(newSuper.width - oldSuper.width, left, m & AutoresizingFlexibleLeftMargin, w,
               m & AutoresizingFlexibleWidth, right, m & AutoresizingFlexibleRightMargin);
    double top = f.y(), h = f.height(), bottom = oldSuper.height - f.maxY();
    distribute(newSuper.height - oldSuper.height, top, m & AutoresizingFlexibleTopMargin, h,
               m & AutoresizingFlexibleHeight, bottom, m & AutoresizingFlexibleBottomMargin);
    // Shrinking can take a flexible length below zero, so the size is clamped.
    setFrame(Rect::make(left, top, std::max(0.0, w), std::max(0.0, h)));
}

// Measures the point from the middle of the bounds, transforms it, then places it around the
// centre. With bounds origin y 100, height 100 and centre y 50, a point at y 120 is 30 above the
// middle and lands at y 20.
Point View::pointToSuperview(Point p) const {
    Point q{p.x - (bounds_.origin.x + bounds_.size.width / 2), p.y - (bounds_.origin.y + bounds_.size.height / 2)};
    q = transform_.apply(q);
    return {center_.x + q.x, center_.y + q.y};
}

// Runs the steps of pointToSuperview backwards. A transform without an inverse, such as scale 0,
// counts as identity here.
Point View::pointFromSuperview(Point p) const {
    Point q{p.x - center_.x, p.y - center_.y};
    q = invert(transform_).apply(q);
    return {q.x + bounds_.origin.x + bounds_.size.width / 2, q.y + bounds_.origin.y + bounds_.size.height / 2};
}

Point View::pointToWindow(Point p) const {
    const View* v = this;
    while (v->superview_) {
        p = v->pointToSuperview(p);
        v = v->superview_;
    }
    // The top view's own space: a window's bounds, or the root's frame space.
    if (!dynamic_cast<const Window*>(v)) p = v->pointToSuperview(p);
    return p;
}

// Collects the ancestors from the view upwards, then converts from the top down. The top view is
// handled before the loop, because a window's own bounds space is already the target space and
// must not be converted again.
Point View::pointFromWindow(Point p) const {
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    const View* top = chain.back();
    if (!dynamic_cast<const Window*>(top)) p = top->pointFromSuperview(p);
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) p = (*it)->pointFromSuperview(p);
    return p;
}

// A null target means window space, or the frame space of the top view when the tree has no
// window.
Point View::convertPointToView(Point p, const View* to) const {
    Point w = pointToWindow(p);
    return to ? to->pointFromWindow(w) : w;
}

Point View::convertPointFromView(Point p, const View* from) const {
    Point w = from ? from->pointToWindow(p) : p;
    return pointFromWindow(w);
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
    Point a = convertPointToView(r.origin, to);
    Point b = convertPointToView({r.maxX(), r.maxY()}, to);
    // A flipping transform can swap the converted corners, so the smaller coordinates become the
    // origin and the size stays positive.
    return Rect::make(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    Point a = convertPointFromView(r.origin, from);
    Point b = convertPointFromView({r.maxX(), r.maxY()}, from);
    return Rect::make(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// ---- look ----

void View::setAlpha(double a) {
    detail::noteAnimatedChange(this);
    alpha_ = std::clamp(a, 0.0, 1.0);
}

void View::setHidden(bool h) {
    if (h == hidden_) return;
    hidden_ = h;
    if (h) {
        // A hidden view cannot keep the keyboard.
        if (auto fr = dynamic_cast<View*>(Responder::currentFirstResponder()); fr && fr->isDescendantOf(this))
            fr->resignFirstResponder();
    }
}

void View::setBackgroundColor(const Color& c) {
    detail::noteAnimatedChange(this);
    backgroundColor_ = c;
    setNeedsDisplay();
}

View* View::viewWithTag(int t) {
    // Tags start at 0, so a search for 0 returns this view itself unless it was given another tag.
    if (tag == t) return this;
    for (auto& s : subviews_)
        if (auto v = s->viewWithTag(t)) return v;
    return nullptr;
}

// ---- hierarchy ----

Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    // Only the topmost ancestor is tested, so a tree whose top is not a Window yields null.
    return const_cast<Window*>(dynamic_cast<const Window*>(v));
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == ancestor) return true;
    return false;
}

// Called with did false before the tree changes and with did true afterwards. The controller hears
// of the coming move before the view, and of the finished move after it.
void View::notifyWindowChange(Window* newWindow, bool did) {
    if (did) {
        didMoveToWindow();
        if (controller_) controller_->viewDidMoveToWindow(newWindow);
    } else {
        if (controller_) controller_->viewWillMoveToWindow(newWindow);
        willMoveToWindow(newWindow);
    }
    // Hooks may add or remove subviews, so the loop runs over a copy.
    auto copy = subviews_;
    for (auto& s : copy) s->notifyWindowChange(newWindow, did);
}

void View::attach(std::shared_ptr<View> v, size_t index) {
    // Refusing the view itself and its ancestors keeps the tree free of cycles, which would make
    // the walks up to the top endless.
    if (!v || v.get() == this || isDescendantOf(v.get())) return;
    Window* oldWindow = v->window();
    // A view that is already a subview here is only reordered, without move hooks.
    if (v->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), v);
        size_t cur = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later entries down by one. Moving A in [A, B, C] to index 2 becomes index
        // 1 after the erase and gives [B, A, C].
        if (index > cur) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), v);
        return;
    }
    Window* newWindow = window();
    v->willMoveToSuperview(this);
    if (oldWindow != newWindow) v->notifyWindowChange(newWindow, false);
    // Detached directly, not through removeFromSuperview, so the view gets no hooks for a move to
    // null and is not made to resign first responder on the way.
    if (v->superview_) v->detachFromSuperview();
    v->superview_ = this;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), v);
    didAddSubview(v.get());
    v->didMoveToSuperview();
    if (oldWindow != newWindow) v->notifyWindowChange(newWindow, true);
    setNeedsLayout();
    if (newWindow) v->scheduleLayoutPass();
}

// Requires a superview, which both callers check. Only willRemoveSubview is sent from here; the
// other move hooks are up to the caller.
void View::detachFromSuperview() {
    View* sup = superview_;
    sup->willRemoveSubview(this);
    auto self = sharedView();  // keep alive while being removed
    auto& list = sup->subviews_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superview_ = nullptr;
}

void View::addSubview(std::shared_ptr<View> v) {
    requireMainThread("View::addSubview");
    attach(std::move(v), subviews_.size());
}
void View::insertSubview(std::shared_ptr<View> v, size_t index) { attach(std::move(v), index); }

void View::insertSubviewBelow(std::shared_ptr<View> v, const View* sibling) {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == sibling) return attach(std::move(v), i);
    // When the sibling is not a subview here, the view goes to the front.
    attach(std::move(v), subviews_.size());
}

void View::insertSubviewAbove(std::shared_ptr<View> v, const View* sibling) {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == sibling) return attach(std::move(v), i + 1);
    attach(std::move(v), subviews_.size());
}

void View::bringSubviewToFront(const View* v) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == v; });
    if (it == subviews_.end()) return;
    // The copied pointer keeps the view alive between the erase and the push.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* v) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == v; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
}

void View::exchangeSubviews(size_t a, size_t b) {
    if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    // The superview may hold the last reference, and hooks still run on this view after the
    // detach.
    auto self = sharedView();
    Window* oldWindow = window();
    // Focus is given up while the view is still in its tree and window, before any move hook runs.
    if (auto fr = dynamic_cast<View*>(Responder::currentFirstResponder()); fr && fr->isDescendantOf(this))
        fr->resignFirstResponder();
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWindowChange(nullptr, false);
    // detachFromSuperview clears superview_, so the old parent is remembered for the layout mark
    // at the end.
    View* sup = superview_;
    detachFromSuperview();
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange(nullptr, true);
    sup->setNeedsLayout();
}

void View::removeAllSubviews() {
    // Each removal edits subviews_, so the loop needs its own copy.
    auto copy = subviews_;
    for (auto& s : copy) s->removeFromSuperview();
}

// ---- touches ----

bool View::pointInside(Point p) const {
    if (!bounds_.contains(p)) return false;
    // A shape mask narrows the touch area to its path. The point is first moved into the mask's
    // space by taking off the bounds origin and the mask's frame origin.
    if (auto shape = std::dynamic_pointer_cast<ShapeLayer>(layer_->mask)) {
        Point q{p.x - bounds_.origin.x - shape->frame.x(), p.y - bounds_.origin.y - shape->frame.y()};
        return shape->path.contains(q, shape->evenOddFill);
    }
    return true;
}

View* View::hitTest(Point p) {
    if (hidden_ || !userInteractionEnabled || alpha_ < 0.01) return nullptr;
    // Tested before the subviews, so a part of a subview that sticks out of this view's touch area
    // takes no touches.
    if (!pointInside(p)) return nullptr;
    // Later subviews lie in front, so the search runs from the back of the list and the frontmost
    // hit wins.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        if (View* hit = s->hitTest(s->pointFromSuperview(p))) return hit;
    }
    return this;
}

Responder* View::nextResponder() const {
    // A screen's root view passes events to its controller first, ahead of the superview.
    if (controller_) return controller_;
    return superview_;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
    if (!g) return;
    // A recogniser belongs to one view at a time, so it leaves its former view first. The
    // parameter g keeps it alive meanwhile.
    if (g->view() && g->view() != this) g->view()->removeGestureRecognizer(g.get());
    if (std::find(gestures_.begin(), gestures_.end(), g) != gestures_.end()) return;
    g->attachTo(this);
    gestures_.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](auto& x) { return x.get() == g; });
    if (it == gestures_.end()) return;
    (*it)->attachTo(nullptr);
    gestures_.erase(it);
}

// ---- layout ----

void View::scheduleLayoutPass() {
    if (Window* w = window()) w->scheduleLayout();
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    scheduleLayoutPass();
}

void View::layoutIfNeeded() {
    // A layout pass may mark views again; a few rounds settle it.
    for (int round = 0; round < 4 && needsLayout_; ++round) {
        // Cleared before the layout runs, so that a mark set during it is noticed and brings
        // another round.
        needsLayout_ = false;
        if (controller_) controller_->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller_) controller_->viewDidLayoutSubviews();
    }
    // Drops a mark left after the fourth round, so a view that marks itself in each layout cannot
    // loop forever.
    needsLayout_ = false;
    // Subviews are visited even when this view was not marked, since a marked one may sit deeper
    // in the tree.
    auto copy = subviews_;
    for (auto& s : copy) s->layoutIfNeeded();
}

void View::layoutSubviews() {}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    // The default sizeThatFits returns the current bounds size, so a subclass must override it for
    // this to fit any content.
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame(Rect::make(f.x(), f.y(), s.width, s.height));
}

bool View::endEditing(bool force) {
    auto* fr = dynamic_cast<View*>(Responder::currentFirstResponder());
    // Returns true when there is nothing to end here, including when the focus is in another part
    // of the tree.
    if (!fr || !fr->isDescendantOf(this)) return true;
    if (fr->resignFirstResponder()) return true;
    if (!force) return false;
    // Forced: the field goes even if it would rather stay.
    return fr->forceResign();
}

void View::removeAllAnimations() { Animator::shared().cancelAnimations(this); }

bool View::isVisibleOnScreen() const {
    // Alpha is checked view by view and not multiplied: a view at 0.05 inside another at 0.05
    // still counts as visible.
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_ || v->alpha_ <= 0.01) return false;
    return window() != nullptr;
}

}  // namespace platform::ui
