#pragma once
// The profile types of the older friend model. The friend screens show
// UserModel rows; these two are kept for what stored or answered data still
// carries them.
#include <memory>

#include "platform/runtime/json.h"

// An older user profile: each field as the server's user dictionary gives it
// (null when the key is absent).
struct UserInfoModel {
    Json province, city, userID, friendsArr, nick, time, launchActivityArr, loveSports, rank, sex, phone, status,
        signature, joinActivityArr, joinActivityNum, friendNum, launchActivityNum;
    static std::shared_ptr<UserInfoModel> initWithDic(const Json& dic);
};

// One friend by user id.
struct FriendModel {
    Json friendUserID;
};
