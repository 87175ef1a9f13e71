/*
 * Runs the home tab: it builds the views once, refreshes them whenever the tab comes up, and opens
 * other screens from its buttons, notices and deep links. handleSportInfo is the centre of a
 * refresh and is reached from viewWillAppear, from the end of the automatic sign-in and from the
 * app becoming active. Requests go out through the managers and their answers return as
 * notifications; weather and notice answers are matched against the ticket kept in mids. Timers,
 * observers and animation callbacks reach the screen through weak pointers, so a late one finds
 * nothing to do. A deep link that opens a page waits until the screen has appeared.
 */
#include "records/home/zv_footprint_view_controller.h"

#include <nlohmann/json.hpp>

#include "account/manager/zv_account_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_notify_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/zv_db.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "foundation/util/ms_app_kit.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/text_input.h"
#include "platform/widgets/remote_image.h"
#include "records/home/zv_aim_model.h"
#include "records/home/zv_run_slider.h"
#include "shell/base/zv_request_tickets.h"
#include "shell/web/zv_web_view_controller.h"
#include "shell/web/zv_web_view_helper.h"

#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr const char* kHomeWeatherIconKey = "weather_icon_url";
constexpr const char* kHomeWeatherBgKey = "weather_bg_url";
constexpr const char* kHomeJumpKindKey = "jump_kind";
constexpr const char* kHomeShowTypeKey = "footprint_show_type";
constexpr const char* kHomeQQOpenKey = "is_qq_open";
constexpr const char* kHomeOpenToTab = "app_key_open_to_tab";
constexpr const char* kHomeOpenToTabParam = "app_key_open_to_tab_param";
const Color kHomeBackground = Color::rgb255(42, 42, 59);

// The tick counter of the banner, one for every home screen.
int homeBannerTicks = 0;
const Color kHomeButtonBlue = Color::rgb255(64, 187, 255);

std::optional<std::string> homeDefault(const char* key) { return platform::UserDefaults::standard().stringForKey(key); }

// Compares the scheme without regard to case, so HTTPS: passes as well. Text without a colon has
// no scheme and is no web address. The cast to unsigned char is needed because tolower is
// undefined for negative values, which bytes outside ASCII can have.
bool homeIsWebAddress(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

Json homeUserId() { return Json(ZVAppInstance::userId()); }

}  // namespace

// ---- creation

ZVFootprintViewController::ZVFootprintViewController() { setClassName(kClassName); }

// Observers are removed under both owner keys. A timer can be null here, for instance the notice
// timer when no user was signed in at load, hence the test before invalidate.
ZVFootprintViewController::~ZVFootprintViewController() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(observerOwner());
    center.removeObserver(&activeObserver_);
    for (auto* t : {&sliderTimer_, &bannerTimer_, &notifyTimer_})
        if (*t) (*t)->invalidate();
}

void ZVFootprintViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVFootprintViewController>(kClassName);
}

void ZVRegisterHomeScreens() { ZVFootprintViewController::registerScreen(); }

void ZVFootprintViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    isNoBackImage = true;
    showModel = kShowTabOnly;
    userModel = UserModel::shareUserModel();
    sportTool = ZVSportTool::shareSportTool();
    sportTool->isGetRunInfo = false;
    showType = 2;
    // Must be set before buildViews, which paints the medal with it.
    disanceColor = Color::rgb255(28, 192, 25);
    buildViews();
    auto weak = weakAs<ZVFootprintViewController>();
    // The timers hold the screen weakly and end with it.
    if (!sliderTimer_) {
        sliderTimer_ = platform::Timer::scheduled(
            kSliderTick, true,
            [weak](platform::Timer&) {
                if (auto s = weak.lock()) s->sliderViewAnimation();
            },
            platform::RunLoopMode::Common);
        // Parks the timer: it exists but doesn't fire until something gives it a nearer date.
        sliderTimer_->setFireDate(platform::Timer::distantFuture());
    }
    if (auto icon = homeDefault(kHomeWeatherIconKey))
        platform::widgets::setImageWithUrl(*weatherLogoImageView, *icon, ui::imageNamed("weather_sun"));
    // One request after a delay, and just when a user is known at load. getUserNotify tests the
    // user id again, because the user may have signed out in the meantime.
    if (ZVAppInstance::hasUserId())
        notifyTimer_ = platform::Timer::scheduled(kNotifyDelaySeconds, false, [weak](platform::Timer&) {
            if (auto s = weak.lock()) s->getUserNotify();
        });
    bannerTimer_ = platform::Timer::scheduled(
        1, true,
        [weak](platform::Timer& timer) {
            auto s = weak.lock();
            if (!s) return;
            // The first kBannerTicks firings, a second apart, only count. The next one sets the
            // counter back to zero for the next showing and fades the banner out.
            if (homeBannerTicks < kBannerTicks) {
                ++homeBannerTicks;
                return;
            }
            homeBannerTicks = 0;
            // The animation holds the banner itself, not the screen, so the view lasts until the
            // fade ends even if the screen has gone.
            auto banner = s->backgroundRefreshView;
            ui::animate(
                1, [banner] { banner->setAlpha(0); },
                [banner](bool) {
                    // Hide first, then restore the alpha. The other order would flash the banner
                    // at full strength, and without the restore the next showing would be
                    // transparent.
                    banner->setHidden(true);
                    banner->setAlpha(1);
                });
            // The timer is parked instead of invalidated, so that showBackgroundStatus can start
            // it again.
            timer.setFireDate(platform::Timer::distantFuture());
        },
        platform::RunLoopMode::Common);
    // Waits for showBackgroundStatus to set the fire date to now.
    bannerTimer_->setFireDate(platform::Timer::distantFuture());
    isAddShadow = ZVOnlineConfig::text("is_add_shadow").value_or("") == "YES";
    if (isAddShadow) {
        for (auto& l : {calendarNameLabel, theWholeRecordLabel}) {
            l->shadowColor = Color::rgb255(200, 200, 200);
            l->shadowOffset = {1, 1};
        }
    }
    // Comes after buildViews, because the texts need the labels to exist.
    msLangInit();
}

