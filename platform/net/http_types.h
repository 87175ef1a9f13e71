#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/json.h"

// Value types of the HTTP transport: requests, answers and transport errors.
namespace platform::net {

enum class Method { Get, Post, Delete, Put, Head };
const char* methodName(Method m);

// Header fields in arrival order; names compare without regard to case.
class Headers {
public:
    using Field = std::pair<std::string, std::string>;
    // Replaces every field of that name.
    void set(const std::string& name, const std::string& value);
    // Keeps earlier fields of that name (Set-Cookie).
    void add(const std::string& name, const std::string& value);
    void remove(const std::string& name);
    bool has(const std::string& name) const;
    // The first field of that name.
    std::optional<std::string> get(const std::string& name) const;
    std::string value(const std::string& name) const { return get(name).value_or(""); }
    std::vector<std::string> all(const std::string& name) const;
    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    Json toJson() const;  // {name: value}, later duplicates joined with ", "

private:
    std::vector<Field> fields_;
};

// How the protocol cache (the shared URL cache) is used for a GET.
enum class CachePolicy {
    UseProtocol = 0,          // serve a fresh stored answer, store cacheable ones
    ReloadIgnoringCache = 1,  // always ask the server (answers are still stored)
};

// One text part of a multipart body.
struct FormField {
    std::string name;
    std::string value;
};

// One file part of a multipart body: from a file on disk or from bytes.
struct FilePart {
    std::string name;                 // the form's part name ("file", "logo_file")
    std::string fileName;             // sent as filename=
    std::string contentType;          // e.g. "image/jpeg"
    std::optional<std::string> path;  // read when the body is built
    std::string bytes;                // used when there is no path

    // File name and content type follow from the path.
    static FilePart fromPath(std::string name, const std::string& path);
    static FilePart fromBytes(std::string name, std::string fileName, std::string bytes, std::string contentType = "");
};

// The content type for a file name's extension ("application/octet-stream"
// when unknown).
std::string mimeTypeForPath(std::string_view path);

struct Request {
    Method method = Method::Get;
    std::string url;  // absolute, with any query
    Headers headers;
    std::string body;  // sent as is for POST/PUT/DELETE (not multipart)
    // Multipart/form-data: the text fields in order, then the file parts.
    bool multipart = false;
    std::vector<FormField> fields;
    std::vector<FilePart> files;
    double timeout = 60;  // seconds for the whole exchange, per hop
    CachePolicy cachePolicy = CachePolicy::UseProtocol;
    // Attach cookies of the shared cookie store and store Set-Cookie answers.
    bool handleCookies = false;
    std::string userAgent;  // "" = the client's default
    int maxRedirects = 16;
    // The largest answer body taken for this kind of request, counted after
    // decoding (0: the client's limit for any answer, `net.max_answer_bytes`);
    // never above the client's limit.
    std::size_t maxAnswerBytes = 0;
    // Names of query or form fields that carry secrets (session tokens,
    // signatures): a cache keeps only their digests, never their values.
    std::vector<std::string> secretFields;

    // GET/DELETE put the parameters into the query; POST/PUT form-encode them
    // into the body ("application/x-www-form-urlencoded; charset=UTF-8").
    // Keys in ascending order, RFC 3986 percent-encoding.
    static Request form(Method method, const std::string& url, const Json& params = Json::object());
    // GET/DELETE as form(); POST/PUT send the parameters as a JSON object
    // ("application/json; charset=UTF-8").
    static Request json(Method method, const std::string& url, const Json& params = Json::object());
    // A multipart POST: every parameter a text part (ascending keys), then the file.
    static Request multipartPost(const std::string& url, const Json& params,
                                 std::optional<FilePart> file = std::nullopt);
    // A POST of raw bytes with a content type.
    static Request raw(const std::string& url, std::string body, const std::string& contentType);
};

struct Response {
    int status = 0;  // 0 = no answer
    Headers headers;
    std::string body;
    std::string url;  // the URL that answered (after followed redirects)

    // Media type without parameters, lower-case ("application/json").
    std::string mimeType() const;
    std::string contentType() const { return headers.value("Content-Type"); }
    bool isSuccessStatus() const { return status >= 200 && status <= 299; }
    // application/json, text/json or text/javascript.
    bool hasJsonContentType() const;
    long long expectedContentLength() const;  // -1 when not given
};

// Transport error codes. The numbers follow the platform's URL-loading
// error codes, which callers log and compare.
enum class NetErrorCode : int {
    None = 0,
    Unknown = -1,
    Cancelled = -999,
    BadURL = -1000,
    TimedOut = -1001,
    UnsupportedURL = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    TooManyRedirects = -1007,
    NotConnectedToInternet = -1009,
    BadServerResponse = -1011,
    FileDoesNotExist = -1100,
    DataLengthExceedsMaximum = -1103,
    SecureConnectionFailed = -1200,
    ServerCertificateUntrusted = -1202,
};

inline constexpr const char* kNetErrorDomain = "platform.net.url";

struct NetError {
    std::string domain;  // kNetErrorDomain for transport errors; "" = none
    int code = 0;
    std::string description;
    Json userInfo;  // {"url": ..., "description": ...} or null

    bool ok() const { return code == 0 && domain.empty(); }
    bool is(NetErrorCode c) const { return domain == kNetErrorDomain && code == static_cast<int>(c); }
    bool isCancelled() const { return is(NetErrorCode::Cancelled); }
    bool isTimeout() const { return is(NetErrorCode::TimedOut); }
    static NetError make(NetErrorCode c, std::string description, const std::string& url = "");
};

// The outcome of one exchange: an answer (any status) or a transport error.
// A transport error may come with a partial response (status when known).
struct Result {
    Response response;
    NetError error;
    bool fromCache = false;
    bool ok() const { return error.ok(); }
};

}  // namespace platform::net
