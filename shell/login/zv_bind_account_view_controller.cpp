/*
 * Drives the account binding screen from button taps to server answers and back to the buttons. A
 * request normally takes a number from tickets_, its answer comes back as a broadcast
 * notification, and the handler checks the ticket before it touches any state. Confirmed changes
 * go into the shared UserModel and, for the WeChat and QQ ids, into the stored account, and the
 * bind buttons are then hidden or shown to match. QQ binding runs in a web screen instead: its
 * result is parked in a member and handled when this screen appears again. Alerts share one
 * delegate method, which tells them apart by object identity.
 */
#include "shell/login/zv_bind_account_view_controller.h"

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "account/session/zv_sign_out.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_bind_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "shell/base/zv_prompt.h"
#include "shell/hud/loading_view_manager.h"
#include "shell/login/zv_login_flow.h"
#include "shell/web/zv_web_view_controller.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::NotificationCenter;
using platform::UserDefaults;

namespace {

// The circle host's page (the host is a base address, with or without its
// closing "/").
std::string bindCirclePage(const std::string& page) {
    // With an empty setting no slash is added, so the result is the bare page path, such as
    // "bind/qqLogin".
    std::string base = platform::Settings::shared().text(ZVLoginFlow::kCircleHostSetting);
    if (!base.empty() && base.back() != '/') base += '/';
    return base + page;
}

}  // namespace

// Data that is not an object and a missing key both give a null Json, so callers can pass the
// result straight to textOrNumber without checking the shape of the answer first.
Json ZVBindAccountViewController::fieldOf(const Json& data, const char* key) {
    if (!data.is_object()) return Json();
    auto it = data.find(key);
    return it == data.end() ? Json() : *it;
}

