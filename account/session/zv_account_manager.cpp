#include "account/session/zv_account_manager.h"

#include "account/manager/zv_qq_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"

namespace {
std::shared_ptr<ZVAccountManager>& instance() {
    static std::shared_ptr<ZVAccountManager> shared;
    return shared;
}
std::function<void()>& gotoMain() {
    static std::function<void()> fn;
    return fn;
}
void post(const std::string& url, const Json& params, std::function<void(bool, const Json&, std::int64_t)> done) {
    auto kit = std::make_shared<ZVInHttpKit>();
    kit->postForm(
        url, params, [done](const MSHttpOperation&, const Json& answer) { done(true, answer, 0); },
        [done](const MSHttpOperation&, const std::shared_ptr<MSError>& error) {
            Json code = error && error->data.is_object() ? error->data.value("code", Json()) : Json();
            done(false, error ? error->data : Json(), code.is_number() ? code.get<std::int64_t>() : (error ? error->code : 0));
        });
}
}  // namespace

std::shared_ptr<ZVAccountManager> ZVAccountManager::shareAccountManager() {
    if (!instance()) instance() = std::make_shared<ZVAccountManager>();
    return instance();
}

bool ZVAccountManager::judgeHxLoginStatus() { return platform::UserDefaults::standard().boolForKey("hx_login_status"); }

void ZVAccountManager::saveHxLoginStatus(bool status) {
    auto& d = platform::UserDefaults::standard();
    d.setBool("hx_login_status", status);
    d.synchronize();
}

void ZVAccountManager::setGotoMainView(std::function<void()> fn) { gotoMain() = std::move(fn); }

bool ZVAccountManager::handleQQHealthURL(const std::string& url) {
    const auto sep = url.find("://");
    if (sep == std::string::npos) return false;
    std::string rawHost = url.substr(sep + 3);
    rawHost = rawHost.substr(0, rawHost.find_first_of("/?#"));
    std::string host = platform::crypto::percentDecode(rawHost).value_or(rawHost);
    Json pairs = Json::object();
    size_t start = 0;
    while (start <= host.size()) {
        size_t amp = host.find('&', start);
        std::string piece = host.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = piece.find('=');
        if (eq != std::string::npos && piece.find('=', eq + 1) == std::string::npos)
            pairs[piece.substr(0, eq)] = piece.substr(eq + 1);
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    if (!pairs.contains("openid")) {
        if (isSwithAccount) {
            userIDByOpenID();
            return true;
        }
        return false;
    }
    qqDic = pairs;
    qqOpenID = pairs["openid"].get<std::string>();
    isqqOpen = true;
    const std::string type = pairs.value("type", std::string());
    if (type == "walk") platform::UserDefaults::standard().setString("footprint_show_type", "show_type_walk");
    else if (type == "run") platform::UserDefaults::standard().setString("footprint_show_type", "show_type_run");
    judgeLoginState();
    return true;
}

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
             if (model->qqOpenID.is_string() && model->qqOpenID.get<std::string>() == self->qqOpenID) {
                 if (!ZVSportTool::shareSportTool()->isSportRecording()) self->landing(Json());
             } else {
                 // Another QQ account is signed in: the switch offer belongs to the screens.
                 MSLOG_INFO("the QQ-health account differs from the signed-in one");
             }
         });
}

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

void ZVAccountManager::userIDByOpenID() {
    isSwithAccount = false;
    if (!tencentOAuth) tencentOAuth = std::make_shared<platform::signin::TencentOAuth>(ZVQQMgr::qqAppId(), weak_from_this());
    tencentOAuth->openId = qqDic.value("openid", std::string());
    tencentOAuth->accessToken = qqDic.value("accesstoken", std::string());
    platform::UserDefaults::standard().setString("tencent_account_open_id", tencentOAuth->openId);
    auto weak = weak_from_this();
    post(ZVURL::GET_USER_ID_BY_OPENID(), ZVDataSolver::getUserIDByOpenID(tencentOAuth->openId, tencentOAuth->accessToken, "qq"),
         [weak](bool ok, const Json& answer, std::int64_t code) {
             auto self = weak.lock();
             if (!self) return;
             if (ok) {
                 if (!ZVSignInSession::signIn(ZVSignInSession::Road::QQHealthKnown, answer)) return;
                 self->isNewQQAccount = false;
                 self->userInfo();
             } else if (code == 2) {
                 self->isNewQQAccount = true;
                 MSLOG_INFO("a new QQ user; registration goes through the sign-in screens");
             }
         });
}

void ZVAccountManager::userInfo() {
    auto weak = weak_from_this();
    post(ZVURL::GET_USER_INFO(), ZVDataSolver::getUserInfo(Json::array({UserModel::shareUserModel()->userID})),
         [weak](bool ok, const Json& answer, std::int64_t) {
             if (auto self = weak.lock(); self && ok) self->landing(answer);
         });
}

void ZVAccountManager::landing(const Json& answer) {
    if (answer.is_object()) {
        const Json info = answer.value("info", Json::array());
        if (!info.is_array() || info.empty() || !info[0].is_object()) return;
        auto& d = platform::UserDefaults::standard();
        d.setDictionary("myusermodel", ZVSignInSession::profileOnly(info[0]));
        auto model = UserModel::shareUserModel();
        model->customWithDic(info[0]);
        ZVAppInstance::setUserId(model->userID);
    }
    if (isqqOpen && ZVSportTool::shareSportTool()->isSportRecording()) return;
    if (isqqOpen) platform::UserDefaults::standard().setString("is_qq_open", "YES");
    MSLOG_INFO("gotoMainView");
    if (gotoMain()) gotoMain()();
    else ZVTools::pushNotifyBackMianView();
}

void ZVAccountManager::resetForTesting() {
    instance().reset();
    gotoMain() = nullptr;
}
