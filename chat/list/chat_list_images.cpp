/*
 * Draws the small pictures of the chat lists in code and hands them out by name through one shared
 * cache. A lookup goes from ZVChatListImage to the cache, which is given chatListDrawn as its way
 * to make a picture. To add a picture, add a branch for its name there.
 */
#include "chat/list/chat_list_images.h"

#include <cmath>
#include <map>
#include <mutex>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"

namespace gfx = platform::gfx;
using platform::Color;
using platform::Rect;
using platform::Size;

namespace {

// A head and shoulders in `color` inside the box.
void chatListDrawPerson(gfx::Context& c, const Rect& box, Color color) {
    // Head and shoulders are fractions of the box. The shoulders end at 1.16 of its height, beyond
    // the box: with the box at y 4 and 40 high they reach 50.4, and the 44-point canvas cuts them
    // off flat.
    const double w = box.size.width, h = box.size.height, x = box.origin.x, y = box.origin.y;
    c.setFillColor(color);
    c.beginPath();
    c.addEllipse(Rect::make(x + w * 0.32, y + h * 0.16, w * 0.36, h * 0.36));
    c.fillPath();
    c.beginPath();
    c.addEllipse(Rect::make(x + w * 0.14, y + h * 0.56, w * 0.72, h * 0.6));
    c.fillPath();
}

std::shared_ptr<gfx::Image> chatListDrawn(const std::string& name) {
    const Color white = Color::white();
    if (name == "chatListCellHead") {
        gfx::Context c({44, 44}, 2);
        c.setFillColor(Color::rgb255(170, 190, 214));
        // The colour fills the square right to its corners; the cell's corner radius makes it
        // round.
        c.fillRect(Rect::make(0, 0, 44, 44));
        chatListDrawPerson(c, Rect::make(4, 4, 36, 40), white);
        return c.image();
    }
    if (name == "groupPublicHeader" || name == "groupPrivateHeader") {
        gfx::Context c({44, 44}, 2);
        c.setFillColor(name == "groupPublicHeader" ? Color::rgb255(95, 184, 120) : Color::rgb255(88, 160, 222));
        c.fillRect(Rect::make(0, 0, 44, 44));
        // The person behind is drawn first and partly transparent, so the white one in front
        // covers it where they overlap.
        chatListDrawPerson(c, Rect::make(2, 8, 24, 30), Color::rgb255(255, 255, 255, 0.75));
        chatListDrawPerson(c, Rect::make(14, 6, 30, 36), white);
        return c.image();
    }
    if (name == "newFriends") {
        gfx::Context c({34, 34}, 2);
        c.setFillColor(Color::rgb255(250, 157, 59));
        c.fillRect(Rect::make(0, 0, 34, 34));
        chatListDrawPerson(c, Rect::make(2, 4, 24, 28), white);
        c.setStrokeColor(white);
        c.setLineWidth(2.5);
        c.beginPath();
        // Two strokes through (26, 14), each reaching 5 points to both sides, make a plus sign.
        c.moveTo({26, 9});
        c.lineTo({26, 19});
        c.moveTo({21, 14});
        c.lineTo({31, 14});
        c.strokePath();
        return c.image();
    }
    if (name == "messageSendFail") {
        gfx::Context c({20, 20}, 2);
        c.setFillColor(Color::rgb255(230, 60, 60));
        c.beginPath();
        c.addEllipse(Rect::make(0, 0, 20, 20));
        c.fillPath();
        c.setFillColor(white);
        // A bar and a dot, both 2 wide and centred on x 10, make an exclamation mark.
        c.fillRect(Rect::make(9, 4, 2, 8));
        c.fillRect(Rect::make(9, 14, 2, 2));
        return c.image();
    }
    if (name == "back") {
        gfx::Context c({22, 22}, 2);
        c.setStrokeColor(white);
        c.setLineWidth(2.5);
        c.beginPath();
        c.moveTo({14, 3});
        c.lineTo({6, 11});
        c.lineTo({14, 19});
        c.strokePath();
        return c.image();
    }
    // A name without a branch gives null, so callers should keep to the names handled above.
    return nullptr;
}

}  // namespace

std::shared_ptr<gfx::Image> ZVChatListImage(const std::string& name) {
    // Created on the first call and kept until the program ends, so all the lists share the same
    // cache.
    static platform::ui::PictureCache pictures(chatListDrawn);
    return pictures.named(name);
}
