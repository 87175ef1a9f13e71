/*
 * Takes a QQ user from an incoming link or a login tap to a signed-in session and a landing
 * screen. A link's pairs are kept on the shared manager, then the flow either checks the current
 * account's QQ binding or starts an OAuth login. The openid is next exchanged for a user id: a
 * known user is signed in and has the profile fetched, while an unknown one is registered from the
 * QQ profile and has a portrait uploaded first. Both ends meet in landing(), which stores the
 * profile and picks the screen. The steps are chained through asynchronous callbacks that hold
 * weak references, so later steps rely on members filled by earlier ones, above all the link's
 * pairs and the OAuth object.
 */
#include "account/session/zv_account_manager.h"

#include "account/manager/zv_qq_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "account/session/zv_sign_out.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/net/http_types.h"
#include "platform/net/url.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "platform/runtime/json_depth.h"

namespace {
// Returns the holder by reference so that shareAccountManager() can fill it and resetForTesting()
// can empty it.
std::shared_ptr<ZVAccountManager>& instance() {
    static std::shared_ptr<ZVAccountManager> shared;
    return shared;
}
ZVHook<void()> gGotoMainHook{"ZVAccountManager.gotoMainView"};
ZVHook<void()>& gotoMain() { return gGotoMainHook; }
ZVHook<void()> gSyncQQHealthHook{"ZVAccountManager.showSyncQQHealth"};
ZVHook<void()>& syncQQHealth() { return gSyncQQHealthHook; }
ZVHook<void()> gSyncInboxHook{"ZVAccountManager.syncInbox"};
ZVHook<void()>& syncInbox() { return gSyncInboxHook; }
// Folds the two callbacks of the kit into one: success gives (true, answer, 0), failure gives
// (false, error data, code). A numeric "code" in the error data wins over the error's own code, so
// data of {"code": 2} yields 2, the value userIDByOpenID() branches on. A null error yields null
// data and code 0.
void post(const std::string& url, const Json& params, std::function<void(bool, const Json&, std::int64_t)> done) {
    auto kit = std::make_shared<ZVInHttpKit>();
    kit->postForm(
        url, params, [done](const MSHttpOperation&, const Json& answer) { done(true, answer, 0); },
        [done](const MSHttpOperation&, const std::shared_ptr<MSError>& error) {
            // The is_object() test has to come first, because value() throws on JSON that is not
            // an object.
            Json code = error && error->data.is_object() ? error->data.value("code", Json()) : Json();
            done(false, error ? error->data : Json(),
                 code.is_number() ? code.get<std::int64_t>() : (error ? error->code : 0));
        });
}
}  // namespace

// Creates the manager on first use and sets the two upload marker URLs at that moment only. It has
// to be owned by a shared_ptr, since the callbacks below start from weak_from_this().
std::shared_ptr<ZVAccountManager> ZVAccountManager::shareAccountManager() {
    if (!instance()) {
        instance() = std::make_shared<ZVAccountManager>();
        // The same marker pair the profile screen gives its portrait upload.
        instance()->pUploadSuccessUrl = ZVURL::HOST() + "/success";
        instance()->pUploadFailUrl = ZVURL::HOST() + "/fail";
    }
    return instance();
}

bool ZVAccountManager::judgeHxLoginStatus() { return platform::UserDefaults::standard().boolForKey("hx_login_status"); }

void ZVAccountManager::saveHxLoginStatus(bool status) {
    auto& d = platform::UserDefaults::standard();
    d.setBool("hx_login_status", status);
    d.synchronize();
}

void ZVAccountManager::setGotoMainView(std::function<void()> fn) { gotoMain() = std::move(fn); }

void ZVAccountManager::setShowSyncQQHealth(std::function<void()> fn) { syncQQHealth() = std::move(fn); }

void ZVAccountManager::setSyncInbox(std::function<void()> fn) { syncInbox() = std::move(fn); }

// uploadImg() registers the raw this pointer as observer, so the registration must not outlive the
// object.
ZVAccountManager::~ZVAccountManager() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

