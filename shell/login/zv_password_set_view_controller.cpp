/*
 * Sets a password on one of two roads chosen by openType: 3 resets the password of an existing
 * account, any other value registers a new number. Earlier steps leave the phone number, and for a
 * reset the user id and its session, in ZVSharedMemoryStore, so they must be there before the
 * button is tapped. Requests carry an MD5 digest and a ticket; answers arrive as notifications and
 * are matched by that ticket. A registration signs in and opens the profile screen, while a reset
 * shows an alert that leads back to sign-in.
 */
#include "shell/login/zv_password_set_view_controller.h"

#include "account/session/zv_sign_out.h"

#include "account/session/zv_sign_in_session.h"
#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/text_input.h"
#include "shell/login/zv_login_flow.h"

namespace ui = platform::ui;
using platform::NotificationCenter;
using platform::UserDefaults;

namespace {
const platform::Color kPasswordGrey = platform::Color::rgb(0.6, 0.6, 0.6, 1);
// Characters, not bytes: a password of CJK characters counts each once.
size_t passwordCharCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

ZVPasswordSetViewController::ZVPasswordSetViewController() {
    setClassName(ZVLoginFlow::kPasswordSetClass);
    showModel = kShowNone;
    bindProperty("openType", openType);
    // Outlets and actions are found by these strings, so their spelling, odd or not, has to stay
    // equal to the names used on the other side.
    bindOutlet("passwordTF", passwordTF);
    bindOutlet("confirmPasswordTF", confirmPasswordTF);
    bindOutlet("passwordBackView", passwordBackView);
    bindOutlet("rewritePassWordBackView", rewritePassWordBackView);
    bindOutlet("completeBtn", completeBtn);
    bindOutlet("pwdTipLabel", pwdTipLabel);
    bindOutlet("mTitleLabel", mTitleLabel);
    bindAction("setPswdBtnClicked:", [this](ui::Responder*) { setPswdBtnClicked(); });
    bindAction("goBack:", [this](ui::Responder*) { goBack(); });
    bindAction("textFiledReturnEditing:", [](ui::Responder* s) {
        if (s) s->resignFirstResponder();
    });
    bindAction("backgroundDown:", [this](ui::Responder*) {
        if (auto f = passwordTF.lock()) f->resignFirstResponder();
        if (auto f = confirmPasswordTF.lock()) f->resignFirstResponder();
    });
}

ZVPasswordSetViewController::~ZVPasswordSetViewController() {
    NotificationCenter::defaultCenter().removeObserver(observerOwner());
    // Covers a screen that is released without having been popped from view; the same clean-up
    // also runs from viewDidDisappear.
    endLeftReset();
}

// Ends the session a checked code gave for a reset that was not completed. After a successful
// reset the store has already been told to forget that session, so leaving the screen then has
// nothing to end.
void ZVPasswordSetViewController::endLeftReset() {
    if (openType != 3) return;
    if (auto held = ZVSharedMemoryStore::sharedInstance()->takeResetSession())
        ZVSignOut::endHeldSession(held->first, held->second);
}

void ZVPasswordSetViewController::viewDidDisappear(bool animated) {
    ZVBaseViewController::viewDidDisappear(animated);
    // True when the screen is leaving its navigation stack, not when another screen merely covers
    // it; a covered reset can still be finished and needs its session.
    if (isMovingFromParentViewController()) endLeftReset();
}

void ZVPasswordSetViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto f = passwordTF.lock()) {
        f->placeholder = MSLocalizedString("ZVPasswordSetViewController.passwordTF.placeholder");
        f->placeholderColor = kPasswordGrey;
    }
    if (auto f = confirmPasswordTF.lock()) {
        f->placeholder = MSLocalizedString("ZVPasswordSetViewController.confirmPasswordTF.placeholder");
        f->placeholderColor = kPasswordGrey;
    }
    if (auto b = completeBtn.lock()) b->setTitle(MSLocalizedString("ZVPasswordSetViewController.completeBtn.title"));
    if (auto l = pwdTipLabel.lock()) l->setText(MSLocalizedString("ZVPasswordSetViewController.pwdTipLabel.text"));
    if (auto l = mTitleLabel.lock()) l->setText(MSLocalizedString("ZVPasswordSetViewController.mTitleLabel.text"));
}

void ZVPasswordSetViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    for (auto& box : {passwordBackView.lock(), rewritePassWordBackView.lock()}) {
        if (!box) continue;
        box->layer().masksToBounds = true;
        box->layer().cornerRadius = 4;
        box->layer().borderWidth = 1;
        box->layer().borderColor = platform::Color::white(1, 0.3);
    }
    if (auto b = completeBtn.lock()) b->layer().cornerRadius = 4;
    Json stored = ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
    // Kept for the answers: it is the account name at sign-in after registering, and tells whether
    // a reset concerns the account remembered on the device. A stored value that is no string
    // becomes "".
    pPhone_ = stored.is_string() ? stored.get<std::string>() : "";
    if (auto f = passwordTF.lock()) f->secureTextEntry = true;
    if (auto f = confirmPasswordTF.lock()) {
        // The second field has two roles. On a reset it repeats the password and is masked; on a
        // registration it takes an optional number, shown in clear, with its own placeholder and a
        // number pad.
        if (openType != 3) {
            f->keyboardType = ui::KeyboardType::NumberPad;
            f->placeholder = MSLocalizedString("ZVPasswordSetViewController.confirmPasswordTF.placeholder2");
            f->placeholderColor = kPasswordGrey;
            f->secureTextEntry = false;
        } else {
            f->secureTextEntry = true;
        }
    }
}

void ZVPasswordSetViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    // Both notifications are observed whatever openType is; the ticket kinds kRegister and kReset
    // keep the two answers apart.
    observeResult("NTF_HTTP_REGISTER", &ZVPasswordSetViewController::msRegisterFinished);
    observeResult("NTF_HTTP_CHANGE_PASSWD", &ZVPasswordSetViewController::msChangePasswordFinished);
}

// Hashes the first field as it stands at each call. The requests, the sign-in and the secure store
// are given this digest and not the typed password.
std::string ZVPasswordSetViewController::digest() const {
    auto f = passwordTF.lock();
    return platform::crypto::md5Hex(f ? f->text() : "");
}

// Checks the fields, then sends either the reset or the registration. The checks are local, so a
// refused input costs no request and leaves no loading animation running.
void ZVPasswordSetViewController::setPswdBtnClicked() {
    std::string pwd = passwordTF.lock() ? passwordTF.lock()->text() : "";
    std::string second = confirmPasswordTF.lock() ? confirmPasswordTF.lock()->text() : "";
    std::string msg;
    // Four characters is the shortest accepted password. The next check may overwrite this
    // message: on a reset, "abc" against "abd" is reported as a mismatch, not as too short. A
    // registration doesn't compare the fields, since the second one means something else there.
    if (passwordCharCount(pwd) <= 3) msg = MSLocalizedString("ZVPasswordSetViewController.invalidPwd.msg");
    if (openType == 3 && pwd != second) msg = MSLocalizedString("ZVPasswordSetViewController.notMatchPwd.msg");
    if (!msg.empty()) {
        ui::AlertView::make(MSLocalizedString("ZVPasswordSetViewController.pleaseCheck.title"), msg, {},
                            MSLocalizedString("common.confirm"))
            ->show();
        return;
    }
    if (openType == 3) {
        // The reset names a real account: never user 0 or a value left
        // over from another road.
        auto store = ZVSharedMemoryStore::sharedInstance();
        // Both values are optional, and the session is asked for by user id, so one kept for a
        // different account is not picked up by mistake. If either is missing the user gets the
        // failure message and nothing is sent.
        auto userId = store->userId();
        // The reset goes as that account, with the session its checked code
        // gave it (never as whoever else the device is signed in as).
        auto session = userId ? store->resetSession(*userId) : std::nullopt;
        if (!userId || !session) {
            popSingleBtnMsg(MSLocalizedString("ZVPasswordSetViewController.pwdChangeFail.msg"), "");
            return;
        }
        startLoadingAnimation();
        ZVRequestOptions options;
        // Overrides the identity for this one request and leaves the device's current sign-in as
        // it is.
        options.actingAs = ZVRequestOptions::Identity{*userId, *session};
        ZVSportMgr::table().send("changePasswdOfMid", ZVRequestKind::Form, ZVCaller::ofMid(tickets_.issue(kReset)),
                                 ZVDataSolver::changePassword(*userId, digest()), options);
        return;
    }
    Json stored = ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
    startLoadingAnimation();
    // An empty second field is passed as a JSON null and not as an empty string, so the solver can
    // tell "not given" from a value.
    ZVUserInstance::sportMgr()->registerOfMid(
        tickets_.issue(kRegister), ZVDataSolver::regist(stored, digest(), second.empty() ? Json() : Json(second)));
}

