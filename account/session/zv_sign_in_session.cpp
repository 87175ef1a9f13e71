/*
 * Turns a server's sign-in answer into stored signed-in state, and brings that state back at
 * launch. signIn checks the answer for a user id and a token, signs out a different user first,
 * and then writeSignIn fills the user model, the token store and the user defaults.
 * restoreAtLaunch migrates plain secrets, then resumes from the stored profile, posts an automatic
 * sign-in, or falls back to the device user. The automatic sign-in passes its answer through
 * signIn as well, and gAutoSignInPending stays up from its posting until endAutoSignIn.
 */
#include "account/session/zv_sign_in_session.h"

#include <filesystem>
#include <regex>

#include "account/manager/zv_account_mgr.h"
#include "account/session/zv_sign_out.h"
#include "account/session/zv_user_owned.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

namespace {

using platform::UserDefaults;

// Zero and negative ids count as no user, so callers get a positive id or nothing: 42 gives 42,
// while 0 and -5 give nullopt.
std::optional<std::int64_t> realUserId(const Json& value) {
    auto id = ZVUserIdFromJson(value);
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

// A missing key and a non-object both give a null Json, so callers can test the value's type
// without looking for the key first.
Json valueOr(const Json& dic, const char* key) {
    if (!dic.is_object()) return Json();
    auto it = dic.find(key);
    return it == dic.end() ? Json() : *it;
}

// For these methods writeSignIn loads the answer into the user model. For the rest it sets the id
// and, after a registration with a known account, the phone.
bool methodHasWholeProfile(ZVSignInSession::Method method) {
    using R = ZVSignInSession::Method;
    return method == R::Phone || method == R::AutoLaunch || method == R::AutoPush;
}

// Does nothing without a stored push token. The request carries no handlers, so its outcome has no
// effect on the sign-in.
void sendPushIndex(std::int64_t userId) {
    auto token = UserDefaults::standard().stringForKey("push_token");
    if (!token || token->empty()) return;
    auto kit = std::make_shared<ZVInHttpKit>();
    kit->postForm(ZVURL::PUSHER_INDEX_IOS(), ZVDataSolver::pusherIndexIos(userId, *token), nullptr, nullptr);
}

bool gAutoSignInPending = false;

// The flag drops before the callback and the notification, so code run by either already sees
// autoSignInPending() as false. The callback runs ahead of the notification.
void endAutoSignIn(const std::function<void(bool)>& done, bool ok) {
    gAutoSignInPending = false;
    if (done) done(ok);
    platform::NotificationCenter::defaultCenter().post(ZVSignInSession::kAutoSignInEndedNotification);
}

// The launch's sign-in could not reach the server: the user stays signed in
// with the token already stored, requests go on as that user, and the next
// launch tries again.
void keepSignedInIdentity(const std::string& account) {
    auto model = UserModel::shareUserModel();
    auto& d = UserDefaults::standard();
    // The app instance's id wins over the stored "user_id". When neither is positive the model's
    // id stays as it was, though the phone is still set.
    if (ZVAppInstance::hasLogin() && ZVAppInstance::userId() > 0) model->userID = ZVAppInstance::userId();
    else if (d.contains("user_id") && d.integerForKey("user_id") > 0) model->userID = d.integerForKey("user_id");
    model->phone = account;
}

// The server refused the stored account: signed out the one way every
// sign-out goes, which also makes the guest. After the answer's own
// handling: the sign-out cancels the requests in flight.
void signOutRefused(const std::function<void(bool)>& done) {
    platform::RunLoop::main().post([done] {
        // The pending flag stays up until the sign-out completes, and done then gets false
        // whatever the sign-out reports.
        ZVSignOut::signOut(ZVSignOut::Cause::SessionExpired,
                           [done](bool, std::optional<std::int64_t>) { endAutoSignIn(done, false); });
    });
}

// "Try again later" (a number waiting after wrong passwords, whoever typed
// them): not a verdict on the kept account, so not a reason to end a session.
bool isTryLater(const std::shared_ptr<MSError>& error) {
    // The code may sit in the error's data or on the error itself, and either one suffices. Inside
    // the data it must be an integer: -101 matches there, the string "-101" does not.
    if (!error) return false;
    const Json code = error->data.is_object() ? error->data.value("code", Json()) : Json();
    return (code.is_number_integer() && code.get<std::int64_t>() == -101) || error->code == -101;
}

// Here done gets true whenever the user stays signed in, which includes a server that was not
// reached or asked to wait. It gets false only after a refusal has led to a sign-out.
void postAutoSignIn(const std::string& account, const std::string& digest, std::function<void(bool)> done) {
    auto& d = UserDefaults::standard();
    // Raised before the request is posted; raised later, it could undo the clearing done by a
    // handler that had already run.
    gAutoSignInPending = true;
    // A null Json stands for a location that was never stored, which keeps it distinct from a
    // stored coordinate of 0.0.
    Json lon = d.contains("location_longitude") ? Json(d.doubleForKey("location_longitude")) : Json();
    Json lat = d.contains("location_latitude") ? Json(d.doubleForKey("location_latitude")) : Json();
    // Whichever comes first ends the sign-in: the answer or the wait's limit.
    auto ended = std::make_shared<bool>(false);
    auto kit = std::make_shared<ZVInHttpKit>();
    kit->postForm(
        ZVURL::LOGIN(), ZVDataSolver::login(account, digest, lon, lat),
        [account, done, ended](const MSHttpOperation&, const Json& answer) {
            if (*ended) return;
            *ended = true;
            // A missing session token makes signIn return false just as a missing user id does, so
            // both end in the sign-out below. No digest is passed, which makes writeSignIn leave
            // the kept account and password alone.
            if (ZVSignInSession::signIn(ZVSignInSession::Method::AutoLaunch, answer, {account, std::nullopt})) {
                endAutoSignIn(done, true);
                return;
            }
            MSLOG_WARNING("the launch's sign-in answer carried no user; signing out");
            signOutRefused(done);
        },
        [account, done, ended](const MSHttpOperation&, const std::shared_ptr<MSError>& error) {
            if (*ended) return;
            *ended = true;
            if (error && error->isTransportFailure()) {
                MSLOG_INFO("the launch's sign-in did not reach the server (%lld); staying signed in",
                           static_cast<long long>(error->httpError));
                keepSignedInIdentity(account);
                endAutoSignIn(done, true);
                return;
            }
            if (isTryLater(error)) {
                MSLOG_INFO("the server asks the launch's sign-in to wait; staying signed in");
                keepSignedInIdentity(account);
                endAutoSignIn(done, true);
                return;
            }
            // Whatever is neither a transport failure nor a request to wait counts as a refusal, a
            // null error included, which is logged as 0.
            MSLOG_INFO("the server refused the launch's sign-in (%lld); signing out",
                       static_cast<long long>(error ? error->httpError : 0));
            signOutRefused(done);
        });
    // The launch waits on its blank screen for the answer, not for ever: past
    // the limit it goes on as when the server cannot be reached.
    const double limit = platform::Settings::shared().real(ZVSignInSession::kAutoSignInWaitSetting, 10);
    // Held weakly so that the timer does not keep the kit alive until the limit. If the kit is
    // already gone there is nothing to cancel.
    std::weak_ptr<ZVInHttpKit> weakKit = kit;
    platform::RunLoop::main().postAfter(limit, [account, done, ended, weakKit] {
        if (*ended) return;
        *ended = true;
        MSLOG_INFO("the launch's sign-in had no answer in time; staying signed in");
        // The ended mark is set before this cancel, so if cancelling reports an error, the failure
        // handler returns at once instead of treating it as a refusal and signing the user out.
        if (auto k = weakKit.lock()) k->cancel();
        keepSignedInIdentity(account);
        endAutoSignIn(done, true);
    });
}

}  // namespace

// The list of keys allowed in the stored "myusermodel". A new profile field has to be added here,
// or profileOnly drops it at sign-in and migratePlainSecrets strips it at launch. The session
// token's key "xyy" is not in the list, which keeps the token out of the user defaults.
const std::vector<std::string>& ZVSignInSession::profileKeys() {
    static const std::vector<std::string> keys = {"user_id",
                                                  "nick",
                                                  "sex",
                                                  "rank",
                                                  "phone",
                                                  "signature",
                                                  "province",
                                                  "city",
                                                  "love_sports",
                                                  "friend_num",
                                                  "friend_user_ids",
                                                  "join_activity",
                                                  "join_activity_num",
                                                  "launch_activity",
                                                  "launch_activity_num",
                                                  "status",
                                                  "time",
                                                  "outsideRunMileage",
                                                  "outsideRunCostTime",
                                                  "groupRunID",
                                                  "totalRewardNum",
                                                  "circleUserID",
                                                  "headImageUrl",
                                                  "qqOpenID",
                                                  "wxOpenID",
                                                  "vezuName",
                                                  "sumDistance",
                                                  "dayrunCnt",
                                                  "yinhuaCnt",
                                                  "marathonCnt",
                                                  "country",
                                                  "wxUnionid",
                                                  "hx_flag",
                                                  "zv_office_noresp",
                                                  "totalCash",
                                                  "medalNum"};
    return keys;
}

// Copies only keys that are present, so an absent field stays absent rather than becoming null.
// For example {"nick":"A","xyy":"t"} becomes {"nick":"A"}, and a non-object gives an empty object.
Json ZVSignInSession::profileOnly(const Json& dic) {
    Json out = Json::object();
    if (!dic.is_object()) return out;
    for (const auto& key : profileKeys()) {
        auto it = dic.find(key);
        if (it != dic.end()) out[key] = *it;
    }
    return out;
}

namespace {

// The answer's session token, or for the methods whose answer may lack it the
// one already stored for that user.
std::optional<std::string> signInToken(ZVSignInSession::Method method, const Json& answer, std::int64_t userId) {
    // The token must be a non-empty string; a number or an empty string counts as missing. Only
    // Merge and QQHealthKnown may then fall back on the stored token, and for other methods the
    // empty result makes signIn refuse the answer.
    Json xyy = valueOr(answer, "xyy");
    if (xyy.is_string() && !xyy.get_ref<const std::string&>().empty()) return xyy.get<std::string>();
    if (method == ZVSignInSession::Method::Merge || method == ZVSignInSession::Method::QQHealthKnown) {
        auto stored = ZVInHttpKit::sessionTokenOfUser(userId);
        if (stored && !stored->empty()) return stored;
    }
    return std::nullopt;
}

// Expects what signIn has arranged: a positive id, a token, and no different user still signed in.
// The stored values are written and synchronized before the push calls and the notification, so
// listeners find the new user's state in place.
void writeSignIn(ZVSignInSession::Method method, const Json& answer, const ZVSignInSession::Known& known,
                 std::int64_t userId, const std::string& token) {
    using Method = ZVSignInSession::Method;
    auto& d = UserDefaults::standard();
    auto model = UserModel::shareUserModel();

    // The identity first: every request from here on goes as this user.
    if (methodHasWholeProfile(method)) model->customWithDic(answer);
    // Set after the answer is loaded, so the checked id stands whatever the loading put there.
    model->userID = userId;
    ZVInHttpKit::setSessionTokenOfUser(userId, token);

    // The body values are this user's own: the ones kept aside at an earlier
    // sign-out of this user, never the last user's.
    ZVUserOwned::takeBack(userId, ZVAppInstance::userId() == userId);
    d.setString("islogin", "yes");
    ZVAppInstance::setLoginState(Json(userId));
    ZVSportTool::shareSportTool()->initSportInfoDownloadStatus();
    // Left in place, the old device user would be picked up by restoreAtLaunch and its session
    // spared by forgetOtherSessions.
    d.remove("mydeviceuserid");

    std::optional<std::string> account = known.account;
    // Only a social sign-in takes the account from the answer's phone. Any other method without a
    // known account leaves the kept account and password untouched.
    if (method == Method::Social && !account) {
        Json phone = valueOr(answer, "phone");
        if (phone.is_string()) account = phone.get<std::string>();
    }
    if (account && (method == Method::Phone || method == Method::AutoLaunch || method == Method::Registration))
        model->phone = *account;
    // A method not listed here, such as Registration, stores no profile. If none is kept from
    // before, restoreAtLaunch cannot resume directly and goes on to the automatic sign-in.
    if (method == Method::Phone || method == Method::AutoLaunch || method == Method::Social ||
        method == Method::Connect || method == Method::Merge)
        d.setDictionary("myusermodel", ZVSignInSession::profileOnly(answer.is_object() ? answer : Json::object()));
    // A digest from the caller is saved with its account. Without one the account is saved with
    // the password already kept, or with an empty one, and an empty password stops restoreAtLaunch
    // from sending an automatic sign-in. AutoLaunch and AutoPush do not touch the kept pair unless
    // they bring a digest.
    if (known.passwordDigest && account) ZVTools::saveLoginAccount(*account, *known.passwordDigest);
    else if (account && method != Method::AutoLaunch && method != Method::AutoPush)
        ZVTools::saveLoginAccount(*account, ZVTools::getLoginPassword().value_or(""));
    // keepSignedInIdentity falls back on this value when the app instance has no login. Social,
    // Connect and QQHealthKnown leave it as it was.
    if (method == Method::Phone || method == Method::Registration || method == Method::AutoLaunch ||
        method == Method::AutoPush || method == Method::Merge)
        d.setInteger("user_id", userId);
    d.synchronize();

    if (method == Method::Phone || method == Method::AutoLaunch || method == Method::AutoPush ||
        method == Method::QQHealthKnown || method == Method::Merge) {
        ZVTools::uploadBaiduChannelId();
        if (method != Method::Phone) sendPushIndex(userId);
    }
    if (method != Method::AutoLaunch && method != Method::AutoPush && method != Method::Registration)
        platform::NotificationCenter::defaultCenter().post(ZVSignInSession::kLoginHxNotification);
}

}  // namespace

// A true result means the answer was accepted, not that it has been written: when another user is
// signed in, the writing waits for that user's sign-out. Work that needs the new state belongs in
// done, which runs after writeSignIn and is not called for a refused answer.
bool ZVSignInSession::signIn(Method method, const Json& answer, const Known& known, Done done) {
    auto userId = realUserId(valueOr(answer, "user_id"));
    if (!userId) {
        MSLOG_WARNING("a sign-in answer without a user id was refused");
        return false;
    }
    // Settled before any sign-out, so an answer without a usable token is refused while the
    // current user is still signed in.
    auto token = signInToken(method, answer, *userId);
    if (!token) {
        MSLOG_WARNING("a sign-in answer without a session token was refused");
        return false;
    }
    // Captures copies because it may run from the sign-out's completion, after signIn has returned
    // and its reference parameters are gone.
    auto proceed = [method, answer, known, id = *userId, token = *token, done] {
        writeSignIn(method, answer, known, id, token);
        if (done) done();
    };
    // With user 7 signed in, an answer for user 9 first signs 7 out and then writes 9, whatever
    // the sign-out reports. An answer for 7 is written at once over the existing state.
    if (ZVAppInstance::hasLogin() && ZVAppInstance::userId() != *userId) {
        MSLOG_INFO("user %lld signs out before user %lld signs in", static_cast<long long>(ZVAppInstance::userId()),
                   static_cast<long long>(*userId));
        ZVSignOut::signOut(ZVSignOut::Cause::AccountSwitch,
                           [proceed](bool, std::optional<std::int64_t>) { proceed(); });
        return true;
    }
    proceed();
    return true;
}

// Removes the per-user session tokens and instant-messaging passwords from the secure store,
// sparing those of the kept user and the device user. With neither known, every item of these two
// kinds goes. Items with other names are left alone.
void ZVSignInSession::forgetOtherSessions(std::optional<std::int64_t> keep) {
    auto& store = platform::SecureStore::shared();
    std::optional<std::int64_t> device;
    if (auto v = UserDefaults::standard().jsonForKey("mydeviceuserid")) device = realUserId(*v);
    static const std::regex sessionItem("^(-?[0-9]+)_xyy$");
    const std::string imPrefix = std::string(ZVUserInstance::kHuanPwdItem) + "_";
    for (const auto& name : store.names()) {
        std::optional<std::int64_t> owner;
        std::smatch m;
        // The owner is read from the item's name, so "42_xyy" belongs to user 42.
        if (std::regex_match(name, m, sessionItem)) owner = ZVUserIdFromJson(Json(m[1].str()));
        else if (name.rfind(imPrefix, 0) == 0) owner = ZVUserIdFromJson(Json(name.substr(imPrefix.size())));
        else continue;
        // An item whose id cannot be read has no owner to compare, so it is removed as well.
        if (owner && ((keep && *owner == *keep) || (device && *owner == *device))) continue;
        store.remove(name);
    }
}

void ZVSignInSession::clearLocalAccount(bool keepIsLogin) {
    if (!keepIsLogin) {
        ZVUserInstance::accountMgr()->clearAccountInfo();
        return;
    }
    auto& d = UserDefaults::standard();
    // Read before the clearing so that its value can be put back afterwards. A mark that was
    // absent is removed again, not written as an empty string.
    const auto isLogin = d.stringForKey("islogin");
    ZVUserInstance::accountMgr()->clearAccountInfo();
    if (isLogin) d.setString("islogin", *isLogin);
    else d.remove("islogin");
    d.synchronize();
}

// Can run at every launch: once the values have been moved or stripped, a later pass finds nothing
// to change.
void ZVSignInSession::migratePlainSecrets() {
    auto& d = UserDefaults::standard();
    auto& store = platform::SecureStore::shared();
    ZVTools::migrateLegacyLoginValues();

    static const std::regex tokenKey("^(-?[0-9]+)_xyy$");
    for (const auto& key : d.keys()) {
        std::smatch m;
        if (!std::regex_match(key, m, tokenKey)) continue;
        auto value = d.stringForKey(key);
        // The plain copy is dropped only if it is empty, the secure store already has the item, or
        // storing it succeeds. A failed store leaves it for the next launch, and an item already
        // in the secure store wins over the plain one.
        if (value && !value->empty() && !store.contains(key) && !store.set(key, *value)) continue;
        d.remove(key);
    }
    if (auto stored = d.dictionaryForKey("myusermodel")) {
        Json clean = profileOnly(*stored);
        if (clean != *stored) d.setDictionary("myusermodel", clean);
    }

    namespace fs = std::filesystem;
    const std::string prefix = ZVUserInstance::kPreferenceName;
    std::error_code ec;
    // With the error code passed, a directory that cannot be opened yields no entries instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(platform::Sandbox::shared().documentsPath(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !entry.is_regular_file()) continue;
        auto pref = MSPreference::initWithPath(entry.path().string());
        if (!pref) continue;
        bool changed = false;
        if (auto pwd = pref->objectForKey(ZVUserInstance::kHuanPwdItem)) {
            // The id follows the prefix and one separator character. With a four-character prefix,
            // "abcd_42" has length 7, more than 5, and substr(5) gives "42"; a bare "abcd" gives
            // no id.
            auto uid =
                name.size() > prefix.size() + 1 ? ZVUserIdFromJson(Json(name.substr(prefix.size() + 1))) : std::nullopt;
            if (uid && pwd->is_string() && !pwd->get<std::string>().empty()) {
                const std::string item = ZVUserInstance::huanPwdItemName(*uid);
                if (!store.contains(item)) store.set(item, pwd->get<std::string>());
            }
            pref->removeByKey(ZVUserInstance::kHuanPwdItem);
            changed = true;
        }
        if (auto account = pref->objectForKey(ZVUserInstance::kAccountKey); account && account->is_object()) {
            Json clean = *account;
            // Erasing an absent key does nothing, so the copy differs from the original only if
            // one of these four was there.
            for (const char* secret : {"xyy", "hx_pwd", "password", "user_password"}) clean.erase(secret);
            if (clean != *account) {
                pref->setObject(clean, ZVUserInstance::kAccountKey);
                changed = true;
            }
        }
        // Both steps above share the flag, so a file is saved once at most and left alone when
        // neither changed it.
        if (changed) pref->save();
    }
    d.synchronize();
}

