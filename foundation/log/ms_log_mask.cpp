// Secrets never reach the log files: request parameters, answers, URL
// queries and form texts are masked here before they are logged (the logs are
// zipped and uploaded by the diagnosis upload).
#include <algorithm>
#include <array>

#include "foundation/log/ms_log.h"

namespace {

// Passwords and their digests, session tokens of one or two accounts, access
// tokens and other secrets, the request signature, the map service's access
// key, and verification codes.
constexpr std::array<std::string_view, 12> kSecretKeys = {
    "passwd", "hx_pwd", "vezu_pass", "xyy", "xyy_master", "xyy_slave",
    "access_token", "token", "secret", "sign", "ak", "verify_code",
};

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
            if (MSLog::isSecretKey(key) || isSecretCode(key, value)) {
                out.append(key);
                out += '=';
                out += MSLog::maskText();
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

}  // namespace

const std::string& MSLog::maskText() {
    static const std::string mask = "******";
    return mask;
}

bool MSLog::isSecretKey(std::string_view key) {
    return std::find(kSecretKeys.begin(), kSecretKeys.end(), key) != kSecretKeys.end();
}

std::string MSLog::maskQuery(std::string_view text) {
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

Json MSLog::maskSecrets(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            Json out = Json::object();
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (isSecretKey(it.key()) || isSecretCode(it.key(), it.value())) {
                    out[it.key()] = maskText();
                } else {
                    out[it.key()] = maskSecrets(it.value());
                }
            }
            return out;
        }
        case Json::value_t::array: {
            Json out = Json::array();
            for (const auto& e : value) out.push_back(maskSecrets(e));
            return out;
        }
        case Json::value_t::string: {
            const auto& s = value.get_ref<const std::string&>();
            if (s.find('=') == std::string::npos) return value;
            return maskQuery(s);
        }
        default: return value;
    }
}
