#include "api/kit/zv_in_http_kit.h"

#include <array>
#include <string_view>

#include "api/kit/ms_param.h"
#include "api/kit/zv_sign.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/ms_app_kit.h"
#include "foundation/util/ms_util.h"
#include "platform/net/url.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

namespace {

constexpr const char* kSourceSetting = "api.source";
constexpr const char* kOpenSourceSetting = "api.open_source";
constexpr const char* kExcludedHostSetting = "api.common_params_excluded_host";
constexpr const char* kSecretSetting = "api.sign_secret";
constexpr const char* kOnlineConfigKey = "um_online_dic";
constexpr const char* kOnlineSecretKey = "hmac_sha1";
constexpr const char* kTokenEntrySuffix = "_xyy";

// Sent but left out of the signature (free texts the server does not sign).
constexpr std::string_view kUnsignedKeys = "nick,content,feeling,alipay_realname";

std::optional<std::int64_t> integerOf(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        std::size_t digits = (!s.empty() && s[0] == '-') ? 1 : 0;
        if (digits == s.size() || digits + 18 < s.size()) return std::nullopt;
        for (std::size_t i = digits; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
        }
        return std::stoll(s);
    }
    return std::nullopt;
}

void turnNoticesOff(MSAFHttpKit& kit) {
    kit.setShouldNotifyCancel(false);
    kit.setShouldNotifyNetError(false);
    kit.setShouldNotifyServerError(false);
    kit.setShouldNotifyTokenTimeoutError(false);
}

}  // namespace

ZVInHttpKit::ZVInHttpKit() {
    versionName = MSAppKit::getAppVersion();
    if (auto uid = signedInUserId()) xyy = sessionTokenOfUser(*uid);
    channel = platform::Settings::shared().text(kSourceSetting, "dar_edov");
    turnNoticesOff(*this);
}

std::optional<std::int64_t> ZVInHttpKit::signedInUserId() {
    return integerOf(UserModel::shareUserModel()->userID);
}

std::string ZVInHttpKit::sessionTokenEntry(std::int64_t userId) { return std::to_string(userId) + kTokenEntrySuffix; }

std::optional<std::string> ZVInHttpKit::sessionTokenOfUser(std::int64_t userId) {
    return platform::SecureStore::shared().get(sessionTokenEntry(userId));
}

bool ZVInHttpKit::setSessionTokenOfUser(std::int64_t userId, const std::string& token) {
    if (token.empty()) return platform::SecureStore::shared().remove(sessionTokenEntry(userId));
    return platform::SecureStore::shared().set(sessionTokenEntry(userId), token);
}

Json ZVInHttpKit::solveRequestParameter(const Json& param, const std::string& url) {
    Json dic = param.is_object() ? param : Json::object();
    auto parts = platform::net::parseUrl(url);
    const std::string excluded = platform::Settings::shared().text(kExcludedHostSetting);
    if (excluded.empty() || !parts || parts->host != excluded) {
        dic["language"] = MSLocalizable::shared().language();
        dic["timezone"] = MSUtil::getHourOffsetStr();
        ms_setObject(dic, MSUtil::getLocaleCode(), "locale");
    }
    dic["ver"] = versionName;
    dic["source"] = channel;
    ms_setObject(dic, signedInUserId(), "client_user_id");
    dic["open_source"] = platform::Settings::shared().text(kOpenSourceSetting, "velora");
    dic["sign"] = genSign(url, dic);
    if (xyy && !xyy->empty()) dic["xyy"] = *xyy;
    return dic;
}

std::int64_t ZVInHttpKit::judgeResponse(const Json& answer) {
    std::int32_t code = 0;
    if (answer.is_object() && answer.contains("code")) {
        code = static_cast<std::int32_t>(platform::longLongValue(answer["code"]));
    }
    switch (code) {
        case 0: return MSHttpCodeSuccess;
        case 1: return MSHttpCodeServerOne;
        case 4004:
        case 4005: return MSHttpCodeTokenTimeout;
        default: return MSHttpCodeServerRefused;
    }
}

Json ZVInHttpKit::solveResponse(const Json& answer) {
    if (!answer.is_object() || !answer.contains("xyy") || !answer.contains("user_id")) return answer;
    const Json& token = answer["xyy"];
    auto owner = integerOf(answer["user_id"]);
    // Only a text token of a numeric user id names an entry.
    if (!token.is_string() || token.get_ref<const std::string&>().empty() || !owner) return answer;
    const std::string& text = token.get_ref<const std::string&>();
    if ((!xyy || *xyy != text) && signedInUserId() == owner) xyy = text;
    if (!setSessionTokenOfUser(*owner, text)) MSLOG_ERROR("the session token of user %lld was not stored", *owner);
    return answer;
}

std::string ZVInHttpKit::signingSecret() {
    auto online = platform::UserDefaults::standard().dictionaryForKey(kOnlineConfigKey);
    if (online && online->is_object() && online->contains(kOnlineSecretKey)) {
        return ZVSign::valueText((*online)[kOnlineSecretKey]);
    }
    return platform::Settings::shared().text(kSecretSetting);
}

std::string ZVInHttpKit::genSign(const std::string& url, const Json& param) {
    Json signedParams = param.is_object() ? param : Json::object();
    std::string_view keys = kUnsignedKeys;
    while (!keys.empty()) {
        auto comma = keys.find(',');
        signedParams.erase(std::string(keys.substr(0, comma)));
        keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    }
    return ZVSign::makeSign("POST", url, signedParams, signingSecret());
}

Json ZVInHttpKit::fillExtInfo(const Json& param) {
    Json dic = param.is_object() ? param : Json::object();
    dic["phone_type"] = MSAppKit::getDeviceModel();
    dic["os"] = MSAppKit::getOSVersion();
    const std::string idfa = MSAppKit::getIDFA();
    dic["device_id"] = idfa;
    dic["idfa"] = idfa;
    return dic;
}

Json ZVInHttpKit::fillFileMD5(const Json& param, const std::string& filePath) {
    Json dic = param.is_object() ? param : Json::object();
    ms_setObject(dic, platform::crypto::fileMd5Hex(filePath), "md5");
    return dic;
}

MSHttpOperation ZVInHttpKit::sendFileWithUrl(const std::string& url, const Json& param, const std::string& filePath,
                                             const std::string& fileName, MSHttpSuccessBlock success,
                                             MSHttpFailureBlock failure) {
    return MSAFHttpKit::sendFileWithUrl(url, param, filePath, fileName, "file", std::move(success),
                                        std::move(failure));
}

ZVOutHttpKit::ZVOutHttpKit() { turnNoticesOff(*this); }
