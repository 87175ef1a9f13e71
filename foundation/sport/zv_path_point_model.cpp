#include "foundation/sport/zv_path_point_model.h"

#include "foundation/sport/sport_values.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"

namespace {

std::optional<double> pathNumberAt(const Json& dic, const char* key) {
    auto it = dic.find(key);
    if (it == dic.end()) return std::nullopt;
    return sport_values::numberFrom(*it);
}

}  // namespace

std::shared_ptr<ZVPathPointModel> ZVPathPointModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVPathPointModel>();
    if (!dic.is_object()) return m;
    m->latitude = pathNumberAt(dic, "a");
    m->longitude = pathNumberAt(dic, "b");
    m->pointId = pathNumberAt(dic, "pointId");
    m->runId = pathNumberAt(dic, "runId");
    m->time = pathNumberAt(dic, "time");
    m->gLatitude = pathNumberAt(dic, "latitude");
    m->gLongitude = pathNumberAt(dic, "longitude");
    m->gpsAccuracy = pathNumberAt(dic, "g");
    auto intro = dic.find("intro");
    if (intro != dic.end()) {
        if (intro->is_string()) {
            Json parsed = platform::parseJson(intro->get_ref<const std::string&>());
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
