// The sport kind catalogue with its icons, and a stand-in of the map
// service's IP location (the place a request comes from).
#include <cmath>

#include "platform/appserver/app_core.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

struct ProfileKind {
    int id;
    const char* name;
    int hot;
    Color colour;
};

// The kinds users can name as favourites, in the order the catalogue lists
// them; ids 0, 3 and 4 are the recorder's run, ride and walk.
const std::vector<ProfileKind>& profileKinds() {
    static const std::vector<ProfileKind> kinds = {
        {0, "跑步", 1, Color::rgb255(255, 120, 60)},  {4, "健走", 1, Color::rgb255(76, 175, 80)},
        {3, "骑行", 1, Color::rgb255(33, 150, 243)},  {5, "登山", 0, Color::rgb255(121, 85, 72)},
        {6, "游泳", 0, Color::rgb255(0, 188, 212)},   {7, "健身", 0, Color::rgb255(244, 67, 54)},
        {8, "瑜伽", 0, Color::rgb255(156, 39, 176)},  {9, "篮球", 0, Color::rgb255(255, 152, 0)},
        {10, "足球", 0, Color::rgb255(96, 125, 139)}, {11, "羽毛球", 0, Color::rgb255(139, 195, 74)},
        {12, "网球", 0, Color::rgb255(205, 220, 57)}, {13, "滑雪", 0, Color::rgb255(63, 81, 181)},
    };
    return kinds;
}

constexpr const char* kKindIconPrefix = "/kind_icon/";

ApiReply profileKindList(AppServer::Core& core, const ApiRequest&) {
    Json list = Json::array();
    for (const auto& k : profileKinds()) {
        const std::string icon = core.baseUrl() + kKindIconPrefix + std::to_string(k.id);
        list.push_back({{"kind_id", k.id},
                        {"hot", k.hot},
                        {"intro", k.name},
                        {"update_time", 1450000000},
                        {"url", icon + ".png"},
                        {"hover_url", icon + "_hover.png"},
                        {"bg_url", ""}});
    }
    return ApiReply::ok({{"kind", list}});
}

// An icon: the kind's first character in a ring of its colour; the selected
// form is the same disc filled, with a tick.
std::string profileKindIcon(const ProfileKind& k, bool selected) {
    const double side = 64;
    gfx::Context ctx({side, side}, 2);
    const Rect disc = Rect::make(4, 4, side - 8, side - 8);
    ctx.setFillColor(selected ? k.colour : Color::white());
    ctx.fillEllipse(disc);
    ctx.setStrokeColor(k.colour);
    ctx.setLineWidth(3);
    ctx.strokeEllipse(disc);
    const std::string name = k.name;
    std::size_t first = 1;
    while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80) ++first;
    ctx.drawText(name.substr(0, first), Rect::make(0, 17, side, 30), Font::boldSystemFont(22),
                 selected ? Color::white() : k.colour, gfx::TextAlignment::Center);
    if (selected) {
        ctx.setFillColor(Color::rgb255(28, 192, 25));
        ctx.fillEllipse(Rect::make(side - 22, side - 22, 20, 20));
        gfx::Path tick;
        tick.moveTo({side - 17, side - 12});
        tick.lineTo({side - 13, side - 8});
        tick.lineTo({side - 6, side - 16});
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(2.5);
        ctx.stroke(tick);
    }
    const auto png = ctx.image()->pngData();
    return std::string(png.begin(), png.end());
}

}  // namespace

const std::vector<ApiRoute>& profileRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/get_kind_list", false, &profileKindList},
    };
    return routes;
}

ApiReply kindIcon(const std::string& file) {
    for (const auto& k : profileKinds()) {
        const std::string id = std::to_string(k.id);
        const bool plain = file == id + ".png", hover = file == id + "_hover.png";
        if (!plain && !hover) continue;
        ApiReply r;
        r.contentType = "image/png";
        r.body = profileKindIcon(k, hover);
        return r;
    }
    return ApiReply::json({{"error", "no such icon"}}, 404);
}

// The answer of the map service's IP location: the place of
// <data>/ip-location.json (province, city, district), else Shenzhen. A key
// that is no 24-character text of letters and digits is refused with the
// service's own status, as the service does.
ApiReply ipLocation(AppServer::Core& core, const std::string& ak) {
    bool wellFormed = ak.size() == 24;
    for (char c : ak) wellFormed = wellFormed && std::isalnum(static_cast<unsigned char>(c));
    if (!wellFormed) return ApiReply::json({{"status", 101}, {"message", "AK参数不存在"}});
    Json place = {{"province", "广东省"}, {"city", "深圳市"}, {"district", "南山区"}};
    if (auto text = files::read(core.options.dataDir + "/" + AppServer::kIpLocationFile)) {
        Json j = platform::parseJson(*text);
        if (j.is_object()) place = j;
    }
    auto text = [&](const char* key) { return place.contains(key) && place[key].is_string() ? place[key] : Json(""); };
    Json detail = {{"province", text("province")}, {"city", text("city")},
                   {"district", text("district")}, {"street", ""},
                   {"street_number", ""},          {"city_code", 0}};
    return ApiReply::json({{"address", "CN|" + text("province").get<std::string>() + "|" +
                                           text("city").get<std::string>() + "|None|None|0|0"},
                           {"content", {{"address", text("city")}, {"address_detail", detail}}},
                           {"status", 0}});
}

bool AppServer::setIpLocation(const std::string& province, const std::string& city, const std::string& district) {
    const Json place = {{"province", province}, {"city", city}, {"district", district}};
    return files::writeAtomic(core_->options.dataDir + "/" + kIpLocationFile, place.dump());
}

}  // namespace platform::appserver
