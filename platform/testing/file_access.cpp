/*
 * Changes file mode, ownership and effective ids in an order that leaves each step the rights it
 * needs.
 */
#include "platform/testing/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::testing {

void chownTree(const std::filesystem::path& tree, unsigned uid, unsigned gid) {
    // lchown changes a symbolic link itself, so a link's target outside the tree keeps its owner.
    std::error_code ec;
    (void)::lchown(tree.c_str(), uid, gid);
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        (void)::lchown(it->path().c_str(), uid, gid);
}

ScopedUnreadableFile::ScopedUnreadableFile(const std::filesystem::path& tree, const std::string& file)
    : tree_(tree), file_(file) {
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0) oldMode_ = st.st_mode & 0777;
    ::chmod(file_.c_str(), 0);
    if (::geteuid() == 0) {
        chownTree(tree_, kUnprivilegedId, kUnprivilegedId);
        // The group goes first: without uid 0 the process could no longer switch to it.
        dropped_ = ::setegid(kUnprivilegedId) == 0 && ::seteuid(kUnprivilegedId) == 0;
    }
}

ScopedUnreadableFile::~ScopedUnreadableFile() {
    // Root comes back first, because only root may take the tree back.
    if (dropped_) {
        (void)::seteuid(0);
        (void)::setegid(0);
        chownTree(tree_, 0, 0);
    }
    ::chmod(file_.c_str(), oldMode_);
}

}  // namespace platform::testing
