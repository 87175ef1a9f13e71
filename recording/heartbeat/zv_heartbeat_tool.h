#pragma once
// The once-a-minute heartbeat: every few beats it uploads, one after the
// other, the finished records that have not reached the server, and now and
// then lets the sport tool fetch the run and ride summaries again. Nothing
// is uploaded while a recording runs. Everything, the beat included, runs
// on the main thread (only the database read is handed to the database's
// queue), so the beat number, the record in flight and the flags are never
// touched from two threads; one record is in flight at a time, and a beat
// that comes while it is starts no second upload of it. A record the record
// screen is sending is not sent again: the chain waits for it to land.
#include <cstdint>
#include <memory>
#include <optional>

#include "recording/heartbeat/zv_record_upload_flight.h"

namespace platform {
class Timer;
struct Notification;
}  // namespace platform
class ZVRunModel;

class ZVHeartbeatTool {
public:
    static constexpr const char* kUploadIntervalKey = "um_upload_database_time_interval";
    static constexpr const char* kSummaryIntervalKey = "sport_info_download_status_init_time_interval";
    static constexpr std::int64_t kDefaultUploadInterval = 10;
    static constexpr std::int64_t kDefaultSummaryInterval = 60;
    static constexpr double kBeatSeconds = 60;
    static constexpr std::int64_t kReportInfoMid = 4;
    static constexpr std::int64_t kReportPathMid = 1;
    static constexpr const char* kReportInfoNotification = "NTF_HTTP_REPORT_RUNNER_INFO";
    static constexpr const char* kReportPathNotification = "NTF_HTTP_REPORT_RUNNER_PATH_DATA";

    // The one heartbeat, made and started on the first call (main thread).
    static std::shared_ptr<ZVHeartbeatTool> shareHeartbeatTool();
    // Stops and drops the shared heartbeat (between tests).
    static void resetSharedForTesting();

    ZVHeartbeatTool();
    ~ZVHeartbeatTool();
    ZVHeartbeatTool(const ZVHeartbeatTool&) = delete;
    ZVHeartbeatTool& operator=(const ZVHeartbeatTool&) = delete;

    // Starts the 60 s timer, the first beat now.
    void start();
    void heartbeatActivity();
    void uploadRunnerData();
    void uploadRunnerModel();
    void reportRunnerPathData();
    void msReportRunnerInfoFinished(const platform::Notification& n);
    void msReportRunnerPathDataFinished(const platform::Notification& n);
    // "yyyyMMdd" day number of the following day.
    static std::int64_t getNextDayNumWithDayNum(std::int64_t dayNum);
    // A multiple in the heartbeat's sense: interval 0 selects beat 0 only,
    // a negative interval acts as its absolute value.
    static bool isDueBeat(std::int64_t beat, std::int64_t interval);

    std::int64_t beatNumber() const { return beat_; }
    std::int64_t uploadInterval() const { return uploadInterval_; }
    std::int64_t summaryInterval() const { return summaryInterval_; }
    bool isUploading() const { return uploading_; }
    // Uploading, looking for the next record, or waiting for another's
    // upload of it to land.
    bool isBusy() const { return uploading_ || looking_ || waiting_; }
    bool hasNetwork() const { return network_; }
    const std::shared_ptr<ZVRunModel>& record() const { return record_; }

private:
    void markUploaded();
    void uploadEnded();

    std::shared_ptr<platform::Timer> timer_;
    std::int64_t beat_ = 0;
    std::int64_t uploadInterval_ = kDefaultUploadInterval;
    std::int64_t summaryInterval_ = kDefaultSummaryInterval;
    std::shared_ptr<ZVRunModel> record_;
    bool uploading_ = false;
    // A database read for the next record is under way.
    bool looking_ = false;
    bool waiting_ = false;
    // The record in flight, app-wide.
    std::shared_ptr<ZVRecordUploadFlight::Ticket> ticket_;
    bool network_ = true;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
