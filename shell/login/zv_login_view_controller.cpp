/*
 * Runs the sign-in screen from its first layout to the move into the main view. A phone sign-in
 * goes from loginClick through useLogin to msLoginFinished, while a WeChat or QQ answer goes
 * through handleThirdLoginResult and then fetches the profile in userInfo and msRequestFinished.
 * Both roads meet at sendPushToken when a push token is stored, and otherwise leave the screen
 * directly. Requests are numbered by tickets_, and the handlers use these numbers to pass over
 * answers to somebody else's request. The QQ web answer has no ticket and is held in
 * loginWebQQResult_ until the screen appears again.
 */
#include "shell/login/zv_login_view_controller.h"

#include "account/manager/zv_account_mgr.h"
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
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/wechat_kit.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/login/zv_login_flow.h"

namespace ui = platform::ui;
using platform::NotificationCenter;
using platform::UserDefaults;

namespace {

const platform::Color kLoginGrey = platform::Color::rgb(0.6, 0.6, 0.6, 1);

// Gives a copy, and a null Json both for a missing key and for a container that is no object.
// Callers can therefore test the type of the result without checking the container first.
Json loginValueOf(const Json& dic, const char* key) {
    if (!dic.is_object()) return Json();
    auto it = dic.find(key);
    return it == dic.end() ? Json() : *it;
}

// An empty optional means that nothing was stored, which a plain double could not tell from a real
// coordinate of 0. useLogin then sends null, and reportLocation sends nothing.
std::optional<double> loginStoredDouble(const char* key) {
    auto& d = UserDefaults::standard();
    if (!d.contains(key)) return std::nullopt;
    return d.doubleForKey(key);
}

}  // namespace

// Registers the names through which openers and the interface description reach the members. The
// strings are the contract: a member can be renamed freely while its string stays, but a changed
// string cuts off whoever uses it. Most action lambdas hold a bare this, so the bindings must not
// outlive the screen.
ZVLoginViewController::ZVLoginViewController() {
    setClassName("ZVLoginViewController");
    showModel = kShowNone;
    bindProperty("openType", openType);
    bindProperty<bool>(
        "pushInfo", [this](const bool& v) { setPushInfo(v); }, [this] { return pushInfo_; });
    // The property trades in shared pointers while the member is weak: setting it by name does not
    // keep the window alive, and reading it gives null once the window is gone.
    bindProperty<std::shared_ptr<platform::ui::Window>>(
        "appWindow", [this](const std::shared_ptr<platform::ui::Window>& w) { appWindow = w; },
        [this] { return appWindow.lock(); });
    bindProperty("isRequestLogin", isRequestLogin);
    bindProperty("isMeqqOpen", isMeqqOpen);
    bindProperty("isHiddenNotLogin", isHiddenNotLogin);

    bindOutlet("userPhone", userPhone);
    bindOutlet("userPasswd", userPasswd);
    bindOutlet("phoneView", phoneView);
    bindOutlet("passwordView", passwordView);
    bindOutlet("numberLoginBackView", numberLoginBackView);
    bindOutlet("wechatLoginBackView", wechatLoginBackView);
    bindOutlet("qqLoginBackView", qqLoginBackView);
    bindOutlet("separateLine", separateLine);
    bindOutlet("registerBackView", registerBackView);
    bindOutlet("loginBtn", loginBtn);
    bindOutlet("forgetPwdBtn", forgetPwdBtn);
    bindOutlet("registerNoBtn", registerNoBtn);
    bindOutlet("goBackBtn", goBackBtn);
    bindOutlet("logoIV", logoIV);
    bindOutlet("wxLoginTitleLabel", wxLoginTitleLabel);
    bindOutlet("qqLoginTitleLabel", qqLoginTitleLabel);

    bindAction("loginClick:", [this](ui::Responder*) { loginClick(); });
    bindAction("registerClick:", [this](ui::Responder*) { registerClick(); });
    bindAction("forgetPasswordClick:", [this](ui::Responder*) { forgetPasswordClick(); });
    bindAction("qqLoginClick:", [this](ui::Responder*) { qqLoginClick(); });
    bindAction("wxLoginClick:", [this](ui::Responder*) { wxLoginClick(); });
    bindAction("changeLang:", [this](ui::Responder*) { changeLang(); });
    bindAction("goBack:", [this](ui::Responder*) { goBack(); });
    bindAction("backgroundDown:", [this](ui::Responder*) { backgroundDown(); });
    bindAction("textFiledReturnEditing:", [](ui::Responder* sender) {
        if (sender) sender->resignFirstResponder();
    });
}