// Lays out the whole tab in fixed points from the width of the root view, then connects the
// buttons. The order of the add calls matters: later views lie over earlier ones, so the banner,
// the badge and the notice card end up on top of the ring and the panels.
void ZVFootprintViewController::buildViews() {
    auto root = view();
    const double w = root->width();
    root->setBackgroundColor(kHomeBackground);
    // Returns the view with its own type, so one statement can create it, add it to the root and
    // keep it in a member.
    auto add = [&root](auto v) {
        root->addSubview(v);
        return v;
    };
    // Header.
    adjustLogoImageView = add(ui::make<ui::ImageView>(Rect::make((w - 100) / 2, 26, 100, 24)));
    adjustLogoImageView->image = ui::imageNamed("icon_footprint_logo");
    calendarNameLabel =
        add(ui::makeLabel(Rect::make(w - 90, 30, 80, 16), 12, Color::white(), ui::TextAlignment::Right));
    // Weather.
    weatherLogoImageView = add(ui::make<ui::ImageView>(Rect::make(12, 26, 24, 24)));
    weatherLogoImageView->image = ui::imageNamed("weather_sun");
    temperatureLabel = add(ui::makeLabel(Rect::make(40, 26, 60, 16), 14, Color::white(), ui::TextAlignment::Left));
    pmLabel = add(ui::makeLabel(Rect::make(40, 42, 100, 12), 10, Color::white(), ui::TextAlignment::Left));
    // Aim ring.
    progressBackView = add(ui::make<ui::View>(Rect::make((w - 160) / 2, 80, 160, 160)));
    insideCircleView = ui::make<ui::View>(Rect::make(20, 20, 120, 120));
    insideCircleView->setClipsToBounds(true);
    // Half of the 120-point side, which together with clipping makes the square a circle. The
    // medal does the same with 15 of 30.
    insideCircleView->layer().cornerRadius = 60;
    insideCircleView->setBackgroundColor(Color::black().withAlpha(0.2));
    progressBackView->addSubview(insideCircleView);
    showTypeImageInCircle = ui::make<ui::ImageView>(Rect::make(68, 28, 24, 18));
    progressBackView->addSubview(showTypeImageInCircle);
    remindImageView = ui::make<ui::ImageView>(Rect::make(50, 46, 60, 16));
    progressBackView->addSubview(remindImageView);
    runInfoLabel = ui::makeLabel(Rect::make(20, 62, 120, 36), 30, Color::white(), ui::TextAlignment::Center);
    progressBackView->addSubview(runInfoLabel);
    compareLabel = ui::makeLabel(Rect::make(30, 100, 100, 12), 9, Color::white(), ui::TextAlignment::Center);
    progressBackView->addSubview(compareLabel);
    changePercentLabel = ui::makeLabel(Rect::make(40, 112, 80, 16), 12, Color::white(), ui::TextAlignment::Center);
    progressBackView->addSubview(changePercentLabel);
    medalBackView = ui::make<ui::View>(Rect::make(128, 6, 30, 30));
    medalColorView = ui::make<ui::View>(Rect::make(0, 0, 30, 30));
    medalColorView->setClipsToBounds(true);
    medalColorView->layer().cornerRadius = 15;
    medalColorView->setBackgroundColor(disanceColor);
    medalMileLabel = ui::makeLabel(Rect::make(0, 7, 30, 16), 10, Color::white(), ui::TextAlignment::Center);
    medalColorView->addSubview(medalMileLabel);
    medalBackView->addSubview(medalColorView);
    progressBackView->addSubview(medalBackView);
    medalSideImageView = ui::make<ui::ImageView>(Rect::make(120, 36, 12, 12));
    noMedalSideImageView = ui::make<ui::ImageView>(Rect::make(120, 36, 12, 12));
    progressBackView->addSubview(medalSideImageView);
    progressBackView->addSubview(noMedalSideImageView);
    // Daily-aim panel.
    dayAimBackView = add(ui::make<ui::View>(Rect::make(0, 250, w, 44)));
    todayAimTitleLabel = ui::makeLabel(Rect::make(0, 0, 80, 20), 12, Color::white(), ui::TextAlignment::Center);
    todayTargetLabel = ui::makeLabel(Rect::make(0, 0, 80, 22), 18, Color::white(), ui::TextAlignment::Left);
    cmpltChallengeRewardTipLabel =
        ui::makeLabel(Rect::make(0, 24, 200, 16), 11, Color::white(), ui::TextAlignment::Center);
    luckyInTrackImage = ui::make<ui::ImageView>(Rect::make(0, 24, 16, 16));
    rewardBackView = ui::make<ui::View>(Rect::make(w - 70, 0, 60, 40));
    rewardBackView->setHidden(true);
    rewardView = ui::make<ui::View>(Rect::make(0, 8, 60, 24));
    rewardView->layer().cornerRadius = 12;
    rewardBackView->addSubview(rewardView);
    for (auto v : std::vector<std::shared_ptr<ui::View>>{
             todayAimTitleLabel, todayTargetLabel, cmpltChallengeRewardTipLabel, luckyInTrackImage, rewardBackView})
        dayAimBackView->addSubview(v);
    // Week strip.
    weekRunRecordBackView = add(ui::make<ui::View>(Rect::make(0, 304, w, 35)));
    // Start of a ride and the whole record.
    startRunBackView = add(ui::make<ui::View>(Rect::make(0, 350, w, 110)));
    cycleButton = ui::makeButton(Rect::make((w - 120) / 2, 10, 120, 44), Color::white(), kHomeButtonBlue);
    cycleButton->layer().cornerRadius = 3;
    startRunBackView->addSubview(cycleButton);
    theWholeRecordLabel =
        ui::makeLabel(Rect::make((w - 160) / 2, 66, 160, 16), 12, Color::white(), ui::TextAlignment::Center);
    startRunBackView->addSubview(theWholeRecordLabel);
    // A clear button laid over the record label takes the taps. It is added after the label, and
    // its 30-point height covers the 16-point text with room around it.
    allRecordButton = ui::make<ui::Button>(Rect::make((w - 160) / 2, 60, 160, 30));
    allRecordButton->setBackgroundColor(Color::clear());
    startRunBackView->addSubview(allRecordButton);
    // The controls of the other sports stay hidden in this edition.
    runButton = add(ui::makeButton(Rect::make(20, 360, 80, 40), Color::white(), kHomeButtonBlue));
    runButton->layer().cornerRadius = 3;
    runButton->setClipsToBounds(true);
    indoorRunBtn = add(ui::makeButton(Rect::make(120, 360, 80, 40), Color::white(), kHomeButtonBlue));
    indoorRunBtn->layer().cornerRadius = 3;
    indoorRunBtn->setClipsToBounds(true);
    stepButton = add(ui::makeButton(Rect::make(220, 360, 80, 40), Color::white(), kHomeButtonBlue));
    stepButton->layer().cornerRadius = 3;
    openStepRecordBackView = add(ui::make<ui::View>(Rect::make(0, 350, w, 60)));
    openStepRecordRemindView = add(ui::make<ui::View>(Rect::make(0, 250, w, 44)));
    // The panels start transparent, and handleSportInfo sets their alpha to zero again on the
    // first refresh.
    for (int i = 0; i < 3; ++i) {
        auto panel = add(ui::make<ui::View>(Rect::make(30, 180, w - 60, 120)));
        panel->setClipsToBounds(true);
        panel->layer().cornerRadius = i == 0 ? 10 : 7;
        panel->setAlpha(0);
        qqPanels.push_back(panel);
    }
    // Background-refresh banner.
    backgroundRefreshView = add(ui::make<ui::View>(Rect::make(0, 56, w, 24)));
    backgroundRefreshView->setBackgroundColor(Color::rgb255(255, 160, 0, 0.9));
    backgroundRefreshView->setHidden(true);
    needSetBackModeOnTipLabel =
        ui::makeLabel(Rect::make(8, 4, w - 90, 16), 11, Color::white(), ui::TextAlignment::Left);
    howToSetBackModeOnBtn = ui::make<ui::Button>(Rect::make(w - 80, 2, 72, 20));
    howToSetBackModeOnBtn->setTitleColor(Color::white());
    backgroundRefreshView->addSubview(needSetBackModeOnTipLabel);
    backgroundRefreshView->addSubview(howToSetBackModeOnBtn);
    // Not-drawn badge.
    notRewardView = add(ui::make<ui::View>(Rect::make(w - 130, 56, 120, 22)));
    notRewardView->setClipsToBounds(true);
    notRewardView->layer().cornerRadius = 11;
    notRewardView->setBackgroundColor(Color::rgb255(230, 70, 60));
    notRewardView->setHidden(true);
    youHaveAUndrawRewardTipLabel =
        ui::makeLabel(Rect::make(0, 3, 120, 16), 10, Color::white(), ui::TextAlignment::Center);
    notRewardView->addSubview(youHaveAUndrawRewardTipLabel);
    // The badge works like the record label: the clear button over its text covers the full 120 by
    // 22 points.
    notRewardButton = ui::make<ui::Button>(Rect::make(0, 0, 120, 22));
    notRewardButton->setBackgroundColor(Color::clear());
    notRewardView->addSubview(notRewardButton);
    // Notice card.
    notifyView = add(ui::make<ui::View>(Rect::make(30, 150, w - 60, 200)));
    notifyView->setBackgroundColor(Color::white());
    notifyView->setClipsToBounds(true);
    notifyView->layer().cornerRadius = 7;
    notifyView->setAlpha(0);
    notifyTitle = ui::makeLabel(Rect::make(10, 12, w - 80, 20), 16, Color::black(), ui::TextAlignment::Center);
    notifyContentTextView = ui::make<ui::TextView>(Rect::make(10, 40, w - 80, 110));
    notifyContentTextView->editable = false;
    // The card is w - 60 wide, less two margins and a gap of 10 each. At w = 320 a button is 115
    // wide: the left one spans 10 to 125, the right one 135 to 250, and a single centred one
    // starts at 72.5.
    const double half = (w - 60 - 30) / 2;
    notityLeftBtn = ui::makeButton(Rect::make(10, 160, half, 30), Color::white(), kHomeButtonBlue);
    notityLeftBtn->layer().cornerRadius = 4;
    notifyRightBtn = ui::makeButton(Rect::make(20 + half, 160, half, 30), Color::white(), kHomeButtonBlue);
    notifyRightBtn->layer().cornerRadius = 4;
    notifyCenterBtn = ui::makeButton(Rect::make((w - 60 - half) / 2, 160, half, 30), Color::white(), kHomeButtonBlue);
    notifyCenterBtn->layer().cornerRadius = 4;
    for (auto v : std::vector<std::shared_ptr<ui::View>>{notifyTitle, notifyContentTextView, notityLeftBtn,
                                                         notifyRightBtn, notifyCenterBtn})
        notifyView->addSubview(v);

    auto weak = weakAs<ZVFootprintViewController>();
    ui::addTarget(*cycleButton, weak, &ZVFootprintViewController::actionCycle);
    ui::addTarget(*allRecordButton, weak, &ZVFootprintViewController::actionAllRecord);
    ui::addTarget(*notityLeftBtn, weak, &ZVFootprintViewController::notifyLeftClick);
    ui::addTarget(*notifyRightBtn, weak, &ZVFootprintViewController::notifyRightClick);
    // The centre button stands in for the right one on a notice with one button, so both run the
    // same handler.
    ui::addTarget(*notifyCenterBtn, weak, &ZVFootprintViewController::notifyRightClick);
    ui::addTarget(*notRewardButton, weak, &ZVFootprintViewController::notRewardClick);
    howToSetBackModeOnBtn->addTarget(
        [weak](ui::Control&) {
            // Nothing opens when the screen has gone, when the factory yields no guide, or when
            // the screen is in no navigation.
            auto s = weak.lock();
            auto guide = ui::ScreenFactory::create("ZVOperateGuideViewController");
            if (s && guide && s->navigationController()) s->navigationController()->pushViewController(guide, true);
        },
        ui::ControlEventTouchUpInside);
    // No member keeps this button. It lives as a subview of rewardView and takes its size from the
    // bounds set above, so resizing rewardView later doesn't by itself enlarge the tap area.
    auto rewardTap = ui::make<ui::Button>(rewardView->bounds());
    rewardTap->setBackgroundColor(Color::clear());
    rewardView->addSubview(rewardTap);
    ui::addTarget(*rewardTap, weak, &ZVFootprintViewController::actionGetReward);
}

void ZVFootprintViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    // A call before buildViews finds no labels and must stop here. This one label stands for all
    // of them, since they are created together.
    if (!cmpltChallengeRewardTipLabel) return;
    const std::string k = "ZVFootprintViewController.";
    cmpltChallengeRewardTipLabel->setText(MSLocalizedString(k + "cmpltChallengeRewardTipLabel.text"));
    todayAimTitleLabel->setText(MSLocalizedString(k + "todayAimTitleLabel.text"));
    runButton->setTitle(MSLocalizedString(k + "runButton.title"));
    indoorRunBtn->setTitle(MSLocalizedString(k + "indoorRunBtn.title"));
    cycleButton->setTitle(MSLocalizedString(k + "cycleButton.title"));
    stepButton->setTitle(MSLocalizedString(k + "stepButton.title"));
    youHaveAUndrawRewardTipLabel->setText(MSLocalizedString(k + "youHaveAUndrawRewardTipLabel.text"));
    theWholeRecordLabel->setText(MSLocalizedString(k + "theWholeRecordLabel.text"));
    needSetBackModeOnTipLabel->setText(MSLocalizedString(k + "needSetBackModeOnTipLabel.text"));
    howToSetBackModeOnBtn->setTitle(MSLocalizedString(k + "howToSetBackModeOnBtn.title"));
    // Text widths differ between languages, so the positions derived from them are worked out
    // again after each change of text.
    viewRectInit();
}