// Outlets and actions are matched by name, so these strings have to stay equal to the names the
// layout uses; renaming a member alone does not change the link.
ZVBindAccountViewController::ZVBindAccountViewController() {
    setClassName(kClassName);
    bindOutlet("mTitleLabel", mTitleLabel);
    bindOutlet("phoneNoTitleLabel", phoneNoTitleLabel);
    bindOutlet("hasBindPhoneLabel", hasBindPhoneLabel);
    bindOutlet("wxNoTitleLabel", wxNoTitleLabel);
    bindOutlet("qqNoTitleLabel", qqNoTitleLabel);
    bindOutlet("unbindRemindTitleLabel", unbindRemindTitleLabel);
    bindOutlet("unbindRemindTipLabel", unbindRemindTipLabel);
    bindOutlet("phoneBindBtn", phoneBindBtn);
    bindOutlet("unbindWxBtn", unbindWxBtn);
    bindOutlet("wxBindBtn", wxBindBtn);
    bindOutlet("unbindQQBtn", unbindQQBtn);
    bindOutlet("qqBindBtn", qqBindBtn);
    bindOutlet("unbindCancelBtn", unbindCancelBtn);
    bindOutlet("unbindConfirmBtn", unbindConfirmBtn);
    bindOutlet("loginBtn", loginBtn);
    bindOutlet("logoutBtn", logoutBtn);
    bindOutlet("shadeView", shadeView);
    bindOutlet("unbindAlertView", unbindAlertView);
    bindOutlet("bindSV", bindSV);
    bindOutlet("bindABBackView", bindABBackView);
    bindOutlet("findYourAccountDataNeedMergeTitleLabel", findYourAccountDataNeedMergeTitleLabel);
    bindOutlet("accALabel", accALabel);
    bindOutlet("accBLabel", accBLabel);
    bindOutlet("accANickName", accANickName);
    bindOutlet("accBNickName", accBNickName);
    bindOutlet("accASumDistanceLabel", accASumDistanceLabel);
    bindOutlet("accADayRunCntLabel", accADayRunCntLabel);
    bindOutlet("accAYinHuaCntLabel", accAYinHuaCntLabel);
    bindOutlet("accAMarathonCntLabel", accAMarathonCntLabel);
    bindOutlet("accBSumDistanceLabel", accBSumDistanceLabel);
    bindOutlet("accBDayRunCntLabel", accBDayRunCntLabel);
    bindOutlet("accBYinHuaCntLabel", accBYinHuaCntLabel);
    bindOutlet("accBMarathonCntLabel", accBMarathonCntLabel);
    bindOutlet("accAHeadIV", accAHeadIV);
    bindOutlet("accBHeadIV", accBHeadIV);
    bindOutlet("accAMasterBtn", accAMasterBtn);
    bindOutlet("accBMasterBtn", accBMasterBtn);
    bindOutlet("cancelUnionBtn", cancelUnionBtn);
    bindOutlet("compareBtn", compareBtn);
    // The vectors get their full size before the loops because bindOutlet is handed the elements
    // themselves, and a later resize could move them in memory. Outlet names count from 1 while
    // indexes count from 0: element 0 is "mergeTip1Label" and element 9 is "mergeTip10Label".
    mergeTipLabels.resize(10);
    for (int i = 0; i < 10; ++i) bindOutlet("mergeTip" + std::to_string(i + 1) + "Label", mergeTipLabels[i]);
    accountInfoLabels.resize(8);
    for (int i = 0; i < 8; ++i) bindOutlet("accountInfo" + std::to_string(i + 1) + "Label", accountInfoLabels[i]);

    // One handler serves two action names that differ only in case. Without a navigation
    // controller the tap does nothing.
    auto back = [this](ui::Responder*) {
        if (auto nav = navigationController()) nav->popViewController(true);
    };
    bindAction("goback:", back);
    bindAction("goBack:", back);
    bindAction("phoneBind:", [this](ui::Responder*) { phoneBind(); });
    bindAction("wxBind:", [this](ui::Responder*) { wxBind(); });
    bindAction("qqBind:", [this](ui::Responder*) { qqBind(); });
    bindAction("wxUnbind:", [this](ui::Responder*) { wxUnbind(); });
    bindAction("qqUnbind:", [this](ui::Responder*) { qqUnbind(); });
    bindAction("unbindCancel:", [this](ui::Responder*) { unbindCancel(); });
    bindAction("unbindClick:", [this](ui::Responder*) { unbindClick(); });
    bindAction("loginClick:", [this](ui::Responder*) { loginClick(); });
    bindAction("logoutClick:", [this](ui::Responder*) { logoutClick(); });
    bindAction("accAMasterClick:", [this](ui::Responder*) { accAMasterClick(); });
    bindAction("accBMasterClick:", [this](ui::Responder*) { accBMasterClick(); });
    bindAction("cancelUnion:", [this](ui::Responder*) { cancelUnion(); });
    // The compare button starts the in-app way to merge: it asks for the bind info of the accounts
    // rather than opening the merge web page.
    bindAction("compareClick:", [this](ui::Responder*) { getUserBindInfo(); });
}

ZVBindAccountViewController::~ZVBindAccountViewController() = default;

void ZVBindAccountViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    userModel = UserModel::shareUserModel();
    bindInfoUserIDArray.clear();
    for (auto* slot : {&phoneBindBtn, &qqBindBtn, &wxBindBtn, &accAMasterBtn, &accBMasterBtn, &cancelUnionBtn})
        if (auto b = slot->lock()) b->layer().cornerRadius = 5;
    // The corner radius alone would not clip the child views of the panel; masksToBounds cuts them
    // to the rounded shape as well.
    if (auto v = unbindAlertView.lock()) {
        v->layer().cornerRadius = 5;
        v->layer().masksToBounds = true;
    }
    // The content is as wide as the screen's view, so the merge view scrolls vertically, over the
    // height of its back view. If that view is absent the content height is 0 and there is nothing
    // to scroll.
    if (auto sv = bindSV.lock()) {
        auto back = bindABBackView.lock();
        sv->setContentSize({view()->bounds().width(), back ? back->frame().height() : 0});
    }
    for (auto* slot : {&loginBtn, &logoutBtn})
        if (auto b = slot->lock()) b->layer().cornerRadius = 4;
}

void ZVBindAccountViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    UserDefaults::standard().setString("isSetBind", "YES");
    // The flag starts false and becomes true here, so despite its name it means that the first
    // appearance has already happened. The alert, the first drawing and the first bind query are
    // therefore set up once per screen.
    if (!isFirstAppear) {
        isFirstAppear = true;
        expiresAlertView =
            ui::AlertView::make("", MSLocalizedString("common.loginTimeout.text"), weakAs<ui::AlertViewDelegate>(),
                                MSLocalizedString("common.cancel"), {MSLocalizedString("common.reLogin.title")});
        // The buttons are drawn from the model already in memory, then the query is sent;
        // msGetBindFinished draws them again with the server's values.
        customBindView();
        getBindWithCache(true);
    }
    // Done at each appearance, not just the first, because the sign-in state can change while
    // another screen, such as the login screen, covers this one.
    if (auto b = loginBtn.lock()) b->setHidden(isLogin);
    if (auto b = logoutBtn.lock()) b->setHidden(!isLogin);
}

void ZVBindAccountViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // The web page's notifications arrive while its own screen may still be on top, so the results
    // are kept and used here, once this screen is showing and can present an alert or push a page.
    // If both are set, the bind result goes first and the merge result stays for the next
    // appearance.
    if (webQQBindResult) handleWebQQFinishResult();
    else if (webQQNeedMergeResult) handleWebQQNeedMergeFinishResult();
}

void ZVBindAccountViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    auto& nc = NotificationCenter::defaultCenter();
    // These notifications are broadcast, so answers to requests of other screens can reach the
    // handlers too. That is why the ones that act at once on a request's answer check its ticket
    // first.
    observeResult("NTF_HTTP_GET_BIND", &ZVBindAccountViewController::msGetBindFinished);
    observeResult("NTF_HTTP_NEW_BIND_WITH_PHONE", &ZVBindAccountViewController::msNewBindWithPhoneFinished);
    observeResult("NTF_HTTP_GET_USER_BIND_INFO", &ZVBindAccountViewController::msGetUserBindInfoFinished);
    observeResult("NTF_HTTP_UNION_BIND", &ZVBindAccountViewController::msUnionBindFinished);
    observeResult("NTF_HTTP_UNBIND_QQWX", &ZVBindAccountViewController::msUnBindQQWxFinished);
    observeResult(NTF_MGR_WECHAT_CONNECT_FINISHED, &ZVBindAccountViewController::wechatBindFinished);
    observeResult(NTF_MGR_QQ_CONNECT_FINISHED, &ZVBindAccountViewController::QQBindFinished);
    observeResult(NTF_HTTP_QQ_BIND_FINISH, &ZVBindAccountViewController::webQQBindFinished);
    observeResult(NTF_HTTP_QQ_BIND_NEED_MERGE, &ZVBindAccountViewController::webQQBindNeedMergeFinished);
    // These two are observed directly because their handlers take the whole notification and read
    // its value themselves, where the others expect an MSBaseResult.
    nc.addObserver(observerOwner(), "BindExistUserID", [this](const platform::Notification& n) { bindExistUserID(n); });
    nc.addObserver(observerOwner(), "BindNewPhone", [this](const platform::Notification& n) { bindNewPhone(n); });
}

void ZVBindAccountViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    // Builds the text key from class name, field and kind, for example
    // "ZVBindAccountViewController.mTitleLabel.text" for a label or
    // "ZVBindAccountViewController.wxBindBtn.title" for a button. The field strings in the tables
    // are part of these keys.
    auto key = [](const std::string& field, const char* kind) {
        return MSLocalizedString(std::string(kClassName) + "." + field + "." + kind);
    };
    const std::pair<const char*, std::weak_ptr<ui::Label>*> labels[] = {
        {"mTitleLabel", &mTitleLabel},
        {"phoneNoTitleLabel", &phoneNoTitleLabel},
        {"hasBindPhoneLabel", &hasBindPhoneLabel},
        {"wxNoTitleLabel", &wxNoTitleLabel},
        {"qqNoTitleLabel", &qqNoTitleLabel},
        {"findYourAccountDataNeedMergeTitleLabel", &findYourAccountDataNeedMergeTitleLabel},
        {"unbindRemindTitleLabel", &unbindRemindTitleLabel},
        {"unbindRemindTipLabel", &unbindRemindTipLabel},
    };
    for (const auto& [field, slot] : labels)
        if (auto l = slot->lock()) l->setText(key(field, "text"));
    for (size_t i = 0; i < mergeTipLabels.size(); ++i)
        if (auto l = mergeTipLabels[i].lock()) l->setText(key("mergeTip" + std::to_string(i + 1) + "Label", "text"));
    for (size_t i = 0; i < accountInfoLabels.size(); ++i)
        if (auto l = accountInfoLabels[i].lock())
            l->setText(key("accountInfo" + std::to_string(i + 1) + "Label", "text"));
    const std::pair<const char*, std::weak_ptr<ui::Button>*> buttons[] = {
        {"phoneBindBtn", &phoneBindBtn},
        {"unbindWxBtn", &unbindWxBtn},
        {"wxBindBtn", &wxBindBtn},
        {"unbindQQBtn", &unbindQQBtn},
        {"qqBindBtn", &qqBindBtn},
        {"cancelUnionBtn", &cancelUnionBtn},
        {"unbindCancelBtn", &unbindCancelBtn},
        {"unbindConfirmBtn", &unbindConfirmBtn},
    };
    for (const auto& [field, slot] : buttons)
        if (auto b = slot->lock()) b->setTitle(key(field, "title"));
}

