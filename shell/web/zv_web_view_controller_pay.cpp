// Payments from pages: the pay tool pays the page's order; the page moves to
// its return address after a payment the server confirmed, or the
// payment-failed panel shows. After a WeChat payment the return from WeChat
// can also ask the server about the order and move the page to the
// payment's success page.
#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_pay_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/net/url.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "shell/pay/zv_wx_pay_client.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;

void ZVWebViewController::startPay(bool wechat, const ZVUrlQuery& query) {
    auto& tool = ZVPayTool::sharePayTool();
    tool.setDelegator(std::weak_ptr<ZVPayToolDelegate>(sharedAs<ZVWebViewController>()));
    if (wechat) {
        MSLOG_INFO("WeChat pay from the page");
        tool.wxpayWithPayDic(query);
    } else {
        MSLOG_INFO("Alipay from the page");
        tool.alipayWithPayDic(query);
    }
}

void ZVWebViewController::payToolPaySucceed() {
    endLoadingAnimation();
    isInternalOpenUrl = true;
    // A missing or unusable return address loads nothing; the message still shows.
    if (payReUrl && platform::net::parseUrl(*payReUrl)) loadPlain(*payReUrl);
    showShortMsg(MSLocalizedString("pay.success.text"));
}

void ZVWebViewController::payToolPayFailed() {
    endLoadingAnimation();
    payFailView->layer().cornerRadius = 4;
    payFailView->setClipsToBounds(true);
    payFailBtn->layer().cornerRadius = 4;
    ui::animate(kPayFailFadeSeconds, [v = payFailBackView] { v->setAlpha(1); });
}

void ZVWebViewController::payFailBtnClick() {
    ui::animate(kPayFailFadeSeconds, [v = payFailBackView] { v->setAlpha(0); });
}

void ZVWebViewController::checkPayInfo() {
    if (!requestPay) return;
    requestPay = false;
    auto& defaults = platform::UserDefaults::standard();
    isWeiXinPayBack = defaults.boolForKey(kWeixinPayBackKey);
    if (!isWeiXinPayBack) return;
    defaults.setBool(kWeixinPayBackKey, false);
    if (checkPayInfoUUID.empty()) checkPayInfoUUID = MSAFHttpKit::generateUUID();
    startLoadingAnimation();
    ZVUserInstance::payMgr()->checkPayInfoOfUUID(
        checkPayInfoUUID,
        ZVDataSolver::checkPayInfoWithUserID(ZVWebViewHelper::pageUserId(), ZVWXPayClient::shareInstance().outTradNo));
}

void ZVWebViewController::checkPayInfoFinished(const MSBaseResult& result) {
    if (checkPayInfoUUID.empty() || result.uuid != checkPayInfoUUID) return;
    endLoadingAnimation();
    if (result.success) {
        bPayCb = true;
        platform::NotificationCenter::defaultCenter().post(kPaySuccessCbNotification);
        return;
    }
    payCheckFailAlert = ui::AlertView::make(MSLocalizedString("pay.fail.title"), MSLocalizedString("pay.fail.msg"),
                                            std::weak_ptr<ui::AlertViewDelegate>(sharedAs<ZVWebViewController>()),
                                            MSLocalizedString("ZVWebViewController.payFailBtn.title"));
    payCheckFailAlert->show();
}

void ZVWebViewController::paySuccessCb() {
    if (!bPayCb) return;
    const std::string& page = ZVWXPayClient::shareInstance().paySuccessUrlStr;
    if (!page.empty()) {
        isInternalOpenUrl = true;
        loadPlain(page);
    } else {
        goBack();
    }
}
