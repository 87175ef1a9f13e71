/*
 * Supplies the group screens' pictures by name through one shared cache. A name goes first to the
 * drawing code here, which knows two icons, and then to the chat list's pictures when the drawing
 * code returns null.
 */
#include "chat/groups/group_list_images.h"

#include <map>
#include <mutex>

#include "chat/list/chat_list_images.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"

namespace gfx = platform::gfx;
using platform::Color;
using platform::Rect;

namespace {

std::shared_ptr<gfx::Image> groupListDrawn(const std::string& name) {
    // The chat's bar colour, which reads on a light bar and a coloured one.
    const Color ink = Color::rgb255(32, 134, 158);
    // Two strokes of 16 points cross at (11, 11), the centre of the 22-point square.
    if (name == "add") {
        // A plus.
        gfx::Context c({22, 22}, 2);
        c.setStrokeColor(ink);
        c.setLineWidth(2.5);
        c.beginPath();
        c.moveTo({11, 3});
        c.lineTo({11, 19});
        c.moveTo({3, 11});
        c.lineTo({19, 11});
        c.strokePath();
        return c.image();
    }
    if (name == "nav_createGroup") {
        // Three heads: the groups anyone can find.
        gfx::Context c({26, 22}, 2);
        c.setFillColor(ink);
        // The outer bodies span 1 to 9 and 17 to 25, even about the centre at 13. The larger
        // middle body spans 7.5 to 18.5 and overlaps each by 1.5, so the three read as one group.
        for (double x : {1.0, 17.0}) {
            c.beginPath();
            c.addEllipse(Rect::make(x + 1.5, 5, 5, 5));
            c.fillPath();
            c.beginPath();
            c.addEllipse(Rect::make(x, 11, 8, 9));
            c.fillPath();
        }
        c.beginPath();
        c.addEllipse(Rect::make(9.5, 2, 7, 7));
        c.fillPath();
        c.beginPath();
        c.addEllipse(Rect::make(7.5, 10, 11, 12));
        c.fillPath();
        return c.image();
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<gfx::Image> ZVGroupListImage(const std::string& name) {
    // Built once, on the first call. The maker captures nothing and takes the name as its own
    // parameter, so it does not keep the first caller's name.
    static platform::ui::PictureCache pictures([](const std::string& name) {
        auto image = groupListDrawn(name);
        return image ? image : ZVChatListImage(name);
    });
    return pictures.named(name);
}
