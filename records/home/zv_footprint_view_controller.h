#pragma once
// The home tab: today's ride distance on the daily-aim ring, the strip of the
// last seven days of rides, the weather, the server's notice card, the
// background-refresh banner, the badge of red packets not drawn and the
// start of a ride. Each appearance refreshes them from the server and the
// stored rides, brings the stored rides up to date with the server once per
// process, and looks for a recording a crash interrupted (continue or give
// up). It also carries out the home tab's part of deep links, and shows the
// prompt that leads to WeChat's sport rank.
//
// Every request carries a request number of its own (ZVRequestTickets), so
// an answer another screen asked for never changes this one. The timers and
// subscriptions end with the screen, as when a new tab bar replaces the old.
// Main thread.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/hooks/zv_hook.h"
#include "foundation/sport/zv_run_model.h"
#include "records/home/zv_home_week.h"
#include "records/home/zv_wechat_rank_view_delegate.h"
#include "records/list/zv_foot_records.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
class UserModel;
class ZVAimModel;
class ZVRunSlider;
class ZVSportTool;
namespace platform {
class Timer;
namespace ui {
class ImageView;
class TextView;
}  // namespace ui
}  // namespace platform

class ZVFootprintViewController : public ZVBaseViewController, public ZVWechatRankViewDelegate {
public:
    static constexpr const char* kClassName = "ZVFootprintViewController";
    static constexpr const char* kShowBackgroundRefreshStatus = "ShowBackgroundRefreshStatus";
    static constexpr const char* kRewardAfterNotification = "NTF_ZV_REWARD_AFTER";
    static constexpr double kNotifyDelaySeconds = 5;
    static constexpr double kSliderTick = 0.01;
    static constexpr int kBannerTicks = 9;
    // A given-up record below this is deleted (metres).
    static constexpr float kGiveUpKeepDistance = 200.0f;
    // Set (per user id) once the user closed the WeChat rank prompt; opening
    // the rank sets the WeChat helper's own flag. Either keeps it away.
    static constexpr const char* kWechatRankClosedKeyPrefix = "wechat_rank_prompt_closed_";

    // The WeChat rank prompt (ZVWechatRankView) loaded from its layout; the
    // wiring fills the hook, the prompt's class sits in a layer above.
    using WechatRankViewLoader = std::function<std::shared_ptr<platform::ui::View>()>;
    static ZVHookFor<WechatRankViewLoader>& wechatRankViewLoader();
    static void setWechatRankViewLoader(WechatRankViewLoader loader) { wechatRankViewLoader() = std::move(loader); }

    ZVFootprintViewController();
    ~ZVFootprintViewController() override;
    // Registers the screen with the screen factory under its class name.
    static void registerScreen();

    // ---- state
    std::shared_ptr<UserModel> userModel;
    std::shared_ptr<ZVSportTool> sportTool;
    int showType = 2;
    platform::Color disanceColor = platform::Color::rgb255(28, 192, 25);
    int endAngle = 0;
    std::shared_ptr<ZVAimModel> cycleAimModel;
    std::vector<std::string> weekArray;
    std::map<std::string, std::string> weekDayIdDictionary;
    std::map<std::string, std::int64_t> dayMileDictionary;
    int notifyType = 0;  // 0 none, 1 redirect, 2 relogin, 3 location
    std::string notifyRedirectUrl;
    bool isModeShow = false;
    bool isAdaptView = false;
    bool isOpenOtherVC = false;
    bool isAddShadow = false;
    bool isViewAdjust = false;
    std::optional<double> reGroupRunId;
    std::shared_ptr<ZVRunModel> lastRunModel;
    const std::shared_ptr<platform::Timer>& sliderTimer() const { return sliderTimer_; }
    const std::shared_ptr<platform::Timer>& backgroundRefreshStatusTimer() const { return bannerTimer_; }

