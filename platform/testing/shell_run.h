#pragma once
// Runs a shell command for a test and collects what it printed.
#include <string>

namespace platform::testing {

struct ShellRun {
    int status = -1;  // the raw wait status; -1 when the command could not start
    std::string out;  // standard output (callers add 2>&1 for errors)
};

ShellRun runShell(const std::string& command);

}  // namespace platform::testing
