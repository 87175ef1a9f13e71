#include "recording/recorder/zv_run_mgr.h"

#include <cmath>

#include "api/dao/zv_run_nwdao.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/ms_mts_db.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_fix_writer.h"
#include "recording/recorder/zv_track_loss_mark.h"

namespace {

constexpr double kNoUserId = -99;
constexpr const char* kCrashSource = "crash";
constexpr const char* kCrashSuffix = "_crash";

ZVRunMgrServices& servicesSlot() {
    static ZVRunMgrServices s;
    return s;
}
template <class Member>
ZVHookProbe runMgrServiceHook(const char* name, Member member) {
    return ZVHookProbe(
        name, [member] { return static_cast<bool>(servicesSlot().*member); },
        [member] { servicesSlot().*member = nullptr; });
}
// postReport stays optional: without it the recorder posts through its own
// data-access object.
ZVHookProbe gRunMgrUserIdHook = runMgrServiceHook("ZVRunMgr.userId", &ZVRunMgrServices::userId);
ZVHookProbe gRunMgrHasUserIdHook = runMgrServiceHook("ZVRunMgr.hasUserId", &ZVRunMgrServices::hasUserId);
ZVHookProbe gRunMgrHealthHook = runMgrServiceHook("ZVRunMgr.saveHealthData", &ZVRunMgrServices::saveHealthData);

bool isRecordedKind(std::int64_t kind) { return kind == 0 || kind == 1 || kind == 3; }

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// What the start's database job finds: written by the job, read on main
// after it (or by later jobs). The jobs hold only this, never the caller's
// block, so nothing of the caller's is let go on the database's worker.
struct ZVRunMgrStartResult {
    std::optional<double> localId;
    ZvRunPointList points;
};

// One accepted start while its database work runs. The database job fills
// the new local id; a stop that comes first cancels the start.
struct ZVRunMgr::PendingStart {
    std::shared_ptr<ZVRunModel> record;
    std::function<void()> block;
    bool restore = false;
    double date = 0;
    bool cancelled = false;
    std::shared_ptr<ZVRunMgrStartResult> found = std::make_shared<ZVRunMgrStartResult>();
};

void ZVRunMgr::setServices(ZVRunMgrServices s) { servicesSlot() = std::move(s); }

const ZVRunMgrServices& ZVRunMgr::services() { return servicesSlot(); }

ZVRunMgr::ZVRunMgr() = default;

std::size_t ZVRunMgr::unwrittenPoints() const { return writer_ ? writer_->unwrittenPoints() : 0; }

bool ZVRunMgr::storageFailing() const { return writer_ && writer_->failing(); }

ZVRunMgr::~ZVRunMgr() {
    stopClock();
    msUnBind();
}

std::string ZVRunMgr::markRecordingStarted(const Json& localRunnerId, const Json& sportKindId) {
    auto tool = ZVSportTool::shareSportTool();
    tool->setIsSportRecording(true);
    ZVSportTool::saveLastSportLocalRunnerID(localRunnerId, sportKindId);
    if (!platform::UserDefaults::standard().synchronize()) MSLOG_ERROR("the last-recording note could not be written");
    return tool->takeRunSource();
}

void ZVRunMgr::markRecordingStopped() { ZVSportTool::shareSportTool()->setIsSportRecording(false); }

std::string ZVRunMgr::mapTypeStr(std::int64_t code) {
    switch (code) {
        case 0: return "baidu";
        case 1: return "gaode";
        case -1: return "google";
        default: return "unknown";
    }
}

double ZVRunMgr::currentUserId() const {
    const auto& s = services();
    return s.userId ? s.userId() : kNoUserId;
}

// ---- start

void ZVRunMgr::resetForStart(std::int64_t kind, std::shared_ptr<ZVRunModel> record) {
    stopClock();
    sportType_ = kind;
    runModel_ = std::move(record);
    mileStoneArr_.clear();
    runPointArr_.clear();
    speedArr_.clear();
    isPause_ = false;
    isUserResume_ = false;
    isResume_ = false;
    secCount_ = 0;
    lastLoc_.reset();
    lastLocTime_.reset();
    lastPauseTime_.reset();
    pauseDuration_ = 0;
    pauseDistance_ = 0;
    currentSpeed_ = 0;
    currentHAccuracy_ = currentVAccuracy_ = kUnknownAccuracy;
    minAltitude_ = maxAltitude_ = 0;
}

std::shared_ptr<ZVRunModel> ZVRunMgr::startRecord(std::int64_t kind, std::shared_ptr<ZVRunModel> record,
                                                  std::function<void()> block) {
    // A second start while one runs (or is being set up) changes nothing.
    if (isRunning_ || pendingStart_) return record;
    resetForStart(kind, record);
    if (!isRecordedKind(kind)) return record;

    auto pending = std::make_shared<PendingStart>();
    pending->block = std::move(block);
    pending->restore = record != nullptr;
    pending->date = platform::now();
    db_ = ZVDB::sharedDb();
    writer_ = std::make_shared<ZVFixWriter>(db_);
    pendingStart_ = pending;
    if (pending->restore) {
        pending->record = record;
        startRestore(pending);
    } else {
        startNew(pending);
    }
    return runModel_;
}

void ZVRunMgr::startNew(const std::shared_ptr<PendingStart>& pending) {
    isResume_ = false;
    auto record = std::make_shared<ZVRunModel>();
    record->distance = static_cast<double>(0.0f);
    record->caloric = 0.0;
    record->kindID = static_cast<double>(sportType_);
    record->time = std::floor(pending->date);
    record->userID = currentUserId();
    record->status = 0.0;
    record->audioID = 0.0;
    record->locationSdk = static_cast<double>(MapManager::mapTypeForNewRecord());
    record->runSource = ZVSportTool::shareSportTool()->takeRunSource();
    record->localStatus = 0.0;
    runModel_ = record;
    pending->record = record;
    secCount_ = 0;

    std::weak_ptr<char> alive = alive_;
    db_->inAsyncMainDatabase(
        [found = pending->found, snapshot = *record](MSDatabase* db) mutable {
            auto id = ZVDBTable::localSportIDForNewSportDb(db);
            if (!id) {
                // The counter row may be missing in an old file.
                ZVDBTable::ensureCounterRow(db);
                id = ZVDBTable::localSportIDForNewSportDb(db);
            }
            if (!id) return;
            snapshot.localRunnerID = snapshot.runnerID = static_cast<double>(*id);
            if (ZVDBTable::insertDistanceRecordToDataBase(db, snapshot)) found->localId = snapshot.localRunnerID;
        },
        [this, alive, pending] {
            if (alive.expired() || pending->cancelled) return;
            if (!pending->found->localId) {
                MSLOG_ERROR("the new record could not be stored; recording not started");
                pendingStart_.reset();
                return;
            }
            pending->record->localRunnerID = pending->record->runnerID = pending->found->localId;
            finishStart(pending);
        });
}

void ZVRunMgr::startRestore(const std::shared_ptr<PendingStart>& pending) {
    isResume_ = true;
    std::weak_ptr<char> alive = alive_;
    const auto localId = pending->record->localRunnerID;
    db_->inAsyncMainDatabase(
        [found = pending->found, localId](MSDatabase* db) {
            if (auto points = ZvRunPointTable::selectZvRunPointByRecordId(localId, db))
                found->points = std::move(*points);
        },
        [this, alive, pending] {
            if (alive.expired() || pending->cancelled) return;
            auto& record = *pending->record;
            stepFastClockPast(pending->found->points);
            pending->date = std::max(pending->date, platform::now());
            rebuildFromStoredPoints(pending->found->points);
            pending->found->points.clear();

            auto tool = ZVSportTool::shareSportTool();
            if (tool->runSource) record.runSource = tool->runSource;
            // The clock goes on from the time already recorded: the time the
            // app was not running and the earlier pauses count as pause.
            const double recorded = std::max(0.0, record.costTime.value_or(0));
            const double span = pending->date - std::trunc(record.time.value_or(pending->date));
            pauseDuration_ = std::max(0.0, span - recorded);
            secCount_ = static_cast<std::int64_t>(std::min(recorded, std::max(span, 0.0)));
            finishStart(pending);
        });
}

void ZVRunMgr::stepFastClockPast(const ZvRunPointList& points) {
    // A process killed on the headless device's fast clock may not have
    // written its clock's last moments down, so it boots behind its own
    // stored track: the clock steps past the last point, and new fixes
    // follow the stored ones. A real clock is never moved.
    auto manual = std::dynamic_pointer_cast<platform::ManualClock>(platform::currentClock());
    if (!manual || points.empty()) return;
    const double last = points.back()->time.value_or(0);
    if (last >= manual->now()) {
        MSLOG_WARNING("the clock stood %.0f s behind the stored track; stepped past it", last - manual->now());
        manual->set(std::floor(last) + 1);
    }
}

void ZVRunMgr::rebuildFromStoredPoints(const ZvRunPointList& points) {
    if (points.empty()) return;
    runPointArr_.insert(runPointArr_.end(), points.begin(), points.end());
    lastLoc_ = MapManager::constructLoc(*points.back());
    speedArr_.reserve(points.size());
    double running = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = *points[i];
        speedArr_.push_back(p.speed.value_or(0));
        if (i == 0) continue;
        running += MapManager::constructLoc(*points[i - 1]).distanceFrom(MapManager::constructLoc(p));
        if (running / 1000 > static_cast<double>(mileStoneArr_.size() + 1)) mileStoneArr_.push_back(milestoneAt(p));
    }
    // The stretch from the last stored point to the first new fix was not
    // watched: it is bridged like a resume, not counted as distance.
    isUserResume_ = true;
}

