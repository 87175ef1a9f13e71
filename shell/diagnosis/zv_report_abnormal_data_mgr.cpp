/*
 * Runs a diagnosis upload as a chain of steps driven by notifications. report() fixes the user id,
 * then uploadLog() and uploadDataBase() each build an archive and pass it to the sport manager
 * through upload(). The answer comes back to msUploadFileFinished(), which either starts the
 * second step or ends the run. step_ and isReporting_ decide which answers count, and
 * logsAccepted_ carries the first outcome over to the final verdict. A started run ends in
 * finish(), which frees the manager for the next one.
 */
#include "shell/diagnosis/zv_report_abnormal_data_mgr.h"

#include <sqlite3.h>

#include <vector>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "shell/diagnosis/zv_zip_archive.h"

namespace {

constexpr const char* kUploadFileNotification = "NTF_HTTP_UPLOAD_FILE";
constexpr const char* kUploadPartName = "log_file";
const char* const kDataBaseFiles[] = {"ZVDB22.db", "band_db_12.db", "Zv_Pedometer_Db.db"};

// Holds a pointer rather than the object itself, so resetForTesting() can drop the instance and
// the next shareMgr() builds a new one.
std::shared_ptr<ZVReportAbnormalDataMgr>& diagnosisShared() {
    static std::shared_ptr<ZVReportAbnormalDataMgr> mgr;
    return mgr;
}

// The database is kept in write-ahead mode: fold what the log holds into the
// main file first, so the archived copy has the recent rows. Passive: it
// never waits for the app's own connections.
void checkpointDataBase(const std::string& path) {
    // Opened without the create flag, so a file that vanished after the caller's existence check
    // is not made anew as an empty database.
    sqlite3* db = nullptr;
    // A connection takes up the write-ahead log only once it read the schema.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // The result is not looked at: if part of the log cannot be folded in now, the run goes on
        // with the main file as it stands.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    // SQLite can hand back a handle even when opening failed, and closing null does nothing, so
    // this call fits both outcomes.
    sqlite3_close(db);
}

// The kit's success also covers a page that was not the server's JSON; only
// an answer with code 0 means the server kept the file.
bool acceptedByServer(const MSBaseResult& result) {
    if (!result.success || !result.data.is_object()) return false;
    auto code = result.data.find("code");
    // The type is tested before the value is read: {"code": 0} is accepted, while {"code": "0"},
    // {"code": 5} and an object without a code are not.
    return code != result.data.end() && code->is_number_integer() && code->get<long long>() == 0;
}

// Outcomes after which the second upload cannot do better.
bool endsTheRun(const MSBaseResult& result) {
    // A result marked as success never ends the run here, whatever its code: after {"code": 5} for
    // the logs the databases are still sent.
    if (result.success || !result.error) return false;
    return result.error->httpError == MSHttpCodeNetUnreachable || result.error->httpError == MSHttpCodeTokenTimeout ||
           result.error->isTransportFailure();
}

}  // namespace

std::shared_ptr<ZVReportAbnormalDataMgr> ZVReportAbnormalDataMgr::shareMgr() {
    auto& mgr = diagnosisShared();
    if (!mgr) mgr = std::make_shared<ZVReportAbnormalDataMgr>();
    return mgr;
}

void ZVReportAbnormalDataMgr::resetForTesting() { diagnosisShared().reset(); }

ZVReportAbnormalDataMgr::ZVReportAbnormalDataMgr() {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kUploadFileNotification, [this](const platform::Notification& n) { msUploadFileFinished(n); });
}