// Places the labels whose position depends on their text. It must run again after such a text
// changes, and it does nothing before the views exist.
void ZVFootprintViewController::viewRectInit() {
    if (!dayAimBackView) return;
    todayAimTitleLabel->sizeToFit();
    compareLabel->sizeToFit();
    cmpltChallengeRewardTipLabel->sizeToFit();
    // The aim title and figure share the first line, centred together.
    const double lineWidth = todayAimTitleLabel->width() + 6 + todayTargetLabel->width();
    // With a panel of 320, a title of 60 and a figure of 80, the line is 146 wide and starts at
    // 87. The title ends at 147 and the figure begins at 153. The figure keeps the width it
    // already has; it isn't measured here.
    const double x = (dayAimBackView->width() - lineWidth) / 2;
    todayAimTitleLabel->setFrame(Rect::make(x, 2, todayAimTitleLabel->width(), 20));
    todayTargetLabel->setFrame(Rect::make(x + todayAimTitleLabel->width() + 6, 0, todayTargetLabel->width(), 22));
    compareLabel->setCenter({progressBackView->width() / 2, compareLabel->center().y});
    cmpltChallengeRewardTipLabel->setCenter({dayAimBackView->width() / 2, cmpltChallengeRewardTipLabel->center().y});
    // The picture is attached to the right end of the tip, so this has to follow the centring of
    // the tip.
    luckyInTrackImage->setFrame(
        Rect::make(cmpltChallengeRewardTipLabel->frame().x() + cmpltChallengeRewardTipLabel->width(),
                   luckyInTrackImage->frame().y(), 16, 16));
}

