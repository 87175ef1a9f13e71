/*
 * Keeps the one shared WeChat payment state, built on first use and emptied by resetForTesting.
 */
#include "shell/pay/zv_wx_pay_client.h"

ZVWXPayClient& ZVWXPayClient::shareInstance() {
    static ZVWXPayClient client;
    return client;
}

void ZVWXPayClient::resetForTesting() {
    auto& c = shareInstance();
    c.isWXPayBack = false;
    c.outTradNo.clear();
    c.paySuccessUrlStr.clear();
}
