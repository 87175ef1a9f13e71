/*
 * Builds the URLs that carry requests into WeChat and reads the one that brings the authorisation
 * answer back. Both senders need registerApp first, because the app id is part of the outgoing
 * path and is also the scheme of the answer. callbackUrl writes the form that handleOpenURL
 * parses, so the two have to change together.
 */
#include "platform/signin/wechat_kit.h"

#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"

namespace platform::signin {

WechatKit& WechatKit::shared() {
    static WechatKit kit;
    return kit;
}

bool WechatKit::isWXAppInstalled() const { return Application::shared().canOpenURL(kInstalledProbeUrl); }

bool WechatKit::sendAuthRequest(const WechatAuthRequest& request) {
    // Checked before the request is stored, so a refused call leaves lastRequest() as it was.
    if (appId_.empty() || !isWXAppInstalled()) return false;
    last_ = request;
    std::string url = "weixin://app/" + crypto::percentEncode(appId_) + "/auth/?" +
                      net::encodePairs({{"scope", request.scope}, {"state", request.state}});
    return Application::shared().openURL(url);
}

bool WechatKit::sendReq(const WechatJumpToBizProfileRequest& request) {
    if (appId_.empty() || !isWXAppInstalled()) return false;
    lastBiz_ = request;
    net::FormPairs pairs{{"username", request.username}, {"profile_type", std::to_string(request.profileType)}};
    // The key is left out altogether when there is no message, rather than sent empty.
    if (!request.extMsg.empty()) pairs.emplace_back("extMsg", request.extMsg);
    return Application::shared().openURL("weixin://app/" + crypto::percentEncode(appId_) + "/jumpToBizProfile/?" +
                                         net::encodePairs(pairs));
}

std::string WechatKit::bizProfileCallbackUrl(int errCode) const {
    return appId_ + "://jumpToBizProfile?" + net::encodePairs({{"errCode", std::to_string(errCode)}});
}

bool WechatKit::handleOpenURL(const std::string& url,
                              const std::function<void(const WechatAuthResponse&)>& onResponse) const {
    if (appId_.empty()) return false;
    const std::string prefix = appId_ + "://oauth";
    if (url.rfind(prefix, 0) != 0) return false;
    WechatAuthResponse response;
    // The struct starts out as Ok, so failure is set here until the query proves otherwise.
    response.errCode = WechatAuthResponse::Common;
    bool sawErr = false;
    auto q = url.find('?');
    if (q != std::string::npos) {
        for (auto& [key, value] : net::decodePairs(std::string_view(url).substr(q + 1))) {
            if (key == "code") response.code = value;
            else if (key == "state") response.state = value;
            else if (key == "errCode") {
                sawErr = true;
                try {
                    // stoi throws on text without a leading number and on values out of int range;
                    // both count as Common.
                    response.errCode = std::stoi(value);
                } catch (...) { response.errCode = WechatAuthResponse::Common; }
            }
        }
    }
    // Without an errCode the code decides: "?code=a&state=s" is Ok, "?state=s" alone is Common.
    if (!sawErr) response.errCode = response.code.empty() ? WechatAuthResponse::Common : WechatAuthResponse::Ok;
    // Keeps the rule that a code comes only with Ok: "code=a&errCode=-2" reaches the caller with
    // an empty code.
    if (response.errCode != WechatAuthResponse::Ok) response.code.clear();
    if (onResponse) onResponse(response);
    return true;
}

std::string WechatKit::callbackUrl(const WechatAuthResponse& response) const {
    net::FormPairs pairs;
    // A success carries no errCode; handleOpenURL infers Ok from a code that is not empty.
    if (response.errCode == WechatAuthResponse::Ok) pairs.emplace_back("code", response.code);
    else pairs.emplace_back("errCode", std::to_string(response.errCode));
    pairs.emplace_back("state", response.state);
    return appId_ + "://oauth?" + net::encodePairs(pairs);
}

void WechatKit::reset() {
    appId_.clear();
    last_.reset();
    lastBiz_.reset();
}

}  // namespace platform::signin
