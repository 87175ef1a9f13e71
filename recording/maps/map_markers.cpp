/*
 * Pictures for map markers come from here by name: the localised picture file is tried first, and
 * shapes drawn into a graphics context take its place otherwise. One function-local cache stands
 * in front of both ways and is shared by all callers. The numbered milestone icon is composed on
 * top of the cached pin and is built anew on each call.
 */
#include "recording/maps/map_markers.h"

#include <cmath>
#include <map>
#include <mutex>

#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/context.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/ui/picture_cache.h"

namespace gfx = platform::gfx;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// The coloured ellipse is inset by 2 on every side of the white one, which leaves a white ring: at
// size 28 the coloured part is 24 across.
std::shared_ptr<gfx::Image> drawDisc(double size, Color fill, const std::string& letter) {
    gfx::Context ctx({size, size}, 2);
    ctx.setFillColor(Color::white());
    ctx.beginPath();
    ctx.addEllipse(Rect::make(0, 0, size, size));
    ctx.fillPath();
    ctx.setFillColor(fill);
    ctx.beginPath();
    ctx.addEllipse(Rect::make(2, 2, size - 4, size - 4));
    ctx.fillPath();
    if (!letter.empty())
        ctx.drawText(letter, Rect::make(0, size / 2 - size * 0.32, size, size),
                     platform::Font::boldSystemFont(size * 0.5), Color::white(), platform::gfx::TextAlignment::Center);
    return ctx.image();
}

std::shared_ptr<gfx::Image> drawPin() {
    const double w = 16, h = 21;
    gfx::Context ctx({w, h}, 2);
    ctx.setFillColor(Color::white());
    ctx.setStrokeColor(Color::rgb255(60, 60, 60));
    ctx.setLineWidth(1);
    ctx.beginPath();
    // The half unit taken off the radius leaves room for the outer half of the 1-wide stroke,
    // which would otherwise be cut at the canvas edge. The path then runs to the tip at (8, 20.5)
    // and closes back to the arc's start.
    ctx.addArc({w / 2, w / 2}, w / 2 - 0.5, M_PI * 0.75, M_PI * 2.25, true);
    ctx.lineTo({w / 2, h - 0.5});
    ctx.closePath();
    ctx.fillAndStrokePath();
    return ctx.image();
}

// The first match wins, by substring: a name holding both "start" and "end" gets the green disc,
// and any name with neither these nor "milestone" gets the plain blue one.
std::shared_ptr<gfx::Image> drawnStandIn(const std::string& name) {
    if (name.find("milestone") != std::string::npos) return drawPin();
    if (name.find("start") != std::string::npos) return drawDisc(28, Color::rgb255(40, 170, 80), "S");
    if (name.find("end") != std::string::npos) return drawDisc(28, Color::rgb255(220, 50, 50), "E");
    return drawDisc(22, Color::rgb255(40, 120, 230), "");
}

}  // namespace

std::shared_ptr<gfx::Image> zvMarkerImage(const std::string& name) {
    // The language's own marker picture, else a drawn stand-in.
    static platform::ui::PictureCache pictures(
        [](const std::string& name) -> platform::ui::PictureCache::Image {
            // A path whose file does not load falls through to the drawing too.
            if (auto path = MSLocalizable::shared().localizedImagePath(name))
                if (auto file = gfx::Image::fromFile(*path)) return file;
            return drawnStandIn(name);
        },
        platform::ui::PictureCache::Source::DrawnOnly);
    return pictures.named(name);
}

std::string zvStartMarkerName() { return MSLocalizable::shared().localizedStringForKey("map.point.start.image"); }
std::string zvEndMarkerName() { return MSLocalizable::shared().localizedStringForKey("map.point.end.image"); }

std::shared_ptr<gfx::Image> zvMilestoneIcon(long number) {
    const double w = 16, h = 21;
    gfx::Context ctx({w, h}, 2);
    ctx.drawImage(*zvMarkerImage("icon_map_point_milestone"), Rect::make(0, 0, w, h));
    // The text box runs from 2.5 to 12.5, so its middle at 7.5 lies close to the centre of the
    // drawn pin's round head at 8.
    const platform::Font font = platform::Font::systemFont(8);
    // Centred horizontally, three points above the view's centre.
    ctx.drawText(std::to_string(number), Rect::make(0, (h / 2 - 7 + 4) - 5, w, 10), font, Color::black(),
                 platform::gfx::TextAlignment::Center);
    return ctx.image();
}
