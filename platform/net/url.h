#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/json.h"

// URL texts: parts, query building and the form encoding shared by the HTTP
// client, the URL cache and the form-request client.
namespace platform::net {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

struct UrlParts {
    std::string scheme;  // lower-case
    std::string host;    // lower-case
    int port = 0;        // 0 = the scheme's default
    std::string path;    // "/" when empty
    std::string query;   // without "?"
    std::string fragment;
};

// nullopt for a text that is no absolute URL.
std::optional<UrlParts> parseUrl(const std::string& url);
// A host that names this machine: "localhost" (and its subdomains),
// 127.0.0.0/8, ::1 (brackets allowed). Pages there are as private as https
// ones: the connection never leaves the machine.
bool isLoopbackHost(std::string host);
// https, or http to a loopback host.
bool isSecureContextUrl(const std::string& url);
// The target of a Location header, relative to `base`.
std::optional<std::string> resolveUrl(const std::string& base, const std::string& location);

// A parameter value as text in a form or query: strings as they are, integers
// in decimal, real numbers in their shortest form ("1.5", 3.0 -> "3"),
// booleans as "1"/"0".
// Header names and similar protocol tokens compare without regard to ASCII case.
bool sameTokenIgnoringCase(const std::string& a, const std::string& b);
std::string asciiLower(std::string s);

std::string formText(const Json& value);
// Flattens parameters into pairs in ascending key order; arrays become
// "key[]" pairs, objects "key[sub]" pairs, null an empty value.
FormPairs formPairs(const Json& params);
// "k=v&k2=v2" with RFC 3986 percent-encoding; pairs in the given order.
std::string encodePairs(const FormPairs& pairs);
std::string formEncode(const Json& params);  // encodePairs(formPairs(params))
// Decodes "a=1&b=%20" into pairs in order (a '+' reads as a space);
// undecodable escapes are kept as written.
FormPairs decodePairs(std::string_view text);
// Adds the encoded parameters to the URL's query ("?" or "&").
std::string appendQuery(const std::string& url, const std::string& encodedQuery);

// One change to a link's query: keys and values are plain text, encoded once
// by `withQueryFields`.
struct QueryField {
    enum class Edit {
        Set,     // replace the field's value, else add the field
        Fill,    // set it only where it is missing or empty
        Remove,  // take the field out
    };
    std::string key;
    std::string value;
    Edit edit = Edit::Set;

    static QueryField set(std::string key, std::string value) { return {std::move(key), std::move(value), Edit::Set}; }
    static QueryField fill(std::string key, std::string value) {
        return {std::move(key), std::move(value), Edit::Fill};
    }
    static QueryField remove(std::string key) { return {std::move(key), {}, Edit::Remove}; }
};
// The link with its query changed field by field, in order. The query is the
// text between the first "?" and the first "#"; a replaced field keeps its
// place (its repeats go), a new one goes to the end of the query, and the
// fragment stays last, untouched. The link's other fields stay as written
// (nothing is encoded twice); fields compare by their decoded keys.
std::string withQueryFields(std::string_view link, const std::vector<QueryField>& fields);
// The decoded value of a field of the link's query (before any fragment);
// nullopt when the field is missing, "" for "key" or "key=".
std::optional<std::string> queryFieldValue(std::string_view link, std::string_view key);

// The URL with its query pairs sorted (by key, then value) and no fragment:
// equal parameter sets in any order give the same text.
std::string canonicalUrl(const std::string& url);

}  // namespace platform::net
