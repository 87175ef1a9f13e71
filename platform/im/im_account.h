#pragma once
#include <optional>
#include <string>

#include "platform/im/im_types.h"

// Account provisioning on the IM server: the server's administrator signs
// in and runs the standard admin commands (XEP-0133 "add user", and "change
// user password" for an account that exists already). Blocks the calling
// thread (up to `timeoutSeconds`); for the app's server, which makes the
// account when it issues the account's IM password.
namespace platform::im {

struct ImServerAddress {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string domain;
    std::string adminUser;  // an administrator of the server's virtual host
    std::string adminPassword;
};

// Makes the account with the password, or sets the password of the account
// that exists. None on success.
std::optional<ImError> provisionImAccount(const ImServerAddress& server, const std::string& username,
                                          const std::string& password, double timeoutSeconds = 10);
// Removes the account from the service (XEP-0133 "delete user"); its
// connections end. None on success.
std::optional<ImError> deleteImAccount(const ImServerAddress& server, const std::string& username,
                                       double timeoutSeconds = 10);

}  // namespace platform::im
