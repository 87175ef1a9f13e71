#pragma once
// The wallet's fixture: the app wired as at launch, the stand-in app server
// on 127.0.0.1 with a user registered by SMS code and signed in (the stored
// account fetched), and deals paid into that user's wallet on the server.
#include <cstdint>

#include "account/session/tests/registered_user_test.h"

namespace wallettest {

class WalletTest : public accounttest::RegisteredUserTest {
protected:
    WalletTest() : RegisteredUserTest("13900000") {}

    // The user's balance of one money type on the server (0 red-packet money, 1 cash), in fen.
    std::int64_t serverBalance(int type) {
        std::int64_t fen = 0;
        for (const Json& d : appServer().rows("wallet_deals"))
            if (d["user_id"] == uid_ && d["type"] == type) fen += d["reward"].get<std::int64_t>();
        return fen;
    }
};

}  // namespace wallettest
