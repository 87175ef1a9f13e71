/*
 * Carries one payment from the page's query to a verdict for the delegator. requestOrder clears
 * the previous payment's state and asks for an order, orderFinished sends the answer to the Alipay
 * or the WeChat step by its mid, and a paid answer from either app goes through confirmPaid to
 * checkFinished. The server's answers arrive as notifications, so subscribe runs before each
 * request. orderId_ holds the order still to be settled and checkUUID_ names the one check whose
 * answer counts; confirmPaid relies on the first, checkFinished on the second.
 */
#include "shell/pay/zv_pay_tool.h"

#include <cstdlib>

#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_pay_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/payment/payment_kits.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/wechat_kit.h"
#include "shell/pay/zv_wx_pay_client.h"

namespace answer = platform::answer;

namespace {

constexpr const char* kPayGetOrderNotification = "NTF_HTTP_GET_ORDER";
constexpr const char* kPayCheckNotification = "NTF_HTTP_CHECK_PAY_INFO";

// A missing key and a value that cannot be percent-decoded both become JSON null, so the order
// form gets null rather than a half-decoded text.
Json payToolText(const ZVPayTool::PayQuery& query, const char* key, bool decode) {
    auto it = query.find(key);
    if (it == query.end()) return nullptr;
    if (!decode) return it->second;
    auto decoded = platform::crypto::percentDecode(it->second);
    return decoded ? Json(*decoded) : Json(nullptr);
}

// "9000" as text or as a number.
bool payToolAlipayPaid(const Json& result) {
    auto it = result.find("resultStatus");
    if (it == result.end()) return false;
    if (it->is_number_integer()) return it->get<std::int64_t>() == 9000;
    if (it->is_string()) return it->get<std::string>() == "9000";
    return false;
}

}  // namespace

ZVPayTool& ZVPayTool::sharePayTool() {
    static ZVPayTool tool;
    return tool;
}

ZVPayTool::ZVPayTool() { subscribe(); }

// Renewed at every payment: the answers must reach the tool even after the
// notification centre was emptied (as the test fixtures do).
void ZVPayTool::subscribe() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The address of observer_ identifies both registrations. Removing them first keeps one of
    // each however often this runs; with two, a single order answer would start the payment twice.
    center.removeObserver(&observer_);
    center.addObserver(&observer_, kPayGetOrderNotification, [this](const platform::Notification& n) {
        if (auto r = n.objectAs<MSBaseResult>()) orderFinished(*r);
    });
    center.addObserver(&observer_, kPayCheckNotification, [this](const platform::Notification& n) {
        if (auto r = n.objectAs<MSBaseResult>()) checkFinished(*r);
    });
}

void ZVPayTool::resetForTesting() {
    auto& tool = sharePayTool();
    tool.delegator_.reset();
    tool.orderId_.reset();
    tool.checkUUID_.clear();
}

void ZVPayTool::alipayWithPayDic(const PayQuery& query) {
    requestOrder(kAlipayMid, payToolText(query, "money", true), payToolText(query, "pay_source", true),
                 payToolText(query, "order_id", true));
}

void ZVPayTool::wxpayWithPayDic(const PayQuery& query) {
    // The arguments are reordered to requestOrder's money, pay source, pay id, hence arg2, arg0,
    // arg1.
    requestOrder(kWechatMid, payToolText(query, "arg2", false), payToolText(query, "arg0", false),
                 payToolText(query, "arg1", false));
}

void ZVPayTool::requestOrder(std::int64_t mid, const Json& money, const Json& paySource, const Json& payId) {
    subscribe();
    // The earlier payment is forgotten before the new request: its check, if still running, no
    // longer matches in checkFinished, and a late paid answer finds no order in confirmPaid.
    orderId_.reset();
    checkUUID_.clear();
    const Json form =
        ZVDataSolver::getOrderIDWithUserID(UserModel::shareUserModel()->userID, nullptr, money,
                                           mid == kAlipayMid ? "1" : "2", paySource, payId, "auto_pay", true, true);
    ZVUserInstance::payMgr()->getOrderOfMid(mid, form);
}

void ZVPayTool::orderFinished(const MSBaseResult& result) {
    // The mid chosen in requestOrder comes back with the answer and selects the payment app;
    // answers with other numbers are left alone.
    if (result.mid != kAlipayMid && result.mid != kWechatMid) return;
    if (!result.success || !result.data.is_object()) {
        reportFailed();
        return;
    }
    if (result.mid == kAlipayMid) alipayWithOrderDic(result.data);
    else wxpayWithOrderDic(result.data);
}

