/*
 * Shows one kit map inside a ui::View and feeds it the user's gestures. Recognizers report to
 * tapAt, panBy and zoomBy, which call the kit's map and then ask for a redraw; drawRect builds a
 * fresh scene each time. One of the two map pointers is set at construction, and the code picks
 * its branch by testing annotationMap_.
 */
#include "platform/maps/map_host_view.h"

#include "platform/graphics/context.h"

namespace platform::maps {

// The map must not be null. The base class is initialised before the member, so map->frame() is
// read before the pointer is moved away; after that only annotationMap_ may be used.
MapHostView::MapHostView(std::shared_ptr<AnnotationMapView> map) : View(map->frame()), annotationMap_(std::move(map)) {
    setUp(annotationMap_->frame());
}

MapHostView::MapHostView(std::shared_ptr<GoogleMapView> map) : View(map->frame()), googleMap_(std::move(map)) {
    setUp(googleMap_->frame());
}

void MapHostView::setUp(const Rect& frame) {
    (void)frame;
    setClipsToBounds(true);
    tap_ = std::make_shared<ui::TapGestureRecognizer>();
    tap_->addTarget([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognized) tapAt(g.locationInView(this));
    });
    addGestureRecognizer(tap_);
    pan_ = std::make_shared<ui::PanGestureRecognizer>();
    pan_->addTarget([this](ui::GestureRecognizer& g) {
        auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
        if (g.state() == ui::GestureState::Began) lastTranslation_ = {};
        if (g.state() == ui::GestureState::Began || g.state() == ui::GestureState::Changed ||
            g.state() == ui::GestureState::Ended) {
            // The translation is the total since the drag began, while panBy wants the step:
            // totals of 10 and then 25 pass on 10 and 15.
            Point t = pan.translationInView(this);
            panBy({t.x - lastTranslation_.x, t.y - lastTranslation_.y});
            lastTranslation_ = t;
        }
    });
    addGestureRecognizer(pan_);
    pinch_ = std::make_shared<ui::PinchGestureRecognizer>();
    pinch_->addTarget([this](ui::GestureRecognizer& g) {
        auto& pinch = static_cast<ui::PinchGestureRecognizer&>(g);
        if (g.state() == ui::GestureState::Began) lastScale_ = 1;
        if (pinch.scale > 0 && g.state() != ui::GestureState::Cancelled && g.state() != ui::GestureState::Failed) {
            // The pinch scale is cumulative too: 1.5 and then 3 pass on factors 1.5 and 2. Only
            // positive scales are stored, so the divisor is never zero.
            zoomBy(pinch.scale / lastScale_, g.locationInView(this));
            lastScale_ = pinch.scale;
        }
    });
    addGestureRecognizer(pinch_);
}

MapScene MapHostView::scene() const { return annotationMap_ ? annotationMap_->scene() : googleMap_->scene(); }

void MapHostView::drawRect(gfx::Context& context, const Rect& /*rect*/) { drawMap(scene(), context); }

void MapHostView::boundsSizeChanged(Size oldSize) {
    View::boundsSizeChanged(oldSize);
    // The kit's map takes the view's size (its origin is the view's own).
    Rect f = Rect{frame().origin, bounds().size};
    if (annotationMap_) annotationMap_->setFrame(f);
    else googleMap_->setFrame(f);
    setNeedsDisplay();
}

void MapHostView::tapAt(Point p) {
    if (annotationMap_) annotationMap_->userTap(p);
    else googleMap_->userTap(p);
    setNeedsDisplay();
}

void MapHostView::panBy(Point d) {
    if (annotationMap_) annotationMap_->userPan(d);
    else googleMap_->userPan(d);
    setNeedsDisplay();
}

void MapHostView::zoomBy(double factor, Point focus) {
    if (annotationMap_) annotationMap_->userZoom(factor, focus);
    else googleMap_->userZoom(factor, focus);
    setNeedsDisplay();
}

}  // namespace platform::maps
