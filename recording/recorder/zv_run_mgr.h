#pragma once
// The recorder of outdoor runs and rides: one per process (the user hub's
// runMgr). It owns the record being recorded, its 1 s clock, the in-memory
// track with smoothed speeds and kilometre milestones. The current map
// provider feeds it accepted fixes (NTF_MGR_MAP_LOCATION_UPDATE); every fix
// rewrites the record row and adds one track-point row, so a recording
// survives a crash and can be restored from what it left behind. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_point.h"
#include "platform/location/location.h"
#include "platform/runtime/json.h"
#include "recording/maps/zv_milestone_model.h"

namespace platform {
class Timer;
struct Notification;
}  // namespace platform
class MSDatabase;
class MSMTSDB;
class ZVFixWriter;

// Posted with no object once a start or restore has completed, then after
// every fix taken.
inline constexpr const char* NTF_MGR_RUN_LOCATION_UPDATE = "NTF_MGR_RUN_LOCATION_UPDATE";
// Posted with no object at every tick of the recorder's clock.
inline constexpr const char* NTF_MGR_RUN_TIME_UPDATE = "NTF_MGR_RUN_TIME_UPDATE";

// What the recorder asks of the hubs and the health export. The hubs wire
// these at start-up (main thread); a missing service is skipped: no user id
// reads -99.
struct ZVRunMgrServices {
    // The current user id of the app hub (-99 when there is none) and
    // whether one is stored.
    std::function<double()> userId;
    std::function<bool()> hasUserId;
    // Takes a report form for a server path ("/sport/report_running",
    // "/sport/report") in place of the recorder's data-access object, which
    // posts it to the API host when this is empty. The outcome is not needed.
    std::function<void(const std::string& path, const Json& form)> postReport;
    // Hands a kept record to the health store.
    std::function<void(const ZVRunModel& record)> saveHealthData;
};

class ZVRunMgr {
public:
    using Location = platform::location::Location;
    using MilestoneList = std::vector<std::shared_ptr<ZVMilestoneModel>>;

    static constexpr const char* kReportRunningPath = "/sport/report_running";
    static constexpr const char* kReportPath = "/sport/report";
    // Records shorter than this are deleted on stop.
    static constexpr double kMinimumDistance = 20.0;
    // Accuracy shown before the first fix.
    static constexpr double kUnknownAccuracy = 130.0;

    static void setServices(ZVRunMgrServices services);
    static const ZVRunMgrServices& services();

    ZVRunMgr();
    ~ZVRunMgr();
    ZVRunMgr(const ZVRunMgr&) = delete;
    ZVRunMgr& operator=(const ZVRunMgr&) = delete;

    // Starts a new record (runModel null) or restores an unfinished one. The
    // block runs on main once the recorder runs. Returns the recorder's
    // record as it stands now (the new record, not yet stored, or the given
    // one), or the record passed in when already running or starting, or the
    // kind is not recorded (only 0, 1 and 3 are).
    // A restore continues the stored track, speeds and kilometres; its clock
    // goes on from the record's stored cost time (the time the app was not
    // running counts as pause), and the stretch to the first new fix is
    // bridged like a resume.
    std::shared_ptr<ZVRunModel> startRecord(std::int64_t kind, std::shared_ptr<ZVRunModel> runModel,
                                            std::function<void()> block = nullptr);
    // Ends the recording: true when the record is kept, false when it was
    // shorter than the minimum and is deleted with its points; the block gets
    // the same value after the database work. A stop while the start's
    // database work runs drops the new record. Without a recording: false,
    // and the block is not called.
    bool stopRecord(std::function<void(bool)> block = nullptr);
    void pauseRecord();
    void resumeRecord();

    void reportRunning();
    void reportGpsLocateDuration();

    // One accepted fix: figures, point, milestone, storage, notification.
    void addRunPoint(const Location& location);
    void locationUpdate(const platform::Notification& notification);
    void timeUpdate(platform::Timer& timer);

    void msBind();
    void msUnBind();

    // The shared sport state at the start of a recording: the sport counts as
    // recording, the record is kept as the last local sport for crash
    // recovery, and the pending one-shot source is taken. Returns the new
    // record's run source (the pending tag or "normal").
    std::string markRecordingStarted(const Json& localRunnerId, const Json& sportKindId);
    // The sport no longer counts as recording.
    void markRecordingStopped();

