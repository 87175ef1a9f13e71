/*
 * Builds a path point from one upload dictionary and reads the altitude back out of its nested
 * intro. The intro is parsed once on the way in and kept as an object, so introAltitude only has
 * to look up a key.
 */
#include "foundation/sport/zv_path_point_model.h"

#include "foundation/sport/sport_values.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"

std::shared_ptr<ZVPathPointModel> ZVPathPointModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVPathPointModel>();
    // Input that is not an object gives an empty model rather than a null pointer.
    if (!dic.is_object()) return m;
    m->latitude = sport_values::numberAt(dic, "a");
    m->longitude = sport_values::numberAt(dic, "b");
    m->pointId = sport_values::numberAt(dic, "pointId");
    m->runId = sport_values::numberAt(dic, "runId");
    m->time = sport_values::numberAt(dic, "time");
    m->gLatitude = sport_values::numberAt(dic, "latitude");
    m->gLongitude = sport_values::numberAt(dic, "longitude");
    m->gpsAccuracy = sport_values::numberAt(dic, "g");
    auto intro = dic.find("intro");
    if (intro != dic.end()) {
        if (intro->is_string()) {
            Json parsed = platform::parseJson(intro->get_ref<const std::string&>());
            // Text that parses to something else, such as "[1]", is dropped, so intro leaves here
            // either null or an object.
            if (parsed.is_object()) m->intro = std::make_shared<const Json>(std::move(parsed));
        } else if (intro->is_object()) {
            m->intro = std::make_shared<const Json>(*intro);
        }
    }
    return m;
}

std::optional<double> ZVPathPointModel::introAltitude() const {
    if (!intro || !intro->is_object()) return std::nullopt;
    auto it = intro->find("altitude");
    if (it == intro->end()) return std::nullopt;
    return sport_values::numberFrom(*it);
}
