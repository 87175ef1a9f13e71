/*
 * Tells the user that a phone number already has an account and offers one button whose effect
 * depends on openType. Loading the view takes the number from the shared store and picks the
 * texts, so openType has to be set before that. The button then pushes a login screen, goes back
 * to one, or requests a verification code. In the last case the answer arrives through an observed
 * notification and is matched to its ticket before the next screen opens.
 */
#include "shell/login/zv_account_exist_controller.h"

#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/login/zv_login_flow.h"

namespace ui = platform::ui;
using platform::NotificationCenter;

ZVAccountExistController::ZVAccountExistController() {
    setClassName(ZVLoginFlow::kAccountExistClass);
    showModel = kShowNone;
    // Binding the two values by name lets whoever creates the page hand them over as a property
    // map, the way this file passes values to the screens it pushes.
    bindProperty("openType", openType);
    bindProperty("existUserID", existUserID);
    bindOutlet("_userPhone", userPhoneLabel);
    bindOutlet("titleLabel", titleLabel);
    bindOutlet("alreadyRegisterTipLabel", alreadyRegisterTipLabel);
    bindOutlet("loginBtn", loginBtn);
    bindAction("loginAccountClick:", [this](ui::Responder*) { loginAccountClick(); });
    bindAction("goBack:", [this](ui::Responder*) { goBack(); });
    // Bound to an empty handler, so a tap on the background is accepted and changes nothing.
    bindAction("backgroundDown:", [](ui::Responder*) {});
}

ZVAccountExistController::~ZVAccountExistController() {
    // Removes what was registered under this page's owner, so no later notification can reach a
    // destroyed page.
    NotificationCenter::defaultCenter().removeObserver(observerOwner());
}

void ZVAccountExistController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto b = loginBtn.lock()) b->setTitle(MSLocalizedString("ZVAccountExistController.loginBtn.title"));
    if (auto l = titleLabel.lock()) l->setText(MSLocalizedString("ZVAccountExistController.titleLabel.text"));
    if (auto l = alreadyRegisterTipLabel.lock())
        l->setText(MSLocalizedString("ZVAccountExistController.alreadyRegisterTipLabel.text"));
}

void ZVAccountExistController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    if (auto b = loginBtn.lock()) b->layer().cornerRadius = 4;
    Json stored = ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
    // The type is checked before get, since a missing or non-string entry cannot be read as a
    // string; such an entry gives an empty number.
    phoneNum_ = stored.is_string() ? stored.get<std::string>() : "";
    if (auto l = userPhoneLabel.lock()) l->setText(ZVLoginFlow::groupedPhone(phoneNum_));
    auto title = titleLabel.lock();
    auto button = loginBtn.lock();
    // Only 1 and 2 replace the general title and button texts that msLangInit sets; with 0 nothing
    // is changed here.
    if (openType == 2) {
        if (title) title->setText(MSLocalizedString("ZVAccountExistController.titleLabel2.text"));
        if (button) button->setTitle(MSLocalizedString("ZVAccountExistController.loginBtn2.title"));
    } else if (openType == 1) {
        if (title) title->setText(MSLocalizedString("ZVAccountExistController.titleLabel1.text"));
        if (button) button->setTitle(MSLocalizedString("ZVAccountExistController.loginBtn1.title"));
    }
}

void ZVAccountExistController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_SEND_PHONE_VERIFY_CODE", &ZVAccountExistController::msSendPhoneVerifyCodeFinished);
}

void ZVAccountExistController::loginAccountClick() {
    auto nav = navigationController();
    if (!nav) return;
    // The class name itself comes from the string table, so the "vc.login" entry decides which
    // screen is created or gone back to.
    const std::string loginClass = MSLocalizedString("vc.login");
    if (openType == 1) {
        // The cast matters because std::any keeps the exact type: a bare 1 would be stored as int
        // and could not be read back as std::int64_t.
        if (auto screen = ui::ScreenFactory::create(loginClass, {{"openType", std::any(std::int64_t(1))}}))
            nav->pushViewController(screen, true);
    } else if (openType == 2) {
        sendPhoneVerifyCode();
    } else {
        ZVLoginFlow::popToFirst(*nav, loginClass, true);
    }
}

void ZVAccountExistController::sendPhoneVerifyCode() {
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->sendPhoneVerifyCodeOfMid(tickets_.issue(kSendCode),
                                                         ZVDataSolver::sendPhoneVerifyCode(phoneNum_));
}

void ZVAccountExistController::msSendPhoneVerifyCodeFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // An answer that matches no ticket of this page ends here, before it can push a screen or
    // raise an alert.
    if (!tickets_.take(result, kSendCode)) return;
    if (result->success) {
        auto screen =
            ui::ScreenFactory::create(ZVLoginFlow::kVerifyCodeClass, {{"openType", std::any(openType)},
                                                                      {"isUserExist", std::any(true)},
                                                                      {"existUserID", std::any(existUserID)}});
        if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
        return;
    }
    if (ZVLoginFlow::isQuietFailure(*result)) return;
    // A failure without error details counts as code 0 and so gets the title about checking the
    // number; only -101 selects the "try later" title.
    std::int64_t code = result->error ? result->error->code : 0;
    ui::AlertView::make(
        MSLocalizedString(code == -101 ? MSLocalizedKey("ZVAccountExistController.tryLater.text")
                                       : MSLocalizedKey("ZVAccountExistController.beSureAboutPhoneNum.text")),
        ZVLoginFlow::fill(MSLocalizedString("ZVAccountExistController.messageSendFail.format"), phoneNum_), {},
        MSLocalizedString("common.cancel"))
        ->show();
}

void ZVAccountExistController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