bool ZVAccountManager::handleQQHealthURL(const std::string& url) {
    const auto sep = url.find("://");
    if (sep == std::string::npos) return false;
    std::string rawHost = url.substr(sep + 3);
    rawHost = rawHost.substr(0, rawHost.find_first_of("/?#"));
    // Decoding comes before splitting, so escaped "&" and "=" act as separators too. Text that
    // cannot be decoded is used as it came.
    std::string host = platform::crypto::percentDecode(rawHost).value_or(rawHost);
    Json pairs = Json::object();
    size_t start = 0;
    // The bound includes host.size() so that a trailing "&" or an empty host gives one last empty
    // piece, which has no "=" and is dropped.
    while (start <= host.size()) {
        size_t amp = host.find('&', start);
        std::string piece = host.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = piece.find('=');
        // A piece needs exactly one "=": "a=b" is kept, while "a" and "a=b=c" are skipped. If a
        // key is repeated, the last value stays.
        if (eq != std::string::npos && piece.find('=', eq + 1) == std::string::npos)
            pairs[piece.substr(0, eq)] = piece.substr(eq + 1);
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    // A link without an openid counts only while a login begun by qqLoginClick() is pending; it
    // then continues with the pairs already held in qqDic.
    if (!pairs.contains("openid")) {
        if (isSwithAccount) {
            userIDByOpenID();
            return true;
        }
        return false;
    }
    // These members must be set before judgeLoginState(), which reads isqqOpen and, in its reply,
    // qqOpenID. The access token stays in qqDic until userIDByOpenID() needs it.
    qqDic = pairs;
    qqOpenID = pairs["openid"].get<std::string>();
    isqqOpen = true;
    const std::string type = pairs.value("type", std::string());
    // Other types, or none, leave the stored display choice untouched.
    if (type == "walk") platform::UserDefaults::standard().setString("footprint_show_type", "show_type_walk");
    else if (type == "run") platform::UserDefaults::standard().setString("footprint_show_type", "show_type_run");
    judgeLoginState();
    return true;
}

// Starts a QQ login when nobody is signed in. Otherwise, if a QQ link opened the app, it compares
// the openid bound to the account with the one from the link. A failed binding request changes
// nothing.
void ZVAccountManager::judgeLoginState() {
    if (!ZVTools::isLogin()) {
        qqLoginClick();
        return;
    }
    if (!isqqOpen) return;
    auto weak = weak_from_this();
    post(ZVURL::GET_BIND(), ZVDataSolver::getBindWithUserID(UserModel::shareUserModel()->userID),
         [weak](bool ok, const Json& answer, std::int64_t) {
             auto self = weak.lock();
             if (!self || !ok) return;
             auto model = UserModel::shareUserModel();
             model->phone = answer.value("phone_num", Json());
             model->qqOpenID = answer.value("qq_openid", Json());
             model->wxOpenID = answer.value("weixin_openid", Json());
             model->vezuName = answer.value("vezu_name", Json());
             // The type is tested before get<std::string>(), which would throw on the null that a
             // missing field leaves here.
             if (model->qqOpenID.is_string() && model->qqOpenID.get<std::string>() == self->qqOpenID) {
                 // A null answer makes landing() skip storing a profile and go straight to
                 // choosing the screen. During a recording the screen is left alone.
                 if (!ZVSportTool::shareSportTool()->isSportRecording()) self->landing(Json());
             } else {
                 const auto& texts = MSLocalizable::shared();
                 // The alert is kept in a member so that the click handler can tell it from others
                 // by address.
                 self->switchAccountAlert = platform::ui::AlertView::make(
                     "", texts.localizedStringForKey("ZVAccountManager.changeQQPrompt.text"), self,
                     texts.localizedStringForKey("common.cancel"),
                     {texts.localizedStringForKey("ZVAccountManager.changeBtn.title")});
                 self->switchAccountAlert->show();
             }
         });
}

// Raises the pending flag first, so that a callback link without an openid is recognised by
// handleQQHealthURL(). The authorization itself is posted to the main run loop one second later
// and is dropped if the manager is gone by then.
void ZVAccountManager::qqLoginClick() {
    isSwithAccount = true;
    tencentOAuth = std::make_shared<platform::signin::TencentOAuth>(ZVQQMgr::qqAppId(), weak_from_this());
    auto weak = weak_from_this();
    platform::RunLoop::main().postAfter(1.0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        platform::UserDefaults::standard().remove("qq_callback_type");
        self->tencentOAuth->authorize({"get_user_info", "get_simple_userinfo", "add_share"}, false);
    });
}

void ZVAccountManager::tencentDidLogin() {
    userIDByOpenID();
    if (tencentOAuth) platform::UserDefaults::standard().setString("tencent_account_open_id", tencentOAuth->openId);
}

void ZVAccountManager::alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) {
    // Cancel keeps the signed-in account and the current screen.
    if (switchAccountAlert && &alert == switchAccountAlert.get() && index == 1) qqLoginClick();
}

