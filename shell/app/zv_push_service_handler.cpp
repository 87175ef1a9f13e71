/*
 * Turns a push payload into a screen. A payload is checked and remembered in the handler's fields,
 * then takes one of three ways: to the running app's listener, onto the user's current stack, or
 * through the cold start, which may first wait for a sign-in. The ways that open a screen
 * themselves meet in one routing step, which picks the screen by push type. Sign-in and
 * registration answers arrive as notifications and open the remembered push if nothing has opened
 * it yet, so the open count and the waiting flags must be kept in step with what is on screen.
 */
#include "shell/app/zv_push_service_handler.h"

#include <any>
#include <cmath>

#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"
#include "shell/base/zv_screen_services.h"
#include "shell/statistics/zv_statistics_mgr.h"

namespace answer = platform::answer;

namespace {

// Holds the one handler behind a reference, so that sharedInstance can fill the slot on first use
// and resetForTesting can empty it again.
std::unique_ptr<ZVPushServiceHandler>& pushRouterInstance() {
    static std::unique_ptr<ZVPushServiceHandler> instance;
    return instance;
}

// An empty string counts as blank too, since the search then finds nothing.
bool pushRouterIsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The navigation stack the user looks at, if any.
platform::ui::NavigationController* pushRouterCurrentStack(platform::ui::Window* window) {
    if (!window || !window->rootViewController()) return nullptr;
    auto* root = window->rootViewController().get();
    // A navigation screen as root is the stack itself; under a tab bar it is the selected tab, and
    // null when that tab is no navigation screen. Callers pass the null on, and show then replaces
    // the root.
    if (auto* nav = dynamic_cast<platform::ui::NavigationController*>(root)) return nav;
    if (auto* tabs = dynamic_cast<platform::ui::TabBarController*>(root))
        return dynamic_cast<platform::ui::NavigationController*>(tabs->selectedViewController().get());
    return nullptr;
}

}  // namespace

// Digs out deze.custom_content: {"deze": {"custom_content": {"notify_type": "new_message"}}} gives
// the inner object. A missing level gives a null Json, which handlePushInfo refuses because no
// type can be read from it.
Json ZVPushServiceHelper::parsePushServiceAppInfo(const Json& payload) {
    if (!payload.is_object()) return Json();
    auto deze = payload.find("deze");
    if (deze == payload.end() || !deze->is_object()) return Json();
    auto content = deze->find("custom_content");
    if (content == deze->end()) return Json();
    return *content;
}

ZVPushServiceHandler& ZVPushServiceHandler::sharedInstance() {
    auto& p = pushRouterInstance();
    if (!p) p.reset(new ZVPushServiceHandler());
    return *p;
}

// The observers capture the bare pointer, so they must go before the handler is destroyed. There
// are two keys to remove: the handler itself and the address of its waiting flag.
void ZVPushServiceHandler::resetForTesting() {
    if (auto& p = pushRouterInstance()) {
        platform::NotificationCenter::defaultCenter().removeObserver(p.get());
        platform::NotificationCenter::defaultCenter().removeObserver(&p->waitingForAutoSignIn_);
    }
    pushRouterInstance().reset();
}

// These three subscriptions last as long as the handler and share the key "this"; the wait for the
// automatic sign-in uses another key, so that it can be dropped alone.
ZVPushServiceHandler::ZVPushServiceHandler() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    nc.addObserver(this, kPushSignInDoneNotification, [this](const platform::Notification&) { pushSignInDone(); });
    nc.addObserver(this, "NTF_HTTP_LOGIN", [this](const platform::Notification& n) { msLoginFinished(n); });
    nc.addObserver(this, "NTF_HTTP_PUSHER_INDEX_IOS",
                   [this](const platform::Notification& n) { msPushIndexIosFinished(n); });
}

// A type that is missing or not a string comes back empty, which handlePushInfo treats as not a
// push for it.
std::string ZVPushServiceHandler::getPushServiceType(const Json& payload) {
    if (!payload.is_object()) return "";
    auto it = payload.find("notify_type");
    return it != payload.end() && it->is_string() ? it->get<std::string>() : "";
}

