// The record screen's track: the detail text, the stored points cut to the
// record's window, or the server's copy (then stored for the next opening).
#include <nlohmann/json.hpp>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/queued_task.h"
#include "platform/runtime/run_loop.h"
#include "records/review/zv_record_review.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "records/stats/zv_record_statistics.h"

namespace {

// A JSON array from a detail text; empty for anything else.
Json trackLoadingArray(const std::string& text) {
    Json list = platform::parseJson(text);
    return list.is_array() ? list : Json::array();
}

}  // namespace

ZvRunPointList ZVRideRunRecordViewController::pointsInRecordWindow(ZvRunPointList points, const ZVRunModel& record,
                                                                   const std::optional<double>& pausedTime) {
    const double start = record.time.value_or(0);
    size_t first = 0;
    while (points.size() - first > 1 && points[first]->time.value_or(0) < start) ++first;
    points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(first));
    // A paused record's last point lies its paused time after start + cost
    // time; without that time the window ends at the record's last point.
    if (pausedTime) {
        const double end = start + record.costTime.value_or(0) + std::max(0.0, *pausedTime);
        while (!points.empty() && points.back()->time.value_or(0) > end) points.pop_back();
    }
    return points;
}

void ZVRideRunRecordViewController::handOverDetailList(const Json& list) {
    if (!list.is_array() || list.empty()) return;
    ++trackHandOvers_;
    review->customPathArrayWithArray(list);
}

void ZVRideRunRecordViewController::afterTrackLoaded(bool uploadedAlready, const std::optional<ZvRunPointList>& points,
                                                     bool upload) {
    if (!uploadedAlready) {
        if (upload) updateRunnerModel(points);
    } else if (isLogin) {
        getUserGroupRunStatus();
    }
}

void ZVRideRunRecordViewController::getRunnerPathData() {
    if (!runnerModel || pathLoadingStarted_) return;
    pathLoadingStarted_ = true;
    auto& r = *runnerModel;
    if (r.detail && !r.detail->empty()) {
        handOverDetailList(trackLoadingArray(*r.detail));
        afterTrackLoaded(r.isUp, std::nullopt, true);
        return;
    }
    // The read runs on the database's queue, and so does building the
    // review's lists from the points and measuring them (statistics,
    // kilometres, the map's steps); the screen goes on meanwhile and takes
    // the track over as soon as it is measured.
    struct Loaded {
        bool read = false;                  // the read answered
        bool anyStored = false;             // with at least one point
        ZvRunPointList points;              // the record's window of them
        std::optional<std::string> detail;  // their upload text, for a record not uploaded
    };
    auto loaded = std::make_shared<Loaded>();
    const auto localId = r.localRunnerID;
    ZVRunModel window;
    window.time = r.time;
    window.costTime = r.costTime;
    window.distance = r.distance;
    const int slopeInterval = ZVRecordStatistics::slopePointInterval();
    const bool toUpload = !r.isUp;
    auto weak = weakAs<ZVRideRunRecordViewController>();
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [weak, loaded, localId, window, slopeInterval, toUpload, paused = pausedTime](MSDatabase* db) {
            auto stored = ZvRunPointTable::selectZvRunPointByRecordId(localId, db);
            loaded->read = stored.has_value();
            if (!stored || stored->empty()) return;
            loaded->anyStored = true;
            loaded->points = pointsInRecordWindow(std::move(*stored), window, paused);
            // The upload's point list is written meanwhile, off the main
            // thread too: tens of thousands of points for a long ride.
            std::optional<platform::QueuedTask<std::string>> detail;
            if (toUpload)
                detail.emplace(platform::GlobalQueue::high(),
                               [&points = loaded->points] { return uploadDetailOf(points); });
            auto track = std::make_shared<ZVRecordReview::MeasuredTrack>(ZVRecordReview::measureTrack(
                ZVRecordStatistics::trackOf(loaded->points), window.distance, window.time, slopeInterval));
            // The user waits for the track, not for the upload's text: the
            // screen takes it over now, the upload follows once the text is
            // written (the completion, posted after this).
            platform::RunLoop::main().post([weak, track] {
                auto self = weak.lock();
                if (!self || !self->runnerModel) return;
                ++self->trackHandOvers_;
                self->review->customPathArrayWithTrack(std::move(*track));
            });
            if (detail) loaded->detail = detail->get();
        },
        [weak, loaded] {
            auto self = weak.lock();
            if (!self || !self->runnerModel) return;
            auto& record = *self->runnerModel;
            // Not read at all counts as no points, except that an upload then
            // sends the detail text as it is.
            if (!loaded->anyStored) {
                if (record.isUp) {
                    ZVUserInstance::sportMgr()->getRunnerPathDataOfMid(
                        kRequestMid,
                        ZVDataSolver::getRunnerPathDataWithRunnerID(record.runnerID ? Json(*record.runnerID) : Json()));
                } else if (loaded->read) {
                    self->updateRunnerModel(ZvRunPointList{});
                } else {
                    self->updateRunnerModel(std::nullopt);
                }
                return;
            }
            if (!record.isUp && loaded->detail) {
                record.detail = std::move(loaded->detail);
                self->afterTrackLoaded(record.isUp, std::nullopt, true);
            } else {
                self->afterTrackLoaded(record.isUp, loaded->points, true);
            }
        });
}

void ZVRideRunRecordViewController::msGetRunnerPathDataFinished(const std::shared_ptr<MSBaseResult>& result) {
    if (result->mid == kRequestMid && runnerModel) {
        if (result->success) {
            handleRequestDic(result->data);
            Json list = Json::array();
            if (result->data.is_object()) {
                const auto it = result->data.find("detail");
                if (it != result->data.end() && it->is_string()) list = trackLoadingArray(it->get<std::string>());
                else if (it != result->data.end() && it->is_array()) list = *it;
            }
            if (!list.empty()) {
                handOverDetailList(list);
                const auto& r = *runnerModel;
                const auto localId = r.localRunnerID, userId = r.userID, sdk = r.locationSdk;
                ZVDB::sharedDb()->inAsyncMainDatabase([list, localId, userId, sdk](MSDatabase* db) {
                    for (const auto& dic : list) {
                        if (!dic.is_object()) continue;
                        ZvRunPoint point;
                        point.initWithDic(dic);
                        point.constructRecordId(localId, userId, sdk);
                        ZvRunPointTable::insertZvRunPoint(point, db);
                    }
                });
            }
            drawShareReward();
        }
    }
    endLoadingAnimation();
}
