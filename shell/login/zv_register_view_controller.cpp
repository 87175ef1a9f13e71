/*
 * Takes the typed phone number through two server requests in a fixed order: a lookup of the
 * number's account, then the sending of a code. registerPhoneClicked checks the text, saves the
 * number in the shared store for later screens and issues the lookup, whose answer returns as a
 * notification to msGetPhoneRegisterFinished. From there sendPhoneVerifyCode runs at once for a
 * reset, or after the user confirms an alert when the number has no account. Its answer opens the
 * code screen, and isUserExist_ carries the lookup's outcome there. tickets_ ties each answer to
 * the request that asked for it.
 */
#include "shell/login/zv_register_view_controller.h"

#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/text_input.h"
#include "shell/login/zv_login_flow.h"

namespace ui = platform::ui;
using platform::NotificationCenter;

namespace {

const platform::Color kRegisterGrey = platform::Color::rgb(0.6, 0.6, 0.6, 1);

// Plain comparisons do not depend on the locale and take any char value. std::isspace and
// std::isdigit are undefined for negative values, which the bytes of non-ASCII input can be where
// char is signed.
bool registerIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool registerIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Properties, outlets and actions are bound by string. Callers of the screen factory pass
// "openType" by this same name, so a rename here has to be made there too.
ZVRegisterViewController::ZVRegisterViewController() {
    setClassName(ZVLoginFlow::kRegisterClass);
    showModel = kShowNone;
    bindProperty("openType", openType);
    bindOutlet("userPhone", userPhone);
    bindOutlet("labelTitle", labelTitle);
    bindOutlet("btnNext", btnNext);
    bindOutlet("agreementBackView", agreementBackView);
    bindOutlet("phoneBackView", phoneBackView);
    bindOutlet("areaCodeLabel", areaCodeLabel);
    bindOutlet("protocolAgreeTipLabel", protocolAgreeTipLabel);
    bindOutlet("protocolTitleLabel", protocolTitleLabel);
    bindAction("registerPhoneClicked:", [this](ui::Responder*) { registerPhoneClicked(); });
    bindAction("agreementClick:", [this](ui::Responder*) { agreementClick(); });
    bindAction("goBack:", [this](ui::Responder*) { goBack(); });
    // This works on the sender rather than on a fixed field, so one action can serve more than one
    // text field. The sender may be null.
    bindAction("textFiledReturnEditing:", [](ui::Responder* s) {
        if (s) s->resignFirstResponder();
    });
    bindAction("backgroundTap:", [this](ui::Responder*) {
        if (auto f = userPhone.lock()) f->resignFirstResponder();
    });
}

// The notification center would otherwise go on calling handlers of a destroyed screen.
ZVRegisterViewController::~ZVRegisterViewController() {
    NotificationCenter::defaultCenter().removeObserver(observerOwner());
}

void ZVRegisterViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    if (auto box = phoneBackView.lock()) {
        box->layer().masksToBounds = true;
        box->layer().cornerRadius = 4;
        box->layer().borderWidth = 1;
        box->layer().borderColor = platform::Color::white(1, 0.3);
    }
    if (auto b = btnNext.lock()) b->layer().cornerRadius = 4;
    auto title = labelTitle.lock();
    auto next = btnNext.lock();
    auto agreement = agreementBackView.lock();
    // Used by the flows 1 to 3. It also hides the agreement block, which therefore stays as the
    // layout has it for openType 0. The outlets are weak and may be empty, so each is tested
    // before use.
    auto setTexts = [&](const char* titleKey, const char* nextKey) {
        if (title) title->setText(MSLocalizedString(titleKey));
        if (next) next->setTitle(MSLocalizedString(nextKey));
        if (agreement) agreement->setHidden(true);
    };
    switch (openType) {
        case 1:
            setTexts(MSLocalizedKey("common.register.phoneNumCheck.text"),
                     MSLocalizedKey("common.register.sendCode.title"));
            break;
        case 2:
            setTexts(MSLocalizedKey("common.register.bindPhone.text"), MSLocalizedKey("common.register.bind.title"));
            break;
        case 3: {
            setTexts(MSLocalizedKey("common.register.changePwd.text"),
                     MSLocalizedKey("common.register.changePwd.text"));
            // Fills in the number last saved by registerPhoneClicked, so the user need not type it
            // again. A stored value that is not a string leaves the field untouched.
            Json stored = ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
            if (auto f = userPhone.lock(); f && stored.is_string()) f->setText(stored.get<std::string>());
            break;
        }
        default: break;
    }
}

void ZVRegisterViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto f = userPhone.lock()) {
        f->placeholder = "输入手机号码";
        f->placeholderColor = kRegisterGrey;
        f->keyboardType = ui::KeyboardType::PhonePad;
    }
    if (auto l = areaCodeLabel.lock()) l->setText(MSLocalizedString("ZVRegisterViewController.areaCodeLabel.text"));
    if (auto l = protocolAgreeTipLabel.lock())
        l->setText(MSLocalizedString("ZVRegisterViewController.protocolAgreeTipLabel.text"));
    if (auto l = protocolTitleLabel.lock())
        l->setText(MSLocalizedString("ZVRegisterViewController.protocolTitleLabel.text"));
    if (auto b = btnNext.lock()) b->setTitle(MSLocalizedString("ZVRegisterViewController.btnNext.title"));
}

void ZVRegisterViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_PHONE_REGISTERD", &ZVRegisterViewController::msGetPhoneRegisterFinished);
    observeResult("NTF_HTTP_SEND_PHONE_VERIFY_CODE", &ZVRegisterViewController::msSendPhoneVerifyCodeFinished);
}

// A field that is not connected or already gone reads as "", so registerPhoneClicked treats it
// like an empty input.
std::string ZVRegisterViewController::phoneText() const {
    auto f = userPhone.lock();
    return f ? f->text() : "";
}

// Tests the length in bytes first, then narrows the range [b, e) from both ends and accepts the
// text if nothing is left. With "13800138000" the first loop moves b from 0 to 11, which equals e,
// so it passes. With "1380013800x" b stops at 10 while e stays 11, so it fails. A number with a
// country prefix such as "+8613800138000" has 14 bytes and fails on length.
bool ZVRegisterViewController::isMobileNumber(const std::string& text) {
    if (text.size() != 11) {
        MSLOG_INFO("not a mobile number: wrong length");
        return false;
    }
    size_t b = 0, e = text.size();
    while (b < e && registerIsDigit(text[b])) ++b;
    while (e > b && registerIsDigit(text[e - 1])) --e;
    while (b < e && registerIsSpace(text[b])) ++b;
    while (e > b && registerIsSpace(text[e - 1])) --e;
    bool ok = b == e;
    // The log gets the verdict and not the number itself.
    MSLOG_INFO(ok ? "a mobile number" : "not a mobile number");
    return ok;
}

// Both local checks come before any request, and an empty field gets its own message. These alerts
// have no delegate, so closing them does not reach alertViewClickedButtonAtIndex.
void ZVRegisterViewController::registerPhoneClicked() {
    const std::string phone = phoneText();
    if (phone.empty()) {
        ui::AlertView::make(MSLocalizedString("common.register.phoneNull.text"),
                            MSLocalizedString("common.register.pleaseEnterPhone.text"), {},
                            MSLocalizedString("common.ok"))
            ->show();
        return;
    }
    if (!isMobileNumber(phone)) {
        ui::AlertView::make(MSLocalizedString("common.register.phoneError.text"),
                            MSLocalizedString("common.register.pleaseEnterCorrectPhone.text"), {},
                            MSLocalizedString("common.ok"))
            ->show();
        return;
    }
    startLoadingAnimation();
    // The code screen reads the number from this key when it loads, so it has to be saved before
    // that screen can open.
    ZVSharedMemoryStore::sharedInstance()->saveData(phone, ZVSharedMemoryStore::kVerifyPhoneKey);
    ZVUserInstance::sportMgr()->getPhoneRegisterdOfMid(tickets_.issue(kRegisterQuery),
                                                       ZVDataSolver::getPhoneRegisterd(phone));
}

// Reached from the reset branch of the lookup and from the confirmation alert. It starts the
// loading animation again because the lookup's handler has already ended it.
void ZVRegisterViewController::sendPhoneVerifyCode() {
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->sendPhoneVerifyCodeOfMid(tickets_.issue(kSendCode),
                                                         ZVDataSolver::sendPhoneVerifyCode(phoneText()));
}

