#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/json.h"
#include "platform/signin/qq_kit.h"

// The older account singleton: the instant-messaging sign-in mark
// ("hx_login_status") and the QQ-health entry (QQ health opens the app with
// a QQ open id; a known QQ user is signed in and lands on the main screen).
// Main thread.
class ZVAccountManager : public platform::signin::TencentSessionDelegate,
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

    Json qqDic = Json::object();
    std::string qqOpenID;
    bool isqqOpen = false;
    bool isSwithAccount = false;
    bool isNewQQAccount = false;
    std::shared_ptr<platform::signin::TencentOAuth> tencentOAuth;

    void tencentDidLogin() override;

    static void resetForTesting();

private:
    void qqLoginClick();
    void userInfo();
    void landing(const Json& answer);
};
