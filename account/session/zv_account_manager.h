#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/json.h"
#include "platform/signin/qq_kit.h"
#include "platform/ui/alert.h"

// The older account singleton: the instant-messaging sign-in mark
// ("hx_login_status") and the QQ-health entry (QQ health opens the app with
// a QQ open id; a known QQ user is signed in and lands on the main screen).
// Main thread.
namespace platform::net {
class HttpTask;
}
namespace platform::ui {
class ViewController;
}

class ZVAccountManager : public platform::signin::TencentSessionDelegate,
                         public platform::ui::AlertViewDelegate,
                         public std::enable_shared_from_this<ZVAccountManager> {
public:
    static std::shared_ptr<ZVAccountManager> shareAccountManager();

    // The user defaults' boolean "hx_login_status" (absent: NO).
    static bool judgeHxLoginStatus();
    static void saveHxLoginStatus(bool status);

    // A "tencent..." URL that is no share and no QQ sign-in: its host holds
    // "openid=..&accesstoken=..&type=..". True when it carried an open id
    // (then judgeLoginState runs).
    bool handleQQHealthURL(const std::string& url);
    void judgeLoginState();
    // Looks the QQ user up by the open id and access token of the callback.
    void userIDByOpenID();
    // The landing after the user info arrived; the main screen by default.
    static void setGotoMainView(std::function<void()> gotoMainView);
    // The landing of a newly registered QQ user (the QQ-health sync screen);
    // without one it lands like a known user.
    static void setShowSyncQQHealth(std::function<void()> showSyncQQHealth);
    // The inbox synchronisation run when the user info arrives (the shell's
    // inbox installs it).
    static void setSyncInbox(std::function<void()> syncInbox);

    ~ZVAccountManager() override;

    Json qqDic = Json::object();
    std::string qqOpenID;
    bool isqqOpen = false;
    bool isSwithAccount = false;
    bool isNewQQAccount = false;
    std::shared_ptr<platform::signin::TencentOAuth> tencentOAuth;

    // Offers to switch to the QQ account when another account is signed in.
    std::shared_ptr<platform::ui::AlertView> switchAccountAlert;

    // The QQ profile of the last profile fetch (a new QQ user).
    Json qqInfoDic;
    // The marker addresses the server redirects a portrait upload to.
    std::string pUploadSuccessUrl;
    std::string pUploadFailUrl;
    std::shared_ptr<platform::net::HttpTask> qqInfoRequest;
    std::shared_ptr<platform::net::HttpTask> fileUploadRO;

    void tencentDidLogin() override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // The screen at the front: the one whose view is the first subview of
    // the key window (of the first normal-level window when the key window
    // is above that level), else that window's root; nullptr without one.
    // Nothing in the app asks.
    static platform::ui::ViewController* frontViewController();
    // Does nothing.
    void vezuRegister() {}

    static void resetForTesting();

private:
    void qqLoginClick();
    void userInfo();
    void qqUserInfo();
    void qqInfoFinished(bool ok, const std::string& body);
    void qqRegister();
    void uploadHeadImage();
    void uploadImg(std::int64_t userid, const std::string& path, const std::string& successUrl,
                   const std::string& failedUrl);
    // The user info arrived: location report, stored profile and account
    // name, inbox sync, push registration, then the screen.
    void landing(const Json& answer);
    void reportLocation();
    // Asks for the user info (and so the landing) once per registration.
    void askLanding();
    bool landingAsked_ = false;
};