// Removes the observers held under this screen's owner token, so that a late answer does not call
// a handler on a destroyed object.
ZVLoginViewController::~ZVLoginViewController() { NotificationCenter::defaultCenter().removeObserver(observerOwner()); }

void ZVLoginViewController::setPushInfo(bool value) {
    MSLOG_INFO("setPushInfo");
    pushInfo_ = value;
}

// ---------------------------------------------------------------- life cycle

void ZVLoginViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    isFirstAppear_ = true;

    auto phone = userPhone.lock();
    auto passwd = userPasswd.lock();
    // With openType 1 the number comes from the shared store and the user has to sign in by hand,
    // even when an account and digest are stored. Otherwise both stored values must be non-empty
    // for the automatic sign-in; an account without a digest just fills the field.
    if (openType == 1) {
        Json stored = ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
        if (phone && stored.is_string()) phone->setText(stored.get<std::string>());
    } else {
        auto account = ZVTools::getLoginAccount();
        auto digest = ZVTools::getLoginPassword();
        if (!ZVTools::isEmpty(account) && !ZVTools::isEmpty(digest)) useLogin(*account, *digest);
        if (!ZVTools::isEmpty(account) && phone) phone->setText(*account);
    }
    if (phone) phone->delegate = weakAs<ui::TextFieldDelegate>();
    if (passwd) {
        passwd->delegate = weakAs<ui::TextFieldDelegate>();
        passwd->secureTextEntry = true;
    }
    if (auto b = loginBtn.lock()) b->layer().cornerRadius = 4;
    for (auto& box : {phoneView.lock(), passwordView.lock()}) {
        if (!box) continue;
        box->layer().masksToBounds = true;
        box->layer().borderWidth = 1;
        box->layer().borderColor = kLoginGrey;
        box->layer().cornerRadius = 4;
    }
    if (isMeqqOpen) qqLoginClick();
    if (isHiddenNotLogin) {
        if (auto b = goBackBtn.lock()) b->setHidden(true);
    }
    if (phone) {
        phone->placeholder = MSLocalizedString("common.phoneNo");
        phone->placeholderColor = kLoginGrey;
        phone->keyboardType = ui::KeyboardType::PhonePad;
    }
}

void ZVLoginViewController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    if (isLayout_) return;
    // Set before the call below, because viewWillAppear returns at once while the flag is false.
    // It stays true, so later layout passes add nothing and later appearances run directly.
    isLayout_ = true;
    viewWillAppear(true);
}

void ZVLoginViewController::viewWillAppear(bool animated) {
    // The first appearance waits for the first layout pass, when the views
    // have their sizes.
    if (!isLayout_) return;
    ZVBaseViewController::viewWillAppear(animated);
    auto& wechat = platform::signin::WechatKit::shared();
    wechat.registerApp(platform::Settings::shared().text("wechat.app_id"));
    // adaptView reads frames, so it has to wait until the layout check above has been passed. It
    // then runs once for each load of the view.
    if (isFirstAppear_) {
        isFirstAppear_ = false;
        adaptView();
    }
    checkLoginWay();
    ZVScreenHooks::sendEvent("login");
    // Read on every pass through here, so a number stored while another screen was on top replaces
    // the text in the field. A missing or empty entry leaves the field as it is.
    Json stored = ZVSharedMemoryStore::sharedInstance()->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
    if (stored.is_string() && !ZVTools::isEmpty(stored.get<std::string>())) {
        if (auto phone = userPhone.lock()) phone->setText(stored.get<std::string>());
    }
}

void ZVLoginViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // The gesture recognizer belongs to the navigation controller, not to this screen, so
    // viewWillDisappear has to turn it on again for the screens that follow.
    if (auto nav = navigationController()) nav->interactivePopGestureRecognizer().enabled = false;
    // Being back on screen ends the QQ page's turn, so answers arriving from now on are ignored.
    // One that was held while the page was on top is handled next, when this screen can show an
    // alert or leave the stack.
    qqWebPageOpen_ = false;
    if (loginWebQQResult_) handleThirdLoginResult(loginWebQQResult_);
}

void ZVLoginViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->interactivePopGestureRecognizer().enabled = true;
}

void ZVLoginViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_USER_INFO", &ZVLoginViewController::msRequestFinished);
    observeResult("NTF_HTTP_LOGIN", &ZVLoginViewController::msLoginFinished);
    observeResult("NTF_HTTP_PUSHER_INDEX_IOS", &ZVLoginViewController::msPushIndexIosFinished);
    observeResult("NTF_HTTP_REPORT_LOCATION", &ZVLoginViewController::msReportLocationFinished);
    // The WeChat and QQ connect answers share one handler. Other objects can observe or cause the
    // same notifications, which is why the handlers check a ticket or the open-page flag before
    // they act on a result.
    observeResult("NTF_MGR_WECHAR_CONNECT_FINISHED", &ZVLoginViewController::thirdConnectRequestFinished);
    observeResult("NTF_MGR_QQ_CONNECT_FINISHED", &ZVLoginViewController::thirdConnectRequestFinished);
    observeResult("NTF_HTTP_QQ_WEB_LOGIN", &ZVLoginViewController::qqWebLoginFinished);
}

void ZVLoginViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto f = userPhone.lock()) {
        f->placeholder = MSLocalizedString("ZVLoginViewController.userPhone.placeholder");
        f->placeholderColor = kLoginGrey;
    }
    if (auto f = userPasswd.lock()) {
        f->placeholder = MSLocalizedString("ZVLoginViewController.userPasswd.placeholder");
        f->placeholderColor = kLoginGrey;
    }
    if (auto b = loginBtn.lock()) b->setTitle(MSLocalizedString("ZVLoginViewController.loginBtn.title"));
    if (auto b = forgetPwdBtn.lock()) b->setTitle(MSLocalizedString("ZVLoginViewController.forgetPwdBtn.title"));
    if (auto b = registerNoBtn.lock()) b->setTitle(MSLocalizedString("ZVLoginViewController.registerNoBtn.title"));
    if (auto l = wxLoginTitleLabel.lock())
        l->setText(MSLocalizedString("ZVLoginViewController.wxLoginTitleLabel.text"));
    if (auto l = qqLoginTitleLabel.lock())
        l->setText(MSLocalizedString("ZVLoginViewController.qqLoginTitleLabel.text"));
}

// ---------------------------------------------------------------- actions

void ZVLoginViewController::loginClick() {
    MSLOG_INFO("loginClick");
    auto phone = userPhone.lock();
    auto passwd = userPasswd.lock();
    std::string phoneText = phone ? phone->text() : "";
    std::string passwdText = passwd ? passwd->text() : "";
    if (phoneText.empty() || passwdText.empty()) {
        ui::AlertView::make(MSLocalizedString("common.prompt"),
                            MSLocalizedString("ZVLoginViewController.pleaseInputNoPwd.text"), {},
                            MSLocalizedString("common.ok"))
            ->show();
        return;
    }
    // Hashed here because useLogin expects a digest, the form in which viewDidLoad passes the
    // stored one. Giving it the typed text would send the password itself.
    useLogin(phoneText, platform::crypto::md5Hex(passwdText));
}

