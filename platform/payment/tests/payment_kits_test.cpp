// The payment kits as the payment apps answer them: results reach the
// waiting payment, a late Alipay result the standby callback, and answers
// for another app id or without WeChat go nowhere.
#include <gtest/gtest.h>

#include "platform/payment/payment_kits.h"
#include "platform/runtime/application.h"
#include "platform/signin/wechat_kit.h"
#include "platform/testing/device_test.h"

namespace {

using namespace platform::payment;

class PaymentKitsTest : public platform::testing::DeviceTest {
protected:
    void TearDown() override {
        AlipaySDK::defaultService().reset();
        WechatPayKit::shared().reset();
        platform::signin::WechatKit::shared().reset();
        DeviceTest::TearDown();
    }
};

TEST_F(PaymentKitsTest, AlipayResultsReachTheWaitingPaymentOrTheStandbyCallback) {
    auto& kit = AlipaySDK::defaultService();
    std::vector<Json> waiting, standby;
    auto keepStandby = [&](const Json& r) { standby.push_back(r); };
    kit.payOrder("out_trade_no=\"Z1\"", "alipayzelvo", [&](const Json& r) { waiting.push_back(r); });
    EXPECT_EQ(kit.pendingOrder(), "out_trade_no=\"Z1\"");
    EXPECT_FALSE(kit.processOrderWithPaymentResult("otherapp://safepay/?result=%7B%7D", keepStandby));
    EXPECT_TRUE(kit.processOrderWithPaymentResult(AlipayDriver::resultUrl("6001", "cancelled"), keepStandby));
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0]["resultStatus"], "6001");
    EXPECT_FALSE(kit.pendingOrder());
    // A result after the payment was answered (or after a restart) is the standby's;
    // one that cannot be read counts as failed.
    EXPECT_TRUE(kit.processOrderWithPaymentResult("alipayzelvo://safepay/?result=not-json", keepStandby));
    ASSERT_EQ(standby.size(), 1u);
    EXPECT_EQ(standby[0]["resultStatus"], "4000");
    EXPECT_EQ(waiting.size(), 1u);
}

TEST_F(PaymentKitsTest, WechatPayNeedsWechatAndAnswersOnlyForTheRequestsAppId) {
    auto& wechat = platform::signin::WechatKit::shared();
    auto& kit = WechatPayKit::shared();
    WechatPayRequest req{"1230000109", "wxZ1", "Sign=WXPay", "n1", 1700000000, "s1"};
    wechat.registerApp("wx0000000000000001");
    EXPECT_FALSE(kit.sendPayRequest(req));  // WeChat is not installed
    platform::Application::shared().installApp("weixin");
    ASSERT_TRUE(kit.sendPayRequest(req));
    const auto& opened = platform::Application::shared().openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().rfind("weixin://app/wx0000000000000001/pay/?", 0), 0u);
    EXPECT_NE(opened.back().find("prepayId=wxZ1"), std::string::npos);

    std::vector<WechatPayResponse> answers;
    auto keep = [&](const WechatPayResponse& r) { answers.push_back(r); };
    EXPECT_FALSE(kit.handleOpenURL("wx0000000000000002://pay/?ret=0", keep));
    EXPECT_TRUE(kit.handleOpenURL(WechatPayDriver::resultUrl(-2, "cancelled"), keep));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].errCode, WechatPayResponse::UserCancel);
    EXPECT_EQ(answers[0].errStr, "cancelled");
    EXPECT_FALSE(kit.pendingRequest());
    // The same answer delivered again is taken and changes nothing.
    EXPECT_TRUE(kit.handleOpenURL(WechatPayDriver::resultUrl(0), keep));
    EXPECT_EQ(answers.size(), 1u);
    ASSERT_TRUE(kit.sendPayRequest(req));
    EXPECT_TRUE(kit.handleOpenURL("wx0000000000000001://pay/?ret=x", keep));
    EXPECT_EQ(answers.back().errCode, WechatPayResponse::Common);
}

}  // namespace
