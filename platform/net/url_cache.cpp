/*
 * Keeps HTTP responses in a memory list and, when a folder is set, in one file per entry. Requests
 * become canonical text keys; memory is indexed by the key, the disk by its SHA-1. Each list runs
 * from most to least recently used, and its index maps to list iterators, so list, index and usage
 * total must change together. A lookup tries memory first, then the disk, and copies a disk hit
 * into memory. Public calls that touch this state take mutex_ once; the private helpers expect it
 * held, except during construction.
 */
#include "platform/net/url_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/net/url.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/sandbox.h"

namespace platform::net {

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
// Callers hold sharedMutex() while they use the returned reference. Function-local statics are
// built on first use, so the order of static initialisation across the program does not matter.
std::shared_ptr<UrlCache>& sharedSlot() {
    static std::shared_ptr<UrlCache> cache;
    return cache;
}

constexpr const char* kExtension = ".cache";

// The bytes an entry counts for in memory: key, body, URL, header names and values, plus a flat
// 256. A 20-byte key, 1000-byte body, 30-byte URL and no headers cost 1306.
std::uint64_t costOf(const std::string& key, const CachedResponse& e) {
    std::uint64_t c = key.size() + e.response.body.size() + e.response.url.size() + 256;
    for (const auto& [k, v] : e.response.headers.fields()) c += k.size() + v.size();
    return c;
}

Json metadata(const std::string& key, const CachedResponse& e) {
    Json headers = Json::array();
    for (const auto& [k, v] : e.response.headers.fields()) headers.push_back({k, v});
    Json m = {{"key", key},         {"status", e.response.status}, {"url", e.response.url},
              {"headers", headers}, {"userInfo", e.userInfo},      {"storedAt", e.storedAt}};
    if (e.expiresAt) m["expiresAt"] = *e.expiresAt;
    return m;
}

// Replaces the value and keeps the field name. Equal secrets give equal digests and different ones
// differ, so requests made with different secrets still get separate cache keys.
void scrubPairs(FormPairs& pairs, const std::vector<std::string>& secretFields) {
    if (secretFields.empty()) return;
    for (auto& [k, v] : pairs) {
        if (std::find(secretFields.begin(), secretFields.end(), k) != secretFields.end()) {
            v = "sha256:" + crypto::sha256Hex(v);
        }
    }
}

}  // namespace

// The index is filled before any other thread can hold the object, which is why no lock is taken
// here.
UrlCache::UrlCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity, std::string folder)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), folder_(std::move(folder)) {
    if (!folder_.empty()) {
        files::makeDirectories(folder_);
        loadDiskIndex();
    }
}

UrlCache::~UrlCache() = default;

// Returns a copy of the pointer, so a caller's cache stays alive even if setShared replaces it
// meanwhile.
std::shared_ptr<UrlCache> UrlCache::shared() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    return sharedSlot();
}

void UrlCache::setShared(std::shared_ptr<UrlCache> cache) {
    std::lock_guard<std::mutex> lock(sharedMutex());
    sharedSlot() = std::move(cache);
}

std::string UrlCache::defaultDiskPath() { return Sandbox::shared().cachesPath() + "url-cache/"; }

std::string UrlCache::scrubbedUrl(const std::string& url, const std::vector<std::string>& secretFields) {
    if (secretFields.empty()) return url;
    std::string base = url;
    std::string fragment;
    if (auto hash = base.find('#'); hash != std::string::npos) {
        fragment = base.substr(hash);
        base.resize(hash);
    }
    auto q = base.find('?');
    if (q == std::string::npos) return url;
    FormPairs pairs = decodePairs(std::string_view(base).substr(q + 1));
    scrubPairs(pairs, secretFields);
    base.resize(q);
    return base + "?" + encodePairs(pairs) + fragment;
}

std::string UrlCache::keyFor(const Request& request) {
    // Secrets are replaced before the URL is made canonical, so the plain values never enter the
    // key, which is also written into the disk file.
    std::string key =
        std::string(methodName(request.method)) + " " + canonicalUrl(scrubbedUrl(request.url, request.secretFields));
    const std::string type = request.headers.value("Content-Type");
    // The type is matched as a prefix, so a trailing "; charset=utf-8" still counts as a form.
    if (!request.multipart && !request.body.empty() && type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        FormPairs pairs = decodePairs(request.body);
        scrubPairs(pairs, request.secretFields);
        // Sorting makes field order irrelevant: bodies "b=2&a=1" and "a=1&b=2" both end the key
        // with "a=1&b=2".
        std::stable_sort(pairs.begin(), pairs.end());
        key += " " + encodePairs(pairs);
    } else if (!request.multipart && !request.body.empty()) {
        // Other bodies are compared byte for byte through their digest, which keeps the key short
        // whatever the body's size.
        key += " #" + crypto::sha1Hex(request.body);
    }
    return key;
}

