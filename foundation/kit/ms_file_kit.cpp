/*
 * Looks up folders, sizes, times and digests of files, writes files below the home folder, and
 * tests or converts short texts. The local helpers report failure as an empty optional, and the
 * public methods turn that into 0, nothing or a log line. MSFileKit's folder paths pass through a
 * cache that also decides when to log, while NEFileMgr asks the sandbox each time. Those caches
 * are the state that changes between calls, and each has its own mutex.
 */
#include "foundation/kit/ms_file_kit.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <regex>

#include "foundation/log/ms_log.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"

namespace {

// The paths are fixed for a device folder; the first use for a folder logs
// it. A lock keeps two first calls from racing.
struct CachedPath {
    std::mutex mutex;
    // The home path that the cached path was worked out for; a different home makes the entry
    // stale.
    std::string forRoot;
    std::string path;
};

// The path, and whether this call was its first use.
std::pair<std::string, bool> cachedDir(CachedPath& cache, std::string (platform::Sandbox::*dir)() const) {
    const auto& sandbox = platform::Sandbox::shared();
    // Read on each call so that a change of device folder is noticed: if home moves from "/a" to
    // "/b", the next call works the path out again and reports a first use again.
    std::string root = sandbox.homePath();
    bool first = false;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.path.empty() || cache.forRoot != root) {
            cache.forRoot = root;
            cache.path = (sandbox.*dir)();
            first = true;
        }
        // Copied while the lock is held, because another thread may reassign the cached string as
        // soon as it is released. The caller logs from its copy, outside the lock.
        path = cache.path;
    }
    return {path, first};
}

std::optional<std::string> fileDigest(const std::string& path, platform::crypto::DigestKind kind) {
    platform::crypto::Digest digest(kind);
    bool ok = platform::files::readChunks(path, 4096, [&](std::string_view chunk) {
        digest.update(chunk);
        return true;
    });
    // A failed read discards the partial digest, which would otherwise look like a valid one. An
    // empty file is no failure and gets the digest of zero bytes.
    if (!ok) return std::nullopt;
    return digest.finishHex();
}

std::optional<std::uint64_t> sizeOf(const std::string& path) {
    auto info = platform::files::stat(path);
    if (!info) return std::nullopt;
    return info->size;
}

std::optional<long long> lastAccessOf(const std::string& path) {
    auto info = platform::files::stat(path);
    if (!info) return std::nullopt;
    // The later time is chosen before rounding: 100.9 and 101.2 give 101. The floor also rounds
    // times before 1970 down, so -0.5 becomes -1 where the cast alone would give 0.
    return static_cast<long long>(std::floor(std::max(info->accessed, info->modified)));
}

}  // namespace

std::string MSFileKit::documentDirPath() {
    // Each method needs a cache of its own: the entry is keyed by the home path alone, so a shared
    // one would hand out Documents when Caches is asked for.
    static CachedPath cache;
    auto [path, first] = cachedDir(cache, &platform::Sandbox::documentsPath);
    if (first) MSLOG_INFO("path: %@", path);
    return path;
}

std::string MSFileKit::cacheDirPath() {
    static CachedPath cache;
    auto [path, first] = cachedDir(cache, &platform::Sandbox::cachesPath);
    if (first) MSLOG_INFO("path: %@", path);
    return path;
}

std::uint64_t MSFileKit::fileSizeAtPath(const std::string& path) {
    auto size = sizeOf(path);
    if (!size) MSLOG_INFO("get size failed, path: %@", path);
    // An empty file also gives 0, so only the log line tells it from a failure.
    return size.value_or(0);
}

long long MSFileKit::fileLastAccessTimeAtPath(const std::string& path) {
    auto t = lastAccessOf(path);
    if (!t) MSLOG_INFO("get lastAccessTime failed, path: %@", path);
    return t.value_or(0);
}

std::optional<std::string> MSFileKit::writeToFile(std::string_view data, const std::string& fileName,
                                                  const std::string& preFilePath) {
    // With home "/h", preFilePath "Library/x" and fileName "a.txt" the result is
    // "/h/Library/x/a.txt".
    std::string dir = platform::Sandbox::shared().homePath() + "/" + preFilePath + "/";
    platform::files::makeDirectories(dir);
    std::string path = dir + fileName;
    if (!platform::files::write(path, data)) return std::nullopt;
    return path;
}

