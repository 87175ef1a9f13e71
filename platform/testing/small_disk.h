#pragma once
// A filesystem of a few hundred KiB for a test that needs the disk to fill:
// a tmpfs mounted on a fresh temporary folder, unmounted and removed with
// the object. Mounting needs the right to mount (root, as the test machines
// run); without it mounted() is false and error() says why.
#include <cstddef>
#include <filesystem>
#include <string>

namespace platform::testing {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes = 512 * 1024);
    // Mounted on `at` (made when missing), where the app writes a kind of
    // file; the folder itself stays once unmounted.
    SmallDisk(std::size_t bytes, std::filesystem::path at);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // The folder the filesystem is mounted on.
    const std::filesystem::path& path() const { return path_; }

    // Takes every free byte with a filler file (writes fail with ENOSPC from
    // then on), or gives them all back.
    bool fill();
    void makeRoom();
    // Bytes still free.
    std::size_t freeBytes() const;

private:
    void mount(std::size_t bytes);
    std::filesystem::path path_;
    bool ownFolder_ = true;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace platform::testing
