/*
 * Fills an indoor run point from a dictionary, reading each key separately so that a missing or
 * unreadable one leaves only its own field unset.
 */
#include "foundation/sport/zv_indoor_run_point_model.h"

#include "foundation/sport/sport_values.h"
#include "platform/runtime/json.h"

std::shared_ptr<ZVIndoorRunPointModel> ZVIndoorRunPointModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVIndoorRunPointModel>();
    // Callers get an empty model here, not a null pointer.
    if (!dic.is_object()) return m;
    m->latitude = sport_values::numberAt(dic, "a");
    m->longitude = sport_values::numberAt(dic, "b");
    m->distance = m->longitude;
    m->pointId = sport_values::numberAt(dic, "pointId");
    m->runId = sport_values::numberAt(dic, "runId");
    m->time = sport_values::numberAt(dic, "time");
    return m;
}
