#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;

// The phone number screen: the first step of registration (openType 0),
// binding a phone from the phone-check prompt (1) or from the account
// binding screen (2), and the password reset (3). It asks the server whether
// the number has an account, then sends the SMS code and opens the code
// screen, or opens the phone-already-registered screen. Main thread.
class ZVRegisterViewController : public ZVBaseViewController {
public:
    enum Request : int { kRegisterQuery = 1, kSendCode = 2 };

    ZVRegisterViewController();
    ~ZVRegisterViewController() override;

    std::int64_t openType = 0;
    bool isUserExist() const { return isUserExist_; }

    std::weak_ptr<platform::ui::TextField> userPhone;
    std::weak_ptr<platform::ui::Label> labelTitle, areaCodeLabel, protocolAgreeTipLabel, protocolTitleLabel;
    std::weak_ptr<platform::ui::Button> btnNext;
    std::weak_ptr<platform::ui::View> agreementBackView, phoneBackView;

    void viewDidLoad() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void registerPhoneClicked();
    static bool isMobileNumber(const std::string& text);
    void sendPhoneVerifyCode();
    void agreementClick();
    void goBack() override;

    void msGetPhoneRegisterFinished(const std::shared_ptr<MSBaseResult>& result);
    void msSendPhoneVerifyCodeFinished(const std::shared_ptr<MSBaseResult>& result);
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

private:
    std::string phoneText() const;
    bool isUserExist_ = false;
    std::shared_ptr<platform::ui::AlertView> confirmAlert_;
    ZVRequestTickets tickets_;
};
