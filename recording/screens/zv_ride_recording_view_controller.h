#pragma once
// The screen an outdoor run or ride is recorded on. Opening it starts the
// process's recorder (a new record of runType, or the unfinished record in
// runnerModel); once the record row is stored it makes the live map, whose
// accepted fixes reach the recorder. It follows the recorder's point and
// clock notifications with the live figures, the speed dial, the GPS state
// and the kilometre prompts; the control strip pauses (swipe to its first
// page), continues and ends. A kept record goes on to the record screen, a
// too-short one is announced and the screen returns to the stack's root.
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "shell/base/zv_base_view_controller.h"

class MapManager;
class ZVRunMgr;
class ZVRunModel;
class ZVRecordingFollower;

class ZVRideRecordingViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVRideRecordingViewController";
    // The record screen a kept record is handed to (made by class name: it
    // lives in a layer above this one).
    static constexpr const char* kRecordScreenClass = "ZVRideRunRecordViewController";
    static constexpr const char* kRootTabBarClass = "ZVRootTabBarController";
    static constexpr const char* kOutsideRunEnd = "OutsideRunEnd";
    static constexpr const char* kLocationSettingsUrl = "prefs:root=LOCATION_SERVICES";
    static constexpr const char* kTooShortText = "距离太短，无法保存";
    static constexpr const char* kTrainSpeedTitle = "当前速度(Km/h)";
    static constexpr const char* kTrainDistanceTitle = "总里程(Km)";
    // A point older than this (wall clock) no longer gives the shown speed.
    static constexpr double kSpeedMaxAgeSeconds = 10;
    static constexpr double kGoodAccuracyMetres = 40;
    static constexpr std::int64_t kGpsWarningAfterSeconds = 30;
    static constexpr int kDialTicks = 36;

    ZVRideRecordingViewController();
    ~ZVRideRecordingViewController() override;

    // ---- set by callers before the push
    void setRunType(std::int32_t kind) { runType_ = kind; }
    void setRunnerModel(std::shared_ptr<ZVRunModel> record) { runnerModel_ = std::move(record); }
    void setBNotLuanchPushNotify(bool on) { bNotLuanchPushNotify_ = on; }
    std::int32_t runType() const { return runType_; }
    const std::shared_ptr<ZVRunModel>& runnerModel() const { return runnerModel_; }
    bool bNotLuanchPushNotify() const { return bNotLuanchPushNotify_; }

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msBindMgrNotification() override;
    void msLangInit() override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // ---- user actions
    void pauseRecord();
    void restartClick();
    void endClick();
    void voiceClick();
    void speedViewAction();
    void gpsWeakCancel();
    void gpsWeakContinue();
    // The control strip came to rest after a swipe.
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& strip);

    // ---- live display
    void updateLocationToView();
    void updateTimeToView();
    void showSpeedViewWithSpeed(double kmPerHour);
    void showGpsStatus();
    // The speed shown now (km/h): the recorder's smoothed speed while its
    // last point is younger than kSpeedMaxAgeSeconds of wall-clock time.
    double speedForDisplay() const;
    // Lit ticks of the dial for a speed (each stands for 2 km/h).
    static int litTicksForSpeed(double kmPerHour);
    // Calories of a distance for a kind: a ride's formula for kind 3, the
    // run formula otherwise.
    static double caloriesFor(std::int64_t kind, double metres);

    // ---- readings for tests and the demo
    const std::shared_ptr<MapManager>& mapManager() const { return map_; }
    const std::string& kindName() const { return kindName_; }
    bool voiceOff() const { return voiceOff_; }
    bool isDialShown() const { return dialShown_; }
    bool isClosing() const { return isPop_; }
    // The recorder's answer to the end: kept or not; empty before it.
    const std::optional<bool>& endKept() const { return endKept_; }
    std::int64_t announcedCount() const;
    // Names of the images the buttons show now.
    const std::string& voiceImageName() const { return voiceImage_; }
    const std::string& dialButtonImageName() const { return dialImage_; }
    const std::vector<std::shared_ptr<platform::ui::View>>& darkTicks() const { return darkTicks_; }
    const std::vector<std::shared_ptr<platform::ui::View>>& colourTicks() const { return colourTicks_; }
    int litTicks() const;
    // The labels of the two roles: the distance is the big figure and the
    // speed the dial's, except in pace training, where they change places.
    const std::shared_ptr<platform::ui::Label>& distanceLabel() const { return distanceLabel_; }
    const std::shared_ptr<platform::ui::Label>& speedLabel() const { return speedLabel_; }
    // What the screen hands the widget and the watch (tests set its real clock).
    ZVRecordingFollower& follower() { return *follower_; }

    // Outlets (the screen's own layout stands in for its interface file).
    std::shared_ptr<platform::ui::View> mapBackView, waitView, sLine;
    std::shared_ptr<platform::ui::Label> bigDataLabel, littleDataLabel, bigDataTitleLabel, littleDataTittleLabel;
    std::shared_ptr<platform::ui::Label> costTimeLabel, calorieLabel, bigSpeedLabel, bigSpeedTitle;
    std::shared_ptr<platform::ui::Label> durationTitleLabel, calorieTitleLabel, voiceBroadcastTitleLabel, gpsTitleLabel;
    std::shared_ptr<platform::ui::Label> scrollTopPauseLabel, gpsSignalIsBadTitleLabel;
    std::vector<std::shared_ptr<platform::ui::Label>> toGetGoodGpsTipLabels;
    std::shared_ptr<platform::ui::View> speedInfoView, distanceInfoView, costTimeInfoView, calorieInfoView;
    std::shared_ptr<platform::ui::View> speedDialBackView;
    std::shared_ptr<platform::ui::Button> speedViewBtn, endBtn, restartBtn, voiceBtn, gpsCancelBtn, gpsConfirmBtn;
    std::shared_ptr<platform::ui::View> gpsAccuracyStatusView, gpsGoodStatusView, gpsWeakStatusView, gpsWeakView;
    std::shared_ptr<platform::ui::ScrollView> operateSV;
    std::shared_ptr<platform::ui::View> operateBackView, operateView1, operateView2, voiceContainer;
    std::shared_ptr<platform::ui::ImageView> speedSign;
    std::shared_ptr<platform::ui::AlertView> locationFailAlert;
    // The too-short overlay and its label, while shown.
    std::shared_ptr<platform::ui::View> shortCover;
    std::shared_ptr<platform::ui::Label> shortLabel;

