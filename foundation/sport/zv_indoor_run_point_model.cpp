#include "foundation/sport/zv_indoor_run_point_model.h"

#include "foundation/sport/sport_values.h"
#include "platform/runtime/json.h"

namespace {

std::optional<double> indoorNumberAt(const Json& dic, const char* key) {
    auto it = dic.find(key);
    if (it == dic.end()) return std::nullopt;
    return sport_values::numberFrom(*it);
}

}  // namespace

std::shared_ptr<ZVIndoorRunPointModel> ZVIndoorRunPointModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVIndoorRunPointModel>();
    if (!dic.is_object()) return m;
    m->latitude = indoorNumberAt(dic, "a");
    m->longitude = indoorNumberAt(dic, "b");
    m->distance = m->longitude;
    m->pointId = indoorNumberAt(dic, "pointId");
    m->runId = indoorNumberAt(dic, "runId");
    m->time = indoorNumberAt(dic, "time");
    return m;
}
