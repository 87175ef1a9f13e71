#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/json.h"

// The request signature of the app's API: Base64 of HMAC-SHA1 over an
// OAuth-1-style base string. The scheme is fixed by the server: keys and
// values are decoded and joined before the whole message is encoded, there
// is no time stamp or nonce, and the token and a few free-text fields travel
// unsigned. Keep it here, in one place.
class ZVSign {
public:
    // 28 characters of Base64.
    static std::string makeSign(const std::string& method, const std::string& url, const Json& param,
                                const std::string& secret);
    // METHOD&encoded path&encoded sorted pairs (see the .cpp for the exact
    // joins).
    static std::string baseString(const std::string& method, const std::string& url, const Json& param);
    // The base string of a message already joined ("METHOD&path&k=v&k=v",
    // keys and values as signedText gives them): the whole message
    // percent-encoded, then the first two joins (after the method and after
    // the path) plain "&" again, every later one "%26". Both request layers
    // sign through it.
    static std::string encodeAndJoin(const std::string& message);
    // A key or value as the base string holds it: percent-decoded; a text
    // holding a "%" that starts no valid escape ("100%") as it is sent, so
    // the server, reading the same bytes, can still verify it.
    static std::string signedText(const std::string& text);
    // Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
    static std::string encodeToPercentEscapeString(const std::string& text);
    // Base64 of the 20-byte HMAC-SHA1 of the text's bytes under the key's bytes.
    static std::string hmac_sha1(const std::string& key, const std::string& text);

    // What follows the URL's "scheme://[user info@]host" as written (port,
    // path and query); the whole URL when it has no such prefix.
    static std::string signedPath(const std::string& url);
    // The pairs the signature reads: those the request sends (see
    // platform::net::formPairs), sorted by key, equal keys in sent order.
    static std::vector<std::pair<std::string, std::string>> signedPairs(const Json& param);
    // A parameter value as the signature reads it: texts as they are,
    // numbers in their plain decimal form, booleans "1"/"0".
    static std::string valueText(const Json& value);
};
