#include "shell/uikit/zv_circle_view.h"

#include "platform/graphics/context.h"

void ZVCircleView::setRadius(double r) {
    radius_ = r;
    setNeedsDisplay();
}

void ZVCircleView::setFillColor(const platform::Color& c) {
    fillColor_ = c;
    setNeedsDisplay();
}

void ZVCircleView::drawRect(platform::gfx::Context& context, const platform::Rect&) {
    layer().backgroundColor = fillColor_;
    layer().cornerRadius = radius_;
    // The layer's new look shows from the next render; this one paints it too.
    platform::gfx::Path shape = platform::gfx::Path::roundedRect(bounds(), radius_);
    context.setFillColor(fillColor_);
    context.fill(shape);
}
