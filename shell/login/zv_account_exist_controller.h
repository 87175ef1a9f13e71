#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;

// The page for a phone number that already has an account: in registration
// the user goes back to sign in (openType 0), when binding from the
// phone-check prompt signs in with the number (1), when binding from the
// account binding screen gets a code to merge the accounts (2). Main thread.
class ZVAccountExistController : public ZVBaseViewController {
public:
    enum Request : int { kSendCode = 1 };

    ZVAccountExistController();
    ~ZVAccountExistController() override;

    std::int64_t openType = 0;
    std::int64_t existUserID = 0;  // 0: not known
    const std::string& phoneNum() const { return phoneNum_; }

    std::weak_ptr<platform::ui::Label> userPhoneLabel, titleLabel, alreadyRegisterTipLabel;
    std::weak_ptr<platform::ui::Button> loginBtn;

    void viewDidLoad() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void loginAccountClick();
    void sendPhoneVerifyCode();
    void goBack() override;
    void msSendPhoneVerifyCodeFinished(const std::shared_ptr<MSBaseResult>& result);

private:
    std::string phoneNum_;
    ZVRequestTickets tickets_;
};
