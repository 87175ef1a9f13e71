/*
 * Runs an HTTP server on the loopback address that answers an app's signed form posts, file
 * uploads and web pages from one local store. A post's body is first received under a size limit
 * and split into fields and files; serveApi then checks those fields, the signature and the
 * session before it runs the route's handler inside a store transaction. Handlers read fields
 * through ApiRequest's typed readers, which throw Refusal on bad input, and serveApi turns that
 * into a JSON answer. Core holds the shared state, and serveApi takes its mutex only once the body
 * has arrived, so a slow sender does not hold up others. start() prepares folder, files and store
 * before it binds, and stop() joins the listener before the server object goes.
 */
#include "platform/appserver/app_server.h"

#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

#include "platform/appserver/app_core.h"
#include "platform/net/url.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

// Shared by storageUrl() and the upload and download routes in start(), so the address handed out
// and the address served stay the same.
constexpr const char* kStoragePrefix = "/storage";

// The tables rows() may read. A table name cannot be bound as an SQL parameter, so rows() joins it
// into the query text, and only a name found in this list gets that far.
const std::vector<std::string>& inspectableTables() {
    static const std::vector<std::string> t = {"users",
                                               "records",
                                               "photos",
                                               "dynamics",
                                               "events",
                                               "upload_tokens",
                                               "private_messages",
                                               "user_msgs",
                                               "orders",
                                               "group_run_members",
                                               "red_packets",
                                               "wallet_deals",
                                               "honors",
                                               "withdrawals",
                                               "invite_rewards",
                                               "follows",
                                               "phone_invites",
                                               "circle_invites",
                                               "friends",
                                               "friend_requests",
                                               "pushes",
                                               "binds",
                                               "sessions",
                                               "wechat_codes"};
    return t;
}

// Keeps a phone from steering the path it becomes part of: a slash or a dot turns into an
// underscore, so "+86 138" gives "+86_138" and "../a" gives "___a". The cast is needed because
// isalnum is undefined for negative char values.
std::string phoneFileName(const std::string& phone) {
    std::string safe;
    for (char c : phone) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '+') ? c : '_';
    return safe;
}

std::string targetOf(const httplib::Request& req) {
    // The request target as sent: path and query, before any decoding.
    return req.target.empty() ? req.path : req.target;
}

// A post's body, read through the content reader: the library's own reading
// refuses form bodies over 8 KiB, far below a run's point list. The library
// inflates a gzip-encoded body on the way; reading stops as soon as what
// arrived passes `limit`, so a small body that inflates to gigabytes costs
// no more than the limit.
struct ReceivedBody {
    bool multipart = false;
    std::string body;
    std::vector<httplib::MultipartFormData> parts;
    // After an oversized body this can hold the declared Content-Length instead, when that is
    // larger than what was read; it then serves the refusal text.
    std::size_t size = 0;   // bytes received (decoded)
    bool tooLarge = false;  // reading stopped at the limit
    bool broken = false;    // the body could not be read (cut short, bad encoding)
};

// Reads to the end of the body or to the first failure. A stopped read leaves the bytes received
// so far in body or parts, so a caller that uses the content must look at tooLarge and broken
// first.
ReceivedBody receiveBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                         std::size_t limit) {
    ReceivedBody b;
    b.multipart = req.is_multipart_form_data();
    // Counts before it appends, so the chunk that crosses the limit is not kept: with a limit of
    // 100, chunks of 60 and 50 bytes stop at a size of 110 with 60 bytes stored. Returning false
    // tells the library to stop reading. All parts of a multipart post share the one count.
    auto take = [&](std::string& into, const char* data, size_t length) {
        b.size += length;
        if (b.size > limit) {
            b.tooLarge = true;
            return false;
        }
        into.append(data, length);
        return true;
    };
    bool read = false;
    if (b.multipart) {
        // The first callback opens a part when its header arrives, and the second adds content to
        // the part opened last. Names and headers of parts do not count towards size.
        read = reader(
            [&](const httplib::MultipartFormData& part) {
                b.parts.push_back(part);
                return true;
            },
            [&](const char* data, size_t length) {
                return b.parts.empty() || take(b.parts.back().content, data, length);
            });
    } else {
        read = reader([&](const char* data, size_t length) { return take(b.body, data, length); });
    }
    // The library marks a body over its own bound 413 before refusing it.
    if (!read && res.status == 413) b.tooLarge = true;
    // Set only when the size was not the cause, so tooLarge and broken are never both true and
    // callers can choose their message by either one.
    if (!read && !b.tooLarge) b.broken = true;
    // What is left of the body would be taken for the next request on the
    // connection: the connection ends with the answer.
    if (!read) res.set_header("Connection", "close");
    // Lets the refusal name the length the sender declared: stopped at 110 bytes with 5000
    // declared, the size becomes 5000. Text that is no number reads as 0, and max then keeps the
    // counted bytes.
    if (b.tooLarge && req.has_header("Content-Length"))
        b.size =
            std::max<std::size_t>(b.size, std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10));
    return b;
}

std::string sizeRefusalText(const ReceivedBody& b, std::size_t limit) {
    return "the request body of " + std::string(b.tooLarge ? "more than " : "") + std::to_string(b.size) +
           " bytes is over the limit of " + std::to_string(limit) + " bytes";
}

