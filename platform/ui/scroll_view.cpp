/*
 * Moves a viewport over content by changing the bounds origin, and plays user drags, pinches and
 * status bar taps as sequences of delegate calls. Offset changes here go through applyOffset,
 * which notifies the subclass hook and then the delegate. Changing the content size or inset
 * leaves the offset alone; only the paths that call clampedOffset bring it into range. A drag
 * steps the main run loop itself, so simulateDrag returns only when the whole gesture is over.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/run_loop.h"
#include "platform/ui/gesture.h"

namespace platform::ui {

ScrollView::ScrollView() { setClipsToBounds(true); }
ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentSize(Size s) {
    contentSize_ = s;
    setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& e) { contentInset_ = e; }

void ScrollView::applyOffset(Point p) {
    Rect b = bounds();
    // An unchanged offset ends here, so scrollViewDidScroll is sent only for real moves.
    if (b.origin == p) return;
    b.origin = p;
    setBounds(b);
    contentOffsetChanged();
    setNeedsLayout();
    // Holds this view alive in case the delegate drops the last other reference during the
    // callback.
    auto keep = weak_from_this().lock();
    if (auto d = delegate.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point p, bool animated) {
    applyOffset(p);
    if (!animated) return;
    // The offset has already jumped to its end value; the timer only delays the end callback.
    // Dropping the earlier timer leaves one callback for a run of animated calls.
    if (scrollAnimation_) scrollAnimation_->invalidate();
    // Weak, so a pending timer does not keep the view alive.
    std::weak_ptr<Responder> weak = weak_from_this();
    scrollAnimation_ = Timer::scheduled(
        0.3, false,
        [weak](Timer&) {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!self) return;
            if (auto d = self->delegate.lock()) d->scrollViewDidEndScrollingAnimation(*self);
        },
        RunLoopMode::Common);
}

Point ScrollView::minContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maxContentOffset() const {
    Point mn = minContentOffset();
    double x = contentSize_.width + contentInset_.right - width();
    double y = contentSize_.height + contentInset_.bottom - height();
    // Content smaller than the view would give a maximum below the minimum: width 200 in a 320
    // view without insets gives -120, raised here to 0. The clamp in clampedOffset needs this
    // order.
    return {std::max(mn.x, x), std::max(mn.y, y)};
}

Point ScrollView::clampedOffset(Point p) const {
    Point mn = minContentOffset(), mx = maxContentOffset();
    return {std::clamp(p.x, mn.x, mx.x), std::clamp(p.y, mn.y, mx.y)};
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Point o = contentOffset();
    // Moves only as far as needed: in a 320 wide view at offset 0, a rect from 300 to 400 gives
    // 80. The near edge is tested last, so a rect larger than the view shows its left and top.
    if (r.maxX() > o.x + width()) o.x = r.maxX() - width();
    if (r.minX() < o.x) o.x = r.minX();
    if (r.maxY() > o.y + height()) o.y = r.maxY() - height();
    if (r.minY() < o.y) o.y = r.minY();
    setContentOffset(clampedOffset(o), animated);
}

void ScrollView::setZoomScale(double s, bool) {
    // The upper limit is raised to the minimum if it lies below, since std::clamp needs ordered
    // bounds.
    s = std::clamp(s, minimumZoomScale, std::max(minimumZoomScale, maximumZoomScale));
    auto d = delegate.lock();
    View* zv = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!zv) {
        zoomScale_ = 1;
        return;
    }
    if (s == zoomScale_) return;
    zoomScale_ = s;
    zv->setTransform(AffineTransform::scale(s, s));
    // The zoomed view keeps its top-left at the content's origin.
    Size base = zv->bounds().size;
    // The bounds size is not affected by the transform, so a 100 by 50 view at scale 2 gets its
    // centre at (100, 50) and covers 200 by 100 from the origin.
    zv->setCenter({base.width * s / 2, base.height * s / 2});
    Rect nf = zv->frame();
    setContentSize(nf.size);
    d->scrollViewDidZoom(*this);
}

void ScrollView::zoomToRect(const Rect& r, bool animated) {
    if (r.isEmpty()) return;
    // The smaller ratio lets the whole rect fit: 100 by 50 in a 320 by 480 view gives 3.2, not
    // 9.6.
    double s = std::min(width() / r.width(), height() / r.height());
    setZoomScale(s, animated);
    // Uses zoomScale_ because setZoomScale may have limited the requested scale. The rect is in
    // unzoomed coordinates.
    setContentOffset(clampedOffset({r.x() * zoomScale_, r.y() * zoomScale_}), animated);
}

void ScrollView::simulateZoom(double scale) {
    auto d = delegate.lock();
    View* zv = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!zv || !scrollEnabled) return;
    zooming_ = true;
    d->scrollViewWillBeginZooming(*this, zv);
    setZoomScale(scale);
    // Cleared before the end callback, so the delegate sees isZooming() as false there.
    zooming_ = false;
    d->scrollViewDidEndZooming(*this, zv, zoomScale_);
}

PanGestureRecognizer& ScrollView::panGestureRecognizer() {
    if (!pan_) {
        pan_ = std::make_shared<PanGestureRecognizer>();
        addGestureRecognizer(pan_);
    }
    return *pan_;
}

void ScrollView::simulateDrag(Point target, bool decelerate, double duration) {
    if (!scrollEnabled) return;
    auto keep = weak_from_this().lock();
    auto& loop = RunLoop::main();
    loop.setCurrentMode(RunLoopMode::Tracking);
    tracking_ = dragging_ = true;
    if (auto d = delegate.lock()) d->scrollViewWillBeginDragging(*this);
    Point start = contentOffset();
    Point goal = clampedOffset(target);
    if (pagingEnabled && width() > 0 && height() > 0) {
        // Rounds to the nearest page: 500 in a 320 wide view becomes 640. The clamp after it is
        // needed because rounding can pass the end of the content.
        goal.x = std::round(goal.x / width()) * width();
        goal.y = std::round(goal.y / height()) * height();
        goal = clampedOffset(goal);
    }
    // The finger covers most of the way; deceleration the rest.
    Point release = decelerate ? Point{start.x + (goal.x - start.x) * 0.8, start.y + (goal.y - start.y) * 0.8} : goal;
    const int steps = 4;
    // A drag from 0 to 100 with deceleration releases at 80 and passes 20, 40, 60 and 80, the
    // clock advancing before each step.
    for (int i = 1; i <= steps; ++i) {
        loop.advance(duration / steps);
        applyOffset({start.x + (release.x - start.x) * i / steps, start.y + (release.y - start.y) * i / steps});
    }
    // Points per second; the lower bound avoids division by zero for a zero duration.
    Point velocity{(release.x - start.x) / std::max(duration, 1e-3), (release.y - start.y) / std::max(duration, 1e-3)};
    Point targetOffset = goal;
    if (auto d = delegate.lock()) d->scrollViewWillEndDragging(*this, velocity, &targetOffset);
    tracking_ = dragging_ = false;
    // Compared after the delegate may have changed the target, so a target equal to the release
    // point means no deceleration phase.
    bool moving = decelerate && !(targetOffset == contentOffset());
    if (auto d = delegate.lock()) d->scrollViewDidEndDragging(*this, moving);
    if (moving) {
        decelerating_ = true;
        if (auto d = delegate.lock()) d->scrollViewWillBeginDecelerating(*this);
        loop.advance(0.2);
        applyOffset(targetOffset);
        decelerating_ = false;
        if (auto d = delegate.lock()) d->scrollViewDidEndDecelerating(*this);
    } else if (!(targetOffset == contentOffset())) {
        // Without deceleration, a target changed by the delegate is reached in one jump.
        applyOffset(targetOffset);
    }
    loop.setCurrentMode(RunLoopMode::Default);
}

bool ScrollView::simulateScrollToTop() {
    if (!scrollsToTop) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate.lock(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
    applyOffset({contentOffset().x, -contentInset_.top});
    // Sent even if the view was already at the top, when no scrollViewDidScroll occurs.
    if (auto d = delegate.lock()) d->scrollViewDidScrollToTop(*this);
    return true;
}

}  // namespace platform::ui