void ZVLoginViewController::registerClick() {
    // std::any keeps the exact type put into it, and a bare 0 would be stored as int. The cast
    // makes it the 64-bit integer.
    auto screen = ui::ScreenFactory::create(ZVLoginFlow::kRegisterClass, {{"openType", std::any(std::int64_t(0))}});
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

void ZVLoginViewController::forgetPasswordClick() {
    // The reset starts clean: no account id left over from an earlier road.
    auto account = ZVTools::getLoginAccount();
    auto store = ZVSharedMemoryStore::sharedInstance();
    store->beginPasswordReset(account.value_or(""));
    // Without a stored account the remembered number is cleared as well. viewWillAppear accepts
    // strings alone, so the null does not reach the phone field.
    if (!account) store->saveData(Json(), ZVSharedMemoryStore::kVerifyPhoneKey);
    auto screen = ui::ScreenFactory::create(ZVLoginFlow::kRegisterClass, {{"openType", std::any(std::int64_t(3))}});
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

void ZVLoginViewController::qqLoginClick() {
    // The circle host is a base address that ends with "/".
    std::string base = platform::Settings::shared().text(ZVLoginFlow::kCircleHostSetting);
    while (!base.empty() && base.back() == '/') base.pop_back();
    // All trailing slashes were stripped above, so the address has exactly one slash before
    // "login" whether the setting ended with none, one or several.
    auto screen = ui::ScreenFactory::create("ZVWebViewController", {{"url", std::any(base + "/login")}});
    auto nav = navigationController();
    if (!nav || !screen) {
        MSLOG_WARNING("the QQ sign-in page cannot be opened here");
        return;
    }
    // Set after the checks, so a page that could not be opened leaves the flag false, and before
    // the push, so an answer from the page finds it true.
    qqWebPageOpen_ = true;
    nav->pushViewController(screen, true);
}

void ZVLoginViewController::wxLoginClick() {
    // WeChat may have been removed since the buttons were last arranged. In that case
    // checkLoginWay hides its button and no request or spinner starts.
    if (!platform::signin::WechatKit::shared().isWXAppInstalled()) {
        checkLoginWay();
        return;
    }
    startLoadingAnimation();
    ZVUserInstance::accountMgr()->wechatLogin({}, tickets_.issue(kSocialLogin));
}

void ZVLoginViewController::changeLang() {
    auto screen = ui::ScreenFactory::create("ZVMLanguageViewController");
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

void ZVLoginViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVLoginViewController::backgroundDown() {
    if (auto f = userPhone.lock()) f->resignFirstResponder();
    if (auto f = userPasswd.lock()) f->resignFirstResponder();
}

bool ZVLoginViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// ---------------------------------------------------------------- own operations

void ZVLoginViewController::useLogin(const std::string& account, const std::string& digest) {
    // Common road of the button and the automatic sign-in. The digest is sent as given, without
    // further hashing, and coordinates that were never stored go out as null.
    startLoadingAnimation();
    // Kept until the answer arrives, because msLoginFinished passes it on to ZVSignInSession along
    // with the account.
    userPassword_ = digest;
    auto lon = loginStoredDouble("location_longitude");
    auto lat = loginStoredDouble("location_latitude");
    Json param = ZVDataSolver::login(account, digest, lon ? Json(*lon) : Json(), lat ? Json(*lat) : Json());
    ZVUserInstance::sportMgr()->loginOfMid(tickets_.issue(kPhoneLogin), param);
}

void ZVLoginViewController::checkLoginWay() {
    isWXOk = platform::signin::WechatKit::shared().isWXAppInstalled();
    isQQOk = platform::Application::shared().canOpenURL("mqq://");
    auto line = separateLine.lock();
    auto wx = wechatLoginBackView.lock();
    auto qq = qqLoginBackView.lock();
    // Everything is shown and put back in place first, since an earlier call may have hidden or
    // centred views and the set of installed apps can change between calls.
    if (line) line->setHidden(false);
    if (wx) wx->setHidden(false);
    if (qq) {
        qq->setHidden(false);
        if (auto parent = qq->superview()) {
            auto f = qq->frame();
            // Puts the QQ box against the right edge: in a parent 320 wide, a box 120 wide gets x
            // = 200. The centring below would move its centre to 160.
            qq->setFrame(platform::Rect::make(parent->bounds().width() - f.width(), f.y(), f.width(), f.height()));
        }
    }
    if (isWXOk && isQQOk) return;
    if (line) line->setHidden(true);
    // With WeChat present but no QQ app, just the separator goes. The QQ box stays, as its sign-in
    // runs in a web page and does not need the app.
    if (isWXOk) return;
    if (wx) wx->setHidden(true);
    if (qq) {
        if (auto parent = qq->superview()) qq->setCenter({parent->bounds().width() * 0.5, qq->center().y});
    }
}

void ZVLoginViewController::adaptView() {
    // Screens up to 500 high keep the positions from the interface description.
    if (screenHeight <= 500) return;
    auto logo = logoIV.lock();
    auto box = numberLoginBackView.lock();
    if (!logo) return;
    auto f = logo->frame();
    logo->setFrame(platform::Rect::make(f.x(), 90, f.width(), f.height()));
    if (!box) return;
    double logoBottom = 90 + f.height();
    box->setCenter({box->center().x, logoBottom + (screenHeight - logoBottom - 120) * 0.5});
}

// ---------------------------------------------------------------- after sign-in

void ZVLoginViewController::showFailure(const std::shared_ptr<MSBaseResult>& result) {
    // These four codes end without an alert here; other failures get one. The caller has already
    // stopped the spinner by this point.
    auto code = result->httpError();
    if (code == MSHttpCodeNetUnreachable || code == MSHttpCodeServerError || code == MSHttpCodeTokenTimeout ||
        code == MSHttpCodeCancelled)
        return;
    // A refusal without the server's words gets the app's own, never an empty alert.
    std::string msg = result->error && result->error->msg ? *result->error->msg : "";
    // A message made up of blanks counts as missing too. Otherwise the server's text is shown
    // unchanged, with its surrounding blanks.
    if (msg.find_first_not_of(" \t\r\n") == std::string::npos)
        msg = MSLocalizedString(ZVSignInSession::kSignInFailedKey);
    ui::AlertView::make(MSLocalizedString("common.msg"), msg, {}, MSLocalizedString("common.cancel"))->show();
}

void ZVLoginViewController::leaveScreen() {
    auto nav = navigationController();
    // A sign-in screen at the root of its stack (the push router opens it
    // so) has nowhere to go back to: the main view takes over.
    if (!nav || nav->viewControllers().size() <= 1 || nav->viewControllers().front().get() == this) {
        gotoMainView();
        return;
    }
    // openType 1 steps back to the screen that opened this one; the other values unwind the whole
    // stack.
    if (openType == 1) nav->popViewController(true);
    else nav->popToRootViewController(true);
}

void ZVLoginViewController::sendPushToken(const std::string& token) {
    MSLOG_INFO("push token");
    Json param = ZVDataSolver::pusherIndexIos(userModel_ ? userModel_->userID : Json(), token);
    ZVUserInstance::sportMgr()->pusherIndexIosOfMid(tickets_.issue(kPushToken), param);
}

void ZVLoginViewController::msLoginFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // The spinner stops before this check, so even an answer to someone else's request ends it.
    // Nothing in the result may be acted on until the ticket is accepted.
    if (!tickets_.take(result, kPhoneLogin)) return;
    if (!result->success) {
        showFailure(result);
        return;
    }
    MSLOG_INFO("login success");
    const std::string account = userPhone.lock() ? userPhone.lock()->text() : "";
    auto weak = weakAs<ZVLoginViewController>();
    // The callback holds the screen weakly: a screen closed in the meantime is not kept alive, and
    // the steps that need it are skipped.
    const bool accepted =
        ZVSignInSession::signIn(ZVSignInSession::Method::Phone, result->data, {account, userPassword_}, [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->userModel_ = UserModel::shareUserModel();
            // With no push token there is nothing to report, so the screen leaves now. Otherwise
            // it stays until msPushIndexIosFinished hears about the token.
            auto token = UserDefaults::standard().stringForKey(ZVTools::kPushTokenKey);
            if (ZVTools::isEmpty(token)) self->leaveScreen();
            else self->sendPushToken(*token);
        });
    // Nothing is written for an answer that names no account or no session.
    if (!accepted) popSingleBtnMsg(MSLocalizedString(ZVSignInSession::kSignInFailedKey), "");
}

void ZVLoginViewController::thirdConnectRequestFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    handleThirdLoginResult(result);
}

void ZVLoginViewController::qqWebLoginFinished(const std::shared_ptr<MSBaseResult>& result) {
    // Only a page this screen opened answers for it.
    if (!qqWebPageOpen_ || !result) return;
    // Held rather than handled, because the web page is still on top. viewDidAppear picks it up,
    // and a second answer before then replaces the first.
    loginWebQQResult_ = result;
}

void ZVLoginViewController::handleThirdLoginResult(const std::shared_ptr<MSBaseResult>& given) {
    auto result = given;  // may be the held result itself, which is cleared here
    // Compared before the reset below, after which the held pointer could no longer identify the
    // page's answer.
    bool fromQQPage = result && result == loginWebQQResult_;
    loginWebQQResult_.reset();
    if (!result) return;
    // The page's answer was not issued through tickets_, so it is recognised by carrying the bare
    // label kSocialLogin as its number. Other answers must match a ticket.
    bool ours = fromQQPage ? result->mid == kSocialLogin : tickets_.take(result, kSocialLogin);
    if (!ours) return;
    if (!result->success) {
        showFailure(result);
        return;
    }
    auto weak = weakAs<ZVLoginViewController>();
    const bool accepted = ZVSignInSession::signIn(ZVSignInSession::Method::Social, result->data, {}, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->userModel_ = UserModel::shareUserModel();
        // Stored before the profile request goes out, so the basic fields are in the defaults even
        // if that request fails.
        self->saveBasicDic();
        self->userInfo();
    });
    if (!accepted) popSingleBtnMsg(MSLocalizedString(ZVSignInSession::kSignInFailedKey), "");
}

