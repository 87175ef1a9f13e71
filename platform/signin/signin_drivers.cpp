/*
 * Plays the far side of the four sign-ins in two ways. For WeChat and QQ it builds a callback URL
 * from the kit's last or pending request, and deliver then sends that URL in, so the app must have
 * asked before the URL is built. For Facebook and Twitter it completes the waiting log-in directly
 * with a session, a token or an error. The drivers hold no state of their own; what is pending
 * lives in the kits.
 */
#include "platform/signin/signin_drivers.h"

#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/signin/facebook_kit.h"
#include "platform/signin/qq_kit.h"

namespace platform::signin {

// ---- WeChat

std::optional<WechatAuthRequest> WechatDriver::pendingRequest() { return WechatKit::shared().lastRequest(); }

static std::string wechatAnswer(int errCode, const std::string& code, const std::optional<std::string>& state) {
    WechatAuthResponse r;
    r.errCode = errCode;
    r.code = code;
    auto pending = WechatKit::shared().lastRequest();
    // A given state wins, even an empty one, so a test can send an answer that does not match its
    // request. Otherwise the last request's state is echoed, or an empty one if there was no
    // request.
    r.state = state ? *state : (pending ? pending->state : std::string());
    return WechatKit::shared().callbackUrl(r);
}

std::string WechatDriver::succeedUrl(const std::string& code, const std::optional<std::string>& state) {
    return wechatAnswer(WechatAuthResponse::Ok, code, state);
}
std::string WechatDriver::cancelUrl() { return wechatAnswer(WechatAuthResponse::UserCancel, "", std::nullopt); }
std::string WechatDriver::failUrl() { return wechatAnswer(WechatAuthResponse::AuthDeny, "", std::nullopt); }
std::string WechatDriver::noNetworkUrl() { return wechatAnswer(WechatAuthResponse::SentFail, "", std::nullopt); }
// Goes through the application, so the app's own URL handling takes part, while QQDriver::deliver
// calls its kit directly.
bool WechatDriver::deliver(const std::string& url) {
    return Application::shared().deliverOpenURL(url, "com.tencent.xin");
}

// ---- QQ

void QQDriver::installApp() {
    // Both schemes are needed: iphoneQQInstalled probes "mqq", while authorize opens an "mqqapi"
    // URL.
    Application::shared().installApp("mqq");
    Application::shared().installApp("mqqapi");
}
void QQDriver::uninstallApp() {
    Application::shared().uninstallApp("mqq");
    Application::shared().uninstallApp("mqqapi");
}

bool QQDriver::hasPending() { return TencentOAuth::pending() != nullptr; }

static std::string qqPrefix() {
    auto oauth = TencentOAuth::pending();
    return "tencent" + (oauth ? oauth->appId() : std::string()) + "://qzapp/mqzone/0/?";
}

std::string QQDriver::succeedUrl(const std::string& openId, const std::string& accessToken, long expiresIn) {
    return qqPrefix() +
           net::encodePairs(
               {{"openid", openId}, {"access_token", accessToken}, {"expires_in", std::to_string(expiresIn)}});
}
std::string QQDriver::cancelUrl() { return qqPrefix() + "error=cancel"; }
// handleAnswer knows "cancel" and "network" by name; another error such as "denied" is reported as
// not cancelled.
std::string QQDriver::failUrl() { return qqPrefix() + "error=denied"; }
std::string QQDriver::noNetworkUrl() { return qqPrefix() + "error=network"; }
bool QQDriver::deliver(const std::string& url) { return TencentOAuth::HandleOpenURL(url); }

// ---- Facebook

bool FacebookDriver::hasPending() { return FBLoginManager::hasPending(); }

bool FacebookDriver::succeed(const std::string& userId, const std::string& token) {
    // Taking the log-in first means that with no dialog open the current token stays as it was.
    auto pending = FBLoginManager::takePending();
    if (!pending) return false;
    // The token is granted exactly the permissions that the log-in asked for.
    auto access = std::make_shared<FBAccessToken>(FBAccessToken{userId, token, pending->permissions});
    // Made current before the handler runs, so a graph request started inside the handler already
    // carries it.
    FBAccessToken::setCurrentAccessToken(access);
    if (pending->handler) pending->handler(FBLoginResult{false, access}, std::nullopt);
    return true;
}

// A cancel is a result with isCancelled set and no error, whereas fail and noNetwork pass an error
// and no result. None of the three touches the current token.
bool FacebookDriver::cancel() {
    // The slot is empty before the handler runs, so a handler may open a new dialog and it stays
    // pending.
    auto pending = FBLoginManager::takePending();
    if (!pending) return false;
    if (pending->handler) pending->handler(FBLoginResult{true, nullptr}, std::nullopt);
    return true;
}

bool FacebookDriver::fail(int code, const std::string& description) {
    auto pending = FBLoginManager::takePending();
    if (!pending) return false;
    if (pending->handler) pending->handler(std::nullopt, makeSignInError(kFacebookErrorDomain, code, description));
    return true;
}

bool FacebookDriver::noNetwork() {
    auto pending = FBLoginManager::takePending();
    if (!pending) return false;
    // Built from a network error code, not in kFacebookErrorDomain as fail does, so a handler can
    // tell the two apart.
    if (pending->handler)
        pending->handler(std::nullopt, SignInError::make(net::NetErrorCode::NotConnectedToInternet,
                                                         "The Internet connection appears to be offline."));
    return true;
}

// ---- Twitter

bool TwitterDriver::hasPending() { return Twitter::sharedInstance().hasPendingLogIn(); }
bool TwitterDriver::succeed(const TWTRSession& session) {
    return Twitter::sharedInstance().completePendingLogIn(session, std::nullopt);
}
// Unlike Facebook's, a Twitter cancel is an error with no session; its code 1 sets it apart from
// the default -1 of fail.
bool TwitterDriver::cancel() {
    return Twitter::sharedInstance().completePendingLogIn(
        std::nullopt, makeSignInError(kTwitterErrorDomain, 1, "User cancelled the sign-in"));
}
bool TwitterDriver::fail(int code, const std::string& description) {
    return Twitter::sharedInstance().completePendingLogIn(std::nullopt,
                                                          makeSignInError(kTwitterErrorDomain, code, description));
}
bool TwitterDriver::noNetwork() {
    return Twitter::sharedInstance().completePendingLogIn(
        std::nullopt,
        SignInError::make(net::NetErrorCode::NotConnectedToInternet, "The Internet connection appears to be offline."));
}

}  // namespace platform::signin
