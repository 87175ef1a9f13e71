#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
struct Notification;
}

// The screen told about a diagnosis upload; each operation is optional.
class ZVReportAbnormalDataMgrDelegate {
public:
    virtual ~ZVReportAbnormalDataMgrDelegate() = default;
    virtual void reportAbnormalStart() {}
    virtual void reportAbnormalFinish() {}
    virtual void reportAbnormalFail() {}
};

// Sends the day logs and the local databases to the app's server when the
// user reports a problem: two zip archives in Documents,
// "ios_log_<uid>.zip" (every file of Documents/Log) and "ios_db_<uid>.zip"
// (ZVDB22.db, band_db_12.db, Zv_Pedometer_Db.db, each when present),
// uploaded one after the other to "/sport/upload_file" under the part
// "log_file", request numbers 1 and 2. One shared instance; main thread.
//
// A run finishes (reportAbnormalFinish) only when the server accepted both
// archives with code 0; anything else ends in reportAbnormalFail. A log
// upload that the server refused still goes on to the databases; one that
// did not reach the server (network, cancel) or met an expired session ends
// the run at once.
class ZVReportAbnormalDataMgr {
public:
    static constexpr std::int64_t kLogMid = 1;
    static constexpr std::int64_t kDataBaseMid = 2;
    // Settings: the two target URLs sent with every upload.
    static constexpr const char* kSuccessUrlSetting = "diagnosis.success_target_url";
    static constexpr const char* kFailedUrlSetting = "diagnosis.failed_target_url";

    static std::shared_ptr<ZVReportAbnormalDataMgr> shareMgr();
    // Forgets the shared instance (tests).
    static void resetForTesting();

    // Subscribes to "NTF_HTTP_UPLOAD_FILE" for as long as it lives.
    ZVReportAbnormalDataMgr();
    ~ZVReportAbnormalDataMgr();
    ZVReportAbnormalDataMgr(const ZVReportAbnormalDataMgr&) = delete;
    ZVReportAbnormalDataMgr& operator=(const ZVReportAbnormalDataMgr&) = delete;

    void setDelegate(std::weak_ptr<ZVReportAbnormalDataMgrDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ZVReportAbnormalDataMgrDelegate> delegate() const { return delegate_.lock(); }
    bool isReporting() const { return isReporting_; }

    // Starts a run unless one is under way (then nothing, the delegate is
    // not told).
    void report();
    void uploadLog();
    void uploadDataBase();
    void msUploadFileFinished(const platform::Notification& n);

    // The archive paths for a user id.
    static std::string logArchivePath(std::int64_t uid);
    static std::string dataBaseArchivePath(std::int64_t uid);

private:
    enum class Step { Idle, Logs, DataBases };
    void upload(const std::string& type, const std::string& archive, std::int64_t mid);
    void finish(bool accepted);

    std::weak_ptr<ZVReportAbnormalDataMgrDelegate> delegate_;
    bool isReporting_ = false;
    Step step_ = Step::Idle;
    std::int64_t uid_ = 0;
    bool logsAccepted_ = false;
};