void ZVRunMgr::finishStart(const std::shared_ptr<PendingStart>& pending) {
    pendingStart_.reset();
    isLocating_ = isRunning_ = true;
    scheduleClock();
    msBind();
    auto tool = ZVSportTool::shareSportTool();
    if (!pending->restore) {
        ZVSportTool::saveLastSportLocalRunnerID(Json(static_cast<std::int64_t>(*runModel_->localRunnerID)),
                                                Json(static_cast<std::int64_t>(runModel_->kindID.value_or(0))));
        // On disk before anyone hears of the start: a crash a moment later
        // must still find the record.
        if (!platform::UserDefaults::standard().synchronize())
            MSLOG_ERROR("the last-recording note could not be written");
    }
    // Also switches the home-screen quick actions to the recording item.
    tool->setIsSportRecording(true);
    platform::NotificationCenter::defaultCenter().post(NTF_MGR_RUN_LOCATION_UPDATE);
    if (pending->block) pending->block();
}

// ---- clock, pause, resume

void ZVRunMgr::scheduleClock() {
    stopClock();
    std::weak_ptr<char> alive = alive_;
    timer_ = platform::Timer::scheduled(
        1.0, true,
        [this, alive](platform::Timer& t) {
            if (!alive.expired()) timeUpdate(t);
        },
        platform::RunLoopMode::Default);
}

