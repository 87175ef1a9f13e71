/*
 * Decides what a launch shows and puts it on the window as its root. showFirstScreen() goes to the
 * guide or to viewNormalFirstController(), which picks between the guest, the stored profile and a
 * new sign-in with the saved account. That sign-in is asynchronous: its answer returns as a
 * notification to msLoginFinished(), which enters the tab bar or signs out first. The static state
 * holds the window, the guide and the waiting account between these calls, so subscribing has to
 * come before the request.
 */
#include "shell/firstscreen/zv_first_screen.h"

#include <optional>
#include <string>

#include "account/manager/zv_account_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "account/session/zv_sign_out.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/render/render.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "shell/guide/zv_guide_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

using platform::UserDefaults;
namespace ui = platform::ui;

namespace {

// The launch's window and what waits on it.
struct FirstScreenState {
    // Weak, so this static state does not keep a closed window alive; launchWindow() falls back to
    // the main window.
    std::weak_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> guide;
    std::optional<std::string> reSignInAccount;  // set while the re-sign-in waits
    bool subscribed = false;
    // Its value is never used: its address is the key under which the observers are added and
    // later removed.
    char observer = 0;
};

FirstScreenState& firstScreenState() {
    static FirstScreenState state;
    return state;
}

void subscribeFirstScreenResults() {
    auto& s = firstScreenState();
    // Both showFirstScreen() and viewNormalFirstController() call this; a second subscription
    // would deliver each result twice.
    if (s.subscribed) return;
    s.subscribed = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(&s.observer, "NTF_HTTP_LOGIN", [](const platform::Notification& n) {
        if (auto result = n.objectAs<MSBaseResult>()) ZVFirstScreen::msLoginFinished(*result);
    });
    center.addObserver(&s.observer, "NTF_HTTP_PUSHER_INDEX_IOS", [](const platform::Notification& n) {
        if (auto result = n.objectAs<MSBaseResult>()) ZVFirstScreen::msPushIndexIosFinished(*result);
    });
}

void registerFirstScreens() {
    // A class that is already registered is left alone, so repeated calls are harmless and an
    // earlier registration stays in force.
    if (!ui::ScreenFactory::isRegistered(ZVRootTabBarController::kClassName)) ZVRootTabBarController::registerScreen();
    if (!ui::ScreenFactory::isRegistered(ZVGuideViewController::kClassName)) ZVGuideViewController::registerScreen();
}

std::shared_ptr<ui::Window> launchWindow() {
    auto& s = firstScreenState();
    if (auto w = s.window.lock()) return w;
    return ZVTools::getMainWindow();
}

Json storedNumber(const char* key) {
    auto& d = UserDefaults::standard();
    // A missing key gives null instead of 0, because 0 is a real coordinate.
    return d.contains(key) ? Json(d.doubleForKey(key)) : Json();
}

// Keeps the signed-in user when the re-sign-in could not reach the server:
// requests go on as that user with the token already stored, and the next
// launch tries again.
void keepSignedInIdentity() {
    auto model = UserModel::shareUserModel();
    // The live login state comes first; the stored "user_id" is the fallback. Ids of 0 or less are
    // not taken, and if neither source has a valid one, the model keeps the id it had.
    if (ZVAppInstance::hasLogin() && ZVAppInstance::userId() > 0) {
        model->userID = ZVAppInstance::userId();
    } else if (auto& d = UserDefaults::standard(); d.contains("user_id") && d.integerForKey("user_id") > 0) {
        model->userID = d.integerForKey("user_id");
    }
    if (auto account = ZVTools::getLoginAccount(); account && !account->empty()) model->phone = *account;
}

}  // namespace

