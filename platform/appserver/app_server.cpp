#include "platform/appserver/app_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <cmath>
#include <ostream>

#include "platform/appserver/app_core.h"
#include "platform/net/url.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"

namespace platform::appserver {

namespace {

constexpr const char* kStoragePrefix = "/storage";

const std::vector<std::string>& inspectableTables() {
    static const std::vector<std::string> t = {"users",         "records",          "photos",    "dynamics", "events",
                                               "upload_tokens", "private_messages", "user_msgs", "orders",   "group_run_members"};
    return t;
}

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
// refuses form bodies over 8 KiB, far below a run's point list.
struct ReceivedBody {
    bool multipart = false;
    std::string body;
    std::vector<httplib::MultipartFormData> parts;
};

ReceivedBody receiveBody(const httplib::Request& req, const httplib::ContentReader& reader) {
    ReceivedBody b;
    b.multipart = req.is_multipart_form_data();
    if (b.multipart) {
        reader(
            [&](const httplib::MultipartFormData& part) {
                b.parts.push_back(part);
                return true;
            },
            [&](const char* data, size_t length) {
                if (!b.parts.empty()) b.parts.back().content.append(data, length);
                return true;
            });
    } else {
        reader([&](const char* data, size_t length) {
            b.body.append(data, length);
            return true;
        });
    }
    return b;
}

std::size_t bodySize(const ReceivedBody& b) {
    std::size_t n = b.body.size();
    for (const auto& p : b.parts) n += p.content.size();
    return n;
}

// What a form post or a multipart post carried, in arrival order.
bool readFields(const httplib::Request& req, const ReceivedBody& body, FieldPairs& pairs,
                std::vector<UploadedFile>& files, std::string& error) {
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
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0 || (type.empty() && !body.body.empty())) {
        for (auto& p : net::decodePairs(body.body)) pairs.push_back(std::move(p));
        return true;
    }
    if (body.body.empty()) return true;
    error = "the body must be a form (application/x-www-form-urlencoded or multipart/form-data), not " + type;
    return false;
}

std::string codeOf(const ApiReply& reply) {
    if (reply.contentType != "application/json") return "-";
    Json j = Json::parse(reply.body, nullptr, false);
    if (j.is_object() && j.contains("code")) return j["code"].dump();
    return std::to_string(reply.status);
}

// One log line per request: what was asked and how it was answered, never
// the fields (they hold passwords, tokens and codes).
void sendReply(AppServer::Core& core, const httplib::Request& req, httplib::Response& res, const ApiReply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
    core.log(req.method + " " + req.path + " -> " + std::to_string(reply.status) + " code " + codeOf(reply));
}


}  // namespace

// ---- small texts -------------------------------------------------------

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

bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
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
    r.body = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return r;
}

ApiReply ApiReply::ok(Json payload, const std::string& msg) {
    Json j = payload.is_object() ? std::move(payload) : Json::object();
    j["code"] = 0;
    j["msg"] = msg;
    return json(j);
}

std::optional<std::string> ApiRequest::field(const std::string& key) const {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return std::nullopt;
}

std::optional<std::string> ApiRequest::optional(const std::string& key, std::size_t maxBytes) const {
    auto v = field(key);
    if (v && v->size() > maxBytes)
        throw Refusal{1, key + " is longer than " + std::to_string(maxBytes) + " bytes"};
    return v;
}

std::string ApiRequest::required(const std::string& key, std::size_t maxBytes) const {
    auto v = optional(key, maxBytes);
    if (!v || v->empty()) throw Refusal{1, "the field " + key + " is required"};
    return *v;
}

