#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/http_types.h"
#include "platform/runtime/json.h"

// A URL cache with a memory and a disk part, both bounded in bytes and
// emptied least recently used first. Entries are keyed by a canonical
// request: the method, the URL with its query pairs sorted, and for a form
// POST the sorted body pairs.
namespace platform::net {

enum class CacheStoragePolicy { Allowed, AllowedInMemoryOnly, NotAllowed };

struct CachedResponse {
    Response response;                // status, headers, body bytes, URL
    Json userInfo;                    // caller's values (e.g. the time it was stored)
    double storedAt = 0;              // platform::now() when stored
    std::optional<double> expiresAt;  // protocol freshness; none for explicit writes
    CacheStoragePolicy storagePolicy = CacheStoragePolicy::Allowed;

    const std::string& data() const { return response.body; }
};

class UrlCache {
public:
    // The disk part lives in `folder` (made when missing); an empty folder
    // keeps the cache in memory only.
    UrlCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity, std::string folder);
    ~UrlCache();
    UrlCache(const UrlCache&) = delete;
    UrlCache& operator=(const UrlCache&) = delete;

    // The process-wide cache that the HTTP client and the app's kits use;
    // empty until installed.
    static std::shared_ptr<UrlCache> shared();
    static void setShared(std::shared_ptr<UrlCache> cache);
    // The default disk folder: "<sandbox>/Library/Caches/url-cache/".
    static std::string defaultDiskPath();

    // The values of the request's secret fields appear only as digests.
    static std::string keyFor(const Request& request);
    // The URL with the values of the named query fields replaced by digests.
    static std::string scrubbedUrl(const std::string& url, const std::vector<std::string>& secretFields);
    // A GET request of the URL with the parameters in its query.
    static std::string keyFor(const std::string& url, const Json& params);

    std::optional<CachedResponse> cachedResponse(const Request& request);
    std::optional<CachedResponse> cachedResponse(const std::string& key);
    // Stores (or replaces) the entry; refused when larger than the capacity
    // it would live in.
    bool store(const Request& request, CachedResponse entry);
    bool store(const std::string& key, CachedResponse entry);
    void remove(const Request& request);
    void remove(const std::string& key);
    void removeAll();

    std::uint64_t memoryCapacity() const { return memoryCapacity_; }
    std::uint64_t diskCapacity() const { return diskCapacity_; }
    std::uint64_t currentMemoryUsage() const;
    std::uint64_t currentDiskUsage() const;
    const std::string& folder() const { return folder_; }
    // Memory part only (a memory warning).
    void purgeMemory();

private:
    struct MemEntry {
        std::string key;
        CachedResponse value;
        std::uint64_t cost;
    };
    struct DiskEntry {
        std::string hash;  // the file name without extension
        std::uint64_t size;
    };
    std::string fileFor(const std::string& key) const;
    void loadDiskIndex();
    void putMemory(const std::string& key, const CachedResponse& entry);
    bool putDisk(const std::string& key, const CachedResponse& entry);
    std::optional<CachedResponse> readDisk(const std::string& key);
    void removeLocked(const std::string& key);
    void trimMemory();
    void trimDisk();

    const std::uint64_t memoryCapacity_;
    const std::uint64_t diskCapacity_;
    const std::string folder_;
    mutable std::mutex mutex_;
    std::list<MemEntry> mem_;  // most recent first
    std::unordered_map<std::string, std::list<MemEntry>::iterator> memIndex_;
    std::uint64_t memUsage_ = 0;
    std::list<DiskEntry> disk_;                                                  // most recent first
    std::unordered_map<std::string, std::list<DiskEntry>::iterator> diskIndex_;  // by hash
    std::uint64_t diskUsage_ = 0;
};

}  // namespace platform::net