void ZVFirstScreen::showFirstScreen(const std::shared_ptr<ui::Window>& window) {
    registerFirstScreens();
    subscribeFirstScreenResults();
    firstScreenState().window = window;
    // A main window set earlier is kept. gotoNewTab() works on the main window, which may
    // therefore differ from the one passed here.
    if (!ZVTools::getMainWindow()) ZVTools::setMainWindow(window);
    // `zelvo screenshot` shows this window unless its owner named another.
    if (!platform::render::currentScreenWindow()) {
        // The provider outlives this call, so it holds the window weakly and yields null once the
        // window is gone.
        std::weak_ptr<ui::Window> weak = window;
        platform::render::setCurrentScreenProvider([weak]() -> ui::Window* { return weak.lock().get(); });
    }
    // A key that was never stored reads as 0, so a fresh install goes to the guide.
    if (UserDefaults::standard().integerForKey(kFirstGuideKey) != 0) {
        viewNormalFirstController(window);
    } else {
        viewGuid(window);
    }
}

void ZVFirstScreen::viewGuid(const std::shared_ptr<ui::Window>& window) {
    registerFirstScreens();
    auto& s = firstScreenState();
    // Kept in the state so guideViewController() can return it; it is released when the tab bar
    // takes over.
    s.guide = ui::ScreenFactory::create(ZVGuideViewController::kClassName);
    if (!window || !s.guide) return;
    window->setRootViewController(std::make_shared<ui::NavigationController>(s.guide));
}

void ZVFirstScreen::viewNormalFirstController(const std::shared_ptr<ui::Window>& window) {
    registerFirstScreens();
    subscribeFirstScreenResults();
    auto& s = firstScreenState();
    if (window) s.window = window;
    auto& d = UserDefaults::standard();
    const auto account = ZVTools::getLoginAccount();
    const auto digest = ZVTools::getLoginPassword();
    const bool signedIn = d.stringForKey("islogin").value_or("") == "yes";

    if (!signedIn) {
        // Set for signed-out users too. Otherwise a sign-in made after this start would look like
        // one from before the update and be cleared at the next launch.
        d.setBool(kUpdateFirstOpenedKey, true);
        getMyDeviceUserID(window);
        return;
    }
    if (!d.boolForKey(kUpdateFirstOpenedKey)) {
        // First start after an update from an older version: that sign-in
        // is not carried over; its user id is kept for the report.
        d.setInteger(kOldUserIdKey, ZVAppInstance::userId());
        ZVUserInstance::accountMgr()->clearAccountInfo();
        d.setBool(kUpdateFirstOpenedKey, true);
        d.synchronize();
        gotoMainView(window);
        return;
    }
    ZVUserInstance::accountMgr()->checkAndReportOldUserID();
    if (auto profile = d.dictionaryForKey("myusermodel")) {
        auto model = UserModel::shareUserModel();
        model->customWithDic(*profile);
        // Comes after customWithDic(), so the saved login account has the last word on the phone.
        if (account && !account->empty()) model->phone = *account;
        gotoMainView(window);
        return;
    }
    // Both parts are needed for a sign-in; if either is empty the flag is corrected to "no", so
    // later launches take the signed-out path directly.
    if (ZVTools::isEmpty(account) || ZVTools::isEmpty(digest)) {
        d.setString("islogin", "no");
        getMyDeviceUserID(window);
        return;
    }
    // The blank launch screen stays until the answer.
    s.reSignInAccount = *account;
    MSLOG_INFO("signing in again with the stored account");
    ZVUserInstance::sportMgr()->loginOfMid(
        kReSignInMid,
        ZVDataSolver::login(Json(*account), Json(*digest), storedNumber("location_longitude"),
                            storedNumber("location_latitude")));
}

void ZVFirstScreen::getMyDeviceUserID(const std::shared_ptr<ui::Window>& window) {
    // True when the model name begins with "iP": "iPhone7,2" and "iPad4,1" pass, "x86_64" does not
    // and leaves the user id as it was.
    if (ZVTools::getDeviceModel().rfind("iP", 0) == 0) {
        Json id;
        auto& d = UserDefaults::standard();
        // The app's own id is tried first, then the one shared through the app group. A stored
        // null counts as missing, and with neither present the user model is not touched.
        if (auto v = d.jsonForKey("mydeviceuserid"); v && !v->is_null()) id = *v;
        else if (auto g = UserDefaults::appGroup().jsonForKey("device_userid"); g && !g->is_null()) id = *g;
        if (!id.is_null()) UserModel::shareUserModel()->userID = id;
    }
    gotoMainView(window);
}

