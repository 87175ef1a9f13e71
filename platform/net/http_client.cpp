/*
 * Sends HTTP requests through libcurl, one curl transfer per hop, and follows redirects itself so
 * that credentials and bodies stay with the origin they were meant for. An asynchronous send makes
 * a task, lists it as running and queues a transfer; one worker thread drives curl's multi handle
 * and posts each outcome to the main run loop, which either queues the next hop or delivers the
 * result. Cancelling and delivering race on the task's state, and the winner decides which single
 * result the completion sees. The synchronous path shares the setup, finishing and redirect code
 * but runs on the caller's thread, without the answer cache or a redirect handler. The client's
 * mutex guards the queues shared with the worker, and completions are called with no lock held.
 */
#include "platform/net/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <unordered_map>

#include "platform/net/cookie_store.h"
#include "platform/net/url.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"

namespace platform::net {

namespace {

// Ids start at 1 because the cancel hook takes 0 to mean "only leave the running list", so no task
// may own that id.
std::atomic<std::uint64_t> nextTaskId{1};

constexpr const char* kMaxAnswerSetting = "net.max_answer_bytes";
// 32 MiB, that is 33,554,432 bytes.
constexpr long long kDefaultMaxAnswer = 32LL * 1024 * 1024;

// The largest answer body accepted, counted after content decoding.
std::size_t maxAnswerBytes() {
    const long long n = Settings::shared().integer(kMaxAnswerSetting, kDefaultMaxAnswer);
    // Zero or a negative setting falls back to the default instead of lifting the limit, so the
    // result is always above zero.
    return n > 0 ? static_cast<std::size_t>(n) : static_cast<std::size_t>(kDefaultMaxAnswer);
}

// Scheme, host and port (the scheme's default port filled in).
struct Origin {
    std::string scheme, host;
    int port = 0;
    // Compares scheme, host and port together: a redirect from http to https on the same host
    // already counts as another origin.
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
    auto p = parseUrl(url);
    if (!p) return std::nullopt;
    Origin o{p->scheme, p->host, p->port};
    if (o.port == 0) o.port = o.scheme == "https" ? 443 : o.scheme == "http" ? 80 : 0;
    return o;
}

// Shared by the whole process, not held per client, and atomic because callers, the worker and
// curl's socket callback may touch it from different threads.
std::atomic<bool> loopbackOnly{false};

// The refusal of a request that would leave the machine while confined.
std::optional<NetError> leavesLoopback(const Request& r) {
    // Looks only at the host written in the URL. What that name resolves to is checked later, by
    // openLoopbackSocket, when curl opens the connection.
    if (!loopbackOnly.load()) return std::nullopt;
    auto p = parseUrl(r.url);
    if (p && isLoopbackHost(p->host)) return std::nullopt;
    // A URL that does not parse is refused too; its full text then stands in for the host in the
    // message.
    return NetError::make(NetErrorCode::CannotConnectToHost,
                          "refused: only loopback addresses may be reached, not " + (p ? p->host : r.url), r.url);
}

// While confined, a socket to any other address (a proxy, a name that
// resolved elsewhere) is never opened.
curl_socket_t openLoopbackSocket(void*, curlsocktype, curl_sockaddr* a) {
    bool ok = false;
    if (a->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&a->addr);
        ok = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    } else if (a->family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a->addr);
        ok = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    // A bad socket makes curl give up on this address; if none is left the transfer ends as a
    // failed connection, which mapCurlError turns into CannotConnectToHost.
    return ok ? socket(a->family, a->socktype, a->protocol) : CURL_SOCKET_BAD;
}

// Must run before the first curl handle is made. Both the worker's start and sendSynchronous call
// it, possibly from different threads, hence the once flag.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Takes off the CR LF that curl leaves at the end of a header line as well as the blank after the
// colon. A string of whitespace alone comes back empty.
std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// Folds curl's many codes into the few that callers tell apart. A certificate that fails
// verification stays separate from other TLS trouble, and codes not listed become Unknown.
NetErrorCode mapCurlError(CURLcode c) {
    switch (c) {
        case CURLE_OK: return NetErrorCode::None;
        case CURLE_UNSUPPORTED_PROTOCOL: return NetErrorCode::UnsupportedURL;
        case CURLE_URL_MALFORMAT: return NetErrorCode::BadURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return NetErrorCode::CannotFindHost;
        case CURLE_COULDNT_CONNECT: return NetErrorCode::CannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT: return NetErrorCode::TimedOut;
        case CURLE_TOO_MANY_REDIRECTS: return NetErrorCode::TooManyRedirects;
        case CURLE_PEER_FAILED_VERIFICATION: return NetErrorCode::ServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND: return NetErrorCode::SecureConnectionFailed;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR: return NetErrorCode::NetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING: return NetErrorCode::BadServerResponse;
        case CURLE_READ_ERROR:
        case CURLE_FILE_COULDNT_READ_FILE: return NetErrorCode::FileDoesNotExist;
        case CURLE_ABORTED_BY_CALLBACK: return NetErrorCode::Cancelled;
        default: return NetErrorCode::Unknown;
    }
}

// Seconds of freshness the answer's Cache-Control grants, or none.
std::optional<double> protocolFreshness(const Response& r) {
    std::string cc = asciiLower(r.headers.value("Cache-Control"));
    // Any of these directives wins over a max-age beside it: "private, max-age=600" grants
    // nothing.
    if (cc.empty() || cc.find("no-store") != std::string::npos || cc.find("no-cache") != std::string::npos ||
        cc.find("private") != std::string::npos) {
        return std::nullopt;
    }
    auto pos = cc.find("max-age=");
    if (pos == std::string::npos) return std::nullopt;
    // The 8 is the length of "max-age=". strtod stops at the first character that is no number, so
    // "max-age=600, public" gives 600; text without a number gives 0 and is dropped by the next
    // check.
    double secs = std::strtod(cc.c_str() + pos + 8, nullptr);
    if (secs <= 0) return std::nullopt;
    return secs;
}

// One hop of one task, owned by the worker while curl runs it.
struct Transfer {
    std::shared_ptr<HttpTask> task;  // empty for synchronous sends
    Request request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    Response response;
    // Limit in bytes for the decoded body, set by prepare.
    std::size_t maxBody = 0;
    // Tells a transfer stopped by onBody from other write errors, since curl reports both with the
    // same code.
    bool bodyTooLarge = false;
    bool freshStatusLine = true;
    // Curl writes its detailed message here. An empty buffer makes finish use the generic text for
    // the code.
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    // The easy handle goes first because it still refers to the header list and the mime parts. It
    // must already have left the multi handle, which the worker loop sees to.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (mime) curl_mime_free(mime);
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the stored body never grows past the limit: with 90 bytes held
    // and a limit of 100, a chunk of 10 is taken and one of 11 ends the transfer.
    if (t->maxBody && t->response.body.size() + n > t->maxBody) {
        // Returning short stops the transfer (a gzip bomb never lands in memory).
        t->bodyTooLarge = true;
        return 0;
    }
    t->response.body.append(data, n);
    return n;
}

// Curl calls this once for each header line. It must return the full length even for lines it
// ignores, such as the blank line that ends the headers, because a shorter count aborts the
// transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after 100-continue or a proxy): start over.
        t->response.headers = Headers();
        auto sp = line.find(' ');
        // In "HTTP/1.1 200 OK" the first space is at 8, so the three characters from 9 on are
        // "200". A status line without a space gives 0.
        t->response.status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
        return line.size();
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        t->response.headers.add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return line.size();
}