// ---------------------------------------------------------------- bind state

void ZVBindAccountViewController::customBindView() {
    // A kind counts as bound when its value reads as non-empty text. The fields are Json and may
    // hold text or a number, and a null left by an absent answer field or by an unbind reads as
    // empty, which means not bound.
    auto m = UserModel::shareUserModel();
    const bool phoneBound = !answer::textOrNumber(m->phone).value_or("").empty();
    const bool wxBound = !answer::textOrNumber(m->wxOpenID).value_or("").empty();
    const bool qqBound = !answer::textOrNumber(m->qqOpenID).value_or("").empty();
    if (auto b = phoneBindBtn.lock()) b->setHidden(phoneBound);
    if (auto b = wxBindBtn.lock()) b->setHidden(wxBound);
    if (auto b = qqBindBtn.lock()) b->setHidden(qqBound);
    if (auto l = accALabel.lock()) {
        // The phone when bound, else WeChat, else QQ.
        if (qqBound) l->setText(MSLocalizedString("common.qqNo"));
        // Each later match overwrites the earlier one, which gives the priority. With QQ and phone
        // bound the label is first set to the QQ text and ends as the phone text; with nothing
        // bound it keeps what it had.
        if (wxBound) l->setText(MSLocalizedString("common.wxNo"));
        if (phoneBound) l->setText(MSLocalizedString("common.phoneNo"));
    }
}

void ZVBindAccountViewController::getBindWithCache(bool) {
    // The number issued under kGetBind travels with the request, and msGetBindFinished looks for
    // it in the answer. isAwaitingBindState reports on this same ticket.
    ZVUserInstance::bindMgr()->getBindOfMid(tickets_.issue(kGetBind),
                                            ZVDataSolver::getBindWithUserID(UserModel::shareUserModel()->userID));
}

void ZVBindAccountViewController::msGetBindFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // A failed query is silent: the buttons keep showing the state last known, and no alert is
    // raised for a refresh the user did not ask for.
    if (!tickets_.take(result, kGetBind) || !result->success) return;
    const Json& data = result->data;
    userModel = UserModel::shareUserModel();
    // A field missing from the answer is stored as null on purpose of showing the server's state:
    // a binding that was removed elsewhere becomes unbound here too.
    userModel->phone = fieldOf(data, "phone_num");
    userModel->qqOpenID = fieldOf(data, "qq_openid");
    userModel->wxOpenID = fieldOf(data, "weixin_openid");
    userModel->vezuName = fieldOf(data, "vezu_name");
    // The stored account carries its own copy of the two open ids, so it is changed along with the
    // shared model and then handed back through setAccount. There may be no account, in which case
    // the model alone is updated.
    if (auto account = ZVUserInstance::getAccount()) {
        account->qqOpenID = fieldOf(data, "qq_openid");
        account->wxOpenID = fieldOf(data, "weixin_openid");
        ZVUserInstance::setAccount(account);
    }
    customBindView();
}

// ---------------------------------------------------------------- phone

