#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/json_fwd.h"

// The payment kits. Both hand a server-signed order to the payment app and
// learn the outcome when that app opens the app again; neither decides on
// its own whether money moved (the app's server does). Main thread.
namespace platform::payment {

// The Alipay kit. payOrder opens the Alipay app with the signed order text;
// Alipay answers by opening "<fromScheme>://safepay/?result=<JSON>", which
// the app hands to processOrderWithPaymentResult. The result dictionary
// carries "resultStatus" (text; "9000" paid, "6001" cancelled, "4000" failed)
// and "memo". A result that comes while no payment of this process waits
// (the app was restarted in between) goes to the standby callback.
class AlipaySDK {
public:
    using Callback = std::function<void(const Json& resultDic)>;
    static constexpr const char* kAppScheme = "alipay";

    static AlipaySDK& defaultService();

    void payOrder(const std::string& orderString, const std::string& fromScheme, Callback callback);
    // True when the URL is a payment result for `fromScheme` of the pending
    // (or an earlier) payment.
    bool processOrderWithPaymentResult(const std::string& url, const Callback& standby);

    std::optional<std::string> pendingOrder() const { return order_; }
    const std::string& fromScheme() const { return scheme_; }
    void reset();

private:
    std::optional<std::string> order_;
    std::string scheme_;
    Callback callback_;
};

// A WeChat pay request, as the app's server signed it.
struct WechatPayRequest {
    std::string partnerId;
    std::string prepayId;
    std::string package;
    std::string nonceStr;
    std::uint32_t timeStamp = 0;
    std::string sign;
};

struct WechatPayResponse {
    enum ErrCode { Ok = 0, Common = -1, UserCancel = -2 };
    int errCode = Common;
    std::string errStr;
};

// WeChat pay, under the app id registered with the WeChat kit. A request
// leaves as "weixin://app/<app id>/pay/?partnerId=..&prepayId=.."; WeChat
// answers with "<app id>://pay/?ret=<errCode>&errStr=..".
class WechatPayKit {
public:
    static WechatPayKit& shared();

    // False (nothing leaves the app) without an app id or without WeChat.
    bool sendPayRequest(const WechatPayRequest& request);
    std::optional<WechatPayRequest> pendingRequest() const { return pending_; }
    const std::string& requestAppId() const { return requestAppId_; }
    // True when the URL is a pay answer for the app id of the request sent.
    bool handleOpenURL(const std::string& url, const std::function<void(const WechatPayResponse&)>& onResponse);
    void reset();

private:
    std::optional<WechatPayRequest> pending_;
    std::string requestAppId_;
};

// Test drivers: the Alipay and WeChat apps answering a payment.
class AlipayDriver {
public:
    static constexpr const char* kSourceApp = "com.alipay.iphoneclient";
    static std::string resultUrl(const std::string& resultStatus, const std::string& memo = "");
    // Opens the result into the app (the application delegate's openURL).
    static bool deliver(const std::string& resultStatus, const std::string& memo = "");
};

class WechatPayDriver {
public:
    static constexpr const char* kSourceApp = "com.tencent.xin";
    static std::string resultUrl(int errCode, const std::string& errStr = "");
    static bool deliver(int errCode, const std::string& errStr = "");
};

}  // namespace platform::payment
