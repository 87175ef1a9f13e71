/*
 * Holds one login callback at a time and turns the three outcomes of the QQ kit into one
 * MSBaseResult for it; it also opens the QQ-health pages. QQLogin stores the callback before it
 * authorises, and the delegate methods all end in report, which empties the slot before calling
 * out. A second outcome for the same login therefore finds no callback and is dropped.
 */
#include "account/manager/zv_qq_mgr.h"

#include "api/kit/ms_base_result.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

// While the object is under construction no shared_ptr owns it yet, so the delegate is left empty
// here; QQLogin swaps in an OAuth object that knows this manager.
ZVQQMgr::ZVQQMgr()
    : tencentOAuth(std::make_shared<platform::signin::TencentOAuth>(qqAppId(), std::weak_ptr<ZVQQMgr>())) {}

std::string ZVQQMgr::qqAppId() { return platform::Settings::shared().text("qq.app_id"); }

void ZVQQMgr::QQLogin(LoginBlock block) {
    loginBlock_ = std::move(block);
    tencentOAuth = std::make_shared<platform::signin::TencentOAuth>(qqAppId(), weak_from_this());
    tencentOAuth->authorize({"get_user_info", "get_simple_userinfo", "add_share"}, false);
}

bool ZVQQMgr::isQQInstalled() const { return platform::signin::TencentOAuth::iphoneQQInstalled(); }

void ZVQQMgr::report(bool success, std::int64_t code) {
    if (!loginBlock_) return;
    LoginBlock block = std::move(loginBlock_);
    // Cleared before the call, so a callback that starts another QQLogin does not lose the
    // callback it has just stored.
    loginBlock_ = nullptr;
    if (success) {
        block(MSBaseResult::instanceWith(true, nullptr, nullptr, -1));
        return;
    }
    auto error = MSError::errorWithDomain("", code);
    error->httpError = code;
    block(MSBaseResult::instanceWith(false, error, nullptr, -1));
}

void ZVQQMgr::tencentDidLogin() { report(true, 0); }
void ZVQQMgr::tencentDidNotLogin(bool cancelled) {
    report(false, cancelled ? MSHttpCodeCancelled : MSHttpCodeServerRefused);
}
void ZVQQMgr::tencentDidNotNetWork() { report(false, MSHttpCodeNetUnreachable); }

std::string ZVQQMgr::qqHealthPageUrl(bool pk) {
    const char* key = pk ? "qq_health_pk_url" : "qq_health_rank_url";
    if (auto page = ZVOnlineConfig::text(key); page && !page->empty()) return *page;
    return platform::Settings::shared().text("qq_health.page_host") + "/?_wv=2163715&_bid=233&framework=1" +
           (pk ? "#rank/pk" : "#rank");
}

void ZVQQMgr::openQQHealth(bool pk) {
    const std::string page = qqHealthPageUrl(pk);
    auto& app = platform::Application::shared();
    if (app.canOpenURL("mqq://")) {
        // The page has its own "?", "&" and "#", which would break up the outer address if they
        // were not encoded.
        app.openURL("mqqapi://forward/url?src_type=web&version=1&url_prefix=" + platform::crypto::base64Encode(page));
        return;
    }
    app.openURL(page);
}

void ZVQQMgr::openQQRank() { openQQHealth(false); }
void ZVQQMgr::openQQPk() { openQQHealth(true); }
