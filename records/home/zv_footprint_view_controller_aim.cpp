// The home screen's aim ring, red-packet prompts, week strip and ride sync.
#include <nlohmann/json.hpp>

#include "api/dao/zv_wallet_nwdao.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "records/home/zv_aim_model.h"
#include "records/home/zv_footprint_view_controller.h"
#include "records/home/zv_run_slider.h"
#include "records/list/zv_foot_records.h"
#include "shell/base/zv_request_tickets.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr int kAimRideKind = 3;
// Both screens are created by name through ui::ScreenFactory, and both callers check the result
// for null before they use it.
constexpr const char* kAimRewardPopupClass = "ZVRewardViewController";
constexpr const char* kAimNotRewardListClass = "ZVUserNotRewardViewController";

// Everything but the last two characters large, those small.
ui::AttributedString aimSizedText(const std::string& text, double large, double small) {
    // The cut counts bytes from the end: "5.20km" has six, so the cut is 4, with "5.20" large and
    // "km" small. For text under two bytes the cut is 0 and everything is small; an unguarded
    // size() - 2 would wrap around to a huge unsigned value.
    const std::size_t cut = text.size() >= 2 ? text.size() - 2 : 0;
    ui::AttributedString s;
    s.append(text.substr(0, cut), Font::named("Trade Gothic LT Std", large), Color::white());
    s.append(text.substr(cut), Font::named("Trade Gothic LT Std", small), Color::white());
    return s;
}

// Gives the id as a double, the form the ride queries below take, or nullopt when no user id is
// set. It is read on the main thread before a database job starts, and the job captures the
// result.
std::optional<double> aimUserId() {
    if (!ZVAppInstance::hasUserId()) return std::nullopt;
    return static_cast<double>(ZVAppInstance::userId());
}

}  // namespace

// ---- the ring

void ZVFootprintViewController::initSliderView() {
    // A repeated call replaces the ring: the old slider has to leave its superview first, or it
    // would stay drawn next to the new one.
    if (progressSlider) progressSlider->removeFromSuperview();
    progressSlider = ui::make<ZVRunSlider>(Rect::make(0, 0, 180, 180));
    progressBackView->insertSubview(progressSlider, 0);
    // The slider is 180 wide, so a centre of 80, 80 puts its origin at -10, -10.
    progressSlider->setCenter({80, 80});
    progressSlider->setEnabled(false);
    progressSlider->setUnfilledColor(Color::white().withAlpha(0.2));
    progressSlider->setFilledColor(disanceColor);
    progressSlider->setLineWidth(6);
    progressSlider->setHandleType(0);
    progressSlider->setAlpha(1);
    progressSlider->setAngle(0);
    progressSlider->setNeedsDisplay();
}

// One tick of sliderTimer_ turns the ring by one degree towards endAngle, which lies at or below
// the current angle during a sweep. From 0 to an endAngle of -90 this takes 90 ticks.
void ZVFootprintViewController::sliderViewAnimation() {
    if (!progressSlider) return;
    progressSlider->setAngle(progressSlider->angle() - 1);
    if (progressSlider->angle() <= endAngle) {
        // Clamps the last step, so a fractional endAngle is met exactly. The timer is then parked
        // in the distant future, not destroyed, and showSliderViewWithRunAimModel wakes it again
        // with a new fire date.
        progressSlider->setAngle(endAngle);
        sliderTimer_->setFireDate(platform::Timer::distantFuture());
    }
    progressSlider->setNeedsDisplay();
}

void ZVFootprintViewController::resetColor() {
    medalColorView->setBackgroundColor(disanceColor);
    if (progressSlider) progressSlider->setFilledColor(disanceColor);
}

