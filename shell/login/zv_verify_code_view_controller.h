#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;

// The verification code screen: the user types the SMS code, the server
// checks it, and the flow goes on to the password screen (register, reset),
// the phone change (bind from the phone-check prompt) or back to the account
// binding screen. A resend is allowed at most once per 30 seconds. Main thread.
class ZVVerifyCodeViewController : public ZVBaseViewController, public platform::ui::ActionSheetDelegate {
public:
    enum Request : int { kCheckCode = 1, kModifyPhone = 1, kResend = 3 };
    static constexpr std::int64_t kRetryDuration = 30;

    ZVVerifyCodeViewController();
    ~ZVVerifyCodeViewController() override;

    std::int64_t openType = 0;
    bool isUserExist = false;
    std::int64_t existUserID = 0;  // 0: not known
    const std::string& phoneNum() const { return phoneNum_; }

    // Seconds counted since the last resend, up to the duration. The count
    // is taken from the clock, so it goes on while the screen is covered
    // and a resend is always allowed again 30 seconds after the last one.
    std::int64_t retrySendPhoneVerifyCodeCurrentTime() const;
    const std::shared_ptr<platform::ui::AlertView>& passwordAlertView() const { return passwordAlertView_; }

    std::weak_ptr<platform::ui::Label> phoneShow, mTitleLabel, hasSendCodeTipLabel;
    std::weak_ptr<platform::ui::TextField> verifyCodeTF;
    std::weak_ptr<platform::ui::Button> notReceiveCodeBtn, sendVerifyCodeBtn;
    std::weak_ptr<platform::ui::View> verifyCodeInputBackView;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void sendVerifyCodeClicked();
    void retrySendPhoneVerifyCode();
    void goBack() override;
    void actionSheetDidDismiss(platform::ui::ActionSheet& sheet, int index) override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    void msSendPhoneVerifyCodeFinished(const std::shared_ptr<MSBaseResult>& result);
    void msCheckPhoneVerifyCodeFinished(const std::shared_ptr<MSBaseResult>& result);
    void msModifyPhoneInfoFinished(const std::shared_ptr<MSBaseResult>& result);

private:
    std::string phoneNum_;
    std::optional<double> lastResendAt_;
    std::shared_ptr<platform::ui::AlertView> passwordAlertView_;
    std::shared_ptr<platform::ui::ActionSheet> resendSheet_;
    ZVRequestTickets checkTickets_, phoneTickets_, resendTickets_;
};
