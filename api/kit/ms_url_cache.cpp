/*
 * Creates the shared URL cache on disk and logs whether lookups hit or miss. initURLCache prepares
 * the folder, then records the new cache both here and as the platform's shared one. Later lookups
 * by key start from the shared cache and take the logging path only if it is still the recorded
 * one.
 */
#include "api/kit/ms_url_cache.h"

#include <filesystem>

#include "foundation/log/ms_log.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"

namespace {
// The cache initURLCache installed (the platform's cache type has no virtual
// lookup to override, so logging lookups go through this one).
std::weak_ptr<MSURLCache>& installed() {
    // Weak, so this record does not keep a replaced cache alive.
    static std::weak_ptr<MSURLCache> cache;
    return cache;
}
}  // namespace

std::string MSURLCache::defaultFolder() {
    return platform::files::join(platform::Sandbox::shared().cachesPath(), "MSURLCache");
}

std::shared_ptr<MSURLCache> MSURLCache::initURLCache() {
    const std::string folder = defaultFolder();
    // Cached answers are the user's data: keep the folder private.
    platform::files::makeDirectories(folder, 0700);
    std::error_code ec;
    // Replaces the whole mode, which also drops group and other access from a folder left by an
    // earlier launch. With ec a failure does not throw, and setup goes on.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    auto cache = std::make_shared<MSURLCache>(kMemoryCapacity, kDiskCapacity, folder);
    installed() = cache;
    platform::net::UrlCache::setShared(cache);
    return cache;
}

std::optional<platform::net::CachedResponse> MSURLCache::cachedResponseForRequest(
    const platform::net::Request& request) {
    return cachedResponseForRequest(keyFor(request));
}

std::optional<platform::net::CachedResponse> MSURLCache::cachedResponseForRequest(const std::string& key) {
    auto entry = cachedResponse(key);
    if (entry) {
        MSLOG_INFO("url: %@\n-------------有缓存", MSLog::maskQuery(key));
    } else {
        MSLOG_INFO("url: %@\n-------------无缓存", MSLog::maskQuery(key));
    }
    return entry;
}

std::optional<platform::net::CachedResponse> MSURLCache::sharedCachedResponse(const std::string& key) {
    auto shared = platform::net::UrlCache::shared();
    if (!shared) return std::nullopt;
    // Comparing pointers matters because the recorded cache may still be alive after another one
    // became shared; that other one must answer then.
    if (auto ms = installed().lock(); ms && ms.get() == shared.get()) return ms->cachedResponseForRequest(key);
    return shared->cachedResponse(key);
}
