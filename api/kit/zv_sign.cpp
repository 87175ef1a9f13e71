#include "api/kit/zv_sign.h"

#include "platform/net/url.h"
#include "platform/runtime/crypto.h"

namespace {

// A text as UTF-8 after percent-decoding; a text holding a "%" that starts
// no valid escape ("100%") is signed as it is sent, undecoded, so the
// server, reading the same bytes, can still verify it.
std::string decoded(const std::string& text) {
    if (text.find('%') == std::string::npos) return text;
    auto d = platform::crypto::percentDecode(text);
    return d ? *d : text;
}

}  // namespace

std::string ZVSign::valueText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    if (value.is_boolean() || value.is_number()) return platform::net::formText(value);
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ZVSign::signedPath(const std::string& url) {
    auto parts = platform::net::parseUrl(url);
    if (!parts) return url;
    const std::string prefix = parts->scheme + "://" + parts->host;
    auto at = url.find(prefix);
    if (at == std::string::npos) return url;
    return url.substr(at + prefix.size());
}

std::string ZVSign::encodeToPercentEscapeString(const std::string& text) {
    return platform::crypto::percentEncode(text);
}

std::string ZVSign::hmac_sha1(const std::string& key, const std::string& text) {
    return platform::crypto::base64Encode(platform::crypto::hmacSha1(key, text));
}

std::string ZVSign::baseString(const std::string& method, const std::string& url, const Json& param) {
    std::string message = method + "&" + signedPath(url);
    if (param.is_object()) {
        // Object keys iterate in ascending byte order: case-sensitive, upper
        // case before lower case, no numeric ordering.
        for (const auto& [key, value] : param.items()) {
            message += "&";
            message += decoded(key);
            message += "=";
            message += decoded(valueText(value));
        }
    }
    const std::string encoded = encodeToPercentEscapeString(message);
    // Rejoin the pieces between encoded "&"s: the first two joins are plain
    // "&", every later one stays "%26".
    std::string out;
    out.reserve(encoded.size());
    std::size_t start = 0;
    int joins = 0;
    while (true) {
        std::size_t at = encoded.find("%26", start);
        if (at == std::string::npos) {
            out.append(encoded, start, std::string::npos);
            break;
        }
        out.append(encoded, start, at - start);
        out += (joins < 2) ? "&" : "%26";
        ++joins;
        start = at + 3;
    }
    return out;
}

std::string ZVSign::makeSign(const std::string& method, const std::string& url, const Json& param,
                             const std::string& secret) {
    return hmac_sha1(secret, baseString(method, url, param));
}