void ZVFootprintViewController::showMedalStatusWithDictance(double metres) {
    // The comparison is made in float, so a distance a hair below the limit still counts:
    // 1999.99999 rounds to 2000.0f and shows the medal.
    const bool medal = static_cast<float>(metres) >= 2000.0f;
    medalBackView->setHidden(!medal);
    medalSideImageView->setHidden(!medal);
    noMedalSideImageView->setHidden(medal);
    // Below the limit the label keeps its earlier text, which is out of sight because
    // medalBackView was hidden above.
    if (medal) medalMileLabel->setText(ZVSportTool::getMedalMileWithDistance(metres));
}

void ZVFootprintViewController::showSliderViewWithRunAimModel(const ZVAimModel& aim) {
    const double t = aim.todayDistance.value_or(0);
    const double a = aim.aimDistance.value_or(0);
    // The colour is stored before resetColor, which paints the medal and the ring from this field;
    // the inner circle below uses it too.
    disanceColor = ZVSportTool::getDistanceColorWithDistance(t);
    resetColor();
    showMedalStatusWithDictance(t);
    insideCircleView->setBackgroundColor(aim.status.value_or(0) == 3 ? disanceColor : Color::black().withAlpha(0.2));
    const std::string format = MSLocalizedString("common.distance2.format");
    runInfoLabel->setAttributedText(aimSizedText(MSFormatv(format, ZVHomeAim::kilometreFigure(t)), 30, 15));
    todayTargetLabel->setAttributedText(aimSizedText(MSFormatv(format, ZVHomeAim::kilometreFigure(a)), 18, 14));
    todayTargetLabel->sizeToFit();
    // When aim is *cycleAimModel, as in the call from handleAimModelWithAimInfoDictionary, this
    // write shows through the const reference, so the next line reads 0 instead of an empty value.
    if (cycleAimModel && !cycleAimModel->aimAddPercent) cycleAimModel->aimAddPercent = 0;
    changePercentLabel->setText(ZVHomeAim::changePercentText(aim.aimAddPercent));
    // Only a todayReward of exactly 0 leaves the view as it was; a missing value hides it as any
    // other number does. Nothing here makes it visible again.
    if (!aim.todayReward || *aim.todayReward != 0) rewardBackView->setHidden(true);
    // endAngle has to be set before the timer is woken. The sweep goes on from the ring's present
    // angle: with the ring at -120 and a new endAngle of -90, the first tick reaches -121, is
    // already past the target and lands on -90 at once.
    endAngle = ZVHomeAim::endAngleFor(t, a);
    sliderTimer_->setFireDate(platform::now());
    viewRectInit();
}

void ZVFootprintViewController::getCycleAim() {
    // The ticket is stored before the request goes out, and msGetUserAllAimFinished compares it
    // with the answer's mid. A second call overwrites it, so a late answer to the first is
    // dropped.
    mids.aim = ZVRequestTickets::unique();
    ZVUserInstance::sportMgr()->getUserRunAimV2OfMid(
        mids.aim, ZVDataSolver::getUserAllAimWithUserID(Json(ZVAppInstance::userId())));
}

void ZVFootprintViewController::msGetUserAllAimFinished(const MSBaseResult& r) {
    // Runs ahead of the ticket check, so a failed or outdated answer also ends the loading
    // animation.
    endLoadingAnimation();
    if (r.mid != mids.aim || !r.success) return;
    handleAimModelWithAimInfoDictionary(r.data);
    // The flag is set in finishCycleSync, so a ride sync that broke off on a failed answer is
    // started again by the next successful aim answer.
    if (!sportTool->isGetCycleInfo) getLastCycleInfo();
}

