/*
 * Sends an authorisation out as a URL and matches QQ's answer to the object that asked. authorize
 * puts the object in a static slot and opens the URL; HandleOpenURL finds it there, checks the app
 * id, empties the slot and passes the query to handleAnswer, which stores the credentials on
 * success and calls one delegate method. The slot holds a weak reference, so the caller must keep
 * the object alive until the answer comes.
 */
#include "platform/signin/qq_kit.h"

#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"

namespace platform::signin {

namespace {
std::weak_ptr<TencentOAuth>& pendingSlot() {
    static std::weak_ptr<TencentOAuth> slot;
    return slot;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) {
        if (!out.empty()) out += ',';
        out += s;
    }
    return out;
}
}  // namespace

TencentOAuth::TencentOAuth(std::string appId, std::weak_ptr<TencentSessionDelegate> delegate)
    : appId_(std::move(appId)), delegate_(std::move(delegate)) {}

bool TencentOAuth::iphoneQQInstalled() { return Application::shared().canOpenURL(kInstalledProbeUrl); }

bool TencentOAuth::authorize(const std::vector<std::string>& permissions, bool inSafari) {
    permissions_ = permissions;
    inSafari_ = inSafari;
    // The latest authorisation takes over the slot. If no shared_ptr owns this object the
    // reference is empty, and no answer will be accepted.
    pendingSlot() = weak_from_this();
    const std::string query = net::encodePairs({{"client_id", appId_}, {"scope", joined(permissions)}});
    if (!inSafari && iphoneQQInstalled()) return Application::shared().openURL("mqqapi://auth/oauth?" + query);
    return Application::shared().openURL("https://graph.qq.com/oauth2.0/authorize?" + query);
}

std::shared_ptr<TencentOAuth> TencentOAuth::pending() { return pendingSlot().lock(); }
void TencentOAuth::resetPending() { pendingSlot().reset(); }

bool TencentOAuth::HandleOpenURL(const std::string& url) {
    auto oauth = pending();
    if (!oauth) return false;
    const std::string prefix = "tencent" + oauth->appId_ + "://";
    // rfind from position 0 tests just the start of the string. A URL for another app id returns
    // here and leaves the authorisation pending.
    if (url.rfind(prefix, 0) != 0) return false;
    auto q = url.find('?');
    // One answer per authorisation: a second or unsolicited callback finds
    // nothing pending and changes nothing.
    resetPending();
    oauth->handleAnswer(q == std::string::npos ? std::string() : url.substr(q + 1));
    return true;
}

void TencentOAuth::handleAnswer(const std::string& query) {
    std::string error, open, token;
    std::optional<long> expiresIn;
    for (auto& [key, value] : net::decodePairs(query)) {
        if (key == "openid") open = value;
        else if (key == "access_token") token = value;
        else if (key == "error") error = value;
        else if (key == "expires_in") {
            // stol throws on text that is no number or is out of range; the expiry then stays
            // unknown, and the log-in can still succeed.
            try {
                expiresIn = std::stol(value);
            } catch (...) {}
        }
    }
    auto delegate = delegate_.lock();
    // Success needs an openid, a token and no error. An answer with "openid=X" alone, or with no
    // query, ends in tencentDidNotLogin(false).
    if (error.empty() && !open.empty() && !token.empty()) {
        openId = open;
        accessToken = token;
        // With expires_in=3600 and the clock at 1000, the expiry is 4600.
        expirationDate =
            expiresIn ? std::optional<double>(platform::now() + static_cast<double>(*expiresIn)) : std::nullopt;
        if (delegate) delegate->tencentDidLogin();
    } else if (error == "network") {
        if (delegate) delegate->tencentDidNotNetWork();
    } else {
        if (delegate) delegate->tencentDidNotLogin(error == "cancel");
    }
}

}  // namespace platform::signin
