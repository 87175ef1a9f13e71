#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_types.h"

// The HTTP client: one worker thread drives every transfer with libcurl's
// multi interface; completions and redirect decisions run on the main run
// loop. TLS peer and host verification are always on.
namespace platform::net {

class HttpTask;
class HttpClient;

// Runs on the main thread, exactly once per task: an answer (any status),
// a transport error, or the cancelled error after cancel().
using Completion = std::function<void(const Result&)>;
// Runs on the main thread before a redirect is followed, with the request the
// redirect would make and the redirect answer. Return the request to go on
// with (changed or not), or nullopt to stop: the redirect answer then ends
// the task as its answer.
using RedirectHandler = std::function<std::optional<Request>(const Request& next, const Response& redirect)>;

// One request in flight (or answered). Shared by the caller and the client
// until its completion has run.
class HttpTask : public std::enable_shared_from_this<HttpTask> {
public:
    enum class State { Running, Finished, Cancelled };

    // A task that is never sent (an answer taken from a local cache).
    static std::shared_ptr<HttpTask> unstarted(Request request);

    std::uint64_t id() const { return id_; }
    const Request& originalRequest() const { return original_; }
    // The request of the latest hop (main thread).
    const Request& currentRequest() const { return current_; }
    State state() const { return state_.load(); }
    bool isCancelled() const { return state() == State::Cancelled; }
    bool isFinished() const { return delivered_; }
    bool wasStarted() const { return started_; }
    // The outcome, once the completion has run (main thread).
    const Result& result() const { return result_; }
    const Response& response() const { return result_.response; }

    // From any thread. A running task ends with the cancelled error; a
    // finished one is left alone.
    void cancel();
    // Main thread; may be set right after send().
    void setRedirectHandler(RedirectHandler handler);

    // Called by the client.
    HttpTask(std::uint64_t id, Request request, Completion completion, bool started);

private:
    friend class HttpClient;
    void deliver(Result result);  // main thread
    bool takeRedirectHandler(RedirectHandler& out);

    const std::uint64_t id_;
    Request original_;  // set once more, on the main thread, by sendBuilt()
    Request current_;
    Completion completion_;
    RedirectHandler redirect_;
    std::atomic<State> state_{State::Running};
    bool delivered_ = false;
    bool started_ = false;
    int hops_ = 0;
    Result result_;
    std::mutex mutex_;
    std::function<void(std::uint64_t)> cancelHook_;  // tells the worker
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();  // cancels what runs and joins the worker
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    static HttpClient& shared();

    // Starts the request. A GET under CachePolicy::UseProtocol is answered
    // from a fresh protocol entry of the shared URL cache without traffic
    // (still through the main run loop).
    std::shared_ptr<HttpTask> send(Request request, Completion completion);
    // Sends the request `build` makes from `head` (method and URL) off the
    // main thread, on the high-priority global queue: a long form's
    // encoding, signature and compression, which would hold a screen's first
    // frame. The task runs from now; cancelled before the request is built,
    // it sends nothing. Never answered from the URL cache.
    std::shared_ptr<HttpTask> sendBuilt(Request head, std::function<Request(Request)> build, Completion completion);
    void cancelAll();
    size_t runningCount() const;

    // Blocks the calling thread until the answer, an error or the request's
    // time-out; redirects are followed. Never touches the main run loop.
    static Result sendSynchronous(Request request);

    void setDefaultUserAgent(std::string agent);
    std::string defaultUserAgent() const;

    // Tests keep every request on the machine: while confined, a request to a
    // host that is not a loopback address fails at once (CannotConnectToHost),
    // before any name is looked up, and no socket opens to another address.
    static void confineToLoopback(bool on);
    static bool confinedToLoopback();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// A group of requests that are cancelled together (one per kit send, or one
// per screen). Tasks leave the group when they end.
class RequestManager : public std::enable_shared_from_this<RequestManager> {
public:
    explicit RequestManager(HttpClient& client = HttpClient::shared()) : client_(client) {}
    static std::shared_ptr<RequestManager> create(HttpClient& client = HttpClient::shared()) {
        return std::make_shared<RequestManager>(client);
    }
    std::shared_ptr<HttpTask> send(Request request, Completion completion);
    std::shared_ptr<HttpTask> sendBuilt(Request head, std::function<Request(Request)> build, Completion completion);
    void cancelAll();
    std::vector<std::shared_ptr<HttpTask>> runningTasks() const;

private:
    void keep(const std::shared_ptr<HttpTask>& task);
    HttpClient& client_;
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<HttpTask>> tasks_;
};

}  // namespace platform::net
