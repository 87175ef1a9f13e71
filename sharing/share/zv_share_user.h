#pragma once
#include <cstdint>

// The signed-in user's id as the sharing screens send it (the shared
// profile's "userID", a number or a decimal text); 0 when there is none.
std::int64_t ZVSharingUserId();
