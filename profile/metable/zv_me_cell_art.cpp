// The Me screen's pictures, drawn in code so that no picture file has to
// ship; a picture of the same name in the bundle takes their place.
#include <map>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"
#include "profile/metable/zv_me_cells.h"

using platform::Color;
using platform::Point;
using platform::Rect;
namespace gfx = platform::gfx;

namespace {

// A round badge in the entry's colour with a white sign on it.
std::shared_ptr<gfx::Image> meArtIcon(const std::string& name) {
    // Built once, on the first call. The table also decides which names exist: a name without a
    // row gets a null image below, so a new sign needs a row here as well as a branch.
    static const std::map<std::string, Color> colours = {
        {"mine_tab_ic_msg", Color::rgb255(64, 170, 255)},       {"mine_tab_ic_wechat", Color::rgb255(28, 192, 25)},
        {"mine_tab_ic_mall", Color::rgb255(255, 150, 40)},      {"mine_tab_ic_honor", Color::rgb255(250, 190, 30)},
        {"mine_tab_ic_luckymoney", Color::rgb255(255, 90, 80)}, {"mine_tab_ic_hardware", Color::rgb255(120, 130, 150)},
        {"mine_tab_ic_report", Color::rgb255(90, 200, 160)},    {"mine_tab_ic_wallet", Color::rgb255(255, 120, 60)},
        {"mine_tab_ic_friend", Color::rgb255(90, 140, 255)},    {"mine_tab_ic_qq", Color::rgb255(40, 160, 240)},
        {"mine_tab_ic_setting", Color::rgb255(130, 130, 140)},  {"mine_tab_ic_feedback", Color::rgb255(170, 110, 230)},
        {"mine_tab_ic_qa", Color::rgb255(60, 190, 210)},
    };
    auto it = colours.find(name);
    if (it == colours.end()) return nullptr;
    gfx::Context g({26, 26}, 2);
    g.setFillColor(it->second);
    g.fillEllipse(Rect::make(0, 0, 26, 26));
    g.setFillColor(Color::white());
    g.setStrokeColor(Color::white());
    g.setLineWidth(2);
    // The tail's top edge lies on y 16, where the 8-high box starting at y 8 ends, so the two
    // fills join into one bubble.
    if (name == "mine_tab_ic_msg" || name == "mine_tab_ic_feedback") {  // a speech bubble
        g.fillRect(Rect::make(7, 8, 12, 8));
        g.beginPath();
        g.moveTo({9, 16});
        g.lineTo({13, 16});
        g.lineTo({9, 20});
        g.closePath();
        g.fillPath();
    } else if (name == "mine_tab_ic_wallet" || name == "mine_tab_ic_luckymoney" || name == "mine_tab_ic_mall") {
        g.fillRect(Rect::make(7, 9, 12, 9));  // a purse, a red packet, a bag
        // Back to the badge colour, so the circle looks like a hole through the white shape.
        g.setFillColor(it->second);
        g.fillEllipse(Rect::make(11, 11, 4, 4));
    } else if (name == "mine_tab_ic_friend") {
        g.fillEllipse(Rect::make(10, 6, 6, 6));
        g.fillEllipse(Rect::make(7, 13, 12, 9));
    } else if (name == "mine_tab_ic_setting") {
        g.strokeEllipse(Rect::make(8, 8, 10, 10));
        g.fillEllipse(Rect::make(11, 11, 4, 4));
    } else if (name == "mine_tab_ic_report") {
        // Each bar grows upward by as much as it gets taller, so all stand on y 20: tops at 17,
        // 13.5 and 10 with heights 3, 6.5 and 10.
        for (int i = 0; i < 3; ++i) g.fillRect(Rect::make(7 + i * 4.5, 17 - i * 3.5, 3, 3 + i * 3.5));
    } else if (name == "mine_tab_ic_honor") {
        g.fillEllipse(Rect::make(8, 6, 10, 10));
        // Starts at y 15, one unit above the disc's lower edge at 16, so no gap shows between
        // them.
        g.fillRect(Rect::make(10, 15, 6, 5));
    } else {  // a dot for the rest
        // Reached by the wechat, hardware, qq and qa names, which have a colour but no branch of
        // their own.
        g.fillEllipse(Rect::make(9, 9, 8, 8));
    }
    return g.image();
}

// The path stays open and is only stroked, which leaves an arrowhead of two lines. The inset of 1
// leaves room for half the 1.5 line width.
std::shared_ptr<gfx::Image> meArtChevron() {
    gfx::Context g({8, 14}, 2);
    g.setStrokeColor(Color::rgb255(190, 190, 190));
    g.setLineWidth(1.5);
    g.beginPath();
    g.moveTo({1, 1});
    g.lineTo({7, 7});
    g.lineTo({1, 13});
    g.strokePath();
    return g.image();
}

std::shared_ptr<gfx::Image> meArtHead() {
    gfx::Context g({60, 60}, 2);
    g.setFillColor(Color::rgb255(230, 236, 230));
    g.fillEllipse(Rect::make(0, 0, 60, 60));
    g.setFillColor(Color::rgb255(170, 190, 170));
    g.fillEllipse(Rect::make(20, 11, 20, 20));
    // Runs from y 34 to 68 on a canvas 60 high, so the lower end is cut off and the rest reads as
    // shoulders.
    g.fillEllipse(Rect::make(10, 34, 40, 34));
    return g.image();
}

}  // namespace

std::shared_ptr<gfx::Image> ZVMeCellArt::named(const std::string& name) {
    // One cache serves all callers and outlives the first call, so the drawing function captures
    // nothing and works from the name the cache hands it, not from the outer argument.
    static platform::ui::PictureCache pictures([](const std::string& name) -> platform::ui::PictureCache::Image {
        if (name == "icon_sub_next") return meArtChevron();
        if (name == "img_head_default" || name == "default_avatar") return meArtHead();
        return meArtIcon(name);
    });
    return pictures.named(name);
}
