// The IM server's start on a busy machine: a port another program holds is
// never taken for the server's own.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "platform/im/im_account.h"
#include "platform/im/im_server.h"

namespace platform::im {
namespace {

// Another program listening on a loopback port.
struct ForeignListener {
    int fd = -1;
    // Stays 0 when bind, listen or getsockname fails, so the tests check it with ASSERT_GT before
    // they rely on the port being held.
    int port = 0;
    ForeignListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // addr carries no port, so bind gets port 0 and the kernel picks a free one; getsockname
        // then reads back which one it was.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 8) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    // The port is held for the object's lifetime, which in the loops below is one pass.
    ~ForeignListener() { ::close(fd); }
};

class ImServerStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side out of each other's
        // data; what an earlier process with the same id left behind is removed first.
        dir = std::filesystem::temp_directory_path() / ("zelvo-im-start-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // A result that tests false counts as success. The call uses the administrator name and
    // password of this very server object, so another program on that port could not satisfy it.
    bool adminWorks(const ImServer& server) {
        return !provisionImAccount(
            {server.host(), server.port(), server.domain(), server.adminUser(), server.adminPassword()}, "someone",
            "im-pass");
    }
    std::filesystem::path dir;
};

TEST_F(ImServerStartTest, APortAskedForThatAnotherProgramHoldsFailsTheStartAndSaysSo) {
    // Each pass sets just one of the two ports to the held one and leaves the other at its
    // default, so the failure can be laid to that port.
    for (const bool clientPort : {true, false}) {
        SCOPED_TRACE(clientPort ? "client port" : "file-share port");
        ForeignListener other;
        ASSERT_GT(other.port, 0);
        ImServerOptions options;
        options.dataDir = dir.string();
        (clientPort ? options.port : options.httpPort) = other.port;
        ImServer server(options);
        std::string error;
        EXPECT_FALSE(server.start(error));
        EXPECT_NE(error.find(std::to_string(other.port)), std::string::npos) << error;
        EXPECT_FALSE(server.isRunning());
    }
}

TEST_F(ImServerStartTest, AListenerOnTheSamePortOfTheV6LoopbackLeavesItToTheServer) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    const int port = ImServer::freeLoopbackPort();
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        // GTEST_SKIP returns from the test at once, so the socket has to be closed before it.
        if (fd >= 0) ::close(fd);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ImServerOptions options;
    options.dataDir = dir.string();
    options.port = port;
    ImServer server(options);
    std::string error;
    EXPECT_TRUE(server.start(error)) << error;
    EXPECT_TRUE(adminWorks(server));
    server.stop();
    ::close(fd);
}

TEST_F(ImServerStartTest, APortItPickedThatAnotherProgramTookMeanwhileIsPickedAgain) {
    // The free port of the moment is taken by someone else before prosody binds it.
    for (const bool clientPort : {true, false}) {
        SCOPED_TRACE(clientPort ? "client port" : "file-share port");
        ForeignListener other;
        ASSERT_GT(other.port, 0);
        int picks = 0;
        ImServerOptions options;
        options.dataDir = dir.string();
        options.pickPort = [&] {
            // With clientPort true, pick 1 gives the held port and pick 2 a free one. With
            // clientPort false, pick 1 is free, pick 2 is held, and from pick 3 on the limit of 2
            // makes every pick free, so a retry can succeed. This counts on the client port being
            // picked first.
            ++picks;
            return (picks == 1) == clientPort && picks <= 2 ? other.port : ImServer::freeLoopbackPort();
        };
        ImServer server(options);
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        // The first attempt fails inside start, so its text must be gone once the second one
        // succeeds.
        EXPECT_EQ(error, "") << "no word of the first attempt is left for a caller that reads it";
        EXPECT_NE(server.port(), other.port);
        EXPECT_NE(server.httpPort(), other.port);
        EXPECT_TRUE(adminWorks(server)) << "the administrator signs in to this server, not to the other program";
        server.stop();
    }
}

}  // namespace
}  // namespace platform::im
