#pragma once
// One user row of a follow list and the pictures the social screens draw.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/json.h"

namespace platform::gfx {
class Image;
}

// A row of a follow or fans list: the fields as the answer's `infos` entry
// gives them (any may be missing). `status` is the signed-in user's relation
// to this user: 1 follows, 3 follow each other, anything else not followed.
// `listKey` is the row's place in the server's list, from which the next
// pages are asked (absent from servers that page by offset only).
struct ZVFollowModel {
    Json nick, sign, userID, sex, status, listKey;
    static ZVFollowModel initWithDic(const Json& dic);

    std::int64_t userId() const;
    bool followed() const;
    std::string nickText() const;
    std::string signText() const;
};

// The head picture of a user on the API host at a size (80, 120 or 160).
std::string ZVSocialHeadUrl(std::int64_t userId, int size);

// The social screens' pictures: a bundle picture of the name when there is
// one, else drawn here (the head placeholder, the sex icons, the app icon,
// the green button background).
struct ZVSocialArt {
    static std::shared_ptr<platform::gfx::Image> named(const std::string& name);
};
