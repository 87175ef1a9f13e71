#pragma once
// The push router: reads a push's "notify_type", checks and keeps its
// fields and opens the matching screen, after signing in first when the app
// was not running. One per process. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json.h"
#include "shell/base/zv_screen_services.h"

namespace platform {
struct Notification;
}
namespace platform::ui {
class ViewController;
class Window;
}  // namespace platform::ui

class ZVPushServiceHelper {
public:
    // payload["deze"]["custom_content"], null when either level is missing.
    static Json parsePushServiceAppInfo(const Json& payload);
};

class ZVPushServiceHandler {
public:
    static constexpr int kLoginMid = 3;
    static constexpr int kPusherIndexMid = 5;

    static ZVPushServiceHandler& sharedInstance();
    // Back to a fresh process (tests).
    static void resetForTesting();

    void setAppWindow(std::shared_ptr<platform::ui::Window> window) { appWindow_ = std::move(window); }
    // True when the push went to a registered screen or a screen was (or
    // will be, after a sign-in) put in place; false when nothing will be
    // shown. `running`: the app was in front when it arrived. `coldStart`:
    // the push launched the app (sign-in first, then the screen once);
    // otherwise the screen goes onto the current navigation stack.
    bool handlePushInfo(const Json& payload, bool running, bool coldStart = true);
    // Opens the kept push's screen; `presenting` pushes it on that screen's
    // navigation stack.
    bool gotoPushInfoView(platform::ui::ViewController* presenting = nullptr);
    static std::string getPushServiceType(const Json& payload);

    void setPushServiceDelegate(std::weak_ptr<ZVPushServiceDelegate> delegate) { delegate_ = std::move(delegate); }
    void cancelPushSeviceDelegate() { delegate_.reset(); }
    std::shared_ptr<ZVPushServiceDelegate> pushServiceDelegate() const { return delegate_.lock(); }
    // A new root tab bar in the main window.
    static void gotoNewTab();

    const std::string& notifyType() const { return notifyType_; }
    const Json& pushInfo() const { return pushInfo_; }
    std::int64_t friendUserId() const { return friendUserId_; }
    std::int64_t fromUserId() const { return fromUserId_; }
    const std::string& systemWebUrl() const { return systemWebUrl_; }
    // How often the kept push has opened its screen (once per push).
    int opened() const { return opened_; }

private:
    ZVPushServiceHandler();
    void appNotLuanchMsgHandler();
    void afterAutoSignIn();
    void pushSignInDone();
    void gotoLoginControllerView();
    bool openRoute(platform::ui::ViewController* presenting);
    void show(std::shared_ptr<platform::ui::ViewController> screen, platform::ui::ViewController* presenting);
    void msLoginFinished(const platform::Notification& n);
    void msPushIndexIosFinished(const platform::Notification& n);

    std::string notifyType_;
    bool appLuanch_ = false;
    bool coldStart_ = true;
    Json pushInfo_;
    std::weak_ptr<ZVPushServiceDelegate> delegate_;
    std::shared_ptr<platform::ui::Window> appWindow_;
    std::int64_t friendUserId_ = 0;
    std::int64_t fromUserId_ = 0;
    std::string systemWebUrl_;
    Json hxMessageDic_;
    int opened_ = 0;
    // The push waits for the sign-in screen's sign-in.
    bool waitingForSignIn_ = false;
    // The push waits for the launch's automatic sign-in to end.
    bool waitingForAutoSignIn_ = false;
};
