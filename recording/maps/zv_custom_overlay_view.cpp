/*
 * Carries an overlay's points from map space into a drawing context and strokes them as one open
 * line. The factory stores the overlay in the view's general slot, and drawing gets it back with a
 * checked cast, so a view holding another kind of overlay draws nothing.
 */
#include "recording/maps/zv_custom_overlay_view.h"

#include "platform/graphics/context.h"

std::shared_ptr<CustomOverlayView> CustomOverlayView::initWithCustomOverlay(
    const std::shared_ptr<CustomOverlay>& overlay) {
    if (!overlay) return nullptr;
    auto view = std::make_shared<CustomOverlayView>();
    view->overlay = overlay;
    return view;
}

std::shared_ptr<CustomOverlay> CustomOverlayView::customOverlay() const {
    return std::dynamic_pointer_cast<CustomOverlay>(overlay);
}

void CustomOverlayView::drawMapRect(const BMKMapRect& mapRect, platform::gfx::Context& context) const {
    auto o = customOverlay();
    if (!o || o->pointCount() < 2 || mapRect.width <= 0 || mapRect.height <= 0) return;
    const platform::Size size = context.size();
    // Each axis has its own scale: 200 map units across a context 100 wide give 0.5, so a point 50
    // units from the origin lands at 25.
    const double sx = size.width / mapRect.width, sy = size.height / mapRect.height;
    auto toView = [&](const BMKMapPoint& p) {
        return platform::Point{(p.x - mapRect.origin.x) * sx, (p.y - mapRect.origin.y) * sy};
    };
    context.save();
    context.setStrokeColor(strokeColor);
    context.setLineWidth(lineWidth > 0 ? lineWidth : 1);
    context.setLineDash(0, lineDash);
    context.beginPath();
    context.moveTo(toView(o->points()[0]));
    for (std::int32_t i = 1; i < o->pointCount(); ++i) context.lineTo(toView(o->points()[i]));
    context.strokePath();
    context.restore();
}
