/*
 * Supplies the group screens' pictures by name and the look of their green bar. A name first loses
 * its ".png" ending, then goes either to the chat lists' pictures or to a cache shared by the
 * whole process, which is given chatGroupsDrawn for the shapes drawn here. The bar look takes its
 * back picture by the same path.
 */
#include "chat/groups/chat_groups_images.h"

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

// A red disc with a white bar: the badge that takes a member off.
std::shared_ptr<gfx::Image> chatGroupsDeleteBadge() {
    // White goes first and red over it: the red disc is 2 points smaller on each side, which
    // leaves a white ring around it.
    gfx::Context c({30, 30}, 2);
    c.setFillColor(Color::white());
    c.fillEllipse(Rect::make(4, 4, 22, 22));
    c.setFillColor(Color::rgb255(222, 56, 52));
    c.fillEllipse(Rect::make(6, 6, 18, 18));
    c.setFillColor(Color::white());
    c.fillRect(Rect::make(10, 14, 10, 2.5));
    return c.image();
}

// A dashed rounded tile with a plus: the tile that adds members.
std::shared_ptr<gfx::Image> chatGroupsAddTile(bool pressed) {
    gfx::Context c({50, 50}, 2);
    const Color ink = pressed ? Color::rgb255(120, 120, 120) : Color::rgb255(190, 190, 190);
    if (pressed) {
        c.setFillColor(Color::rgb255(230, 230, 230));
        c.fillEllipse(Rect::make(1, 1, 48, 48));
    }
    // The circle is set in by 1 point because half of the 1.5 stroke, 0.75, falls outside its path
    // and would be cut at the picture's edge.
    c.setStrokeColor(ink);
    c.setLineWidth(1.5);
    c.strokeEllipse(Rect::make(1, 1, 48, 48));
    c.setFillColor(ink);
    c.fillRect(Rect::make(14, 24, 22, 2));
    c.fillRect(Rect::make(24, 14, 2, 22));
    return c.image();
}

std::shared_ptr<gfx::Image> chatGroupsDrawn(const std::string& name) {
    if (name == "group_invitee_delete") return chatGroupsDeleteBadge();
    if (name == "group_participant_add") return chatGroupsAddTile(false);
    if (name == "group_participant_addHL") return chatGroupsAddTile(true);
    return nullptr;
}

}  // namespace

std::shared_ptr<gfx::Image> ZVChatGroupsImage(const std::string& name) {
    std::string bare = name;
    // "back.png" and "back" thus mean the same picture; a name that is just ".png" is kept whole.
    if (bare.size() > 4 && bare.compare(bare.size() - 4, 4, ".png") == 0) bare.resize(bare.size() - 4);
    if (bare == "chatListCellHead" || bare == "back") return ZVChatListImage(bare);
    static platform::ui::PictureCache pictures(chatGroupsDrawn);
    return pictures.named(bare);
}

ZVTitleBar::Look ZVChatGroupsBarLook(double width) {
    ZVTitleBar::Look look;
    look.color = platform::Color::rgb255(28, 192, 25);
    look.width = width;
    look.titleFont = platform::Font::systemFont(17);
    look.backImage = ZVChatGroupsImage("back");
    look.backFont = platform::Font::systemFont(15);
    return look;
}
