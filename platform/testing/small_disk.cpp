/*
 * Mounts a size-limited tmpfs so a test can meet a full disk, and undoes it on destruction. Both
 * constructors settle the folder first and then share mount(); a failure in either step leaves
 * mounted_ false and a reason in error_. The filling and measuring methods check mounted_, so
 * without a mount they leave the disk underneath alone.
 */
#include "platform/testing/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::testing {

namespace {
constexpr const char* kFillerName = ".filler";
}  // namespace

SmallDisk::SmallDisk(std::size_t bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-small-disk-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp writes the chosen name over the X characters, hence the writable, null-terminated
    // copy.
    if (!::mkdtemp(buffer.data())) {
        error_ = std::string("no folder to mount on: ") + std::strerror(errno);
        return;
    }
    path_ = buffer.data();
    mount(bytes);
}

SmallDisk::SmallDisk(std::size_t bytes, std::filesystem::path at) : path_(std::move(at)), ownFolder_(false) {
    std::error_code ec;
    std::filesystem::create_directories(path_, ec);
    if (ec) {
        error_ = "no folder to mount on: " + ec.message();
        return;
    }
    mount(bytes);
}

void SmallDisk::mount(std::size_t bytes) {
    // The default 512 * 1024 gives "size=524288,mode=0700".
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0) {
        error_ = std::string("cannot mount a small filesystem: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // Lazily: a file a test left open does not keep the mount.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    // Runs after the unmount and also when mounting failed; path_ is empty if no folder could be
    // made.
    if (!path_.empty() && ownFolder_) std::filesystem::remove_all(path_, ec);
}

bool SmallDisk::fill() {
    if (!mounted_) return false;
    const std::string filler = (path_ / kFillerName).string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'f');
    bool full = false;
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        // A short write counts as progress; the next one meets the limit.
        if (n > 0) continue;
        // Only ENOSPC proves the disk full; another error returns false.
        full = n < 0 && errno == ENOSPC;
        break;
    }
    ::close(fd);
    return full;
}

void SmallDisk::makeRoom() {
    if (mounted_) ::unlink((path_ / kFillerName).c_str());
}

std::size_t SmallDisk::freeBytes() const {
    struct statvfs s {};
    if (!mounted_ || ::statvfs(path_.c_str(), &s) != 0) return 0;
    // f_bavail counts units of f_frsize: 10 free blocks of 4096 bytes give 40960.
    return static_cast<std::size_t>(s.f_bavail) * s.f_frsize;
}

}  // namespace platform::testing
