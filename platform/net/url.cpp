/*
 * Splits, edits, encodes and compares URL texts. Two approaches stand side by side: parseUrl() and
 * resolveUrl() hand the text to libcurl's URL parser and fail on what it rejects, while the query
 * functions cut the string at "#", "?" and "&", so they also work on relative links such as
 * "page". Form parameters go from JSON through flatten() into pairs and from there into encoded
 * text; decodePairs() goes the other way. canonicalUrl() joins both directions to give equal
 * queries one spelling.
 */
#include "platform/net/url.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/runtime/crypto.h"

namespace platform::net {

namespace {

// Copies the part into a std::string and frees curl's buffer, so callers own nothing from curl. A
// part that the URL does not have gives nullopt.
std::optional<std::string> part(CURLU* u, CURLUPart which) {
    char* out = nullptr;
    if (curl_url_get(u, which, &out, 0) != CURLUE_OK || !out) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
}

// Frees the handle on every return path. curl_url() can return null, so users check `u` first.
struct UrlHandle {
    CURLU* u = curl_url();
    ~UrlHandle() { curl_url_cleanup(u); }
};

// Walks nested values depth first and extends the key on the way down: {"m": {"k": [1, 2]}} gives
// "m[k][]" twice, with "1" and "2". An empty array or object adds no pair at all.
void flatten(const std::string& key, const Json& value, FormPairs& out) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) { flatten(key + "[" + it.key() + "]", it.value(), out); }
    } else if (value.is_array()) {
        for (const auto& v : value) flatten(key + "[]", v, out);
    } else {
        out.emplace_back(key, formText(value));
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string formDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            // For "%41" this is 4 * 16 + 1 = 65, the letter "A". The index then skips the two
            // digits, so decoded text is not decoded again: "%2541" becomes "%41".
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// A link as address, query and fragment ("#..." included), split where a
// browser splits it: the fragment at the first "#", the query at the first "?"
// before it.
struct LinkText {
    // These are views into the caller's text, which has to outlive them.
    std::string_view address, query, fragment;
    bool hasQuery = false;
};

LinkText splitLink(std::string_view link) {
    LinkText t;
    const size_t hash = link.find('#');
    if (hash != std::string_view::npos) t.fragment = link.substr(hash);
    std::string_view head = link.substr(0, hash);
    const size_t q = head.find('?');
    t.address = head.substr(0, q);
    if (q != std::string_view::npos) {
        t.hasQuery = true;
        t.query = head.substr(q + 1);
    }
    return t;
}

// The query's fields as written, empty pieces ("a=1&&b=2") left out.
std::vector<std::string> queryPieces(std::string_view query) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // After the last piece, `start` becomes size + 1 and ends the loop. An empty query runs once
    // and adds nothing.
    while (start <= query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string_view::npos) amp = query.size();
        if (amp > start) pieces.emplace_back(query.substr(start, amp - start));
        start = amp + 1;
    }
    return pieces;
}

// The key is decoded for comparison only; the piece itself keeps its spelling. Without "=", the
// whole piece is the key.
std::string pieceKey(std::string_view piece) { return formDecode(piece.substr(0, piece.find('='))); }

// The value is returned still encoded. "a" and "a=" both give an empty view, so Fill treats them
// alike.
std::string_view pieceValue(std::string_view piece) {
    const size_t eq = piece.find('=');
    return eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
}

}  // namespace

std::string withQueryFields(std::string_view link, const std::vector<QueryField>& fields) {
    const LinkText t = splitLink(link);
    std::vector<std::string> pieces = queryPieces(t.query);
    for (const QueryField& field : fields) {
        const std::string written = crypto::percentEncode(field.key) + "=" + crypto::percentEncode(field.value);
        bool seen = false;
        // The iterator moves by hand because erase() already returns the next piece.
        for (auto it = pieces.begin(); it != pieces.end();) {
            if (pieceKey(*it) != field.key) {
                ++it;
                continue;
            }
            const bool first = !seen;
            seen = true;
            // Remove drops each match, Set only those after the first. With Set a=1, "a=0&b=2&a=9"
            // becomes "a=1&b=2": the first match is overwritten below and the last is erased here.
            if (field.edit == QueryField::Edit::Remove || (!first && field.edit == QueryField::Edit::Set)) {
                it = pieces.erase(it);
                continue;
            }
            if (field.edit == QueryField::Edit::Set || pieceValue(*it).empty()) *it = written;
            ++it;
        }
        // Later edits work on the changed list, so they also see fields added here.
        if (!seen && field.edit != QueryField::Edit::Remove) pieces.push_back(written);
    }
    std::string out(t.address);
    // The "?" is written with the first piece, so a query that ends up empty leaves no "?" behind.
    for (size_t i = 0; i < pieces.size(); ++i) {
        out += i == 0 ? '?' : '&';
        out += pieces[i];
    }
    out += t.fragment;
    return out;
}

std::optional<std::string> queryFieldValue(std::string_view link, std::string_view key) {
    for (const std::string& piece : queryPieces(splitLink(link).query)) {
        // The first match wins if a field is repeated.
        if (pieceKey(piece) == key) return formDecode(pieceValue(piece));
    }
    return std::nullopt;
}

