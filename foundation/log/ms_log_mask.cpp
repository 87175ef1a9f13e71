// Secrets never reach the log files: request parameters, answers, URL
// queries and form texts are masked here before they are logged (the logs are
// zipped and uploaded by the diagnosis upload). Every walk is bounded in
// depth, so hostile nesting cannot exhaust the stack; what lies deeper is
// elided, never logged.
#include <algorithm>
#include <array>
#include <cctype>

#include "foundation/log/ms_log.h"
#include "platform/runtime/json_depth.h"

namespace {

// Passwords and their digests, session tokens of one or two accounts (also
// as the web pages' sid, merge_sid and bind_user_sid_<n>), access tokens,
// OAuth credentials and signatures, the request signature, the map service's
// access key, verification codes, push tokens and the uploaded address book.
constexpr std::array<std::string_view, 24> kSecretKeys = {
    "passwd",
    "hx_pwd",
    "vezu_pass",
    "xyy",
    "xyy_master",
    "xyy_slave",
    "access_token",
    "token",
    "secret",
    "sign",
    "ak",
    "verify_code",
    "oauth_token",
    "oauth_token_secret",
    "oauth_signature",
    "oauth_verifier",
    "oauth_consumer_secret",
    "access_token_secret",
    "refresh_token",
    "device_token",
    "push_token",
    "sid",
    "merge_sid",
    "contact_info",
};
constexpr std::string_view kSecretKeyPrefix = "bind_user_sid_";

// Personal data: phone numbers keep their last four digits.
constexpr std::array<std::string_view, 8> kPhoneKeys = {
    "phone", "phone_num", "phone_number", "phones", "mobile", "user_account", "verify_phone", "tel",
};

// Where a withdrawal is paid: the Alipay account and its holder, the QQ
// number (the phone number is masked as every phone number is).
constexpr std::array<std::string_view, 3> kPayoutKeys = {
    "alipay_account",
    "alipay_realname",
    "qq_num",
};

// Identifiers of the device or the installation.
constexpr std::array<std::string_view, 7> kDeviceIdKeys = {
    "idfa", "idfv", "device_id", "udid", "imei", "mac", "channel_id",
};

template <std::size_t N>
bool inKeyList(const std::array<std::string_view, N>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool iequalsSuffix(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != suffix[i]) return false;
    }
    return true;
}

bool istartsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// A header name such as "Authorization" or "X-Verify-Credentials-Authorization":
// its whole value is a credential.
bool isAuthorizationKey(std::string_view key) { return iequalsSuffix(key, "authorization"); }

bool isIntegerText(std::string_view s) {
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `code` carries a sign-in authorisation code in requests (WeChat connect and
// bind) but the server's result number in answers, which stays readable.
bool isSecretCode(std::string_view key, std::string_view textValue) {
    return key == "code" && !isIntegerText(textValue);
}

bool isSecretCode(std::string_view key, const Json& value) {
    if (key != "code") return false;
    if (value.is_string()) return isSecretCode(key, std::string_view(value.get_ref<const std::string&>()));
    return !(value.is_number() || value.is_null());
}

bool isWholeSecret(std::string_view key) {
    return MSLog::isSecretKey(key) || isAuthorizationKey(key) || MSLog::isDeviceIdKey(key) ||
           inKeyList(kPayoutKeys, key);
}

// The masked form of one value under a key of a form or header text.
std::string maskedValue(std::string_view key, std::string_view value) {
    if (isWholeSecret(key) || isSecretCode(key, value)) return MSLog::maskText();
    return MSLog::maskPhone(value);
}

// A phone number is masked under any key (a new account's nick is its number).
bool needsMask(std::string_view key, std::string_view value) {
    return isWholeSecret(key) || isSecretCode(key, value) || MSLog::isPhoneKey(key) || MSLog::isPhoneNumber(value);
}

std::string maskPairs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view pair = text.substr(start, end - start);
        std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = pair.substr(0, eq);
            std::string_view value = pair.substr(eq + 1);
            if (needsMask(key, value)) {
                out.append(key);
                out += '=';
                out += maskedValue(key, value);
            } else {
                out.append(pair);
            }
        } else {
            out.append(pair);
        }
        if (end < text.size()) out += '&';
        start = end + 1;
    }
    return out;
}

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

// Authorization-style parameters ("OAuth oauth_token=\"..\", oauth_signature=..")
// anywhere in a text: the values of secret names are masked, quoted or not.
std::string maskAuthParams(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        if (eq == std::string_view::npos) break;
        std::size_t keyStart = eq;
        while (keyStart > i && isKeyChar(text[keyStart - 1])) --keyStart;
        const std::string_view key = text.substr(keyStart, eq - keyStart);
        out.append(text.substr(i, eq + 1 - i));
        std::size_t v = eq + 1;
        if (key.empty() || !(isWholeSecret(key) || MSLog::isPhoneKey(key))) {
            i = v;
            continue;
        }
        std::size_t valueEnd;
        if (v < text.size() && text[v] == '"') {
            const std::size_t close = text.find('"', v + 1);
            valueEnd = close == std::string_view::npos ? text.size() : close + 1;
            out += '"';
            out +=
                maskedValue(key, text.substr(v + 1, (close == std::string_view::npos ? text.size() : close) - v - 1));
            if (close != std::string_view::npos) out += '"';
        } else {
            valueEnd = text.find_first_of(",&; \"\n\r\t", v);
            if (valueEnd == std::string_view::npos) valueEnd = text.size();
            out += maskedValue(key, text.substr(v, valueEnd - v));
        }
        i = valueEnd;
    }
    if (i < text.size()) out.append(text.substr(i));
    return out;
}

