/*
 * A local HTTP server for tests that records each request and replies with answers set beforehand.
 * The catch-all routes lead to Impl::serve, which turns the request into a RecordedRequest, logs
 * it, wakes waitForRequests and then asks answerFor for the reply. Server threads and the test
 * thread share the log and the answer tables under one mutex, and the getters hand out copies. The
 * port chosen at the first start is kept, so URLs stay valid across stop and start.
 */
#include "platform/testserver/api_server.h"

#include <httplib.h>
#include <strings.h>

#include <chrono>
#include <thread>

#include "platform/net/url.h"
#include "platform/runtime/json_depth.h"

namespace platform::testing {

namespace {

bool sameName(const std::string& a, const std::string& b) { return net::sameTokenIgnoringCase(a, b); }
std::string lower(std::string s) { return net::asciiLower(std::move(s)); }

}  // namespace

// --- RecordedRequest --------------------------------------------------------

std::string RecordedRequest::header(const std::string& name) const {
    // The first match wins. A missing header and an empty one both give "", which hasHeader tells
    // apart.
    for (const auto& [k, v] : headers) {
        if (sameName(k, name)) return v;
    }
    return "";
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (sameName(k, name)) return true;
    }
    return false;
}

// Names are compared exactly, and a repeated field gives its first value; fields() returns them
// all in order.
std::optional<std::string> RecordedRequest::field(const std::string& name) const {
    for (const auto& [k, v] : form) {
        if (k == name) return v;
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::fields(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : form) {
        if (k == name) out.push_back(v);
    }
    return out;
}

std::optional<std::string> RecordedRequest::queryParam(const std::string& name) const {
    for (const auto& [k, v] : queryParams) {
        if (k == name) return v;
    }
    return std::nullopt;
}

// Values stay strings, and a repeated name keeps its last value: a=1&a=2 gives {"a":"2"}, while
// field("a") gives "1".
Json RecordedRequest::formJson() const {
    Json j = Json::object();
    for (const auto& [k, v] : form) j[k] = v;
    return j;
}

Json RecordedRequest::json() const { return platform::parseJson(body); }

// The pointer leads into this record's own parts, so the record must outlive it; do not call this
// on a temporary returned by an ApiServer getter.
const RecordedPart* RecordedRequest::part(const std::string& name) const {
    for (const auto& p : parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

// Splits at semicolons, then at the first equals sign, so "a=1; b=x=y" gives a → 1 and b → x=y. A
// piece without an equals sign is skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> RecordedRequest::cookies() const {
    std::map<std::string, std::string> out;
    std::string h = header("Cookie");
    size_t start = 0;
    while (start < h.size()) {
        size_t semi = h.find(';', start);
        if (semi == std::string::npos) semi = h.size();
        std::string piece = h.substr(start, semi - start);
        while (!piece.empty() && piece.front() == ' ') piece.erase(piece.begin());
        if (auto eq = piece.find('='); eq != std::string::npos) out[piece.substr(0, eq)] = piece.substr(eq + 1);
        start = semi + 1;
    }
    return out;
}

std::string RecordedRequest::contentMimeType() const {
    std::string t = header("Content-Type");
    // Cuts off parameters, so "Text/HTML; charset=utf-8" becomes "text/html".
    if (auto semi = t.find(';'); semi != std::string::npos) t.resize(semi);
    return lower(t);
}

// --- Answer ------------------------------------------------------------------

Answer Answer::json(const Json& body, int status) {
    Answer a;
    a.status = status;
    a.body = body.dump();
    return a;
}

Answer Answer::text(std::string body, std::string contentType, int status) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

Answer Answer::redirect(const std::string& location, int status) {
    Answer a;
    a.status = status;
    a.contentType = "text/html";
    a.headers.emplace_back("Location", location);
    return a;
}

// Sets only a flag; serve() acts on it after the status and headers are in place.
Answer Answer::drop() {
    Answer a;
    a.dropConnection = true;
    return a;
}

// --- ApiServer -----------------------------------------------------------------

struct ApiServer::Impl {
    // Guards the log, the answer tables, the fallback and isStopping. The server and listener
    // members are used outside it by start(), stop() and isRunning(), so those calls need to come
    // from one thread at a time.
    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    std::condition_variable stopping;
    bool isStopping = false;
    std::vector<RecordedRequest> log;
    std::map<std::string, Answer> byPath;
    std::map<std::pair<std::string, std::string>, Answer> byMethodPath;
    std::map<std::string, std::deque<Answer>> once;
    std::map<std::string, std::function<Answer(const RecordedRequest&)>> handlers;
    Answer fallback = Answer::json({{"code", 0}});
    std::unique_ptr<httplib::Server> server;
    std::thread listener;

    // Looks in order of precedence: a queued one-time answer, a handler, an answer for method and
    // path, one for the path alone, then the fallback. A handler therefore hides fixed answers for
    // the same path.
    Answer answerFor(const RecordedRequest& r) {
        std::function<Answer(const RecordedRequest&)> handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A used-up queue stays in the map, so finding the path is not enough.
            if (auto q = once.find(r.path); q != once.end() && !q->second.empty()) {
                Answer a = std::move(q->second.front());
                q->second.pop_front();
                return a;
            }
            if (auto h = handlers.find(r.path); h != handlers.end()) {
                handler = h->second;
            } else if (auto m = byMethodPath.find({r.method, r.path}); m != byMethodPath.end()) {
                return m->second;
            } else if (auto p = byPath.find(r.path); p != byPath.end()) {
                return p->second;
            } else {
                return fallback;
            }
        }
        // Called on a copy after the lock is released, so a handler may itself call answer() or
        // requests(); under the lock that would deadlock, as the mutex is not recursive.
        return handler(r);
    }

    void serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        // The target still holds the query as sent: "/a?x=1&y=2" gives "x=1&y=2".
        if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
        r.queryParams = net::decodePairs(r.query);
        for (const auto& [k, v] : req.headers) {
            // httplib adds these entries to describe the connection; the client did not send them.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
            r.headers.emplace_back(k, v);
        }
        // GET and OPTIONS come without a reader, so their body, parts and form stay empty.
        if (reader) {
            if (req.is_multipart_form_data()) {
                (*reader)(
                    [&](const httplib::MultipartFormData& file) {
                        // Opens a part with no bytes yet; the content callback below appends each
                        // chunk to the newest part.
                        r.parts.push_back({file.name, file.filename, file.content_type, ""});
                        return true;
                    },
                    [&](const char* data, size_t n) {
                        r.parts.back().bytes.append(data, n);
                        return true;
                    });
                // Waits until all parts are read, since bytes arrive in pieces. Plain fields then
                // appear in form as well as parts, while body stays empty for multipart requests.
                for (const auto& p : r.parts) {
                    if (!p.isFile()) r.form.emplace_back(p.name, p.bytes);
                }
            } else {
                (*reader)([&](const char* data, size_t n) {
                    r.body.append(data, n);
                    return true;
                });
                if (r.contentMimeType() == "application/x-www-form-urlencoded") r.form = net::decodePairs(r.body);
            }
        }
        {
            // Logging comes before answering, so a client that has its reply can already find its
            // request in the log, and waitForRequests need not sit out a delay.
            std::lock_guard<std::mutex> lock(mutex);
            log.push_back(r);
        }
        recorded.notify_all();

        Answer a = answerFor(r);
        if (a.delay > 0) {
            std::unique_lock<std::mutex> lock(mutex);
            // The wait releases the mutex, so other requests carry on meanwhile. stop() ends it
            // early through isStopping.
            stopping.wait_for(lock, std::chrono::duration<double>(a.delay), [&] { return isStopping; });
        }
        res.status = a.status;
        for (const auto& [k, v] : a.headers) res.set_header(k, v);
        // set_header adds a line and does not replace one, so several cookies can go out together.
        for (const auto& c : a.setCookies) res.set_header("Set-Cookie", c);
        if (a.dropConnection) {
            // Promises a body, then closes the connection without it.
            res.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.set_content(a.body, a.contentType);
    }
};

ApiServer::ApiServer() : impl_(std::make_unique<Impl>()) {}

ApiServer::~ApiServer() { stop(); }

bool ApiServer::start() {
    if (isRunning()) return true;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Left true from an earlier stop(), this would make every delayed answer return at once.
        impl_->isStopping = false;
    }
    auto server = std::make_unique<httplib::Server>();
    // One request per connection: a stop never waits for idle keep-alive connections.
    server->set_keep_alive_max_count(1);
    Impl* impl = impl_.get();
    auto withBody = [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        impl->serve(req, res, &reader);
    };
    auto withoutBody = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res, nullptr); };
    server->Get(".*", withoutBody);
    server->Options(".*", withoutBody);
    server->Post(".*", httplib::Server::HandlerWithContentReader(withBody));
    server->Put(".*", httplib::Server::HandlerWithContentReader(withBody));
    server->Patch(".*", httplib::Server::HandlerWithContentReader(withBody));
    server->Delete(".*", httplib::Server::HandlerWithContentReader(withBody));
    if (port_ == 0) {
        int p = server->bind_to_any_port("127.0.0.1");
        if (p <= 0) return false;
        port_ = p;
    } else {
        bool bound = false;
        // A restart needs the same port, which may not be free yet: up to 50 tries with 20 ms
        // pauses, about one second in all.
        for (int attempt = 0; attempt < 50 && !bound; ++attempt) {
            bound = server->bind_to_port("127.0.0.1", port_);
            if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!bound) return false;
    }
    // The listener thread needs a pointer that survives the move into impl_; it stays valid
    // because stop() joins the thread before it destroys the server.
    httplib::Server* raw = server.get();
    impl_->server = std::move(server);
    impl_->listener = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only reaches a server whose accept loop runs.
    for (int i = 0; i < 2000 && !raw->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The order matters: waking the delayed answers first lets their threads finish, so the join does
// not last as long as the longest delay. Without a server this does nothing, so the destructor may
// follow an explicit stop().
void ApiServer::stop() {
    if (!impl_->server) return;
    {
        // Setting the flag under the mutex keeps a thread that has just checked it from missing
        // the wake-up.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->isStopping = true;
    }
    impl_->stopping.notify_all();
    impl_->server->stop();
    if (impl_->listener.joinable()) impl_->listener.join();
    impl_->server.reset();
}

bool ApiServer::isRunning() const { return impl_->server != nullptr; }

std::string ApiServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string ApiServer::url(const std::string& path) const { return baseUrl() + path; }

void ApiServer::answer(const std::string& path, Answer a) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->byPath[path] = std::move(a);
}