void ZVLoginViewController::userInfo() {
    if (!userModel_) userModel_ = UserModel::shareUserModel();
    if (userModel_->userID.is_null()) {
        popSingleBtnMsg("未获取到有效的ID", "");
        endLoadingAnimation();
        return;
    }
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->getUserInfoOfMid(tickets_.issue(kUserInfo),
                                                 ZVDataSolver::getUserInfo(Json::array({userModel_->userID})));
}

void ZVLoginViewController::msRequestFinished(const std::shared_ptr<MSBaseResult>& result) {
    // Here the ticket comes before the spinner: a profile fetched for another screen must not end
    // this screen's loading state.
    if (!tickets_.take(result, kUserInfo)) return;
    endLoadingAnimation();
    if (!result->success) return;
    MSLOG_INFO("user info arrived");
    // Sent before the profile is examined, so the location goes out even when the answer holds no
    // usable "info" list.
    reportLocation();
    Json info = loginValueOf(result->data, "info");
    if (!info.is_array() || info.empty() || !info[0].is_object()) return;
    // Refers into the local copy info, which has to stay unchanged while dic is in use.
    const Json& dic = info[0];
    auto& d = UserDefaults::standard();
    // Profile keys only: the answer also carries the messaging password.
    d.setDictionary("myusermodel", ZVSignInSession::profileOnly(dic));
    Json phone = loginValueOf(dic, "phone");
    // Replaces the stored account with the profile's number but carries the stored digest over, as
    // both are saved in one call.
    if (phone.is_string() && !phone.get_ref<const std::string&>().empty())
        ZVTools::saveLoginAccount(phone.get<std::string>(), ZVTools::getLoginPassword().value_or(""));
    if (!userModel_) userModel_ = UserModel::shareUserModel();
    userModel_->customWithDic(dic);
    // Takes numbers and numeric strings. "62" passes, "0" and "abc" do not, the latter because
    // stoll throws. Strings are cut to whole numbers, so "0.5" fails while the number 0.5 passes.
    // A rejected value leaves the stored weight or height alone.
    auto positive = [](const Json& v) {
        if (v.is_number()) return v.get<double>() > 0;
        if (v.is_string()) {
            try {
                return std::stoll(v.get<std::string>()) > 0;
            } catch (...) { return false; }
        }
        return false;
    };
    Json weight = loginValueOf(dic, "weight");
    Json height = loginValueOf(dic, "height");
    if (positive(weight)) d.setObject(ZVTools::kPersonWeightKey, weight);
    if (positive(height)) d.setObject(ZVTools::kPersonHeightKey, height);
    saveBasicDic();
    ZVAppInstance::setUserId(userModel_->userID);
    if (auto inbox = ZVUserInstance::userMsgMgr()) inbox->syncUserMsg();
    ZVTools::uploadBaiduChannelId();
    auto token = d.stringForKey(ZVTools::kPushTokenKey);
    if (ZVTools::isEmpty(token)) {
        auto nav = navigationController();
        if (nav && nav->viewControllers().size() > 1) nav->popViewController(true);
        else gotoMainView();
    } else {
        sendPushToken(*token);
    }
}

