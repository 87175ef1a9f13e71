#include "recording/recorder/track_recording.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <thread>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/location/location_manager.h"
#include "platform/location/track_replay.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/speech/speech_synthesizer.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_fix_writer.h"
#include "recording/recorder/zv_recording_follower.h"
#include "recording/recorder/zv_run_mgr.h"

namespace {

namespace pl = platform::location;

// Real seconds the database may take to answer.
constexpr double kDatabaseWait = 30;
// Longer than this without a fix, a track's time has jumped (a receiver's
// clock, two days joined in one file): longer than any pause of a workout.
constexpr double kClockJumpSeconds = 6 * 3600;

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

std::string trackFilePath(const std::string& pathOrSample) {
    if (pathOrSample.find('/') != std::string::npos) return pathOrSample;
    const std::string sample = pl::sampleTrackPath(pathOrSample);
    std::error_code ec;
    if (pathOrSample.find('.') == std::string::npos && !std::filesystem::exists(sample, ec)) return sample + ".gpx";
    return sample;
}

TrackRecordingResult recordTrackFile(const TrackRecordingOptions& options) {
    TrackRecordingResult result;
    const auto realStart = std::chrono::steady_clock::now();
    auto& loop = platform::RunLoop::main();

    std::unique_ptr<pl::TrackReplay> replay;
    if (!options.track.empty()) {
        result.trackPath = trackFilePath(options.track);
        replay = pl::TrackReplay::fromFile(result.trackPath, {}, &result.error);
        if (!replay) return result;
        if (replay->track().fixes.empty()) {
            result.error = result.trackPath + ": the track holds no fixes";
            return result;
        }
    } else if (!options.resume) {
        result.error = "no track to record";
        return result;
    }

    auto db = ZVDB::sharedDb();
    std::shared_ptr<ZVRunModel> unfinished;
    if (options.resume) {
        // A clock behind the stored track is stepped past it by the recorder.
        db->inSyncMainDatabase(
            [&](MSDatabase* c) { unfinished = ZVRunMgr::findUnfinishedRecord(c, ZVSportTool::getLastLocalSport()); });
        if (!unfinished) {
            result.error = "no unfinished record to resume";
            return result;
        }
    }

    auto recorder = options.recorder ? options.recorder : std::make_shared<ZVRunMgr>();
    ZVRecordingFollower follower(recorder);
    follower.setVoiceOverride(options.voice);
    const size_t spokenBefore = platform::speech::SpeechSynthesizer::spokenHistory().size();

    // The recording screen: its provider, then the recorder.
    const std::int64_t kind = unfinished ? static_cast<std::int64_t>(unfinished->kindID.value_or(0)) : options.kind;
    auto map = MapManager::initWithMapType(unfinished ? static_cast<int>(unfinished->locationSdk.value_or(99))
                                                      : MapManager::mapTypeForNewRecord());
    if (!map) {
        result.error = "no map provider for the current map choice";
        return result;
    }
    map->setSportKind(kind);
    map->initMapViewWithFrame(platform::Rect::make(0, 0, 320, 400), MapManager::kUseRecording);
    map->start();
    bool started = false;
    MSDatabase::clearLastFailureCode();
    recorder->startRecord(kind, unfinished, [&] { started = true; });
    // A start the recorder gives up on (its record cannot be stored) ends the wait at once.
    loop.runUntil([&] { return started || !recorder->isStarting(); }, kDatabaseWait);
    if (!started) {
        // The storage's own reason when it gave one, not only that it failed.
        const std::string why = storageErrorName(MSDatabase::lastFailureCode());
        result.error = recorder->isStarting() ? "the recording did not start in time"
                       : why.empty()          ? "the recorder refused the start (kind " + std::to_string(kind) + ")"
                                              : "the new record could not be stored: " + why;
        return result;
    }
    result.pointsRestored = recorder->runPointArr().size();
    // The screen shows the restored track and its provider keeps it.
    if (unfinished) map->drawLocations(recorder->runPointArr(), true);
    follower.screenOpened();

    // Points the recorder takes from here on, and storage failures.
    const int observer = 0;
    bool recordRowFailed = false;
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.addObserver(&observer, NTF_MGR_RUN_LOCATION_UPDATE, [&](const platform::Notification&) {
        const size_t taken = recorder->runPointArr().size() - result.pointsRestored;
        if (options.onPoint && taken > 0) options.onPoint(taken);
    });
    centre.addObserver(&observer, NTF_MGR_RUN_STORAGE_FAILED, [&](const platform::Notification& n) {
        if (n.userInfo.is_object() && n.userInfo.value("record", false)) recordRowFailed = true;
    });

    recorder->reportRunning();
    map->enableLocation();
    loop.runUntilIdle();

    const double clockStart = platform::now();
    if (replay) {
        replay->start();
        // From one due fix to the next: timers due in between (the
        // recorder's clock) fire in order, and a long gap in the track is
        // one step, not one loop per second.
        while (!replay->isFinished() && replay->isRunning()) {
            const double due = replay->dueTime(replay->nextIndex());
            const double step = std::max(0.0, due - platform::now());
            auto& clock = platform::clock();
            if (step > kClockJumpSeconds && clock.isManual()) {
                // A silence this long in a track is its clock jumping, not
                // time passing second by second: the device's clock is set
                // forward to the next fix, and the timers that fell due fire
                // once, as a run loop's timers do after the clock moved.
                static_cast<platform::ManualClock&>(clock).set(due);
                loop.runUntilIdle();
                continue;
            }
            loop.advance(step);
            if (options.speedup > 0 && step > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(step / options.speedup));
        }
        // The last prompt finishes speaking.
        loop.advance(10);
    }

    map->disableLocation();
    map->end();
    bool stopped = false;
    result.kept = recorder->stopRecord([&](bool) { stopped = true; });
    loop.runUntil([&] { return stopped; }, kDatabaseWait);
    follower.screenLeftAfterEnd();
    result.trackSeconds = platform::now() - clockStart;
    // Every row the recorder handed in has been tried.
    db->waitIdle();
    loop.runUntilIdle();
    centre.removeObserver(&observer);

    // What the database holds now.
    const auto record = recorder->runModel();
    db->inSyncMainDatabase([&](MSDatabase* c) {
        result.record = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(c, record->localRunnerID);
        if (auto points = ZvRunPointTable::selectZvRunPointByRecordId(record->localRunnerID, c))
            result.pointsStored = points->size();
    });
    if (!result.record) result.record = record->copy();  // deleted as too short
    result.databasePath = db->dbPath();
    result.fixesDelivered = replay ? replay->delivered() : 0;
    result.milestones = recorder->mileStoneArr().size();
    result.minAltitude = recorder->minAltitude();
    result.maxAltitude = recorder->maxAltitude();
    result.pointsUnwritten = result.kept ? recorder->unwrittenPoints() : 0;
    const auto spoken = platform::speech::SpeechSynthesizer::spokenHistory();
    for (size_t i = spokenBefore; i < spoken.size(); ++i) result.prompts.push_back(spoken[i].text);
    result.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    // Nothing counts as recorded that is not in the database.
    if (result.pointsUnwritten > 0 || (result.kept && recordRowFailed)) {
        const std::string why = storageErrorName(MSDatabase::lastFailureCode());
        result.error = std::to_string(result.pointsUnwritten) + " track points" +
                       (recordRowFailed ? " and the finished record" : "") + " could not be stored" +
                       (why.empty() ? "" : ": " + why);
        return result;
    }
    result.ok = true;
    return result;
}

Json TrackRecordingResult::toJson() const {
    Json j = Json::object();
    j["ok"] = ok;
    if (!ok) {
        j["error"] = error;
        if (record) {
            j["points"] = pointsStored;
            j["points_unwritten"] = pointsUnwritten;
        }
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
    j["points_restored"] = pointsRestored;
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
        << ", zv_run_point record_id=" << static_cast<long long>(r.localRunnerID.value_or(0)) << " in " << databasePath
        << "\n";
}