// The bound of what a post may carry as received: the form, and a file
// beside it in a multipart post.
std::size_t bodyLimit(const AppServer::Core& core, const httplib::Request& req) {
    return core.options.maxFormBytes + (req.is_multipart_form_data() ? core.options.maxFileBytes : 0);
}

// Compared in a time that does not depend on where the texts differ.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Runs to the end whatever it finds. One differing byte leaves a bit set in diff that later
    // equal bytes cannot clear.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Store files hold accounts and sessions; the log holds what was asked.
// Both are the server user's alone, as the app's own files are.
bool privateFile(const std::string& path) {
    // Creates the file when it is absent and leaves the content of an existing one alone, as
    // nothing is truncated or written here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open applies only to a file it creates, so a file left from an earlier run
    // with wider rights is narrowed here.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

// What a form post or a multipart post carried, in arrival order.
bool readFields(const httplib::Request& req, const ReceivedBody& body, FieldPairs& pairs,
                std::vector<UploadedFile>& files, std::string& error) {
    // Media types are case-insensitive, so the comparisons below work on a lower-case copy.
    const std::string type = lowerAscii(req.get_header_value("Content-Type"));
    if (body.multipart) {
        // A file part may come with an empty file name (the head picture's
        // does); it always has a content type, which text parts lack.
        for (const auto& part : body.parts) {
            if (part.filename.empty() && part.content_type.empty()) pairs.emplace_back(part.name, part.content);
            else files.push_back({part.name, part.filename, part.content_type, part.content});
        }
        return true;
    }
    // The prefix match lets a parameter such as a charset follow the type. A body sent with no
    // type at all is read as a form too.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0 || (type.empty() && !body.body.empty())) {
        for (auto& p : net::decodePairs(body.body)) pairs.push_back(std::move(p));
        return true;
    }
    // An empty body counts as a form without fields whatever its type says. In serveApi such a
    // post is then refused for its missing sign field.
    if (body.body.empty()) return true;
    error = "the body must be a form (application/x-www-form-urlencoded or multipart/form-data), not " + type;
    return false;
}

// Gives the log its short result: "-" for pages and pictures, the "code" member of a JSON answer,
// or the HTTP status when there is none. A storage refusal that carries only "error" with status
// 413 is logged as 413.
std::string codeOf(const ApiReply& reply) {
    if (reply.contentType != "application/json") return "-";
    Json j = platform::parseJson(reply.body);
    if (j.is_object() && j.contains("code")) return j["code"].dump();
    return std::to_string(reply.status);
}

// One log line per request: what was asked and how it was answered, never
// the fields (they hold passwords, tokens and codes).
void sendReply(AppServer::Core& core, const httplib::Request& req, httplib::Response& res, const ApiReply& reply) {
    // Replaces any status the library set while it refused the body, so the client sees the status
    // the reply was built with.
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    core.log(req.method + " " + req.path + " -> " + std::to_string(reply.status) + " code " + codeOf(reply));
}

}  // namespace

// ---- small texts -------------------------------------------------------

std::string publicNick(const Json& row) {
    if (!row.is_object()) return {};
    // Fetched as Json with a null default and then tested for type, so a missing or NULL column
    // ends as empty text instead of an exception.
    const Json nickField = row.value("nick", Json());
    const Json phoneField = row.value("phone", Json());
    const std::string nick = nickField.is_string() ? nickField.get<std::string>() : std::string();
    const std::string phone = phoneField.is_string() ? phoneField.get<std::string>() : std::string();
    // A nick that is still the phone number is masked for other users: 12345678901 becomes
    // 123****8901. Eight characters is the least length at which three leading and four trailing
    // ones leave something hidden.
    if (!phone.empty() && nick == phone && phone.size() >= 8)
        return phone.substr(0, 3) + "****" + phone.substr(phone.size() - 4);
    return nick;
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Both kinds of quotes are covered, which lets the result stand inside a quoted attribute
// as well as in text.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

ApiReply htmlPage(int status, const std::string& title, const std::string& body) {
    ApiReply page;
    page.status = status;
    page.contentType = "text/html; charset=utf-8";
    // Only the title is escaped here. The body goes in as markup, so whoever builds it must pass
    // its texts through htmlEscaped first.
    page.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(title) +
                "</title></head><body>" + body + "</body></html>";
    return page;
}

// Refusing empty text matters to optionalInt and zoneOffset: a lone "-" leaves nothing after its
// sign and must not reach the number conversion.
bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decodes the text as UTF-8 one code point at a time. The euro sign, bytes E2 82 AC, has two
// continuation bytes; cp starts at 2, becomes 0x82 and ends at 0x20AC. Empty text passes.
bool isCleanText(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c == 0) return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
        else return false;
        // The bytes left include the lead byte, so there must be more than extra of them. A
        // three-byte lead with one byte behind it has 2 left and is refused before p[2] would be
        // read past the end.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF.
        static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by the number of continuation bytes and holds the smallest value that
        // needs that many. The pair C0 AF decodes to 0x2F, below 0x80, so this second spelling of
        // a slash is refused.
        if (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        p += extra + 1;
    }
    return true;
}

