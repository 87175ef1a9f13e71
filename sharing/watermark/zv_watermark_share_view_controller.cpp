/*
 * Shows a finished picture above a row of share targets and follows a share through to a possible
 * reward. The views are built on load, but the picture's height and the target row are settled at
 * the first appearance, under a cover that then fades. The share button posts to the chosen
 * target; a successful post asks the server whether a reward can be drawn, and that answer leads
 * either to the reward popup or to a short message. Server answers arrive through observers and
 * are matched to their request by mid.
 */
#include "sharing/watermark/zv_watermark_share_view_controller.h"

#include <algorithm>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_circle_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/time_conversion.h"
#include "foundation/util/zv_money.h"
#include "platform/graphics/image.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/animation.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "sharing/share/zv_share_look.h"
#include "sharing/share/zv_share_user.h"
#include "sharing/share/zv_umeng_helper.h"
#include "shell/base/zv_title_bar.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace ui = platform::ui;
namespace sh = platform::share;
using platform::Color;
using platform::Rect;

ZVWatermarkShareViewController::ZVWatermarkShareViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
    // The strings are the names these members are reached by, so code that sets them by name has
    // to use the same spelling.
    bindProperty("shareImage", shareImage);
    bindProperty("runnerModel", runnerModel);
}

void ZVWatermarkShareViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVWatermarkShareViewController>(kClassName);
}

int ZVWatermarkShareViewController::kind() const {
    // A missing record or kind reads as 0, which the checks for kind 4 treat as not a walk.
    return runnerModel && runnerModel->kindID ? static_cast<int>(*runnerModel->kindID) : 0;
}

bool ZVWatermarkShareViewController::endedToday(const ZVRunModel& record) {
    // The day is that of the end, not the start: a record begun at 23:50 that lasts 20 minutes
    // belongs to the following day.
    const double end = record.time.value_or(0) + record.costTime.value_or(0);
    return TimeConversion::getDayNumWithSecond(end) == TimeConversion::numberFromDate(platform::now());
}

std::string ZVWatermarkShareViewController::rewardDayKey() {
    // The user id is part of the key, so accounts sharing one device keep separate reward days.
    return "last_share_reward_time_" + std::to_string(ZVSharingUserId());
}

void ZVWatermarkShareViewController::viewDidLoad() {
    showModel = kShowNone;
    targets = ZVShareTargetTable::make();
    chooseShareIndex = 0;
    // msLangInit writes to the title, label and button without checking them, so they have to
    // exist before it runs; they are built ahead of the base class's viewDidLoad.
    buildViews();
    ZVBaseViewController::viewDidLoad();
    shareBtn->layer().cornerRadius = 4;
    waitView->setAlpha(1);
}

void ZVWatermarkShareViewController::buildViews() {
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(ZVShareBack());
    auto weak = weakAs<ZVWatermarkShareViewController>();

    auto bar = ZVTitleBar::make(*root, ZVTitleBar::Look::overPicture());
    backBtn = bar.back;
    ui::addTarget(*backBtn, weak, &ZVWatermarkShareViewController::goBack);
    mTitleLabel = bar.title;

    backSV = std::make_shared<ui::ScrollView>(Rect::make(0, 64, w, h - 64));
    // As wide as lets the picture and the share area fit the screen.
    const double pictureWidth = std::min(w - 40, (h - 64 - 180) * 0.75);
    // The height of 300 is provisional, as is the share area's y of 320 below; adaptView replaces
    // both.
    watermarkImageView = std::make_shared<ui::ImageView>(Rect::make((w - pictureWidth) / 2, 10, pictureWidth, 300));
    watermarkImageView->contentMode = ui::ContentMode::ScaleAspectFit;
    watermarkImageView->setBackgroundColor(Color::black());
    shareBackView = std::make_shared<ui::View>(Rect::make(0, 320, w, 160));
    alseShareToLabel = ui::makeLabel(Rect::make(15, 0, w - 30, 18), 13, Color::white(0.8));
    shareStyleBackView = std::make_shared<ui::View>(Rect::make(0, 24, w, 50));
    shareStyleNameView = std::make_shared<ui::View>(Rect::make(0, 78, w, 12));
    shareBtn = ui::makeButton(Rect::make(20, 108, w - 40, 44), Color::white(), ZVShareGreen());
    ui::addTarget(*shareBtn, weak, &ZVWatermarkShareViewController::shareClick);
    for (const ui::ViewPtr& v :
         std::vector<ui::ViewPtr>{alseShareToLabel, shareStyleBackView, shareStyleNameView, shareBtn})
        shareBackView->addSubview(v);
    backSV->addSubview(watermarkImageView);
    backSV->addSubview(shareBackView);

    // Covers the screen until its first appearance has laid it out.
    waitView = std::make_shared<ui::View>(Rect::make(0, 64, w, h - 64));
    waitView->setBackgroundColor(ZVShareBack());
    for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{bar.view, backSV, waitView}) root->addSubview(v);
}

void ZVWatermarkShareViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    mTitleLabel->setText(MSLocalizedString("ZVWatermarkShareViewController.mTitleLabel.text"));
    alseShareToLabel->setText(MSLocalizedString("ZVWatermarkShareViewController.alseShareToLabel.text"));
    shareBtn->setTitle(MSLocalizedString("ZVWatermarkShareViewController.shareBtn.title"));
}

void ZVWatermarkShareViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Ended by adaptView. Later appearances skip it because isAdaptView is set by then.
    if (!isAdaptView) startLoadingAnimation();
}

void ZVWatermarkShareViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // The layout is done once, so coming back to this screen keeps the row and the chosen target.
    if (isAdaptView) return;
    isAdaptView = true;
    adaptView();
}

void ZVWatermarkShareViewController::adaptView() {
    const Rect f = watermarkImageView->frame();
    // Four thirds of the width. Everything below hangs on this height: the share area starts 10
    // under the picture, and the scroll content ends 50 under the share area.
    const double pictureHeight = f.width() * 1.3333334f;
    watermarkImageView->setFrame(Rect::make(f.x(), f.y(), f.width(), pictureHeight));
    const Rect area = shareBackView->frame();
    shareBackView->setFrame(Rect::make(area.x(), f.y() + pictureHeight + 10, area.width(), area.height()));
    backSV->setContentSize({view()->width(), shareBackView->y() + area.height() + 50});
    watermarkImageView->image = shareImage;
    auto weak = weakAs<ZVWatermarkShareViewController>();
    targets.buildRow(*shareStyleBackView, *shareStyleNameView, shareStyleBackView->width() / 5, chooseShareIndex,
                     [weak](int tag) {
                         if (auto s = weak.lock()) s->shareKindTapOn(tag);
                     });
    endLoadingAnimation();
    // The closure holds the cover itself instead of the controller, so the fade does not depend on
    // the screen still being there.
    auto cover = waitView;
    ui::animate(0.3, [cover] { cover->setAlpha(0); });
}

void ZVWatermarkShareViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void ZVWatermarkShareViewController::shareKindTapOn(int tag) {
    // Only records and marks the choice; nothing is posted until the share button is tapped.
    chooseShareIndex = tag - ZVShareTargetTable::kIconTagBase;
    targets.showChosen(*shareStyleBackView, chooseShareIndex);
}

void ZVWatermarkShareViewController::shareClick() { shareWithThirdparty(); }