// Sets the easy handle up for the transfer's request.
bool prepare(Transfer& t, const std::string& userAgent) {
    t.easy = curl_easy_init();
    if (!t.easy) return false;
    // A request may lower the limit but not raise it: with a setting of 32 MiB, a request asking
    // for 1 MiB gets 1 MiB and one asking for 64 MiB still gets 32. Zero means the request has no
    // wish of its own.
    t.maxBody = t.request.maxAnswerBytes ? std::min(t.request.maxAnswerBytes, maxAnswerBytes()) : maxAnswerBytes();
    CURL* e = t.easy;
    const Request& r = t.request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Keeps curl from using signals for its time-outs, which would not work in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Other schemes curl may support, such as file, are refused here and come back as
    // UnsupportedURL.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are ours to decide
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    if (loopbackOnly.load()) {
        // Replaces the list above: "*" turns proxies off for every host, so curl connects to the
        // target itself and the socket callback sees the real address.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, openLoopbackSocket);
    }
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // Seconds to milliseconds: 2.5 becomes 2500. Zero or less means no overall limit. The time
    // counts per hop, so a 10 second request with two redirects may take up to 30.
    const long timeoutMs = r.timeout > 0 ? static_cast<long>(r.timeout * 1000) : 0L;
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Connecting gets at most 30 seconds even when the whole request may take longer: a time-out
    // of 60 s gives 30000 here, one of 10 s gives 10000.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs > 0 ? std::min(timeoutMs, 30000L) : 30000L);
    // The string built here may be a temporary; curl copies it during the call.
    curl_easy_setopt(e, CURLOPT_USERAGENT, (r.userAgent.empty() ? userAgent : r.userAgent).c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

    for (const auto& [k, v] : r.headers.fields()) {
        if (t.request.multipart && asciiLower(k) == "content-type") continue;  // curl writes the boundary
        t.headerList = curl_slist_append(t.headerList, (k + ": " + v).c_str());
    }
    // A Cookie header set by the caller wins over the store. Stored cookies go into the curl list
    // and not into the request, so a redirect does not carry them along and the next hop looks up
    // its own.
    if (r.handleCookies && !r.headers.has("Cookie")) {
        std::string cookies = CookieStore::shared().cookieHeaderForUrl(r.url);
        if (!cookies.empty()) t.headerList = curl_slist_append(t.headerList, ("Cookie: " + cookies).c_str());
    }
    // A name with nothing after the colon removes curl's own header. Without this, curl may send
    // "Expect: 100-continue" for larger bodies and wait for the server before sending them.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    if (r.multipart) {
        t.mime = curl_mime_init(e);
        for (const auto& f : r.fields) {
            curl_mimepart* p = curl_mime_addpart(t.mime);
            curl_mime_name(p, f.name.c_str());
            // The length is passed explicitly, so values with zero bytes arrive whole.
            curl_mime_data(p, f.value.data(), f.value.size());
        }
        for (const auto& f : r.files) {
            // A file that cannot be read is left out; the fields still go.
            if (f.path && !files::exists(*f.path)) continue;
            curl_mimepart* p = curl_mime_addpart(t.mime);
            curl_mime_name(p, f.name.c_str());
            if (f.path) {
                if (curl_mime_filedata(p, f.path->c_str()) != CURLE_OK) continue;
            } else {
                curl_mime_data(p, f.bytes.data(), f.bytes.size());
            }
            // Has to follow curl_mime_filedata, which sets the part's file name from the path;
            // this call puts the caller's name in its place.
            curl_mime_filename(p, f.fileName.c_str());
            curl_mime_type(p,
                           (f.contentType.empty() ? std::string("application/octet-stream") : f.contentType).c_str());
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
        // A mime body makes curl send POST, so for another method just the verb is replaced.
        if (r.method != Method::Post) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, methodName(r.method));
        return true;
    }
    switch (r.method) {
        case Method::Get: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
        // Besides sending HEAD, this tells curl not to expect a body, which it would otherwise
        // wait for when the answer carries a Content-Length.
        case Method::Head: curl_easy_setopt(e, CURLOPT_NOBODY, 1L); break;
        case Method::Post:
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            // Curl keeps this pointer and does not copy the bytes, so the transfer's request must
            // not change or go away until the transfer has ended.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
            break;
        case Method::Put:
        case Method::Delete:
            // PUT sends a body even when it is empty, so that a length of 0 is stated; DELETE
            // without a body sends the verb alone.
            if (!r.body.empty() || r.method == Method::Put) {
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
            }
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, methodName(r.method));
            break;
    }
    return true;
}