ZVReportAbnormalDataMgr::~ZVReportAbnormalDataMgr() {
    // The callback captured a bare this pointer; left subscribed, it would be called on a
    // destroyed object at the next upload notification.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The path is fixed per user, so a new run replaces that user's previous log archive instead of
// adding another file.
std::string ZVReportAbnormalDataMgr::logArchivePath(std::int64_t uid) {
    return MSFileKit::documentDirPath() + "ios_log_" + std::to_string(uid) + ".zip";
}

std::string ZVReportAbnormalDataMgr::dataBaseArchivePath(std::int64_t uid) {
    return MSFileKit::documentDirPath() + "ios_db_" + std::to_string(uid) + ".zip";
}

void ZVReportAbnormalDataMgr::report() {
    if (isReporting_) return;
    // Set before the delegate hears of the start, so a report() made from inside
    // reportAbnormalStart() returns at the check above.
    isReporting_ = true;
    if (auto d = delegate()) d->reportAbnormalStart();
    // The id goes into file names and the upload's name: only a whole number.
    std::optional<std::int64_t> uid = ZVUserIdFromJson(UserModel::shareUserModel()->userID);
    if (!uid) {
        MSLOG_WARNING("diagnosis upload without a user id");
        finish(false);
        return;
    }
    // Kept for the whole run: both archives and both upload names carry this id even if the user
    // model changes between the two uploads.
    uid_ = *uid;
    logsAccepted_ = false;
    uploadLog();
}

void ZVReportAbnormalDataMgr::uploadLog() {
    // Log lines still buffered must be in the files before these are listed and packed.
    MSLog::flush();
    std::vector<ZVZipArchive::Entry> entries;
    const std::string dir = MSFileKit::documentDirPath() + "Log/";
    for (const std::string& name : platform::files::list(dir)) {
        const std::string path = dir + name;
        // Subdirectories are left out because the archive writer reads plain files. An empty list
        // is no failure: an archive without entries is written and sent.
        if (!platform::files::isDirectory(path)) entries.push_back({path, name});
    }
    const std::string archive = logArchivePath(uid_);
    if (!ZVZipArchive::write(archive, entries)) {
        finish(false);
        return;
    }
    // Set before the upload starts, because msUploadFileFinished() ignores an answer whose step
    // does not match.
    step_ = Step::Logs;
    upload("log", archive, kLogMid);
}

void ZVReportAbnormalDataMgr::uploadDataBase() {
    std::vector<ZVZipArchive::Entry> entries;
    for (const char* name : kDataBaseFiles) {
        const std::string path = MSFileKit::documentDirPath() + name;
        if (!platform::files::exists(path)) continue;
        // Has to happen before ZVZipArchive::write() reads the file, or the recent rows would be
        // missing from the copy.
        checkpointDataBase(path);
        entries.push_back({path, name});
    }
    const std::string archive = dataBaseArchivePath(uid_);
    if (!ZVZipArchive::write(archive, entries)) {
        finish(false);
        return;
    }
    step_ = Step::DataBases;
    upload("db", archive, kDataBaseMid);
}

void ZVReportAbnormalDataMgr::upload(const std::string& type, const std::string& archive, std::int64_t mid) {
    auto& settings = platform::Settings::shared();
    Json params = ZVDataSolver::uploadFileWithUserId(uid_, type, settings.text(kSuccessUrlSetting),
                                                     settings.text(kFailedUrlSetting));
    auto sport = ZVUserInstance::sportMgr();
    if (!sport) {
        finish(false);
        return;
    }
    // The request number given here is what msUploadFileFinished() later compares with
    // result->mid. For uid 900 and type "db" the upload is named "ios_db_900".
    sport->uploadFileOfMid(mid, params, archive, kUploadPartName, "ios_" + type + "_" + std::to_string(uid_));
}

void ZVReportAbnormalDataMgr::msUploadFileFinished(const platform::Notification& n) {
    auto result = n.objectAs<MSBaseResult>();
    if (!result || !isReporting_) return;
    // Number and step must both match: a second answer to request 1 that arrives while the
    // databases upload fails the step test and changes nothing.
    if (result->mid == kLogMid && step_ == Step::Logs) {
        logsAccepted_ = acceptedByServer(*result);
        if (!logsAccepted_) MSLOG_INFO("log archive not accepted");
        if (endsTheRun(*result)) {
            finish(false);
            return;
        }
        uploadDataBase();
    } else if (result->mid == kDataBaseMid && step_ == Step::DataBases) {
        bool accepted = acceptedByServer(*result);
        if (!accepted) MSLOG_INFO("database archive not accepted");
        // Logs refused and databases accepted gives false, so the delegate hears of a failure
        // although one archive arrived.
        finish(logsAccepted_ && accepted);
    }
}

void ZVReportAbnormalDataMgr::finish(bool accepted) {
    // The state is cleared before the delegate is called, so the delegate may start a new run from
    // inside its callback.
    isReporting_ = false;
    step_ = Step::Idle;
    auto d = delegate();
    if (!d) return;
    if (accepted) d->reportAbnormalFinish();
    else d->reportAbnormalFail();
}
