/*
 * Ties a screen view to a map through two callbacks: one supplies the picture that is stretched
 * over the whole frame, the other passes on each frame set after construction.
 */
#include "recording/maps/zv_map_view.h"

#include "platform/graphics/context.h"

ZVMapView::ZVMapView(const platform::Rect& frame, Snapshot snapshot, std::function<void(const platform::Rect&)> onFrame)
    : View(frame), snapshot_(std::move(snapshot)), onFrame_(std::move(onFrame)) {}

void ZVMapView::setFrame(const platform::Rect& frame) {
    View::setFrame(frame);
    if (onFrame_) onFrame_(frame);
}

void ZVMapView::drawRect(platform::gfx::Context& context, const platform::Rect& /*rect*/) {
    if (auto img = snapshot(context.scale()))
        context.drawImage(*img, platform::Rect::make(0, 0, frame().size.width, frame().size.height));
}