std::string UrlCache::keyFor(const std::string& url, const Json& params) {
    return keyFor(Request::form(Method::Get, url, params));
}

std::string UrlCache::fileFor(const std::string& hash) const { return files::join(folder_, hash + kExtension); }

// Rebuilds list, index and usage from names, sizes and times alone; file contents are first read
// when a lookup asks for them.
void UrlCache::loadDiskIndex() {
    struct Found {
        std::string hash;
        std::uint64_t size;
        double modified;
    };
    std::vector<Found> found;
    for (const auto& name : files::list(folder_)) {
        // 6 is the length of kExtension and must change with it. A file named just ".cache" is
        // skipped too, as it would leave an empty hash.
        if (name.size() <= 6 || name.compare(name.size() - 6, 6, kExtension) != 0) continue;
        auto info = files::stat(files::join(folder_, name));
        if (!info || info->isDirectory) continue;
        found.push_back({name.substr(0, name.size() - 6), info->size, info->modified});
    }
    // Newest first gives the list its usual order, so trimDisk drops the files unused for longest
    // if the folder exceeds the capacity.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.modified > b.modified; });
    for (const auto& f : found) {
        disk_.push_back({f.hash, f.size});
        diskIndex_[f.hash] = std::prev(disk_.end());
        diskUsage_ += f.size;
    }
    trimDisk();
}

std::optional<CachedResponse> UrlCache::cachedResponse(const Request& request) {
    return cachedResponse(keyFor(request));
}

// Expiry is not checked here: an entry past its expiresAt is still returned, and judging freshness
// is left to the caller.
std::optional<CachedResponse> UrlCache::cachedResponse(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = memIndex_.find(key); it != memIndex_.end()) {
        // splice moves the node without invalidating iterators, so the index needs no update.
        mem_.splice(mem_.begin(), mem_, it->second);
        // Keep the disk copy's recency in step.
        if (auto d = diskIndex_.find(crypto::sha1Hex(key)); d != diskIndex_.end()) {
            disk_.splice(disk_.begin(), disk_, d->second);
        }
        return it->second->value;
    }
    auto entry = readDisk(key);
    // An entry too large for memory is not kept there but is still returned.
    if (entry) putMemory(key, *entry);
    return entry;
}

bool UrlCache::store(const Request& request, CachedResponse entry) { return store(keyFor(request), std::move(entry)); }

// True when at least one part took the entry. The old entry goes first from both parts, so a new
// one that fits only one part, or neither, cannot leave a stale copy behind.
bool UrlCache::store(const std::string& key, CachedResponse entry) {
    if (entry.storagePolicy == CacheStoragePolicy::NotAllowed) return false;
    // Zero means unset; a time supplied by the caller is kept.
    if (entry.storedAt == 0) entry.storedAt = platform::now();
    std::lock_guard<std::mutex> lock(mutex_);
    removeLocked(key);
    bool stored = false;
    if (costOf(key, entry) <= memoryCapacity_) {
        putMemory(key, entry);
        stored = true;
    }
    if (entry.storagePolicy == CacheStoragePolicy::Allowed && !folder_.empty()) {
        stored = putDisk(key, entry) || stored;
    }
    return stored;
}

// A new entry never exceeds the capacity by itself, so trimming from the back cannot reach it at
// the front.
void UrlCache::putMemory(const std::string& key, const CachedResponse& entry) {
    std::uint64_t cost = costOf(key, entry);
    if (cost > memoryCapacity_) return;
    if (auto it = memIndex_.find(key); it != memIndex_.end()) {
        memUsage_ -= it->second->cost;
        mem_.erase(it->second);
        memIndex_.erase(it);
    }
    mem_.push_front({key, entry, cost});
    memIndex_[key] = mem_.begin();
    memUsage_ += cost;
    trimMemory();
}

bool UrlCache::putDisk(const std::string& key, const CachedResponse& entry) {
    // File layout: one line of JSON metadata, a newline, then the raw body. Compact JSON escapes
    // line breaks inside strings, so the first newline in the file is the separator even when the
    // body has its own.
    std::string bytes = metadata(key, entry).dump();
    bytes += '\n';
    bytes += entry.response.body;
    if (bytes.size() > diskCapacity_) return false;
    const std::string hash = crypto::sha1Hex(key);
    // Answers are the user's data: readable by the app only.
    if (!files::writeAtomic(fileFor(hash), bytes, 0600)) return false;
    if (auto it = diskIndex_.find(hash); it != diskIndex_.end()) {
        diskUsage_ -= it->second->size;
        disk_.erase(it->second);
    }
    disk_.push_front({hash, bytes.size()});
    diskIndex_[hash] = disk_.begin();
    diskUsage_ += bytes.size();
    // With a capacity of 100, files of 40 and 40 and a new one of 50 make 130; dropping the oldest
    // leaves 90.
    trimDisk();
    return true;
}