std::optional<std::string> MSFileKit::md5HashOfFileAtPath(const std::string& path) {
    return hashOfFileAtPath(path, Digest::Md5);
}
std::optional<std::string> MSFileKit::sha1HashOfFileAtPath(const std::string& path) {
    return hashOfFileAtPath(path, Digest::Sha1);
}
std::optional<std::string> MSFileKit::sha512HashOfFileAtPath(const std::string& path) {
    return hashOfFileAtPath(path, Digest::Sha512);
}

std::optional<std::string> MSFileKit::hashOfFileAtPath(const std::string& path, Digest withComputationContext) {
    using K = platform::crypto::DigestKind;
    // Without a default case, a compiler can point out a Digest value added later but not handled;
    // the return below covers a value outside the enum.
    switch (withComputationContext) {
        case Digest::Md5: return fileDigest(path, K::Md5);
        case Digest::Sha1: return fileDigest(path, K::Sha1);
        case Digest::Sha512: return fileDigest(path, K::Sha512);
    }
    return std::nullopt;
}

std::optional<std::string> MD5File::fileMD5HashCreateWithPath(const std::string& path) {
    auto result = fileDigest(path, platform::crypto::DigestKind::Md5);
    MSLOG_INFO("MD5// %@", result ? *result : std::string("(null)"));
    return result;
}

std::string md5HexDigest(std::string_view text) {
    // Cuts the text where a C string would end, so "abc", a zero byte and "def" give the same
    // digest as "abc".
    if (auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    return platform::crypto::md5Hex(text);
}

std::string MSStringKit::genUUID() { return platform::crypto::uuidString(); }

bool MSStringKit::isNetPath(std::string_view text) {
    return text.find("http://") != std::string_view::npos || text.find("https://") != std::string_view::npos ||
           text.find("ftp://") != std::string_view::npos;
}

bool MSStringKit::isEmptyStr(std::string_view text) {
    // Blanks anywhere are removed, then white space and line breaks trimmed.
    for (char c : text) {
        // Works on bytes and stops at the first one not listed, so wider blanks such as a no-break
        // space, two bytes in UTF-8, count as content.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
        return false;
    }
    return true;
}

bool MSStringKit::isIP(std::string_view text) {
    // The alternatives cover 200-249, 250-255 and 0-199, the last with optional leading zeros, so
    // 256 fits none of them. The first group, a number and its point, repeats three times. Being
    // static, the pattern is compiled once.
    static const std::regex ip(R"(((2[0-4]\d|25[0-5]|[01]?\d\d?)\.){3}(2[0-4]\d|25[0-5]|[01]?\d\d?))");
    return std::regex_match(text.begin(), text.end(), ip);
}

std::string NEFileMgr::documentDirPath() { return platform::Sandbox::shared().documentsPath(); }

std::string NEFileMgr::cacheDirPath() { return platform::Sandbox::shared().cachesPath(); }

std::uint64_t NEFileMgr::fileSizeAtPath(const std::string& path) { return sizeOf(path).value_or(0); }

// Goes through MSFileKit, so a failure here does log, unlike fileSizeAtPath above.
long long NEFileMgr::fileLastAccessTimeAtPath(const std::string& path) {
    return MSFileKit::fileLastAccessTimeAtPath(path);
}

std::string Base64::decodeString(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    int padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') continue;
        // Only the CR of a CR LF pair is skipped; a lone one goes on to the alphabet test and is
        // refused.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        bool alphabet =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // Once a "=" is seen, only another "=" or a line break may follow: in "aGVsbG8=aGVs" the
        // "a" after the padding ends the decoding with empty data, as a third "=" would.
        if (c == '=') {
            if (++padding > 2) return std::string();
        } else if (!alphabet || padding > 0) {
            return std::string();  // outside the alphabet, or data after "="
        }
        clean += static_cast<char>(c);
    }
    auto bytes = platform::crypto::base64Decode(clean);
    // Empty input and refused input both give an empty string.
    return bytes ? *bytes : std::string();
}
