#pragma once
#include <string>

#include "platform/runtime/json.h"

// The Facebook graph profile: "id" as userId, "name", "email".
struct FBUserInfo {
    std::string userId;
    std::string name;
    std::string email;

    // Missing or non-text fields stay empty.
    static FBUserInfo fromJson(const Json& dic);
};