void ZVRegisterViewController::msGetPhoneRegisterFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // The answer arrives as a notification, so it may belong to a request made elsewhere. Nothing
    // in the result is read until the ticket has been accepted.
    if (!tickets_.take(result, kRegisterQuery)) return;
    if (result->success) {
        isUserExist_ = true;
        // An answer without an object or without user_id gives a null value here, and both
        // branches below cope with an id that cannot be read.
        Json owner = result->data.is_object() ? result->data.value("user_id", Json()) : Json();
        if (openType == 3) {
            // The reset names the account the number belongs to, as a full
            // 64-bit id.
            auto id = ZVUserIdFromJson(owner);
            // Without a readable id, null is saved in place of an id left by an earlier reset. The
            // code screen later compares the store's user id with the account named in its own
            // answer.
            ZVSharedMemoryStore::sharedInstance()->saveData(id ? Json(*id) : Json(), ZVSharedMemoryStore::kUserIdKey);
            sendPhoneVerifyCode();
            return;
        }
        auto id = ZVUserIdFromJson(owner);
        // An unreadable id is passed as 0, which stands for "not known". The values travel as
        // std::any, so the type put in matters as much as the name.
        auto screen =
            ui::ScreenFactory::create(ZVLoginFlow::kAccountExistClass,
                                      {{"openType", std::any(openType)}, {"existUserID", std::any(id.value_or(0))}});
        if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
        return;
    }
    // This comes before isUserExist_ is cleared, so a quiet failure leaves the flag from the last
    // lookup as it was.
    if (ZVLoginFlow::isQuietFailure(*result)) return;
    isUserExist_ = false;
    std::int64_t code = result->error ? result->error->code : 0;
    // Code 9 is the answer for a number that has no account. A failure without an error object
    // counts as code 0 and so ends in the general message below.
    if (code == 9) {
        if (openType == 3) {
            // A password can only be reset for an account: a number without
            // one goes no further.
            ui::AlertView::make(MSLocalizedString("common.register.pleaseResurePhoneNum.text"),
                                MSLocalizedString("ZVRegisterViewController.phoneNotRegistered.text"), {},
                                MSLocalizedString("common.ok"))
                ->show();
            return;
        }
        // Kept in a member so that the click handler can tell this alert from others with the same
        // delegate. The message shows the number, and the code is sent after the user agrees.
        confirmAlert_ = ui::AlertView::make(
            MSLocalizedString("common.register.ensurePhoneNum.text"),
            ZVLoginFlow::fill(MSLocalizedString("common.register.willSendCodeToPhone.format"), phoneText()),
            weakAs<ui::AlertViewDelegate>(), MSLocalizedString("common.cancel"), {MSLocalizedString("common.ok")});
        confirmAlert_->show();
        return;
    }
    // This alert shares the delegate but is not stored in confirmAlert_, so its OK button sends no
    // code.
    ui::AlertView::make("", "network is incorrect , please try again later", weakAs<ui::AlertViewDelegate>(),
                        MSLocalizedString("common.cancel"), {MSLocalizedString("common.ok")})
        ->show();
}

// The code screen listens to the same notification for its resends. The ticket check keeps such an
// answer from pushing a second code screen from here.
void ZVRegisterViewController::msSendPhoneVerifyCodeFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kSendCode)) return;
    if (result->success) {
        auto screen = ui::ScreenFactory::create(
            ZVLoginFlow::kVerifyCodeClass, {{"openType", std::any(openType)}, {"isUserExist", std::any(isUserExist_)}});
        if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
        return;
    }
    if (ZVLoginFlow::isQuietFailure(*result)) return;
    std::int64_t code = result->error ? result->error->code : 0;
    // Code -101 asks the user to try again later, while other codes ask for another look at the
    // number. The message below names the number in both cases.
    ui::AlertView::make(MSLocalizedString(code == -101 ? MSLocalizedKey("common.pleaseRetryLater.text")
                                                       : MSLocalizedKey("common.register.pleaseResurePhoneNum.text")),
                        ZVLoginFlow::fill(MSLocalizedString("common.register.sendCodeToPhoneFail.format"), phoneText()),
                        {}, MSLocalizedString("common.cancel"))
        ->show();
}

void ZVRegisterViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    MSLOG_INFO("register alert button %d", index);
    // Index 0 is cancel and index 1 is OK. Comparing addresses makes sure that OK on another alert
    // does not send a code.
    if (confirmAlert_ && &alert == confirmAlert_.get() && index == 1) sendPhoneVerifyCode();
}

void ZVRegisterViewController::agreementClick() {
    std::string url = platform::Settings::shared().text(ZVLoginFlow::kStaticHostSetting) + "/terms_of_service.html";
    // The title is wrapped in std::string on purpose: std::any would otherwise hold a const char*,
    // and a reader that asks for a std::string would not get one.
    auto screen = ui::ScreenFactory::create(
        "ZVServiceWebViewController",
        {{"webTitle", std::any(std::string("服务与隐私条款"))}, {"serviceUrl", std::any(url)}});
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

void ZVRegisterViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
