#pragma once
// Runs the `zelvo` executable for a test. Inline, because only binaries that
// run it define zelvoBinary() (and the shared fixtures build in one batch).
#include <sys/wait.h>

#include <string>

#include "platform/testing/build_paths.h"
#include "platform/testing/shell_run.h"

namespace platform::testing {

struct ZelvoRun {
    int code = -1;           // the exit code; -1 when it did not start or did not exit
    bool signalled = false;  // ended by a signal (a shell reports one as 128 + its number)
    std::string out;         // standard output and error
    bool has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

// Runs the executable with `args` as a shell line (quote paths), standard
// error folded into the output. `prefix` stands before the binary (setpriv,
// prlimit, ...).
inline ZelvoRun runZelvo(const std::string& args, const std::string& prefix = "") {
    ZelvoRun r;
    const auto run = runShell(prefix + "'" + zelvoBinary() + "' " + args + " 2>&1");
    if (run.status == -1) return r;
    r.out = run.out;
    r.signalled = WIFSIGNALED(run.status) || (WIFEXITED(run.status) && WEXITSTATUS(run.status) > 128);
    r.code = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    return r;
}

}  // namespace platform::testing