// Reached from the share button and also from the answers to a topic request, which may have set
// shareUrl just before.
void ZVWatermarkShareViewController::shareWithThirdparty() {
    const std::string link = shareUrl.empty() ? std::string() : ZVUmengHelper::linkWithShareFlag(shareUrl);
    auto& kit = sh::SocialShareKit::shared();
    kit.wxMessageType = sh::WechatMessage::Image;
    kit.qqMessageType = sh::QQMessage::Image;
    shareContent.clear();
    // A negative index counts as the first target, and one past the end falls back to the WeChat
    // timeline.
    const auto index = static_cast<std::size_t>(std::max(0, chooseShareIndex));
    const std::string target =
        index < targets.shareUmKindArray.size() ? targets.shareUmKindArray[index] : std::string(sh::kWechatTimeline);
    const bool walk = kind() == 4;
    const std::string qqTitle = MSLocalizedString(walk ? "common.share.walkCanDrawReward.text" : "common.appName2");
    auto& data = kit.data(target);
    // The kit is a shared object whose per-target data outlives a share, so text and address are
    // cleared before each post or the previous ones could go out again.
    data.text.clear();
    data.url.clear();
    if (target == sh::kWechatTimeline || target == sh::kWechatSession) {
        data.title.clear();
    } else if (target == sh::kQQ) {
        data.title = qqTitle;
    } else if (target == sh::kQzone) {
        data.title = qqTitle;
        // Only Qzone uses the link here; without a share address it gets the download address from
        // the settings.
        data.url = link.empty() ? platform::Settings::shared().text("share.download_url") : link;
    } else if (target == sh::kSina) {
        // Sina is the one target with a message text. A walk passes its distance as a whole number
        // with the calories and level name, other kinds divide it by 1000, so 5000 is passed as 5.
        const double distance = runnerModel && runnerModel->distance ? *runnerModel->distance : 0;
        const double calories = runnerModel && runnerModel->caloric ? *runnerModel->caloric : 0;
        if (walk)
            shareContent = MSFormatv(MSLocalizedString("ZVWatermarkShareViewController.share.title.format"),
                                     std::to_string(static_cast<long long>(distance)), calories,
                                     runnerModel && runnerModel->levelName ? *runnerModel->levelName : std::string());
        else shareContent = MSFormatv(MSLocalizedString("common.share.reward.format2"), distance / 1000, calories);
        data.text = shareContent;
    }
    for (const auto& t : targets.shareUmKindArray) kit.data(t).image = shareImage;
    isShareOK = true;
    auto weak = weakAs<ZVWatermarkShareViewController>();
    // The reply may come after the screen has closed, so the controller is held weakly and the
    // reply is then dropped, with no reward check.
    kit.postSNSWithTypes({target}, shareContent, shareImage, "", [weak](const sh::ShareResponse& response) {
        auto s = weak.lock();
        if (!s) return;
        s->isShareOK = response.responseCode == sh::kResponseSuccess;
        if (s->isShareOK) MSLOG_INFO("分享成功！");
        s->checkShareReward();
    });
}

void ZVWatermarkShareViewController::checkShareReward() {
    if (!isShareOK) {
        showShortMsg("分享失败");
        return;
    }
    // The same call serves two purposes: argument 1 with kCheckMid asks here, argument 2 with
    // kDrawMid draws on the popup's click. Both answers arrive in msDrawShareRewardFinished, which
    // relies on the mids being different.
    if (auto sport = ZVUserInstance::sportMgr())
        sport->drawShareRewardOfMid(kCheckMid, ZVDataSolver::drawShareRewardByUserID(Json(ZVSharingUserId()), 1));
}

void ZVWatermarkShareViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_DRAW_SHARE_REWARD", &ZVWatermarkShareViewController::msDrawShareRewardFinished);
    observeResult("NTF_HTTP_ADD_DYNAMIC_TOPIC", &ZVWatermarkShareViewController::msAddDynamicTopicFinished);
}

void ZVWatermarkShareViewController::drawRewardViewDrawRewardClick() {
    startLoadingAnimation();
    if (auto sport = ZVUserInstance::sportMgr())
        sport->drawShareRewardOfMid(kDrawMid, ZVDataSolver::drawShareRewardByUserID(Json(ZVSharingUserId()), 2));
}