// ---- life cycle

void ZVFootprintViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    if (MSLocalizable::shared().isZhHans() == false)
        adjustLogoImageView->image = ui::imageNamed("icon_footprint_logo_en");
    startLoadingAnimation();
    isModeShow = false;
    // The refresh starts before the screen is visible, so the ride view is in place when it
    // appears. Without a user nothing is requested, and viewDidAppear decides about signing in.
    if (isLogin && ZVAppInstance::hasUserId()) handleSportInfo();
}

void ZVFootprintViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    if (!isLogin || !ZVAppInstance::hasUserId()) {
        // The launch is still signing in with the stored account: its end decides.
        if (ZVSignInSession::autoSignInPending()) {
            // From here the observer of kAutoSignInEndedNotification takes over: it refreshes the
            // screen or opens the login screen. Pushing the login screen now would put it in front
            // of a user whose sign-in is about to succeed.
            endLoadingAnimation();
            return;
        }
        pushLoginScreen();
        endLoadingAnimation();
        return;
    }
    ZVUserInstance::accountMgr()->checkAndReportOldUserID();
    endLoadingAnimation();
    if (isOpenOtherVC) {
        // Set by handleDeepLink(true) when the page had to wait for this moment. It is cleared
        // before the page opens, so coming back from that page doesn't open it again. The
        // dictionary is emptied here because handleDeepLink(false) leaves it alone.
        isOpenOtherVC = false;
        handleDeepLink(false);
        ZVTools::shareTool().setOpenDic(nullptr);
    }
    // What follows needs a signed-in user and a visible screen, which is why it comes after the
    // early returns above.
    getBackgroundRefreshStatus();
    checkLastSportInfo();
    handleShortCut();
    if (shouldShowWechatRank()) showWechatRank();
}

void ZVFootprintViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    platform::UserDefaults::standard().setString(kHomeQQOpenKey, "NO");
    isModeShow = false;
    endLoadingAnimation();
}

// Registers the observers under observerOwner, the key the destructor removes them by. Each
// handler locks the weak pointer first and returns if the screen has gone.
void ZVFootprintViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakAs<ZVFootprintViewController>();
    const void* owner = observerOwner();
    center.addObserver(owner, kShowBackgroundRefreshStatus, [weak](const platform::Notification& n) {
        auto s = weak.lock();
        if (!s) return;
        // The pointer form of any_cast gives null for another type instead of throwing. The empty
        // text used then isn't YES, so the banner is shown.
        const auto* text = std::any_cast<std::string>(&n.object);
        s->showBackgroundStatus(text ? *text : "");
    });
    center.addObserver(owner, ZVSignInSession::kAutoSignInEndedNotification, [weak](const platform::Notification&) {
        auto s = weak.lock();
        // A hidden home screen does nothing now; viewDidAppear makes the same decision when the
        // screen comes back.
        if (!s || !s->isViewAppear) return;
        if (ZVAppInstance::hasUserId()) {
            // viewWillAppear, viewDidAppear and the observer below all test isLogin, so it has to
            // be true for later refreshes too, not just for this one.
            s->isLogin = true;
            s->handleSportInfo();
        } else {
            s->pushLoginScreen();
        }
    });
    center.addObserver(owner, platform::kApplicationDidBecomeActiveNotification, [weak](const platform::Notification&) {
        auto s = weak.lock();
        // Coming back to the app refreshes just a visible, signed-in home screen. Under another
        // screen the refresh is left to viewWillAppear.
        if (s && s->isViewAppear && s->isLogin && ZVAppInstance::hasUserId()) s->handleSportInfo();
    });
    observeResult("NTF_HTTP_GET_WEATHER", &ZVFootprintViewController::msGetWeatherFinished);
    observeResult("NTF_HTTP_GET_USER_RUN_AIM_V2", &ZVFootprintViewController::msGetUserAllAimFinished);
    observeResult("NTF_HTTP_GET_USER_NOTIFY", &ZVFootprintViewController::msGetUserNotifyFinished);
    observeResult("NTF_HTTP_GET_CIRCLE_INFO", &ZVFootprintViewController::msGetCircleInfoFinished);
    center.addObserver(owner, kRewardAfterNotification, [weak](const platform::Notification& n) {
        auto s = weak.lock();
        if (!s || !s->isViewAppear) return;
        // A payload of another type reaches the handler as a null Json, so the handler has to cope
        // with that.
        const auto* dic = std::any_cast<Json>(&n.object);
        s->handleRewardAfterClickEvent(dic ? *dic : Json());
    });
}

