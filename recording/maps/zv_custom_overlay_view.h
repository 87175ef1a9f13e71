#pragma once
// The Baidu overlay view of a CustomOverlay: it strokes the overlay's points,
// in order, as one line with the view's stroke colour and width. Nothing in
// the app adds such an overlay to a map.
#include <memory>

#include "platform/maps/annotation_map.h"
#include "recording/maps/zv_polylines.h"

namespace platform::gfx {
class Context;
}

class CustomOverlayView : public platform::maps::OverlayView {
public:
    // nullptr for no overlay.
    static std::shared_ptr<CustomOverlayView> initWithCustomOverlay(const std::shared_ptr<CustomOverlay>& overlay);

    std::shared_ptr<CustomOverlay> customOverlay() const;
    // Draws the points that fall in the map rectangle onto the context,
    // the rectangle filling the context. Fewer than two points draw nothing.
    void drawMapRect(const BMKMapRect& mapRect, platform::gfx::Context& context) const;
};