void ZVWatermarkShareViewController::msDrawShareRewardFinished(const MSBaseResult& result) {
    endLoadingAnimation();
    if (result.mid == kDrawMid) {
        // The draw view's red packet: paid, the day is settled and the view
        // opens on the amount; a failure shows nothing.
        if (!result.success) return;
        platform::UserDefaults::standard().setString(rewardDayKey(),
                                                     std::to_string(TimeConversion::numberFromDate(platform::now())));
        if (drawRewardView)
            drawRewardView->showOpened(ZVMoney::field(result.data, "reward", ZVMoney::Form::Fen, "share draw"));
        return;
    }
    if (result.mid != kCheckMid) return;
    if (result.success) {
        // Read by shareOK below, so it has to be set on both branches before that call; otherwise
        // the result of an earlier share would decide.
        shareReward = 1;
    } else {
        shareReward = 0;
        // Only the server's refusal settles the day; a check that never
        // reached it, or whose session had expired, decides nothing.
        const bool refused =
            !result.error || !(result.error->isTransportFailure() || result.error->httpError == MSHttpCodeTokenTimeout);
        // A refusal about an older record says nothing about today, so the day is stored only if
        // the record ended today. An answer without an error object counts as a refusal.
        if (refused && runnerModel && endedToday(*runnerModel)) {
            shareBtn->setTitle(MSLocalizedString("common.share.title"));
            platform::UserDefaults::standard().setString(
                rewardDayKey(), std::to_string(TimeConversion::numberFromDate(platform::now())));
        }
    }
    // Runs after a refusal or a failed check as well, because the share itself succeeded and the
    // user should be told so.
    shareOK();
}

void ZVWatermarkShareViewController::shareOK() {
    isTodayRecord = runnerModel && endedToday(*runnerModel);
    const double distance = runnerModel && runnerModel->distance ? *runnerModel->distance : 0;
    // The popup needs a granted reward, a record that ended today and, for kind 4, a distance of
    // at least 1000. A walk of 999 gets only the success message.
    if (shareReward == 1 && isTodayRecord && (kind() != 4 || distance >= 1000)) drawShareRewardShow();
    else showShortMsg(MSLocalizedString("common.share.success.text"));
}

void ZVWatermarkShareViewController::drawShareRewardShow() {
    const Json rewards = {{"re_title", "分享了运动记录\n获得红包一个"}, {"re_after_title", ""}};
    // Created by name, so the property keys have to match those the popup binds. The result can be
    // null, which is handled below.
    auto popup = ui::ScreenFactory::create(
        "ZVRewardViewController", {{"rewardsDic", rewards}, {"rewardType", 2}, {"shareSouce", std::string("运动")}});
    if (!popup) {
        // No red-packet popup in this build: the share still went out.
        showShortMsg(MSLocalizedString("common.share.success.text"));
        return;
    }
    ZVControllerAnimationMgr::presentWithDownSpring(*this, std::move(popup));
}

// ---- the circle topic of an uploaded picture (nothing on the screen starts one)

void ZVWatermarkShareViewController::uploadSucceeded(const std::string&, const Json&) {
    // Uses the photoId member; the uploader's own arguments are ignored, so photoId has to be set
    // before the upload ends.
    uploadDynamicTopicWithPicId(photoId);
}

void ZVWatermarkShareViewController::uploadFailed(const std::string&, const platform::cloudupload::UploadError&) {
    endLoadingAnimation();
}

void ZVWatermarkShareViewController::uploadDynamicTopicWithPicId(const std::string& picId) {
    startLoadingAnimation();
    // The answer comes back under kTopicMid to msAddDynamicTopicFinished, which ends the loading
    // animation started here.
    if (auto circle = ZVUserInstance::circleMgr())
        circle->addDynamicTopicOfMid(kTopicMid, ZVDataSolver::addDynamicTopicWithUserId(
                                                    Json(ZVSharingUserId()), nullptr, nullptr, Json(picId), 1));
}

void ZVWatermarkShareViewController::msAddDynamicTopicFinished(const MSBaseResult& result) {
    if (result.mid != kTopicMid) return;
    // A failed topic, or one without an address, leaves shareUrl as it was, and the share below
    // goes ahead regardless.
    if (result.success && result.data.contains("share_url") && result.data["share_url"].is_string())
        shareUrl = result.data["share_url"].get<std::string>();
    shareWithThirdparty();
    endLoadingAnimation();
}
