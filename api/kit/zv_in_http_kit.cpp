/*
 * Prepares and judges the requests of the app's own API. Before sending, the common parameters are
 * merged in and a finish step adds the signature and then the session token; afterwards the
 * answer's code is mapped to a kit result, and a token handed out by a successful answer is stored
 * under its user's id. The next kit built for that user reads the token from the store in its
 * constructor. A shared list of weak references to kits lets a sign-out cancel what is still under
 * way. The kit for outside APIs, at the end, only switches its notices off.
 */
#include "api/kit/zv_in_http_kit.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "api/kit/ms_param.h"
#include "api/kit/zv_sign.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_online_config.h"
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
constexpr const char* kOnlineSecretKey = "hmac_sha1";
// Part of the name under which tokens are stored: after a change, sessions already saved would no
// longer be found.
constexpr const char* kTokenEntrySuffix = "_xyy";

// Sent but left out of the signature (free texts the server does not sign).
constexpr std::string_view kUnsignedKeys = "nick,content,feeling,alipay_realname";

std::optional<std::int64_t> integerOf(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>();
    // Fractions are cut off toward zero, so 12.9 gives 12. strictCode refuses such values before
    // it gets here.
    if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        std::size_t digits = (!s.empty() && s[0] == '-') ? 1 : 0;
        // Refuses an empty text, a lone "-" and more than 18 digits. Any 18-digit number fits in
        // 64 bits, so the stoll below cannot overflow.
        if (digits == s.size() || digits + 18 < s.size()) return std::nullopt;
        for (std::size_t i = digits; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
        }
        return std::stoll(s);
    }
    return std::nullopt;
}

// The answer's code as the server meant it: an integer (or a text of
// digits) within 32 bits. Anything else is no code.
std::optional<std::int32_t> strictCode(const Json& value) {
    std::optional<std::int64_t> wide;
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_string()) {
        // Checked while still unsigned, because integerOf converts to a signed type:
        // 18446744073709551615 would come out as -1.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > 0x7fffffffu) return std::nullopt;
        wide = integerOf(value);
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // The range test comes first so that the cast to an integer is defined, and its negated
        // form also refuses NaN. 4004.0 passes as 4004, while 4004.5 is no code.
        if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != static_cast<double>(static_cast<std::int64_t>(d)))
            return std::nullopt;
        wide = static_cast<std::int64_t>(d);
    }
    // A text can still hold up to 18 digits here. Without this check "4294967296" would narrow to
    // 0 and pass for success.
    if (!wide || *wide < INT32_MIN || *wide > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*wide);
}

// The requests whose answer names the user being signed in (or the device
// user being taken on): their token is kept for that user.
bool isSignInUrl(const std::string& url) {
    if (url.empty()) return false;
    // Query and fragment are cut off before comparing, since the entries are matched as whole
    // strings. With neither present, the whole URL is kept.
    const std::string bare = url.substr(0, url.find_first_of("?#"));
    for (auto entry : {&ZVURL::LOGIN, &ZVURL::REGISTER, &ZVURL::QQ_REGISTER, &ZVURL::VEZU_REGISTER,
                       &ZVURL::GET_USER_ID_BY_OPENID, &ZVURL::GET_USER_ID_BY_VEZUNAME, &ZVURL::GET_USER_ID_BY_DEVICE,
                       &ZVURL::WECHAT_CONNECT, &ZVURL::QQ_CONNECT, &ZVURL::TWITTER_CONNECT, &ZVURL::FACEBOOK_CONNECT}) {
        if (bare == entry()) return true;
    }
    return false;
}

// Every kit of the app's API with a request under way, so that a sign-out
// can drop the answers still due to the old identity.
std::vector<std::weak_ptr<MSAFHttpKit>>& kitsInFlight() {
    // The references are weak, so the list never prolongs a kit's life. It has no lock, so
    // registering and cancelling belong on the same thread.
    static std::vector<std::weak_ptr<MSAFHttpKit>> kits;
    return kits;
}

