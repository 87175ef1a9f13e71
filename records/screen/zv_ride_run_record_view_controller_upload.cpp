// The record screen's upload, deletion, group-run panel and share reward.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <utility>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/util/time_conversion.h"
#include "platform/net/http_client.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace answer = platform::answer;

namespace ui = platform::ui;

namespace {

// A number sent as its text form: "-2", "12.5".
std::string uploadNumberText(double v) {
    Json j = v;
    if (v == static_cast<double>(static_cast<long long>(v))) j = static_cast<long long>(v);
    return j.dump();
}

// A user default that may hold a text or a number, as text.
std::optional<std::string> uploadDefaultText(const char* key) {
    return platform::UserDefaults::standard().stringForKey(key);
}

// Cancelled here: by a retry or a deletion, which took over.
bool uploadWasCancelled(const MSBaseResult& result) {
    if (!result.error) return false;
    const MSError& e = *result.error;
    return e.httpError == MSHttpCodeCancelled ||
           (e.domain == platform::net::kNetErrorDomain &&
            e.code == static_cast<std::int64_t>(platform::net::NetErrorCode::Cancelled));
}

// A reward check that decides nothing: it never reached the server
// (network, transport, cancelled) or the session had expired.
bool uploadRewardCheckUndecided(const MSBaseResult& result) {
    return result.error && (result.error->isTransportFailure() || result.error->httpError == MSHttpCodeTokenTimeout);
}

// A failed request that may still have reached the server: its answer was
// lost, cut or cancelled on the way. A connection that was never made, or a
// server's own refusal, leaves no doubt.
bool uploadMayHaveArrived(const MSError& error) {
    if (!error.isTransportFailure()) return false;
    if (error.domain != platform::net::kNetErrorDomain) return error.httpError == MSHttpCodeCancelled;
    using C = platform::net::NetErrorCode;
    switch (static_cast<C>(error.code)) {
        case C::BadURL:
        case C::UnsupportedURL:
        case C::CannotFindHost:
        case C::CannotConnectToHost:
        case C::NotConnectedToInternet: return false;
        default: return true;
    }
}

// The server's answer to a record it will never take as it stands (too big,
// malformed): a retry would send the same and be refused again. Session
// expiry, a busy server and transport failures pass.
bool uploadIsPermanentRefusal(const MSError& error) {
    if (error.httpError == MSHttpCodeTokenTimeout || error.httpError == MSHttpCodeCancelled) return false;
    const std::int64_t status = error.httpStatus;
    if (status == 413 || status == 415) return true;
    if (status >= 400) return false;
    return error.httpError == MSHttpCodeServerOne || error.httpError == MSHttpCodeServerRefused;
}

// The server no longer has the record: it was deleted already (a first
// deletion whose answer was lost).
bool uploadServerHasNoSuchRecord(const MSBaseResult& result) {
    if (!result.error || result.error->isTransportFailure() || !result.error->msg) return false;
    return result.error->msg->find("has no record") != std::string::npos;
}

std::string uploadRewardKey() { return "last_share_reward_time_" + std::to_string(ZVAppInstance::userId()); }

}  // namespace

// ---- upload

std::string ZVRideRunRecordViewController::uploadDetailOf(const ZvRunPointList& points) {
    return ZvRunPoint::listText(points);
}

