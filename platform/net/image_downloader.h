#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_types.h"

// Picture downloads as bytes: a memory and disk cache keyed by URL, one
// transfer per URL however many callers wait for it, and a bounded number of
// retries. Turning bytes into images is the UI layer's business.
namespace platform::net {

class UrlCache;
class HttpTask;

class ImageDownloader {
public:
    // bytes when it worked; fromCache when no transfer was needed.
    struct Outcome {
        std::optional<std::string> bytes;
        NetError error;
        int status = 0;
        bool fromCache = false;
    };
    using Completion = std::function<void(const Outcome&)>;
    using Token = std::uint64_t;

    // maxRetries: extra attempts after a failed transfer (connection errors,
    // time-outs and 5xx answers; never 4xx or cancellation).
    ImageDownloader(std::shared_ptr<UrlCache> cache, int maxRetries = 2, double timeout = 30);
    ~ImageDownloader();

    // Installed by the app (its caches folder); tests make their own.
    static std::shared_ptr<ImageDownloader> shared();
    static void setShared(std::shared_ptr<ImageDownloader> downloader);

    // A cached picture is handed over before download() returns; otherwise
    // the completion runs on the main thread when the transfer ends.
    Token download(const std::string& url, Completion completion);
    // Forgets one caller; the transfer stops when nobody waits any more.
    void cancel(Token token);
    void cancelAll();
    // Removes the picture from memory and disk.
    void remove(const std::string& url);
    std::optional<std::string> cachedBytes(const std::string& url) const;
    size_t transfersInFlight() const { return inFlight_.size(); }
    UrlCache& cache() { return *cache_; }

private:
    struct Waiter {
        Token token;
        Completion completion;
    };
    struct Flight {
        std::shared_ptr<HttpTask> task;
        std::vector<Waiter> waiters;
        int attempts = 0;
    };
    void startTransfer(const std::string& url);
    void onDone(const std::string& url, std::uint64_t taskId, const Result& result);
    static bool retryable(const Result& r);

    std::shared_ptr<UrlCache> cache_;
    const int maxRetries_;
    const double timeout_;
    std::map<std::string, Flight> inFlight_;
    Token nextToken_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::net