// Updates cycleAimModel from the ride entry, draws it, then decides whether the first new reward
// gets a popup. The drawing comes before the early returns, so the ring is refreshed even when no
// popup is due.
void ZVFootprintViewController::handleAimModelWithAimInfoDictionary(const Json& dic) {
    if (!dic.is_object()) return;
    const Json days = dic.value("day_infos", Json::array());
    // A list of fewer than three entries is ignored whole, and the ring is then drawn from the
    // model already held or from the default.
    if (days.is_array() && days.size() >= 3) {
        bool rideReward = false;
        std::string rideText;
        for (const Json& entry : days) {
            // An entry without a readable kind_id yields an empty optional, which never equals 3,
            // so it is skipped.
            if (answer::integer(entry, "kind_id") == kAimRideKind) {
                if (!cycleAimModel) cycleAimModel = std::make_shared<ZVAimModel>();
                cycleAimModel->getValueWithDictionary(entry);
                if (answer::integer(entry, "today_reward") == 1 && answer::integer(entry, "reward").value_or(0) >= 1) {
                    rideText = MSLocalizedString("common.ride");
                    rideReward = true;
                }
            }
            const std::string k = "ZVFootprintViewController.cmpltChallengeRewardTipLabel.";
            // rideReward stays true once set, so the text left after the last pass tells whether
            // any ride entry had a reward to collect.
            cmpltChallengeRewardTipLabel->setText(rideReward ? MSFormatv(MSLocalizedString(k + "format"), rideText)
                                                             : MSLocalizedString(k + "text"));
            viewRectInit();
        }
    }
    // Reached with no model only while no ride entry has filled one; later answers without a ride
    // entry redraw the earlier model.
    if (!cycleAimModel) cycleAimModel = ZVAimModel::defaultAim();
    showSliderViewWithRunAimModel(*cycleAimModel);

    const Json rewards = dic.value("new_rewards", Json::array());
    if (!rewards.is_array() || rewards.empty()) return;
    // The crash alert in showUnCompleteInfo takes this same lock, so the popup does not come up
    // over it.
    if (isModeShow) {
        MSLOG_INFO("isModeShow == YES");
        return;
    }
    const Json& first = rewards[0];
    // Stored ahead of the alert and visibility checks, so the id is kept even when the popup is
    // not shown.
    if (auto id = answer::integer(first, "re_group_run_id")) reGroupRunId = static_cast<double>(*id);
    if (answer::integer(first, "new_rewards_alert") != 1) return;
    if (!isViewAppear) {
        MSLOG_INFO("isViewAppear == NO");
        return;
    }
    auto popup = ui::ScreenFactory::create(kAimRewardPopupClass);
    if (!popup) return;
    // std::any holds its own copy of the entry, which is needed because rewards ends with this
    // call.
    popup->setValue("rewardsDic", std::any(first));
    popup->modalPresentationStyle = ui::PresentationStyle::Custom;
    auto animation = ZVControllerAnimationMgr::shareMgr();
    animation->setAnimationType(ZVControllerAnimationMgr::kAnimationDownSpring);
    popup->transitioningDelegate = animation;
    // The lock is taken only for a popup that is really shown.
    isModeShow = true;
    presentViewController(popup, true);
}

// ---- red packets not drawn

void ZVFootprintViewController::checkUserNotReward() {
    if (!ZVAppInstance::hasUserId()) return;
    // The callbacks hold the screen weakly: an answer that arrives after it is gone does nothing.
    // A failed request or a missing cnt counts as 0 and hides the notice.
    auto weak = weakAs<ZVFootprintViewController>();
    // The answer comes to this screen alone.
    ZVWalletNWDAO::getUserNotReward(
        Json{{"user_id", ZVAppInstance::userId()}, {"type", "check"}},
        [weak](const Json& answer) {
            if (auto s = weak.lock()) s->showUserNotRewardWithCnt(answer::integer(answer, "cnt").value_or(0));
        },
        [weak](const std::shared_ptr<MSError>&) {
            if (auto s = weak.lock()) s->showUserNotRewardWithCnt(0);
        });
}

void ZVFootprintViewController::showUserNotRewardWithCnt(std::int64_t cnt) { notRewardView->setHidden(cnt < 1); }

void ZVFootprintViewController::notRewardClick() {
    auto list = ui::ScreenFactory::create(kAimNotRewardListClass);
    if (list && navigationController()) navigationController()->pushViewController(list, true);
}

