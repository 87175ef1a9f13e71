#include "recording/recorder/track_recording.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <thread>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/location/location_manager.h"
#include "platform/location/track_replay.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/speech/speech_synthesizer.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_recording_follower.h"
#include "recording/recorder/zv_run_mgr.h"

namespace {

namespace pl = platform::location;

// Real seconds the database may take to answer.
constexpr double kDatabaseWait = 30;

std::string formatClock(double seconds) {
    const long s = std::lround(seconds);
    char buf[32];
    if (s >= 3600) {
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, (s % 3600) / 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
    }
    return buf;
}

std::string formatPace(double secondsPerKm) {
    const long s = std::lround(secondsPerKm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld'%02ld\"", s / 60, s % 60);
    return buf;
}

}  // namespace

TrackRecordingResult recordTrackFile(const TrackRecordingOptions& options) {
    TrackRecordingResult result;
    const auto realStart = std::chrono::steady_clock::now();
    auto& loop = platform::RunLoop::main();

    result.trackPath = options.track.find('/') == std::string::npos ? pl::sampleTrackPath(options.track)
                                                                    : options.track;
    auto replay = pl::TrackReplay::fromFile(result.trackPath, {}, &result.error);
    if (!replay) return result;
    if (replay->track().fixes.empty()) {
        result.error = result.trackPath + ": the track holds no fixes";
        return result;
    }

    if (options.voice) platform::UserDefaults::standard().setBool(ZVRecordingFollower::kVoiceOnKey, true);
    auto recorder = options.recorder ? options.recorder : std::make_shared<ZVRunMgr>();
    ZVRecordingFollower follower(recorder);
    const size_t spokenBefore = platform::speech::SpeechSynthesizer::spokenHistory().size();

    // The recording screen: its provider, then the recorder.
    auto map = MapManager::initWithMapType(MapManager::mapTypeForNewRecord());
    if (!map) {
        result.error = "no map provider for the current map choice";
        return result;
    }
    map->initMapViewWithFrame(platform::Rect::make(0, 0, 320, 400), MapManager::kUseRecording);
    map->start();
    follower.screenOpened();
    bool started = false;
    recorder->startRecord(options.kind, nullptr, [&] { started = true; });
    if (!loop.runUntil([&] { return started; }, kDatabaseWait)) {
        result.error = recorder->isStarting() ? "the recording did not start in time"
                                              : "the recorder refused the start (kind " +
                                                    std::to_string(options.kind) + ")";
        return result;
    }
    recorder->reportRunning();
    map->enableLocation();
    loop.runUntilIdle();

    const double clockStart = platform::now();
    replay->start();
    while (!replay->isFinished()) {
        loop.advance(1);
        if (options.speedup > 0) std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / options.speedup));
    }
    // The last prompt finishes speaking.
    loop.advance(10);

    map->disableLocation();
    map->end();
    bool stopped = false;
    result.kept = recorder->stopRecord([&](bool) { stopped = true; });
    loop.runUntil([&] { return stopped; }, kDatabaseWait);
    follower.screenLeftAfterEnd();
    result.trackSeconds = platform::now() - clockStart;

    // What the database holds now.
    const auto record = recorder->runModel();
    auto db = ZVDB::sharedDb();
    db->inSyncMainDatabase([&](MSDatabase* c) {
        result.record = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(c, record->localRunnerID);
        if (auto points = ZvRunPointTable::selectZvRunPointByRecordId(record->localRunnerID, c))
            result.pointsStored = points->size();
    });
    if (!result.record) result.record = record->copy();  // deleted as too short
    result.databasePath = db->dbPath();
    result.fixesDelivered = replay->delivered();
    result.milestones = recorder->mileStoneArr().size();
    result.minAltitude = recorder->minAltitude();
    result.maxAltitude = recorder->maxAltitude();
    const auto spoken = platform::speech::SpeechSynthesizer::spokenHistory();
    for (size_t i = spokenBefore; i < spoken.size(); ++i) result.prompts.push_back(spoken[i].text);
    result.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    result.ok = true;
    return result;
}

Json TrackRecordingResult::toJson() const {
    Json j = Json::object();
    j["ok"] = ok;
    if (!ok) {
        j["error"] = error;
        return j;
    }
    const ZVRunModel& r = *record;
    j["track"] = trackPath;
    j["local_id"] = r.localRunnerID ? Json(static_cast<std::int64_t>(*r.localRunnerID)) : Json();
    j["kind"] = static_cast<std::int64_t>(r.kindID.value_or(0));
    j["kept"] = kept;
    j["start_time"] = static_cast<std::int64_t>(r.time.value_or(0));
    j["distance_m"] = r.distance.value_or(0);
    j["cost_time_s"] = r.costTime.value_or(0);
    j["avg_pace_s_per_km"] = r.avgPace.value_or(0);
    j["avg_speed_m_s"] = r.avgSpeed.value_or(0);
    j["calories"] = r.caloric.value_or(0);
    j["min_altitude_m"] = minAltitude;
    j["max_altitude_m"] = maxAltitude;
    j["location_sdk"] = ZVRunMgr::mapTypeStr(static_cast<std::int64_t>(r.locationSdk.value_or(99)));
    j["run_source"] = r.runSource.value_or("");
    j["local_status"] = static_cast<std::int64_t>(r.localStatus.value_or(0));
    j["fixes"] = fixesDelivered;
    j["points"] = pointsStored;
    j["milestones"] = milestones;
    j["prompts"] = prompts;
    j["database"] = databasePath;
    j["track_seconds"] = trackSeconds;
    j["real_seconds"] = realSeconds;
    return j;
}

void TrackRecordingResult::print(std::ostream& out, const std::string& indent) const {
    if (!ok) {
        out << indent << "recording failed: " << error << "\n";
        return;
    }
    const ZVRunModel& r = *record;
    char line[256];
    std::snprintf(line, sizeof line, "%.1f m in %s, pace %s /km, %.2f m/s, %.1f kcal", r.distance.value_or(0),
                  formatClock(r.costTime.value_or(0)).c_str(), formatPace(r.avgPace.value_or(0)).c_str(),
                  r.avgSpeed.value_or(0), r.caloric.value_or(0));
    out << indent << "record " << static_cast<long long>(r.localRunnerID.value_or(0)) << ": " << line
        << (kept ? "" : " (too short: deleted)") << "\n";
    std::snprintf(line, sizeof line, "altitude %.1f to %.1f m (climb %.1f m)", minAltitude, maxAltitude,
                  maxAltitude - minAltitude);
    out << indent << line << "; " << milestones << " kilometre milestones\n";
    out << indent << "fixes from the GPS: " << fixesDelivered << ", track points stored: " << pointsStored << "\n";
    for (size_t i = 0; i < prompts.size(); ++i) out << indent << "spoken " << (i + 1) << ": " << prompts[i] << "\n";
    out << indent << "rows: RunnerTable LocalRunnerID=" << static_cast<long long>(r.localRunnerID.value_or(0))
        << ", zv_run_point record_id=" << static_cast<long long>(r.localRunnerID.value_or(0)) << " in "
        << databasePath << "\n";
}