// The request a redirect answer asks for, or none when it is no redirect.
// `refused` is set when the redirect would carry the request's body to
// another origin: it is not followed, its answer ends the request.
std::optional<Request> redirectTarget(const Request& r, const Response& answer, bool* refused = nullptr) {
    if (refused) *refused = false;
    const int s = answer.status;
    if (s != 301 && s != 302 && s != 303 && s != 307 && s != 308) return std::nullopt;
    auto location = answer.headers.get("Location");
    if (!location || location->empty()) return std::nullopt;
    // Location may be relative, so it is resolved against the URL of this hop, not that of the
    // first one.
    auto target = resolveUrl(r.url, *location);
    if (!target) return std::nullopt;
    Request next = r;
    next.url = *target;
    // 303 turns every method but HEAD into GET, while 301 and 302 do so for POST only. 307 and 308
    // keep method and body.
    const bool toGet = (s == 303 && r.method != Method::Head) || ((s == 301 || s == 302) && r.method == Method::Post);
    // Must come before the origin check. A POST answered with 302 to another host loses its body
    // here and is followed as GET, whereas the same POST answered with 307 still has its body
    // below and is not followed.
    if (toGet) {
        next.method = Method::Get;
        next.body.clear();
        next.multipart = false;
        next.fields.clear();
        next.files.clear();
        next.headers.remove("Content-Type");
        next.headers.remove("Content-Length");
    }
    auto from = originOf(r.url);
    auto to = originOf(next.url);
    // A URL that cannot be parsed counts as another origin, so in doubt the stricter rules apply.
    if (!from || !to || !(*from == *to)) {
        // Another origin (scheme, host or port): no credentials and no body
        // of ours go there.
        if (!next.body.empty() || next.multipart || !next.fields.empty() || !next.files.empty()) {
            if (refused) *refused = true;
            return std::nullopt;
        }
        next.headers.remove("Authorization");
        next.headers.remove("Proxy-Authorization");
        next.headers.remove("Cookie");
    }
    return next;
}

