/*
 * Runs child programs and gathers their standard output, either to the end through a shell or
 * until a marker has appeared often enough to kill the child.
 */
#include "platform/testing/shell_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace platform::testing {

ShellRun runShell(const std::string& command) {
    ShellRun r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // pclose waits for the command, so the output must be drained first or a full pipe would block
    // both sides.
    r.status = ::pclose(p);
    return r;
}

KilledRun runAndKillAfter(const std::vector<std::string>& argv, const std::string& marker, std::size_t count) {
    KilledRun r;
    if (argv.empty()) return r;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return r;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return r;
    }
    // execv returns only on failure; _exit then skips the exit handlers and stdio buffers copied
    // from the parent.
    if (pid == 0) {
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::array<char, 4096> buf;
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buf.data(), buf.size());
        if (n <= 0) break;
        r.out.append(buf.data(), static_cast<std::size_t>(n));
        r.marks = 0;
        // Recounting the whole output finds a marker split across two reads.
        for (auto at = r.out.find(marker); at != std::string::npos; at = r.out.find(marker, at + 1)) ++r.marks;
        // Reading continues after the kill to collect what the pipe still holds, so marks can
        // exceed count.
        if (!r.killed && r.marks >= count) {
            ::kill(pid, SIGKILL);
            r.killed = true;
        }
    }
    ::close(pipeEnds[0]);
    ::waitpid(pid, &r.status, 0);
    return r;
}

}  // namespace platform::testing