void ZVRunMgr::stopClock() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void ZVRunMgr::timeUpdate(platform::Timer&) {
    ++secCount_;
    platform::NotificationCenter::defaultCenter().post(NTF_MGR_RUN_TIME_UPDATE);
}

double ZVRunMgr::recordedSeconds() const {
    if (!runModel_) return 0;
    if (!isRunning_ || !runModel_->time) return runModel_->costTime.value_or(0);
    const double until = isPause_ && lastPauseTime_ ? *lastPauseTime_ : platform::now();
    return std::max(0.0, until - *runModel_->time - pauseDuration_);
}

void ZVRunMgr::pauseRecord() {
    if (isPause_) return;
    isPause_ = true;
    stopClock();
    lastPauseTime_ = platform::now();
}

void ZVRunMgr::resumeRecord() {
    if (!isPause_) return;
    isPause_ = false;
    isUserResume_ = true;
    if (runModel_ && lastPauseTime_) pauseDuration_ += platform::now() - *lastPauseTime_;
    scheduleClock();
}

// ---- fixes

void ZVRunMgr::msBind() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.removeObserver(this);
    centre.addObserver(this, NTF_MGR_MAP_LOCATION_UPDATE,
                       [this](const platform::Notification& n) { locationUpdate(n); });
}

void ZVRunMgr::msUnBind() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVRunMgr::locationUpdate(const platform::Notification& n) {
    const Location* fix = n.valueAs<Location>();
    if (!fix) return;
    // A fix that re-anchored the road after a jump no user could make: the
    // jump is bridged like a resume, not counted as distance.
    if (runModel_ && lastLoc_ && n.userInfo.is_object() && n.userInfo.value(kMapLocationReanchoredKey, false)) {
        MSLOG_WARNING("the road re-anchored %.0f m away; the jump is not counted", lastLoc_->distanceFrom(*fix));
        isUserResume_ = true;
    }
    addRunPoint(*fix);
}

