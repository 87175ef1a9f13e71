#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/legacy/zv_request_owner.h"
#include "platform/net/form_request.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "shell/base/zv_result_subscriptions.h"
#include "shell/base/zv_screen_services.h"

namespace platform {
class Timer;
}

// The screen most of the app's screens derive from. On every appearance it
// renews the screen's subscriptions (msBindHttpNotifycation, then
// msBindMgrNotification) and applies its navigation mode; on disappearance it
// keeps only the result subscriptions (msBindHttpNotifycation runs again),
// cancels the older-layer requests it started and closes its loading overlay.
// It also offers the overlay, a one-second short message, prepared sign-in,
// phone-check and session-expired prompts and the push-delegate answer.
// Main thread only.
class ZVBaseViewController : public platform::ui::ViewController,
                             public platform::ui::AlertViewDelegate,
                             public platform::net::FormRequestDelegate,
                             public ZVPushServiceDelegate,
                             public ZVRequestOwner,
                             public ZVResultObserver<ZVBaseViewController> {
public:
    // Navigation modes (showModel): which of the navigation bar and the app's
    // tab bar show while the screen is on top. Any other value (popups use 5)
    // leaves both alone.
    enum ShowModel : int { kShowNavOnly = 1, kShowTabOnly = 2, kShowNavAndTab = 3, kShowNone = 4 };
    // notifyReceive value of a screen that takes pushes itself while visible.
    static constexpr int kNotifyReceiveSelf = 2;
    static constexpr double kLoadingCapSeconds = 20;
    static constexpr double kShortMsgSeconds = 1;
    static constexpr double kShortMsgFadeSeconds = 0.3;

    ZVBaseViewController();
    ~ZVBaseViewController() override;

    // ---- fields subclasses read and write
    int showModel = kShowNone;
    int notifyReceive = 1;
    bool isCanCache = false;
    // The older-layer requests in flight started for this screen; the older
    // request road appends every request whose delegate is a base screen.
    std::vector<std::shared_ptr<platform::net::FormRequest>> reqList;
    bool requestOwnerIsCanCache() const override { return isCanCache; }
    void requestOwnerAddRequest(std::shared_ptr<platform::net::FormRequest> r) override {
        reqList.push_back(std::move(r));
    }
    bool isLogin = false;
    bool isViewAppear = false;
    bool isViewDidUnload = false;
    bool isRequestFailedShow = false;
    double screenHeight = 0, screenWidth = 0;
    std::int64_t adaptHeight = 0, adaptTabBarHeight = 0, adaptStatusBarHeight = 0;
    bool isLowerVersion = false;
    platform::Rect baseViewRect;
    bool sizingReady = false;
    bool isNoBackImage = false;
    std::shared_ptr<platform::ui::AlertView> loginAlertView;
    std::shared_ptr<platform::ui::AlertView> phoneCheckAlert;
    const std::shared_ptr<platform::ui::AlertView>& expiresAlert() const { return expiresAlert_; }
    std::shared_ptr<platform::ui::View> pLoadingBg;
    std::shared_ptr<platform::ui::ActivityIndicator> pAactivityIndicator;
    const std::shared_ptr<platform::Timer>& loadingTimer() const { return loadingTimer_; }
    const std::shared_ptr<platform::ui::Label>& shortMsgLabel() const { return shortMsgLabel_; }

    // ---- platform life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    // Light content, for every base screen.
    int preferredStatusBarStyle() const override;

    // ---- hooks, empty here
    // Result ("NTF_HTTP_") subscriptions: kept while another screen covers this one.
    virtual void msBindHttpNotifycation() {}
    // Subscriptions that matter only while the screen is visible.
    virtual void msBindMgrNotification() {}
    // Applies the screen's texts: at the end of load and on a language change.
    virtual void msLangInit() {}

    // ---- services
    void startLoadingAnimation();
    void endLoadingAnimation();
    void showShortMsg(const std::string& text);
    void removeShortMsgLabel();
    // A one-button alert whose delegate is the screen, shown; the button
    // reads "common.ok" when no text is given.
    std::shared_ptr<platform::ui::AlertView> popSingleBtnMsg(const std::string& msg, const std::string& title,
                                                             const std::optional<std::string>& btnTitle = std::nullopt);
    // Shows the session-expired answer when the answer's "code" is 4004 or 4005.
    void handleRequestDic(const Json& dic);
    void setNavAndTabStatus(int mode);
    void setNotifyReceiveHandle();
    std::shared_ptr<platform::ui::Button> addBackBtn();
    virtual void goBack();
    void setLoginRegistBg();
    void test();

    // ---- older request layer
    void requestFailed(platform::net::FormRequest& request) override;

    // ---- push delegate
    bool didReceivePushInfo(const Json& payload) override;
    std::shared_ptr<platform::ui::ViewController> didReceivePushObject() override;

    // ---- prompt taps
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // The notification owner the screen's own subscriptions use.
    const void* observerOwner() const { return this; }

protected:
    // Opens the sign-in screen of the current language ("vc.login") on the
    // screen's navigation stack.
    void pushLoginScreen();

private:
    void makePrompts();
    void languageChanged();

    std::shared_ptr<platform::ui::AlertView> expiresAlert_;
    std::shared_ptr<platform::ui::View> loadingBox_;
    std::shared_ptr<platform::Timer> loadingTimer_;
    std::shared_ptr<platform::ui::Label> shortMsgLabel_;
    void fitShortMsgLabel();
    std::shared_ptr<platform::Timer> shortMsgTimer_;
    // Owner of the language subscription, which lives as long as the screen
    // (the screen's own subscriptions are dropped at every appearance).
    char languageObserver_ = 0;
};
