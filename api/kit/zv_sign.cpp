#include "api/kit/zv_sign.h"

#include <algorithm>

#include "platform/net/url.h"
#include "platform/runtime/crypto.h"

std::string ZVSign::signedText(const std::string& text) {
    if (text.find('%') == std::string::npos) return text;
    auto d = platform::crypto::percentDecode(text);
    return d ? *d : text;
}

std::string ZVSign::valueText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    if (value.is_boolean() || value.is_number()) return platform::net::formText(value);
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ZVSign::signedPath(const std::string& url) {
    // Cut the text as written: a parsed URL spells the host in lower case and
    // drops user info, which would no longer be found in the text.
    const auto sep = url.find("://");
    if (sep == std::string::npos || sep == 0) return url;
    const auto hostStart = sep + 3;
    auto authorityEnd = url.find_first_of("/?#", hostStart);
    if (authorityEnd == std::string::npos) authorityEnd = url.size();
    std::size_t host = hostStart;
    const auto at = url.rfind('@', authorityEnd - 1);
    if (at != std::string::npos && at >= hostStart && at < authorityEnd) host = at + 1;
    std::size_t hostEnd;
    if (host < authorityEnd && url[host] == '[') {
        const auto close = url.find(']', host);
        hostEnd = (close == std::string::npos || close > authorityEnd) ? authorityEnd : close + 1;
    } else {
        hostEnd = url.find(':', host);
        if (hostEnd == std::string::npos || hostEnd > authorityEnd) hostEnd = authorityEnd;
    }
    if (hostEnd == host) return url;  // no host: not an address of ours
    return url.substr(hostEnd);
}

platform::net::FormPairs ZVSign::signedPairs(const Json& param) {
    // The pairs exactly as the form or query carries them (lists as "k[]",
    // objects as "k[sub]"), ordered by key; pairs of one key keep their order.
    platform::net::FormPairs pairs = platform::net::formPairs(param);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

std::string ZVSign::encodeToPercentEscapeString(const std::string& text) {
    return platform::crypto::percentEncode(text);
}

std::string ZVSign::hmac_sha1(const std::string& key, const std::string& text) {
    return platform::crypto::base64Encode(platform::crypto::hmacSha1(key, text));
}

std::string ZVSign::baseString(const std::string& method, const std::string& url, const Json& param) {
    std::string message = method + "&" + signedPath(url);
    // Keys in ascending byte order: case-sensitive, upper case before lower
    // case, no numeric ordering.
    for (const auto& [key, value] : signedPairs(param)) {
        message += "&";
        message += signedText(key);
        message += "=";
        message += signedText(value);
    }
    return encodeAndJoin(message);
}

std::string ZVSign::encodeAndJoin(const std::string& message) {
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