// Used by both kit constructors; makeKit later switches on the notices its row asks for.
void turnNoticesOff(MSAFHttpKit& kit) {
    kit.setShouldNotifyCancel(false);
    kit.setShouldNotifyNetError(false);
    kit.setShouldNotifyServerError(false);
    kit.setShouldNotifyTokenTimeoutError(false);
}

}  // namespace

ZVInHttpKit::ZVInHttpKit() {
    versionName = MSAppKit::getAppVersion();
    // The token is read once, at construction. A kit made before a sign-in does not pick up the
    // new session from the store by itself, and with no known user xyy stays unset.
    if (auto uid = signedInUserId()) xyy = sessionTokenOfUser(*uid);
    channel = platform::Settings::shared().text(kSourceSetting, "dar_edov");
    turnNoticesOff(*this);
}

std::optional<std::int64_t> ZVInHttpKit::signedInUserId() { return integerOf(UserModel::shareUserModel()->userID); }

// User 42 gets the entry "42_xyy", so several users' sessions can be stored side by side.
std::string ZVInHttpKit::sessionTokenEntry(std::int64_t userId) { return std::to_string(userId) + kTokenEntrySuffix; }

std::optional<std::string> ZVInHttpKit::sessionTokenOfUser(std::int64_t userId) {
    return platform::SecureStore::shared().get(sessionTokenEntry(userId));
}

bool ZVInHttpKit::setSessionTokenOfUser(std::int64_t userId, const std::string& token) {
    if (token.empty()) return platform::SecureStore::shared().remove(sessionTokenEntry(userId));
    return platform::SecureStore::shared().set(sessionTokenEntry(userId), token);
}

Json ZVInHttpKit::solveRequestParameter(const Json& param, const std::string& url) {
    // Runs both steps at once on the calling thread, for callers that want the complete
    // parameters.
    SolvedParameters steps = solveRequestParameterInSteps(param, url);
    steps.finish(steps.params);
    return std::move(steps.params);
}

MSAFHttpKit::SolvedParameters ZVInHttpKit::solveRequestParameterInSteps(const Json& param, const std::string& url) {
    // Works on a copy, so the caller's parameters stay as they were. Anything but an object, null
    // included, starts as an empty object.
    Json dic = param.is_object() ? param : Json::object();
    // Only a kit owned by a shared_ptr can be registered; one built on the stack is sent normally,
    // but cancelRequestsInFlight cannot reach it. Repeated requests on one kit add repeated
    // entries.
    if (auto self = weak_from_this(); !self.expired()) {
        auto& kits = kitsInFlight();
        kits.erase(std::remove_if(kits.begin(), kits.end(), [](const auto& w) { return w.expired(); }), kits.end());
        kits.push_back(self);
    }
    auto parts = platform::net::parseUrl(url);
    // Host names compare without regard to case (the parsed host is lower case).
    const std::string excluded = platform::net::asciiLower(platform::Settings::shared().text(kExcludedHostSetting));
    // An empty setting excludes no host, and a URL that cannot be parsed still gets these three
    // parameters. The fields below are added for the excluded host too.
    if (excluded.empty() || !parts || parts->host != excluded) {
        dic["language"] = MSLocalizable::shared().language();
        dic["timezone"] = MSUtil::getHourOffsetStr();
        ms_setObject(dic, MSUtil::getLocaleCode(), "locale");
    }
    dic["ver"] = versionName;
    dic["source"] = channel;
    // An id set on the kit wins over the signed-in user, which is how a request made with actingAs
    // names its own account. Like the other common fields, it replaces a caller's field of the
    // same name.
    ms_setObject(dic, clientUserId ? clientUserId : signedInUserId(), "client_user_id");
    dic["open_source"] = platform::Settings::shared().text(kOpenSourceSetting, "velora");
    // The signature reads only the fields, the URL and the secret taken now.
    auto finish = [url, secret = signingSecret(), token = xyy](Json& fields) {
        // The signature must be computed before xyy is added, or the token would be signed along
        // with the other fields.
        fields["sign"] = signWith(url, fields, secret);
        if (token && !token->empty()) fields["xyy"] = *token;
    };
    return {std::move(dic), std::move(finish)};
}

