#pragma once
// The screens in front of a run. The pre-run screen shows the outdoor card
// with a three-second countdown whose end (or Start) opens the recording
// screen; the run setting screen offers a normal or a pace-training run; the
// pace chooser lists target speeds with their paces. Their lasting output is
// the sport state of the shared sport tool (kind, target speed). The indoor
// card is not offered: the GPS recorder does not record indoor runs. Opened
// for an indoor run (the home screen's indoor action) the screen says so and
// starts nothing until the user picks the outdoor run. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"

namespace platform {
class Timer;
}
class ZVSportTool;

class ZVRunModelViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVRunModelViewController";
    static constexpr int kCountdownSeconds = 3;
    static constexpr double kSelectedScale = 1.45;

    ZVRunModelViewController();
    ~ZVRunModelViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msLangInit() override;

    void showOutDoorViewByAnimation();
    void showIndoorViewByAnimation();
    void timeFireMethod();
    void onCancelRunClick();
    void onStartRunClick();
    void onConnMDTreadmill();

    static constexpr std::int32_t kIndoorKind = 2;
    // The kind Start records: 1 after a pace choice, else an outdoor run.
    static std::int32_t recordedKindFor(std::int32_t sportType) { return sportType == 1 ? 1 : 0; }
    // Asked for an indoor run, which is not recorded: no countdown, no
    // start, until the outdoor card is tapped.
    bool isIndoorRefused() const { return indoorRefused_; }

    int curCountDownSec() const { return curCountDownSec_; }
    bool isCounting() const;
    bool isTreadmillShow() const { return isTreadmillShow_; }

    std::shared_ptr<platform::ui::View> runOutdoorView, runIndoorView, waitView;
    std::shared_ptr<platform::ui::Label> lbRunOutCurModel, lbRunInCurModel, outdoorRunTitleLabel, indoorRunTitleLabel;
    std::shared_ptr<platform::ui::Label> lbCountdown, secondToStartTipLabel, indoorNotRecordedLabel;
    std::shared_ptr<platform::ui::Button> btnConnMDTreadmill, cancelButton, startButton;

private:
    void buildViews();
    void startTimer();
    void stopTimer();
    static void setAnimAtrrib(platform::ui::View& view, double alpha, double scale);

    std::shared_ptr<ZVSportTool> sportTool_;
    std::shared_ptr<platform::Timer> countDownTimer_;
    int curCountDownSec_ = kCountdownSeconds;
    bool isTreadmillShow_ = false;
    bool isWaitViewShow_ = false;
    bool indoorRefused_ = false;
};

class ZVRunSettingViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVRunSettingViewController";
    ZVRunSettingViewController();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msLangInit() override;
    void chooseActivityType(platform::ui::Control* sender);
    void goBack() override;

    std::shared_ptr<platform::ui::Control> outsideRun, trainRun;
    std::shared_ptr<platform::ui::Label> mTitleLabel, normalRunTypeTitleLabel, roadTypeTipLabel,
        paceTrainTypeTitleLabel, paceTrainTipLabel;
};

class ZVChooseTrainSpeedViewController : public ZVBaseViewController,
                                         public platform::ui::TableViewDataSource,
                                         public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVChooseTrainSpeedViewController";
    static constexpr const char* kReuseId = "reuseCellID";
    ZVChooseTrainSpeedViewController();
    void viewDidLoad() override;
    void msLangInit() override;
    void goBack() override;

    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    // "common.pace3.format" or "common.pace2.format" for a whole speed.
    static std::string paceText(int kmPerHour);

    std::vector<int> speedArray;
    std::shared_ptr<platform::ui::TableView> speedTV;
    std::shared_ptr<platform::ui::Label> mTitleLabel, speedTitleLabel, paceTitleLabel;
};