void ZVRideRunRecordViewController::updateRunnerModel(const std::optional<ZvRunPointList>& points) {
    if (!runnerModel) return;
    // A record that lacks points the database refused is no whole ride: it
    // is not sent as one on the screen's own account.
    if (runnerModel->localStatus == ZVRunModel::kLocalStatusLacksPoints) {
        MSLOG_WARNING("record %@ lacks track points and is not uploaded as a whole ride",
                      Json(static_cast<std::int64_t>(runnerModel->localRunnerID.value_or(0))));
        return;
    }
    MSLOG_INFO("上报跑步数据");
    if (points) runnerModel->detail = uploadDetailOf(*points);
    if (uploadRequest_) uploadRequest_->cancel();
    uploadRequest_.reset();
    uploadTicket_.reset();
    // One upload of a record at a time, app-wide: while the heartbeat sends
    // it, its outcome is this screen's (or, failed, the screen tries).
    const double localId = runnerModel->localRunnerID.value_or(0);
    uploadTicket_ = ZVRecordUploadFlight::take(localId);
    if (uploadTicket_) {
        uploadRequest_ = ZVUserInstance::sportMgr()->reportRunnerInfoOfMid(
            kUploadMid, ZVDataSolver::reportRunnerInfoWithRunnerModel(*runnerModel));
    } else {
        auto weak = weakAs<ZVRideRunRecordViewController>();
        ZVRecordUploadFlight::whenLanded(localId, [weak](std::optional<double> runnerId) {
            auto self = weak.lock();
            if (!self || self->uploadState_ != UploadState::Uploading || self->uploadRequest_) return;
            if (!runnerId) return self->updateRunnerModel(std::nullopt);
            self->msReportRunnerInfoFinished(
                MSBaseResult::instanceWith(true, nullptr, Json{{"runner_id", *runnerId}}, kUploadMid));
        });
    }
    runDataUploadLabel->setText(MSLocalizedString("common.data.uploading.text"));
    runDataUploadFailView->setAlpha(0);
    runDataUploadView->setAlpha(1);
    uploadState_ = UploadState::Uploading;
}

void ZVRideRunRecordViewController::msReportRunnerInfoFinished(const std::shared_ptr<MSBaseResult>& result) {
    if (result->mid == kUploadMid && runnerModel && !uploadWasCancelled(*result)) {
        uploadRequest_.reset();
        const bool deleteNext = std::exchange(deleteAfterUpload_, false);
        if (result->success) {
            uploadUnsettled_ = false;
            runDataUploadFailView->setAlpha(0);
            runDataUploadView->setAlpha(0);
            runDataUploadFinishView->setAlpha(1);
            auto finished = runDataUploadFinishView;
            ui::animate(1.0, [finished] { finished->setAlpha(0); });
            auto& r = *runnerModel;
            if (result->data.is_object() && result->data.contains("runner_id")) {
                if (auto id = answer::number(result->data, "runner_id")) r.runnerID = *id;
            }
            r.isUp = true;
            r.isGetRunner = true;
            uploadState_ = UploadState::Uploaded;
            r.detail.reset();
            const ZVRunModel row = r;
            ZVDB::sharedDb()->inSyncMainDatabase([&row](MSDatabase* db) {
                if (!ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, row, row.localRunnerID))
                    MSLOG_ERROR("the uploaded record's row was not rewritten");
            });
            if (uploadTicket_ && r.runnerID) uploadTicket_->landed(*r.runnerID);
            endLoadingAnimation();
            if (deleteNext) {
                // The server holds the record now: delete it there, then here.
                deleteRunnerInfo();
                return;
            }
            if (isLogin) getUserGroupRunStatus();
        } else {
            // The detail text stays, so a retry sends the same points.
            const bool permanent = result->error && uploadIsPermanentRefusal(*result->error);
            // A refusal is the same for every copy sent; only a success or
            // a refusal settles an earlier upload whose answer was lost.
            if (permanent) uploadUnsettled_ = false;
            else if (result->error && uploadMayHaveArrived(*result->error)) uploadUnsettled_ = true;
            runDataUploadFinishView->setAlpha(0);
            runDataUploadView->setAlpha(0);
            runDataUploadFailView->setAlpha(1);
            uploadState_ = permanent ? UploadState::Refused : UploadState::Failed;
            retryBtn->setHidden(permanent);
            uploadFailTipLabel->setText(MSLocalizedString(permanent
                                                              ? "ZVMaRunRecordViewController.uploadRefused.text"
                                                              : "ZVMaRunRecordViewController.uploadFailTipLabel.text"));
            if (permanent) MSLOG_ERROR("the server refuses the record: %@", result->error->msg.value_or(""));
            if (deleteNext) {
                if (!uploadUnsettled_) {
                    deleteLocalRunnerData();  // the server has not got it
                } else {
                    MSLOG_INFO("the record stays: the server may hold it and cannot be asked now");
                }
            }
        }
        uploadTicket_.reset();
    }
    endLoadingAnimation();
}

