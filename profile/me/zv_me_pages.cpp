/*
 * Settles what has to be known before a Me screen opens something else. The functions keep no
 * state of their own: the session tokens, the circle host and the chat login flag are read afresh
 * at each call. Each one ends in a result or an action the caller can rely on without repeating
 * the check.
 */
#include "profile/me/zv_me_pages.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "account/session/zv_account_manager.h"
#include "api/kit/zv_in_http_kit.h"
#include "foundation/log/ms_log.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/application.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/view.h"
#include "platform/widgets/hud.h"
#include "shell/web/zv_web_view_controller.h"
#include "shell/web/zv_web_view_helper.h"

namespace answer = platform::answer;

ZVMeMergePage ZVMeMergePageFor(const Json& userIdA, const Json& userIdB) {
    const std::string a = answer::textOrNumber(userIdA).value_or(""), b = answer::textOrNumber(userIdB).value_or("");
    std::optional<std::string> tokenA, tokenB;
    // std::stoll throws on text that is no number or is too large; the token then stays unset, and
    // for user A that ends in kNoSession.
    try {
        if (!a.empty()) tokenA = ZVInHttpKit::sessionTokenOfUser(std::stoll(a));
        if (!b.empty()) tokenB = ZVInHttpKit::sessionTokenOfUser(std::stoll(b));
    } catch (...) {}
    // Only A's session is required. B's may be missing and then goes into the address as an empty
    // value.
    if (!tokenA || tokenA->empty()) return {ZVMeMergePage::kNoSession, ""};
    const std::string host = ZVWebViewController::circleHost();
    if (!platform::net::isSecureContextUrl(host)) {
        MSLOG_WARNING("the merge page needs an https (or loopback) circle host");
        return {ZVMeMergePage::kNoSecureHost, ""};
    }
    using platform::net::QueryField;
    // Set as query fields so that the values are encoded: the token "TOKEN A/1" goes out as
    // "TOKEN%20A%2F1".
    return {ZVMeMergePage::kOpen,
            platform::net::withQueryFields(host + "bind/index",
                                           {QueryField::set("bind_user_id_1", a), QueryField::set("bind_user_id_2", b),
                                            QueryField::set("bind_user_sid_1", *tokenA),
                                            QueryField::set("bind_user_sid_2", tokenB.value_or(""))})};
}

bool ZVMeLinkOpensInside(const std::string& url) {
    if (ZVWebViewHelper::sharedInstance()->isSafaDomainNameForUrl(url)) return true;
    // On false the link has already been handed over, so the caller must not open it again.
    platform::Application::shared().openURL(url);
    return false;
}

void ZVMeWithChat(const std::shared_ptr<platform::ui::View>& cover,
                  const std::function<void(std::function<void(bool)>)>& signIn, std::function<void(bool)> open) {
    if (ZVAccountManager::judgeHxLoginStatus()) return open(true);
    platform::widgets::ProgressHUD::showHUDAddedTo(cover.get(), true);
    // If the view is gone when the sign-in answers, `open` is not called at all.
    std::weak_ptr<platform::ui::View> weak = cover;
    signIn([weak, open = std::move(open)](bool ok) {
        platform::postToMain([weak, open, ok] {
            auto view = weak.lock();
            if (!view) return;
            // Taken down before `open` runs, so that a message `open` shows over the same view is
            // not removed with it.
            platform::widgets::ProgressHUD::hideHUDForView(view.get(), false);
            open(ok);
        });
    });
}