void ZVFootprintViewController::actionGetReward() {
    if (showType == 2 && cycleAimModel && cycleAimModel->rewardUrlString) openPage(*cycleAimModel->rewardUrlString);
}

void ZVFootprintViewController::handleRewardAfterClickEvent(const Json& object) {
    // Comes before the type check, so the red-packet notice is refreshed whatever the object
    // holds.
    checkUserNotReward();
    if (!object.is_object()) return;
    const std::string param = object.value("param", Json()).is_string() ? object["param"].get<std::string>() : "";
    // A non-empty param wins over url: this branch returns in every case, even when it names no
    // tab.
    if (!param.empty()) {
        auto& tools = ZVTools::shareTool();
        Json open = ZVTools::getUrlDicWithUrl(param);
        tools.setOpenDic(open);
        const auto tab = answer::integer(open, "app_key_open_to_tab");
        if (!tab) return;
        if (*tab == 0) {
            handleSportInfo();
        } else if (*tab >= 2 && *tab <= 4) {
            // Tabs 2 to 4 are shifted down by one, so 3 becomes 2, and the stored dictionary is
            // rewritten to match the posted index. Tab 0 is handled on this screen; 1 and other
            // values only leave the dictionary set.
            open["app_key_open_to_tab"] = *tab - 1;
            tools.setOpenDic(open);
            platform::NotificationCenter::defaultCenter().post(ZVRootTabBarController::kChooseIndex,
                                                               static_cast<long long>(*tab - 1));
        }
        return;
    }
    if (object.contains("url") && object["url"].is_string()) openPage(object["url"].get<std::string>());
}

// ---- week strip

void ZVFootprintViewController::initWeekCycleView() {
    auto uid = aimUserId();
    // The job fills this shared map and the completion empties it. The two do not overlap, because
    // the completion runs after the job.
    auto totals = std::make_shared<std::map<std::string, std::int64_t>>();
    const double now = platform::now();
    auto weak = weakAs<ZVFootprintViewController>();
    // Built in the job, taken on the main thread.
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [uid, totals, now](MSDatabase* db) {
            *totals = ZVHomeWeek::dayTotals(ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(db, uid), now);
        },
        [weak, totals] {
            auto s = weak.lock();
            if (!s) return;
            s->dayMileDictionary = std::move(*totals);
            // Must precede showWeekCycleInfo, which reads the labels and day ids filled here.
            s->initWeekInfo();
            if (s->showType == 2) s->showWeekCycleInfo();
        });
}

void ZVFootprintViewController::initWeekInfo() {
    // Both containers are refilled together: the array keeps the order of the days, the dictionary
    // maps each label to its day id. Without the clearing, a second call would append the week
    // again.
    weekArray.clear();
    weekDayIdDictionary.clear();
    for (const auto& day : ZVHomeWeek::weekDays(platform::now(), platform::Calendar::current())) {
        weekArray.push_back(day.label);
        weekDayIdDictionary[day.label] = day.dayId;
    }
}

void ZVFootprintViewController::showWeekCycleInfo() {
    std::vector<ZVHomeWeek::WeekDay> days;
    for (const auto& label : weekArray) days.push_back({label, weekDayIdDictionary[label]});
    ZVHomeWeek::showWeekCycleInfo(*weekRunRecordBackView, view()->width(), days, dayMileDictionary, isAddShadow);
}

// ---- ride sync

void ZVFootprintViewController::getLastCycleInfo() {
    // Opens the ride sync by asking for the range 0 to 1, the newest ride. The answer also carries
    // total_cnt, from which getCycleInfoWithTotalCnt works out whether more rides have to be
    // fetched.
    mids.newestRide = ZVRequestTickets::unique();
    ZVUserInstance::sportMgr()->getCircleInfoOfMid(
        mids.newestRide, ZVDataSolver::getCycleInfoWithUserID(Json(ZVAppInstance::userId()), nullptr, 0, 1));
}

