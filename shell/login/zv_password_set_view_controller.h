#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;

// The password screen: registration with a password and an optional
// inviter id (signs the new account in and opens the basic profile), or the
// reset of a forgotten password (openType 3), which leads back to sign-in.
// Passwords go out and are stored only as their MD5 digest. Main thread.
class ZVPasswordSetViewController : public ZVBaseViewController {
public:
    enum Request : int { kRegister = 1, kReset = 1 };

    ZVPasswordSetViewController();
    ~ZVPasswordSetViewController() override;

    std::int64_t openType = 0;
    const std::shared_ptr<platform::ui::AlertView>& changePasswordSuceess() const { return changePasswordSuceess_; }

    std::weak_ptr<platform::ui::TextField> passwordTF, confirmPasswordTF;
    std::weak_ptr<platform::ui::View> passwordBackView, rewritePassWordBackView;
    std::weak_ptr<platform::ui::Button> completeBtn;
    std::weak_ptr<platform::ui::Label> pwdTipLabel, mTitleLabel;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void setPswdBtnClicked();
    void goBack() override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;
    void msRegisterFinished(const std::shared_ptr<MSBaseResult>& result);
    void msChangePasswordFinished(const std::shared_ptr<MSBaseResult>& result);

private:
    std::string digest() const;
    // A reset left before its new password went out: the session its
    // checked code gave the account is nobody's now, so it ends on the
    // server too.
    void endLeftReset();
    std::string pPhone_;
    std::shared_ptr<platform::ui::AlertView> changePasswordSuceess_;
    ZVRequestTickets tickets_;
};
