// The pager of the weekly report and the share of a page.
#include <nlohmann/json.hpp>

#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_circle_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/analytics/analytics.h"
#include "platform/graphics/image.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "records/weekreport/zv_health_week.h"
#include "shell/base/zv_prompt.h"
#include "shell/base/zv_title_bar.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Falls back to 0 when nobody is signed in, so the callers below always get a number to turn into
// text or hand to the uploader.
std::int64_t weekPagerUserId() { return ZVInHttpKit::signedInUserId().value_or(0); }

}  // namespace

namespace {
ZVHookFor<ZVHealthWeekPagerController::Share> gHealthWeekShareHook{"ZVHealthWeekPagerController.socialShare"};
}  // namespace

// Hands out a reference to the one hook held in this file, so whatever is put in it serves every
// pager instance. shareWithThirdparty reads it at the moment of sharing and gives up with a
// warning if it is still empty.
ZVHookFor<ZVHealthWeekPagerController::Share>& ZVHealthWeekPagerController::socialShare() {
    return gHealthWeekShareHook;
}

// Makes both screens known to the factory under their class names, so this has to run before
// either is created by name.
void ZVRegisterWeekReportScreens() {
    ui::ScreenFactory::registerClass<ZVHealthWeekPagerController>(ZVHealthWeekPagerController::kClassName);
    ui::ScreenFactory::registerClass<ZVHealthWeekContentViewController>(ZVHealthWeekContentViewController::kClassName);
}

// ---- pages

void ZVHealthWeekPagerController::viewDidLoad() {
    // The controller acts as its own data source and delegate, and both are assigned before the
    // base viewDidLoad so that they are already in place when the pager sets itself up.
    auto self = sharedAs<ZVHealthWeekPagerController>();
    dataSource = std::static_pointer_cast<ViewPagerDataSource>(self);
    delegate = std::static_pointer_cast<ViewPagerDelegate>(self);
    isContentViewFill = true;
    ViewPagerController::viewDidLoad();
    // No tab strip; the pages start at the top and leave room for the title
    // themselves (set after the pager's own settings).
    isViewTab = false;
    contentOriginY = 0;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(245, 245, 245));
    // The back button gets a weak pointer, so the button does not keep the controller alive.
    std::weak_ptr<ZVHealthWeekPagerController> weak = self;

    // The wait view starts below the top 64 points and fills the rest: with h = 667 it is 603
    // high. It covers the pages until the pager has moved to its last tab.
    waitView = ui::make<ui::View>(Rect::make(0, 64, w, h - 64));
    waitView->setBackgroundColor(Color::rgb255(245, 245, 245));
    // Centred vertically on the root view: with h = 667 the label runs from 313.5 to 353.5. It
    // stays hidden until an answer brings no usable week count.
    noDataLabel = ui::make<ui::Label>(Rect::make(0, h / 2 - 20, w, 40));
    noDataLabel->textAlignment = ui::TextAlignment::Center;
    noDataLabel->textColor = Color::rgb255(153, 153, 153);
    noDataLabel->setText(MSLocalizedString("ZVHealthWeekPagerController.noData.text"));
    noDataLabel->setHidden(true);
    for (auto v : std::vector<std::shared_ptr<ui::View>>{waitView, noDataLabel}) root->addSubview(v);
    ZVTitleBar::Look look;
    look.titleColor = look.backColor = Color::rgb255(51, 51, 51);
    look.backFont = Font::systemFont(15);
    auto titleBar = ZVTitleBar::make(*root, look);
    titleBarView = titleBar.view;
    mTitleLabel = titleBar.title;
    mTitleLabel->setText(MSLocalizedString("ZVHealthWeekPagerController.title.text"));
    backBtn = titleBar.back;
    ui::addTarget(*backBtn, weak, &ZVHealthWeekPagerController::goBack);
}