std::int64_t ZVInHttpKit::judgeResponse(const Json& answer) {
    // An answer that is no object, or has no code field, keeps this 0 and is judged a success.
    std::int32_t code = 0;
    if (answer.is_object() && answer.contains("code")) {
        // A code that is there but is no integer ("E01", null, "", a list)
        // is no success.
        auto strict = strictCode(answer["code"]);
        if (!strict) return MSHttpCodeServerRefused;
        code = *strict;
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
    // Only a successful answer hands out a session.
    if (judgeResponse(answer) != MSHttpCodeSuccess) return answer;
    const Json& token = answer["xyy"];
    auto owner = integerOf(answer["user_id"]);
    // Only a text token of a numeric user id names an entry.
    if (!token.is_string() || token.get_ref<const std::string&>().empty() || !owner) return answer;
    const std::string& text = token.get_ref<const std::string&>();
    // The token belongs to the user this request signs in, or to the user
    // already signed in; an answer naming anybody else stores nothing.
    const bool ownUser = signedInUserId() == owner;
    if (!ownUser && !isSignInUrl(url())) {
        MSLOG_WARNING("a session token for user %lld, who is not signed in, was ignored", *owner);
        return answer;
    }
    // This kit's own token changes only for the signed-in user. A sign-in for somebody else stores
    // the token without switching the identity of this kit.
    if ((!xyy || *xyy != text) && ownUser) xyy = text;
    // A failed store is only logged; the answer still goes back to the caller unchanged.
    if (!setSessionTokenOfUser(*owner, text)) MSLOG_ERROR("the session token of user %lld was not stored", *owner);
    return answer;
}

void ZVInHttpKit::cancelRequestsInFlight() {
    // The loop runs over a list of its own because a failure callback may start a new request,
    // which registers in the shared list. Requests added that way are not cancelled by this call.
    auto kits = std::move(kitsInFlight());
    kitsInFlight().clear();
    for (auto& w : kits) {
        if (auto kit = w.lock()) kit->cancel();
    }
}

std::string ZVInHttpKit::signingSecret() {
    // The online value may be any JSON type and is turned into text first. It wins even when that
    // text is empty; the setting is read only when the key is absent.
    if (auto secret = ZVOnlineConfig::value(kOnlineSecretKey)) return ZVSign::valueText(*secret);
    return platform::Settings::shared().text(kSecretSetting);
}

std::string ZVInHttpKit::genSign(const std::string& url, const Json& param) {
    return signWith(url, param, signingSecret());
}

std::string ZVInHttpKit::signWith(const std::string& url, const Json& param, const std::string& secret) {
    Json signedParams = param.is_object() ? param : Json::object();
    std::string_view keys = kUnsignedKeys;
    // Takes one name per round and removes it from the copy, so the field is still sent, just not
    // signed. The last name has no comma after it, which empties the list and ends the loop. Names
    // are not trimmed, so the list must not contain spaces.
    while (!keys.empty()) {
        auto comma = keys.find(',');
        signedParams.erase(std::string(keys.substr(0, comma)));
        keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    }
    return ZVSign::makeSign("POST", url, signedParams, secret);
}

Json ZVInHttpKit::fillExtInfo(const Json& param) {
    Json dic = param.is_object() ? param : Json::object();
    dic["phone_type"] = MSAppKit::getDeviceModel();
    dic["os"] = MSAppKit::getOSVersion();
    // Read once so that device_id and idfa carry the same value.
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
    // Names the base class to reach its overload with a part name, fixed here to "file".
    // ZVApiRequest::sendFile calls that overload with the part name its caller chose.
    return MSAFHttpKit::sendFileWithUrl(url, param, filePath, fileName, "file", std::move(success), std::move(failure));
}

// The constructor is all this kind adds to the base kit: its requests get no signature or session
// token from here and do not join the list that cancelRequestsInFlight works through.
ZVOutHttpKit::ZVOutHttpKit() { turnNoticesOff(*this); }
