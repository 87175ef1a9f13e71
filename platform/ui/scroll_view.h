#pragma once
#include <memory>

#include "platform/ui/view.h"

namespace platform::ui {

class ScrollView;
class PanGestureRecognizer;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // May change *targetContentOffset.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point* /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

enum class KeyboardDismissMode { None, OnDrag, Interactive };

// A view whose bounds origin is the content offset. Programmatic offsets are
// taken as given; user drags (simulateDrag) stay within the content and
// insets, page when paging is on, and run the run loop in tracking mode.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);

    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    // didScroll when it changes; animated: didEndScrollingAnimation follows
    // 0.3 s later on the run loop clock.
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& e);
    EdgeInsets scrollIndicatorInsets;
    bool pagingEnabled = false;
    bool scrollEnabled = true;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsHorizontalScrollIndicator = true;
    bool showsVerticalScrollIndicator = true;
    bool scrollsToTop = true;
    bool delaysContentTouches = true;
    bool canCancelContentTouches = true;
    bool directionalLockEnabled = false;
    double decelerationRate = 0.998;
    KeyboardDismissMode keyboardDismissMode = KeyboardDismissMode::None;
    std::weak_ptr<ScrollViewDelegate> delegate;

    // Offsets users can reach: from -inset to content + inset - bounds.
    Point minContentOffset() const;
    Point maxContentOffset() const;
    Point clampedOffset(Point p) const;
    void scrollRectToVisible(const Rect& r, bool animated);

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // Zoom.
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double s, bool animated = false);
    void zoomToRect(const Rect& r, bool animated);
    double minimumZoomScale = 1;
    double maximumZoomScale = 1;
    bool bouncesZoom = true;
    bool isZooming() const { return zooming_; }

    PanGestureRecognizer& panGestureRecognizer();

    // A user drag to `target` (clamped; paged when paging): will-begin-dragging,
    // did-scroll steps over `duration` of clock time in tracking mode,
    // will/did-end-dragging, then (when decelerate) deceleration to rest and
    // did-end-decelerating. The loop returns to default mode at the end.
    void simulateDrag(Point target, bool decelerate = true, double duration = 0.3);
    // A tap on the status bar.
    bool simulateScrollToTop();
    // A pinch to a scale (clamped) with zoom delegate calls.
    void simulateZoom(double scale);

protected:
    virtual void contentOffsetChanged() {}

private:
    void applyOffset(Point p);
    Size contentSize_;
    EdgeInsets contentInset_;
    bool tracking_ = false, dragging_ = false, decelerating_ = false, zooming_ = false;
    double zoomScale_ = 1;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<platform::Timer> scrollAnimation_;
};

}  // namespace platform::ui
