/*
 * Pairs medal keys with picture names and draws the pictures in code instead of loading them.
 * dictionary() joins two comma lists by position and adds a suffix; picture() passes such a name
 * to a cache whose maker, medalDrawn, strips the suffixes, checks the rest against the name list
 * and has drawMedal paint it. Colours, word and figure all follow from the base name, so a new
 * medal needs an entry at the same place in both lists and a name that starts with a family's
 * prefix.
 */
#include "rewards/medal/zv_medal_image_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/context.h"
#include "platform/graphics/filters.h"
#include "platform/graphics/image.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"

using platform::Color;
using platform::Rect;
namespace gfx = platform::gfx;

namespace {

// Empty items are kept so that positions hold: "a,,b" gives three items and an empty list gives
// one empty item.
std::vector<std::string> medalSplit(const std::string& list) {
    std::vector<std::string> out;
    std::string::size_type at = 0;
    // at may equal the length, so "a," still yields its last, empty item.
    while (at <= list.size()) {
        const auto comma = list.find(',', at);
        out.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// prefix does two jobs: it picks the family, and medalFigure cuts it off to find the figure.
struct MedalFamily {
    const char* prefix;
    Color outer, inner;
    const char* word;
};

// Each family's colours and word, by the base name's start.
const MedalFamily& medalFamily(const std::string& base) {
    static const std::vector<MedalFamily> families = {
        {"medal_marathon", Color::rgb255(230, 160, 20), Color::rgb255(255, 205, 60), "马拉松"},
        {"medal_walk", Color::rgb255(28, 160, 90), Color::rgb255(70, 205, 120), "计步"},
        {"medal_run", Color::rgb255(230, 90, 40), Color::rgb255(255, 140, 70), "跑步"},
        {"medal_circle", Color::rgb255(40, 120, 220), Color::rgb255(90, 170, 255), "圈子"},
        {"medal_flower", Color::rgb255(220, 70, 140), Color::rgb255(255, 130, 185), "印花"},
        {"medal_invite", Color::rgb255(120, 80, 200), Color::rgb255(170, 130, 240), "邀请"},
        {"medal_share", Color::rgb255(20, 160, 170), Color::rgb255(70, 205, 210), "分享"},
    };
    // The first match wins. No prefix here begins another, so the order decides nothing but the
    // fallback, which is the last entry; a new, longer prefix such as "medal_run_x" would have to
    // stand before "medal_run".
    for (const auto& f : families)
        if (base.rfind(f.prefix, 0) == 0) return f;
    return families.back();
}

// The figure a badge carries: "5k", "1w", "3day" read as "3天", "new" as "新".
std::string medalFigure(const std::string& base, const MedalFamily& family) {
    // The marathon names are settled before the cut, which would leave nothing of the first and
    // "half" of the second.
    if (base == "medal_marathon") return "全马";
    if (base == "medal_marathon_half") return "半马";
    // The base has to start with the family's prefix: "medal_walk_5k" leaves "_5k", then "5k".
    // substr throws when the base is shorter than the prefix.
    std::string tail = base.substr(std::string(family.prefix).size());
    if (!tail.empty() && tail[0] == '_') tail.erase(0, 1);
    if (tail == "new") return "新";
    const auto day = tail.find("day");
    if (day != std::string::npos) return tail.substr(0, day) + "天";
    return tail;
}

std::shared_ptr<gfx::Image> drawMedal(const std::string& base, bool small) {
    const MedalFamily& family = medalFamily(base);
    const platform::Size size = small ? platform::Size{94, 96} : platform::Size{250, 224};
    gfx::Context ctx(size, 2, false);
    // All measures below are shares of this side, so both sizes look alike: the large picture gets
    // 224 * 0.86 = 192.64, the small one 94 * 0.86 = 80.84.
    const double side = std::min(size.width, size.height) * 0.86;
    const Rect disc = Rect::make((size.width - side) / 2, (size.height - side) / 2 - side * 0.02, side, side);
    // Ribbon tails behind the disc.
    ctx.setFillColor(family.outer.withAlpha(0.85));
    // One tail to the left, one to the right. The middle point at the bottom sits higher than its
    // neighbours and cuts the notch; the tops reach far enough up for the disc painted next to
    // cover them.
    for (int s : {-1, 1}) {
        const double cx = size.width / 2 + s * side * 0.2, hw = side * 0.11;
        const double top = disc.maxY() - side * 0.3, bottom = size.height - 1;
        ctx.beginPath();
        ctx.moveTo({cx - hw, top});
        ctx.lineTo({cx + hw, top});
        ctx.lineTo({cx + hw, bottom});
        ctx.lineTo({cx, bottom - side * 0.1});
        ctx.lineTo({cx - hw, bottom});
        ctx.closePath();
        ctx.fillPath();
    }
    ctx.setFillColor(family.outer);
    // Three ellipses, each painted over the one before: what stays visible is an outer rim 8% of
    // the side wide, then a pale ring from 8% to 12.8%, then the inner disc that carries the text.
    ctx.fillEllipse(disc);
    const double ring = side * 0.08;
    ctx.setFillColor(Color::rgb255(255, 245, 220));
    ctx.fillEllipse(disc.insetBy(ring, ring));
    ctx.setFillColor(family.inner);
    ctx.fillEllipse(disc.insetBy(ring * 1.6, ring * 1.6));
    const double big = side * (small ? 0.27 : 0.26), word = side * 0.12;
    const std::string figure = medalFigure(base, family);
    // size() counts bytes, and a Chinese character takes three in UTF-8. So "10km" and "3天", four
    // bytes each, get the full size, while "100km" and "全马" are drawn at 80%.
    ctx.drawText(figure, Rect::make(disc.minX(), disc.minY() + side * 0.28, side, big * 1.3),
                 platform::Font::boldSystemFont(figure.size() > 4 ? big * 0.8 : big), Color::white(),
                 platform::gfx::TextAlignment::Center);
    ctx.drawText(family.word, Rect::make(disc.minX(), disc.minY() + side * 0.62, side, word * 1.4),
                 platform::Font::boldSystemFont(word), Color::white(), platform::gfx::TextAlignment::Center);
    return ctx.image();
}

}  // namespace

// The order is part of the data: the eighth key, day_run_42000, belongs to the eighth name,
// medal_marathon.
const std::string& ZVMedalImageTable::honorKeys() {
    static const std::string keys =
        "day_step_5000,day_step_10000,day_step_100000,day_step_50000,day_step_20000,day_run_2000,day_run_5000,"
        "day_run_42000,day_run_21000,day_run_10000,all_step_500000,all_step_1000000,all_step_5000000,all_run_100000,"
        "all_run_200000,all_run_400000,all_run_1500000,all_run_800000,comp_step_3,comp_step_7,comp_run_3,comp_run_7,"
        "circle_1,circle_5,yinhua_3,yinhua_7,invite_10,invite_5,share_10,share_5";
    return keys;
}

// Besides pairing with the keys, this is the list of names medalDrawn agrees to draw.
const std::string& ZVMedalImageTable::imageNames() {
    static const std::string names =
        "medal_walk_5k,medal_walk_1w,medal_walk_10w,medal_walk_5w,medal_walk_2w,medal_run_2km,medal_run_5km,"
        "medal_marathon,medal_marathon_half,medal_run_10km,medal_walk_50w,medal_walk_100w,medal_walk_500w,"
        "medal_run_100km,medal_run_200km,medal_run_400km,medal_run_1500km,medal_run_800km,medal_walk_3day,"
        "medal_walk_7day,medal_run_3day,medal_run_7day,medal_circle_new,medal_circle_5,medal_flower_new,"
        "medal_flower_7,medal_invite_10,medal_invite_5,medal_share_10,medal_share_5";
    return names;
}

std::map<std::string, std::string> ZVMedalImageTable::dictionary(const std::string& suffix) {
    const auto keys = medalSplit(honorKeys()), names = medalSplit(imageNames());
    std::map<std::string, std::string> out;
    // Stops at the end of the shorter list, so a key without a partner is left out.
    for (std::size_t i = 0; i < keys.size() && i < names.size(); ++i) out[keys[i]] = names[i] + suffix;
    return out;
}

namespace {

// A medal's picture by its name: "<medal>[_s][_b]" (small, greyed).
std::shared_ptr<gfx::Image> medalDrawn(const std::string& name) {
    std::string base = name;
    bool grey = false, small = false;
    auto strip = [&base](const std::string& suffix) {
        // Asks for more than the suffix alone, so base never becomes empty. On a match base itself
        // is shortened, which the next call builds on.
        if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0) {
            base.erase(base.size() - suffix.size());
            return true;
        }
        return false;
    };
    // The suffixes come off from the end, so the order is fixed: "medal_run_10km_s_b" loses "_b",
    // then "_s". With "_b_s" the "_b" would remain and the name would be refused below.
    grey = strip("_b");
    small = strip("_s");
    const auto names = medalSplit(ZVMedalImageTable::imageNames());
    // Checked before drawing, because medalFamily would otherwise give an unknown name the colours
    // of its last family.
    if (std::find(names.begin(), names.end(), base) == names.end()) return nullptr;
    auto image = drawMedal(base, small);
    // The grey variant is made from the finished colour picture, so both have the same shapes and
    // size.
    if (grey && image) image = gfx::grayscale(*image);
    return image;
}

}  // namespace

std::shared_ptr<gfx::Image> ZVMedalImageTable::picture(const std::string& name) {
    // One cache for the whole program, made at the first call. medalDrawn's null for an unknown
    // name is what a caller has to expect here.
    static platform::ui::PictureCache pictures(medalDrawn);
    return pictures.named(name);
}