void ZVHealthWeekPagerController::viewWillAppear(bool animated) {
    ViewPagerController::viewWillAppear(animated);
    platform::NotificationCenter::defaultCenter().post("HiddenTabBarView", std::string("YES"));
    // Asks for the week count only until an answer with data has arrived. Coming back to this
    // screen afterwards keeps the pages already loaded, while a request that brought nothing is
    // repeated on the next appearance.
    if (!isGetUserWeek) {
        noDataLabel->setHidden(true);
        view()->bringSubviewToFront(waitView.get());
        startLoadingAnimation();
        ZVUserInstance::sportMgr()->getUserWeekOfMid(
            kCountMid, ZVDataSolver::getUserWeekWithUserId(std::to_string(weekPagerUserId()), 0));
    }
    // Must come after the wait view has been raised, or that view would end up above the title
    // bar.
    view()->bringSubviewToFront(titleBarView.get());
}

void ZVHealthWeekPagerController::didRotate(int fromOrientation) {
    ViewPagerController::didRotate(fromOrientation);
    // The tab width depends on the orientation.
    setNeedsReloadOptions();
}

void ZVHealthWeekPagerController::msBindHttpNotifycation() {
    ViewPagerController::msBindHttpNotifycation();
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakAs<ZVHealthWeekPagerController>();
    // The answers to the requests made in this class arrive as notifications, not as callbacks.
    // Each handler therefore compares the result's mid with the one its own request was sent with
    // before using the answer.
    observeResult("NTF_HTTP_GET_USER_WEEK", &ZVHealthWeekPagerController::msGetUserWeekFinished);
    observeResult("NTF_HTTP_ADD_DYNAMIC_TOPIC", &ZVHealthWeekPagerController::msAddDynamicTopicFinished);
    observeResult("NTF_HTTP_DRAW_SHARE_REWARD", &ZVHealthWeekPagerController::msDrawShareRewardFinished);
    // The observers capture a weak pointer and lock it on delivery, so a notification that comes
    // after the controller is gone does nothing.
    center.addObserver(observerOwner(), HEALTH_WEEK_CONTENT_SHARE, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->contentShare(n.objectAs<ZVHealthWeekShare>());
    });
    // Only a share that went out earns the day's red packet.
    center.addObserver(observerOwner(), "NTF_UM_SHARE_FINISH", [weak](const platform::Notification& n) {
        // The pointer form of any_cast yields null when the notification carries another type, so
        // such a notification is ignored instead of throwing.
        const auto* response = std::any_cast<platform::share::ShareResponse>(&n.object);
        if (!response || response->responseCode != platform::share::kResponseSuccess) return;
        if (auto self = weak.lock()) self->shareFinish();
    });
}

void ZVHealthWeekPagerController::msGetUserWeekFinished(const std::shared_ptr<MSBaseResult>& result) {
    if (result->mid != kCountMid) return;
    // A failed result may still carry data in its error, and that is read the same way as a
    // successful answer. With neither, the answer stays null.
    const Json answer = result->success ? result->data : (result->error ? result->error->data : Json());
    // A null answer leaves the flag unset, which lets viewWillAppear send the request again.
    if (!answer.is_null()) isGetUserWeek = true;
    const auto count = answer::number(answer, "week_cnt", answer::Texts::Leading);
    // A missing count and a count of 0 both skip this branch and end at the no-data label.
    if (count && *count > 0) {
        loadContentWithCnt(static_cast<std::size_t>(*count));
        auto weak = weakAs<ZVHealthWeekPagerController>();
        // The jump to the last tab waits half a second after the pages are reloaded. The wait view
        // stays on top meanwhile, so the user does not see the first tab and then the move.
        jumpTimer_ = platform::RunLoop::main().postAfter(0.5, [weak] {
            if (auto self = weak.lock()) self->jumpToLastIndex();
        });
        return;
    }
    noDataLabel->setHidden(false);
    view()->bringSubviewToFront(noDataLabel.get());
    showShortMsg("无周报数据");
    endLoadingAnimation();
}

// The count is set before reloadData, since contentViewControllerForTabAtIndex works from
// numberOfTabs. The wait view is then raised over the new pages, and the title bar over the wait
// view.
void ZVHealthWeekPagerController::loadContentWithCnt(std::size_t cnt) {
    numberOfTabs = cnt;
    reloadData();
    view()->bringSubviewToFront(waitView.get());
    view()->bringSubviewToFront(titleBarView.get());
}

void ZVHealthWeekPagerController::jumpToLastIndex() {
    showLastIndex();
    hiddenWaitView();
}