void ZVPasswordSetViewController::msRegisterFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // Results are broadcast, so an answer without this screen's open kRegister ticket is dropped
    // here. Keep this ahead of any use of result, which is read without a null check from here on.
    if (!tickets_.take(result, kRegister)) return;
    if (!result->success) {
        // Codes 3 and 2 have fixed texts and code 1 shows the server's own message if it sent one.
        // Anything else, including a failure with no error object (taken as 0), ends the animation
        // without an alert.
        std::int64_t code = result->error ? result->error->code : 0;
        std::string msg;
        if (code == 3) msg = MSLocalizedString("ZVPasswordSetViewController.registerFail.text");
        else if (code == 2) msg = MSLocalizedString("ZVPasswordSetViewController.phoneNum.hasRegister.text");
        else if (code == 1 && result->error->msg) msg = *result->error->msg;
        if (!msg.empty()) popSingleBtnMsg(msg, "");
        return;
    }
    auto weak = weakAs<ZVPasswordSetViewController>();
    // A copy, because the callback below captures it and must not depend on the result object
    // staying alive.
    const Json answer = result->data;
    const bool accepted =
        ZVSignInSession::signIn(ZVSignInSession::Method::Registration, answer, {pPhone_, digest()}, [weak, answer] {
            auto self = weak.lock();
            if (!self) return;
            auto userId = ZVUserIdFromJson(answer.value("user_id", Json()));
            // Saved before the profile screen is created, so the id is already in the store when
            // that screen appears. An id that can't be read is stored as "0".
            ZVSharedMemoryStore::sharedInstance()->saveData(std::to_string(userId.value_or(0)),
                                                            ZVSharedMemoryStore::kUserIdKey);
            auto screen = ui::ScreenFactory::create(ZVLoginFlow::kBaseProfileClass);
            if (auto nav = self->navigationController(); nav && screen) nav->pushViewController(screen, true);
        });
    // No account or no session in the answer: nobody is signed in.
    if (!accepted) popSingleBtnMsg(MSLocalizedString("ZVPasswordSetViewController.registerFail.text"), "");
}

void ZVPasswordSetViewController::msChangePasswordFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kReset)) return;
    if (result->success) {
        // Used up: the server ended every session of the old password.
        ZVSharedMemoryStore::sharedInstance()->forgetResetSession();
        // The kept digest is the kept account's only: a reset of another
        // number leaves it alone.
        if (ZVTools::getLoginAccount().value_or("") == pPhone_)
            platform::SecureStore::shared().set(ZVTools::kUserPasswordItem, digest());
        UserDefaults::standard().synchronize();
        // The alert is kept in a member so that the delegate method can recognise it among other
        // alerts. The screen is handed over as a weak delegate, so the alert doesn't keep it
        // alive.
        changePasswordSuceess_ = ui::AlertView::make(
            "", MSLocalizedString("ZVPasswordSetViewController.pwdChangeSuccess.msg"), weakAs<ui::AlertViewDelegate>(),
            MSLocalizedString("ZVPasswordSetViewController.toLogin.title"));
        changePasswordSuceess_->show();
        return;
    }
    // Some failures are left without a message here, as ZVLoginFlow decides; the loading animation
    // has already ended, so the user can try again.
    if (ZVLoginFlow::isQuietFailure(*result)) return;
    popSingleBtnMsg(MSLocalizedString("ZVPasswordSetViewController.pwdChangeFail.msg"), "");
}

void ZVPasswordSetViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Reacts only to the first button of the success alert; other alerts that report to this
    // screen fall through without moving it.
    if (!changePasswordSuceess_ || &alert != changePasswordSuceess_.get() || index != 0) return;
    auto nav = navigationController();
    if (!nav) return;
    // Looks for the sign-in screen by its localised class name, so the edition's own one is found.
    // When the stack holds none, as when the reset was opened from elsewhere, it goes to the root
    // instead.
    if (!ZVLoginFlow::popToFirst(*nav, MSLocalizedString("vc.login"), true)) nav->popToRootViewController(true);
}

void ZVPasswordSetViewController::goBack() {
    // On a reset, this pop also leads through viewDidDisappear to endLeftReset, so going back
    // gives up the held session and the code has to be checked again.
    if (auto nav = navigationController()) nav->popViewController(true);
}
