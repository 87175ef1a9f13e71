/*
 * Wraps POSIX and std::filesystem calls for reading, writing, moving and listing files, and edits
 * path strings without touching the disk. Failures come back as false, nullopt, an empty list or
 * an error number in the result. The writing functions and rename() first create the target's
 * missing parent folders, through makeDirectories(). The path helpers carry much of the rest: the
 * walk up to a parent relies on deletingLastPathComponent() reaching either "" or "/" and staying
 * there.
 */
#include "platform/runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/runtime/crypto.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

double toSeconds(const struct timespec& ts) { return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9; }

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write() may accept only part of the bytes, so the loop goes on from where it stopped; an
    // interrupting signal is simply retried.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

bool ensureParent(const std::string& path) {
    std::string parent = deletingLastPathComponent(path);
    // An empty parent means a bare file name, which lies in the working directory and needs no
    // folder made.
    return parent.empty() || makeDirectories(parent);
}

// Together with the process id this keeps temporary names apart between threads and between
// processes.
std::atomic<unsigned> tempCounter{0};

}  // namespace

bool hasRoom(const std::string& path, std::uint64_t bytes) {
    std::string at = path;
    struct statvfs s {};
    // statvfs needs an existing path, so the walk climbs to the nearest ancestor that answers. If
    // only "/a" exists, "/a/b/c" is judged by the space at "/a".
    while (::statvfs(at.c_str(), &s) != 0) {
        const std::string up = deletingLastPathComponent(at);
        if (up.empty() || up == at) return true;  // nothing to ask: not told as full
        at = up;
    }
    // Free blocks are counted in units of f_frsize: 1000 blocks of 4096 make 4096000 bytes. The
    // cast widens the product before it is compared.
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize >= bytes;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link exists here, whereas isDirectory() follows
    // links to their target.
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    if (isDirectory(path)) {
        // An existing folder keeps its permissions when 0700 is asked for; any other mode is
        // applied to it.
        if (mode != 0700) ::chmod(path.c_str(), mode);
        return true;
    }
    // Each missing level is made with the mode itself, so no folder of the
    // app is ever open to others, even for a moment.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string parent = deletingLastPathComponent(trimmed);
    if (!parent.empty() && parent != trimmed && !isDirectory(parent) && !makeDirectories(parent, mode)) return false;
    // Another thread or process may have made the folder since the check above, so EEXIST is
    // accepted. The name could also belong to a plain file, which the next check rules out.
    if (::mkdir(trimmed.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (!isDirectory(trimmed)) return false;
    ::chmod(trimmed.c_str(), mode);  // not narrowed by the umask
    return true;
}

std::vector<std::string> list(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return names;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; sorting gives callers a stable result.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<FileInfo> stat(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    FileInfo info;
    info.size = std::uint64_t(st.st_size);
    info.modified = toSeconds(st.st_mtim);
    info.accessed = toSeconds(st.st_atim);
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isSymlink = S_ISLNK(st.st_mode);
    return info;
}

bool remove(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    // Success means that nothing is left at the path, so removing something that never existed
    // also returns true.
    return !exists(path);
}

bool rename(const std::string& from, const std::string& to) {
    if (!ensureParent(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool copy(const std::string& from, const std::string& to, bool overwrite) {
    if (!overwrite && exists(to)) return false;
    if (isDirectory(from)) {
        std::error_code ec;
        // Copying onto an existing folder merges into it: files of the same name are replaced and
        // others stay.
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        return !ec;
    }
    auto bytes = read(from);
    if (!bytes) return false;
    // The whole file is held in memory, and a failed write leaves an earlier target as it was.
    return writeAtomic(to, *bytes);
}

std::optional<std::string> read(const std::string& path) { return readFile(path).bytes; }

ReadResult readFile(const std::string& path) {
    ReadResult result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        // A dangling link counts as missing too: there is nothing to keep.
        result.missing = errno == ENOENT || errno == ENOTDIR;
        return result;
    }
    struct stat st;
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        result.error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return result;
    }
    std::string out;
    // The size is only a hint for the allocation. The loop reads until end of file, so a file that
    // grows or reports size 0 is still read in full.
    out.reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    result.bytes = std::move(out);
    return result;
}

std::optional<std::string> moveAside(const std::string& path, const std::string& suffix) {
    for (int n = 1; n < 10000; ++n) {
        // With suffix ".bad", "a.db" becomes "a.db.bad", then "a.db.bad-2", and so on up to 9999.
        std::string to = path + suffix + (n == 1 ? "" : "-" + std::to_string(n));
        // A hard link fails on an existing name where rename would replace it.
        if (::link(path.c_str(), to.c_str()) == 0) {
            ::unlink(path.c_str());
            return to;
        }
        if (errno == EEXIST) continue;
        // The source itself is gone, so trying further names would not help.
        if (errno == ENOENT) return std::nullopt;
        // No hard links here (or not for this file): fall back on a checked rename.
        if (exists(to)) continue;
        if (::rename(path.c_str(), to.c_str()) == 0) return to;
        return std::nullopt;
    }
    return std::nullopt;
}

bool readChunks(const std::string& path, std::size_t chunkSize, const std::function<bool(std::string_view)>& chunk) {
    if (chunkSize == 0) chunkSize = 4096;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string buf(chunkSize, '\0');
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), chunkSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        // A callback returning false stops the reading early, which still counts as success. The
        // view points into the reused buffer, so it holds only during the call, and it may be
        // shorter than chunkSize.
        if (!chunk(std::string_view(buf.data(), size_t(n)))) break;
    }
    ::close(fd);
    return ok;
}

bool writeAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
    if (path.empty() || !ensureParent(path)) return false;
    // The temporary file sits beside the target because rename cannot cross file systems. Until
    // that rename, readers of the path see the old content.
    std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(tempCounter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);  // not narrowed by the umask
    // Flushed before the rename, so that the final name does not come to stand for data that has
    // not reached the disk.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close() comes first in the expression so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool write(const std::string& path, std::string_view bytes) {
    if (path.empty() || !ensureParent(path)) return false;
    // Truncates in place, so unlike writeAtomic() a failure midway leaves a shortened file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    return (::close(fd) == 0) && ok;
}

bool append(const std::string& path, std::string_view bytes) {
    if (path.empty() || !ensureParent(path)) return false;
    // O_APPEND moves to the current end at each write, even if another writer has extended the
    // file meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    return (::close(fd) == 0) && ok;
}

std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    // An empty dir yields a relative path: "" and "/b" give "b", while "/a/" and "/b" give "/a/b".
    if (out.empty()) return std::string(name);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

namespace {
// Stops at one character, so the root "/" survives.
std::string_view trimTrailingSlashes(std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    return p;
}
}  // namespace

std::string lastPathComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    if (path == "/") return "/";
    auto pos = path.rfind('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives "". The root returns itself, which
// callers walking upwards must test for to stop.
std::string deletingLastPathComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    auto pos = path.rfind('/');
    if (pos == std::string_view::npos) return "";
    if (pos == 0) return "/";
    return std::string(path.substr(0, pos));
}

std::string pathExtension(std::string_view path) {
    std::string last = lastPathComponent(path);
    auto pos = last.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" gives "", while "a.tar.gz"
    // gives "gz".
    if (pos == std::string::npos || pos == 0) return "";
    return last.substr(pos + 1);
}

std::string deletingPathExtension(std::string_view path) {
    path = trimTrailingSlashes(path);
    std::string ext = pathExtension(path);
    if (ext.empty()) return std::string(path);
    // The extra 1 is the dot: "/x/a.tar.gz" has 11 characters, less 2 and 1 leaves 8, "/x/a.tar".
    return std::string(path.substr(0, path.size() - ext.size() - 1));
}

std::string appendingPathExtension(std::string_view path, std::string_view ext) {
    std::string out(trimTrailingSlashes(path));
    if (ext.empty()) return out;
    return out + "." + std::string(ext);
}

std::string fileUrl(std::string_view path) {
    std::string out = "file://";
    if (path.empty() || path.front() != '/') out += '/';
    return out + crypto::percentEncode(path, "/");
}

}  // namespace platform::files
