// Crash resume and the quick actions of the home screen: a record the
// recorder left unfinished (the process died mid-run) is reported, then
// offered to continue when it started today, or closed when it started on an
// earlier day.
#include <nlohmann/json.hpp>

#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/clock.h"
#include "platform/ui/navigation.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/recorder/zv_track_loss_mark.h"
#include "recording/screens/zv_ride_recording_view_controller.h"
#include "recording/screens/zv_run_model_view_controller.h"
#include "records/home/zv_aim_model.h"
#include "records/home/zv_footprint_view_controller.h"
#include "shell/base/zv_request_tickets.h"
#include "shell/shortcut/zv_short_cut_mgr.h"
#include "shell/statistics/zv_statistics_mgr.h"

#include "platform/runtime/answer_fields.h"
#include "shell/base/zv_prompt.h"

namespace answer = platform::answer;

namespace {

// The kinds the recorder restores: outdoor run and ride.
bool crashKindResumable(const Json& kind) {
    const double k = answer::number(kind).value_or(0);
    return k == 0 || k == 3;
}

std::optional<double> crashNotedLocalId(const Json& note) {
    if (!note.is_object() || !note.contains(ZVSportTool::kLastLocalRunnerIdKey)) return std::nullopt;
    return answer::number(note[ZVSportTool::kLastLocalRunnerIdKey]);
}

bool crashStartedToday(const ZVRunModel& record) {
    return TimeConversion::getDayNumWithSecond(record.time.value_or(0)) ==
           TimeConversion::numberFromDate(platform::now());
}

// Writes a closed record's row, or deletes it with the note that points at
// it; a deleted record's track points stay. The job works on its own copy:
// the screen's record stays on the main thread.
void crashStoreClosed(const ZVRunModel& record, bool remove) {
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [snapshot = record, remove](MSDatabase* db) mutable {
            // Never uploaded, its RunnerID still holds the local id.
            if (remove) ZVDBTable::deleteRunnerRowKeepingPointsForRunnerID(db, snapshot.runnerID);
            // A record whose recorder died with refused rows stays one that lacks points.
            else ZVTrackLossMark::storeClosed(db, snapshot);
        },
        [remove] {
            if (remove) ZVSportTool::deleteLastLocalSportRecord();
        });
}

}  // namespace

void ZVFootprintViewController::readLastRecord(std::function<void(std::shared_ptr<ZVRunModel>)> then) {
    auto note = ZVSportTool::getLastLocalSport();
    if (!note) {
        then(nullptr);
        return;
    }
    const auto localId = crashNotedLocalId(*note);
    MSLOG_INFO("localrunnerid: %@", localId ? Json(*localId) : Json());
    const Json kind = note->is_object() ? note->value(ZVSportTool::kLastSportKindIdKey, Json(0)) : Json(0);
    if (!localId || !crashKindResumable(kind)) {
        then(nullptr);
        return;
    }
    auto found = std::make_shared<std::shared_ptr<ZVRunModel>>();
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [found, localId](MSDatabase* db) { *found = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, localId); },
        [found, then = std::move(then)] {
            auto record = *found;
            // Only the user's own: a record another identity left unfinished
            // (the guest's before a sign-in, an earlier account's) is not
            // carried into this user's session, nor uploaded as this user's.
            const bool own =
                record && record->userID && *record->userID == static_cast<double>(ZVAppInstance::userId());
            then(own && record->localStatus.value_or(-1) == 0 ? record : nullptr);
        });
}

void ZVFootprintViewController::sendCrashReport() {
    mids.crashReport = ZVRequestTickets::unique();
    ZVUserInstance::sportMgr()->reportOfMid(
        mids.crashReport, ZVDataSolver::reportWithUserId(Json(ZVAppInstance::userId()), "runCrach", 0, "crach = true"));
    ZVAppInstance::statisticsMgr()->event("runCrach", Json{{"crach", "true"}});
}