    // ---- views
    std::shared_ptr<platform::ui::ImageView> adjustLogoImageView, showTypeImageInCircle, weatherLogoImageView,
        remindImageView, medalSideImageView, noMedalSideImageView, luckyInTrackImage;
    std::shared_ptr<platform::ui::Label> calendarNameLabel, temperatureLabel, pmLabel, runInfoLabel, todayTargetLabel,
        changePercentLabel, compareLabel, medalMileLabel, todayAimTitleLabel, cmpltChallengeRewardTipLabel, notifyTitle,
        needSetBackModeOnTipLabel, youHaveAUndrawRewardTipLabel, theWholeRecordLabel, remindLabel;
    std::shared_ptr<platform::ui::View> progressBackView, insideCircleView, medalBackView, medalColorView,
        dayAimBackView, rewardBackView, rewardView, weekRunRecordBackView, startRunBackView, notifyView,
        backgroundRefreshView, notRewardView, openStepRecordBackView, openStepRecordRemindView;
    std::vector<std::shared_ptr<platform::ui::View>> qqPanels;
    std::shared_ptr<platform::ui::TextView> notifyContentTextView;
    std::shared_ptr<platform::ui::Button> cycleButton, runButton, indoorRunBtn, stepButton, allRecordButton,
        howToSetBackModeOnBtn, notityLeftBtn, notifyRightBtn, notifyCenterBtn, notRewardButton;
    std::shared_ptr<ZVRunSlider> progressSlider;
    // The WeChat rank prompt, loaded at its first showing and kept.
    std::shared_ptr<platform::ui::View> wechatRankView;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- the screen (what each appearance does)
    void handleSportInfo();
    void viewRectInit();
    void adjustView();
    void showBackgroundStatus(const std::string& object);
    void getBackgroundRefreshStatus();
    void showWeatherInfoWithDictionary(const Json& dic);
    void getUserNotify();
    void handleNotifyInfoWithDic(const Json& dic);
    void notifyLeftClick();
    void notifyRightClick();
    void actionCycle();
    void actionAllRecord();

    // ---- the aim ring and the red-packet prompts
    void initSliderView();
    void sliderViewAnimation();
    void showSliderViewWithRunAimModel(const ZVAimModel& aim);
    void resetColor();
    void showMedalStatusWithDictance(double metres);
    void getCycleAim();
    void handleAimModelWithAimInfoDictionary(const Json& dic);
    void checkUserNotReward();
    void showUserNotRewardWithCnt(std::int64_t cnt);
    void notRewardClick();
    void actionGetReward();
    void handleRewardAfterClickEvent(const Json& object);

    // ---- the week strip and the ride sync
    void initWeekCycleView();
    void initWeekInfo();
    void showWeekCycleInfo();
    void getLastCycleInfo();
    void getCycleInfoWithTotalCnt(std::int64_t totalCnt, double lastRunnerId);
    // Asks for one page of the rides the device lacks (mids.missingRides).
    void askMissingRides(ZVFootRecords::FollowUpPage page);

    // ---- crash resume and quick actions
    void checkLastSportInfo();
    void handleShortCut();
    void handleShortCutSolve();
    void showUnCompleteInfo();

    // ---- the WeChat rank prompt
    // Whether the prompt is due now: signed in, simplified Chinese, WeChat on
    // the phone, no other prompt or screen over the tab, and the user has
    // neither opened the rank nor closed the prompt before.
    bool shouldShowWechatRank();
    void showWechatRank();
    void hideWechatRank();
    bool isWechatRankShown() const;
    void openWechatRank() override;
    void closeWechatRank() override;

    // ---- links
    // A page inside the app when it passes the web screen's safe-domain
    // test, else handed to the system to open outside the app.
    void openPage(const std::string& url);

    // The request number of each kind of request last sent (0: none).
    struct Mids {
        std::int64_t weather = 0, aim = 0, notify = 0, newestRide = 0, missingRides = 0, crashReport = 0;
        // The ride sync's follow-up: the server's count and the page asked last.
        std::int64_t rideTotal = 0;
        ZVFootRecords::FollowUpPage ridePage;
    } mids;

private:
    void buildViews();
    void cycleChoose();
    void handleDeepLink(bool deferToDidAppear);
    void msGetWeatherFinished(const MSBaseResult& r);
    void msGetUserAllAimFinished(const MSBaseResult& r);
    void msGetUserNotifyFinished(const MSBaseResult& r);
    void msGetCircleInfoFinished(const MSBaseResult& r);
    void finishCycleSync();
    void sendCrashReport();
    void closeEarlierDayRecord(std::shared_ptr<ZVRunModel> record);
    void giveUpRecord(std::shared_ptr<ZVRunModel> record);
    void pushRecordingScreen(std::shared_ptr<ZVRunModel> record, std::optional<int> runType);
    void readLastRecord(std::function<void(std::shared_ptr<ZVRunModel>)> then);
    void setRemindLabelWithText(const std::string& text);

    std::shared_ptr<platform::Timer> sliderTimer_, bannerTimer_, notifyTimer_;
    char activeObserver_ = 0;
};

// Registers the home screen (the tab bar's first tab) by class name.
void ZVRegisterHomeScreens();
