/*
 * Sends orders to the Alipay and WeChat apps as URLs and turns the URLs they open in return into
 * results for the caller. Each kit is a single instance holding one pending payment: sending fills
 * it, and the first matching answer clears it. The scheme or app id of the last payment stays
 * after the answer, so that late or repeated answers are still recognised until reset. The drivers
 * at the end build the same answer URLs and deliver them through the application.
 */
#include "platform/payment/payment_kits.h"

#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/signin/wechat_kit.h"

namespace platform::payment {

namespace {

// Returns the first match. A key that is present but empty gives an empty string, while an absent
// key or query gives nullopt.
std::optional<std::string> paymentQueryValue(const std::string& url, const std::string& key) {
    auto q = url.find('?');
    if (q == std::string::npos) return std::nullopt;
    for (auto& [k, v] : net::decodePairs(std::string_view(url).substr(q + 1)))
        if (k == key) return v;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- Alipay

AlipaySDK& AlipaySDK::defaultService() {
    static AlipaySDK kit;
    return kit;
}

// The state is set before the URL is opened, so an answer finds it in place. A second call
// replaces the waiting order and callback, and the first callback is then not called.
void AlipaySDK::payOrder(const std::string& orderString, const std::string& fromScheme, Callback callback) {
    order_ = orderString;
    scheme_ = fromScheme;
    callback_ = std::move(callback);
    Application::shared().openURL(std::string(kAppScheme) + "://alipayclient/?" +
                                  net::encodePairs({{"fromAppUrlScheme", fromScheme}, {"order", orderString}}));
}

bool AlipaySDK::processOrderWithPaymentResult(const std::string& url, const Callback& standby) {
    // With no scheme remembered, as after a restart, the "://safepay" part alone identifies a
    // result. Otherwise the URL must begin with the scheme last used.
    if (scheme_.empty() && url.find("://safepay") == std::string::npos) return false;
    if (!scheme_.empty() && url.rfind(scheme_ + "://safepay", 0) != 0) return false;
    Json result = Json::object();
    if (auto text = paymentQueryValue(url, "result")) {
        Json parsed = parseJson(*text);
        if (parsed.is_object()) result = std::move(parsed);
    }
    // A missing, unreadable or non-object result ends up here as an empty object and is reported
    // as "4000", so the callback always finds a status.
    if (!result.contains("resultStatus")) result["resultStatus"] = "4000";
    // The callback is taken out and the state cleared before it runs, so it may call payOrder
    // again without its new order being wiped. A moved-from std::function has no specified
    // content, hence the explicit nullptr.
    Callback callback = std::move(callback_);
    callback_ = nullptr;
    order_.reset();
    if (callback) callback(result);
    else if (standby) standby(result);
    return true;
}

void AlipaySDK::reset() {
    order_.reset();
    scheme_.clear();
    callback_ = nullptr;
}

// ---------------------------------------------------------------- WeChat pay

WechatPayKit& WechatPayKit::shared() {
    static WechatPayKit kit;
    return kit;
}

bool WechatPayKit::sendPayRequest(const WechatPayRequest& request) {
    auto& wechat = signin::WechatKit::shared();
    if (wechat.appId().empty() || !wechat.isWXAppInstalled()) return false;
    pending_ = request;
    // Remembered apart from the WeChat kit, so answers are matched to the id this request was sent
    // under even if another is registered later.
    requestAppId_ = wechat.appId();
    const std::string url = "weixin://app/" + crypto::percentEncode(requestAppId_) + "/pay/?" +
                            net::encodePairs({{"nonceStr", request.nonceStr},
                                              {"package", request.package},
                                              {"partnerId", request.partnerId},
                                              {"prepayId", request.prepayId},
                                              {"sign", request.sign},
                                              {"timeStamp", std::to_string(request.timeStamp)}});
    return Application::shared().openURL(url);
}

bool WechatPayKit::handleOpenURL(const std::string& url,
                                 const std::function<void(const WechatPayResponse&)>& onResponse) {
    // The id outlives the pending request, which lets a repeated answer reach the check below
    // instead of being refused as foreign.
    if (requestAppId_.empty() || url.rfind(requestAppId_ + "://pay", 0) != 0) return false;
    // WeChat's answer to a request already answered (delivered again): taken,
    // and nothing more happens.
    if (!pending_) return true;
    WechatPayResponse response;
    // "-2" becomes UserCancel. Text such as "x" makes stoi throw and gives Common, and a missing
    // ret keeps the default, also Common, so neither passes for success.
    if (auto ret = paymentQueryValue(url, "ret")) {
        try {
            response.errCode = std::stoi(*ret);
        } catch (...) { response.errCode = WechatPayResponse::Common; }
    }
    response.errStr = paymentQueryValue(url, "errStr").value_or("");
    // Cleared before the call so that onResponse can send a new request and have it stay pending.
    pending_.reset();
    if (onResponse) onResponse(response);
    return true;
}

void WechatPayKit::reset() {
    pending_.reset();
    requestAppId_.clear();
}

// ---------------------------------------------------------------- drivers

std::string AlipayDriver::resultUrl(const std::string& resultStatus, const std::string& memo) {
    // Uses the scheme of the last payment so that the kit accepts the URL; the fixed one serves
    // when no payment was made in this process.
    std::string scheme = AlipaySDK::defaultService().fromScheme();
    if (scheme.empty()) scheme = "alipayzelvo";
    const Json result = {{"resultStatus", resultStatus}, {"memo", memo}, {"result", ""}};
    // The whole JSON text travels as one encoded query value, so its own quotes and separators
    // survive decoding.
    return scheme + "://safepay/?" + net::encodePairs({{"result", result.dump()}});
}

bool AlipayDriver::deliver(const std::string& resultStatus, const std::string& memo) {
    return Application::shared().deliverOpenURL(resultUrl(resultStatus, memo), kSourceApp);
}

std::string WechatPayDriver::resultUrl(int errCode, const std::string& errStr) {
    std::string appId = WechatPayKit::shared().requestAppId();
    // Falls back to the registered id when no request has been sent; the kit itself refuses such
    // an answer, since its requestAppId_ is empty.
    if (appId.empty()) appId = signin::WechatKit::shared().appId();
    return appId + "://pay/?" + net::encodePairs({{"ret", std::to_string(errCode)}, {"errStr", errStr}});
}

bool WechatPayDriver::deliver(int errCode, const std::string& errStr) {
    return Application::shared().deliverOpenURL(resultUrl(errCode, errStr), kSourceApp);
}

}  // namespace platform::payment