// ---- stop

bool ZVRunMgr::stopRecord(std::function<void(bool)> block) {
    if (!runModel_ || (!isRunning_ && !pendingStart_)) {
        MSLOG_WARNING("stop without a recording");
        return false;
    }
    auto record = runModel_;
    auto pending = std::move(pendingStart_);
    if (pending) pending->cancelled = true;

    if (isResume_) {
        const std::string source = record->runSource.value_or("");
        if (source.empty()) {
            record->runSource = std::string(kCrashSource);
        } else if (!endsWith(source, kCrashSuffix)) {
            record->runSource = source + kCrashSuffix;
        }
    }
    stopClock();
    msUnBind();
    isLocating_ = isRunning_ = isResume_ = isUserResume_ = isPause_ = false;
    lastPauseTime_.reset();
    lastLocTime_.reset();
    lastLoc_.reset();
    runPointArr_.clear();
    // Also puts the four home-screen quick actions back.
    ZVSportTool::shareSportTool()->setIsSportRecording(false);
    record->localStatus = 1.0;

    auto db = db_ ? db_ : ZVDB::sharedDb();
    // Rows kept after a failed write go out (again) before the last update.
    if (writer_) writer_->retry();
    if (record->distance.value_or(0) < kMinimumDistance) {
        // A start still pending hands its new id to this job through `pending`.
        auto id = record->localRunnerID;
        std::shared_ptr<ZVRunMgrStartResult> found = pending ? pending->found : nullptr;
        db->inAsyncMainDatabase(
            [id, found](MSDatabase* c) {
                auto localId = id ? id : (found ? found->localId : std::nullopt);
                if (localId && ZVDBTable::deleteRunnerFromDataBaseForLocalRunnerID(c, localId))
                    ZVTrackLossMark::remove(c->databasePath(), *localId);
            },
            [id, found, block = std::move(block)] {
                auto localId = id ? id : (found ? found->localId : std::nullopt);
                MSLOG_INFO("localrunnerid: %@", localId ? Json(*localId) : Json());
                if (block) block(false);
            });
        return false;
    }
    auto stored = std::make_shared<bool>(false);
    std::weak_ptr<ZVFixWriter> writer = writer_;
    auto lacksPoints = std::make_shared<bool>(false);
    db->inAsyncMainDatabase(
        [snapshot = *record, stored, writer, lacksPoints](MSDatabase* c) mutable {
            // Points the database refused die with the process: the row says
            // so, and no upload takes the record for a whole ride. So does a
            // resumed record whose earlier process died with rows kept (its
            // loss mark is up).
            const auto w = writer.lock();
            if (w && w->keptPoints() > 0) snapshot.localStatus = ZVRunModel::kLocalStatusLacksPoints;
            *stored = ZVTrackLossMark::storeClosed(c, snapshot);
            *lacksPoints = snapshot.localStatus == ZVRunModel::kLocalStatusLacksPoints;
        },
        [record, stored, writer, lacksPoints, block = std::move(block)] {
            // The writer's last try ran before this job; its outcome is in.
            const auto w = writer.lock();
            const std::size_t unwritten = w ? w->unwrittenPoints() : 0;
            if (*lacksPoints) record->localStatus = ZVRunModel::kLocalStatusLacksPoints;
            const Json id(static_cast<std::int64_t>(record->localRunnerID.value_or(0)));
            if (!*stored) MSLOG_ERROR("the finished record %@ could not be stored", id);
            if (unwritten > 0)
                MSLOG_ERROR("the finished record %@ lacks %@ track points the database refused", id,
                            Json(static_cast<std::int64_t>(unwritten)));
            if (!*stored || unwritten > 0) {
                platform::NotificationCenter::defaultCenter().post(
                    NTF_MGR_RUN_STORAGE_FAILED, {}, Json{{"record", !*stored}, {"unwritten", unwritten}});
            }
            const auto& s = services();
            if (platform::Device::current().systemVersionNumber() >= 8.0 && s.saveHealthData) s.saveHealthData(*record);
            if (block) block(true);
        });
    return true;
}

