// Watermarks: the list of watermark masks the editors offer, and the
// watermark dynamic (a shared record picture with its mood and note, posted
// as a feed entry with a share page).
#include <zlib.h>

#include <cstring>

#include "platform/appserver/app_core.h"
#include "platform/appserver/appserver_request_keys.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

constexpr const char* kWatermarkFile = "/watermark-masks.json";
constexpr const char* kWatermarkBuiltInStamp = "1500000000";
constexpr std::int64_t kWatermarkDay = 86400;
constexpr std::int64_t kWatermarkZoneOffset = 8 * 3600;  // share red packets count China days

// ---- a small RGBA picture and its PNG form, for the built-in masks' pictures

struct WatermarkRaster {
    int w, h;
    std::vector<unsigned char> px;  // RGBA, not premultiplied
    WatermarkRaster(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width * height * 4), 0) {}
    // Paints a rectangle with rounded corners over what is there.
    void fill(int x0, int y0, int x1, int y1, const unsigned char rgba[4], int radius = 0) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
                if (radius > 0) {
                    const int cx = x < x0 + radius ? x0 + radius : (x >= x1 - radius ? x1 - radius - 1 : x);
                    const int cy = y < y0 + radius ? y0 + radius : (y >= y1 - radius ? y1 - radius - 1 : y);
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
                }
                unsigned char* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
                const double a = rgba[3] / 255.0, under = p[3] / 255.0;
                const double out = a + under * (1 - a);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(out > 0 ? (rgba[c] * a + p[c] * under * (1 - a)) / out : 0);
                p[3] = static_cast<unsigned char>(out * 255 + 0.5);
            }
    }
};

void watermarkChunk(std::string& png, const char* type, const std::string& data) {
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    const unsigned char len[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                  static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    png.append(reinterpret_cast<const char*>(len), 4);
    const std::string body = std::string(type, 4) + data;
    png += body;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    const unsigned char c[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    png.append(reinterpret_cast<const char*>(c), 4);
}

std::string watermarkPng(const WatermarkRaster& r) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>((r.w * 4 + 1) * r.h));
    for (int y = 0; y < r.h; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(&r.px[static_cast<std::size_t>(y * r.w * 4)]),
                   static_cast<std::size_t>(r.w * 4));
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        return {};
    packed.resize(size);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header(13, '\0');
    for (int i = 0; i < 4; ++i) {
        header[static_cast<std::size_t>(i)] = static_cast<char>((r.w >> (24 - 8 * i)) & 0xff);
        header[static_cast<std::size_t>(4 + i)] = static_cast<char>((r.h >> (24 - 8 * i)) & 0xff);
    }
    header[8] = 8;  // bit depth
    header[9] = 6;  // RGBA
    watermarkChunk(png, "IHDR", header);
    watermarkChunk(png, "IDAT", packed);
    watermarkChunk(png, "IEND", "");
    return png;
}

// ---- the built-in masks

struct WatermarkPicture {
    const char* key;
    std::string (*make)();
};

const unsigned char kBandDark[4] = {16, 24, 40, 170};
const unsigned char kBandGreen[4] = {28, 192, 25, 255};
const unsigned char kPhotoBack[4] = {96, 120, 150, 255};
const unsigned char kPhotoGround[4] = {70, 110, 80, 255};
const unsigned char kTextWhite[4] = {255, 255, 255, 235};

// A dark band with a green edge: under a mask's figures.
std::string watermarkBand() {
    WatermarkRaster r(552, 144);
    r.fill(0, 0, 552, 144, kBandDark, 18);
    r.fill(18, 0, 534, 6, kBandGreen);
    return watermarkPng(r);
}

// A round badge for a corner.
std::string watermarkBadge() {
    WatermarkRaster r(204, 96);
    r.fill(0, 0, 204, 96, kBandDark, 48);
    r.fill(0, 0, 14, 96, kBandGreen, 7);
    return watermarkPng(r);
}

// A thumbnail: a photo of sky and ground with the mask's band and text marks.
std::string watermarkPreview(int bandTop, int bandHeight, bool band, int textTop) {
    WatermarkRaster r(120, 160);
    r.fill(0, 0, 120, 160, kPhotoBack);
    r.fill(0, 100, 120, 160, kPhotoGround);
    if (band) r.fill(6, bandTop, 114, bandTop + bandHeight, kBandDark, 6);
    r.fill(24, textTop, 96, textTop + 6, kTextWhite, 3);
    r.fill(6, 6, 30, 14, kBandGreen, 3);
    return watermarkPng(r);
}