// Ends the pending login, copies the link's openid and token into the OAuth object and asks the
// server which user they belong to. Success signs that user in, code 2 leads to registration, and
// other failures leave the session as it is. Fields missing from the link become empty strings.
void ZVAccountManager::userIDByOpenID() {
    isSwithAccount = false;
    if (!tencentOAuth)
        tencentOAuth = std::make_shared<platform::signin::TencentOAuth>(ZVQQMgr::qqAppId(), weak_from_this());
    tencentOAuth->openId = qqDic.value("openid", std::string());
    tencentOAuth->accessToken = qqDic.value("accesstoken", std::string());
    platform::UserDefaults::standard().setString("tencent_account_open_id", tencentOAuth->openId);
    auto weak = weak_from_this();
    post(ZVURL::GET_USER_ID_BY_OPENID(),
         ZVDataSolver::getUserIDByOpenID(tencentOAuth->openId, tencentOAuth->accessToken, "qq"),
         [weak](bool ok, const Json& answer, std::int64_t code) {
             auto self = weak.lock();
             if (!self) return;
             if (ok) {
                 // Kept as a closure because it runs either at once or after a sign-out has
                 // finished. It locks the manager again, since the manager may have gone in
                 // between, and fetches the profile only if the session accepted the answer.
                 auto signIn = [weak, answer] {
                     auto self = weak.lock();
                     if (!self || !ZVSignInSession::signIn(ZVSignInSession::Method::QQHealthKnown, answer)) return;
                     if (self->tencentOAuth)
                         platform::UserDefaults::standard().setString("tencent_account_open_id",
                                                                      self->tencentOAuth->openId);
                     self->isNewQQAccount = false;
                     self->userInfo();
                 };
                 // Another account signed in here leaves first, through the
                 // one sign-out path, so nothing of it lingers.
                 const auto next = ZVUserIdFromJson(answer.value("user_id", Json()));
                 // With user 7 signed in, an answer naming 9 signs 7 out first, while an answer
                 // naming 7 goes straight to signIn(). The same direct path is taken when the
                 // answer holds no readable id.
                 if (ZVAppInstance::hasLogin() && next && *next != ZVAppInstance::userId()) {
                     ZVSignOut::signOut(ZVSignOut::Cause::AccountSwitch,
                                        [signIn](bool, std::optional<std::int64_t>) { signIn(); });
                     return;
                 }
                 signIn();
             } else if (code == 2) {
                 self->isNewQQAccount = true;
                 self->qqUserInfo();
             }
         });
}

// Needs the openid and token that userIDByOpenID() put into tencentOAuth. A configured host
// without a scheme gets https, and one that has a scheme is used unchanged.
void ZVAccountManager::qqUserInfo() {
    std::string host = platform::Settings::shared().text("qq.open_api_host");
    if (host.find("://") == std::string::npos) host = "https://" + host;
    const platform::net::FormPairs query = {
        {"oauth_consumer_key", ZVQQMgr::qqAppId()},
        {"access_token", tencentOAuth->accessToken},
        {"openid", tencentOAuth->openId},
        {"format", "json"},
    };
    platform::net::Request request;
    request.url = host + "/user/get_simple_userinfo?" + platform::net::encodePairs(query);
    auto weak = weak_from_this();
    // The request handle is held in a member while the fetch runs and released as soon as the
    // reply arrives.
    qqInfoRequest =
        platform::net::HttpClient::shared().send(std::move(request), [weak](const platform::net::Result& r) {
            auto self = weak.lock();
            if (!self) return;
            self->qqInfoRequest.reset();
            if (!r.ok() || !r.response.isSuccessStatus()) {
                MSLOG_INFO("the QQ profile fetch failed");
                return;
            }
            self->qqInfoFinished(true, r.response.body);
        });
}

// Accepts the profile only if "ret" is the number 0. A missing "ret" or the string "0" is treated
// as a refusal and shows the answer's message, or an empty text if that is not a string.
void ZVAccountManager::qqInfoFinished(bool, const std::string& body) {
    const Json answer = platform::parseJson(body);
    if (!answer.is_object()) {
        MSLOG_INFO("the QQ profile answer is no JSON object");
        return;
    }
    const Json ret = answer.value("ret", Json());
    if (!ret.is_number() || ret.get<double>() != 0) {
        const Json msg = answer.value("msg", Json());
        const auto& texts = MSLocalizable::shared();
        platform::ui::AlertView::make(texts.localizedStringForKey("common.msg"),
                                      msg.is_string() ? msg.get<std::string>() : "", {},
                                      texts.localizedStringForKey("common.cancel"))
            ->show();
        return;
    }
    // The model has to be filled before qqRegister(), which builds its request from it.
    UserModel::shareUserModel()->qqUserInfoWithDic(answer);
    qqInfoDic = answer;
    qqRegister();
}

