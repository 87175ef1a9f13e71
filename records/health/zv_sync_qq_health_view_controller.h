#pragma once
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "shell/base/zv_base_view_controller.h"

// The screen about linking the user's sport data to QQ health: the user's
// nick, the last synchronisation time, the way into the QQ-health page and,
// after a sign-in QQ health started, a success panel offering to return
// there or to stay. Opened from the Me screens (pushed) or, with
// bNotLuanchPushNotify set, as the root of the main window after that
// sign-in (showAsWindowRoot). Main thread.
class ZVSyncQQHealthViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVSyncQQHealthViewController";
    static constexpr const char* kLastSyncDateKey = "last_synchronize_qq_health_date";
    static constexpr const char* kAutoPedometerKey = "autopedometeropen";
    static constexpr const char* kOnlinePageKey = "qq_health_url";
    static constexpr const char* kOnlineAutoPedometerKey = "is_auto_pedometer_open";
    static constexpr const char* kQQProbeUrl = "mqq://";

    ZVSyncQQHealthViewController();
    static void registerScreen();
    // The landing of a newly registered QQ user: the screen with the flag
    // set, at the root of a new navigation stack that becomes the main
    // window's root.
    static void showAsWindowRoot();

    bool bNotLuanchPushNotify = false;

    std::shared_ptr<platform::ui::Label> qqNickname, lastSyncTime;
    std::shared_ptr<platform::ui::Button> syncBtn, checkInQQBtn, changeBindBtn;
    std::shared_ptr<platform::ui::View> bindSuccessView;
    std::shared_ptr<platform::ui::Label> successBindQQTitleLabel;
    std::shared_ptr<platform::ui::Button> backToQQBtn, stayZelvoBtn, backBtn;
    std::shared_ptr<platform::ui::Label> mTitleLabel, syncToQQLabel, hasBindLabel, syncLastTimeTitleLabel,
        isSyncDataToQQTipLabel;
    std::shared_ptr<platform::ui::View> startSyncBackView, endSyncBackView;
    std::shared_ptr<platform::ui::ActivityIndicator> reportAV;
    std::shared_ptr<platform::ui::Label> reportResultLabel;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void msLangInit() override;

    // ---- actions
    void goBack() override;
    void checkInQQ();
    void returnQQHealth();
    void stayInZelvo();
    // Synchronising and changing the binding are offered without effect.
    void syncToQQ() {}
    void changeBind() {}

    // The QQ-health page: the online "qq_health_url", else the built-in one.
    static std::string qqHealthPageUrl();
    // QQ's forward link to the page ("mqqapi://forward/url?src_type=web&
    // version=1&url_prefix=<Base64 of the address, percent-encoded>").
    static std::string qqForwardUrl(const std::string& pageUrl);
    // The last synchronisation time ("yyyy-MM-dd HH:mm:ss"), or
    // "common.notSync" without one.
    static std::string lastSyncText();

private:
    void buildViews();
    void openQQHealthPage();
    void gotoMainView();
};