void ZVBindAccountViewController::phoneBind() {
    // std::any keeps the exact type, so the value is built as std::int64_t; a reader that casts to
    // plain int would not match it.
    pushScreen(ui::ScreenFactory::create(ZVLoginFlow::kRegisterClass, {{"openType", std::any(std::int64_t(2))}}));
}

void ZVBindAccountViewController::bindNewPhone(const platform::Notification& n) {
    std::string number;
    // A notification whose value is not a string leaves the number empty, and the method then ends
    // before a request is sent or the loading animation starts.
    if (auto* s = n.valueAs<std::string>()) number = *s;
    if (number.empty()) return;
    // Kept in the member because the answer handler needs it later: the number enters the shared
    // model only when the server has accepted it.
    phone = number;
    startLoadingAnimation();
    ZVUserInstance::bindMgr()->newBindWithPhoneOfMid(
        tickets_.issue(kNewBind), ZVDataSolver::newBindWithUserID(UserModel::shareUserModel()->userID, phone));
}

void ZVBindAccountViewController::msNewBindWithPhoneFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kNewBind)) return;
    // On failure the shared model and the button stay as they were, so the user can try again.
    if (!result->success) {
        showFailure(result);
        return;
    }
    UserModel::shareUserModel()->phone = phone;
    if (auto b = phoneBindBtn.lock()) b->setHidden(true);
    ui::AlertView::make(MSLocalizedString("ZVBindAccountViewController.bindSuccess.title"),
                        MSLocalizedString("ZVBindAccountViewController.bindPhoneTip.msg"), {},
                        MSLocalizedString("common.ok"))
        ->show();
}

// ---------------------------------------------------------------- WeChat and QQ

void ZVBindAccountViewController::wxBind() {
    // Checked before the ticket is issued, so that no ticket is left waiting for an answer that
    // cannot come.
    if (!ZVUserInstance::wechatMgr()->isWechatInstalled()) {
        LoadingViewManager::sharedInstance().showHUDWithText(MSLocalizedString("common.open.wechatNotInstalled"),
                                                             view().get(), 1.5f);
        return;
    }
    startLoadingAnimation();
    // The answer comes back as NTF_MGR_WECHAT_CONNECT_FINISHED and reaches connectBindFinished,
    // which accepts it by this ticket.
    ZVUserInstance::accountMgr()->wechatBind(nullptr, tickets_.issue(kWechatBind));
}

void ZVBindAccountViewController::qqBind() {
    // No ticket is issued for this path. The outcome arrives through the two web QQ notifications,
    // which just store it until viewDidAppear.
    pushScreen(ui::ScreenFactory::create("ZVWebViewController", {{"url", std::any(bindCirclePage("bind/qqLogin"))}}));
}

void ZVBindAccountViewController::wechatBindFinished(const std::shared_ptr<MSBaseResult>& result) {
    connectBindFinished(result, kWechatBind, wxBindBtn);
}

// QQ binds through the web page here, so a QQ connect answer is taken only
// for a connect this screen numbered; another screen's is not ours.
void ZVBindAccountViewController::QQBindFinished(const std::shared_ptr<MSBaseResult>& result) {
    connectBindFinished(result, kQQBind, qqBindBtn);
}

void ZVBindAccountViewController::connectBindFinished(const std::shared_ptr<MSBaseResult>& result, int label,
                                                      const std::weak_ptr<ui::Button>& bindButton) {
    endLoadingAnimation();
    // Only this screen's own bind, and only while it shows.
    if (!isViewAppear || !tickets_.take(result, label)) return;
    if (result->success) {
        // A success can still mean that the WeChat or QQ identity belongs to another account. The
        // event says so, and the merge then begins while the bind button stays visible, since
        // nothing has been bound yet.
        if (result->event == NTF_MGR_EVENT_CHECK_MERGE) mergeAccount();
        else if (auto b = bindButton.lock()) b->setHidden(true);
        return;
    }
    // Both the error and its message are optional; a failure without a message ends quietly here.
    if (result->error && result->error->msg)
        ui::AlertView::make(MSLocalizedString("common.prompt"), *result->error->msg, {},
                            MSLocalizedString("common.cancel"))
            ->show();
}

