#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/text_input.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;
class UserModel;
namespace platform {
class UserDefaults;
struct Notification;
}  // namespace platform
namespace platform::ui {
class ImageView;
class Window;
}  // namespace platform::ui

// The phone sign-in screen of the simplified-Chinese edition (opened through
// the localised class name "vc.login"). The user signs in with a phone number
// and a password, or leaves for registration, the password reset, QQ sign-in
// (a web page) or WeChat sign-in; with a stored account and password digest
// the screen signs in by itself when it loads. Every answer then runs the
// after-sign-in sequence: the session is stored (identity first, then the
// signed-in flags), the push token is reported and the screen leaves.
// Main thread.
class ZVLoginViewController : public ZVBaseViewController, public platform::ui::TextFieldDelegate {
public:
    // Labels of the request numbers (see ZVRequestTickets).
    enum Request : int { kSocialLogin = 1, kPhoneLogin = 2, kReportLocation = 3, kPushToken = 4, kUserInfo = 6 };

    ZVLoginViewController();
    ~ZVLoginViewController() override;

    // ---- set by openers (also by name, through the screen factory)
    std::int64_t openType = 0;  // 1: opened from the phone-already-registered screen
    bool pushInfo() const { return pushInfo_; }
    void setPushInfo(bool value);
    // Held weakly: the window holds this screen while it is the root.
    std::weak_ptr<platform::ui::Window> appWindow;
    bool isRequestLogin = false;
    bool isMeqqOpen = false;
    bool isHiddenNotLogin = false;

    // ---- views (built from the screen's interface description)
    std::weak_ptr<platform::ui::TextField> userPhone, userPasswd;
    std::weak_ptr<platform::ui::View> phoneView, passwordView, numberLoginBackView, wechatLoginBackView,
        qqLoginBackView, separateLine, registerBackView;
    std::weak_ptr<platform::ui::Button> loginBtn, forgetPwdBtn, registerNoBtn, goBackBtn;
    std::weak_ptr<platform::ui::ImageView> logoIV;
    std::weak_ptr<platform::ui::Label> wxLoginTitleLabel, qqLoginTitleLabel;

    // ---- state read by tests and the sequence
    const std::string& userPassword() const { return userPassword_; }
    bool isWXOk = false, isQQOk = false;
    const std::shared_ptr<MSBaseResult>& loginWebQQResult() const { return loginWebQQResult_; }

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- actions
    void loginClick();
    void registerClick();
    void forgetPasswordClick();
    void qqLoginClick();
    void wxLoginClick();
    void changeLang();
    void goBack() override;
    void backgroundDown();

    // ---- text field delegate
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

    // ---- own operations
    void useLogin(const std::string& account, const std::string& digest);
    void checkLoginWay();
    void adaptView();

    // ---- after-sign-in sequence
    void msLoginFinished(const std::shared_ptr<MSBaseResult>& result);
    void thirdConnectRequestFinished(const std::shared_ptr<MSBaseResult>& result);
    void handleThirdLoginResult(const std::shared_ptr<MSBaseResult>& result);
    void qqWebLoginFinished(const std::shared_ptr<MSBaseResult>& result);
    void msRequestFinished(const std::shared_ptr<MSBaseResult>& result);
    void msPushIndexIosFinished(const std::shared_ptr<MSBaseResult>& result);
    void msReportLocationFinished(const std::shared_ptr<MSBaseResult>& result);
    void userInfo();
    void reportLocation();
    void saveBasicDic();
    void gotoMainView();

    // The request numbers this screen has issued (tests read them).
    ZVRequestTickets& tickets() { return tickets_; }

private:
    void showFailure(const std::shared_ptr<MSBaseResult>& result);
    void leaveScreen();
    void sendPushToken(const std::string& token);

    bool pushInfo_ = false;
    std::string userPassword_;
    std::shared_ptr<UserModel> userModel_;
    std::shared_ptr<MSBaseResult> loginWebQQResult_;
    bool qqWebPageOpen_ = false;
    bool isLayout_ = false;
    bool isFirstAppear_ = false;
    ZVRequestTickets tickets_;
};
