#include "profile/me/zv_me_pages.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "api/kit/zv_in_http_kit.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "shell/web/zv_web_view_controller.h"
#include "shell/web/zv_web_view_helper.h"

std::string ZVMeIdText(const Json& id) {
    if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
    if (id.is_number()) return std::to_string(static_cast<std::int64_t>(std::llround(id.get<double>())));
    if (id.is_string()) return id.get<std::string>();
    return "";
}

ZVMeMergePage ZVMeMergePageFor(const Json& userIdA, const Json& userIdB) {
    const std::string a = ZVMeIdText(userIdA), b = ZVMeIdText(userIdB);
    std::optional<std::string> tokenA, tokenB;
    try {
        if (!a.empty()) tokenA = ZVInHttpKit::sessionTokenOfUser(std::stoll(a));
        if (!b.empty()) tokenB = ZVInHttpKit::sessionTokenOfUser(std::stoll(b));
    } catch (...) {
    }
    if (!tokenA || tokenA->empty()) return {ZVMeMergePage::kNoSession, ""};
    const std::string host = ZVWebViewController::circleHost();
    if (host.rfind("https://", 0) != 0) {
        MSLOG_WARNING("the merge page needs an https circle host");
        return {ZVMeMergePage::kNoSecureHost, ""};
    }
    using platform::crypto::percentEncode;
    return {ZVMeMergePage::kOpen,
            host + "bind/index?bind_user_id_1=" + percentEncode(a) + "&bind_user_id_2=" + percentEncode(b) +
                "&bind_user_sid_1=" + percentEncode(*tokenA) + "&bind_user_sid_2=" + percentEncode(tokenB.value_or(""))};
}

bool ZVMeLinkOpensInside(const std::string& url) {
    if (ZVWebViewHelper::sharedInstance()->isSafaDomainNameForUrl(url)) return true;
    platform::Application::shared().openURL(url);
    return false;
}
