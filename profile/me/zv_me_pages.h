#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/json_fwd.h"

// The account-merge page of the circle host for the signed-in user A and the
// user B who owns what A was binding. The page reads both accounts' sessions
// from its address, so it is made only over https, every value encoded.
struct ZVMeMergePage {
    enum Outcome { kOpen, kNoSession, kNoSecureHost };
    Outcome outcome = kNoSession;
    std::string url;  // for kOpen
};
ZVMeMergePage ZVMeMergePageFor(const Json& userIdA, const Json& userIdB);

// A page a deep link names: true when it belongs to the app's domains (it
// then opens in the app's web screen); otherwise the system opens it and the
// answer is false.
bool ZVMeLinkOpensInside(const std::string& url);

namespace platform::ui {
class View;
}

// A Me screen's chat entry: `open(true)` at once while chat is signed in;
// otherwise chat signs in first through `signIn`, under a progress box over
// `cover`, and `open` then gets whether it came in (on the main thread).
void ZVMeWithChat(const std::shared_ptr<platform::ui::View>& cover,
                  const std::function<void(std::function<void(bool)>)>& signIn, std::function<void(bool)> open);