bool isHex(const std::string& text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string lowerAscii(std::string text) { return net::asciiLower(std::move(text)); }

// ---- replies and fields --------------------------------------------------

ApiReply ApiReply::json(const Json& j, int status) {
    ApiReply r;
    r.status = status;
    // By default dump throws on text that is not UTF-8. The replace handler writes a substitute
    // character instead, so a reply can still be made from such a stored value.
    r.body = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return r;
}

// A payload that is not an object, such as null or a list, is dropped for an empty object. Code
// and msg are written last and so win over members of the same name in the payload.
ApiReply ApiReply::ok(Json payload, const std::string& msg) {
    Json j = payload.is_object() ? std::move(payload) : Json::object();
    j["code"] = 0;
    j["msg"] = msg;
    return json(j);
}

// The first pair with this key wins. An absent field gives nullopt while a field sent empty gives
// an empty text, a difference optional() passes on and required() removes.
std::optional<std::string> ApiRequest::field(const std::string& key) const {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return std::nullopt;
}

// The limit counts bytes, not characters: 24 bytes hold eight Chinese characters of three bytes
// each. An overlong value is refused, not cut.
std::optional<std::string> ApiRequest::optional(const std::string& key, std::size_t maxBytes) const {
    auto v = field(key);
    if (v && v->size() > maxBytes) throw Refusal{1, key + " is longer than " + std::to_string(maxBytes) + " bytes"};
    return v;
}

// A field sent empty counts as missing here. The result is therefore never empty.
std::string ApiRequest::required(const std::string& key, std::size_t maxBytes) const {
    auto v = optional(key, maxBytes);
    if (!v || v->empty()) throw Refusal{1, "the field " + key + " is required"};
    return *v;
}

// Absent and empty both give nullopt, so a caller's default applies to either. A value that is
// present but malformed or out of range throws instead of falling back to that default.
std::optional<std::int64_t> ApiRequest::optionalInt(const std::string& key, std::int64_t min, std::int64_t max) const {
    auto v = optional(key, 24);
    if (!v || v->empty()) return std::nullopt;
    const std::string& s = *v;
    const bool negative = s[0] == '-';
    std::int64_t n = 0;
    // The longest value of the type, -9223372036854775808, has 20 characters with its sign. "+5",
    // " 5" and "-" all fail the digit test.
    bool whole = isDigits(negative ? s.substr(1) : s) && s.size() <= 20;
    if (whole) {
        try {
            // Text that passes the shape test can still be too big, such as 20 digits without a
            // sign. The exception becomes the same refusal as for text that is no number.
            n = std::stoll(s);
        } catch (const std::out_of_range&) { whole = false; }
    }
    if (!whole) throw Refusal{1, key + " must be a whole number, not '" + s + "'"};
    if (n < min || n > max)
        throw Refusal{1, key + " must lie between " + std::to_string(min) + " and " + std::to_string(max)};
    return n;
}

std::int64_t ApiRequest::requiredInt(const std::string& key, std::int64_t min, std::int64_t max) const {
    auto n = optionalInt(key, min, max);
    if (!n) throw Refusal{1, "the field " + key + " is required"};
    return *n;
}

// Treats absent and empty values as optionalInt does, and throws for anything else that is not a
// finite decimal within the range.
std::optional<double> ApiRequest::optionalNumber(const std::string& key, double min, double max) const {
    auto v = optional(key, 32);
    if (!v || v->empty()) return std::nullopt;
    // Decimal only, as the app writes numbers: no blanks, no sign "+", no
    // hexadecimal, no "inf" or "nan".
    const std::string& s = *v;
    // The character after an optional minus must be a digit, so ".5" and "-.5" are refused. For a
    // lone "-" the index is the string's length, where the terminating NUL may be read and is no
    // digit.
    const bool plain = s.find_first_not_of("0123456789.-eE") == std::string::npos &&
                       std::isdigit(static_cast<unsigned char>(s[s[0] == '-' ? 1 : 0]));
    double d = 0;
    // from_chars does not depend on the locale. It stops at the first character it cannot use, so
    // "1-2" ends after the 1 and fails the end test, while "1e999" reports a range error.
    const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (!plain || err != std::errc() || end != s.data() + s.size() || !std::isfinite(d))
        throw Refusal{1, key + " must be a number, not '" + s + "'"};
    if (d < min || d > max)
        throw Refusal{1, key + " must lie between " + net::formText(min) + " and " + net::formText(max)};
    return d;
}

double ApiRequest::requiredNumber(const std::string& key, double min, double max) const {
    auto d = optionalNumber(key, min, max);
    if (!d) throw Refusal{1, "the field " + key + " is required"};
    return *d;
}

// Gives the offset from UTC in seconds: "+5:45" is 5 * 3600 + 45 * 60 = 20700, and "-5" is -18000.
// Without the field the zone is UTC+8.
std::int64_t ApiRequest::zoneOffset() const {
    auto v = optional("timezone", 8);
    if (!v || v->empty()) return 8 * 3600;
    const std::string& s = *v;
    const bool sign = s[0] == '+' || s[0] == '-';
    const std::string whole = sign ? s.substr(1) : s;
    const auto colon = whole.find(':');
    const std::string hourText = whole.substr(0, colon);
    const std::string minuteText = colon == std::string::npos ? "" : whole.substr(colon + 1);
    // Hours take one or two digits and minutes exactly two, so "5:5" is refused. So is "5:",
    // because a colon must be followed by digits.
    if (!isDigits(hourText) || hourText.size() > 2 ||
        (colon != std::string::npos && (!isDigits(minuteText) || minuteText.size() != 2)))
        throw Refusal{
            1, "timezone must be hours from UTC, with minutes when off the hour (+8, -5, +5:45), not '" + s + "'"};
    const int minutes = minuteText.empty() ? 0 : std::stoi(minuteText);
    if (minutes >= 60) throw Refusal{1, "timezone minutes must lie below 60"};
    // The sign covers the whole sum, so "-3:30" is -12600 and not -9000. It is read from the text
    // instead of the hour number, which keeps "-0:30" negative.
    const std::int64_t seconds = (std::stoll(hourText) * 3600 + minutes * 60) * (s[0] == '-' ? -1 : 1);
    // Tested on the total so that minutes count as well: "+14:30" is 52200, above the 50400 of
    // +14, and is refused.
    if (seconds < -12 * 3600 || seconds > 14 * 3600) throw Refusal{1, "timezone must lie between -12 and +14"};
    return seconds;
}

// Checks a user id sent as a field against the user the session token belongs to, so a signed-in
// user cannot act under another id. serveApi fills sessionUser only for routes that need a
// session; on other routes this always refuses.
std::int64_t ApiRequest::actingUser(const char* key) const {
    const std::int64_t id = requiredInt(key, 1, INT64_MAX);
    if (!sessionUser || *sessionUser != id) throw Refusal{1, std::string(key) + " is not the signed-in user"};
    return id;
}

// ---- the core --------------------------------------------------------------

double AppServer::Core::now() const {
    // Seconds since the epoch, with a fraction. A clock given in the options replaces the
    // system's, and then session expiry follows that clock too.
    if (options.clock) return options.clock();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Has a lock of its own because some callers already hold core.mutex and others do not. The flush
// hands each line on at once.
void AppServer::Core::log(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFile) logFile << line << '\n' << std::flush;
    if (options.echo) *options.echo << "[appserver] " << line << '\n' << std::flush;
}

std::string AppServer::Core::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

// Sixteen random bytes, written as 32 hexadecimal characters.
std::string AppServer::Core::randomToken() { return crypto::toHex(crypto::secureRandomBytes(16)); }

// Only the token's hash goes into the store, so the returned text is the only copy and cannot be
// recovered from the table. Every lookup by token therefore hashes first.
std::string AppServer::Core::issueSession(std::int64_t userId, double t, const std::string& device) {
    const std::string token = randomToken();
    // A session without a device gets a random name of its own. Sharing one empty name would let
    // endSessionsOn treat unrelated sessions as one device.
    db.exec("INSERT INTO sessions(token_hash, user_id, issued, expires, device) VALUES (?, ?, ?, ?, ?)",
            {crypto::sha256Hex(token), userId, t, t + options.sessionSeconds,
             device.empty() ? "own:" + randomToken() : device});
    return token;
}

// A session ends at the very moment it expires: issued at 1000 for 3600 seconds, it is valid at
// 4599 and no longer at 4600. An unknown and an expired token look the same to the caller.
std::optional<std::int64_t> AppServer::Core::sessionUser(const std::string& token, double t) {
    if (token.empty()) return std::nullopt;
    Json row = db.queryOne("SELECT user_id, expires FROM sessions WHERE token_hash = ?", {crypto::sha256Hex(token)});
    if (row.is_null() || row["expires"].get<double>() <= t) return std::nullopt;
    return row["user_id"].get<std::int64_t>();
}

std::optional<std::string> AppServer::Core::sessionDevice(const std::string& token, double t) {
    if (token.empty()) return std::nullopt;
    Json row = db.queryOne("SELECT device, expires FROM sessions WHERE token_hash = ?", {crypto::sha256Hex(token)});
    if (row.is_null() || row["expires"].get<double>() <= t || !row["device"].is_string()) return std::nullopt;
    return row["device"].get<std::string>();
}

void AppServer::Core::revokeSession(const std::string& token) {
    db.exec("DELETE FROM sessions WHERE token_hash = ?", {crypto::sha256Hex(token)});
}

// Matches user and device together, so other users of the same device stay signed in.
void AppServer::Core::endSessionsOn(std::int64_t userId, const std::string& device) {
    db.exec("DELETE FROM sessions WHERE user_id = ? AND device = ?", {userId, device});
}

void AppServer::Core::endSessionsOf(std::int64_t userId) {
    db.exec("DELETE FROM sessions WHERE user_id = ?", {userId});
}

Json AppServer::Core::userRow(std::int64_t id) { return db.queryOne("SELECT * FROM users WHERE id = ?", {id}); }

// With self set, the user sees the own nick as stored and the phone; anyone else gets the masked
// nick and no phone. A row that is not an object, as for an unknown user, gives an empty object.
// Otherwise row must hold all the columns read below, since a const Json cannot supply a missing
// key.
Json AppServer::Core::userDict(const Json& row, bool self) const {
    Json u = Json::object();
    if (!row.is_object()) return u;
    u["user_id"] = row["id"];
    u["nick"] = self ? row["nick"] : Json(publicNick(row));
    u["sex"] = row["sex"];
    u["province"] = row["province"];
    u["city"] = row["city"];
    u["love_sports"] = row["love_sports"];
    u["signature"] = row["signature"];
    u["headImageUrl"] = row["head_url"];
    // Drops the fraction of the stored time, so the app gets whole seconds.
    u["time"] = static_cast<std::int64_t>(row["created"].get<double>());
    if (self && row["phone"].is_string()) u["phone"] = row["phone"];
    return u;
}

// ---- the server --------------------------------------------------------------

AppServer::AppServer(ServerOptions options) : core_(std::make_unique<Core>()) { core_->options = std::move(options); }

// Without this, destroying Core with a running listener would end the process, as a std::thread
// must be joined before it is destroyed.
AppServer::~AppServer() { stop(); }

const std::string& AppServer::dataDir() const { return core_->options.dataDir; }
int AppServer::port() const { return core_->port; }
std::string AppServer::baseUrl() const { return core_->baseUrl(); }

std::int64_t AppServer::addFeedbackReply(const std::string& thread, const std::string& text) {
    return addFeedbackSupportReply(*core_, thread, text);
}
std::string AppServer::storageUrl() const { return core_->baseUrl() + kStoragePrefix; }
std::string AppServer::circlePagesUrl() const { return core_->baseUrl() + kCirclePagesPrefix; }
bool AppServer::isRunning() const { return core_->http && core_->http->is_running(); }

// The phone passes through phoneFileName, so the path stays inside the sms folder that start()
// creates.
std::string AppServer::smsCodePath(const std::string& dataDir, const std::string& phone) {
    return dataDir + "/sms/" + phoneFileName(phone) + ".txt";
}

// Gives nullopt when no code file can be read for the phone. Line ends at the end of the file are
// stripped, so the result can be compared with the bare code.
std::optional<std::string> AppServer::smsCode(const std::string& phone) const {
    auto text = files::read(smsCodePath(core_->options.dataDir, phone));
    if (!text) return std::nullopt;
    std::string code = *text;
    while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
    return code;
}

// Takes core.mutex, which is not recursive, so it must not be called by code that already holds
// it, such as a route handler. The same goes for rows() and receivedFields().
Json AppServer::summary() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Json s = Json::object();
    for (const char* t : {"users", "records", "photos", "dynamics", "events"}) {
        Json row = core_->db.queryOne(std::string("SELECT COUNT(*) AS n FROM ") + t);
        s[t] = row.is_null() ? 0 : row["n"].get<std::int64_t>();
    }
    return s;
}

