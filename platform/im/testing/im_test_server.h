#pragma once
#include <string>

#include "platform/im/im_server.h"

// One IM server per test binary: started on first use in a temporary
// folder, stopped when the binary ends.
namespace platform::im::testing {

ImServer& sharedImServer();
// A fresh user name on the shared server, registered with `password`.
std::string newImAccount(const std::string& password = "im-pass");

}  // namespace platform::im::testing
