#include "account/session/zv_sign_out.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_qq_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "account/session/zv_user_owned.h"
#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/net/cookie_store.h"
#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/facebook_kit.h"
#include "platform/signin/twitter_kit.h"

namespace {

constexpr std::int64_t kLogoutRequestNumber = 1;
constexpr std::int64_t kDeviceUserRequestNumber = 3;

bool asksForDeviceUser(ZVSignOut::Cause cause) {
    using R = ZVSignOut::Cause;
    return cause == R::InternationalSettings || cause == R::Settings || cause == R::SessionExpired;
}

// Whether the logout's failure still signs out: the server could not be
// reached or says the session is gone already, or the cause leaves anyway.
bool signsOutDespite(ZVSignOut::Cause cause, const std::shared_ptr<MSError>& error) {
    if (cause == ZVSignOut::Cause::SessionExpired || cause == ZVSignOut::Cause::AccountSwitch) return true;
    if (!error) return true;
    switch (error->httpError) {
        case MSHttpCodeTokenTimeout:
        case MSHttpCodeServerError:
        case MSHttpCodeNetUnreachable:
        case MSHttpCodeCancelled: return true;
        default: return false;  // the server refused the sign-out
    }
}

void takeDeviceUser(ZVSignOut::Done done) {
    ZVRequestOptions options;
    options.beforeSuccess = [done](const Json& answer) {
        std::optional<std::int64_t> id;
        if (answer.is_object() && answer.contains("user_id")) id = ZVUserIdFromJson(answer["user_id"]);
        if (id && *id > 0) {
            platform::UserDefaults::standard().setInteger("mydeviceuserid", *id);
            UserModel::shareUserModel()->userID = *id;
        } else {
            id.reset();
        }
        if (done) done(true, id);
    };
    options.beforeFailure = [done](const std::shared_ptr<MSError>&) {
        if (done) done(true, std::nullopt);
    };
    ZVSportMgr().getUserIdByDeviceOfMid(kDeviceUserRequestNumber, ZVDataSolver::getUserIdByDeviceWith(), options);
}

// The cookies the web screens were given: the session (sid) and the user
// (user_id) wherever they went, and every cookie of the app's own web hosts.
void forgetWebCookies() {
    auto& jar = platform::net::CookieStore::shared();
    const auto& settings = platform::Settings::shared();
    std::vector<std::string> hosts;
    std::string list = settings.text("web.safe_domains") + "," + settings.text("web.main_domain");
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t comma = std::min(list.find(',', start), list.size());
        std::string host = platform::net::asciiLower(list.substr(start, comma - start));
        if (!host.empty()) hosts.push_back(host);
        start = comma + 1;
    }
    for (const auto& cookie : jar.allCookies()) {
        bool ours = cookie.name == "sid" || cookie.name == "user_id";
        std::string domain = platform::net::asciiLower(cookie.domain);
        if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
        for (const auto& host : hosts) ours = ours || platform::net::CookieStore::domainMatches("." + host, domain);
        if (ours) jar.deleteCookie(cookie);
    }
}

}  // namespace

void ZVSignOut::forgetUser(std::int64_t userId) {
    auto& defaults = platform::UserDefaults::standard();
    ZVAppInstance::removeLogin();
    // The body values go aside for this user's return; the marks of the
    // user's moment go.
    ZVUserOwned::putAside(userId);
    defaults.remove("mydeviceuserid");
    defaults.setBool("hx_login_status", false);
    UserModel::shareUserModel()->clear();
    if (userId > 0) {
        auto& store = platform::SecureStore::shared();
        ZVInHttpKit::setSessionTokenOfUser(userId, "");
        store.remove(ZVUserInstance::huanPwdItemName(userId));
    }
    // No account's session or messaging password stays behind (another
    // account's from a bind or a merge check included), nor the web pages'
    // cookies that carried the session.
    ZVSignInSession::forgetOtherSessions(std::nullopt);
    forgetWebCookies();
    // islogin "no", the password digest, account name, QQ open id and stored
    // profile emptied, the messaging client logged off.
    ZVUserInstance::accountMgr()->clearAccountInfo();
    if (auto qq = ZVUserInstance::qqMgr(); qq && qq->tencentOAuth) {
        qq->tencentOAuth->openId.clear();
        qq->tencentOAuth->accessToken.clear();
        qq->tencentOAuth->expirationDate.reset();
    }
    platform::signin::FBAccessToken::setCurrentAccessToken(nullptr);
    platform::signin::Twitter::sharedInstance().logOut();
    defaults.synchronize();
    MSLOG_INFO("signed out user %lld", static_cast<long long>(userId));
}

void ZVSignOut::signOut(Cause cause, Done done) {
    platform::Application::shared().cancelAllLocalNotifications();
    // Answers still due to this identity must not land after it is gone.
    ZVInHttpKit::cancelRequestsInFlight();
    const std::int64_t userId = ZVAppInstance::userId();

    auto finish = [cause, userId, done] {
        forgetUser(userId);
        // What the sign-in and registration screens left in memory (the
        // number typed, the account id, a reset's session) is the old
        // user's too; an account switch keeps it for the sign-in under way.
        if (cause != Cause::AccountSwitch) ZVSharedMemoryStore::sharedInstance()->clear();
        if (asksForDeviceUser(cause)) {
            takeDeviceUser(done);
        } else if (done) {
            done(true, std::nullopt);
        }
    };
    ZVRequestOptions options;
    options.beforeSuccess = [finish](const Json&) { finish(); };
    options.beforeFailure = [cause, finish, done](const std::shared_ptr<MSError>& error) {
        if (signsOutDespite(cause, error)) {
            MSLOG_INFO("the logout ended without the server's consent (%lld); signed out here",
                       static_cast<long long>(error ? error->httpError : 0));
            finish();
            return;
        }
        if (done) done(false, std::nullopt);
    };
    // Built and sent now, as the user who is leaving.
    ZVSportMgr().logoutOfMid(kLogoutRequestNumber, ZVDataSolver::logout(userId), options);
}

void ZVSignOut::endHeldSession(std::int64_t userId, const std::string& token) {
    if (userId <= 0 || token.empty()) return;
    auto kit = std::make_shared<ZVInHttpKit>();
    kit->clientUserId = userId;
    kit->xyy = token;
    kit->postForm(
        ZVURL::LOGOUT(), ZVDataSolver::logout(userId),
        [userId](const MSHttpOperation&, const Json&) {
            MSLOG_INFO("ended the held session of user %lld", static_cast<long long>(userId));
        },
        [userId](const MSHttpOperation&, const std::shared_ptr<MSError>&) {
            MSLOG_INFO("the held session of user %lld could not be ended", static_cast<long long>(userId));
        });
}
