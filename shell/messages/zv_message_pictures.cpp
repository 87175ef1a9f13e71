/*
 * Draws the bubbles, the time pill, the placeholder avatar and the list icons from simple shapes.
 * named hands a name to a process-wide cache, whose drawing function picks the matching routine
 * and gives null for a name it does not know. Sizes are in points, and the bubbles and the pill
 * can be small because the message cell stretches them to fit.
 */
#include "shell/messages/zv_message_pictures.h"

#include <map>
#include <mutex>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"
#include "platform/ui/picture_cache.h"

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
namespace gfx = platform::gfx;

namespace {

constexpr double kPicturesScale = 2;

// A rounded body 8 points in from the side of the tail, the tail a small
// triangle 12 points below the top.
std::shared_ptr<gfx::Image> picturesBubble(bool tailLeft, Color fill, Color edge) {
    const Size size{40, 36};
    gfx::Context ctx(size, kPicturesScale);
    // The half-point offset keeps the one-point edge line, centred on the path, inside the canvas.
    // The body spans 6.5 to 39.5 with the tail on the left and 0.5 to 33.5 with it on the right.
    const Rect body = Rect::make(tailLeft ? 6.5 : 0.5, 0.5, size.width - 7, size.height - 1);
    ctx.setFillColor(fill);
    ctx.setStrokeColor(edge);
    ctx.setLineWidth(1);
    ctx.beginPath();
    ctx.addPath(gfx::Path::roundedRect(body, 8));
    ctx.fillAndStrokePath();
    ctx.beginPath();
    const double x = tailLeft ? body.minX() : body.maxX();
    const double dir = tailLeft ? -1 : 1;
    ctx.moveTo(Point{x, 11});
    // The tip ends 6 points out, at 0.5 or 39.5, still within the 40-point width.
    ctx.lineTo(Point{x + dir * 6, 15});
    ctx.lineTo(Point{x, 19});
    ctx.closePath();
    ctx.fillPath();
    return ctx.image();
}

std::shared_ptr<gfx::Image> picturesTimeline() {
    const Size size{20, 20};
    gfx::Context ctx(size, kPicturesScale);
    ctx.setFillColor(Color::rgb255(0, 0, 0, 0.12));
    ctx.beginPath();
    // The 6-point corners fit inside the 9-point margins that ZVMessageCell leaves unstretched.
    ctx.addPath(gfx::Path::roundedRect(Rect::make(0, 0, size.width, size.height), 6));
    ctx.fillPath();
    return ctx.image();
}

std::shared_ptr<gfx::Image> picturesAvatar() {
    const Size size{80, 80};
    gfx::Context ctx(size, kPicturesScale);
    ctx.setFillColor(Color::rgb255(205, 210, 218));
    ctx.beginPath();
    ctx.addRect(Rect::make(0, 0, size.width, size.height));
    ctx.fillPath();
    ctx.setFillColor(Color::rgb255(245, 246, 248));
    ctx.beginPath();
    ctx.addEllipse(Rect::make(26, 14, 28, 28));
    ctx.fillPath();
    ctx.beginPath();
    // The shoulders reach down to 106, past the 80-point canvas, which cuts them off flat.
    ctx.addEllipse(Rect::make(12, 46, 56, 60));
    ctx.fillPath();
    return ctx.image();
}

// A rounded square of one colour with a white figure: the list icons.
std::shared_ptr<gfx::Image> picturesListIcon(Color fill) {
    const Size size{44, 44};
    gfx::Context ctx(size, kPicturesScale);
    ctx.setFillColor(fill);
    ctx.beginPath();
    ctx.addPath(gfx::Path::roundedRect(Rect::make(0, 0, size.width, size.height), 6));
    ctx.fillPath();
    ctx.setFillColor(Color::white());
    ctx.beginPath();
    ctx.addEllipse(Rect::make(15, 8, 14, 14));
    ctx.fillPath();
    ctx.beginPath();
    ctx.addEllipse(Rect::make(8, 25, 28, 26));
    ctx.fillPath();
    return ctx.image();
}

}  // namespace

std::shared_ptr<gfx::Image> ZVMessagePictures::named(const std::string& name) {
    // Being a static local, the cache is set up once, on the first call, even with several
    // threads.
    static platform::ui::PictureCache pictures(
        [](const std::string& name) -> platform::ui::PictureCache::Image {
            if (name == "msg_bubble_left") return picturesBubble(true, Color::white(), Color::rgb255(214, 216, 220));
            if (name == "msg_bubble_right")
                return picturesBubble(false, Color::rgb255(38, 160, 242), Color::rgb255(38, 160, 242));
            // Names must match exactly: without its ending this one would give null here.
            if (name == "chat_timeline_bg.png") return picturesTimeline();
            if (name == "default_avatar") return picturesAvatar();
            if (name == "icon_newfriend.png") return picturesListIcon(Color::rgb255(255, 149, 0));
            if (name == "icon_stranger.png") return picturesListIcon(Color::rgb255(142, 142, 147));
            return nullptr;
        },
        platform::ui::PictureCache::Source::DrawnOnly);
    return pictures.named(name);
}
