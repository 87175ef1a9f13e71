/*
 * Fills the view with a top-to-bottom gradient, from a stored colour list or from the default pair
 * when that list is missing or empty. Setting a list only requests a redraw; the colours are
 * chosen when drawing happens and passed to a static helper.
 */
#include "shell/uikit/zv_bg_view.h"

#include "platform/graphics/context.h"

using platform::Color;

std::vector<Color> ZVBgView::defaultColors() { return {Color::rgb255(75, 204, 116), Color::rgb255(42, 190, 43)}; }

void ZVBgView::setGradientColors(std::optional<std::vector<Color>> colors) {
    gradientColors_ = std::move(colors);
    setNeedsDisplay();
}

void ZVBgView::drawRect(platform::gfx::Context& context, const platform::Rect& rect) {
    const auto& colors = gradientColors_ && !gradientColors_->empty() ? *gradientColors_ : defaultColors();
    _drawGradientColor(context, rect, kDrawsAfterEnd, colors);
}

void ZVBgView::_drawGradientColor(platform::gfx::Context& context, const platform::Rect& rect, unsigned options,
                                  const std::vector<Color>& colors) {
    // The save is paired with the restore at the end, so the clip does not stay on for later
    // drawing.
    context.save();
    context.clipToRect(rect);
    // Every colour counts with its red, green, blue and alpha; a grey is its
    // white level in all three.
    std::vector<Color> rgba;
    rgba.reserve(colors.size());
    for (const auto& c : colors)
        rgba.push_back(Color::rgb(c.r, c.monochrome ? c.r : c.g, c.monochrome ? c.r : c.b, c.a));
    // With options 2, 2 & 1 is 0 and 2 & 2 is nonzero.
    context.drawLinearGradient(platform::gfx::Gradient::evenly(rgba), rect.origin,
                               {rect.origin.x, rect.origin.y + rect.size.height}, options & kDrawsBeforeStart,
                               options & kDrawsAfterEnd);
    context.restore();
}