// Ignores the success flag on purpose: post() hands over the error data on failure, so a user_id
// is looked for in either case. Without one, or if the session refuses the payload, the flow stops
// here.
void ZVAccountManager::qqRegister() {
    auto weak = weak_from_this();
    post(
        ZVURL::QQ_REGISTER(),
        ZVDataSolver::qqRegisterByOpenID(tencentOAuth->openId, tencentOAuth->accessToken, *UserModel::shareUserModel()),
        [weak](bool, const Json& payload, std::int64_t) {
            auto self = weak.lock();
            // A refused answer that still names the user counts as registered.
            if (!self || !payload.is_object() || !payload.contains("user_id")) return;
            if (!ZVSignInSession::signIn(ZVSignInSession::Method::QQHealthNew, payload)) return;
            self->uploadHeadImage();
        });
}

// Fetches the QQ picture, re-encodes it, writes it to a file and starts the upload. Each step that
// fails goes to askLanding() instead, so a missing portrait does not hold the user back. The
// download is synchronous and blocks the calling thread until it ends.
void ZVAccountManager::uploadHeadImage() {
    // Whatever becomes of the portrait, the new user lands.
    landingAsked_ = false;
    const Json url = UserModel::shareUserModel()->headImageUrl;
    if (!url.is_string() || url.get<std::string>().empty()) {
        MSLOG_INFO("the QQ profile has no head picture");
        askLanding();
        return;
    }
    platform::net::Request request;
    request.url = url.get<std::string>();
    const auto result = platform::net::HttpClient::sendSynchronous(std::move(request));
    auto image =
        result.ok() && result.response.isSuccessStatus() ? platform::gfx::Image::decode(result.response.body) : nullptr;
    if (!image) {
        MSLOG_INFO("the QQ head picture could not be read");
        askLanding();
        return;
    }
    auto bytes = image->pngData();
    // JPEG at full quality is the fallback for an image that gives no PNG data.
    if (bytes.empty()) bytes = image->jpegData(1.0);
    const std::string dir = platform::Sandbox::shared().documentsPath();
    // The name is appended without a separator, so documentsPath() has to end in one.
    const std::string path = dir + "zelvo_portrait.png";
    // The user's picture is theirs alone: written private (0600), whole or not at all.
    if (!platform::files::writeAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                      0600)) {
        MSLOG_INFO("the portrait could not be written");
        askLanding();
        return;
    }
    const Json id = UserModel::shareUserModel()->userID;
    std::int64_t userid = 0;
    // The id may come as a number or as text: 42 and "42" both give 42. Text without leading
    // digits gives 0, which the check below turns into landing without an upload.
    if (id.is_number_integer()) userid = id.get<std::int64_t>();
    else if (id.is_string()) userid = std::strtoll(id.get<std::string>().c_str(), nullptr, 10);
    if (userid <= 0) {
        askLanding();
        return;
    }
    uploadImg(userid, path, pUploadSuccessUrl, pUploadFailUrl);
}

// Lets the first caller through and ignores later ones. A successful upload may be reported by
// both the redirect and the notification, and without this guard the profile would be fetched and
// the landing run twice. uploadHeadImage() re-arms it.
void ZVAccountManager::askLanding() {
    if (landingAsked_) return;
    landingAsked_ = true;
    userInfo();
}

