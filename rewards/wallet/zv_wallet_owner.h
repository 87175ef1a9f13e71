#pragma once
#include <cstdint>
#include <optional>

// Whose wallet the app may show: the stored account's user while that user
// is signed in. After a sign-out the stored profile may linger, but it is
// nobody's wallet any more.
class ZVWalletOwner {
public:
    ZVWalletOwner() = delete;
    static std::optional<std::int64_t> signedInUser();
};
