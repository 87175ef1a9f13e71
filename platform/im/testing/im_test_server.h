#pragma once
#include <string>

#include "platform/im/im_client.h"

#include "platform/im/im_server.h"

// One IM server per test binary: started on first use in a temporary
// folder, stopped when the binary ends.
namespace platform::im::testing {

ImServer& sharedImServer();
// A fresh user name on the shared server, registered with `password`.
std::string newImAccount(const std::string& password = "im-pass");
// The options of a client of the shared server keeping its store in `storeRoot`.
ImOptions sharedImServerOptions(const std::string& storeRoot);
// Signs `client` in as `user` and runs the main loop until the server has
// answered or `timeout` seconds have passed; whether it is signed in.
bool signInOnSharedImServer(ImClient& client, const std::string& user, double timeout,
                            const std::string& password = "im-pass");

}  // namespace platform::im::testing