// Returns true when the push was taken over, not when a screen was shown: it may still be waiting
// for a sign-in or be held back by a recording. False means the type is blank, silent or unknown,
// or its data is unusable.
bool ZVPushServiceHandler::handlePushInfo(const Json& payload, bool running, bool coldStart) {
    const std::string type = getPushServiceType(payload);
    if (pushRouterIsBlank(type)) return false;
    notifyType_ = type;
    appLuanch_ = running;
    coldStart_ = coldStart;
    pushInfo_ = payload;
    // Each new push starts with nothing opened and no sign-in awaited, so an answer still due from
    // an earlier push acts on this one.
    opened_ = 0;
    waitingForSignIn_ = false;

    static const char* const kSilent[] = {
        "activity_apply",  "activity_start", "activity_invite", "activity_modify",     "activity_remind",
        "activity_verify", "new_discussion", "photo_upload",    "photo_upload_remind", "web_notify"};
    // These types have no screen to open, so they end here and the caller gets false.
    for (const char* t : kSilent)
        if (type == t) return false;
    if (type == "friend_apply" || type == "friend_verify") {
        std::int64_t id =
            payload.contains("user_id") ? answer::integer(payload["user_id"], answer::Texts::Leading).value_or(0) : 0;
        // A missing or unreadable id became 0 above, so one test refuses it together with zero and
        // negative ids.
        if (id < 1) return false;
        friendUserId_ = id;
    } else if (type == "new_message") {
        std::int64_t id = payload.contains("from_user_id")
                              ? answer::integer(payload["from_user_id"], answer::Texts::Leading).value_or(0)
                              : 0;
        if (id < 1) return false;
        fromUserId_ = id;
    } else if (type == "system_notify") {
        const std::string url = payload.value("url", "");
        // The address must carry a scheme separator and no white space: "page.html" is refused for
        // lacking "://".
        if (url.find("://") == std::string::npos || url.find_first_of(" \t\r\n") != std::string::npos) return false;
        systemWebUrl_ = url;
    } else if (type == "hx_message_notify") {
        hxMessageDic_ = payload;
    } else if (type != "openparam_notify") {
        // Reached by types not named above. "openparam_notify" passes without a check here, as its
        // "param" text is read only when the route opens.
        return false;
    }

    if (running) {
        gotoPushInfoView();
        return true;
    }
    if (!coldStart) {
        // Opened while the app runs: on the user's current stack.
        if (!ZVTools::isLogin()) {
            gotoLoginControllerView();
            return true;
        }
        // With no stack to be found the argument is null, and the screen becomes the window's new
        // root instead of being pushed.
        gotoPushInfoView(pushRouterCurrentStack(appWindow_.get()));
        return true;
    }
    appNotLuanchMsgHandler();
    return true;
}

void ZVPushServiceHandler::appNotLuanchMsgHandler() {
    // Must be tested before the login state below, which is not settled while the automatic
    // sign-in is still under way. A second push arriving meanwhile adds no observer: its fields
    // have already replaced the first one's, so the single callback opens the newer push.
    if (ZVSignInSession::autoSignInPending()) {
        // The launch is signing in with the stored account: the push waits
        // for its end rather than asking the user to sign in a second time.
        if (waitingForAutoSignIn_) return;
        waitingForAutoSignIn_ = true;
        auto& nc = platform::NotificationCenter::defaultCenter();
        // The flag's address serves as the observer key, so removing it in the callback leaves the
        // constructor's subscriptions in place.
        nc.addObserver(&waitingForAutoSignIn_, ZVSignInSession::kAutoSignInEndedNotification,
                       [this](const platform::Notification&) {
                           platform::NotificationCenter::defaultCenter().removeObserver(&waitingForAutoSignIn_);
                           // Cleared before going on, so that a later push can wait again.
                           waitingForAutoSignIn_ = false;
                           afterAutoSignIn();
                       });
        return;
    }
    auto& d = platform::UserDefaults::standard();
    auto stored = d.dictionaryForKey("myusermodel");
    // Both are needed: the login mark and the stored user dictionary that the user model is filled
    // from.
    if (!ZVTools::isLogin() || !stored) {
        gotoLoginControllerView();
        return;
    }
    auto model = UserModel::shareUserModel();
    // The model is filled first because the login state is set from its userID.
    model->customWithDic(*stored);
    ZVAppInstance::setLoginState(model->userID);
    MSLog::logI("appNotLuanchMsgHandler");
    gotoPushInfoView();
    // Refresh the session; the screen is already shown and stays.
    auto account = ZVTools::getLoginAccount();
    auto password = ZVTools::getLoginPassword();
    if (account && !account->empty() && password && !password->empty()) {
        Json params = ZVDataSolver::login(*account, *password, d.doubleForKey("location_longitude"),
                                          d.doubleForKey("location_latitude"));
        // The answer comes back to msLoginFinished under kLoginMid. If the push has opened by
        // then, opened_ is 1 and it is not opened twice; if a recording held it back, opened_ is
        // still 0 and the answer tries once more.
        ZVUserInstance::sportMgr()->loginOfMid(kLoginMid, params);
    }
}

