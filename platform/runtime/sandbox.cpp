/*
 * Keeps a device's files under one root folder and locates the read-only resources. setRoot()
 * stores the cleaned root and creates the folders; the path methods only join strings onto it, so
 * call it before using their results. The bundle folder does not depend on the root: an explicit
 * path wins over the search from the running binary.
 */
#include "platform/runtime/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/runtime/files.h"
#include "platform/runtime/source_tree.h"

namespace platform {

namespace {
// Leaves an empty path empty, since a slash alone would name the filesystem root.
std::string sandboxWithSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}
}  // namespace

Sandbox& Sandbox::shared() {
    static Sandbox s;
    return s;
}

// Makes the root absolute so that a later change of working directory does not move it:
// "/data/x/../dev/" becomes "/data/dev".
bool Sandbox::setRoot(const std::string& root) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(root, ec);
    std::string r = ec ? root : p.lexically_normal().string();
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    root_ = r;
    // Folders made by an earlier version may be open to others: close them too.
    bool ok = files::makeDirectories(root_) && ::chmod(root_.c_str(), 0700) == 0;
    // The earlier result comes last in the && chain, so each folder is attempted even after
    // another has failed.
    for (const auto& dir :
         {documentsPath(), libraryPath(), cachesPath(), appDataPath(), preferencesPath(), tmpPath(), keychainPath()})
        ok = files::makeDirectories(dir) && ::chmod(dir.c_str(), 0700) == 0 && ok;
    return ok;
}

std::string Sandbox::homePath() const { return root_; }
std::string Sandbox::documentsPath() const { return root_ + "/Documents/"; }
std::string Sandbox::libraryPath() const { return root_ + "/Library/"; }
std::string Sandbox::cachesPath() const { return root_ + "/Library/Caches/"; }
std::string Sandbox::appDataPath() const { return root_ + "/Library/appdata/"; }
std::string Sandbox::preferencesPath() const { return root_ + "/Library/Preferences/"; }
std::string Sandbox::keychainPath() const { return root_ + "/Library/Keychain/"; }
std::string Sandbox::tmpPath() const { return root_ + "/tmp/"; }
std::string Sandbox::deviceKeysPath() const { return root_ + "/DeviceKeys/"; }

std::string Sandbox::bundlePath() const { return bundle_.empty() ? bundleSearchPath() : bundle_; }

void Sandbox::setBundlePath(const std::string& path) { bundle_ = path.empty() ? path : sandboxWithSlash(path); }

std::string Sandbox::bundleSearchPath() {
    // Searched once per process. For a binary in /opt/a/b the folders tried are
    // /opt/a/b/resources, /opt/a/resources and /opt/resources.
    static const std::string found = [] {
        char buf[PATH_MAX];
        // readlink() does not terminate its result, hence the byte kept free for the zero.
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) {
            buf[n] = '\0';
            std::filesystem::path dir = std::filesystem::path(buf).parent_path();
            for (int up = 0; up < 3 && !dir.empty(); ++up) {
                auto candidate = dir / "resources";
                if (files::exists((candidate / "Info.json").string())) return sandboxWithSlash(candidate.string());
                dir = dir.parent_path();
            }
        }
        return sandboxWithSlash(std::string(buildSourceDir()) + "/resources");
    }();
    return found;
}

}  // namespace platform