void ZVFootprintViewController::handleSportInfo() {
    // Set-up that needs to happen once for each loaded view; the two flags keep later refreshes
    // from making the slider again.
    if (!isAdaptView || isViewDidUnload) {
        initSliderView();
        // The QQ panels stay transparent on this screen.
        for (auto& p : qqPanels) p->setAlpha(0);
        if (homeDefault(kHomeQQOpenKey).value_or("") == "YES")
            platform::UserDefaults::standard().setString(kHomeQQOpenKey, "NO");
        isAdaptView = true;
        isViewDidUnload = false;
    }
    // A new ticket for each request makes the answer to an older one fail the comparison in
    // msGetWeatherFinished, so a slow answer can't overwrite a newer one.
    mids.weather = ZVRequestTickets::unique();
    ZVUserInstance::sportMgr()->getWeatherOfMid(mids.weather, ZVDataSolver::getWeatherWithUserID(homeUserId()));
    checkUserNotReward();
    // Cleared before handleDeepLink, which may set it again for viewDidAppear. The other order
    // would lose a waiting page.
    isOpenOtherVC = false;
    if (homeDefault(kHomeJumpKindKey)) platform::UserDefaults::standard().setObject(kHomeJumpKindKey, nullptr);
    showType = 2;
    handleDeepLink(true);
    // Ride view.
    isRequestFailedShow = false;
    showType = 2;
    showTypeImageInCircle->image = ui::imageNamed("ic_cycle_white");
    calendarNameLabel->setText(MSLocalizedString("common.ride.calendar"));
    platform::UserDefaults::standard().setString(kHomeShowTypeKey, "show_type_cycle");
    // cycleChoose fills in the texts and adjustView then measures and places them, so the two
    // can't be swapped.
    cycleChoose();
    adjustView();
}

// Switches the screen to rides. It draws with figures at hand first and asks the server last, so
// the ring and labels have content while the answer is on its way.
void ZVFootprintViewController::cycleChoose() {
    showMedalStatusWithDictance(0);
    rewardBackView->setHidden(true);
    compareLabel->setText(MSLocalizedString("common.recode.compareLastDistance"));
    // In Chinese the caption is part of a picture. In other languages the picture is taken away
    // and a text label is put in the same image view. The old label is dropped in the Chinese
    // case, or it would lie over the picture after a change of language.
    if (MSLocalizable::shared().isZhHans()) {
        if (remindLabel) remindLabel->removeFromSuperview();
        remindLabel.reset();
        remindImageView->image = ui::imageNamed("today_mile");
    } else {
        remindImageView->image = nullptr;
        setRemindLabelWithText("Distance");
    }
    for (auto& v : std::vector<std::shared_ptr<ui::View>>{runButton, indoorRunBtn, stepButton, openStepRecordBackView,
                                                          openStepRecordRemindView})
        v->setHidden(true);
    for (auto& v : std::vector<std::shared_ptr<ui::View>>{cycleButton, dayAimBackView, startRunBackView})
        v->setHidden(false);
    initWeekCycleView();
    // The default aim, nothing of 2 km, serves until there is a model. A model from an earlier
    // refresh is kept, so the ring doesn't fall back to empty each time the tab appears.
    if (!cycleAimModel) cycleAimModel = ZVAimModel::defaultAim();
    showSliderViewWithRunAimModel(*cycleAimModel);
    getCycleAim();
}

void ZVFootprintViewController::setRemindLabelWithText(const std::string& text) {
    // This runs on every refresh in a language other than Chinese. Without the removal the labels
    // would pile up in the image view.
    if (remindLabel) remindLabel->removeFromSuperview();
    remindLabel = ui::makeLabel(remindImageView->bounds(), 12, Color::white(), ui::TextAlignment::Center);
    remindLabel->setText(text);
    remindImageView->addSubview(remindLabel);
}

void ZVFootprintViewController::adjustView() {
    // For screens 480 points high or less. The ring moves up to 60 and, being 160 high, ends at
    // 220, just above the aim panel at 225; that panel ends at 269, before the start area at 290.
    // The positions are absolute, so repeating this on each refresh shifts nothing further.
    if (view()->height() < 481) {
        auto moveTo = [](const std::shared_ptr<ui::View>& v, double y) {
            const Rect f = v->frame();
            v->setFrame(Rect::make(f.x(), y, f.width(), f.height()));
        };
        moveTo(adjustLogoImageView, 30);
        moveTo(progressBackView, 60);
        moveTo(dayAimBackView, 225);
        moveTo(openStepRecordRemindView, 225);
        moveTo(startRunBackView, 290);
        moveTo(openStepRecordBackView, 290);
        isViewAdjust = true;
    }
    viewRectInit();
}