// The file carries its full key, which must equal the one asked for before the entry is used. The
// storage policy is not saved, so entries read back have the default, Allowed.
std::optional<CachedResponse> UrlCache::readDisk(const std::string& key) {
    if (folder_.empty()) return std::nullopt;
    const std::string hash = crypto::sha1Hex(key);
    auto it = diskIndex_.find(hash);
    if (it == diskIndex_.end()) return std::nullopt;
    auto bytes = files::read(fileFor(hash));
    auto nl = bytes ? bytes->find('\n') : std::string::npos;
    Json meta = nl == std::string::npos ? Json() : parseJson(bytes->substr(0, nl));
    if (!meta.is_object() || meta.value("key", "") != key) {
        // Unreadable or another key's file: drop it.
        if (!meta.is_object()) {
            files::remove(fileFor(hash));
            diskUsage_ -= it->second->size;
            disk_.erase(it->second);
            diskIndex_.erase(it);
        }
        return std::nullopt;
    }
    CachedResponse e;
    e.response.status = meta.value("status", 0);
    e.response.url = meta.value("url", "");
    // On a non-const object, operator[] adds a null for a missing name, so absent headers just
    // fail the array test.
    if (meta["headers"].is_array()) {
        for (const auto& h : meta["headers"]) {
            if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string()) {
                e.response.headers.add(h[0].get<std::string>(), h[1].get<std::string>());
            }
        }
    }
    e.response.body = bytes->substr(nl + 1);
    e.userInfo = meta.contains("userInfo") ? meta["userInfo"] : Json();
    e.storedAt = meta.value("storedAt", 0.0);
    if (meta.contains("expiresAt") && meta["expiresAt"].is_number()) e.expiresAt = meta["expiresAt"].get<double>();
    disk_.splice(disk_.begin(), disk_, it->second);
    // Recency survives a restart through the file's modification time.
    ::utimensat(AT_FDCWD, fileFor(hash).c_str(), nullptr, 0);
    return e;
}

void UrlCache::remove(const Request& request) { remove(keyFor(request)); }

void UrlCache::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    removeLocked(key);
}

// Expects mutex_ to be held: store calls it under its own lock, and std::mutex cannot be locked
// twice by one thread.
void UrlCache::removeLocked(const std::string& key) {
    if (auto it = memIndex_.find(key); it != memIndex_.end()) {
        memUsage_ -= it->second->cost;
        mem_.erase(it->second);
        memIndex_.erase(it);
    }
    if (folder_.empty()) return;
    const std::string hash = crypto::sha1Hex(key);
    if (auto it = diskIndex_.find(hash); it != diskIndex_.end()) {
        files::remove(fileFor(hash));
        diskUsage_ -= it->second->size;
        disk_.erase(it->second);
        diskIndex_.erase(it);
    }
}

void UrlCache::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    mem_.clear();
    memIndex_.clear();
    memUsage_ = 0;
    // Deletes the files in the index; anything else in the folder is left alone.
    for (const auto& d : disk_) files::remove(fileFor(d.hash));
    disk_.clear();
    diskIndex_.clear();
    diskUsage_ = 0;
}

// Disk entries stay, so later lookups can bring them back into memory.
void UrlCache::purgeMemory() {
    std::lock_guard<std::mutex> lock(mutex_);
    mem_.clear();
    memIndex_.clear();
    memUsage_ = 0;
}

void UrlCache::trimMemory() {
    while (memUsage_ > memoryCapacity_ && !mem_.empty()) {
        memUsage_ -= mem_.back().cost;
        // The index entry goes before pop_back, because the key being erased by lives in that last
        // node.
        memIndex_.erase(mem_.back().key);
        mem_.pop_back();
    }
}

void UrlCache::trimDisk() {
    while (diskUsage_ > diskCapacity_ && !disk_.empty()) {
        files::remove(fileFor(disk_.back().hash));
        diskUsage_ -= disk_.back().size;
        diskIndex_.erase(disk_.back().hash);
        disk_.pop_back();
    }
}

std::uint64_t UrlCache::currentMemoryUsage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return memUsage_;
}

std::uint64_t UrlCache::currentDiskUsage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return diskUsage_;
}

}  // namespace platform::net
