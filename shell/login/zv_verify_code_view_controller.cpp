/*
 * Checks the typed code with the server and then sends each flow its own way by openType.
 * viewDidLoad copies the number from the shared store into phoneNum_, which the check and the
 * resends use, so it must run before them. Requests go out with a ticket from one of three sets,
 * and their answers come back as notifications to the three Finished handlers. A good check leads
 * to a phone change and a closing alert (1), a return to the binding screen with a notification
 * (2), or the password screen. Resends run beside this and are limited by lastResendAt_.
 */
#include "shell/login/zv_verify_code_view_controller.h"

#include <algorithm>
#include <cmath>

#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/text_input.h"
#include "shell/login/zv_login_flow.h"

namespace ui = platform::ui;
using platform::NotificationCenter;

// The names of the three properties must match what callers pass to the screen factory. The phone
// number screen passes openType and isUserExist but not existUserID, which then stays 0.
ZVVerifyCodeViewController::ZVVerifyCodeViewController() {
    setClassName(ZVLoginFlow::kVerifyCodeClass);
    showModel = kShowNone;
    bindProperty("openType", openType);
    bindProperty("isUserExist", isUserExist);
    bindProperty("existUserID", existUserID);
    bindOutlet("phoneShow", phoneShow);
    bindOutlet("verifyCodeTF", verifyCodeTF);
    bindOutlet("mTitleLabel", mTitleLabel);
    bindOutlet("hasSendCodeTipLabel", hasSendCodeTipLabel);
    bindOutlet("notReceiveCodeBtn", notReceiveCodeBtn);
    bindOutlet("verifyCodeInputBackView", verifyCodeInputBackView);
    bindOutlet("sendVerifyCodeBtn", sendVerifyCodeBtn);
    bindAction("sendVerifyCodeClicked:", [this](ui::Responder*) { sendVerifyCodeClicked(); });
    bindAction("retrySendPhoneVerifyCode:", [this](ui::Responder*) { retrySendPhoneVerifyCode(); });
    bindAction("goBack:", [this](ui::Responder*) { goBack(); });
    bindAction("textFiledReturnEditing:", [](ui::Responder* s) {
        if (s) s->resignFirstResponder();
    });
    bindAction("backgroundDown:", [this](ui::Responder*) {
        if (auto f = verifyCodeTF.lock()) f->resignFirstResponder();
    });
}

// Ends the observations made in msBindHttpNotifycation, so that no late answer reaches a destroyed
// screen.
ZVVerifyCodeViewController::~ZVVerifyCodeViewController() {
    NotificationCenter::defaultCenter().removeObserver(observerOwner());
}

void ZVVerifyCodeViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto f = verifyCodeTF.lock()) {
        f->placeholder = MSLocalizedString("ZVVerifyCodeViewController.verifyCodeTF.placeholder");
        f->placeholderColor = platform::Color::rgb(0.6, 0.6, 0.6, 1);
        f->keyboardType = ui::KeyboardType::NumberPad;
    }
    if (auto l = mTitleLabel.lock()) l->setText(MSLocalizedString("ZVVerifyCodeViewController.mTitleLabel.text"));
    if (auto l = hasSendCodeTipLabel.lock())
        l->setText(MSLocalizedString("ZVVerifyCodeViewController.hasSendCodeTipLabel.text"));
    if (auto b = notReceiveCodeBtn.lock())
        b->setTitle(MSLocalizedString("ZVVerifyCodeViewController.notReceiveCodeBtn.title"));
}

void ZVVerifyCodeViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    Json stored = ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
    // A missing or non-string value becomes "", and the screen still loads.
    phoneNum_ = stored.is_string() ? stored.get<std::string>() : "";
    // The grouped form is for display, while phoneNum_ stays as stored because it goes into the
    // requests.
    if (auto l = phoneShow.lock()) l->setText(ZVLoginFlow::groupedPhone(phoneNum_));
    if (auto box = verifyCodeInputBackView.lock()) {
        box->layer().masksToBounds = true;
        box->layer().cornerRadius = 4;
        box->layer().borderWidth = 1;
        box->layer().borderColor = platform::Color::white(1, 0.3);
    }
    if (auto b = sendVerifyCodeBtn.lock()) {
        b->layer().cornerRadius = 4;
        // Flows other than 1 and 2 keep the title the button already has.
        if (openType == 1) b->setTitle(MSLocalizedString("common.user.finishCheck.text"));
        else if (openType == 2) b->setTitle(MSLocalizedString("common.user.finishBind.text"));
    }
    // Built once here and shown after the phone change has succeeded. msModifyPhoneInfoFinished
    // uses it without a null check, so it has to exist before that request can be made.
    passwordAlertView_ = ui::AlertView::make("", MSLocalizedString("common.user.finishPhoneBindTip.msg"),
                                             weakAs<ui::AlertViewDelegate>(), MSLocalizedString("common.confirm"));
}

void ZVVerifyCodeViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    ZVScreenHooks::sendEvent("phoneCode");
}

void ZVVerifyCodeViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_SEND_PHONE_VERIFY_CODE", &ZVVerifyCodeViewController::msSendPhoneVerifyCodeFinished);
    observeResult("NTF_HTTP_CHECK_PHONE_VERIFY_CODE", &ZVVerifyCodeViewController::msCheckPhoneVerifyCodeFinished);
    observeResult("NTF_HTTP_MODIFY_PHONE_INFO", &ZVVerifyCodeViewController::msModifyPhoneInfoFinished);
}

// Examples: 12.7 seconds after a resend this returns 12, after 29.9 seconds 29, and after 45
// seconds 30. The caller allows a resend at 30, so rounding down never opens it early.
std::int64_t ZVVerifyCodeViewController::retrySendPhoneVerifyCodeCurrentTime() const {
    // Before the first resend the wait counts as over. The code sent by the previous screen is not
    // timed here, so a resend can be asked for at once.
    if (!lastResendAt_) return kRetryDuration;
    double elapsed = platform::now() - *lastResendAt_;
    // A clock set back counts as a full wait rather than a stuck one.
    if (elapsed < 0) return kRetryDuration;
    return std::min<std::int64_t>(kRetryDuration, static_cast<std::int64_t>(std::floor(elapsed)));
}

// The code is not checked locally: an empty field sends "" and the server decides. isUserExist
// goes along with the number and the code.
void ZVVerifyCodeViewController::sendVerifyCodeClicked() {
    startLoadingAnimation();
    std::string code = verifyCodeTF.lock() ? verifyCodeTF.lock()->text() : "";
    ZVUserInstance::sportMgr()->checkPhoneVerifyCodeOfMid(checkTickets_.issue(kCheckCode),
                                                          ZVDataSolver::checkPhone(phoneNum_, code, isUserExist));
}

void ZVVerifyCodeViewController::retrySendPhoneVerifyCode() {
    if (retrySendPhoneVerifyCodeCurrentTime() >= kRetryDuration) {
        // The sheet is kept in a member so that actionSheetDidDismiss can recognise it. Showing it
        // does not start the wait, which begins when a code is really requested.
        resendSheet_ =
            ui::ActionSheet::make("Verification code might delay, need to resend the code?",
                                  weakAs<ui::ActionSheetDelegate>(), "", "resend the CAPTCHA", {"continue to wait"});
        resendSheet_->showInView(view().get());
        return;
    }
    ui::AlertView::make("", "operations are too frequent, please try again later", {}, MSLocalizedString("common.ok"))
        ->show();
}

void ZVVerifyCodeViewController::actionSheetDidDismiss(ui::ActionSheet& sheet, int index) {
    if (!resendSheet_ || &sheet != resendSheet_.get()) return;
    // Dropping the member may free the sheet, so the sheet parameter must not be used after this
    // line. It is dropped for each choice, and the next tap builds a new one.
    resendSheet_.reset();
    if (index != 0) return;
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->sendPhoneVerifyCodeOfMid(resendTickets_.issue(kResend),
                                                         ZVDataSolver::sendPhoneVerifyCode(phoneNum_));
    // The wait runs from the sending of the request and not from its answer, so a resend that
    // fails also uses up the 30 seconds.
    lastResendAt_ = platform::now();
}

void ZVVerifyCodeViewController::msSendPhoneVerifyCodeFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // The order matters: the result is read only after the ticket is accepted. A successful resend
    // needs no message and ends here too.
    if (!resendTickets_.take(result, kResend) || result->success) return;
    if (ZVLoginFlow::isQuietFailure(*result)) return;
    std::int64_t code = result->error ? result->error->code : 0;
    ui::AlertView::make(MSLocalizedString(code == -101 ? MSLocalizedKey("common.pleaseRetryLater.text")
                                                       : MSLocalizedKey("common.register.pleaseResurePhoneNum.text")),
                        ZVLoginFlow::fill(MSLocalizedString("common.register.sendCodeToPhoneFail.format"), phoneNum_),
                        {}, MSLocalizedString("common.cancel"))
        ->show();
}

