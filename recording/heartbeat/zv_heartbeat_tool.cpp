/*
 * Drives background uploads of stored run records from a repeating timer. A due beat looks up one
 * record without an upload mark, takes a ticket for it and sends its report; the answer comes back
 * as a notification, whose handler marks the row and starts the next lookup. Records of kind 1
 * need a second report before they are marked. The flags looking_, waiting_ and uploading_ cover
 * the stages and hold off a second lookup, so each path that ends an upload goes through
 * uploadEnded.
 */
#include "recording/heartbeat/zv_heartbeat_tool.h"

#include <cstdlib>
#include <string>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/json/ms_json_kit.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/net/reachability.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"

namespace answer = platform::answer;

namespace {

std::shared_ptr<ZVHeartbeatTool>& heartbeatShared() {
    static std::shared_ptr<ZVHeartbeatTool> tool;
    return tool;
}

// An interval from the cached online configuration: a number or a numeric text.
std::int64_t heartbeatInterval(const char* key, std::int64_t fallback) {
    auto value = ZVOnlineConfig::number(key);
    // The cast drops the fraction, so 2.9 becomes 2 and 0.5 becomes 0, which isDueBeat takes as
    // beat 0 only.
    return value ? static_cast<std::int64_t>(*value) : fallback;
}

std::optional<double> heartbeatUserId() {
    auto user = UserModel::shareUserModel();
    if (!user) return std::nullopt;
    const Json& id = user->userID;
    if (id.is_number()) return id.get<double>();
    if (id.is_string() && !id.get<std::string>().empty()) return std::strtod(id.get<std::string>().c_str(), nullptr);
    return std::nullopt;
}

bool heartbeatRecording() { return ZVSportTool::shareSportTool()->isSportRecording(); }

}  // namespace

std::shared_ptr<ZVHeartbeatTool> ZVHeartbeatTool::shareHeartbeatTool() {
    auto& tool = heartbeatShared();
    if (!tool) {
        tool = std::make_shared<ZVHeartbeatTool>();
        tool->start();
    }
    return tool;
}

void ZVHeartbeatTool::resetSharedForTesting() { heartbeatShared().reset(); }

ZVHeartbeatTool::ZVHeartbeatTool()
    : uploadInterval_(heartbeatInterval(kUploadIntervalKey, kDefaultUploadInterval)),
      summaryInterval_(heartbeatInterval(kSummaryIntervalKey, kDefaultSummaryInterval)) {
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.addObserver(this, kReportInfoNotification,
                       [this](const platform::Notification& n) { msReportRunnerInfoFinished(n); });
    centre.addObserver(this, kReportPathNotification,
                       [this](const platform::Notification& n) { msReportRunnerPathDataFinished(n); });
}

// alive_ dies with the object, so a posted beat, database answer or landing callback that arrives
// later finds its weak pointer expired and returns before it touches this.
ZVHeartbeatTool::~ZVHeartbeatTool() {
    if (timer_) timer_->invalidate();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVHeartbeatTool::start() {
    if (timer_) return;
    std::weak_ptr<char> alive = alive_;
    auto beat = [this, alive](platform::Timer&) {
        if (!alive.expired()) heartbeatActivity();
    };
    // The first beat now, then every minute, also while the user scrolls.
    timer_ = platform::Timer::scheduled(kBeatSeconds, true, beat, platform::RunLoopMode::Common);
    platform::RunLoop::main().post([this, alive] {
        if (!alive.expired()) heartbeatActivity();
    });
}

bool ZVHeartbeatTool::isDueBeat(std::int64_t beat, std::int64_t interval) {
    // Handled apart because the remainder below would divide by zero. With interval 10, beats 0,
    // 10 and 20 are due, which at 60 seconds a beat is every ten minutes.
    if (interval == 0) return beat == 0;
    return beat % (interval < 0 ? -interval : interval) == 0;
}

void ZVHeartbeatTool::heartbeatActivity() {
    // An upload beat that falls into a recording is skipped, not put off: with interval 10, after
    // a miss at beat 20 the timer tries again at beat 30.
    if (isDueBeat(beat_, uploadInterval_) && !heartbeatRecording()) uploadRunnerData();
    if (isDueBeat(beat_, summaryInterval_)) ZVSportTool::shareSportTool()->initSportInfoDownloadStatus();
    // Counted up after both checks, so the first beat is 0 and is due for any interval.
    ++beat_;
}

void ZVHeartbeatTool::uploadRunnerData() {
    if (heartbeatRecording()) return;
    // One record in flight at a time: its answer continues the chain.
    if (uploading_ || looking_ || waiting_) return;
    looking_ = true;
    const auto userId = heartbeatUserId();
    auto found = std::make_shared<std::shared_ptr<ZVRunModel>>();
    std::weak_ptr<char> alive = alive_;
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [found, userId](MSDatabase* db) {
            *found = ZVDBTable::selectFirstDistanceRecordNoUploadFromAccountForUserID(db, userId);
        },
        [this, alive, found] {
            if (alive.expired()) return;
            looking_ = false;
            // A recording may have started during the read, so the check is made again; the row
            // stays unmarked for a later beat.
            if (!*found || heartbeatRecording()) return;
            const double localId = (*found)->localRunnerID.value_or(0);
            ticket_ = ZVRecordUploadFlight::take(localId);
            if (!ticket_) {
                // The record screen sends it now: once it is on the server
                // the chain goes on with the next one.
                waiting_ = true;
                ZVRecordUploadFlight::whenLanded(localId, [this, alive](std::optional<double> runnerId) {
                    if (alive.expired()) return;
                    waiting_ = false;
                    // Without a server id the other upload did not get through, and the chain
                    // rests until a later due beat instead of picking the same record at once.
                    if (runnerId) uploadRunnerData();
                });
                return;
            }
            record_ = *found;
            uploading_ = true;
            uploadRunnerModel();
        });
}

