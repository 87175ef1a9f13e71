/*
 * Carries a medal share from the tap to its outcome in steps joined by notifications. shareMedal
 * asks for a card, the posted card comes back to shareImageOK and goes on to the share panel, and
 * the panel's end reaches shareFinish. A share that went out on an unsettled day then sends the
 * reward check, whose answer passes through msDrawShareRewardFinished to shareOK. A screen must
 * have run bindShareNotifications before it shares, or no later step reaches it. source_ marks its
 * cards, and tickets_ with rewardRequest_ marks its answer.
 */
#include "sharing/medal/zv_medal_share_screen.h"

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/filters.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/remote_image.h"
#include "records/weekreport/zv_health_week.h"
#include "rewards/medal/zv_medal_image_table.h"
#include "sharing/medalcard/zv_medal_share_mgr.h"
#include "sharing/share/zv_umeng_helper.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace ui = platform::ui;

namespace {
constexpr const char* kRewardScreenClass = "ZVRewardViewController";
constexpr int kShareRewardType = 2;
}  // namespace

bool ZVMedalShareScreen::shareRewardSettledToday() { return ZVHealthWeekTexts::rewardTakenToday(); }

std::string ZVMedalShareScreen::shareButtonTitle() {
    return MSLocalizedString(shareRewardSettledToday() ? "common.share.noicon.title"
                                                       : "common.share.mustGetReward.title");
}

void ZVMedalShareScreen::bindShareNotifications() {
    // The handlers hold the screen weakly, so a card or a share end that arrives after the screen
    // is gone finds no self and does nothing.
    auto weak = weakAs<ZVMedalShareScreen>();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(observerOwner(), ZVMedalShareMgr::kShareImageNotification,
                       [weak](const platform::Notification& n) {
                           // The pointer form of any_cast gives null for an object of another type
                           // instead of throwing, so such a notification is passed over.
                           const auto* card = std::any_cast<std::shared_ptr<ZVMedalShareImage>>(&n.object);
                           auto self = weak.lock();
                           if (self && card && *card) self->shareImageOK(**card);
                       });
    center.addObserver(observerOwner(), NTF_UM_SHARE_FINISH, [weak](const platform::Notification& n) {
        const auto* response = std::any_cast<platform::share::ShareResponse>(&n.object);
        auto self = weak.lock();
        // A share end without a readable response counts as a failed one, so it takes the failure
        // path instead of being dropped.
        if (self) self->shareFinish(response ? response->responseCode : platform::share::kResponseFailed);
    });
    observeResult("NTF_HTTP_DRAW_SHARE_REWARD", &ZVMedalShareScreen::msDrawShareRewardFinished);
}

void ZVMedalShareScreen::shareMedal(const std::shared_ptr<ZVHonorModel>& model) {
    if (model) ZVMedalShareMgr::shareMgr().shareImageWithModel(model, source_);
}

void ZVMedalShareScreen::shareImageOK(const ZVMedalShareImage& card) {
    // A posted card reaches each listening screen, and the detail may still be alive beneath the
    // popup. Without the source test both would open the share panel for one card.
    if (card.source != source_ || !card.shareImage) return;
    ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(sharedAs<ui::ViewController>(), card.shareImage,
                                                                kShareTitle, kShareText, "", 1);
}

void ZVMedalShareScreen::shareFinish(int responseCode) {
    // Unlike the card, the share's end names no source, so whether this screen is up is the one
    // test of whether the end concerns it.
    if (!isViewAppear) return;
    if (responseCode != platform::share::kResponseSuccess) {
        showShortMsg(MSLocalizedString("common.share.fail.text"));
        return;
    }
    // On a settled day the share ends here with a plain message and no request is sent.
    if (shareRewardSettledToday()) {
        showShortMsg(MSLocalizedString("common.share.success.text"));
        return;
    }
    checkShareReward();
}

void ZVMedalShareScreen::checkShareReward() {
    ZVUserInstance::sportMgr()->drawShareRewardOfMid(
        tickets_.issue(rewardRequest_),
        ZVDataSolver::drawShareRewardByUserID(std::to_string(ZVAppInstance::userId()), 1));
}

void ZVMedalShareScreen::msDrawShareRewardFinished(const std::shared_ptr<MSBaseResult>& result) {
    // The animation ends before the ticket is looked at, so an answer that is then turned away
    // still stops it.
    endLoadingAnimation();
    if (!tickets_.take(result, rewardRequest_)) return;
    if (result->success) {
        shareReward = 1;
    } else {
        shareReward = 0;
        // Only the server's answer says there is none today; a check that
        // never reached it, or whose session had expired, decides nothing.
        if (!(result->error &&
              (result->error->isTransportFailure() || result->error->httpError == MSHttpCodeTokenTimeout)))
            platform::UserDefaults::standard().setString(
                ZVHealthWeekTexts::rewardDayKey(), std::to_string(TimeConversion::numberFromDate(platform::now())));
    }
    // Reached with either value of shareReward: the share itself went out, so a check that failed
    // still ends in the success message, just without the popup.
    shareOK();
}

void ZVMedalShareScreen::shareOK() {
    if (shareReward == 1) drawShareRewardShow();
    else showShortMsg("分享成功");
}

void ZVMedalShareScreen::drawShareRewardShow() {
    const Json rewards = {{"re_title", kRewardTitle}, {"re_after_title", ""}};
    auto popup = ui::ScreenFactory::create(
        kRewardScreenClass,
        {{"rewardsDic", rewards}, {"rewardType", kShareRewardType}, {"shareSouce", std::string(kRewardSource)}});
    // When the factory gives no popup, nothing is shown; otherwise the popup is handed over to the
    // presentation.
    if (popup) ZVControllerAnimationMgr::presentWithDownSpring(*this, std::move(popup));
}

void ZVMedalShareScreen::showMedalPicture(ui::ImageView& view, const std::string& localName, const std::string& url,
                                          bool owned) {
    // A local picture is set as it is, whatever owned says. The caller therefore picks the name
    // from the coloured or the dark set beforehand; greying is for downloaded pictures.
    if (!localName.empty()) {
        view.image = ZVMedalImageTable::picture(localName);
        return;
    }
    std::weak_ptr<ui::ImageView> weak = view.weakAs<ui::ImageView>();
    platform::widgets::setImageWithUrl(view, url, ui::imageNamed("medal_loading"),
                                       [weak, owned](const platform::widgets::ImageLoadResult& r) {
                                           auto v = weak.lock();
                                           if (!v) return;
                                           // The failure picture goes in ungreyed, and a
                                           // downloaded picture is greyed for a medal not owned.
                                           // For an owned one the callback leaves the loaded
                                           // picture alone.
                                           if (!r.image) v->image = ui::imageNamed("medal_fail");
                                           else if (!owned) v->image = platform::gfx::grayscale(*r.image);
                                       });
}
