/*
 * Turns an entry of a follow answer into a row and supplies the pictures the social screens show.
 * The row keeps the raw JSON fields, and its accessors convert them on each call, falling back to
 * 0 or empty text. Pictures go through one shared cache, which is given a function that draws the
 * known names and passes the others on to ZVMeCellArt.
 */
#include "social/follow/zv_follow_model.h"

#include <cmath>
#include <map>

#include "api/url/zv_url.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"
#include "profile/metable/zv_me_cells.h"

namespace answer = platform::answer;

using platform::Color;
using platform::Rect;
namespace gfx = platform::gfx;

ZVFollowModel ZVFollowModel::initWithDic(const Json& dic) {
    ZVFollowModel m;
    if (!dic.is_object()) return m;
    // A missing key becomes a null value, so an incomplete entry still makes a row; an entry that
    // is no object leaves all six fields null.
    auto take = [&](const char* key) { return dic.contains(key) ? dic[key] : Json(); };
    m.nick = take("nick");
    m.sign = take("sign");
    m.userID = take("user_id");
    m.sex = take("sex");
    m.status = take("status");
    m.listKey = take("list_key");
    return m;
}

std::int64_t ZVFollowModel::userId() const { return answer::integer(userID, answer::Texts::Leading).value_or(0); }

// A status that gives no integer counts as 0, thus not followed; so does 2.
bool ZVFollowModel::followed() const {
    const auto s = answer::integer(status, answer::Texts::Leading).value_or(0);
    return s == 1 || s == 3;
}

std::string ZVFollowModel::nickText() const { return answer::textOrNumber(nick).value_or(""); }
std::string ZVFollowModel::signText() const { return answer::textOrNumber(sign).value_or(""); }

std::string ZVSocialHeadUrl(std::int64_t userId, int size) {
    return platform::net::withQueryFields(ZVURL::HOST() + "/sport/get_head",
                                          {platform::net::QueryField::set("user_id", std::to_string(userId)),
                                           platform::net::QueryField::set("size", std::to_string(size))});
}

namespace {

std::shared_ptr<gfx::Image> socialArtSex(bool female) {
    gfx::Context g({16, 16}, 2);
    g.setFillColor(female ? Color::rgb255(255, 140, 60) : Color::rgb255(28, 192, 25));
    g.fillEllipse(Rect::make(0, 0, 16, 16));
    g.setStrokeColor(Color::white());
    g.setLineWidth(1.5);
    // The ring spans 4 to 11 both ways, so its centre is 7.5 and its radius 3.5. The female stem
    // starts on the edge at (7.5, 11); the male one at (10, 5), about 3.54 from the centre.
    g.strokeEllipse(Rect::make(4, 4, 7, 7));
    g.beginPath();
    if (female) {
        g.moveTo({7.5, 11});
        g.lineTo({7.5, 14});
    } else {
        g.moveTo({10, 5});
        g.lineTo({13, 2});
    }
    g.strokePath();
    return g.image();
}

std::shared_ptr<gfx::Image> socialArtIcon() {
    gfx::Context g({80, 80}, 2);
    g.setFillColor(Color::rgb255(28, 192, 25));
    g.fillRect(Rect::make(0, 0, 80, 80));
    g.setStrokeColor(Color::white());
    g.setLineWidth(8);
    // One open path draws all three strokes, centred in the square: 22 is left at either side (80
    // - 58) and 24 above and below (80 - 56).
    g.beginPath();
    g.moveTo({22, 24});
    g.lineTo({58, 24});
    g.lineTo({22, 56});
    g.lineTo({58, 56});
    g.strokePath();
    return g.image();
}

std::shared_ptr<gfx::Image> socialArtGreen() {
    gfx::Context g({70, 28}, 2);
    g.setFillColor(Color::rgb255(28, 192, 25));
    g.fillRect(Rect::make(0, 0, 70, 28));
    return g.image();
}

}  // namespace

std::shared_ptr<gfx::Image> ZVSocialArt::named(const std::string& name) {
    // Built on the first call and kept. The function captures nothing and takes the name as its
    // own parameter, since it serves later calls with other names too.
    static platform::ui::PictureCache pictures([](const std::string& name) -> platform::ui::PictureCache::Image {
        if (name == "female_orange") return socialArtSex(true);
        if (name == "male_green") return socialArtSex(false);
        if (name == "icon80x80") return socialArtIcon();
        if (name == "detail_like_bg_green") return socialArtGreen();
        return ZVMeCellArt::named(name);
    });
    return pictures.named(name);
}