void ZVFootprintViewController::checkLastSportInfo() {
    if (ZVAppInstance::shortCutMgr()->goWhere != 0) return;
    auto weak = weakAs<ZVFootprintViewController>();
    readLastRecord([weak](std::shared_ptr<ZVRunModel> record) {
        auto s = weak.lock();
        if (!s || !record) return;
        s->sendCrashReport();
        if (crashStartedToday(*record)) {
            s->lastRunModel = record;
            s->showUnCompleteInfo();
        } else {
            s->closeEarlierDayRecord(record);
        }
    });
}

void ZVFootprintViewController::handleShortCut() {
    if (ZVAppInstance::shortCutMgr()->goWhere == 0) return;
    auto weak = weakAs<ZVFootprintViewController>();
    readLastRecord([weak](std::shared_ptr<ZVRunModel> record) {
        auto s = weak.lock();
        if (!s) return;
        if (!record) {
            s->handleShortCutSolve();
            return;
        }
        s->sendCrashReport();
        if (crashStartedToday(*record)) {
            s->lastRunModel = record;
            s->pushRecordingScreen(record, std::nullopt);
            ZVAppInstance::shortCutMgr()->resetGoWhere();
            return;
        }
        s->closeEarlierDayRecord(record);
        s->handleShortCutSolve();
    });
}

void ZVFootprintViewController::handleShortCutSolve() {
    auto mgr = ZVAppInstance::shortCutMgr();
    switch (mgr->goWhere) {
        case 2:
        case 1: {
            sportTool->sportType = mgr->goWhere == 2 ? 0 : 2;
            auto preRun = std::make_shared<ZVRunModelViewController>();
            if (auto nav = navigationController()) nav->pushViewController(preRun, true);
            break;
        }
        case 3:
            sportTool->sportType = 3;
            pushRecordingScreen(nullptr, 3);
            break;
        default: break;
    }
    mgr->resetGoWhere();
}

void ZVFootprintViewController::closeEarlierDayRecord(std::shared_ptr<ZVRunModel> record) {
    // Too short to keep, as the recorder would have judged it at a stop.
    const bool tooShort = record->distance.value_or(0) < ZVRunMgr::kMinimumDistance;
    record->localStatus = 1;
    crashStoreClosed(*record, tooShort);
}

void ZVFootprintViewController::showUnCompleteInfo() {
    if (isModeShow || !lastRunModel) return;
    isModeShow = true;
    const int kind = static_cast<int>(lastRunModel->kindID.value_or(-1));
    std::string message;
    if (kind == 0) message = MSLocalizedString("common.recode.shouldResumeRun");
    else if (kind == 3) message = MSLocalizedString("common.recode.shouldResumeRide");
    std::weak_ptr<ZVFootprintViewController> weak = weakAs<ZVFootprintViewController>();
    auto giveUp = [weak] {
        auto self = weak.lock();
        if (!self || !self->lastRunModel) return;
        self->isModeShow = false;
        self->giveUpRecord(self->lastRunModel);
    };
    auto resume = [weak] {
        // The lock stays until the next appearance or disappearance.
        if (auto self = weak.lock(); self && self->lastRunModel)
            self->pushRecordingScreen(self->lastRunModel, std::nullopt);
    };
    ZVPrompt::alert(MSLocalizedString("common.kindPrompt"), message, {MSLocalizedString("common.giveUp"), giveUp},
                    {{MSLocalizedString("common.continue"), resume}});
    // The unfinished recording comes first; the WeChat rank prompt, still
    // unanswered, comes again at a later appearance.
    hideWechatRank();
}

void ZVFootprintViewController::giveUpRecord(std::shared_ptr<ZVRunModel> record) {
    const bool tooShort = static_cast<float>(record->distance.value_or(0)) < kGiveUpKeepDistance;
    if (!tooShort) {
        record->localStatus = 1;
        const std::string source = record->runSource.value_or("");
        record->runSource = source.empty() ? std::string("crash") : source + "_crash";
    }
    crashStoreClosed(*record, tooShort);
}

void ZVFootprintViewController::pushRecordingScreen(std::shared_ptr<ZVRunModel> record, std::optional<int> runType) {
    auto screen = std::make_shared<ZVRideRecordingViewController>();
    if (record) screen->setRunnerModel(std::move(record));
    if (runType) screen->setRunType(*runType);
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