// ---- deep links and pages

void ZVFootprintViewController::openPage(const std::string& url) {
    if (url.empty()) return;
    auto helper = ZVWebViewHelper::sharedInstance();
    // Both tests must hold. An address in one of the app's domains but with a scheme other than
    // http or https goes to the system as well.
    if (homeIsWebAddress(url) && helper->isSafaDomainNameForUrl(url)) {
        auto web = std::make_shared<ZVWebViewController>();
        web->setUrl(url);
        if (auto nav = navigationController()) nav->pushViewController(web, true);
        return;
    }
    // A page of another domain is no page of the app's: the system opens it.
    MSLOG_INFO("opened outside the app: %@", url);
    platform::Application::shared().openURL(url);
}

// Handles a link addressed to this tab in up to two passes. handleSportInfo calls it with true,
// which may put off a page or the store until the screen is visible. viewDidAppear then calls it
// with false, which opens at once.
void ZVFootprintViewController::handleDeepLink(bool deferToDidAppear) {
    auto& tools = ZVTools::shareTool();
    const Json dic = tools.getOpenDic();
    if (!dic.is_object() || !dic.contains(kHomeOpenToTab)) return;
    // Only tab 0 is handled here. For another tab the dictionary stays untouched, so it can still
    // be read elsewhere.
    if (answer::integer(dic, kHomeOpenToTab) != 0) return;
    const std::string param = answer::textOrNumber(dic, kHomeOpenToTabParam).value_or("");
    // The parameter decides by its form: one with a dot is a page address, the word appstore means
    // the store. Anything else, an empty one included, opens nothing but still counts as handled.
    const bool page = param.find('.') != std::string::npos;
    const bool store = param == "appstore";
    // Opening another screen while this one is still coming up is put off. The return leaves the
    // dictionary in place, because viewDidAppear reads the link from it again. If the screen is
    // already visible, as when the app becomes active, the link opens right away.
    if ((page || store) && deferToDidAppear && !isViewAppear) {
        isOpenOtherVC = true;
        return;
    }
    if (page) {
        openPage(param);
    } else if (store) {
        // The configured store address has precedence, and the app's own one fills in when it is
        // missing or empty. If both are empty, nothing opens.
        std::string url = ZVOnlineConfig::text("appstore_url").value_or("");
        if (url.empty()) url = MSAppKit::ownAppStoreURL();
        if (!url.empty()) platform::Application::shared().openURL(url);
    }
    // In the first pass a handled link is removed here, or the next refresh would open it again.
    // In the second pass viewDidAppear does this.
    if (deferToDidAppear) tools.setOpenDic(nullptr);
}

// ---- banner, weather, notices

void ZVFootprintViewController::getBackgroundRefreshStatus() {
    const bool available =
        platform::Application::shared().backgroundRefreshStatus() == platform::BackgroundRefreshStatus::Available;
    // The status travels as a notification to showBackgroundStatus. The payload must be a
    // std::string: the observer casts to exactly that type, and a bare literal would be read as
    // empty and show the banner even for YES.
    platform::NotificationCenter::defaultCenter().post(kShowBackgroundRefreshStatus,
                                                       std::string(available ? "YES" : "NO"));
}

void ZVFootprintViewController::showBackgroundStatus(const std::string& object) {
    // Only YES hides the banner; any other text, the empty one included, shows it.
    if (object == "YES") {
        backgroundRefreshView->setHidden(true);
        return;
    }
    backgroundRefreshView->setHidden(false);
    // Wakes the parked timer, whose ticks later fade the banner. viewDidLoad must have created it
    // by now.
    bannerTimer_->setFireDate(platform::now());
}

void ZVFootprintViewController::msGetWeatherFinished(const MSBaseResult& r) {
    // Comes before the checks, so a failed or outdated answer also ends the loading animation.
    endLoadingAnimation();
    if (r.mid != mids.weather || !r.success || !r.data.is_object()) return;
    showWeatherInfoWithDictionary(r.data);
}

void ZVFootprintViewController::showWeatherInfoWithDictionary(const Json& dic) {
    auto& defaults = platform::UserDefaults::standard();
    const std::string bg = answer::textOrNumber(dic, "weather_bg").value_or("");
    const std::string icon = answer::textOrNumber(dic, "weather_icon").value_or("");
    defaults.setString(kHomeWeatherBgKey, bg);
    // Stored so that viewDidLoad can show the last icon at the next start, before any answer has
    // arrived.
    defaults.setString(kHomeWeatherIconKey, icon);
    platform::widgets::setImageWithUrl(*weatherLogoImageView, icon, ui::imageNamed("weather_sun"));
    // The server may send the figure as text or as a number; both 21 and "21" show as 21°. A
    // missing one leaves just the degree sign.
    temperatureLabel->setText(MSFormatv("%@°", answer::textOrNumber(dic, "temp").value_or("")));
    pmLabel->setText(MSFormatv("PM2.5 %@", answer::textOrNumber(dic, "pm25").value_or("")));
}