void ApiServer::answer(const std::string& method, const std::string& path, Answer a) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->byMethodPath[{method, path}] = std::move(a);
}

// Answers for one path are used up in the order added, one per request and whatever the method.
// With two queued, the third request gets the standing answer.
void ApiServer::answerOnce(const std::string& path, Answer a) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->once[path].push_back(std::move(a));
}

void ApiServer::handle(const std::string& path, std::function<Answer(const RecordedRequest&)> handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handlers[path] = std::move(handler);
}

void ApiServer::setDefaultAnswer(Answer a) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->fallback = std::move(a);
}

// Drops unused one-time answers too and restores the initial fallback, but keeps the request log.
void ApiServer::clearAnswers() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->byPath.clear();
    impl_->byMethodPath.clear();
    impl_->once.clear();
    impl_->handlers.clear();
    impl_->fallback = Answer::json({{"code", 0}});
}

std::vector<RecordedRequest> ApiServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->log;
}

std::vector<RecordedRequest> ApiServer::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& r : impl_->log) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

std::optional<RecordedRequest> ApiServer::lastRequest() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->log.empty()) return std::nullopt;
    return impl_->log.back();
}

std::optional<RecordedRequest> ApiServer::lastRequestTo(const std::string& path) const {
    // requestsTo() takes the mutex itself, so it must not be held here.
    auto rs = requestsTo(path);
    if (rs.empty()) return std::nullopt;
    return rs.back();
}

size_t ApiServer::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->log.size();
}

size_t ApiServer::requestCount(const std::string& path) const { return requestsTo(path).size(); }

void ApiServer::clearRequests() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->log.clear();
}

// Counts everything logged since the last clearRequests(), not just new arrivals: with 3 in the
// log, waiting for one more means n = 4. Returns false if the time runs out first.
bool ApiServer::waitForRequests(size_t n, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->recorded.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                    [&] { return impl_->log.size() >= n; });
}

}  // namespace platform::testing
