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
// mkdir -p; true when the folder exists afterwards.
bool makeDirectories(const std::string& path, unsigned mode = 0755);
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
// Reads in chunks of `chunkSize` bytes; the callback returns false to stop.
// Returns false when the file cannot be read.
bool readChunks(const std::string& path, std::size_t chunkSize,
                const std::function<bool(std::string_view)>& chunk);
// Replaces the file through a temporary file and rename: readers see the old
// or the new content, never a mix. Creates missing parent folders.
bool writeAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// Truncates and writes in place.
bool write(const std::string& path, std::string_view bytes);
bool append(const std::string& path, std::string_view bytes);

// Path texts, as the platform's path helpers behave.
std::string join(std::string_view dir, std::string_view name);
std::string lastPathComponent(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);  // without the dot
std::string deletingPathExtension(std::string_view path);
std::string appendingPathExtension(std::string_view path, std::string_view ext);
std::string fileUrl(std::string_view path);  // "file:///..."

}  // namespace platform::files