bool ZVSignInSession::autoSignInPending() { return gAutoSignInPending; }

// The outcome is returned at once, and autoSignInDone is called only when that outcome is
// AutoSignInSent; the other two never use it.
ZVSignInSession::LaunchOutcome ZVSignInSession::restoreAtLaunch(std::function<void(bool)> autoSignInDone) {
    // Runs ahead of the reads below, so the profile restored from "myusermodel" already holds
    // nothing but profile keys.
    migratePlainSecrets();
    auto& d = UserDefaults::standard();
    auto model = UserModel::shareUserModel();
    // The identity first: the account fetch below (and any request the
    // restore starts) goes out as the restored user, with its token.
    std::optional<Json> restored = ZVTools::isLogin() ? d.dictionaryForKey("myusermodel") : std::nullopt;
    if (restored) {
        model->customWithDic(*restored);
        auto account = ZVTools::getLoginAccount();
        // The kept login account takes precedence over the phone in the stored profile.
        if (account && !account->empty()) model->phone = *account;
    }
    ZVAppInstance::loadLoginStateFromOld();
    // The account is asked for only as itself: without the restored identity
    // (a kept digest but no stored profile, as after a registration) the
    // request would go out as nobody and meet 4004; the automatic sign-in's
    // signed-in state asks for it then.
    if (auto identity = ZVInHttpKit::signedInUserId(); identity && *identity == ZVAppInstance::userId())
        ZVUserInstance::accountMgr()->getUserInfo();
    if (ZVTools::isLogin()) {
        // A stored profile is enough to resume, so no sign-in request is sent on this path.
        if (restored) return LaunchOutcome::SignedIn;
        auto account = ZVTools::getLoginAccount();
        auto password = ZVTools::getLoginPassword();
        if (account && !account->empty() && password && !password->empty()) {
            // The kept user and session go with the sign-in, so that a
            // refusal's logout ends that session and the server may hand
            // the same session back.
            keepSignedInIdentity(*account);
            postAutoSignIn(*account, *password, std::move(autoSignInDone));
            return LaunchOutcome::AutoSignInSent;
        }
        // Marked as signed in, but with no profile and no complete account and password there is
        // nothing to sign in with, so the mark is reset and the launch goes on as the device user.
        d.setString("islogin", "no");
    }
    std::optional<std::int64_t> device;
    if (auto v = d.jsonForKey("mydeviceuserid")) device = realUserId(*v);
    // An unusable id falls through like a missing one: with "mydeviceuserid" at 0 and the app
    // group's "device_userid" at 15, the device user is 15.
    if (!device) {
        if (auto v = UserDefaults::appGroup().jsonForKey("device_userid")) device = realUserId(*v);
    }
    // Only the phone models keep a device user between launches.
    if (device && ZVTools::getDeviceModel().rfind("iP", 0) == 0) model->userID = *device;
    return LaunchOutcome::DeviceUser;
}