// ---- crash resume

std::shared_ptr<ZVRunModel> ZVRunMgr::findUnfinishedRecord(MSDatabase* db, const std::optional<Json>& note) {
    if (!db) return nullptr;
    auto unfinished = [](const std::shared_ptr<ZVRunModel>& r) {
        return r && r->localStatus.value_or(-1) == 0 &&
               isRecordedKind(static_cast<std::int64_t>(r->kindID.value_or(0)));
    };
    if (note && note->is_object()) {
        const auto id = note->find(ZVSportTool::kLastLocalRunnerIdKey);
        if (id != note->end() && id->is_number()) {
            auto r = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, id->get<double>());
            if (unfinished(r)) return r;
        }
    }
    // No note (the process died before it reached the disk) or a stale one:
    // the newest unfinished record of a recorded kind.
    auto rows = db->executeQuery(
        "SELECT LocalRunnerID FROM RunnerTable WHERE local_status = 0 AND KindID IN (0, 1, 3) "
        "ORDER BY Time DESC, LocalRunnerID ASC LIMIT 1");
    if (!rows.next()) return nullptr;
    const double id = rows.doubleForColumnIndex(0);
    rows.close();
    auto r = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, id);
    return unfinished(r) ? r : nullptr;
}

// ---- reports

void ZVRunMgr::sendReport(const char* path, const Json& form) {
    const auto& s = services();
    if (s.postReport) {
        s.postReport(path, form);
    } else if (std::string(path) == kReportRunningPath) {
        // Neither answer nor failure matters: both are dropped silently.
        ZVRunNWDAO::reportRunning(form, nullptr, nullptr);
    } else {
        ZVRunNWDAO::reportLocateDuration(form, nullptr, nullptr);
    }
}

void ZVRunMgr::reportRunning() {
    const auto& s = services();
    if (!s.hasUserId || !s.hasUserId()) return;
    sendReport(kReportRunningPath, ZVDataSolver::reportRunningWithUserID(Json(currentUserId()), Json(sportType_)));
}

void ZVRunMgr::reportGpsLocateDuration() {
    const Json sdk = mapTypeStr(runModel_ ? static_cast<std::int64_t>(runModel_->locationSdk.value_or(99)) : 99);
    sendReport(kReportPath,
               ZVDataSolver::reportWithUserId(UserModel::shareUserModel()->userID, "gpstime", secCount_, "data", sdk));
}