void ZVAccountManager::uploadImg(std::int64_t userid, const std::string& path, const std::string& successUrl,
                                 const std::string& failedUrl) {
    auto weak = weak_from_this();
    // An upload that ends without the success redirect (refused, failed,
    // no network) still lands the user, without the portrait.
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removing an earlier registration first keeps a repeated upload from leaving two observers.
    // The new one is added before the upload starts, so that an early result is not missed.
    center.removeObserver(this, "NTF_HTTP_UPLOAD_HEAD_WEB");
    center.addObserver(this, "NTF_HTTP_UPLOAD_HEAD_WEB", [weak](const platform::Notification& n) {
        auto result = n.objectAs<MSBaseResult>();
        auto self = weak.lock();
        // The mid must match the 1 passed to uploadHeadWebOfMid() below; results with another mid
        // are ignored and leave the observer in place.
        if (!self || !result || result->mid != 1) return;
        platform::NotificationCenter::defaultCenter().removeObserver(self.get(), "NTF_HTTP_UPLOAD_HEAD_WEB");
        self->askLanding();
    });
    fileUploadRO = ZVSportMgr().uploadHeadWebOfMid(1, ZVDataSolver::uploadHeadWebUserId(userid, successUrl, failedUrl),
                                                   path, "logo_file");
    if (!fileUploadRO) {
        askLanding();
        return;
    }
    fileUploadRO->setRedirectHandler(
        [weak, successUrl](const platform::net::Request& next,
                           const platform::net::Response& redirect) -> std::optional<platform::net::Request> {
            MSLOG_INFO("portrait upload redirected from %@ to %@", MSLog::maskQuery(redirect.url),
                       MSLog::maskQuery(next.url));
            // Success is recognised by an exact match with the marker URL. No follow-up request is
            // returned, so the marker serves as a signal and not as a page to load.
            if (next.url == successUrl) {
                if (auto self = weak.lock()) self->askLanding();
            }
            return std::nullopt;
        });
}

// Requests the profile of the model's current user as a one-element id list, so signIn() has to
// come before it. A failed request does not reach landing().
void ZVAccountManager::userInfo() {
    auto weak = weak_from_this();
    post(ZVURL::GET_USER_INFO(), ZVDataSolver::getUserInfo(Json::array({UserModel::shareUserModel()->userID})),
         [weak](bool ok, const Json& answer, std::int64_t) {
             if (auto self = weak.lock(); self && ok) self->landing(answer);
         });
}

// With an object it stores the profile and then chooses a screen; with null, as sent by
// judgeLoginState(), it only chooses the screen. An object whose "info" is empty or malformed
// returns before any navigation, though the location has been reported by then.
void ZVAccountManager::landing(const Json& answer) {
    auto& d = platform::UserDefaults::standard();
    auto model = UserModel::shareUserModel();
    if (answer.is_object()) {
        reportLocation();
        const Json info = answer.value("info", Json::array());
        if (!info.is_array() || info.empty() || !info[0].is_object()) return;
        d.setDictionary("myusermodel", ZVSignInSession::profileOnly(info[0]));
        const Json phone = info[0].value("phone", Json());
        if (phone.is_string()) d.setString("user_account", phone.get<std::string>());
        // The model is updated first because the user id set next, and the push token report
        // further down, read userID from it.
        model->customWithDic(info[0]);
        ZVAppInstance::setUserId(model->userID);
        if (syncInbox()) syncInbox()();
        ZVTools::uploadBaiduChannelId();
        const auto token = d.stringForKey("push_token");
        if (token && !token->empty())
            ZVSportMgr().pusherIndexIosOfMid(1, ZVDataSolver::pusherIndexIos(model->userID, *token));
    }
    // A QQ link does not pull the user away from a running recording; the profile above has been
    // stored all the same.
    if (isqqOpen && ZVSportTool::shareSportTool()->isSportRecording()) return;
    if (isqqOpen && isNewQQAccount) {
        // The QQ-health sync screen is the landing of a newly registered QQ user.
        isNewQQAccount = false;
        if (syncQQHealth()) {
            syncQQHealth()();
            return;
        }
    }
    if (isqqOpen) d.setString("is_qq_open", "YES");
    MSLOG_INFO("gotoMainView");
    // The notification is the fallback when no main-view hook has been set.
    if (gotoMain()) gotoMain()();
    else ZVTools::pushNotifyBackMianView();
}

// Both keys must be present, so half a position is not sent. Testing for presence rather than for
// zero keeps 0.0 usable as a coordinate. Longitude is passed before latitude.
void ZVAccountManager::reportLocation() {
    auto& d = platform::UserDefaults::standard();
    if (!d.contains("location_latitude") || !d.contains("location_longitude")) return;
    ZVSportMgr().reportLocationOfMid(1, ZVDataSolver::reportLocationWithUserID(UserModel::shareUserModel()->userID,
                                                                               d.doubleForKey("location_longitude"),
                                                                               d.doubleForKey("location_latitude")));
}

// Drops the shared reference and clears the three hooks, so the next shareAccountManager() builds
// a fresh manager. Callbacks still pending find their weak reference empty unless something else
// owns the old one.
void ZVAccountManager::resetForTesting() {
    instance().reset();
    gotoMain() = nullptr;
    syncQQHealth() = nullptr;
    syncInbox() = nullptr;
}