// Finishes a transfer's answer: status, URL, cookies. Returns the error.
NetError finish(Transfer& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // Curl gives 0 when no answer arrived; the status read by onHeader is then left as it was.
    if (status) t.response.status = static_cast<int>(status);
    char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    t.response.url = effective ? effective : t.request.url;
    // Tested before the curl code, because stopping in onBody surfaces as a write error that would
    // otherwise be reported as Unknown.
    if (t.bodyTooLarge) {
        return NetError::make(NetErrorCode::DataLengthExceedsMaximum,
                              "the answer is larger than the limit of " + std::to_string(t.maxBody) + " bytes",
                              t.request.url);
    }
    if (code != CURLE_OK) {
        std::string text = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
        return NetError::make(mapCurlError(code), text, t.request.url);
    }
    if (t.request.handleCookies) {
        CookieStore::shared().storeSetCookieHeaders(t.response.url, t.response.headers.all("Set-Cookie"));
    }
    return NetError();
}

// Keeps an answer only for a GET with status 200 and a usable max-age. After redirects r is the
// last hop, so the entry is filed under that request and not under the first URL.
void storeProtocolAnswer(const Request& r, const Response& answer) {
    if (r.method != Method::Get || answer.status != 200) return;
    auto fresh = protocolFreshness(answer);
    auto cache = UrlCache::shared();
    if (!fresh || !cache) return;
    CachedResponse entry;
    entry.response = answer;
    // The values of the request's secret fields are to stay out of the stored URL.
    entry.response.url = UrlCache::scrubbedUrl(answer.url, r.secretFields);
    entry.storedAt = platform::now();
    // An answer stored at 1000 with max-age=600 expires at 1600; send() uses it only while the
    // clock is before that.
    entry.expiresAt = entry.storedAt + *fresh;
    cache->store(r, std::move(entry));
}

}  // namespace

// ---------------------------------------------------------------------------

struct HttpClient::Impl : std::enable_shared_from_this<HttpClient::Impl> {
    CURLM* multi = nullptr;
    std::thread worker;
    // Guards toAdd, toCancel, running, stopping and userAgent.
    mutable std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> toAdd;
    std::vector<std::uint64_t> toCancel;
    // Weak, so that being listed does not keep a task alive. While a hop is queued or active, its
    // Transfer holds the strong reference.
    std::unordered_map<std::uint64_t, std::weak_ptr<HttpTask>> running;  // by task id
    bool stopping = false;
    std::string userAgent = "Zelvo/1.0 (Linux) libcurl";