// Signed in with a user id, the push opens at once as the root; otherwise the sign-in screen comes
// up and pushSignInDone continues from there.
void ZVPushServiceHandler::afterAutoSignIn() {
    // The session was just renewed: no second sign-in.
    if (ZVTools::isLogin() && ZVAppInstance::hasUserId()) gotoPushInfoView();
    else gotoLoginControllerView();
}

// Ignored unless this handler put up the sign-in screen, so a sign-in made elsewhere does not open
// an old push.
void ZVPushServiceHandler::pushSignInDone() {
    if (!waitingForSignIn_ || !appWindow_) return;
    waitingForSignIn_ = false;
    // The root is normally still the sign-in screen here. It gives way to the tab bar first, so
    // that the push screen lands on a tab's stack and the user can go back from it.
    auto root = appWindow_->rootViewController();
    if (!root || root->className() != "ZVRootTabBarController")
        appWindow_->setRootViewController(platform::ui::ScreenFactory::create("ZVRootTabBarController"));
    gotoPushInfoView(pushRouterCurrentStack(appWindow_.get()));
}

void ZVPushServiceHandler::gotoLoginControllerView() {
    const std::string name = MSLocalizable::shared().localizedStringForKey("vc.login");
    auto screen = platform::ui::ScreenFactory::create(name, {{"pushInfo", std::any(true)}});
    if (!screen || !appWindow_) return;
    // Set only once there is both a screen and a window; otherwise no sign-in could ever clear it,
    // and the login answers would keep holding the push back.
    waitingForSignIn_ = true;
    appWindow_->setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
}

// The gate before each route. A null presenting screen means the push screen becomes the root.
bool ZVPushServiceHandler::gotoPushInfoView(platform::ui::ViewController* presenting) {
    MSLog::logI("gotoPushInfoView");
    if (pushRouterIsBlank(notifyType_)) {
        MSLog::logI("notify type is null");
        return false;
    }
    // A push must not replace or cover the screen of a run being recorded. opened_ stays
    // unchanged, so a later login or registration answer may try again.
    if (ZVSportTool::shareSportTool()->isSportRecording()) return false;
    if (appLuanch_) {
        // The running app's listener decides what to do with the payload. It is held weakly, so
        // when it is gone nothing happens, yet the push still counts as handled.
        if (auto screen = delegate_.lock()) screen->didReceivePushInfo(pushInfo_);
        return true;
    }
    waitingForSignIn_ = false;
    return openRoute(presenting);
}

void ZVPushServiceHandler::show(std::shared_ptr<platform::ui::ViewController> screen,
                                platform::ui::ViewController* presenting) {
    // Tells the screen whether it stands as the root (true) or was opened from another screen
    // (false).
    screen->setValue("bNotLuanchPushNotify", std::any(presenting == nullptr));
    if (auto* nav = dynamic_cast<platform::ui::NavigationController*>(presenting)) {
        nav->pushViewController(screen, true);
    } else if (presenting && presenting->navigationController()) {
        // A plain screen is not a stack itself, so the one it sits in is used; with neither, the
        // window's root is replaced.
        presenting->navigationController()->pushViewController(screen, true);
    } else if (appWindow_) {
        appWindow_->setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
    }
    ++opened_;
}

