#pragma once
#include <functional>
#include <optional>
#include <string>

// The WeChat kit: app registration, the installed-app test and the
// authorisation request. A request leaves the app as an URL into the WeChat
// app ("weixin://app/<app id>/auth/?scope=..&state=.."); WeChat answers by
// opening "<app id>://oauth?code=..&state=.." (or with errCode and no code),
// which the app hands to handleOpenURL. Main thread.
namespace platform::signin {

struct WechatAuthResponse {
    enum ErrCode { Ok = 0, Common = -1, UserCancel = -2, SentFail = -3, AuthDeny = -4, Unsupport = -5 };
    int errCode = Ok;
    std::string code;   // "" unless errCode is Ok
    std::string state;  // as sent with the request
};

struct WechatAuthRequest {
    std::string scope;
    std::string state;
};

// Opens an official account's profile page inside WeChat. WeChat answers by
// opening "<app id>://jumpToBizProfile?errCode=..", which no sign-in takes.
struct WechatJumpToBizProfileRequest {
    enum ProfileType { Normal = 0, Device = 1 };
    int profileType = Normal;
    std::string username;  // the official account's id
    std::string extMsg;
};

class WechatKit {
public:
    static WechatKit& shared();
    static constexpr const char* kInstalledProbeUrl = "weixin://";

    void registerApp(const std::string& appId) { appId_ = appId; }
    const std::string& appId() const { return appId_; }
    // Whether an installed app claims the "weixin" scheme.
    bool isWXAppInstalled() const;
    // False (nothing leaves the app) without an app id or without WeChat.
    bool sendAuthRequest(const WechatAuthRequest& request);
    std::optional<WechatAuthRequest> lastRequest() const { return last_; }
    // False (nothing leaves the app) without an app id or without WeChat.
    bool sendReq(const WechatJumpToBizProfileRequest& request);
    std::optional<WechatJumpToBizProfileRequest> lastBizProfileRequest() const { return lastBiz_; }
    // The URL WeChat opens when it leaves the profile page.
    std::string bizProfileCallbackUrl(int errCode = WechatAuthResponse::Ok) const;

    // True when the URL is a WeChat authorisation answer for this app id;
    // the response then goes to `onResponse`.
    bool handleOpenURL(const std::string& url, const std::function<void(const WechatAuthResponse&)>& onResponse) const;
    // The callback URL WeChat sends for a response.
    std::string callbackUrl(const WechatAuthResponse& response) const;

    void reset();

private:
    std::string appId_;
    std::optional<WechatAuthRequest> last_;
    std::optional<WechatJumpToBizProfileRequest> lastBiz_;
};

}  // namespace platform::signin