    void start() {
        globalInit();
        multi = curl_multi_init();
        // The thread uses a plain pointer to this object, so stop() must join it before the object
        // is destroyed.
        worker = std::thread([this] { loop(); });
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        // Ends the worker's poll early; otherwise it could take up to a second to see the flag.
        curl_multi_wakeup(multi);
        if (worker.joinable()) worker.join();
        // Only after the join, since the worker uses the multi handle until its loop returns.
        curl_multi_cleanup(multi);
    }

    void enqueue(std::shared_ptr<HttpTask> task, Request request) {
        auto t = std::make_unique<Transfer>();
        t->task = std::move(task);
        t->request = std::move(request);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Every hop passes here, so a redirect that leads off the machine is refused just like
            // a first request.
            auto refused = leavesLoopback(t->request);
            if (refused || !prepare(*t, userAgent)) {
                auto task2 = t->task;
                NetError error = refused ? *refused : NetError::make(NetErrorCode::Unknown, "cannot make a transfer");
                // Posted rather than delivered on the spot, so that a completion never runs inside
                // the send() call that caused it.
                RunLoop::main().post([task2, error] {
                    Result r;
                    r.error = error;
                    task2->deliver(std::move(r));
                });
                return;
            }
            toAdd.push_back(std::move(t));
        }
        curl_multi_wakeup(multi);
    }

    void cancel(std::uint64_t id) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            toCancel.push_back(id);
        }
        curl_multi_wakeup(multi);
    }

    // Each turn takes in new work and cancellations under the lock, then runs curl and handles
    // finished transfers without it, so callers are not held up by network work. The active map
    // belongs to this thread and needs no lock.
    void loop() {
        std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
                while (!toAdd.empty()) {
                    auto t = std::move(toAdd.front());
                    toAdd.pop_front();
                    // Cancelled while waiting in the queue. The transfer is simply dropped, as
                    // cancel() posts the result itself.
                    if (t->task && t->task->isCancelled()) continue;
                    curl_multi_add_handle(multi, t->easy);
                    active[t->easy] = std::move(t);
                }
                // Runs after the queue has been emptied, so a transfer added and cancelled in the
                // same turn is already in the active map. An id that is not found belongs to a hop
                // that has ended and is ignored.
                for (auto id : toCancel) {
                    for (auto it = active.begin(); it != active.end(); ++it) {
                        if (it->second->task && it->second->task->id() == id) {
                            // A handle has to leave the multi handle before it is cleaned up, and
                            // erasing the entry destroys the transfer and its handle.
                            curl_multi_remove_handle(multi, it->first);
                            active.erase(it);
                            break;
                        }
                    }
                }
                toCancel.clear();
            }
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                // Read before the handle is removed, because the message may be invalid after
                // that.
                CURLcode code = msg->data.result;
                curl_multi_remove_handle(multi, easy);
                auto it = active.find(easy);
                if (it == active.end()) continue;
                std::unique_ptr<Transfer> t = std::move(it->second);
                active.erase(it);
                complete(*t, code);
            }
            // Sleeps until a socket is ready, a wakeup arrives or a second has passed. A wakeup
            // sent before this call is not lost: it makes the next poll return at once.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Transfers still active end here without a result. The client's destructor cancels its
        // tasks first, so their completions hear of it that way.
        for (auto& [easy, t] : active) curl_multi_remove_handle(multi, easy);
    }

    // Worker thread: hands the hop's outcome to the main thread.
    void complete(Transfer& t, CURLcode code) {
        auto task = t.task;
        // A cancelled task gets its result from cancel(), so nothing of this answer is used, not
        // even its cookies.
        if (!task || task->isCancelled()) return;
        NetError error = finish(t, code);
        if (error.ok()) {
            if (auto next = redirectTarget(t.request, t.response)) {
                auto self = shared_from_this();
                // The next hop is decided on the main thread, where the redirect handler runs and
                // where the task's hop count and current request are changed.
                RunLoop::main().post([self, task, next = std::move(*next), answer = std::move(t.response)]() mutable {
                    self->onRedirect(task, std::move(next), std::move(answer));
                });
                return;
            }
            storeProtocolAnswer(t.request, t.response);
        }
        Result result;
        result.response = std::move(t.response);
        result.error = std::move(error);
        RunLoop::main().post([task, result = std::move(result)]() mutable { task->deliver(std::move(result)); });
    }

    // Main thread.
    void onRedirect(const std::shared_ptr<HttpTask>& task, Request next, Response answer) {
        if (task->isCancelled()) return;
        // The limit comes from the original request, so a handler that edits the next one cannot
        // raise it. With a limit of 5 the fifth redirect is followed and the sixth fails.
        if (++task->hops_ > task->original_.maxRedirects) {
            Result r;
            r.response = std::move(answer);
            r.error = NetError::make(NetErrorCode::TooManyRedirects, "too many redirects", task->current_.url);
            task->deliver(std::move(r));
            return;
        }
        RedirectHandler handler;
        if (task->takeRedirectHandler(handler) && handler) {
            // Called with no lock held, so the handler may itself cancel the task or set another
            // handler.
            auto decided = handler(next, answer);
            if (!decided) {
                Result r;
                r.response = std::move(answer);
                // The handler declined: the redirect answer itself becomes the result, without an
                // error.
                task->deliver(std::move(r));
                return;
            }
            next = std::move(*decided);
        }
        // Keeps the URL of the hop under way, which later error results name.
        task->current_ = next;
        enqueue(task, std::move(next));
    }

    void track(const std::shared_ptr<HttpTask>& task) {
        std::lock_guard<std::mutex> lock(mutex);
        // Drops tasks that went away without calling their hook, so the map does not grow with
        // dead entries.
        for (auto it = running.begin(); it != running.end();) {
            it = it->second.expired() ? running.erase(it) : std::next(it);
        }
        running[task->id()] = task;
    }

    void untrack(std::uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        running.erase(id);
    }
};

