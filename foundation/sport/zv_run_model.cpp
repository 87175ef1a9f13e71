/*
 * Fills run records from server dictionaries, copies them without their statistics, and keeps one
 * process-wide slot for handing a record over. Construction and assignment both go through
 * assignCopiedFields, so a field missing from that list is lost in each copy. The slot's mutex
 * guards the pointer alone: giver and taker hold the same record, and its fields are not locked.
 */
#include "foundation/sport/zv_run_model.h"

#include <mutex>

#include "foundation/sport/sport_values.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "platform/runtime/json.h"

namespace {

std::mutex g_slotMutex;
std::shared_ptr<ZVRunModel> g_slot;

}  // namespace

// The statistics start from their default member values here, so nothing has to be cleared as it
// does in assignment.
ZVRunModel::ZVRunModel(const ZVRunModel& other) { assignCopiedFields(other); }

ZVRunModel& ZVRunModel::operator=(const ZVRunModel& other) {
    // Without this test, assigning a record to itself would wipe its own statistics.
    if (this != &other) {
        assignCopiedFields(other);
        // The target may still hold statistics worked out for its former record. The lists are let
        // go rather than emptied, because others may share them.
        runPointArray.reset();
        speedArray.reset();
        milePaceArray.reset();
        isAddPace = false;
        altitudeMax = altitudeMin = 0;
        altitudeMaxIndex = altitudeMinIndex = 0;
        maxPaceStr.reset();
        isAltitude = false;
        maxSlope.reset();
        riseDistance.reset();
        riseHeight.reset();
    }
    return *this;
}

void ZVRunModel::assignCopiedFields(const ZVRunModel& o) {
    localRunnerID = o.localRunnerID;
    avgPace = o.avgPace;
    avgSpeed = o.avgSpeed;
    costTime = o.costTime;
    distance = o.distance;
    feeling = o.feeling;
    kindID = o.kindID;
    runnerID = o.runnerID;
    time = o.time;
    userID = o.userID;
    status = o.status;
    activityID = o.activityID;
    caloric = o.caloric;
    weather = o.weather;
    detail = o.detail;
    isUp = o.isUp;
    isGetRunner = o.isGetRunner;
    month = o.month;
    monthDay = o.monthDay;
    dayID = o.dayID;
    audioID = o.audioID;
    audioUrlStr = o.audioUrlStr;
    audioName = o.audioName;
    levelName = o.levelName;
    locationSdk = o.locationSdk;
    innerKind = o.innerKind;
    expand = o.expand;
    runSource = o.runSource;
    localStatus = o.localStatus;
}

// Makes a plain ZVRunModel, so a subclass has to override this to keep its own class.
std::shared_ptr<ZVRunModel> ZVRunModel::copyWithZone() const { return std::make_shared<ZVRunModel>(*this); }

std::shared_ptr<ZVRunModel> ZVRunModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVRunModel>();
    if (dic.is_object()) {
        m->avgPace = sport_values::numberAt(dic, "avg_pace");
        m->avgSpeed = sport_values::numberAt(dic, "avg_speed");
        m->costTime = sport_values::numberAt(dic, "cost_time");
        m->distance = sport_values::numberAt(dic, "distance");
        m->feeling = sport_values::textAt(dic, "feeling");
        m->kindID = sport_values::numberAt(dic, "kind_id");
        m->runnerID = sport_values::numberAt(dic, "runner_id");
        m->time = sport_values::numberAt(dic, "time");
        m->userID = sport_values::numberAt(dic, "user_id");
        m->status = sport_values::numberAt(dic, "status");
        m->caloric = sport_values::numberAt(dic, "caloric");
        m->audioID = sport_values::numberAt(dic, "audio_id");
        m->audioUrlStr = sport_values::textAt(dic, "audio_url");
        m->locationSdk = sport_values::numberAt(dic, "location_sdk");
        m->innerKind = sport_values::numberAt(dic, "inner_kind");
        m->runSource = sport_values::textAt(dic, "run_source");
    }
    // Set outside the check, so input that is not an object still gives a record marked as coming
    // from the server.
    m->localStatus = 3;
    return m;
}

std::shared_ptr<ZVRunModel> ZVRunModel::shareRunModel() {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    // Made under the lock, so two first callers get the same model.
    if (!g_slot) g_slot = std::make_shared<ZVRunModel>();
    return g_slot;
}

void ZVRunModel::shareRunModelWithModel(std::shared_ptr<ZVRunModel> model) {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    // A null model empties the slot, and the next shareRunModel() then makes a new one.
    g_slot = std::move(model);
}
