/*
 * Paints a filled rectangle with rounded or square corners and an optional border, for a label and
 * for a plain view. The factories store colour, radius and border in the view, and drawRect passes
 * on to one shared routine that reads them at paint time. Without a background colour that routine
 * paints nothing, not even the border.
 */
#include "foundation/views/ms_round_view.h"

#include "platform/graphics/context.h"

void MSRoundStyle::drawBackground(platform::gfx::Context& ctx, const platform::Rect& rect) const {
    if (!bgColor) return;
    const double W = rect.width(), H = rect.height(), r = radius, b = borderWidth;
    ctx.setFillColor(*bgColor);
    // With no border colour the stroke takes the fill colour, so the border blends into the
    // background.
    ctx.setStrokeColor(borderColor.value_or(*bgColor));
    ctx.setLineWidth(b);
    ctx.beginPath();
    if (r != 0) {
        ctx.moveTo({r, 0});
        // The right and bottom edges are pulled in by the border width. With W 100, border 2 and
        // radius 8 the top edge runs from 8 to 90, and the arc ends at (98, 8).
        ctx.lineTo({W - b - r, 0});
        // The first point is the square corner and the second lies on the next edge; the arc
        // touches both edges.
        ctx.addArcToPoint({W - b, 0}, {W - b, r}, r);
        ctx.lineTo({W - b, H - b - r});
        ctx.addArcToPoint({W - b, H - b}, {W - b - r, H - b}, r);
        ctx.lineTo({r, H - b});
        ctx.addArcToPoint({0, H - b}, {0, H - b - r}, r);
        ctx.lineTo({0, r});
        ctx.addArcToPoint({0, 0}, {r, 0}, r);
        ctx.closePath();
    } else {
        // A stroke is centred on its path, so an inset of half the border keeps it inside: with
        // width 100 and border 2 the path spans 1 to 99 and the stroke 0 to 100.
        ctx.addRect(platform::Rect::make(rect.x() + b / 2, rect.y() + b / 2, W - b, H - b));
    }
    if (b > 0) ctx.fillAndStrokePath();
    else ctx.fillPath();
}

namespace {
template <class T>
std::shared_ptr<T> make(std::optional<platform::Color> color, double radius, double borderWidth,
                        std::optional<platform::Color> borderColor, bool withBorder) {
    auto v = std::make_shared<T>();
    // Without a colour the radius and border are dropped too, and the view keeps its defaults.
    if (!color) return v;
    v->bgColor = color;
    v->radius = radius;
    // The variants without a border leave the type's own border defaults untouched.
    if (withBorder) {
        v->borderWidth = borderWidth;
        v->borderColor = borderColor;
    }
    return v;
}
}  // namespace

std::shared_ptr<MSRoundLabel> MSRoundLabel::initWithBgColor(std::optional<platform::Color> color, double radius) {
    return make<MSRoundLabel>(color, radius, 0, std::nullopt, false);
}

std::shared_ptr<MSRoundLabel> MSRoundLabel::initWithBgColor(std::optional<platform::Color> color, double radius,
                                                            double borderWidth,
                                                            std::optional<platform::Color> borderColor) {
    return make<MSRoundLabel>(color, radius, borderWidth, borderColor, true);
}

void MSRoundLabel::drawRect(platform::gfx::Context& ctx, const platform::Rect& rect) {
    drawBackground(ctx, rect);
    // The renderer drew the text before this hook; draw it again on top of
    // the background, as a label does.
    if (!bgColor) return;
    // Skipped above when there is no background, because the text drawn earlier is then still
    // uncovered.
    auto text = textToDraw();
    if (!text.empty()) ctx.drawText(text, rect, platform::gfx::VerticalAlignment::Center);
}

std::shared_ptr<MSRoundView> MSRoundView::initWithBgColor(std::optional<platform::Color> color, double radius) {
    auto v = make<MSRoundView>(color, radius, 0, std::nullopt, false);
    // The view's own background is a plain rectangle and would show in the corners outside the
    // rounded path, so it is made clear.
    if (color && radius != 0) v->setBackgroundColor(platform::Color::clear());
    return v;
}

std::shared_ptr<MSRoundView> MSRoundView::initWithBgColor(std::optional<platform::Color> color, double radius,
                                                          double borderWidth,
                                                          std::optional<platform::Color> borderColor) {
    auto v = make<MSRoundView>(color, radius, borderWidth, borderColor, true);
    // Needed with a border as well, since the corners outside the stroke would otherwise be
    // filled.
    if (color && radius != 0) v->setBackgroundColor(platform::Color::clear());
    return v;
}

void MSRoundView::drawRect(platform::gfx::Context& ctx, const platform::Rect& rect) { drawBackground(ctx, rect); }
