#include "platform/testing/shell_run.h"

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
    r.status = ::pclose(p);
    return r;
}

}  // namespace platform::testing
