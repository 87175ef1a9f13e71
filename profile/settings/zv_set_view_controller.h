#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "recording/offlinemap/zv_offline_map_tool.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/diagnosis/zv_report_abnormal_data_mgr.h"

class MSBaseResult;
class UserModel;

namespace platform::ui {
class ScrollView;
class SegmentedControl;
class Switch;
}  // namespace platform::ui

// The settings screen of the simplified-Chinese edition: the device-side
// choices (automatic step counting, long-sit reminder, spoken prompts, the
// map service of the next recording), the offline map of the current city,
// the rows that lead to chat settings, body values, Apple Health, account
// binding, feedback, questions, the about page, the store page and the
// diagnosis upload, and the sign-in or sign-out button.
//
// Every switch stores what it shows when the user turns it; the screen reads
// them back at each appearance. Signing out goes through ZVSignOut (the
// settings cause: local first, then the server, then the device user) and
// ends on a fresh root tab bar; only a refusal by the server keeps the user
// signed in.
class ZVSetViewController : public ZVBaseViewController,
                            public ZVReportAbnormalDataMgrDelegate,
                            public ZVMAOfflineMapToolDelegate {
public:
    static constexpr const char* kClassName = "ZVSetViewController";
    static constexpr const char* kAutoPedometerKey = "autopedometeropen";
    static constexpr const char* kLongSitKey = "longtimesitremind";
    static constexpr const char* kVoiceKey = "VOICE_BROADCAST_IS_ON_KEY";
    static constexpr const char* kMapTypeKey = "local_run_map_type";
    static constexpr const char* kIsSetBindKey = "isSetBind";
    static constexpr double kRowHeight = 44;

    ZVSetViewController();
    ~ZVSetViewController() override;
    static void registerScreen();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- actions
    void goBack() override;
    void feedback();
    void webFeedback();
    void aboutClick();
    void logoutClick();
    void loginClick();
    void scoreApp();
    void testClick();
    void healthClick();
    void offlineMapDownload();
    void normalQuestionClick();
    void bindAccount();
    void bodySetClick();
    void chatSettingClick();
    void voiceSwithChange();
    void mapTypeChoose();
    void uploadError();
    void autoSwitchValueChanged();
    void longSitSwitchValueChanged();

    // ---- callbacks
    void downloadMAOfflineMapProgressWithstatus(int status) override;
    void reportAbnormalStart() override;
    void reportAbnormalFinish() override;
    void reportAbnormalFail() override;

    // The map service the next recording takes ("bmk" or "ma"): the stored
    // choice, else the online default.
    static std::string effectiveMapType();

    // ---- outlets
    std::shared_ptr<platform::ui::ScrollView> backSV;
    std::shared_ptr<platform::ui::View> contentBackView;
    std::shared_ptr<platform::ui::Label> mTitleLabel, versionLabel;
    std::shared_ptr<platform::ui::Button> backBtn, logoutBtn, loginBtn, feedbackBtn;
    std::shared_ptr<platform::ui::Switch> autoSwitch, longSitRemindSwitch, voiceSwitch;
    std::shared_ptr<platform::ui::SegmentedControl> mapTypeSC;
    std::shared_ptr<platform::ui::View> bindBadge, chatSetting;
    std::shared_ptr<platform::ui::Control> offlineMapBtn;
    std::shared_ptr<platform::ui::Label> offlineMapLabel, offlineMapStatusLabel;
    std::shared_ptr<platform::ui::Label> NoBindTitleLabel, autoStepCountTitleLabel, seatLongRemindTitleLabel,
        HeightWeightTitleLabel, appleHealthSyncTitleLabel, chatSettingTitleLabel, voiceSwitchTitleLabel,
        mapTypeTitleLabel, aboutZelvoTitleLabel, faqTitleLabel, toCommentTitleLabel, uploadErrorInfoTitleLabel;
    // The row a title belongs to (what a finger taps), nullptr for none.
    platform::ui::View* rowOf(const std::shared_ptr<platform::ui::Label>& title) const;

    std::shared_ptr<UserModel> user;
    std::string currentVersion;
    std::string offlineCity;
    std::shared_ptr<ZVMaOfflineMapTool> maOfflineMapTool;
    bool signingOut() const { return signingOut_; }

private:
    void buildViews();
    std::shared_ptr<platform::ui::Control> addRow(double& y, std::shared_ptr<platform::ui::Label>& title,
                                                  void (ZVSetViewController::*action)());
    void refreshOfflineLine();
    void showSignInState();
    void push(const std::shared_ptr<platform::ui::ViewController>& screen);
    void signOut();
    void signOutEnded(bool signedOut);
    void closeOverlay(const MSBaseResult&);

    std::vector<std::pair<std::shared_ptr<platform::ui::Label>, std::shared_ptr<platform::ui::Control>>> rows_;
    bool signingOut_ = false;
};