// ---------------------------------------------------------------------------

HttpTask::HttpTask(std::uint64_t id, Request request, Completion completion, bool started)
    : id_(id), original_(request), current_(std::move(request)), completion_(std::move(completion)), started_(started) {
}

std::shared_ptr<HttpTask> HttpTask::unstarted(Request request) {
    auto t = std::make_shared<HttpTask>(nextTaskId++, std::move(request), nullptr, false);
    // Finished and delivered from the start, so cancel() and deliver() both return without doing
    // anything.
    t->state_ = State::Finished;
    t->delivered_ = true;
    return t;
}

// May race with deliver(): both try to move the state away from Running and only one succeeds, so
// a second cancel or a late answer has no effect. The completion still runs, later and on the main
// thread, with the Cancelled error.
void HttpTask::cancel() {
    State expected = State::Running;
    if (!state_.compare_exchange_strong(expected, State::Cancelled)) return;
    std::function<void(std::uint64_t)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied out and called after the lock is released, because the hook takes the client's
        // mutex and the two should not be held together.
        hook = cancelHook_;
    }
    if (hook) hook(id_);
    // Keeps the task alive until the posted block has run. It requires the task to be owned by a
    // shared_ptr.
    auto self = shared_from_this();
    RunLoop::main().post([self] {
        Result r;
        r.error = NetError::make(NetErrorCode::Cancelled, "cancelled", self->current_.url);
        Completion done;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            if (self->delivered_) return;
            self->delivered_ = true;
            // Moved out, so the completion can run only once and whatever it captured is released
            // when this block ends.
            done = std::move(self->completion_);
            self->redirect_ = nullptr;
        }
        self->result_ = r;
        if (done) done(self->result_);
    });
}

void HttpTask::setRedirectHandler(RedirectHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    redirect_ = std::move(handler);
}

bool HttpTask::takeRedirectHandler(RedirectHandler& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Despite the name the handler is copied and stays set, so it is asked again at the next hop.
    // It is cleared when the task ends.
    out = redirect_;
    return static_cast<bool>(out);
}