void ZVHealthWeekPagerController::hiddenWaitView() {
    // The animation holds its own shared pointer to the wait view but only a weak one to the
    // controller. The loading animation ends once the fade is over, not when it starts.
    auto wait = waitView;
    auto weak = weakAs<ZVHealthWeekPagerController>();
    ui::animate(
        0.2, [wait] { wait->setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock()) self->endLoadingAnimation();
        });
}

std::shared_ptr<ui::View> ZVHealthWeekPagerController::viewForTabAtIndex(ViewPagerController&, std::size_t index) {
    auto label = ui::make<ui::Label>(Rect::make(0, 0, 60, 20));
    label->font = Font::systemFont(12);
    label->textColor = Color::black();
    label->textAlignment = ui::TextAlignment::Center;
    label->setBackgroundColor(Color::clear());
    label->setText(MSFormatv("Tab #%d", static_cast<int>(index)));
    label->sizeToFit();
    return label;
}

std::optional<std::shared_ptr<ui::ViewController>> ZVHealthWeekPagerController::contentViewControllerForTabAtIndex(
    ViewPagerController&, std::size_t tab) {
    auto page = std::make_shared<ZVHealthWeekContentViewController>();
    // Tabs and page indexes run in opposite directions. With 5 tabs, tab 0 gets index 4 and tab 4
    // gets index 0, so the jump to the last tab lands on index 0.
    page->setIndex(numberOfTabs - 1 - tab);
    return std::static_pointer_cast<ui::ViewController>(page);
}

bool ZVHealthWeekPagerController::didChangeTabToIndex(ViewPagerController&, std::size_t index) {
    MSLOG_INFO("weekly report: page %@", static_cast<long>(index));
    return true;
}

std::optional<double> ZVHealthWeekPagerController::valueForOption(ViewPagerController&, int option, double) {
    switch (option) {
        case ViewPagerOptionTabHeight: return 49;
        case ViewPagerOptionTabOffset: return 36;
        // 128 when the view is wider than high, otherwise 96, which also covers a square view: 667
        // by 375 gives 128, 375 by 667 gives 96.
        case ViewPagerOptionTabWidth: return view()->width() > view()->height() ? 128 : 96;
        case ViewPagerOptionTabLocation: return 1;
        case ViewPagerOptionStartFromSecondTab: return 0;
        case ViewPagerOptionCenterCurrentTab: return 1;
        case ViewPagerOptionFixFormerTabsPositions: return 1;
        case ViewPagerOptionFixLatterTabsPositions: return 1;
        // An empty result, not 0, marks an option this class does not set, because 0 is a real
        // value for some of the options above.
        default: return std::nullopt;
    }
}

std::optional<Color> ZVHealthWeekPagerController::colorForComponent(ViewPagerController&, int component, const Color&) {
    switch (component) {
        case ViewPagerIndicator: return Color::rgb(1, 0, 0, 0.64);
        case ViewPagerTabsView: return Color::white(2.0 / 3, 0.32);
        case ViewPagerContent: return Color::white(1.0 / 3, 0.32);
        default: return std::nullopt;
    }
}

// ---- share

void ZVHealthWeekPagerController::contentShare(const std::shared_ptr<ZVHealthWeekShare>& share) {
    const std::string uid = std::to_string(weekPagerUserId());
    // The tap is reported before the picture is checked, so a share without a picture is counted
    // too.
    ZVUserInstance::sportMgr()->reportOfMid(kShareReportMid,
                                            ZVDataSolver::reportWithUserId(uid, "week_report", 0, "share_btn=onclick"));
    platform::analytics::Analytics::shared().event("week_report", Json{{"share_btn", "onclick"}});
    // Everything further down the share path uses shareImage without checking it, shareToDynamic
    // included, so a share with no picture must stop here.
    if (!share || !share->shareImage) return;
    shareImage = share->shareImage;
    shareIndex = share->shareIndex;
    // A page already posted to the circle in this controller's lifetime has its link stored under
    // its index. Sharing page 2 again finds the key "2" and goes straight to the share, with no
    // second question, upload or post.
    const auto known = shareUrlDic.find(std::to_string(shareIndex));
    if (known != shareUrlDic.end()) {
        shareUrl = known->second;
        shareWithThirdparty();
        return;
    }
    askToPostToCircle();
}