void ZVFootprintViewController::msGetCircleInfoFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    // A mid of 0 matches neither request, even where a ticket is itself 0.
    const bool newest = r.mid != 0 && r.mid == mids.newestRide;
    const bool missing = r.mid != 0 && r.mid == mids.missingRides;
    // A failed answer stops the chain without finishCycleSync, so the sync is not marked as done.
    if ((!newest && !missing) || !r.success || !r.data.is_object()) return;
    const Json infos = r.data.value("infos", Json::array());
    if (newest) {
        if (!infos.is_array() || infos.empty()) {
            finishCycleSync();
            return;
        }
        auto first = ZVRunModel::initWithDic(infos[0]);
        getCycleInfoWithTotalCnt(answer::integer(r.data, "total_cnt").value_or(0),
                                 first ? first->runnerID.value_or(0) : 0);
        return;
    }
    auto weak = weakAs<ZVFootprintViewController>();
    auto uid = aimUserId();
    auto local = std::make_shared<std::int64_t>(0);
    const auto received = static_cast<std::int64_t>(infos.is_array() ? infos.size() : 0);
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [infos, uid, local](MSDatabase* db) {
            // Merging and counting share one job, so the count already includes the page just
            // received.
            ZVHomeWeek::mergeServerRides(db, infos);
            *local = ZVHomeWeek::countRides(db, uid, std::nullopt).count;
        },
        [weak, local, received] {
            auto s = weak.lock();
            if (!s) return;
            // Each merged page leads either to the next request or, when no page follows, to
            // finishCycleSync. The total is the one stored when the sync began.
            if (auto next = ZVFootRecords::nextFollowUpPage(s->mids.rideTotal, *local, s->mids.ridePage, received))
                s->askMissingRides(*next);
            else s->finishCycleSync();
        });
}

void ZVFootprintViewController::askMissingRides(ZVFootRecords::FollowUpPage page) {
    mids.missingRides = ZVRequestTickets::unique();
    // Remembered because the next page is worked out from this one when its answer arrives.
    mids.ridePage = page;
    ZVUserInstance::sportMgr()->getCircleInfoOfMid(
        mids.missingRides,
        ZVDataSolver::getCycleInfoWithUserID(Json(ZVAppInstance::userId()), nullptr, page.begin, page.end));
}

void ZVFootprintViewController::getCycleInfoWithTotalCnt(std::int64_t totalCnt, double lastRunnerId) {
    auto uid = aimUserId();
    auto local = std::make_shared<ZVHomeWeek::LocalRides>();
    auto weak = weakAs<ZVFootprintViewController>();
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [uid, local, lastRunnerId](MSDatabase* db) { *local = ZVHomeWeek::countRides(db, uid, lastRunnerId); },
        [weak, local, totalCnt] {
            auto s = weak.lock();
            if (!s) return;
            // An empty result means there is nothing to fetch. Otherwise the first page runs from
            // 0 to this end count, and the server's total is kept for the pages after it.
            const auto endCnt = ZVFootRecords::followUpEndCount(totalCnt, local->count, local->newestStored);
            if (!endCnt) {
                s->finishCycleSync();
                return;
            }
            s->mids.rideTotal = totalCnt;
            s->askMissingRides({0, *endCnt});
        });
}

void ZVFootprintViewController::finishCycleSync() {
    // Set before the clean-up job is queued, so an aim answer arriving in between does not start a
    // second sync.
    sportTool->isGetCycleInfo = true;
    auto uid = aimUserId();
    auto weak = weakAs<ZVFootprintViewController>();
    ZVDB::sharedDb()->inAsyncMainDatabase([uid](MSDatabase* db) { ZVHomeWeek::deleteRepeatCycleData(db, uid); },
                                          [weak] {
                                              // The week strip is rebuilt only after the delete
                                              // has run, so its day totals no longer include the
                                              // removed rows.
                                              if (auto s = weak.lock()) s->initWeekCycleView();
                                          });
}