void ZVLoginViewController::msPushIndexIosFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kPushToken)) return;
    auto code = result->httpError();
    if (!result->success && (code == MSHttpCodeNetUnreachable || code == MSHttpCodeServerError ||
                             code == MSHttpCodeTokenTimeout || code == MSHttpCodeCancelled)) {
        // When the server could not be asked properly, the user still gets in, straight to the
        // main view. A success or any other refusal takes the normal way out through leaveScreen.
        gotoMainView();
        return;
    }
    leaveScreen();
}

void ZVLoginViewController::reportLocation() {
    auto lat = loginStoredDouble("location_latitude");
    auto lon = loginStoredDouble("location_longitude");
    // Half a position is not reported: both coordinates must be stored.
    if (!lat || !lon) return;
    ZVUserInstance::sportMgr()->reportLocationOfMid(
        tickets_.issue(kReportLocation),
        ZVDataSolver::reportLocationWithUserID(userModel_ ? userModel_->userID : Json(), *lon, *lat));
}

void ZVLoginViewController::msReportLocationFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // The outcome is not used; taking the ticket merely settles the request.
    tickets_.take(result, kReportLocation);
}

void ZVLoginViewController::saveBasicDic() {
    if (!userModel_) userModel_ = UserModel::shareUserModel();
    auto& m = *userModel_;
    // A missing nick becomes the user id as text: the string "1042" is used as it is, and the
    // number 1042 is dumped to "1042". The shared model changes too, not just the stored
    // dictionary.
    if (m.nick.is_null() || (m.nick.is_string() && m.nick.get_ref<const std::string&>().empty()))
        m.nick = m.userID.is_string() ? m.userID : Json(m.userID.dump());
    Json dic = Json::object();
    // Null fields are left out of the dictionary instead of being stored as nulls.
    auto put = [&dic](const char* key, const Json& v) {
        if (!v.is_null()) dic[key] = v;
    };
    put("province", m.province);
    put("city", m.city);
    put("user_id", m.userID);
    put("friend_user_ids", m.friendsArr);
    put("nick", m.nick);
    put("time", m.time);
    put("launch_activity", m.launchActivityArr);
    put("love_sports", m.loveSports);
    put("rank", m.rank);
    put("sex", m.sex);
    put("phone", m.phone);
    put("status", m.status);
    put("signature", m.signature);
    put("join_activity", m.joinActivityArr);
    put("join_activity_num", m.joinActivityNum);
    put("friend_num", m.friendNum);
    put("launch_activity_num", m.launchActivityNum);
    UserDefaults::standard().setDictionary("myusermodel", dic);
}

void ZVLoginViewController::gotoMainView() {
    MSLOG_INFO("gotoMainView");
    std::shared_ptr<ui::Window> window;
    if (!pushInfo_) {
        MSLOG_INFO("enter main view");
        window = ZVTools::getMainWindow();
    } else {
        // The main view opens on the window the router gave; the router
        // then opens the push's screen on it.
        window = appWindow.lock();
        if (!window) window = ZVTools::getMainWindow();
    }
    // Last resort when neither the router nor ZVTools supplied a window: the key window, if there
    // is one.
    if (!window) {
        if (auto* key = ui::Window::keyWindow()) window = key->sharedAs<ui::Window>();
    }
    auto root = ui::ScreenFactory::create(ZVLoginFlow::kRootTabBarClass);
    // Without a window or a root screen the current root stays in place.
    if (window && root) window->setRootViewController(root);
    // The push this screen was opened for goes back to the router.
    if (pushInfo_) platform::NotificationCenter::defaultCenter().post(kPushSignInDoneNotification);
}
