#include "shell/roottab/zv_tab_bar_icons.h"

#include <cmath>
#include <map>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"

using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kTabIconSide = 30;

void drawTabGlyph(platform::gfx::Context& ctx, const std::string& kind) {
    ctx.setLineWidth(2);
    ctx.setLineCap(platform::gfx::LineCap::Round);
    if (kind == "ride") {  // a running track: an oval with a lane
        ctx.strokeEllipse(Rect::make(3, 8, 24, 14));
        ctx.strokeEllipse(Rect::make(9, 12, 12, 6));
    } else if (kind == "discover") {  // a compass
        ctx.strokeEllipse(Rect::make(4, 4, 22, 22));
        ctx.beginPath();
        ctx.moveTo(Point{20, 10});
        ctx.lineTo(Point{17, 17});
        ctx.lineTo(Point{10, 20});
        ctx.lineTo(Point{13, 13});
        ctx.closePath();
        ctx.fillPath();
    } else if (kind == "team") {  // two heads and shoulders
        ctx.fillEllipse(Rect::make(6, 6, 7, 7));
        ctx.fillEllipse(Rect::make(17, 6, 7, 7));
        ctx.beginPath();
        ctx.addArc(Point{9.5, 23}, 6, M_PI, 2 * M_PI, true);
        ctx.strokePath();
        ctx.beginPath();
        ctx.addArc(Point{20.5, 23}, 6, M_PI, 2 * M_PI, true);
        ctx.strokePath();
    } else {  // me: one head and shoulders
        ctx.fillEllipse(Rect::make(10, 4, 10, 10));
        ctx.beginPath();
        ctx.addArc(Point{15, 26}, 9, M_PI, 2 * M_PI, true);
        ctx.strokePath();
    }
}

std::shared_ptr<platform::gfx::Image> drawnTabIcon(const std::string& name) {
    // "nav_ride_<kind>_<state>"
    const std::string prefix = "nav_ride_";
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 2) return nullptr;
    const bool selected = name.back() == '1';
    const std::string kind = name.substr(prefix.size(), name.size() - prefix.size() - 2);
    const Color colour = selected ? Color::rgb255(64, 187, 255) : Color::rgb255(80, 86, 99);
    platform::gfx::Context ctx(platform::Size{kTabIconSide, kTabIconSide}, 2);
    ctx.setFillColor(colour);
    ctx.setStrokeColor(colour);
    drawTabGlyph(ctx, kind);
    return ctx.image();
}

}  // namespace

std::shared_ptr<platform::gfx::Image> ZVTabBarIcon(const std::string& name) {
    static platform::ui::PictureCache pictures(drawnTabIcon);
    return pictures.named(name);
}