// The caller must hold core.mutex. The signature and the session token are left out, and a value
// over 4096 bytes is replaced by its length, as in "<5000 bytes>", to bound the memory used. Of a
// repeated list field only the last value stays.
void AppServer::Core::keepReceived(const std::string& path, const FieldPairs& pairs) {
    Json fields = Json::object();
    for (const auto& [k, v] : pairs)
        if (k != "sign" && k != "xyy") fields[k] = v.size() > 4096 ? "<" + std::to_string(v.size()) + " bytes>" : v;
    received.emplace_back(path, std::move(fields));
    // The oldest entry makes room once the bound is passed, so receivedFields() sees recent
    // requests only, in order of arrival.
    if (received.size() > kReceivedKept) received.pop_front();
}

Json AppServer::receivedFields(const std::string& path) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Json out = Json::array();
    for (const auto& [p, fields] : core_->received)
        if (p == path) out.push_back(fields);
    return out;
}

Json AppServer::rows(const std::string& table) const {
    const auto& known = inspectableTables();
    // An unknown table gives an empty list, which callers cannot tell from a table without rows.
    if (std::find(known.begin(), known.end(), table) == known.end()) return Json::array();
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->db.query("SELECT * FROM " + table);
}

namespace {

// The signed API posts: size, fields, signature, session, then the route.
ApiReply serveApi(AppServer::Core& core, const httplib::Request& req, const ReceivedBody& body, const ApiRoute* route) {
    // A path without a route is answered first, before any field is parsed. The checks that follow
    // up to the signature touch no shared state and so run without the lock.
    if (!route)
        return ApiReply::json({{"code", 1}, {"msg", req.path + " is not served by this stand-in of the app's server"}});
    if (body.tooLarge) return ApiReply::json({{"code", 1}, {"msg", sizeRefusalText(body, bodyLimit(core, req))}});
    if (body.broken)
        return ApiReply::json(
            {{"code", 1}, {"msg", "the request body could not be read (cut short or badly encoded)"}});
    ApiRequest r;
    r.path = req.path;
    std::string error;
    if (!readFields(req, body, r.pairs, r.files, error)) return ApiReply::json({{"code", 1}, {"msg", error}});
    // The body limit is the sum of form and file limits, so one file can exceed its own: with 1 MB
    // for the form and 10 MB for a file, a file of 10.5 MB gets this far.
    for (const auto& f : r.files) {
        if (f.bytes.size() > core.options.maxFileBytes)
            return ApiReply::json({{"code", 1},
                                   {"msg", "the file " + f.name + " is over the limit of " +
                                               std::to_string(core.options.maxFileBytes) + " bytes"}});
    }
    // A field given twice is ambiguous (lists arrive as key[]).
    std::map<std::string, int> seen;
    for (const auto& [k, v] : r.pairs) {
        // A key must have two characters before its end can be compared, or the start position
        // would wrap below zero. "ids[]" may repeat, while a second "id" is refused.
        if (k.size() < 2 || k.compare(k.size() - 2, 2, "[]") != 0) {
            if (++seen[k] > 1) return ApiReply::json({{"code", 1}, {"msg", "the field " + k + " is given twice"}});
        }
        // Texts are stored and served back as they came: only well-formed
        // UTF-8 without NUL bytes is taken.
        if (!isCleanText(k) || !isCleanText(v))
            return ApiReply::json({{"code", 1},
                                   {"msg", "the field " + (isCleanText(k) ? k : std::string("name")) +
                                               " holds a NUL byte or is not UTF-8 text"}});
    }
    auto sign = r.field("sign");
    if (!sign || sign->empty()) return ApiReply::json({{"code", 1}, {"msg", "the request is not signed (no sign)"}});
    // Works on the target as sent and on the decoded pairs, so it has to follow readFields.
    if (!AppSignature::verify(core.options.secret, targetOf(req), req.get_header_value("Host"), r.pairs, *sign))
        return ApiReply::json({{"code", 1}, {"msg", "the request signature does not match"}});

    // Held until the function returns, so requests go through the session check and their handler
    // one at a time. This keeps two of them from mixing their writes in one transaction on the
    // shared connection.
    std::lock_guard<std::mutex> lock(core.mutex);
    // Read once, so the session check and the handler judge the request by the same moment.
    r.now = core.now();
    core.keepReceived(r.path, r.pairs);
    if (route->needsSession) {
        auto token = r.field("xyy");
        auto user = token ? core.sessionUser(*token, r.now) : std::nullopt;
        if (!user) return ApiReply::json({{"code", 4004}, {"msg", "the session has expired: sign in again"}});
        // The field is optional, but when sent it must match the user id as text; "07" does not
        // stand for user 7. This answers with the same code as an expired session.
        if (auto client = r.field("client_user_id"); client && *client != std::to_string(*user))
            return ApiReply::json({{"code", 4004}, {"msg", "the session belongs to another user: sign in again"}});
        r.sessionUser = user;
    }
    if (!core.db.begin()) return ApiReply::json({{"code", 1}, {"msg", "the store is busy: " + core.db.lastError()}});
    try {
        ApiReply reply = route->handler(core, r);
        // A failed commit turns the handler's success into an error, so the client is not told of
        // a change that was not kept.
        if (!core.db.commit()) {
            core.db.rollback();
            return ApiReply::json({{"code", 1}, {"msg", "the store could not keep the change"}});
        }
        return reply;
    } catch (const Refusal& refusal) {
        // With keepChanges set, a handler can refuse a request and still save what it wrote.
        // Otherwise, or when that commit fails, everything is undone. Either way the transaction
        // must end here, or the next request would begin inside it.
        if (!refusal.keepChanges || !core.db.commit()) core.db.rollback();
        return ApiReply::json({{"code", refusal.code}, {"msg", refusal.msg}});
    } catch (const std::exception& e) {
        core.db.rollback();
        return ApiReply::json({{"code", 1}, {"msg", std::string("the request could not be served: ") + e.what()}});
    }
}

// Gives null for an unknown path, which serveApi answers with a message of its own.
const ApiRoute* findRoute(const std::string& path) {
    // Built once, on the first call, and later only read; the language makes this initialization
    // happen once even when several threads arrive together. The map points into the route tables,
    // so those must live as long as it does.
    static const auto byPath = [] {
        std::unordered_map<std::string, const ApiRoute*> m;
        for (const auto* table :
             {&accountRoutes(), &recordRoutes(), &mediaRoutes(), &statsRoutes(), &messageRoutes(), &rewardRoutes(),
              &bindRoutes(), &homeRoutes(), &imRoutes(), &socialRoutes(), &redPacketRoutes(), &medalRoutes(),
              &watermarkRoutes(), &profileRoutes(), &walletRoutes(), &inviteRoutes(), &friendRoutes(), &authRoutes()}) {
            // emplace keeps an entry that is already there, so a path listed in two tables is
            // served by the earlier one.
            for (const auto& r : *table) m.emplace(r.path, &r);
        }
        return m;
    }();
    auto it = byPath.find(path);
    return it == byPath.end() ? nullptr : it->second;
}

}  // namespace