void ZVVerifyCodeViewController::msCheckPhoneVerifyCodeFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!checkTickets_.take(result, kCheckCode)) return;
    if (!result->success) {
        // With no network the code was never judged, so the user is not told that it was wrong.
        if (result->httpError() == MSHttpCodeNetUnreachable) return;
        ui::AlertView::make("message verification code fails to verify", "please recheck your verification code", {},
                            MSLocalizedString("common.ok"))
            ->show();
        return;
    }
    auto nav = navigationController();
    if (openType == 1) {
        auto model = UserModel::shareUserModel();
        Json phone = ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
        startLoadingAnimation();
        // kModifyPhone and kCheckCode have the same value, so the two kinds of request are told
        // apart by their separate ticket sets. The current nick is sent along with the new phone.
        ZVUserInstance::sportMgr()->modifyPhoneInfoOfMid(
            phoneTickets_.issue(kModifyPhone),
            ZVDataSolver::modifyPhoneInfoByUserID(model->userID, phone, model->nick));
        return;
    }
    if (openType == 2) {
        // Goes back to the binding screen first; the notification below then tells its observers
        // the result of the binding.
        if (nav) ZVLoginFlow::popToFirst(*nav, ZVLoginFlow::kBindAccountClass, true);
        if (isUserExist) {
            const Json& answer = result->data;
            // The session is switched only if the answer names a positive user id and holds a
            // string token. Otherwise the current session stays and the notification is still
            // posted.
            if (answer.is_object() && answer.contains("xyy") && answer.contains("user_id")) {
                auto owner = ZVUserIdFromJson(answer["user_id"]);
                if (owner && *owner > 0 && answer["xyy"].is_string())
                    ZVInHttpKit::setSessionTokenOfUser(*owner, answer["xyy"].get<std::string>());
            }
            // Posted after the token has been stored, so an observer that reacts with a request
            // finds the new session in place.
            NotificationCenter::defaultCenter().post("BindExistUserID", existUserID);
        } else {
            NotificationCenter::defaultCenter().post("BindNewPhone", phoneNum_);
        }
        return;
    }
    if (openType == 3) {
        // The checked code's session of the account being reset: the reset
        // goes out with it, as that account, and nothing else ever does.
        auto store = ZVSharedMemoryStore::sharedInstance();
        const Json& answer = result->data;
        // decltype takes the function's return type without calling it. The value starts out
        // empty, so an answer that is not an object leaves no owner and ends in
        // forgetResetSession.
        decltype(ZVUserIdFromJson(Json())) owner;
        if (answer.is_object()) owner = ZVUserIdFromJson(answer.value("user_id", Json()));
        const Json token = answer.is_object() ? answer.value("xyy", Json()) : Json();
        // The account in the answer must be the one the store holds for this reset. If the store
        // has 57 and the answer names 42, the session is forgotten, and so is one held from an
        // earlier attempt.
        if (owner && owner == store->userId() && token.is_string())
            store->holdResetSession(*owner, token.get<std::string>());
        else store->forgetResetSession();
    }
    // Flows 1 and 2 have returned by now, so registration and reset arrive here. openType is
    // passed on because the password screen serves both.
    auto screen = ui::ScreenFactory::create(ZVLoginFlow::kPasswordSetClass, {{"openType", std::any(openType)}});
    if (nav && screen) nav->pushViewController(screen, true);
}

void ZVVerifyCodeViewController::msModifyPhoneInfoFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!phoneTickets_.take(result, kModifyPhone) || !result->success) return;
    // The local profile changes only after the server has accepted the new phone, so a failed
    // request leaves the old one in place.
    UserModel::shareUserModel()->phone =
        ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
    passwordAlertView_->show();
}

void ZVVerifyCodeViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int) {
    // Other alerts are ignored. The button index does not matter, since this alert has a single
    // confirm button, and it leaves the whole flow by going to the root screen.
    if (&alert != passwordAlertView_.get()) return;
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void ZVVerifyCodeViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
