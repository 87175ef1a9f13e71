#pragma once
#include <string>

#include "platform/runtime/json.h"

// Requests that pay money or post once (withdrawals, red-packet and reward
// draws, circle invitations and posts) carry a request key: made once per
// attempt and sent again when the same request is retried after its answer
// was lost, so the server serves it once and answers the retry with the
// first answer. A caller that sets "request_key" itself owns its attempts;
// otherwise the ledger here keeps the key of each such request whose answer
// never came (a transport failure) and sends it again with the same request.
// Main thread.
class ZVRequestKeys {
public:
    ZVRequestKeys() = delete;
    static constexpr const char* kField = "request_key";

    // A new key (36 characters).
    static std::string newKey();
    // Whether a request to the URL with these parameters carries a key (the
    // share red packet's draw, operation 2, does; its check does not).
    static bool isKeyed(const std::string& url, const Json& params);
    // The parameters with their key: the caller's own, else the key of the
    // same request still waiting for a retry, else a new one. `pending` is the
    // ledger's entry to settle (empty when the caller owns the key).
    static Json withKey(const std::string& url, Json params, std::string& pending);
    // The request of a ledger entry was answered (a success or a refusal:
    // its key is done), or failed in transport (kept for the retry).
    static void settle(const std::string& pending, bool answered);
    // Forgets every waiting key (tests; a sign-out need not: keys are made
    // per request).
    static void reset();
};
