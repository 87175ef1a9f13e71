/*
 * Keeps one IM server for the whole process and offers helpers to register accounts, build client
 * options and sign a client in. The first use of sharedImServer() creates and starts the server;
 * newImAccount() and sharedImServerOptions() call it, so either of them can be that first use. A
 * failed start or registration throws.
 */
#include "platform/im/testing/im_test_server.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/im/im_account.h"
#include "platform/runtime/run_loop.h"

namespace platform::im::testing {

namespace {

struct ImSharedServer {
    std::filesystem::path dir;
    std::unique_ptr<ImServer> server;
    ~ImSharedServer() {
        // The server is stopped before its data folder is removed. The error_code form of
        // remove_all() reports a file system error without throwing, as a destructor needs.
        if (server) server->stop();
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

ImServer& sharedImServer() {
    static ImSharedServer shared;
    if (!shared.server) {
        // The process id keeps test binaries running side by side apart; a folder left under a
        // reused id is cleared first.
        shared.dir = std::filesystem::temp_directory_path() / ("zelvo-im-" + std::to_string(::getpid()));
        std::filesystem::remove_all(shared.dir);
        ImServerOptions options;
        options.dataDir = shared.dir.string();
        shared.server = std::make_unique<ImServer>(options);
        std::string error;
        if (!shared.server->start(error)) throw std::runtime_error("the test IM server did not start: " + error);
    }
    return *shared.server;
}

std::string newImAccount(const std::string& password) {
    static std::atomic<int> counter{0};
    ImServer& server = sharedImServer();
    // Process 812 names its second account t812x2.
    const std::string name = "t" + std::to_string(::getpid()) + "x" + std::to_string(++counter);
    auto error = provisionImAccount(
        {server.host(), server.port(), server.domain(), server.adminUser(), server.adminPassword()}, name, password);
    if (error) throw std::runtime_error("cannot register " + name + ": " + error->description);
    return name;
}

ImOptions sharedImServerOptions(const std::string& storeRoot) {
    ImServer& server = sharedImServer();
    ImOptions o;
    o.host = server.host();
    o.port = server.port();
    o.domain = server.domain();
    o.storeRoot = storeRoot;
    return o;
}

bool signInOnSharedImServer(ImClient& client, const std::string& user, double timeout, const std::string& password) {
    bool done = false, in = false;
    client.asyncLogin(user, password, [&](auto info, auto error) {
        in = info && !error;
        done = true;
    });
    // A timeout leaves `in` false, like a refusal.
    RunLoop::main().runUntil([&] { return done; }, timeout);
    return in;
}

}  // namespace platform::im::testing
