/*
 * Turns parameters, paths and bytes into request values, and reads the header fields that describe
 * an answer's body. The request builders choose between query and body by method, and json() hands
 * GET, DELETE and HEAD over to form(). Header lookups walk a plain list with a case-blind name
 * comparison, so arrival order and duplicates survive until set() or remove() drops them. Nothing
 * is sent from here: the results are values that a client takes later.
 */
#include "platform/net/http_types.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/net/url.h"
#include "platform/runtime/files.h"

namespace platform::net {

namespace {

bool sameName(const std::string& a, const std::string& b) { return net::sameTokenIgnoringCase(a, b); }

}  // namespace

const char* methodName(Method m) {
    switch (m) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Delete: return "DELETE";
        case Method::Put: return "PUT";
        case Method::Head: return "HEAD";
    }
    // Reached only by a value cast from outside the enum; each named method returns above.
    return "GET";
}

// The new field goes to the end of the list, so replacing a value also changes its place in the
// order.
void Headers::set(const std::string& name, const std::string& value) {
    remove(name);
    fields_.emplace_back(name, value);
}

void Headers::add(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }

void Headers::remove(const std::string& name) {
    // remove_if keeps the remaining fields in their order, and a name that isn't present leaves
    // the list as it was.
    fields_.erase(
        std::remove_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, name); }),
        fields_.end());
}

bool Headers::has(const std::string& name) const { return get(name).has_value(); }

std::optional<std::string> Headers::get(const std::string& name) const {
    for (const auto& f : fields_) {
        if (sameName(f.first, name)) return f.second;
    }
    return std::nullopt;
}

std::vector<std::string> Headers::all(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& f : fields_) {
        if (sameName(f.first, name)) out.push_back(f.second);
    }
    return out;
}

Json Headers::toJson() const {
    Json j = Json::object();
    for (const auto& [k, v] : fields_) {
        if (j.contains(k)) {
            // Two fields "Vary: A" and "Vary: B" become one entry "A, B".
            j[k] = j[k].get<std::string>() + ", " + v;
        } else {
            j[k] = v;
        }
    }
    return j;
}

std::string mimeTypeForPath(std::string_view path) {
    static const std::pair<const char*, const char*> table[] = {
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},       {"png", "image/png"},
        {"gif", "image/gif"},       {"webp", "image/webp"},       {"bmp", "image/bmp"},
        {"txt", "text/plain"},      {"log", "text/plain"},        {"html", "text/html"},
        {"htm", "text/html"},       {"json", "application/json"}, {"xml", "application/xml"},
        {"zip", "application/zip"}, {"gz", "application/gzip"},   {"pdf", "application/pdf"},
        {"amr", "audio/amr"},       {"aac", "audio/aac"},         {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},      {"caf", "audio/x-caf"},       {"m4a", "audio/mp4"},
        {"mp4", "video/mp4"},       {"mov", "video/quicktime"},   {"plist", "application/x-plist"},
    };
    // The table holds lower-case extensions, so "PHOTO.JPG" has to be lowered to match "jpg".
    std::string ext = asciiLower(files::pathExtension(path));
    for (const auto& [e, type] : table) {
        if (ext == e) return type;
    }
    return "application/octet-stream";
}

FilePart FilePart::fromPath(std::string name, const std::string& path) {
    FilePart p;
    p.name = std::move(name);
    p.fileName = files::lastPathComponent(path);
    p.contentType = mimeTypeForPath(path);
    // Only the path is recorded and bytes stays empty; the name and type above come from the
    // path's text, not from the file's content.
    p.path = path;
    return p;
}

FilePart FilePart::fromBytes(std::string name, std::string fileName, std::string bytes, std::string contentType) {
    FilePart p;
    p.name = std::move(name);
    // This must come before fileName is moved from below, because the fallback type is looked up
    // from its extension.
    p.contentType = contentType.empty() ? mimeTypeForPath(fileName) : std::move(contentType);
    p.fileName = std::move(fileName);
    p.bytes = std::move(bytes);
    return p;
}

Request Request::form(Method method, const std::string& url, const Json& params) {
    Request r;
    r.method = method;
    std::string encoded = formEncode(params);
    // These three methods leave the body empty and set no Content-Type; all the parameters travel
    // in the URL.
    if (method == Method::Get || method == Method::Delete || method == Method::Head) {
        r.url = appendQuery(url, encoded);
    } else {
        r.url = url;
        r.body = std::move(encoded);
        r.headers.set("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    }
    return r;
}

Request Request::json(Method method, const std::string& url, const Json& params) {
    if (method == Method::Get || method == Method::Delete || method == Method::Head) {
        return form(method, url, params);
    }
    Request r;
    r.method = method;
    r.url = url;
    // Null parameters are sent as "{}", since dumping a null value would give the text "null".
    r.body = (params.is_null() ? Json::object() : params).dump();
    r.headers.set("Content-Type", "application/json; charset=UTF-8");
    return r;
}

Request Request::multipartPost(const std::string& url, const Json& params, std::optional<FilePart> file) {
    Request r;
    r.method = Method::Post;
    r.url = url;
    r.multipart = true;
    // The parameters stay separate fields instead of an encoded body, and no Content-Type is set
    // at this stage.
    for (auto& [k, v] : formPairs(params)) r.fields.push_back({k, v});
    if (file) r.files.push_back(std::move(*file));
    return r;
}

Request Request::raw(const std::string& url, std::string body, const std::string& contentType) {
    Request r;
    r.method = Method::Post;
    r.url = url;
    r.body = std::move(body);
    // With an empty type the header is left out altogether, not sent with an empty value.
    if (!contentType.empty()) r.headers.set("Content-Type", contentType);
    return r;
}

// Cuts at the first semicolon, then trims both ends: " Text/JSON ; charset=utf-8" becomes "
// Text/JSON ", then "text/json". A missing header gives "". The casts matter because isspace is
// undefined for negative char values.
std::string Response::mimeType() const {
    std::string t = contentType();
    if (auto semi = t.find(';'); semi != std::string::npos) t.resize(semi);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    size_t start = 0;
    while (start < t.size() && std::isspace(static_cast<unsigned char>(t[start]))) ++start;
    return asciiLower(t.substr(start));
}

bool Response::hasJsonContentType() const {
    std::string m = mimeType();
    return m == "application/json" || m == "text/json" || m == "text/javascript";
}

long long Response::expectedContentLength() const {
    auto v = headers.get("Content-Length");
    // An empty value needs its own test: strtoll would return 0 with end on the terminator, which
    // would pass below as a real length of 0.
    if (!v || v->empty()) return -1;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    // The whole value must be a number that isn't negative: "120" gives 120, while "120, 120"
    // stops at the comma and "-5" is below zero, so both give -1.
    return end && *end == '\0' && n >= 0 ? n : -1;
}

NetError NetError::make(NetErrorCode c, std::string description, const std::string& url) {
    NetError e;
    e.domain = kNetErrorDomain;
    e.code = static_cast<int>(c);
    e.description = std::move(description);
    e.userInfo = Json::object();
    // Reads the member, because the parameter has already been moved from.
    e.userInfo["description"] = e.description;
    if (!url.empty()) e.userInfo["url"] = url;
    return e;
}

}  // namespace platform::net