std::optional<std::int64_t> ApiRequest::optionalInt(const std::string& key, std::int64_t min, std::int64_t max) const {
    auto v = optional(key, 24);
    if (!v || v->empty()) return std::nullopt;
    const std::string& s = *v;
    const bool negative = s[0] == '-';
    std::int64_t n = 0;
    bool whole = isDigits(negative ? s.substr(1) : s) && s.size() <= 20;
    if (whole) {
        try {
            n = std::stoll(s);
        } catch (const std::out_of_range&) {
            whole = false;
        }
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

std::optional<double> ApiRequest::optionalNumber(const std::string& key, double min, double max) const {
    auto v = optional(key, 32);
    if (!v || v->empty()) return std::nullopt;
    std::size_t used = 0;
    double d = 0;
    try {
        d = std::stod(*v, &used);
    } catch (...) {
        used = 0;
    }
    if (used != v->size() || !std::isfinite(d)) throw Refusal{1, key + " must be a number, not '" + *v + "'"};
    if (d < min || d > max)
        throw Refusal{1, key + " must lie between " + net::formText(min) + " and " + net::formText(max)};
    return d;
}

double ApiRequest::requiredNumber(const std::string& key, double min, double max) const {
    auto d = optionalNumber(key, min, max);
    if (!d) throw Refusal{1, "the field " + key + " is required"};
    return *d;
}

std::int64_t ApiRequest::actingUser(const char* key) const {
    const std::int64_t id = requiredInt(key, 1, INT64_MAX);
    if (!sessionUser || *sessionUser != id) throw Refusal{1, std::string(key) + " is not the signed-in user"};
    return id;
}

// ---- the core --------------------------------------------------------------

double AppServer::Core::now() const {
    if (options.clock) return options.clock();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void AppServer::Core::log(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFile) logFile << line << '\n' << std::flush;
    if (options.echo) *options.echo << "[appserver] " << line << '\n' << std::flush;
}

std::string AppServer::Core::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

std::string AppServer::Core::randomToken() { return crypto::toHex(crypto::secureRandomBytes(16)); }

std::string AppServer::Core::issueSession(std::int64_t userId, double t) {
    const std::string token = randomToken();
    db.exec("INSERT INTO sessions(token_hash, user_id, issued, expires) VALUES (?, ?, ?, ?)",
            {crypto::sha256Hex(token), userId, t, t + options.sessionSeconds});
    return token;
}

std::optional<std::int64_t> AppServer::Core::sessionUser(const std::string& token, double t) {
    if (token.empty()) return std::nullopt;
    Json row = db.queryOne("SELECT user_id, expires FROM sessions WHERE token_hash = ?", {crypto::sha256Hex(token)});
    if (row.is_null() || row["expires"].get<double>() <= t) return std::nullopt;
    return row["user_id"].get<std::int64_t>();
}

void AppServer::Core::revokeSession(const std::string& token) {
    db.exec("DELETE FROM sessions WHERE token_hash = ?", {crypto::sha256Hex(token)});
}

Json AppServer::Core::userRow(std::int64_t id) { return db.queryOne("SELECT * FROM users WHERE id = ?", {id}); }

Json AppServer::Core::userDict(const Json& row, bool self) const {
    Json u = Json::object();
    if (!row.is_object()) return u;
    u["user_id"] = row["id"];
    u["nick"] = row["nick"];
    u["sex"] = row["sex"];
    u["province"] = row["province"];
    u["city"] = row["city"];
    u["love_sports"] = row["love_sports"];
    u["signature"] = row["signature"];
    u["headImageUrl"] = row["head_url"];
    u["time"] = static_cast<std::int64_t>(row["created"].get<double>());
    if (self && row["phone"].is_string()) u["phone"] = row["phone"];
    return u;
}

// ---- the server --------------------------------------------------------------

AppServer::AppServer(ServerOptions options) : core_(std::make_unique<Core>()) {
    core_->options = std::move(options);
}

AppServer::~AppServer() { stop(); }

const std::string& AppServer::dataDir() const { return core_->options.dataDir; }
int AppServer::port() const { return core_->port; }
std::string AppServer::baseUrl() const { return core_->baseUrl(); }
std::string AppServer::storageUrl() const { return core_->baseUrl() + kStoragePrefix; }
bool AppServer::isRunning() const { return core_->http && core_->http->is_running(); }

std::string AppServer::smsCodePath(const std::string& dataDir, const std::string& phone) {
    return dataDir + "/sms/" + phoneFileName(phone) + ".txt";
}

std::optional<std::string> AppServer::smsCode(const std::string& phone) const {
    auto text = files::read(smsCodePath(core_->options.dataDir, phone));
    if (!text) return std::nullopt;
    std::string code = *text;
    while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
    return code;
}

Json AppServer::summary() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Json s = Json::object();
    for (const char* t : {"users", "records", "photos", "dynamics", "events"}) {
        Json row = core_->db.queryOne(std::string("SELECT COUNT(*) AS n FROM ") + t);
        s[t] = row.is_null() ? 0 : row["n"].get<std::int64_t>();
    }
    return s;
}

Json AppServer::rows(const std::string& table) const {
    const auto& known = inspectableTables();
    if (std::find(known.begin(), known.end(), table) == known.end()) return Json::array();
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->db.query("SELECT * FROM " + table);
}

namespace {

// The signed API posts: size, fields, signature, session, then the road.
ApiReply serveApi(AppServer::Core& core, const httplib::Request& req, const ReceivedBody& body, const ApiRoute* route) {
    if (!route) return ApiReply::json({{"code", 1}, {"msg", req.path + " is not served by this stand-in of the app's server"}});
    const std::size_t size = bodySize(body);
    if (size > core.options.maxFormBytes + (body.multipart ? core.options.maxFileBytes : 0)) {
        return ApiReply::json({{"code", 1},
                               {"msg", "the request body of " + std::to_string(size) +
                                           " bytes is over the limit of " +
                                           std::to_string(core.options.maxFormBytes) + " bytes"}});
    }
    ApiRequest r;
    r.path = req.path;
    std::string error;
    if (!readFields(req, body, r.pairs, r.files, error)) return ApiReply::json({{"code", 1}, {"msg", error}});
    for (const auto& f : r.files) {
        if (f.bytes.size() > core.options.maxFileBytes)
            return ApiReply::json({{"code", 1}, {"msg", "the file " + f.name + " is over the limit of " +
                                                            std::to_string(core.options.maxFileBytes) + " bytes"}});
    }
    // A field given twice is ambiguous (lists arrive as key[]).
    std::map<std::string, int> seen;
    for (const auto& [k, v] : r.pairs) {
        if (k.size() < 2 || k.compare(k.size() - 2, 2, "[]") != 0) {
            if (++seen[k] > 1) return ApiReply::json({{"code", 1}, {"msg", "the field " + k + " is given twice"}});
        }
    }
    auto sign = r.field("sign");
    if (!sign || sign->empty()) return ApiReply::json({{"code", 1}, {"msg", "the request is not signed (no sign)"}});
    if (!AppSignature::verify(core.options.secret, targetOf(req), req.get_header_value("Host"), r.pairs, *sign))
        return ApiReply::json({{"code", 1}, {"msg", "the request signature does not match"}});

    std::lock_guard<std::mutex> lock(core.mutex);
    r.now = core.now();
    if (route->needsSession) {
        auto token = r.field("xyy");
        auto user = token ? core.sessionUser(*token, r.now) : std::nullopt;
        if (!user) return ApiReply::json({{"code", 4004}, {"msg", "the session has expired: sign in again"}});
        if (auto client = r.field("client_user_id"); client && *client != std::to_string(*user))
            return ApiReply::json({{"code", 4004}, {"msg", "the session belongs to another user: sign in again"}});
        r.sessionUser = user;
    }
    if (!core.db.begin()) return ApiReply::json({{"code", 1}, {"msg", "the store is busy: " + core.db.lastError()}});
    try {
        ApiReply reply = route->handler(core, r);
        if (!core.db.commit()) {
            core.db.rollback();
            return ApiReply::json({{"code", 1}, {"msg", "the store could not keep the change"}});
        }
        return reply;
    } catch (const Refusal& refusal) {
        core.db.rollback();
        return ApiReply::json({{"code", refusal.code}, {"msg", refusal.msg}});
    } catch (const std::exception& e) {
        core.db.rollback();
        return ApiReply::json({{"code", 1}, {"msg", std::string("the request could not be served: ") + e.what()}});
    }
}

const ApiRoute* findRoute(const std::string& path) {
    for (const auto* table : {&accountRoutes(), &recordRoutes(), &mediaRoutes(), &statsRoutes(), &messageRoutes(),
                              &rewardRoutes()}) {
        for (const auto& r : *table)
            if (path == r.path) return &r;
    }
    return nullptr;
}

}  // namespace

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
    if (!core.db.isOpen() && !core.db.open(core.options.dataDir + "/store.db", error)) return false;
    if (!core.logFile.is_open()) core.logFile.open(core.options.dataDir + "/server.log", std::ios::app);

    core.http = std::make_unique<httplib::Server>();
    auto& http = *core.http;
    // Bodies over the limits are refused by the roads with a message; this
    // bound only stops a runaway body before it is read whole.
    // An idle kept-alive connection holds a worker until this runs out, and
    // stop() waits for the workers.
    http.set_keep_alive_timeout(1);
    http.set_payload_max_length(core.options.maxFormBytes + core.options.maxFileBytes + (1u << 20));
    http.Post(std::string(kStoragePrefix) + "/", [&core](const httplib::Request& req, httplib::Response& res,
                                                         const httplib::ContentReader& reader) {
        const ReceivedBody body = receiveBody(req, reader);
        FieldPairs pairs;
        std::vector<UploadedFile> files;
        std::string error;
        if (!readFields(req, body, pairs, files, error)) return sendReply(core, req, res, ApiReply::json({{"error", error}}, 400));
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, storageUpload(core, pairs, files, core.now()));
    });
    http.Get(std::string(kStoragePrefix) + "/(.+)", [&core](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, storageFile(core, req.matches[1]));
    });
    http.Get("/share/dynamic", [&core](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, sharePage(core, req.get_param_value("s")));
    });
    http.Post("/sport/qiniu_uptoken", [&core](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
        const ReceivedBody body = receiveBody(req, reader);
        FieldPairs pairs;
        std::vector<UploadedFile> files;
        std::string error;
        if (!readFields(req, body, pairs, files, error)) return sendReply(core, req, res, ApiReply::json({{"code", 1}, {"msg", error}}));
        std::lock_guard<std::mutex> lock(core.mutex);
        sendReply(core, req, res, uploadToken(core, targetOf(req), req.get_header_value("Host"), pairs, core.now()));
    });
    http.Post(".*", [&core](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        const ReceivedBody body = receiveBody(req, reader);
        sendReply(core, req, res, serveApi(core, req, body, findRoute(req.path)));
    });
    http.Get(".*", [&core](const httplib::Request& req, httplib::Response& res) {
        sendReply(core, req, res, ApiReply::json({{"code", 1}, {"msg", "the app's API takes form posts; GET " + req.path +
                                                                " is not served"}},
                                      404));
    });

    const int wanted = core.options.port;
    int bound = wanted > 0 ? (http.bind_to_port("127.0.0.1", wanted) ? wanted : -1) : http.bind_to_any_port("127.0.0.1");
    if (bound <= 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(wanted);
        core.http.reset();
        return false;
    }
    core.port = bound;
    auto* raw = core.http.get();
    core.listener = std::thread([raw] { raw->listen_after_bind(); });
    for (int i = 0; i < 2000 && !raw->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    core.log("listening on " + core.baseUrl() + " with data in " + core.options.dataDir);
    return true;
}

void AppServer::stop() {
    Core& core = *core_;
    if (core.http) core.http->stop();
    if (core.listener.joinable()) core.listener.join();
    core.http.reset();
}

}  // namespace platform::appserver
