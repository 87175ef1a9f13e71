#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File helpers over plain paths. Bytes travel as std::string. Failures are
// values (false / nullopt); nothing throws.
namespace platform::files {

struct FileInfo {
    std::uint64_t size = 0;
    double modified = 0;  // seconds since 1970
    double accessed = 0;
    bool isDirectory = false;
    bool isSymlink = false;
};

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// mkdir -p; true when the folder exists afterwards. Folders it makes get
// `mode` (the app's folders are private to its user); existing ones keep
// theirs unless `mode` is not the default, when the last one is set to it.
bool makeDirectories(const std::string& path, unsigned mode = 0700);
// Entry names (not paths) of a folder, sorted; empty when it is not one.
std::vector<std::string> list(const std::string& dir);
// lstat: a symlink is described, not followed.
std::optional<FileInfo> stat(const std::string& path);
// Removes a file or a whole folder tree; true when nothing is left there.
bool remove(const std::string& path);
bool rename(const std::string& from, const std::string& to);
// Copies a file; refuses to replace an existing destination unless asked.
bool copy(const std::string& from, const std::string& to, bool overwrite = false);

std::optional<std::string> read(const std::string& path);
// read() that tells a missing file from one that exists but cannot be read
// (no permission, a folder in its place, an I/O error): only a missing file
// may be made afresh; an unreadable one must never be written over.
struct ReadResult {
    std::optional<std::string> bytes;
    bool missing = false;  // nothing at the path
    int error = 0;         // errno of the failure
    bool unreadable() const { return !bytes && !missing; }
};
ReadResult readFile(const std::string& path);
// Moves a file out of the way under "<path><suffix>", or, when that name is
// taken, "<path><suffix>-2", "-3", ...: an earlier copy is never replaced.
// Gives the new path, or nothing when the file could not be moved.
std::optional<std::string> moveAside(const std::string& path, const std::string& suffix);
// Reads in chunks of `chunkSize` bytes; the callback returns false to stop.
// Returns false when the file cannot be read.
bool readChunks(const std::string& path, std::size_t chunkSize, const std::function<bool(std::string_view)>& chunk);
// Replaces the file through a temporary file and rename: readers see the old
// or the new content, never a mix. Creates missing parent folders.
// The app's files are private to its user: 0600 unless asked otherwise.
bool writeAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0600);
// Truncates and writes in place (a new file gets mode 0600).
bool write(const std::string& path, std::string_view bytes);
bool append(const std::string& path, std::string_view bytes);

// Whether the filesystem holding `path` (or its nearest existing folder) has
// at least `bytes` free for the app: a write that failed there for want of
// room is told as a full disk.
bool hasRoom(const std::string& path, std::uint64_t bytes);

// Path texts, as the platform's path helpers behave.
std::string join(std::string_view dir, std::string_view name);
std::string lastPathComponent(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);  // without the dot
std::string deletingPathExtension(std::string_view path);
std::string appendingPathExtension(std::string_view path, std::string_view ext);
std::string fileUrl(std::string_view path);  // "file:///..."

}  // namespace platform::files