const std::vector<WatermarkPicture>& watermarkPictures() {
    static const std::vector<WatermarkPicture> pictures = {
        {"mask-band.png", &watermarkBand},
        {"mask-badge.png", &watermarkBadge},
        {"mask-preview-classic.png", [] { return watermarkPreview(0, 0, false, 140); }},
        {"mask-preview-run.png", [] { return watermarkPreview(124, 30, true, 136); }},
        {"mask-preview-ride.png", [] { return watermarkPreview(6, 30, true, 18); }},
        {"mask-preview-walk.png", [] { return watermarkPreview(72, 26, true, 82); }},
        {"mask-preview-badge.png", [] { return watermarkPreview(8, 20, true, 15); }},
    };
    return pictures;
}

// The pictures of the built-in masks, kept in the storage on first use.
std::string watermarkPictureUrl(AppServer::Core& core, const WatermarkPicture& picture) {
    const std::string path = core.filesDir() + "/" + picture.key;
    if (core.db.queryOne("SELECT photo_id FROM photos WHERE file_key = ?", {picture.key}).is_null() ||
        !files::exists(path)) {
        const std::string bytes = picture.make();
        if (!bytes.empty() && files::writeAtomic(path, bytes))
            core.db.exec(
                "INSERT OR REPLACE INTO photos(user_id, source, file_key, size, mime, created) VALUES (0, "
                "'mask', ?, ?, 'image/png', ?)",
                {std::string(picture.key), static_cast<std::int64_t>(bytes.size()), core.now()});
    }
    return core.baseUrl() + "/storage/" + picture.key;
}

Json watermarkBuiltInMasks(AppServer::Core& core) {
    std::map<std::string, std::string> url;
    for (const auto& p : watermarkPictures()) url[p.key] = watermarkPictureUrl(core, p);
    const Json logoTopLeft = {{"type", 1}, {"default_x", 0.04}, {"default_y", 0.04}};
    // A band across the photo the user can drag, at `y` of its width, with
    // the distance, pace and time on it.
    const auto movableBand = [&](double y, int textSize) -> Json {
        return {{"type", 4},
                {"default_x", 0.04},
                {"default_y", y},
                {"w", 0.92},
                {"h", 0.24},
                {"move_able", 1},
                {"sub",
                 {{{"type", 2},
                   {"default_x", 0},
                   {"default_y", 0},
                   {"w", 0.92},
                   {"h", 0.24},
                   {"mask_file", url["mask-band.png"]}},
                  {{"type", 3},
                   {"default_x_c", 0.46},
                   {"default_y_c", 0.12},
                   {"text_size", textSize},
                   {"value", {"distance", "avg_pace", "duration"}}}}}};
    };
    return Json::array({
        // Figures over the photo, the logo in a corner: every activity.
        {{"support_mask", 0},
         {"preview", url["mask-preview-classic.png"]},
         {"content",
          {{{"type", 3},
            {"default_x_c", 0.5},
            {"default_y_c", 1.2},
            {"text_size", 22},
            {"value", {"distance", "duration"}}},
           logoTopLeft}}},
        // A band the user can drag, holding every figure of a run.
        {{"support_mask", 1},
         {"preview", url["mask-preview-run.png"]},
         {"content", {movableBand(1.04, 17), {{"type", 1}, {"default_x", 0.66}, {"default_y", 0.04}}}}},
        // A ride's band at the top.
        {{"support_mask", 2},
         {"preview", url["mask-preview-ride.png"]},
         {"content", {movableBand(0.04, 18), {{"type", 1}, {"default_x", 0.04}, {"default_y", 1.22}}}}},
        // Steps and calories across the middle.
        {{"support_mask", 3},
         {"preview", url["mask-preview-walk.png"]},
         {"content",
          {{{"type", 2},
            {"default_x", 0.05},
            {"default_y", 0.6},
            {"w", 0.9},
            {"h", 0.22},
            {"move_able", 0},
            {"mask_file", url["mask-band.png"]}},
           {{"type", 3},
            {"default_x_c", 0.5},
            {"default_y_c", 0.71},
            {"text_size", 20},
            {"value", {"distance", "avg_pace"}}},
           logoTopLeft}}},
        // The distance on a corner badge.
        {{"support_mask", 0},
         {"preview", url["mask-preview-badge.png"]},
         {"content",
          {{{"type", 2},
            {"default_x", 0.6},
            {"default_y", 0.05},
            {"w", 0.36},
            {"h", 0.17},
            {"move_able", 1},
            {"mask_file", url["mask-badge.png"]}},
           {{"type", 3}, {"default_x_c", 0.8}, {"default_y_c", 0.135}, {"text_size", 20}, {"value", {"distance"}}},
           {{"type", 1}, {"default_x", 0.04}, {"default_y", 1.22}}}}},
    });
}