private:
    class StripDelegate;

    void buildViews();
    void msInitMap();
    void adaptView();
    void initSpeedView();
    void recorderStarted();
    void recorderStopped(bool kept);
    void gotoFootRecordVC();
    void distanceShortEnd();
    void gotoMainView();
    void speak(const std::string& text);
    void speakEndSummary();
    std::string clockText() const;
    void setVoiceImage();
    static std::string onlineValue(const std::string& key);

    std::shared_ptr<ZVRunMgr> recorder_;
    std::shared_ptr<MapManager> map_;
    std::unique_ptr<ZVRecordingFollower> follower_;
    std::shared_ptr<StripDelegate> stripDelegate_;
    std::shared_ptr<platform::Timer> shortTimer_;
    std::vector<std::shared_ptr<platform::ui::View>> darkTicks_, colourTicks_;
    std::shared_ptr<platform::ui::Label> distanceLabel_, speedLabel_;

    std::int32_t runType_ = 0;
    std::shared_ptr<ZVRunModel> runnerModel_;
    bool bNotLuanchPushNotify_ = false;
    std::string kindName_;
    bool voiceOff_ = true;
    bool dialShown_ = false;
    bool layoutDone_ = false, firstAppearDone_ = false, firstDidAppearDone_ = false;
    bool gpsWarningShown_ = false;
    bool isPop_ = false;
    std::optional<bool> endKept_;
    std::string voiceImage_, dialImage_;
    char mgrObserver_ = 0;
};

// Makes the recording and pre-run screens known to the screen factory by
// their class names, for the layers below that open them by name (the web
// bridge's "start_run" and "bicycle_run"). Called once at launch.
void ZVRegisterRecordingScreens();
