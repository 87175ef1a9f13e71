#pragma once
// The WeChat payment state read outside any screen: whether the app waits
// for a return from WeChat pay (the delegate reads and clears it when the
// app becomes active and then posts "wweixin_pay_back"), the order number of
// the current WeChat payment, and the page to show after a confirmed
// payment (may be empty). Orders are made and signed by the app's server
// (ZVPayTool); the client keeps no keys. Main thread.
#include <string>

inline constexpr const char* kWeixinPayBackNotification = "wweixin_pay_back";
inline constexpr const char* kWeixinPayBackKey = "wweixin_pay_back";
inline constexpr const char* kPaySuccessCbNotification = "paySuccessCb";

class ZVWXPayClient {
public:
    static ZVWXPayClient& shareInstance();
    ZVWXPayClient(const ZVWXPayClient&) = delete;
    ZVWXPayClient& operator=(const ZVWXPayClient&) = delete;

    bool isWXPayBack = false;
    std::string outTradNo;
    std::string paySuccessUrlStr;

    void setIsWXPayBack(bool value) { isWXPayBack = value; }
    static void resetForTesting();

private:
    ZVWXPayClient() = default;
};