// The list in force: the data folder's watermark-masks.json ({"update_ts",
// "masks"}) when there is one, else the built-in list.
std::pair<Json, std::string> watermarkList(AppServer::Core& core) {
    if (auto text = files::read(core.options.dataDir + kWatermarkFile)) {
        Json kept = platform::parseJson(*text);
        if (kept.is_object() && kept.contains("masks") && kept["masks"].is_array()) {
            const Json& ts = kept.value("update_ts", Json(kWatermarkBuiltInStamp));
            return {kept["masks"], ts.is_string() ? ts.get<std::string>() : ts.dump()};
        }
        core.log("watermark-masks.json is not a list of masks: the built-in list is served");
    }
    return {watermarkBuiltInMasks(core), kWatermarkBuiltInStamp};
}

ApiReply watermarkMasks(AppServer::Core& core, const ApiRequest& r) {
    r.actingUser();
    r.optional("update_ts", 32);
    auto [masks, stamp] = watermarkList(core);
    // The list travels as JSON text, as the app caches it.
    return ApiReply::ok({{"masks", masks.dump()}, {"update_ts", stamp}});
}

// A shared record picture with its mood and note: a feed entry of the user
// with a share page; "share_reward" 1 while today's share red packet is
// still to be drawn.
ApiReply watermarkDynamic(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t photo = r.requiredInt("detail_pic_id", 1, INT64_MAX);
    const std::string feel = r.optional("feel", 2000).value_or("");
    r.optionalNumber("distance", 0, 1e9);
    r.optionalNumber("cost_time", 0, 1e9);
    r.optionalNumber("caloric", 0, 1e9);
    r.optionalInt("runner_id", INT64_MIN, INT64_MAX);
    if (!isCleanText(feel)) throw Refusal{1, "feel must be UTF-8 text"};
    Json owned = core.db.queryOne("SELECT file_key FROM photos WHERE photo_id = ? AND user_id = ?", {photo, user});
    if (owned.is_null() || !owned["file_key"].is_string())
        throw Refusal{1, "photo " + std::to_string(photo) + " was not uploaded by user " + std::to_string(user)};
    const std::string slug = AppServer::Core::randomToken();
    core.db.exec(
        "INSERT INTO dynamics(user_id, slug, title, content, photo_ids, dynamic_type, created) VALUES (?, ?, "
        "'', ?, ?, 'shuiyin', ?)",
        {user, slug, feel, Json::array({photo}).dump(), r.now});
    const std::int64_t day = (static_cast<std::int64_t>(r.now) + kWatermarkZoneOffset) / kWatermarkDay;
    const bool drawn =
        !core.db.queryOne("SELECT day FROM share_rewards WHERE user_id = ? AND day = ?", {user, day}).is_null();
    return ApiReply::ok({{"dynamic_id", core.db.lastInsertId()},
                         {"share_url", core.baseUrl() + "/share/dynamic?s=" + slug},
                         {"share_reward", drawn ? 0 : 1}});
}

}  // namespace

const std::vector<ApiRoute>& watermarkRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/shuiyin/get_shuiyin_mask", true, &watermarkMasks},
        {"/shuiyin/add_dynamic_shuiyin", true, &answeredOnce<&watermarkDynamic>},
    };
    return routes;
}

bool AppServer::setWatermarkMasks(const Json& masks, const std::string& updateTs) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return files::writeAtomic(core_->options.dataDir + kWatermarkFile,
                              Json{{"update_ts", updateTs}, {"masks", masks}}.dump());
}

}  // namespace platform::appserver