// Posting the picture to the circle makes it public there; the user decides.
void ZVHealthWeekPagerController::askToPostToCircle() {
    std::weak_ptr<ZVHealthWeekPagerController> weak = weakAs<ZVHealthWeekPagerController>();
    auto elsewhere = [weak] {
        if (auto self = weak.lock()) {
            // Clears the link left by an earlier share, so that this picture does not go out with
            // another page's address.
            self->shareUrl.reset();
            self->shareWithThirdparty();
        }
    };
    ZVPrompt::alert(MSLocalizedString("ZVHealthWeekPagerController.postToCircle.title"),
                    MSLocalizedString("ZVHealthWeekPagerController.postToCircle.message"),
                    {MSLocalizedString("ZVHealthWeekPagerController.postToCircle.no"), elsewhere},
                    {{MSLocalizedString("ZVHealthWeekPagerController.postToCircle.yes"),
                      ZVPrompt::call(weak, &ZVHealthWeekPagerController::shareToDynamic)}});
}

// Starts the chain that ends in a share with a link: write the picture to a file, get a signed
// uploader, upload, post to the circle, then share with the link from the answer. A step that
// fails before the post falls back to sharing the picture without a link.
void ZVHealthWeekPagerController::shareToDynamic() {
    startLoadingAnimation();
    shareUrl.reset();
    // The two parts are joined as they are, so the separator has to come from one of them.
    const std::string path = platform::Sandbox::shared().documentsPath() + kShareFile;
    const auto jpeg = shareImage->jpegData(1.0);
    // The digest is taken from the written file, the same one that is uploaded later, and only if
    // the write succeeded. A failed write and a failed digest both leave md5 empty.
    const auto md5 = platform::files::writeAtomic(path, std::string(jpeg.begin(), jpeg.end()))
                         ? platform::crypto::fileMd5Hex(path)
                         : std::nullopt;
    auto weak = weakAs<ZVHealthWeekPagerController>();
    // Shared by the two early failures, a picture that could not be stored and an uploader that
    // could not be had. It stops the loading animation, tells the user and shares with an empty
    // link.
    auto withoutLink = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->endLoadingAnimation();
        self->showShortMsg(MSLocalizedString("ZVHealthWeekPagerController.shareWithoutLink.text"));
        self->shareUrl.reset();
        self->shareWithThirdparty();
    };
    if (!md5) {
        MSLOG_WARNING("weekly report: the share picture could not be kept");
        withoutLink();
        return;
    }
    const std::int64_t uid = weekPagerUserId();
    const std::string digest = *md5;
    QiniuSimpleUploaderWrapper::signedQiniuSimpleUploader(
        uid, 0, digest, "shuiyin",
        [weak, withoutLink, path, uid, digest](std::shared_ptr<QiniuSimpleUploaderWrapper> up) {
            auto self = weak.lock();
            if (!self) return;
            if (!up || !up->photoId) {
                withoutLink();
                return;
            }
            // The uploader and the photo id are kept as members because the upload finishes later.
            // uploadSucceeded ignores its own arguments and posts the id stored here.
            self->uploader = up;
            self->photoId = *up->photoId;
            // The delegate is set before the upload starts, so the outcome has somewhere to go
            // from the beginning.
            up->setDelegate(std::static_pointer_cast<platform::cloudupload::UploaderDelegate>(self));
            up->uploadFile(path, std::nullopt, QiniuSimpleUploaderWrapper::extraFields(uid, digest));
        });
}

void ZVHealthWeekPagerController::uploadSucceeded(const std::string&, const Json&) {
    uploadDynamicTopicWithPicId(photoId);
}

void ZVHealthWeekPagerController::uploadFailed(const std::string&, const platform::cloudupload::UploadError& error) {
    MSLOG_WARNING("weekly report: the share picture was not uploaded (%@)", error.code);
    endLoadingAnimation();
    // The share still goes out, only without the page's link.
    showShortMsg(MSLocalizedString("ZVHealthWeekPagerController.shareWithoutLink.text"));
    shareUrl.reset();
    shareWithThirdparty();
}

// Posts the uploaded picture to the circle. The answer comes back through
// msAddDynamicTopicFinished, matched by kCirclePostMid.
void ZVHealthWeekPagerController::uploadDynamicTopicWithPicId(const std::string& picId) {
    startLoadingAnimation();
    ZVUserInstance::circleMgr()->addDynamicTopicOfMid(
        kCirclePostMid,
        ZVDataSolver::addDynamicTopicWithUserId(std::to_string(weekPagerUserId()), nullptr, nullptr, picId, 1));
}

