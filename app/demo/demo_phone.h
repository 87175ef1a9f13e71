#pragma once
// Other people's phones in the demo, and the operators' side of the stand-in:
// both talk to the app's server over HTTP from outside, so the demo walks the
// same road against a server it started and against a `zelvo serve` of
// another process.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json.h"

namespace platform::im {
class ImClient;
}

namespace app {

struct DemoContext;

// Another person's phone: an account of the app's server used through the
// public routes, as that person's own app uses them.
struct DemoPhone {
    std::string phone;
    std::string nick;
    std::int64_t userId = 0;
    std::string session;     // the sign-in's session token
    std::string imPassword;  // the chat password the profile hands out

    std::string imName() const { return std::to_string(userId); }
    // A signed form post with the session; the answer, none with `error`
    // when the server refuses or does not answer.
    std::optional<Json> post(const std::string& path, Json fields, std::string* error = nullptr) const;
    bool follow(std::int64_t user, std::string* error = nullptr) const;
    bool askFriend(std::int64_t user, std::string* error = nullptr) const;
    bool acceptFriend(std::int64_t user, std::string* error = nullptr) const;
};

// The person's phone signed in to the account of `phone`: registered with
// the code the server texts (read where the server leaves it) and named
// `nick` on the first run, signed in with the demo's password later. None
// with `error` when it cannot be had.
std::optional<DemoPhone> demoPhoneSignsIn(DemoContext& ctx, const std::string& phone, const std::string& nick,
                                          std::string& error);

// The demo's other people, each on a phone of their own with a number of
// their own: 林小雨 and 周航 (the chat home's and the friends' steps) and
// 跑友小林 (the chat and the call). Signed in once a run and kept; none with
// `error` for another nick or when the phone cannot sign in.
const DemoPhone* demoPeer(DemoContext& ctx, const std::string& nick, std::string& error);

// One of the demo's other people on chat as well: an IM client of that
// phone's own (its store in the device's library) signed in to the same IM
// server with the password the profile hands out, and the person's IM
// name in `name`. Null, with the reason written to the demo's output, when
// the phone cannot sign in.
std::shared_ptr<platform::im::ImClient> demoPeerOnChat(DemoContext& ctx, const std::string& nick, std::string& name);

// One operation of the stand-in's set-up route (see AppServer::standinSetup),
// with the secret the server keeps in its data folder; the answer, none when
// the server is no stand-in of this machine or refuses.
std::optional<Json> demoStandIn(DemoContext& ctx, const std::string& op, const Json& args = Json::object());

}  // namespace app
