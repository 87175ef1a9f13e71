#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the device keeps of one user outside that user's own files, in the
// standard user defaults, and how a change of user treats it. Class
// operations only; main thread.
//
// Kept aside per user: the body height and weight ("person_height",
// "person_weight", which the sport formulas read) go under
// "person_height.<uid>" / "person_weight.<uid>" at the user's sign-out and
// come back at that user's next sign-in, so the next account's calories
// never use the last one's weight. Dropped at sign-out: the marks of the
// user's own moment (the group run joined, the circle being invited to, the
// unread-messages badge, the binding screen seen).
class ZVUserOwned {
public:
    ZVUserOwned() = delete;

    static const std::vector<std::string>& keptAsideKeys();
    static const std::vector<std::string>& droppedKeys();
    static std::string keptAsideKey(const std::string& key, std::int64_t userId);

    // At the sign-out of `userId` (none when not positive: only dropped).
    static void putAside(std::int64_t userId);
    // At the sign-in of `userId`: its kept-aside values, or none of the
    // last user's. `sameUser`: the user was signed in already, nothing moves.
    static void takeBack(std::int64_t userId, bool sameUser);
};
