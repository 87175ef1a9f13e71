#pragma once
// Every test binary (and benchmark that runs the device) keeps the device
// keys it makes in a folder of its own, never in the running user's key
// store: ZELVO_KEY_STORE names a fresh temporary folder for the process and
// its children, removed when the process ends. Included only by the
// generated build-paths source of each binary.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform::testing {

class TestKeyStore {
public:
    TestKeyStore() {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "zelvo-keys-XXXXXX").string();
        if (ec) tmpl = "/tmp/zelvo-keys-XXXXXX";
        if (::mkdtemp(tmpl.data())) {
            folder_ = tmpl;
            owner_ = ::getpid();
        } else {
            // Still never the real key store: a folder that cannot be made
            // makes every key write fail.
            tmpl = "/nonexistent/zelvo-keys";
        }
        ::setenv("ZELVO_KEY_STORE", tmpl.c_str(), 1);
    }
    ~TestKeyStore() {
        if (folder_.empty() || ::getpid() != owner_) return;  // a forked child leaves it to its parent
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    TestKeyStore(const TestKeyStore&) = delete;
    TestKeyStore& operator=(const TestKeyStore&) = delete;

private:
    std::string folder_;
    pid_t owner_ = 0;
};

// One per process, made before main.
inline TestKeyStore testKeyStore;

}  // namespace platform::testing