void ZVHealthWeekPagerController::msAddDynamicTopicFinished(const std::shared_ptr<MSBaseResult>& result) {
    if (result->mid == kCirclePostMid) {
        if (result->success) {
            const Json& answer = result->data;
            // The link is used only if it is a non-empty string. Otherwise the post still stands
            // and the picture is shared without a link.
            if (answer.is_object() && answer.contains("share_url") && answer["share_url"].is_string() &&
                !answer["share_url"].get<std::string>().empty()) {
                // The marker field is added before the link is stored, so a later share of the
                // same page from shareUrlDic carries it as well.
                shareUrl = platform::net::withQueryFields(answer["share_url"].get<std::string>(),
                                                          {platform::net::QueryField::set("is_share", "true")});
                shareUrlDic[std::to_string(shareIndex)] = *shareUrl;
            } else {
                MSLOG_WARNING("weekly report: the circle post came back without a link");
                shareUrl.reset();
            }
            shareWithThirdparty();
        } else if (result->error && result->error->msg && !result->error->msg->empty()) {
            // When the post is refused with a message, the user sees that message and no share
            // follows.
            popSingleBtnMsg("", *result->error->msg);
        }
    }
    endLoadingAnimation();
}

// The last step of every share path. It relies on shareImage and shareUrl being set by the caller;
// an unset shareUrl is passed on as an empty string.
void ZVHealthWeekPagerController::shareWithThirdparty() {
    auto& share = socialShare();
    if (!share) {
        MSLOG_WARNING("weekly report: no share service");
        return;
    }
    share(sharedController(), shareImage, "Zelvo健康周报", "一起来Zelvo，建立你自己的健康周报吧！",
          shareUrl.value_or(""), 1);
}

void ZVHealthWeekPagerController::shareFinish() {
    // The share notification is broadcast, so a pager that is not on screen ignores it and does
    // not ask for a reward.
    if (!isViewAppear) return;
    if (ZVHealthWeekTexts::rewardTakenToday()) {
        // With today's reward already taken, the share is only confirmed and no request is sent.
        showShortMsg("分享成功");
        return;
    }
    checkShareReward();
}

void ZVHealthWeekPagerController::checkShareReward() {
    ZVUserInstance::sportMgr()->drawShareRewardOfMid(
        kRewardCheckMid, ZVDataSolver::drawShareRewardByUserID(std::to_string(weekPagerUserId()), 1));
}

void ZVHealthWeekPagerController::msDrawShareRewardFinished(const std::shared_ptr<MSBaseResult>& result) {
    if (result->mid == kRewardCheckMid) {
        if (result->success) {
            // 1 leads shareOK to the red packet popup. Any failure sets 0, and the user then just
            // reads that the share succeeded, because the share itself did go out.
            shareReward = 1;
        } else {
            shareReward = 0;
            // Only the server's answer says there is no reward today; a check
            // that never reached it, or whose session had expired, decides nothing.
            if (!(result->error &&
                  (result->error->isTransportFailure() || result->error->httpError == MSHttpCodeTokenTimeout)))
                platform::UserDefaults::standard().setString(
                    ZVHealthWeekTexts::rewardDayKey(), std::to_string(TimeConversion::numberFromDate(platform::now())));
        }
        shareOK();
    }
    endLoadingAnimation();
}

void ZVHealthWeekPagerController::shareOK() {
    if (shareReward == 1) drawShareRewardShow();
    else showShortMsg("分享成功");
}

void ZVHealthWeekPagerController::drawShareRewardShow() {
    const Json rewards = {{"re_title", "分享了周报记录\n获得红包一个"}, {"re_after_title", ""}};
    // The popup is created by class name, so its contents travel as named values and the keys must
    // match what that screen reads, including the spelling of "shareSouce".
    auto popup = ui::ScreenFactory::create(
        kRewardScreenClass, {{"rewardsDic", rewards}, {"rewardType", 2}, {"shareSouce", std::string("周报")}});
    ZVControllerAnimationMgr::presentWithDownSpring(*this, std::move(popup));
}
