// The recorder's work for every accepted fix.
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/db/ms_mts_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/util/ms_util.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "recording/recorder/zv_fix_writer.h"
#include "recording/recorder/zv_run_mgr.h"

namespace {
constexpr std::int64_t kRide = 3;
}

// Builds the marker for a completed kilometre from the fix that crossed it. Its cost time runs
// from the previous milestone or, for the first one, from the first track point. With a first
// point at 1000 s and milestones at 1300 s and 1650 s, the cost times are 300 s and 350 s. Point
// times are wall-clock times, so a pause inside the kilometre is counted in.
std::shared_ptr<ZVMilestoneModel> ZVRunMgr::milestoneAt(const ZvRunPoint& point) const {
    auto m = std::make_shared<ZVMilestoneModel>();
    m->distance = static_cast<double>(1000.0f);
    m->latitude = point.latitude.value_or(0);
    m->longitude = point.longitude.value_or(0);
    m->altitude = point.altitude.value_or(0);
    m->time = point.time.value_or(0);
    double since = 0;
    if (!mileStoneArr_.empty()) {
        since = mileStoneArr_.back()->time;
    } else if (!runPointArr_.empty()) {
        since = runPointArr_.front()->time.value_or(0);
    }
    m->costTime = m->time - since;
    return m;
}

// Does nothing without a record. The order matters: the step, the distance and the speed all need
// the previous fix, so lastLoc_ is replaced only near the end.
void ZVRunMgr::addRunPoint(const Location& fix) {
    if (!runModel_) return;
    ZVRunModel& record = *runModel_;

    if (!lastLoc_) reportGpsLocateDuration();
    // The step from the last fix; across a pause it is a gap, not distance.
    const double step = lastLoc_ ? lastLoc_->distanceFrom(fix) : 0;
    if (isUserResume_ && lastLoc_) pauseDistance_ += step;

    currentHAccuracy_ = fix.horizontalAccuracy;
    currentVAccuracy_ = fix.verticalAccuracy;
    // 0 m stands for "no altitude yet".
    if (minAltitude_ == 0 || fix.altitude < minAltitude_) minAltitude_ = fix.altitude;
    if (maxAltitude_ == 0 || fix.altitude > maxAltitude_) maxAltitude_ = fix.altitude;

    const double now = platform::now();
    // Time since the start less the finished pauses. Started at 100 s, now 700 s with 60 s paused
    // gives 540 s; over 1800 m the average pace is then 540 / 1800 * 1000 = 300 s per kilometre.
    const double costTime = now - record.time.value_or(0) - pauseDuration_;
    record.costTime = costTime;
    double distance = 0;
    if (lastLoc_) {
        distance = record.distance.value_or(0);
        if (!isUserResume_) distance += step;
    }
    record.distance = distance;
    record.avgPace = distance == 0 ? 0.0 : costTime / distance * 1000;
    record.avgSpeed = costTime == 0 ? 0.0 : distance / costTime;
    record.caloric =
        sportType_ == kRide ? ZVTools::calorieWithCycleDistance(distance) : ZVTools::calorieWithDistance(distance);

    auto point = std::make_shared<ZvRunPoint>();
    point->constructByCLLocation(&fix);
    point->constructRecordId(record.localRunnerID, currentUserId(), record.locationSdk);
    point->resumePoint = isUserResume_ ? 1.0 : 0.0;
    // Cleared only after the gap, the distance and the resume mark have used it, so that just one
    // fix after a resume counts as the bridge.
    isUserResume_ = false;

    const double raw = lastLoc_ ? MSUtil::getSpeedByLoc(*lastLoc_, fix) : 0;
    speedArr_.push_back(raw);
    const double smoothed = MSUtil::getAvgSpeed(speedArr_);
    point->speed = smoothed;
    // The smoothed value replaces the raw one, so later averages build on speeds that are already
    // smoothed.
    speedArr_.back() = smoothed;

    runPointArr_.push_back(point);
    // Strictly more than the next whole kilometre: with two milestones stored, 3000 m adds none
    // and 3004 m adds the third. One fix adds at most one milestone.
    if (distance / 1000 > static_cast<double>(mileStoneArr_.size() + 1)) mileStoneArr_.push_back(milestoneAt(*point));
    // The record row after this fix, then its point row.
    if (writer_) writer_->write(record, point);

    currentSpeed_ = smoothed;
    lastLoc_ = fix;
    lastLocTime_ = now;
    // Posted last, so observers that read the recorder see the speed, position and track of this
    // fix.
    platform::NotificationCenter::defaultCenter().post(NTF_MGR_RUN_LOCATION_UPDATE);
}
