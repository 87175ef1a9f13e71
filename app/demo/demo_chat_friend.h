#pragma once
// The demo's chat friend: a second phone's IM client in this process, signed
// in as a second account of the stand-in server. The chat step makes it and
// leaves it signed in for the call step, which signs it off.
#include <memory>
#include <string>
#include <vector>

#include "platform/im/im_client.h"

namespace app {

struct DemoChatFriend : platform::im::ImChatDelegate, platform::im::ImCallDelegate {
    std::string name;
    std::shared_ptr<platform::im::ImClient> client;
    std::vector<platform::im::ImMessage> received;
    std::vector<platform::im::ImCallSession> calls;  // each status its call went through
    void didReceiveMessage(const platform::im::ImMessage& m) override { received.push_back(m); }
    void callSessionStatusChanged(const platform::im::ImCallSession& s, int,
                                  const std::optional<platform::im::ImError>&) override {
        calls.push_back(s);
    }
    bool heard(int status) const { return !calls.empty() && calls.back().status == status; }
};

// The friend the chat step left signed in; empty before it and after the call step.
std::shared_ptr<DemoChatFriend>& demoChatFriend();

}  // namespace app