// Ends a task that was not cancelled; the callers in this client run it on the main thread.
void HttpTask::deliver(Result result) {
    State expected = State::Running;
    if (!state_.compare_exchange_strong(expected, State::Finished)) return;  // cancelled meanwhile
    Completion done;
    std::function<void(std::uint64_t)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (delivered_) return;
        delivered_ = true;
        done = std::move(completion_);
        // Releases what the handler captured, which could otherwise include this very task and
        // keep it alive.
        redirect_ = nullptr;
        hook = std::move(cancelHook_);
    }
    result_ = std::move(result);
    if (hook) hook(0);  // id 0: leaves the running list
    if (done) done(result_);
}

// ---------------------------------------------------------------------------

HttpClient::HttpClient() : impl_(std::make_shared<Impl>()) { impl_->start(); }

HttpClient::~HttpClient() {
    // Comes before stop() so that running tasks are marked cancelled and their completions posted;
    // once the worker has ended, no transfer would finish to report them.
    cancelAll();
    impl_->stop();
}

HttpClient& HttpClient::shared() {
    static HttpClient* client = new HttpClient();  // never destroyed: tasks may end at exit
    return *client;
}

std::shared_ptr<HttpTask> HttpClient::send(Request request, Completion completion) {
    auto task = std::make_shared<HttpTask>(nextTaskId++, request, std::move(completion), true);
    std::weak_ptr<Impl> weakImpl = impl_;
    const std::uint64_t id = task->id();
    // Holds the client's inner object weakly, so a task kept by a caller does not keep that object
    // alive, and cancelling after it has gone does nothing. Cancelling passes the task's id and
    // stops the transfer; delivering passes 0 and only removes the listing.
    task->cancelHook_ = [weakImpl, id](std::uint64_t which) {
        if (auto impl = weakImpl.lock()) {
            impl->untrack(id);
            if (which != 0) impl->cancel(which);
        }
    };
    // Listed before anything is queued, so cancelAll() reaches the task from the start.
    impl_->track(task);

    if (request.method == Method::Get && request.cachePolicy == CachePolicy::UseProtocol) {
        if (auto cache = UrlCache::shared()) {
            auto hit = cache->cachedResponse(request);
            // An entry without an expiry time is not used here, only one that expires later than
            // now.
            if (hit && hit->expiresAt && *hit->expiresAt > platform::now()) {
                Result r;
                r.response = std::move(hit->response);
                r.fromCache = true;
                // Posted even though the answer is at hand, so the caller has the task before its
                // completion runs and can still cancel it.
                RunLoop::main().post([task, r = std::move(r)]() mutable { task->deliver(std::move(r)); });
                return task;
            }
        }
    }
    impl_->enqueue(task, std::move(request));
    return task;
}

// For requests that are costly to put together: build runs on a background queue while the caller
// already holds a task it can cancel. Until then the task shows head. Unlike send(), it does not
// look in the answer cache first.
std::shared_ptr<HttpTask> HttpClient::sendBuilt(Request head, std::function<Request(Request)> build,
                                                Completion completion) {
    auto task = std::make_shared<HttpTask>(nextTaskId++, head, std::move(completion), true);
    std::weak_ptr<Impl> weakImpl = impl_;
    const std::uint64_t id = task->id();
    task->cancelHook_ = [weakImpl, id](std::uint64_t which) {
        if (auto impl = weakImpl.lock()) {
            impl->untrack(id);
            if (which != 0) impl->cancel(which);
        }
    };
    impl_->track(task);
    GlobalQueue::high().async([weakImpl, task, head = std::move(head), build = std::move(build)]() mutable {
        auto request = std::make_shared<Request>(build(std::move(head)));
        // Back on the main thread, because the task's requests are changed there. They must be
        // replaced before enqueue, since the redirect limit is later read from original_.
        RunLoop::main().post([weakImpl, task, request] {
            if (task->state() != HttpTask::State::Running) return;  // cancelled meanwhile
            auto impl = weakImpl.lock();
            if (!impl) {
                Result r;
                r.error = NetError::make(NetErrorCode::Cancelled, "the client has gone", request->url);
                task->deliver(std::move(r));
                return;
            }
            task->original_ = *request;
            task->current_ = *request;
            impl->enqueue(task, std::move(*request));
        });
    });
    return task;
}

