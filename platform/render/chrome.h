#pragma once
// The toolkit's stock chrome as the renderer draws it: navigation bars,
// text inputs, search bars, table cell marks, and alerts and sheets over
// the window. Internal to the renderer.
#include "platform/graphics/geometry.h"

namespace platform::gfx {
class Context;
}
namespace platform::ui {
class View;
}

namespace platform::render::detail {

// Own content of chrome views (below their subviews). True when the view was one.
bool drawChromeContent(ui::View& v, gfx::Context& ctx, const Rect& b);
// What lies above a view's subviews (cell separators and accessory marks).
void drawChromeOverlay(ui::View& v, gfx::Context& ctx, const Rect& b);
// The alerts and action sheets on screen, over a window of that size.
void drawModalOverlays(gfx::Context& ctx, Size window);

}  // namespace platform::render::detail