void ZVPayTool::alipayWithOrderDic(const Json& order) {
    const std::string orderUrl = answer::textOrNumber(order, "order_url").value_or("");
    const std::string orderId = answer::textOrNumber(order, "order_id").value_or("");
    // Without the signed order, or without the number to confirm it by,
    // nothing can be paid: say so at once rather than leave the page waiting.
    if (orderUrl.empty() || orderId.empty()) {
        MSLog::logW("the payment order cannot be paid (no order_url or order_id)");
        reportFailed();
        return;
    }
    // Set before payOrder, because the callback leads to confirmPaid, which ignores a paid answer
    // when no order is stored.
    orderId_ = orderId;
    platform::payment::AlipaySDK::defaultService().payOrder(orderUrl, kAlipayScheme, [](const Json& result) {
        MSLog::logI("reslut = %@", answer::textOrNumber(result, "resultStatus").value_or(""));
        ZVPayTool::sharePayTool().handleWithCallBackDic(result);
    });
}

void ZVPayTool::handleWithCallBackDic(const Json& result) {
    if (payToolAlipayPaid(result)) {
        MSLog::logI("支付宝支付成功");
        confirmPaid();
    } else {
        reportFailed();
    }
}

void ZVPayTool::wxpayWithOrderDic(const Json& order) {
    const std::string orderId = answer::textOrNumber(order, "order_id").value_or("");
    // prepay_json is JSON written as text inside the order, so it is parsed a second time; a
    // missing or malformed one fails the object test below.
    Json prepay = platform::parseJson(answer::textOrNumber(order, "prepay_json").value_or(""));
    if (orderId.empty() || !prepay.is_object()) {
        MSLog::logW("the WeChat payment order cannot be paid (no order_id or prepay_json)");
        reportFailed();
        return;
    }
    auto& wechat = platform::signin::WechatKit::shared();
    // Payment registers its own app id from the settings; the current one is kept so that it can
    // be registered again if the request cannot be sent.
    const std::string mainAppId = wechat.appId();
    wechat.registerApp(platform::Settings::shared().text(kPayAppIdSetting));
    platform::payment::WechatPayRequest req;
    req.partnerId = answer::textOrNumber(prepay, "partnerid").value_or("");
    req.prepayId = answer::textOrNumber(prepay, "prepayid").value_or("");
    req.nonceStr = answer::textOrNumber(prepay, "noncestr").value_or("");
    // Read as decimal: "1767225600" becomes 1767225600, while a missing or non-numeric timestamp
    // becomes 0.
    req.timeStamp = static_cast<std::uint32_t>(
        std::strtoul(answer::textOrNumber(prepay, "timestamp").value_or("").c_str(), nullptr, 10));
    req.package = answer::textOrNumber(prepay, "package").value_or("");
    req.sign = answer::textOrNumber(prepay, "sign").value_or("");
    // The order number and the callback type are stored before sending, so they are in place
    // whenever WeChat answers.
    orderId_ = orderId;
    ZVWXPayClient::shareInstance().outTradNo = orderId;
    platform::UserDefaults::standard().setString(kCallbackTypeKey, "wx_pay");
    if (!platform::payment::WechatPayKit::shared().sendPayRequest(req)) {
        // WeChat is not there: nothing left the app.
        platform::UserDefaults::standard().remove(kCallbackTypeKey);
        wechat.registerApp(mainAppId);
        reportFailed();
    }
}

void ZVPayTool::wxpaySucceed() { confirmPaid(); }
void ZVPayTool::wxpayFailed() {
    // During a check both values are set, and checkFinished clears both, so a failure repeated
    // after settlement is logged and not reported again.
    if (!orderId_ && checkUUID_.empty()) {
        MSLOG_INFO("a payment answer without an order waiting was ignored");
        return;
    }
    reportFailed();
}

void ZVPayTool::confirmPaid() {
    // The payment app's word is a hint; the server says whether the order is paid.
    if (!orderId_) {
        // No order waits: an answer delivered again after the order was settled.
        MSLOG_INFO("a payment answer without an order waiting was ignored");
        return;
    }
    subscribe();
    // Each check gets a fresh UUID. If the paid answer comes twice before the server replies, the
    // second check replaces the first and only its reply is used.
    checkUUID_ = MSAFHttpKit::generateUUID();
    ZVUserInstance::payMgr()->checkPayInfoOfUUID(
        checkUUID_, ZVDataSolver::checkPayInfoWithUserID(UserModel::shareUserModel()->userID, *orderId_));
}

void ZVPayTool::checkFinished(const MSBaseResult& result) {
    // The empty test matters: with no check running, a result without a UUID would otherwise equal
    // the empty checkUUID_.
    if (checkUUID_.empty() || result.uuid != checkUUID_) return;
    // Cleared before reporting, so the delegator already sees no pending order and a repeated
    // answer finds nothing to settle.
    checkUUID_.clear();
    orderId_.reset();
    if (result.success) reportSucceed();
    else reportFailed();
}

void ZVPayTool::reportSucceed() {
    // The delegator is held weakly; if its screen is gone, the outcome is dropped.
    if (auto d = delegator_.lock()) d->payToolPaySucceed();
}

void ZVPayTool::reportFailed() {
    // Dropping the order makes a paid answer that arrives after the failure end in confirmPaid's
    // early return.
    orderId_.reset();
    if (auto d = delegator_.lock()) d->payToolPayFailed();
}