// Does nothing on a running server. Otherwise each step that can fail fills error and returns
// false, and the listener thread starts only after all of them succeed.
bool AppServer::start(std::string& error) {
    if (isRunning()) return true;
    Core& core = *core_;
    if (core.options.dataDir.empty()) {
        error = "the server needs a data folder";
        return false;
    }
    while (core.options.dataDir.size() > 1 && core.options.dataDir.back() == '/') core.options.dataDir.pop_back();
    if (!files::makeDirectories(core.options.dataDir) || !files::makeDirectories(core.options.dataDir + "/sms") ||
        !files::makeDirectories(core.filesDir())) {
        error = "cannot create the data folder " + core.options.dataDir;
        return false;
    }
    const std::string store = core.options.dataDir + "/store.db", logPath = core.options.dataDir + "/server.log";
    // Must come before the store and the log are opened. Either one would create a missing file
    // with the process's default rights.
    if (!privateFile(store) || !privateFile(logPath)) {
        error = "cannot keep the store or the log of " + core.options.dataDir + " private";
        return false;
    }
    // The store's journal files take the store's mode.
    for (const char* side : {"-wal", "-shm"})
        if (files::exists(store + side)) ::chmod((store + side).c_str(), 0600);
    if (!core.keepStandinSecret()) {
        error = "cannot keep the set-up secret in " + core.options.dataDir;
        return false;
    }
    // stop() leaves the store and the log open, so a restart on the same object goes on with both
    // and opens neither again.
    if (!core.db.isOpen() && !core.db.open(store, error)) return false;
    if (!core.logFile.is_open()) core.logFile.open(logPath, std::ios::app);

    core.http = std::make_unique<httplib::Server>();
    auto& http = *core.http;
    // Bodies over the limits are refused with the size refusal; this bound
    // stops a runaway body on the wire before it is read whole.
    // An idle kept-alive connection holds a worker until this runs out, and
    // stop() waits for the workers.
    http.set_keep_alive_timeout(1);
    // At least as high as each limit given to receiveBody below, so the server's own refusal with
    // its sizes normally comes first. The extra mebibyte leaves room for multipart headers and
    // boundaries.
    http.set_payload_max_length(core.options.maxFormBytes + core.options.maxFileBytes + (1u << 20));
    // The library tries patterns in the order they were added and takes the first match, so narrow
    // paths must stand before wide ones and the two catch-all routes last. The handlers hold core
    // by reference; it outlives them because stop() discards the server first.
    http.Post(std::string(kStoragePrefix) + "/",
              [&core](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  // The mebibyte above the file limit is for the fields that travel beside the
                  // file.
                  const std::size_t limit = core.options.maxFileBytes + (1u << 20);
                  const ReceivedBody body = receiveBody(req, res, reader, limit);
                  if (body.tooLarge)
                      return sendReply(core, req, res, ApiReply::json({{"error", sizeRefusalText(body, limit)}}, 413));
                  if (body.broken)
                      return sendReply(core, req, res, ApiReply::json({{"error", "the body could not be read"}}, 400));
                  FieldPairs pairs;
                  std::vector<UploadedFile> files;
                  std::string error;
                  if (!readFields(req, body, pairs, files, error))
                      return sendReply(core, req, res, ApiReply::json({{"error", error}}, 400));
                  std::lock_guard<std::mutex> lock(core.mutex);
                  sendReply(core, req, res, storageUpload(core, pairs, files, core.now()));
              });
    // The match takes the rest of the path with any slashes in it, so a stored name may look like
    // a folder path.
    http.Get(std::string(kStoragePrefix) + "/(.+)", [&core](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, storageFile(core, req.matches[1]));
    });
    http.Get("/share/dynamic", [&core](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, sharePage(core, req.get_param_value("s")));
    });
    http.Get("/feedback/replies", [&core](const httplib::Request& req, httplib::Response& res) {
        sendReply(core, req, res, feedbackReplies(core, req.get_param_value("thread")));
    });
    http.Post("/feedback/replies", [&core](const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& reader) {
        const std::size_t limit = core.options.maxFileBytes + (1u << 20);
        const ReceivedBody body = receiveBody(req, res, reader, limit);
        if (body.tooLarge || body.broken)
            return sendReply(
                core, req, res,
                ApiReply::json(
                    {{"code", 1}, {"msg", body.broken ? "the body could not be read" : sizeRefusalText(body, limit)}},
                    413));
        FieldPairs pairs;
        std::vector<UploadedFile> files;
        std::string error;
        if (!readFields(req, body, pairs, files, error))
            return sendReply(core, req, res, ApiReply::json({{"code", 1}, {"msg", error}}, 400));
        sendReply(core, req, res, feedbackPost(core, pairs, files, core.now()));
    });
    // The pattern lets through three kinds and a number made of digits, so feedbackFile meets no
    // other values.
    http.Get("/feedback/(full|thumb|audio)/([0-9]+)", [&core](const httplib::Request& req, httplib::Response& res) {
        sendReply(core, req, res, feedbackFile(core, req.get_param_value("thread"), req.matches[1], req.matches[2]));
    });
    http.Get("/about.html",
             [&core](const httplib::Request& req, httplib::Response& res) { sendReply(core, req, res, aboutPage()); });
    // The bind pages: the user completes them in the app's web screen.
    const std::string bindPages = std::string(AppServer::kCirclePagesPrefix) + "(bind/qqLogin|bind/index)";
    // Has to be added before the general circle pages route below, whose pattern under the same
    // prefix would match these paths too.
    http.Get(bindPages, [&core](const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> query;
        // A query may repeat a name; emplace keeps the first value found for it.
        for (const auto& [key, value] : req.params) query.emplace(key, value);
        std::lock_guard<std::mutex> lock(core.mutex);
        // The null pointer tells bindPage that no form was sent. The post route passes its pairs
        // there instead.
        sendReply(core, req, res, bindPage(core, req.matches[1], query, nullptr, req.get_header_value("Cookie")));
    });
    http.Post(bindPages, [&core](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
        const ReceivedBody body = receiveBody(req, res, reader, core.options.maxFormBytes);
        FieldPairs pairs;
        std::vector<UploadedFile> files;
        std::string error;
        // readFields runs only when the body arrived whole, thanks to the order of the tests.
        if (body.tooLarge || body.broken || !readFields(req, body, pairs, files, error))
            return sendReply(core, req, res, ApiReply::json({{"code", 1}, {"msg", "the form could not be read"}}, 400));
        std::map<std::string, std::string> query;
        for (const auto& [key, value] : req.params) query.emplace(key, value);
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, bindPage(core, req.matches[1], query, &pairs, req.get_header_value("Cookie")));
    });
    http.Get(std::string(AppServer::kCirclePagesPrefix) + "(.+)",
             [&core](const httplib::Request& req, httplib::Response& res) {
                 std::map<std::string, std::string> query;
                 for (const auto& [key, value] : req.params) query.emplace(key, value);
                 std::lock_guard<std::mutex> lock(core.mutex);
                 sendReply(core, req, res, circlePage(core, req.matches[1], query));
             });
    // The group-run web host's challenge pages.
    http.Get("/(grouprun/challenge_list|daychallenge/person_challenge_record)",
             [&core](const httplib::Request& req, httplib::Response& res) {
                 std::map<std::string, std::string> query;
                 for (const auto& [key, value] : req.params) query.emplace(key, value);
                 std::lock_guard<std::mutex> lock(core.mutex);
                 sendReply(core, req, res, groupRunPage(core, req.matches[1], query));
             });
    http.Get("/sport/get_head", [&core](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, headPicture(core, req.get_param_value("user_id"), req.get_param_value("size")));
    });
    http.Post("/sport/qiniu_uptoken", [&core](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
        const ReceivedBody body = receiveBody(req, res, reader, 64 * 1024);
        if (body.tooLarge || body.broken)
            return sendReply(core, req, res,
                             ApiReply::json({{"code", 1},
                                             {"msg", body.broken ? "the body could not be read"
                                                                 : sizeRefusalText(body, 64 * 1024)}}));
        FieldPairs pairs;
        std::vector<UploadedFile> files;
        std::string error;
        if (!readFields(req, body, pairs, files, error))
            return sendReply(core, req, res, ApiReply::json({{"code", 1}, {"msg", error}}));
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, uploadToken(core, targetOf(req), req.get_header_value("Host"), pairs, core.now()));
    });
    http.Get("/kind_icon/(.+)", [&core](const httplib::Request& req, httplib::Response& res) {
        sendReply(core, req, res, kindIcon(req.matches[1]));
    });
    // The map service's IP location, unsigned as the app sends it.
    http.Post("/location/ip",
              [&core](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  // The content is not used, but the body must be read off the connection, or its
                  // bytes would be taken for the start of the next request.
                  receiveBody(req, res, reader, 64 * 1024);
                  sendReply(core, req, res, ipLocation(core, req.get_param_value("ak")));
              });
    // The stand-in's own set-up route: loopback callers holding the secret
    // of the data folder only.
    http.Post("/standin/setup/([a-z_]+)", [this, &core](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& reader) {
        // Read before the caller is checked, so a refused request leaves no unread bytes on the
        // connection.
        const ReceivedBody body = receiveBody(req, res, reader, 64 * 1024);
        const std::string given = req.get_header_value("X-Standin-Secret");
        const bool loopback = req.remote_addr == "127.0.0.1" || req.remote_addr == "::1";
        // The test for an empty secret is needed because a request without the header gives an
        // empty text, and sameSecret finds two empty texts equal.
        if (!loopback || core.standinSecret.empty() || !sameSecret(given, core.standinSecret))
            return sendReply(core, req, res, ApiReply::json({{"code", 1}, {"msg", "not allowed"}}, 403));
        if (body.tooLarge || body.broken)
            return sendReply(core, req, res, ApiReply::json({{"code", 1}, {"msg", "the body could not be read"}}, 400));
        // An empty body means no arguments and becomes an empty object, while text that is not
        // JSON becomes null, so standinSetup can tell the two apart.
        const Json args = body.body.empty() ? Json::object() : platform::parseJson(body.body);
        sendReply(core, req, res, standinSetup(req.matches[1], args.is_discarded() ? Json() : args));
    });
    // Takes the posts no earlier pattern matched, the signed API among them. The body is received
    // even for a path without a route, which findRoute reports as null.
    http.Post(".*", [&core](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        const ReceivedBody body = receiveBody(req, res, reader, bodyLimit(core, req));
        sendReply(core, req, res, serveApi(core, req, body, findRoute(req.path)));
    });
    http.Get(".*", [&core](const httplib::Request& req, httplib::Response& res) {
        sendReply(
            core, req, res,
            ApiReply::json({{"code", 1}, {"msg", "the app's API takes form posts; GET " + req.path + " is not served"}},
                           404));
    });

    const int wanted = core.options.port;
    // A wanted port of 0 or less lets the system choose a free one, and the chosen number comes
    // back. Binding here and not in the listener thread lets start() report a port that is in use.
    int bound =
        wanted > 0 ? (http.bind_to_port("127.0.0.1", wanted) ? wanted : -1) : http.bind_to_any_port("127.0.0.1");
    // Dropping the server object returns to the stopped state, so start() can be tried again.
    if (bound <= 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(wanted);
        core.http.reset();
        return false;
    }
    // Set before the listener starts, because baseUrl() builds its addresses from it and handlers
    // may need them at once.
    core.port = bound;
    // The thread works on the server through this pointer and does not touch core.http. It stays
    // valid because stop() joins the thread before it frees the server.
    auto* raw = core.http.get();
    core.listener = std::thread([raw] { raw->listen_after_bind(); });
    // Waits in steps of a millisecond, 2000 at most, for the accept loop to begin, so isRunning()
    // normally holds once start() has returned.
    for (int i = 0; i < 2000 && !raw->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    core.log("listening on " + core.baseUrl() + " with data in " + core.options.dataDir);
    return true;
}

// The order matters: stop ends the accept loop, join waits until the thread has left it, and only
// then is the server freed. Calling this twice, or before start(), does nothing, as there is no
// server and no thread to join.
void AppServer::stop() {
    Core& core = *core_;
    if (core.http) core.http->stop();
    if (core.listener.joinable()) core.listener.join();
    core.http.reset();
}

}  // namespace platform::appserver
