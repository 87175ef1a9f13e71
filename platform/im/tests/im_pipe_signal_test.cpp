// Writes to a closed peer inside the scope give EPIPE, and the thread's mask
// comes back as it was, with no SIGPIPE left to be delivered.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/im/im_wire.h"

namespace platform::im {
namespace {

bool pipeSignalBlockedHere() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

bool pipeSignalPendingHere() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// A plain send() (as the library's) into a socket whose peer is closed.
int sendToClosedPeer() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    ::close(pair[1]);
    errno = 0;
    const ssize_t n = ::send(pair[0], "x", 1, 0);
    const int error = n < 0 ? errno : 0;
    ::close(pair[0]);
    return error;
}

TEST(ImPipeSignalScopeTest, AWriteToAClosedPeerGivesEpipeAndLeavesNoSignalBehind) {
    // On a thread of its own whose mask is the default, as the callers' are,
    // with SIGPIPE's default action: a signal that got through ends the run.
    struct sigaction byDefault {
    }, before{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &byDefault, &before), 0);
    int inside = -1;
    bool blockedInside = false, blockedAfter = true, pendingAfter = true;
    std::thread([&] {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        {
            ImPipeSignalScope scope;
            blockedInside = pipeSignalBlockedHere();
            inside = sendToClosedPeer();
        }
        blockedAfter = pipeSignalBlockedHere();
        pendingAfter = pipeSignalPendingHere();
    }).join();
    ::sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(inside, EPIPE);
    EXPECT_TRUE(blockedInside);
    EXPECT_FALSE(blockedAfter);
    EXPECT_FALSE(pendingAfter);
}

TEST(ImPipeSignalScopeTest, AThreadThatBlockedTheSignalItselfKeepsItsPendingOne) {
    bool blockedAfter = false, pendingAfter = false;
    std::thread([&] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        {
            ImPipeSignalScope scope;
            sendToClosedPeer();
        }
        blockedAfter = pipeSignalBlockedHere();
        pendingAfter = pipeSignalPendingHere();
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);  // the thread's own to take
    }).join();
    EXPECT_TRUE(blockedAfter);
    EXPECT_TRUE(pendingAfter);
}

}  // namespace
}  // namespace platform::im