void ZVFootprintViewController::getUserNotify() {
    if (!ZVAppInstance::hasUserId()) return;
    // The ticket is stored before the request goes out, so an answer has something to match
    // however early it comes.
    mids.notify = ZVRequestTickets::unique();
    ZVUserInstance::notifyMgr()->getUserNotifyOfMid(mids.notify,
                                                    ZVDataSolver::getUserNotifyWithUserId(homeUserId(), "all"));
}

void ZVFootprintViewController::msGetUserNotifyFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    // An answer to an earlier request is dropped here, before its notice could replace the current
    // one.
    if (r.mid != mids.notify) return;
    if (r.success) {
        handleNotifyInfoWithDic(r.data);
        return;
    }
    // These four codes mean that no usable reply came back: no network, a server error, a token
    // timeout or a cancelled request. They end quietly, without a look at the error's data.
    const std::int64_t code = r.httpError();
    if (code == MSHttpCodeNetUnreachable || code == MSHttpCodeServerError || code == MSHttpCodeTokenTimeout ||
        code == MSHttpCodeCancelled)
        return;
    // A refusal may still carry a notice (asking to sign in again, say).
    if (r.error && r.error->data.is_object()) handleNotifyInfoWithDic(r.error->data);
}

void ZVFootprintViewController::handleNotifyInfoWithDic(const Json& dic) {
    if (!dic.is_object()) return;
    const Json infos = dic.value("infos", Json::array());
    // Just the first notice of the list is shown. A missing, empty or malformed list leaves the
    // card as it is, but the user status below is still read.
    if (infos.is_array() && !infos.empty() && infos[0].is_object()) {
        const Json& info = infos[0];
        const std::string right = answer::textOrNumber(info, "right_but_text").value_or("");
        const std::string left = answer::textOrNumber(info, "left_but_text").value_or("");
        const std::string rightTitle = right.empty() ? MSLocalizedString("common.ok") : right;
        // Two buttons appear only for a count of exactly 2. Any other count, or none at all, gives
        // the single centre button, which takes the right button's title.
        const bool two = answer::integer(info, "button_cnt") == 2;
        notifyRightBtn->setHidden(!two);
        notityLeftBtn->setHidden(!two);
        notifyCenterBtn->setHidden(two);
        if (two) {
            notifyRightBtn->setTitle(rightTitle);
            notityLeftBtn->setTitle(left.empty() ? MSLocalizedString("common.cancel") : left);
        } else {
            notifyCenterBtn->setTitle(rightTitle);
        }
        notifyTitle->setText(answer::textOrNumber(info, "title").value_or(""));
        notifyContentTextView->setText(answer::textOrNumber(info, "content").value_or(""));
        const std::string type = answer::textOrNumber(info, "type").value_or("");
        // The number tells notifyRightClick what to do once the card has closed: 1 opens
        // notifyRedirectUrl and 2 opens the login screen. For 3 it just closes the card.
        if (type == "redirect") notifyType = 1;
        else if (type == "relogin") notifyType = 2;
        else if (type == "location") notifyType = 3;
        notifyRedirectUrl = answer::textOrNumber(info, "url").value_or("");
        auto card = notifyView;
        // Starts from transparent, so the card fades in even if an earlier notice is still
        // showing.
        card->setAlpha(0);
        ui::animate(0.3, [card] { card->setAlpha(1); });
    }
    // Stored apart from the notice, since an answer can carry a status without one. The user id in
    // the key keeps the accounts on one device apart.
    if (dic.contains("user_status"))
        platform::UserDefaults::standard().setObject(MSFormatv("user_status_%@", homeUserId().dump()),
                                                     dic["user_status"]);
}

void ZVFootprintViewController::notifyLeftClick() {
    auto card = notifyView;
    // The left button only closes the card; the notice's action is tied to the other two buttons.
    ui::animate(0.3, [card] { card->setAlpha(0); });
}

void ZVFootprintViewController::notifyRightClick() {
    auto card = notifyView;
    auto weak = weakAs<ZVFootprintViewController>();
    // The action waits for the end of the fade, so a new screen doesn't cover a card that is still
    // closing. The screen may go away during those 0.3 seconds, which is why the completion locks
    // a weak pointer.
    ui::animate(
        0.3, [card] { card->setAlpha(0); },
        [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            if (s->notifyType == 2) s->pushLoginScreen();
            else if (s->notifyType == 1 && !s->notifyRedirectUrl.empty()) s->openPage(s->notifyRedirectUrl);
            // Cleared after use, so the action of this notice can't run again for a later one that
            // names no known type.
            s->notifyType = 0;
        });
}

// ---- controls

void ZVFootprintViewController::actionCycle() { pushRecordingScreen(nullptr, 3); }

void ZVFootprintViewController::actionAllRecord() {
    // The button leads to the ride statistics, so it answers only in the ride view, which
    // handleSportInfo marks with 2.
    if (showType != 2) return;
    auto stats = ui::ScreenFactory::create("ZVUserRideInfoViewController");
    // The screen is created by its registered name, which spares this code its header. The push
    // needs both that screen and a navigation; without either the tap has no effect.
    if (stats && navigationController()) navigationController()->pushViewController(stats, true);
}