// ---- deletion

void ZVRideRunRecordViewController::deleteClick() {
    hiddenMoreOptionView();
    auto panel = deleteAlertView;
    panel->setHidden(false);
    ui::animate(0.2, [panel] { panel->setAlpha(1); });
}

void ZVRideRunRecordViewController::deleteCancel() {
    auto panel = deleteAlertView;
    ui::animate(
        0.2, [panel] { panel->setAlpha(0); }, [panel](bool) { panel->setHidden(true); });
}

void ZVRideRunRecordViewController::deleteEnsure() {
    deleteCancel();
    deleteRunnerInfo();
}

void ZVRideRunRecordViewController::deleteRunnerInfo() {
    if (!runnerModel) return;
    if (uploadRequest_) {
        // Cancelled in flight, it may still have reached the server.
        uploadRequest_->cancel();
        uploadRequest_.reset();
        runDataUploadView->setAlpha(0);
        uploadState_ = UploadState::Idle;
        uploadUnsettled_ = true;
    }
    uploadTicket_.reset();
    if (!runnerModel->isUp) {
        if (!uploadUnsettled_) {
            deleteLocalRunnerData();
            return;
        }
        // Sent again, the same record comes back with the server's id (the
        // server keeps one row per record); then it is deleted on both sides.
        updateRunnerModel(std::nullopt);
        deleteAfterUpload_ = true;
        return;
    }
    const auto& r = *runnerModel;
    const Json userId = r.userID ? Json(uploadNumberText(*r.userID)) : Json();
    const Json runnerId = r.runnerID ? Json(uploadNumberText(*r.runnerID)) : Json();
    ZVUserInstance::sportMgr()->deleteRunnerInfoOfMid(kRequestMid,
                                                      ZVDataSolver::deleteRunnerInfoWithUserID(userId, runnerId));
}

void ZVRideRunRecordViewController::msDeleteRunnerInfoFinished(const std::shared_ptr<MSBaseResult>& result) {
    if (result->mid == kRequestMid) {
        if (result->success) {
            handleRequestDic(result->data);
            deleteLocalRunnerData();
        } else if (uploadServerHasNoSuchRecord(*result)) {
            // An earlier deletion went through and only its answer was lost.
            deleteLocalRunnerData();
        }
    }
    endLoadingAnimation();
}

void ZVRideRunRecordViewController::deleteLocalRunnerData() {
    if (!runnerModel) return;
    const auto runnerId = runnerModel->runnerID;
    auto deleted = std::make_shared<bool>(false);
    auto weak = weakAs<ZVRideRunRecordViewController>();
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [runnerId, deleted](MSDatabase* db) {
            *deleted = ZVDBTable::deleteRunnerFromDataBaseForRunnerID(db, runnerId);
        },
        [weak, deleted] {
            auto self = weak.lock();
            if (!self) return;
            if (!*deleted) {
                // The record is still on the device: stay with it.
                MSLOG_ERROR("the record could not be deleted on the device");
                self->showShortMsg(MSLocalizedString("ZVMaRunRecordViewController.deleteFailed.text"));
                return;
            }
            self->leaveAfterDeletion();
        });
}