// "Bearer <token>", "Basic <credentials>", "OAuth <params>".
std::optional<std::string> maskAuthorizationText(std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    for (std::string_view scheme : {"bearer ", "basic ", "digest ", "token "}) {
        if (istartsWith(t, scheme)) return std::string(t.substr(0, scheme.size())) + MSLog::maskText();
    }
    if (istartsWith(t, "oauth ") || text.find("oauth_") != std::string_view::npos) return maskAuthParams(text);
    return std::nullopt;
}

Json maskJsonAt(const Json& value, int depth);

// A text that holds a JSON object or list: masked inside, written again.
std::optional<std::string> maskJsonText(const std::string& s, int depth) {
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (s[first] != '{' && s[first] != '[')) return std::nullopt;
    // Parsing is iterative; only the walk below is bounded.
    const int budget = MSLog::kMaxMaskDepth - depth;
    if (!platform::jsonTextWithinDepth(s, budget)) return MSLog::elidedText();
    Json inner = platform::parseJson(s, false, budget);
    if (inner.is_discarded() || !(inner.is_object() || inner.is_array())) return std::nullopt;
    return maskJsonAt(inner, depth + 1).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json maskStringAt(const std::string& s, int depth) {
    if (MSLog::isPhoneNumber(s)) return MSLog::maskPhone(s);
    if (auto json = maskJsonText(s, depth)) return *json;
    if (auto auth = maskAuthorizationText(s)) return *auth;
    if (s.find('=') == std::string::npos) return s;
    return MSLog::maskQuery(s);
}

Json maskUnderKey(const std::string& key, const Json& value, int depth) {
    if (isWholeSecret(key) || isSecretCode(key, value)) return MSLog::maskText();
    if (MSLog::isPhoneKey(key)) {
        if (value.is_string()) return MSLog::maskPhone(value.get_ref<const std::string&>());
        if (value.is_number()) return MSLog::maskPhone(value.dump());
        if (value.is_array() && depth < MSLog::kMaxMaskDepth) {
            Json out = Json::array();
            for (const auto& e : value) out.push_back(maskUnderKey(key, e, depth + 1));
            return out;
        }
        if (!value.is_null()) return MSLog::maskText();
        return value;
    }
    return maskJsonAt(value, depth + 1);
}

Json maskJsonAt(const Json& value, int depth) {
    if (depth >= MSLog::kMaxMaskDepth && (value.is_object() || value.is_array())) return MSLog::elidedText();
    switch (value.type()) {
        case Json::value_t::object: {
            Json out = Json::object();
            for (auto it = value.begin(); it != value.end(); ++it)
                out[it.key()] = maskUnderKey(it.key(), it.value(), depth);
            return out;
        }
        case Json::value_t::array: {
            Json out = Json::array();
            for (const auto& e : value) out.push_back(maskJsonAt(e, depth + 1));
            return out;
        }
        case Json::value_t::string: return maskStringAt(value.get_ref<const std::string&>(), depth);
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            if (MSLog::isPhoneNumber(value.dump())) return MSLog::maskPhone(value.dump());
            return value;
        default: return value;
    }
}

}  // namespace

const std::string& MSLog::maskText() {
    static const std::string mask = "******";
    return mask;
}

const std::string& MSLog::elidedText() {
    static const std::string elided = "<elided: nested too deep>";
    return elided;
}

bool MSLog::isSecretKey(std::string_view key) {
    return inKeyList(kSecretKeys, key) || key.substr(0, kSecretKeyPrefix.size()) == kSecretKeyPrefix;
}

bool MSLog::isPhoneKey(std::string_view key) { return inKeyList(kPhoneKeys, key); }

// Any advertising identifier ("idfa", "ios_new_idfa", ...) is one too.
bool MSLog::isDeviceIdKey(std::string_view key) { return inKeyList(kDeviceIdKeys, key) || iequalsSuffix(key, "idfa"); }

bool MSLog::isPhoneNumber(std::string_view text) {
    if (text.size() > 2 && text[0] == '+') {
        // International form: "+" and 8 to 15 digits.
        std::string_view digits = text.substr(1);
        return digits.size() >= 8 && digits.size() <= 15 && isIntegerText(digits);
    }
    if (text.size() == 13 && text.substr(0, 2) == "86") text.remove_prefix(2);
    // A mainland mobile number: 11 digits, 1 and then 3 to 9.
    return text.size() == 11 && isIntegerText(text) && text[0] == '1' && text[1] >= '3' && text[1] <= '9';
}

std::string MSLog::maskPhone(std::string_view text) {
    std::size_t digits = std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::string out(text);
    std::size_t seen = 0;
    for (auto& c : out) {
        if (c < '0' || c > '9') continue;
        if (digits > 4 && seen < digits - 4) c = '*';
        ++seen;
    }
    // A short number is no number to keep at all.
    if (digits <= 4) return std::string(out.size(), '*');
    return out;
}

std::string MSLog::maskQuery(std::string_view text) {
    if (auto auth = maskAuthorizationText(text)) return *auth;
    if (text.find('=') == std::string_view::npos) return std::string(text);
    std::size_t q = text.find('?');
    if (q == std::string_view::npos) {
        // A bare form text; a text with blanks or line breaks is not one.
        if (text.find_first_of(" \n\r\t") != std::string_view::npos) return std::string(text);
        return maskPairs(text);
    }
    std::size_t hash = text.find('#', q);
    std::string_view query = text.substr(q + 1, hash == std::string_view::npos ? std::string_view::npos : hash - q - 1);
    std::string out(text.substr(0, q + 1));
    out += maskPairs(query);
    if (hash != std::string_view::npos) out.append(text.substr(hash));
    return out;
}

Json MSLog::maskSecrets(const Json& value) { return maskJsonAt(value, 0); }