void HttpClient::cancelAll() {
    std::vector<std::shared_ptr<HttpTask>> tasks;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        for (auto& [id, weak] : impl_->running) {
            if (auto t = weak.lock()) tasks.push_back(t);
        }
    }
    // Outside the lock: cancel() calls the hook, which takes the same mutex to remove the task and
    // would block forever if it were still held. The strong pointers keep the tasks alive
    // meanwhile.
    for (auto& t : tasks) t->cancel();
}

size_t HttpClient::runningCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    size_t n = 0;
    for (auto& [id, weak] : impl_->running) {
        // Being listed is not enough, since a task changes its state shortly before it leaves the
        // list.
        if (auto t = weak.lock(); t && t->state() == HttpTask::State::Running) ++n;
    }
    return n;
}

// Affects every client in the process, from the next hop prepared. Connections already being set
// up keep the rules they started with.
void HttpClient::confineToLoopback(bool on) { loopbackOnly.store(on); }

bool HttpClient::confinedToLoopback() { return loopbackOnly.load(); }

void HttpClient::setDefaultUserAgent(std::string agent) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Counts for transfers prepared from now on, later hops of running tasks included; a request's
    // own user agent still goes first.
    impl_->userAgent = std::move(agent);
}

std::string HttpClient::defaultUserAgent() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->userAgent;
}

// Blocks the calling thread until the last hop has ended, so the time-out applies to each hop in
// turn. Errors come back in the result, and the transfer has no task that could be cancelled.
Result HttpClient::sendSynchronous(Request request) {
    globalInit();
    // Read once, so every hop of this request names the same agent. This also creates the shared
    // client, and its worker, if there was none yet.
    const std::string agent = shared().defaultUserAgent();
    Result result;
    for (int hop = 0;; ++hop) {
        Transfer t;
        t.request = request;
        if (auto refused = leavesLoopback(t.request)) {
            result.error = *refused;
            return result;
        }
        if (!prepare(t, agent)) {
            result.error = NetError::make(NetErrorCode::Unknown, "cannot make a transfer", request.url);
            return result;
        }
        CURLcode code = curl_easy_perform(t.easy);
        NetError error = finish(t, code);
        if (error.ok()) {
            if (auto next = redirectTarget(t.request, t.response)) {
                // Hop counts from 0, so a limit of 5 follows redirects at hops 0 to 4 and fails at
                // 5, the same number as on the asynchronous path.
                if (hop >= request.maxRedirects) {
                    result.response = std::move(t.response);
                    result.error = NetError::make(NetErrorCode::TooManyRedirects, "too many redirects", request.url);
                    return result;
                }
                request = std::move(*next);
                continue;
            }
        }
        result.response = std::move(t.response);
        result.error = std::move(error);
        return result;
    }
}

// ---------------------------------------------------------------------------

std::shared_ptr<HttpTask> RequestManager::send(Request request, Completion completion) {
    auto task = client_.send(std::move(request), std::move(completion));
    // The manager remembers what was sent through it, so its cancelAll() leaves other tasks of the
    // same client alone.
    keep(task);
    return task;
}

std::shared_ptr<HttpTask> RequestManager::sendBuilt(Request head, std::function<Request(Request)> build,
                                                    Completion completion) {
    auto task = client_.sendBuilt(std::move(head), std::move(build), std::move(completion));
    keep(task);
    return task;
}

void RequestManager::keep(const std::shared_ptr<HttpTask>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clears out ended tasks on each send, which keeps the list near the number of running ones
    // without needing a callback from the task.
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                                [](const std::weak_ptr<HttpTask>& w) {
                                    auto t = w.lock();
                                    return !t || t->isFinished();
                                }),
                 tasks_.end());
    tasks_.push_back(task);
}

void RequestManager::cancelAll() {
    // Works on a copy of the list, so the manager's lock is free again before the first task is
    // cancelled.
    for (auto& t : runningTasks()) t->cancel();
}

// Returns strong pointers: the tasks stay alive as long as the caller keeps the list, though each
// may finish at any moment after the lock is released.
std::vector<std::shared_ptr<HttpTask>> RequestManager::runningTasks() const {
    std::vector<std::shared_ptr<HttpTask>> out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& w : tasks_) {
        if (auto t = w.lock(); t && t->state() == HttpTask::State::Running) out.push_back(t);
    }
    return out;
}

}  // namespace platform::net
