#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;
class UserModel;
namespace platform {
struct Notification;
}
namespace platform::ui {
class ActionSheet;
class ImageView;
class ScrollView;
}  // namespace platform::ui

// The account binding screen: which of phone, WeChat and QQ are bound to the
// signed-in account, binding a missing kind (phone through the phone number
// and code screens, WeChat through the account manager, QQ through the
// circle web page), unbinding WeChat or QQ, and sign-in or sign-out. A bind
// that meets another user's account leads to merging the two (the merge web
// page, or the in-app comparison that sends the union itself).
// Main thread.
class ZVBindAccountViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVBindAccountViewController";
    // Labels of the request numbers (see ZVRequestTickets).
    enum Request : int {
        kNewBind = 1,
        kGetBind = 2,
        kUnbindQQ = 3,
        kUnbindWechat = 4,
        kWechatBind = 5,
        kBindInfo = 6,
        kUnionBind = 7,
        kQQBind = 8,
    };
    static constexpr double kUnbindFadeSeconds = 0.2;

    ZVBindAccountViewController();
    ~ZVBindAccountViewController() override;

    // ---- state
    std::shared_ptr<UserModel> userModel;
    std::string phone;
    std::string unbindType;  // "unbind_qq" or "unbind_wx"
    bool isFirstAppear = false;
    std::shared_ptr<MSBaseResult> webQQBindResult, webQQNeedMergeResult;
    std::shared_ptr<platform::ui::AlertView> expiresAlertView, logoutAlert;
    std::shared_ptr<platform::ui::ActionSheet> logoutSheet;
    // ---- merging
    std::shared_ptr<UserModel> userModelB;
    std::vector<std::shared_ptr<UserModel>> bindInfoUserIDArray;
    bool isBMaster = false;
    std::shared_ptr<platform::ui::AlertView> unionDataAlert, bMasterAlert;

    // ---- views
    std::weak_ptr<platform::ui::Label> mTitleLabel, phoneNoTitleLabel, hasBindPhoneLabel, wxNoTitleLabel,
        qqNoTitleLabel, unbindRemindTitleLabel, unbindRemindTipLabel;
    std::weak_ptr<platform::ui::Button> phoneBindBtn, unbindWxBtn, wxBindBtn, unbindQQBtn, qqBindBtn, unbindCancelBtn,
        unbindConfirmBtn, loginBtn, logoutBtn;
    std::weak_ptr<platform::ui::View> shadeView, unbindAlertView;
    // The merge view.
    std::weak_ptr<platform::ui::ScrollView> bindSV;
    std::weak_ptr<platform::ui::View> bindABBackView;
    std::weak_ptr<platform::ui::Label> findYourAccountDataNeedMergeTitleLabel, accALabel, accBLabel, accANickName,
        accBNickName, accASumDistanceLabel, accADayRunCntLabel, accAYinHuaCntLabel, accAMarathonCntLabel,
        accBSumDistanceLabel, accBDayRunCntLabel, accBYinHuaCntLabel, accBMarathonCntLabel;
    std::vector<std::weak_ptr<platform::ui::Label>> mergeTipLabels, accountInfoLabels;
    std::weak_ptr<platform::ui::ImageView> accAHeadIV, accBHeadIV;
    std::weak_ptr<platform::ui::Button> accAMasterBtn, accBMasterBtn, cancelUnionBtn, compareBtn;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- bind state
    void customBindView();
    void getBindWithCache(bool cache);
    void msGetBindFinished(const std::shared_ptr<MSBaseResult>& result);
    bool isAwaitingBindState() const { return tickets_.awaiting(kGetBind); }

    // ---- binding and unbinding
    void phoneBind();
    void bindNewPhone(const platform::Notification& n);
    void msNewBindWithPhoneFinished(const std::shared_ptr<MSBaseResult>& result);
    void wxBind();
    void qqBind();
    void wechatBindFinished(const std::shared_ptr<MSBaseResult>& result);
    void QQBindFinished(const std::shared_ptr<MSBaseResult>& result);
    void webQQBindFinished(const std::shared_ptr<MSBaseResult>& result) { webQQBindResult = result; }
    void webQQBindNeedMergeFinished(const std::shared_ptr<MSBaseResult>& result) { webQQNeedMergeResult = result; }
    void handleWebQQFinishResult();
    void wxUnbind();
    void qqUnbind();
    void unbindCancel();
    void unbindClick();
    void msUnBindQQWxFinished(const std::shared_ptr<MSBaseResult>& result);

    // ---- sign-in and sign-out
    void loginClick();
    void logoutClick();
    void loginOutAlert();
    void gotoMainView();
    // True while the sign-out confirmed here is under way.
    bool isSigningOut() const { return signingOut_; }

    // ---- merging
    void bindExistUserID(const platform::Notification& n);
    void mergeAccount();
    void handleWebQQNeedMergeFinishResult();
    // The merge page's address: https only, every value percent-encoded;
    // none for another scheme.
    static std::optional<std::string> mergePageUrl(const std::string& circleHost, const Json& idA, const Json& idB,
                                                   const std::string& tokenA, const std::string& tokenB);
    void getUserBindInfo();
    void msGetUserBindInfoFinished(const std::shared_ptr<MSBaseResult>& result);
    void showBindABView();
    void accAMasterClick();
    void accBMasterClick();
    void cancelUnion();
    void sendUnion();
    void msUnionBindFinished(const std::shared_ptr<MSBaseResult>& result);
    void unionBindSucceed();
    void reLogin();

    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;
    void showAlertWithTitle(const std::string& title, const std::string& msg);

    // The distance text of a statistics sum in metres ("12.345km").
    static std::string distanceText(const Json& metres);
    // The shared store item of a user's session token; "" when none.
    static std::string tokenOf(const Json& userId);

private:
    // An entry of an answer.
    static Json fieldOf(const Json& data, const char* key);
    void connectBindFinished(const std::shared_ptr<MSBaseResult>& result, int label,
                             const std::weak_ptr<platform::ui::Button>& bindButton);
    void showFailure(const std::shared_ptr<MSBaseResult>& result);
    void openMergePage(const Json& idB, const std::string& tokenB);
    void fadeUnbindAlert(bool show, std::function<void()> finished = {});
    void pushScreen(std::shared_ptr<platform::ui::ViewController> screen);
    ZVRequestTickets tickets_;
    bool signingOut_ = false;
    std::int64_t unionSlaveId_ = 0;
};
