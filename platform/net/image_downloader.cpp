/*
 * Fetches pictures over HTTP, merges simultaneous requests for one URL and keeps good answers in a
 * cache. download() answers from the cache or joins the URL's flight, and the first waiter starts
 * the transfer. onDone() then retries, or stores the answer and tells every waiter. The in-flight
 * map has no lock, so calls belong on the main thread, where completions run.
 */
#include "platform/net/image_downloader.h"

#include <mutex>

#include "platform/net/http_client.h"
#include "platform/net/url_cache.h"

namespace platform::net {

namespace {
std::mutex downloaderMutex;
std::shared_ptr<ImageDownloader> sharedDownloader;

// Lookup, store and removal must all build the key here, or they would miss each other's entries.
std::string keyOf(const std::string& url) { return "IMAGE " + url; }
}  // namespace

ImageDownloader::ImageDownloader(std::shared_ptr<UrlCache> cache, int maxRetries, double timeout)
    : cache_(std::move(cache)), maxRetries_(maxRetries < 0 ? 0 : maxRetries), timeout_(timeout) {}

// The flag drops before the tasks are cancelled, so a completion that arrives later returns before
// it touches the destroyed object.
ImageDownloader::~ImageDownloader() {
    *alive_ = false;
    for (auto& [url, f] : inFlight_) {
        if (f.task) f.task->cancel();
    }
}

std::shared_ptr<ImageDownloader> ImageDownloader::shared() {
    std::lock_guard<std::mutex> lock(downloaderMutex);
    return sharedDownloader;
}

void ImageDownloader::setShared(std::shared_ptr<ImageDownloader> downloader) {
    std::lock_guard<std::mutex> lock(downloaderMutex);
    sharedDownloader = std::move(downloader);
}

std::optional<std::string> ImageDownloader::cachedBytes(const std::string& url) const {
    if (auto hit = cache_->cachedResponse(keyOf(url))) return hit->response.body;
    return std::nullopt;
}

ImageDownloader::Token ImageDownloader::download(const std::string& url, Completion completion) {
    const Token token = nextToken_++;
    if (auto bytes = cachedBytes(url)) {
        Outcome o;
        o.bytes = std::move(bytes);
        o.status = 200;
        o.fromCache = true;
        if (completion) completion(o);
        return token;
    }
    auto& flight = inFlight_[url];
    flight.waiters.push_back({token, std::move(completion)});
    // A flight that already has a task gains only a waiter; a new one has none yet and starts
    // here.
    if (!flight.task) startTransfer(url);
    return token;
}

void ImageDownloader::startTransfer(const std::string& url) {
    auto& flight = inFlight_[url];
    // Counted before sending, so onDone() compares transfers already made: with maxRetries_ 2,
    // attempts 1 and 2 may be repeated and the third is final.
    ++flight.attempts;
    Request r = Request::form(Method::Get, url);
    r.timeout = timeout_;
    r.cachePolicy = CachePolicy::ReloadIgnoringCache;  // our own cache stands in front
    std::weak_ptr<bool> alive = alive_;
    // The callback is built before the task exists, so it reads the task's id from this shared
    // cell, filled once send() has returned.
    auto holder = std::make_shared<std::uint64_t>(0);
    flight.task = HttpClient::shared().send(r, [this, alive, url, holder](const Result& result) {
        if (alive.expired() || !*alive.lock()) return;
        onDone(url, *holder, result);
    });
    *holder = flight.task->id();
}

bool ImageDownloader::retryable(const Result& r) {
    if (r.error.isCancelled()) return false;
    if (!r.error.ok()) return true;
    return r.response.status >= 500;
}

void ImageDownloader::onDone(const std::string& url, std::uint64_t taskId, const Result& result) {
    auto it = inFlight_.find(url);
    // A late completion of a cancelled task may find a newer flight for the same URL; the id keeps
    // it from ending that one.
    if (it == inFlight_.end() || !it->second.task || it->second.task->id() != taskId) return;
    Flight& flight = it->second;
    // An empty body counts as failure even with status 200. It isn't retried, as 200 is below 500,
    // and ends as BadServerResponse.
    const bool ok = result.ok() && result.response.isSuccessStatus() && !result.response.body.empty();
    if (!ok && retryable(result) && flight.attempts <= maxRetries_ && !flight.waiters.empty()) {
        startTransfer(url);
        return;
    }
    Outcome o;
    o.status = result.response.status;
    if (ok) {
        o.bytes = result.response.body;
        CachedResponse entry;
        entry.response = result.response;
        cache_->store(keyOf(url), std::move(entry));
    } else {
        o.error = result.error.ok()
                      ? NetError::make(NetErrorCode::BadServerResponse,
                                       "no picture (HTTP " + std::to_string(result.response.status) + ")", url)
                      : result.error;
    }
    // Waiters are taken out and the flight erased before any callback runs, so a callback can call
    // download() or cancel() without disturbing this loop.
    std::vector<Waiter> waiters = std::move(flight.waiters);
    inFlight_.erase(it);
    for (auto& w : waiters) {
        if (w.completion) w.completion(o);
    }
}

void ImageDownloader::cancel(Token token) {
    for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
        auto& ws = it->second.waiters;
        for (auto w = ws.begin(); w != ws.end(); ++w) {
            if (w->token != token) continue;
            ws.erase(w);
            if (ws.empty()) {
                if (it->second.task) it->second.task->cancel();
                inFlight_.erase(it);
            }
            // Tokens are unique, so the search ends here, which also avoids using the iterators
            // the erasures made invalid. A token from a cache hit matches nothing and is ignored.
            return;
        }
    }
}

void ImageDownloader::cancelAll() {
    // Emptying the map first means the cancelled tasks' completions find no flight, so the
    // waiters' callbacks are dropped without being called.
    auto flights = std::move(inFlight_);
    inFlight_.clear();
    for (auto& [url, f] : flights) {
        if (f.task) f.task->cancel();
    }
}

void ImageDownloader::remove(const std::string& url) { cache_->remove(keyOf(url)); }

}  // namespace platform::net