void ZVBindAccountViewController::handleWebQQFinishResult() {
    // The member is emptied before the result is used, so the next appearance of the screen does
    // not handle the same result again.
    auto result = std::move(webQQBindResult);
    webQQBindResult.reset();
    if (!result) return;
    const Json code = fieldOf(result->data, "code");
    // The code may be the number 0 or the text "0"; both read as "0" and mean success. A missing
    // code reads as empty text and takes the failure path below.
    if (answer::textOrNumber(code).value_or("") == "0") {
        if (auto b = qqBindBtn.lock()) b->setHidden(true);
        // The web page did the binding, so this screen has no open id to store. Asking for the
        // bind state again brings it into the model and the account.
        getBindWithCache(false);
        return;
    }
    const std::string msg = answer::textOrNumber(fieldOf(result->data, "msg")).value_or("");
    if (!msg.empty()) showAlertWithTitle("", msg);
}

// ---------------------------------------------------------------- unbinding

void ZVBindAccountViewController::fadeUnbindAlert(bool show, std::function<void()> finished) {
    // The closure below holds these strong pointers, so both views live until the animation no
    // longer needs them, even if the screen goes away.
    auto panel = unbindAlertView.lock();
    auto shade = shadeView.lock();
    ui::animate(
        kUnbindFadeSeconds,
        [panel, shade, show] {
            if (panel) panel->setAlpha(show ? 1 : 0);
            if (shade) shade->setAlpha(show ? 0.3 : 0);
        },
        [finished = std::move(finished)](bool done) {
            // The follow-up runs only after a fade that ran to its end; an interrupted fade drops
            // it, and with it the unbind request that unbindClick passes in.
            if (done && finished) finished();
        });
}

void ZVBindAccountViewController::wxUnbind() {
    // Both kinds share one confirmation panel, so the choice is remembered here for unbindClick.
    // The text is also sent to the server as it stands.
    unbindType = "unbind_wx";
    fadeUnbindAlert(true);
}

void ZVBindAccountViewController::qqUnbind() {
    unbindType = "unbind_qq";
    fadeUnbindAlert(true);
}

void ZVBindAccountViewController::unbindCancel() { fadeUnbindAlert(false); }

void ZVBindAccountViewController::unbindClick() {
    // The request waits for the panel to fade out. The screen may be closed in that time, so the
    // closure holds a weak pointer and gives up when the screen is gone.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    fadeUnbindAlert(false, [weak] {
        auto self = std::dynamic_pointer_cast<ZVBindAccountViewController>(weak.lock());
        if (!self) return;
        // Turns the remembered choice into its ticket label: "unbind_qq" gives 3, "unbind_wx"
        // gives 4. Other text gives 0, which is not a label, and nothing is sent.
        int label = self->unbindType == "unbind_qq" ? kUnbindQQ : self->unbindType == "unbind_wx" ? kUnbindWechat : 0;
        if (!label) return;
        self->startLoadingAnimation();
        ZVUserInstance::bindMgr()->unbindQqwxOfMid(
            self->tickets_.issue(label),
            ZVDataSolver::unbindAccountWithUserId(UserModel::shareUserModel()->userID, self->unbindType));
    });
}

void ZVBindAccountViewController::msUnBindQQWxFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // Both kinds of unbind answer under the same notification, so the label whose ticket matches
    // tells which one this is. The WeChat label is tried only if the QQ one did not match.
    const bool qq = tickets_.take(result, kUnbindQQ);
    const bool wx = !qq && tickets_.take(result, kUnbindWechat);
    if (!qq && !wx) return;
    if (!result->success) {
        showFailure(result);
        return;
    }
    // With the kind unbound, its bind button comes back so that it can be bound again.
    if (auto b = (qq ? qqBindBtn : wxBindBtn).lock()) b->setHidden(false);
    auto account = ZVUserInstance::getAccount();
    if (qq) {
        // A null open id is what customBindView reads as not bound. The stored account gets the
        // same change, or it would still hold the old id after setAccount.
        UserModel::shareUserModel()->qqOpenID = Json();
        if (account) account->qqOpenID = Json();
    } else {
        UserModel::shareUserModel()->wxOpenID = Json();
        if (account) account->wxOpenID = Json();
    }
    if (account) ZVUserInstance::setAccount(account);
}