    // The record crash resume continues (on the database's queue): the one
    // the last-recording note names while it is unfinished, else the newest
    // unfinished record of a recorded kind, so a crash before the note
    // reached the disk loses nothing. Null when there is none.
    static std::shared_ptr<ZVRunModel> findUnfinishedRecord(MSDatabase* db, const std::optional<Json>& note);

    // "baidu", "gaode", "google", "unknown".
    static std::string mapTypeStr(std::int64_t code);

    // ---- state read by the screens
    const std::shared_ptr<ZVRunModel>& runModel() const { return runModel_; }
    std::int64_t sportType() const { return sportType_; }
    bool isRunning() const { return isRunning_; }
    bool isLocating() const { return isLocating_; }
    bool isPause() const { return isPause_; }
    bool isUserResume() const { return isUserResume_; }
    bool isResume() const { return isResume_; }
    // True between an accepted start and its completion.
    bool isStarting() const { return pendingStart_ != nullptr; }
    std::int64_t secCount() const { return secCount_; }
    // The cost time the record holds if it is stopped now: since its start,
    // less the pauses (one under way included). A fix stores exactly this;
    // unlike the count of clock ticks it loses nothing at a pause.
    double recordedSeconds() const;
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    const std::optional<Location>& lastLoc() const { return lastLoc_; }
    const std::optional<double>& lastLocTime() const { return lastLocTime_; }
    const std::optional<double>& lastPauseTime() const { return lastPauseTime_; }
    double pauseDuration() const { return pauseDuration_; }
    double pauseDistance() const { return pauseDistance_; }
    const ZvRunPointList& runPointArr() const { return runPointArr_; }
    const std::vector<double>& speedArr() const { return speedArr_; }
    const MilestoneList& mileStoneArr() const { return mileStoneArr_; }
    double currentSpeed() const { return currentSpeed_; }
    double currentHAccuracy() const { return currentHAccuracy_; }
    double currentVAccuracy() const { return currentVAccuracy_; }
    double minAltitude() const { return minAltitude_; }
    double maxAltitude() const { return maxAltitude_; }
    // Track-point rows of the current (or last) record not yet in the
    // database: queued, or kept after a failed write (see ZVFixWriter).
    std::size_t unwrittenPoints() const;
    // True when the last write of the record's rows failed.
    bool storageFailing() const;

private:
    struct PendingStart;

    void resetForStart(std::int64_t kind, std::shared_ptr<ZVRunModel> runModel);
    void startNew(const std::shared_ptr<PendingStart>& pending);
    void startRestore(const std::shared_ptr<PendingStart>& pending);
    void rebuildFromStoredPoints(const ZvRunPointList& points);
    static void stepFastClockPast(const ZvRunPointList& points);
    void finishStart(const std::shared_ptr<PendingStart>& pending);
    void scheduleClock();
    void stopClock();
    std::shared_ptr<ZVMilestoneModel> milestoneAt(const ZvRunPoint& point) const;
    double currentUserId() const;
    static void sendReport(const char* path, const Json& form);

    std::shared_ptr<ZVRunModel> runModel_;
    std::int64_t sportType_ = 0;
    bool isRunning_ = false;
    bool isLocating_ = false;
    bool isPause_ = false;
    bool isUserResume_ = false;
    bool isResume_ = false;
    std::int64_t secCount_ = 0;
    std::shared_ptr<platform::Timer> timer_;
    std::optional<Location> lastLoc_;
    std::optional<double> lastLocTime_;
    std::optional<double> lastPauseTime_;
    double pauseDuration_ = 0;
    double pauseDistance_ = 0;
    ZvRunPointList runPointArr_;
    std::vector<double> speedArr_;
    MilestoneList mileStoneArr_;
    double currentSpeed_ = 0;
    double currentHAccuracy_ = kUnknownAccuracy;
    double currentVAccuracy_ = kUnknownAccuracy;
    double minAltitude_ = 0;
    double maxAltitude_ = 0;

    // The database of the current record, taken at its start, and the
    // writer of the per-fix rows.
    std::shared_ptr<MSMTSDB> db_;
    std::shared_ptr<ZVFixWriter> writer_;
    // The start whose database work is still pending (null otherwise).
    std::shared_ptr<PendingStart> pendingStart_;
    // Completions queued on the database check it: the recorder may be gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
