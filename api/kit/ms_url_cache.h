#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/url_cache.h"

// The app-wide URL cache: the protocol cache of the HTTP client and the
// store of the kit's local answer cache. Lookups through it are logged.
class MSURLCache : public platform::net::UrlCache {
public:
    static constexpr std::uint64_t kMemoryCapacity = 2097152;  // 2 MiB
    static constexpr std::uint64_t kDiskCapacity = 104857600;  // 100 MiB

    using UrlCache::UrlCache;

    // Makes the cache in its default place (Library/Caches/MSURLCache/, a
    // folder only the owner may read) and installs it as the shared URL
    // cache. The shell calls it once at launch, before the first request.
    static std::shared_ptr<MSURLCache> initURLCache();
    static std::string defaultFolder();

    // The platform cache's answer, with an INFO line for the hit or miss.
    std::optional<platform::net::CachedResponse> cachedResponseForRequest(const platform::net::Request& request);
    std::optional<platform::net::CachedResponse> cachedResponseForRequest(const std::string& key);

    // A lookup in whatever shared cache is installed (logged when it is an
    // MSURLCache); none without a shared cache.
    static std::optional<platform::net::CachedResponse> sharedCachedResponse(const std::string& key);
};