// ---------------------------------------------------------------- sign-in and sign-out

void ZVBindAccountViewController::loginClick() { pushLoginScreen(); }

void ZVBindAccountViewController::logoutClick() {
    // Signing out takes two confirmations: this sheet, then the alert from loginOutAlert. The
    // sheet's action goes through a weak pointer, so it does not keep the screen alive.
    logoutSheet = ZVPrompt::sheet(
        view().get(), "", {MSLocalizedString("common.cancel"), nullptr},
        {{MSLocalizedString("common.logout2"),
          ZVPrompt::call(weakAs<ZVBindAccountViewController>(), &ZVBindAccountViewController::loginOutAlert)}});
}

void ZVBindAccountViewController::loginOutAlert() {
    // The alert has to be held in this member, because the click handler recognises it by
    // comparing addresses.
    logoutAlert = ui::AlertView::make(MSLocalizedString("common.prompt"),
                                      MSLocalizedString("common.sureAboutLogout.text"), weakAs<ui::AlertViewDelegate>(),
                                      MSLocalizedString("common.cancel"), {MSLocalizedString("common.confirm")});
    logoutAlert->show();
}

void ZVBindAccountViewController::gotoMainView() {
    userModel = UserModel::shareUserModel();
    auto window = ZVTools::getMainWindow();
    // Falls back to the key window when no main window is known. The root is replaced only if both
    // a window and the new root exist; otherwise the current screen stays.
    if (!window)
        if (auto* key = ui::Window::keyWindow()) window = key->sharedAs<ui::Window>();
    auto root = ui::ScreenFactory::create(ZVLoginFlow::kRootTabBarClass);
    if (window && root) window->setRootViewController(root);
}

// ---------------------------------------------------------------- alerts

void ZVBindAccountViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Index 1 is the first button after cancel, the one that confirms in each alert handled below.
    // Any other index, cancel included, ends here.
    if (index != 1) return;
    if (bMasterAlert && &alert == bMasterAlert.get()) {
        reLogin();
    } else if (unionDataAlert && &alert == unionDataAlert.get()) {
        sendUnion();
    } else if (expiresAlertView && &alert == expiresAlertView.get()) {
        pushLoginScreen();
    } else if (logoutAlert && &alert == logoutAlert.get()) {
        // Guards against a second sign-out while one is under way. The flag is set before the call
        // and cleared in the callback, whether the sign-out succeeded or not.
        if (signingOut_) return;
        signingOut_ = true;
        startLoadingAnimation();
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        // The sign-out can outlast the screen, so the callback holds it weakly. After a failed
        // sign-out the user stays here and can try again; the main view is shown only when it
        // succeeded.
        ZVSignOut::signOut(ZVSignOut::Cause::Binding, [weak](bool signedOut, std::optional<std::int64_t>) {
            auto self = std::dynamic_pointer_cast<ZVBindAccountViewController>(weak.lock());
            if (!self) return;
            self->signingOut_ = false;
            self->endLoadingAnimation();
            if (signedOut) self->gotoMainView();
        });
    } else {
        // An alert that is none of the four above belongs to the base class, so its confirmation
        // is passed on.
        ZVBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    }
}

void ZVBindAccountViewController::showAlertWithTitle(const std::string& title, const std::string& msg) {
    ui::AlertView::make(title, msg, {}, "OK")->show();
}

void ZVBindAccountViewController::showFailure(const std::shared_ptr<MSBaseResult>& result) {
    // The result is dereferenced here, so callers must pass a non-null one. Failures that
    // isQuietFailure picks out raise no alert.
    if (ZVLoginFlow::isQuietFailure(*result)) return;
    // Without a message the alert still appears, with an empty body, so a failed action the user
    // started does not pass unnoticed.
    const std::string msg = result->error && result->error->msg ? *result->error->msg : "";
    ui::AlertView::make(MSLocalizedString("common.prompt"), msg, {}, MSLocalizedString("common.cancel"))->show();
}

void ZVBindAccountViewController::pushScreen(std::shared_ptr<ui::ViewController> screen) {
    // The factory's result is checked as well as the navigation controller, so a screen that could
    // not be created leaves the stack unchanged.
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(std::move(screen), true);
}