void ZVFirstScreen::gotoMainView(const std::shared_ptr<ui::Window>& window) {
    registerFirstScreens();
    // A null window is allowed: the sign-out callback passes one when its window has closed
    // meanwhile.
    auto target = window ? window : launchWindow();
    auto root = ui::ScreenFactory::create(ZVRootTabBarController::kClassName);
    if (!target || !root) return;
    target->setRootViewController(root);
    // Released only after the new root is in place; if no window or no tab bar was found, the
    // guide stays.
    firstScreenState().guide.reset();
}

void ZVFirstScreen::gotoNewTab() {
    registerFirstScreens();
    auto window = ZVTools::getMainWindow();
    if (!window) return;
    // Drops the old tab bar before the new one is created, so the two do not exist side by side.
    window->setRootViewController(nullptr);
    if (auto root = ui::ScreenFactory::create(ZVRootTabBarController::kClassName)) window->setRootViewController(root);
    firstScreenState().guide.reset();
}

void ZVFirstScreen::msLoginFinished(const MSBaseResult& result) {
    auto& s = firstScreenState();
    // Other senders use the same notification, so the number must match; the second test drops a
    // repeated answer once the first was handled.
    if (result.mid != kReSignInMid || !s.reSignInAccount) return;
    // Copied out first, because the reset destroys the stored string. Clearing it at once also
    // means isReSignInPending() is already false while the result is handled.
    const std::string account = *s.reSignInAccount;
    s.reSignInAccount.reset();
    auto window = launchWindow();

    if (result.success) {
        // A false return means that the answer named no user. The code then leaves this branch and
        // runs into the sign-out at the end, as a refusal does.
        if (ZVSignInSession::signIn(ZVSignInSession::Road::AutoLaunch, result.data, {account, std::nullopt})) {
            gotoMainView(window);
            return;
        }
        MSLOG_WARNING("the re-sign-in answer carried no user; signing out");
    } else if (result.error && result.error->isTransportFailure()) {
        // Not the server's word: the user stays signed in.
        MSLOG_INFO("re-sign-in did not reach the server (%lld); staying signed in",
                   static_cast<long long>(result.httpError()));
        keepSignedInIdentity();
        gotoMainView(window);
        return;
    } else {
        MSLOG_INFO("the server refused the re-sign-in (%lld); signing out", static_cast<long long>(result.httpError()));
    }
    // The sign-out finishes later, so its callback must not keep the window alive. It runs
    // getMyDeviceUserID() whatever the outcome, so the user gets to the tab bar even if the logout
    // request failed.
    std::weak_ptr<ui::Window> weak = window;
    ZVSignOut::signOut(ZVSignOut::Road::SessionExpired, [weak](bool, std::optional<std::int64_t>) {
        getMyDeviceUserID(weak.lock());
    });
}

void ZVFirstScreen::msPushIndexIosFinished(const MSBaseResult& result) {
    if (result.mid != kPusherIndexMid) return;
    MSLOG_INFO("push token registered");
}

std::shared_ptr<ui::ViewController> ZVFirstScreen::guideViewController() { return firstScreenState().guide; }

bool ZVFirstScreen::isReSignInPending() { return firstScreenState().reSignInAccount.has_value(); }

void ZVFirstScreen::resetForTesting() {
    auto& s = firstScreenState();
    platform::NotificationCenter::defaultCenter().removeObserver(&s.observer);
    // Cleared together with the observers; if it stayed true, the next showFirstScreen() would not
    // subscribe and a re-sign-in would wait for ever.
    s.subscribed = false;
    s.window.reset();
    s.guide.reset();
    s.reSignInAccount.reset();
}
