#pragma once
// Runs a shell command for a test and collects what it printed.
#include <cstddef>
#include <string>
#include <vector>

namespace platform::testing {

struct ShellRun {
    int status = -1;  // the raw wait status; -1 when the command could not start
    std::string out;  // standard output (callers add 2>&1 for errors)
};

ShellRun runShell(const std::string& command);

struct KilledRun {
    int status = -1;        // the raw wait status; -1 when the program could not start
    std::string out;        // standard output
    std::size_t marks = 0;  // how often the marker stood in it
    bool killed = false;    // SIGKILL was sent
};

// Runs the program argv[0] with those arguments, reading its standard output
// (standard error is left alone), and kills it with SIGKILL as soon as the
// output holds the marker `count` times: a process that dies mid-work.
KilledRun runAndKillAfter(const std::vector<std::string>& argv, const std::string& marker, std::size_t count);

}  // namespace platform::testing
