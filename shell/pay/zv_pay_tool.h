#pragma once
// Pays an order that a web page asks for. The page's order data goes to the
// app's server ("/pay/get_order"), which makes and signs the order; the
// order goes to the Alipay kit or to WeChat pay; when the payment app
// reports back paid, the server is asked whether the order is paid
// ("/pay/check_pay_info") and only its yes is reported as paid. Everything
// else (refused order, unusable order, an outcome other than paid, a server
// that does not confirm) is reported as failed. One delegator, the screen
// that started the latest payment. Main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json_fwd.h"

class ZVPayToolDelegate {
public:
    virtual ~ZVPayToolDelegate() = default;
    virtual void payToolPaySucceed() = 0;
    virtual void payToolPayFailed() = 0;
};

class ZVPayTool {
public:
    // Request numbers of the order request.
    static constexpr std::int64_t kAlipayMid = 1;
    static constexpr std::int64_t kWechatMid = 2;
    static constexpr const char* kAlipayScheme = "alipayzelvo";
    static constexpr const char* kPayAppIdSetting = "wechat.pay_app_id";
    static constexpr const char* kCallbackTypeKey = "wx_callback_type";

    static ZVPayTool& sharePayTool();
    ZVPayTool(const ZVPayTool&) = delete;
    ZVPayTool& operator=(const ZVPayTool&) = delete;

    void setDelegator(std::weak_ptr<ZVPayToolDelegate> delegator) { delegator_ = std::move(delegator); }

    // The bridge query (values as written): "order_id", "pay_source",
    // "money", percent-decoded here.
    using PayQuery = std::map<std::string, std::string>;
    void alipayWithPayDic(const PayQuery& query);
    // "arg0" pay source, "arg1" pay id, "arg2" amount, sent as written.
    void wxpayWithPayDic(const PayQuery& query);

    void alipayWithOrderDic(const Json& order);
    void handleWithCallBackDic(const Json& result);
    void wxpayWithOrderDic(const Json& order);
    // The WeChat app's answer, from the delegate.
    void wxpaySucceed();
    void wxpayFailed();

    // The order of the payment in progress (the server's "order_id").
    const std::optional<std::string>& pendingOrderId() const { return orderId_; }

    static void resetForTesting();

private:
    ZVPayTool();
    void subscribe();
    void requestOrder(std::int64_t mid, const Json& money, const Json& paySource, const Json& payId);
    void orderFinished(const class MSBaseResult& result);
    void confirmPaid();
    void checkFinished(const class MSBaseResult& result);
    void reportSucceed();
    void reportFailed();

    std::weak_ptr<ZVPayToolDelegate> delegator_;
    std::optional<std::string> orderId_;
    std::string checkUUID_;
    char observer_ = 0;
};
