#pragma once
#include <string>

#include "platform/im/im_types.h"

// Account creation on the IM server by in-band registration (XEP-0077),
// which the server accepts from loopback only. Blocks the calling thread
// (up to `timeoutSeconds`); for the app's server, which makes the account
// when it issues the account's IM password.
namespace platform::im {

struct ImServerAddress {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string domain;
};

// None on success; Conflict when the user exists already.
std::optional<ImError> registerImAccount(const ImServerAddress& server, const std::string& username,
                                         const std::string& password, double timeoutSeconds = 10);

}  // namespace platform::im