// Sends the first report for the record that uploadRunnerData has set. Without a network or a
// sport manager it ends the upload and leaves the row unmarked; otherwise uploading_ stays true
// until a handler gets the answer.
void ZVHeartbeatTool::uploadRunnerModel() {
    if (!record_) return;
    MSLOG_INFO("上报跑步数据");
    network_ = true;
    auto& reach = platform::net::ReachabilityMonitor::shared();
    if (reach.isReachableViaWiFi()) {
        MSLOG_INFO("正在使用wifi网络");
    } else if (reach.isReachableViaWWAN()) {
        MSLOG_INFO("正在使用3G网络");
    } else {
        network_ = false;
        uploadEnded();
        return;
    }
    const auto kind = static_cast<std::int64_t>(record_->kindID.value_or(-1));
    if (kind == 0 || kind == 3) {
        std::optional<ZvRunPointList> points;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { points = ZvRunPointTable::selectZvRunPointByRecordId(record_->localRunnerID, db); });
        // When there are no points, or the list cannot be turned into text, detail keeps what the
        // row had.
        if (points && !points->empty()) {
            Json list = Json::array();
            for (const auto& p : *points) list.push_back(p->jsonDic());
            if (auto text = MSJsonKit::objToJson(list)) record_->detail = *text;
        }
    }
    auto sport = ZVUserInstance::sportMgr();
    if (!sport) {
        uploadEnded();
        return;
    }
    // The handler compares this mid with the one in the answer to tell its own report from others
    // under the same notification.
    sport->reportRunnerInfoOfMid(kReportInfoMid, ZVDataSolver::reportRunnerInfoWithRunnerModel(*record_));
}

void ZVHeartbeatTool::reportRunnerPathData() {
    auto sport = ZVUserInstance::sportMgr();
    if (!record_ || !sport) {
        uploadEnded();
        return;
    }
    sport->reportRunnerPathDataOfMid(kReportPathMid, ZVDataSolver::reportRunnerPathDataWithRunnerModel(*record_));
}

// Dropping the last reference to the ticket frees the record for other uploaders and posts the
// callbacks waiting for it.
void ZVHeartbeatTool::uploadEnded() {
    uploading_ = false;
    record_.reset();
    ticket_.reset();
}

void ZVHeartbeatTool::markUploaded() {
    record_->isUp = true;
    record_->isGetRunner = true;
    std::shared_ptr<ZVRunModel> back;
    // The row is written before the ticket is dropped, so whoever waits for the record goes on
    // with the row already rewritten.
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
        ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, *record_, record_->localRunnerID);
        back = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, record_->localRunnerID);
    });
    // The id must be on the ticket before uploadEnded drops it, or the waiters would be told that
    // the upload failed.
    if (ticket_ && record_->runnerID) ticket_->landed(*record_->runnerID);
    uploadEnded();
    // This works only after uploadEnded has cleared uploading_. The stored mark is checked because
    // a row that was not updated could be selected again, and the chain would send the same record
    // over and over.
    if (back && back->isUp) uploadRunnerData();
}

void ZVHeartbeatTool::msReportRunnerInfoFinished(const platform::Notification& n) {
    auto result = n.objectAs<MSBaseResult>();
    // Only the answer to this heartbeat's own report of the record in flight.
    if (!result || result->mid != kReportInfoMid || !uploading_ || !record_) return;
    if (!result->success) {
        uploadEnded();  // tried again at a later upload beat
        return;
    }
    if (auto id = answer::number(result->data, "runner_id", answer::Texts::Leading)) record_->runnerID = *id;
    // Kind 1 keeps uploading_, record_ and the ticket through a second round trip, so the record
    // stays taken until the path answer arrives.
    if (static_cast<std::int64_t>(record_->kindID.value_or(-1)) == 1) {
        reportRunnerPathData();
        return;
    }
    markUploaded();
}

void ZVHeartbeatTool::msReportRunnerPathDataFinished(const platform::Notification& n) {
    auto result = n.objectAs<MSBaseResult>();
    if (!result || result->mid != kReportPathMid || !uploading_ || !record_) return;
    if (!result->success) {
        uploadEnded();
        return;
    }
    markUploaded();
}

// Splits the number, steps the day and carries: 20231231 passes day 31 and month 12 and gives
// 20240101. A number that is no real date, such as 20230230, gives 0.
std::int64_t ZVHeartbeatTool::getNextDayNumWithDayNum(std::int64_t dayNum) {
    int y = static_cast<int>(dayNum / 10000), m = static_cast<int>(dayNum / 100 % 100),
        d = static_cast<int>(dayNum % 100);
    if (y <= 0 || m < 1 || m > 12 || d < 1) return 0;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when 400 divides them: 2000 is, 1900 is not. So 20240228 is
    // followed by 20240229, but 20230228 by 20230301.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int inMonth = days[m - 1] + (m == 2 && leap ? 1 : 0);
    if (d > inMonth) return 0;
    if (++d > inMonth) {
        d = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return static_cast<std::int64_t>(y) * 10000 + m * 100 + d;
}
