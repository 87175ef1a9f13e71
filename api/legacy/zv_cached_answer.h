#pragma once
#include <optional>
#include <string>

class ZVFormDataRequest;

// The answer a delegate of the older request layer hands on, told apart by where it
// came from: a stored answer is marked as such (with the time it was
// stored), so a screen never shows one as if the server had just sent it.
struct ZVCachedAnswer {
    enum class Source {
        Server,              // the answer that has just arrived
        StoredBeforeAnswer,  // shown while the request runs (or in place of it, when fresh)
        StoredAfterFailure,  // the request failed; its error stays on the request
    };
    std::string bytes;
    Source source = Source::Server;
    std::optional<double> storedAt;  // seconds since 1970; none for a server answer

    bool isCached() const { return source != Source::Server; }

    // The convention every delegate of a cacheable request follows.
    // Right after the operation returns: the stored answer, if any.
    static std::optional<ZVCachedAnswer> storedAnswer(const ZVFormDataRequest& request);
    // In the finished callback: stores the answer of a cacheable request,
    // sets its cacheData, and gives the answer.
    static ZVCachedAnswer finished(ZVFormDataRequest& request);
    // In the failed callback: logs the failure and gives the stored answer
    // of a cacheable request (whatever its age), marked as stored after a
    // failure; none when there is none or the request may not use the cache.
    static std::optional<ZVCachedAnswer> failed(ZVFormDataRequest& request);
};