// Returns false, leaving opened_ as it was, for a type without a route or a screen the factory
// cannot make.
bool ZVPushServiceHandler::openRoute(platform::ui::ViewController* presenting) {
    using platform::ui::ScreenFactory;
    const std::string& t = notifyType_;
    std::shared_ptr<platform::ui::ViewController> screen;
    if (t == "friend_apply") {
        // The screen takes a list, so the single id is wrapped: 42 becomes [42].
        screen =
            ScreenFactory::create("ZVNewFriendsViewController", {{"userIds", std::any(Json::array({friendUserId_}))}});
    } else if (t == "friend_verify") {
        screen = ScreenFactory::create("ZVFriendContactsViewController");
    } else if (t == "new_message") {
        screen = ScreenFactory::create("ZVSendMessageViewController", {{"friendUserID", std::any(Json(fromUserId_))}});
    } else if (t == "system_notify") {
        ZVAppInstance::statisticsMgr()->event("system_notify_web");
        screen = ScreenFactory::create("ZVWebViewController", {{"url", std::any(systemWebUrl_)}});
    } else if (t == "hx_message_notify") {
        ZVAppInstance::statisticsMgr()->event("hx_message_notify");
        // A "from" that is not a string gives an empty chatter. Only a message_type that reads as
        // 1 means a group; a missing one counts as 0, a single chat.
        std::vector<std::pair<std::string, std::any>> props = {
            {"chatter",
             std::any(hxMessageDic_.value("from", Json()).is_string() ? hxMessageDic_["from"].get<std::string>()
                                                                      : std::string())},
            {"isGroup", std::any(answer::integer(hxMessageDic_.value("message_type", Json(0)), answer::Texts::Leading)
                                     .value_or(0) == 1)}};
        if (hxMessageDic_.contains("chat_title") && hxMessageDic_["chat_title"].is_string())
            props.emplace_back("viewTitle", std::any(hxMessageDic_["chat_title"].get<std::string>()));
        screen = ScreenFactory::create("ChatViewController", props);
    } else if (t == "openparam_notify") {
        // The parameters are stored before the tab bar is rebuilt, so they are in place when the
        // new root is made. This route ignores the presenting screen.
        ZVTools::shareTool().setOpenDic(ZVTools::getUrlDicWithUrl(pushInfo_.value("param", "")));
        MSLog::logI("app_openDic == %@", ZVTools::shareTool().openDic.dump());
        gotoNewTab();
        // Counted by hand, because this route does not go through show.
        ++opened_;
        return true;
    } else {
        return false;
    }
    if (!screen) {
        MSLog::logW("push screen of %@ is not available", t);
        return false;
    }
    show(screen, presenting);
    return true;
}

void ZVPushServiceHandler::gotoNewTab() {
    auto window = ZVTools::getMainWindow();
    if (!window) return;
    // The old root is let go before the factory makes the new tab bar, so the window does not hold
    // both at once.
    window->setRootViewController(nullptr);
    window->setRootViewController(platform::ui::ScreenFactory::create("ZVRootTabBarController"));
}

// The type is compared before the cast because any_cast throws on a mismatch. Answers to other
// requests carry another mid and are dropped, as are failed ones.
void ZVPushServiceHandler::msLoginFinished(const platform::Notification& n) {
    auto result = n.object.has_value() && n.object.type() == typeid(std::shared_ptr<MSBaseResult>)
                      ? std::any_cast<std::shared_ptr<MSBaseResult>>(n.object)
                      : nullptr;
    if (!result || result->mid != kLoginMid || !result->success) return;
    MSLog::logI("login success");
    auto& d = platform::UserDefaults::standard();
    const Json& answer = result->data;
    if (answer.is_object() && answer.contains("user_id"))
        d.setInteger("user_id", answer::integer(answer["user_id"], answer::Texts::Leading).value_or(0));
    d.synchronize();
    ZVTools::uploadBaiduChannelId();
    const std::string token = d.stringForKey(ZVTools::kPushTokenKey).value_or("");
    // Without a stored token there is nothing to register, and the push is tried straight away
    // below.
    if (!token.empty()) {
        ZVUserInstance::sportMgr()->pusherIndexIosOfMid(
            kPusherIndexMid, ZVDataSolver::pusherIndexIos(UserModel::shareUserModel()->userID, token));
    }
    // The push has already opened its screen: a refreshed session does not
    // open it again over what the user now looks at.
    if (opened_ == 0 && !waitingForSignIn_) gotoPushInfoView();
}

// Success is not asked for: a failed registration does not keep the push from opening. The same
// two conditions as after the login keep it from opening twice or over the sign-in screen.
void ZVPushServiceHandler::msPushIndexIosFinished(const platform::Notification& n) {
    auto result = n.object.has_value() && n.object.type() == typeid(std::shared_ptr<MSBaseResult>)
                      ? std::any_cast<std::shared_ptr<MSBaseResult>>(n.object)
                      : nullptr;
    if (!result || result->mid != kPusherIndexMid) return;
    if (opened_ == 0 && !waitingForSignIn_) gotoPushInfoView();
}