void ZVRideRunRecordViewController::leaveAfterDeletion() {
    if (bNotLuanchPushNotify()) {
        gotoMainView();
        return;
    }
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

// ---- group run

void ZVRideRunRecordViewController::getUserGroupRunStatus() {
    const auto isGroupRun = uploadDefaultText("isgrouprun");
    const auto groupRunId = uploadDefaultText("lastgrouprunid");
    const auto groupRunDate = uploadDefaultText("lastgrouprundate");
    const bool today = groupRunDate && std::atoll(groupRunDate->c_str()) == currentDayNum;
    if (groupRunId && isGroupRun && *isGroupRun == "yes" && today) {
        ZVUserInstance::sportMgr()->getUserGroupRunStatusOfMid(
            kRequestMid, ZVDataSolver::getUserGroupRunStatusWithUserID(
                             uploadNumberText(static_cast<double>(ZVAppInstance::userId())), *groupRunId));
        return;
    }
    drawShareReward();
}

void ZVRideRunRecordViewController::msGetUserGroupRunStatusFinished(const std::shared_ptr<MSBaseResult>& result) {
    if (result->mid == kRequestMid) {
        if (result->success) {
            handleRequestDic(result->data);
            std::optional<double> status;
            if (result->data.is_object() && result->data.contains("status"))
                status = answer::number(result->data, "status");
            if (status && *status == 3) groupRunBackView->setHidden(false);
            else drawShareReward();
        } else {
            drawShareReward();
        }
    }
    endLoadingAnimation();
}

void ZVRideRunRecordViewController::groupRunViewclose() { groupRunBackView->setHidden(true); }

void ZVRideRunRecordViewController::getrRewardClick() {
    platform::UserDefaults::standard().setString("isgrouprun", "no");
    auto root = ui::ScreenFactory::create(kRootTabBarClass);
    if (!root) return;
    auto window = ZVTools::getMainWindow();
    ui::Window* target = window ? window.get() : ui::Window::keyWindow();
    if (target) target->setRootViewController(root);
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root)) tabs->setSelectedIndex(1);
}

// ---- share reward

void ZVRideRunRecordViewController::drawShareReward() {
    // The same day rule as the share screens: a run that ended today (even
    // one started before midnight) earns today's share red packet.
    if (!runnerModel || !isTodayRecord) return;
    ZVUserInstance::sportMgr()->drawShareRewardOfMid(
        kRequestMid,
        ZVDataSolver::drawShareRewardByUserID(uploadNumberText(static_cast<double>(ZVAppInstance::userId())), 1));
}

void ZVRideRunRecordViewController::msDrawShareRewardFinished(const std::shared_ptr<MSBaseResult>& result) {
    if (result->mid == kRequestMid) {
        if (result->success) {
            isShareReward = isTodayRecord;
            if (isTodayRecord) shareBtn->setTitle(MSLocalizedString("common.share.mustGetReward.title"));
        } else {
            isShareReward = false;
            if (isTodayRecord) {
                shareBtn->setTitle(MSLocalizedString("common.share.title"));
                // Only the server's answer says there is no reward today; a
                // check that never reached it decides nothing.
                if (!uploadRewardCheckUndecided(*result))
                    platform::UserDefaults::standard().setString(
                        uploadRewardKey(), std::to_string(TimeConversion::getDayNumWithSecond(platform::now())));
            }
        }
    }
    endLoadingAnimation();
}

void ZVRideRunRecordViewController::drawShareRewardShow() {
    const Json rewards = {{"re_title", "分享了运动记录\n获得红包一个"}, {"re_after_title", ""}};
    auto popup = ui::ScreenFactory::create(
        kRewardScreenClass, {{"rewardsDic", rewards}, {"rewardType", 2}, {"shareSouce", std::string("运动")}});
    ZVControllerAnimationMgr::presentWithDownSpring(*this, std::move(popup));
}

void ZVRideRunRecordViewController::drawShareRewardFinish() {
    isShareReward = false;
    shareBtn->setTitle(MSLocalizedString("common.share.title"));
}