std::optional<UrlParts> parseUrl(const std::string& url) {
    UrlHandle h;
    // The flag lets through schemes for which curl has no transfer support. No default scheme is
    // requested, so a text without one fails.
    if (!h.u || curl_url_set(h.u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts p;
    p.scheme = asciiLower(part(h.u, CURLUPART_SCHEME).value_or(""));
    p.host = asciiLower(part(h.u, CURLUPART_HOST).value_or(""));
    // Curl reports a port only if the URL names one, so otherwise `port` keeps its 0.
    if (auto port = part(h.u, CURLUPART_PORT)) p.port = std::atoi(port->c_str());
    p.path = part(h.u, CURLUPART_PATH).value_or("/");
    if (p.path.empty()) p.path.push_back('/');
    p.query = part(h.u, CURLUPART_QUERY).value_or("");
    p.fragment = part(h.u, CURLUPART_FRAGMENT).value_or("");
    return p;
}

std::optional<std::string> resolveUrl(const std::string& base, const std::string& location) {
    UrlHandle h;
    if (!h.u || curl_url_set(h.u, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    if (curl_url_set(h.u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    return part(h.u, CURLUPART_URL);
}

bool sameTokenIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string asciiLower(std::string s) {
    // The cast is needed because std::tolower() is undefined for negative values, which bytes
    // above 127 have where char is signed.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string formText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::boolean: return value.get<bool>() ? "1" : "0";
        case Json::value_t::number_integer: return std::to_string(value.get<long long>());
        case Json::value_t::number_unsigned: return std::to_string(value.get<unsigned long long>());
        case Json::value_t::number_float: {
            double d = value.get<double>();
            // Below 1e15 a double holds whole numbers exactly and the cast to long long cannot
            // overflow.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
                return std::to_string(static_cast<long long>(d));
            }
            char buf[40];
            // Tries more digits until the text reads back as the same number: 1.5 gives "2" with
            // one digit and "1.5" with two. Seventeen digits are enough for any finite double.
            for (int prec = 1; prec <= 17; ++prec) {
                std::snprintf(buf, sizeof buf, "%.*g", prec, d);
                if (std::strtod(buf, nullptr) == d) break;
            }
            return buf;
        }
        case Json::value_t::null: return "";
        default: return value.dump();
    }
}

FormPairs formPairs(const Json& params) {
    FormPairs out;
    if (!params.is_object()) return out;
    for (auto it = params.begin(); it != params.end(); ++it) {  // std::map: ascending keys
        flatten(it.key(), it.value(), out);
    }
    return out;
}

std::string encodePairs(const FormPairs& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        // Works as the test for "not the first pair" because even an empty key and value write a
        // "=".
        if (!out.empty()) out += '&';
        out += crypto::percentEncode(k);
        out += '=';
        out += crypto::percentEncode(v);
    }
    return out;
}

std::string formEncode(const Json& params) { return encodePairs(formPairs(params)); }

// Splits before it decodes, so an encoded "&" or "=" stays inside its key or value. Only the first
// "=" separates: "a=b=c" gives "a" and "b=c".
FormPairs decodePairs(std::string_view text) {
    FormPairs out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view piece = text.substr(start, amp - start);
        if (!piece.empty()) {
            size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                out.emplace_back(formDecode(piece), "");
            } else {
                out.emplace_back(formDecode(piece.substr(0, eq)), formDecode(piece.substr(eq + 1)));
            }
        }
        start = amp + 1;
    }
    return out;
}

std::string appendQuery(const std::string& url, const std::string& encodedQuery) {
    if (encodedQuery.empty()) return url;
    const LinkText t = splitLink(url);
    std::string out(t.address);
    out += '?';
    out += t.query;
    // "b=2" needs a separator before the new text; an empty query or one ending in "&" does not.
    if (!t.query.empty() && t.query.back() != '&') out += '&';
    return out + encodedQuery + std::string(t.fragment);
}

std::string canonicalUrl(const std::string& url) {
    std::string base = url;
    if (auto hash = base.find('#'); hash != std::string::npos) base.resize(hash);
    auto q = base.find('?');
    if (q == std::string::npos) return base;
    std::string query = base.substr(q + 1);
    base.resize(q);
    // Decoding first makes different spellings equal: "+" and "%20" both come back as "%20" after
    // encoding. The scheme, host and path are left as written.
    FormPairs pairs = decodePairs(query);
    std::stable_sort(pairs.begin(), pairs.end());
    std::string encoded = encodePairs(pairs);
    return encoded.empty() ? base : base + "?" + encoded;
}

bool isLoopbackHost(std::string host) {
    host = asciiLower(host);
    // Strips the brackets of an IPv6 host such as "[::1]", because inet_pton() does not accept
    // them.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // curl answers "localhost" and its subdomains itself, without a lookup.
    if (host == "localhost" || (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0)) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool isSecureContextUrl(const std::string& url) {
    auto parts = parseUrl(url);
    // A text that does not parse or has no host gives false, before the scheme is looked at.
    if (!parts || parts->host.empty()) return false;
    const std::string scheme = asciiLower(parts->scheme);
    return scheme == "https" || (scheme == "http" && isLoopbackHost(parts->host));
}

}  // namespace platform::net
