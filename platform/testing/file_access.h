#pragma once
#include <filesystem>
#include <string>

namespace platform::testing {

// Makes a file that exists but cannot be read, the way a phone's file can be
// for a moment (locked, its permission changed). Root reads every file, so
// when the tests run as root the scope drops to an unprivileged user that
// owns the tree and is denied by the file's own mode; otherwise the mode
// alone does it. Everything is given back when the scope ends.
class ScopedUnreadableFile {
public:
    ScopedUnreadableFile(const std::filesystem::path& tree, const std::string& file);
    ~ScopedUnreadableFile();
    ScopedUnreadableFile(const ScopedUnreadableFile&) = delete;
    ScopedUnreadableFile& operator=(const ScopedUnreadableFile&) = delete;

private:
    std::filesystem::path tree_;
    std::string file_;
    unsigned oldMode_ = 0600;
    bool dropped_ = false;
};

// The uid and gid an unprivileged run uses ("nobody").
constexpr unsigned kUnprivilegedId = 65534;
// Gives the tree to `uid` (recursively); used to hand a device folder to the
// unprivileged user and back.
void chownTree(const std::filesystem::path& tree, unsigned uid, unsigned gid);

}  // namespace platform::testing
