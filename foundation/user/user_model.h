#pragma once
#include <memory>
#include <string>

#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"

// The profile of one user of the service. Every field holds the value it was
// filled from, as it came (a number stays the integer or floating-point
// number it was, a text where a number was expected stays text); null means
// absent. Read values with platform::numberValue / stringValue.
//
// One shared instance, shareUserModel(), is the signed-in user's profile in
// memory; its user id is mirrored into the application group's shared
// defaults under "user_id" for the app's extensions.
class UserModel : public platform::Object {
public:
    ZELVO_OBJECT(UserModel)

    static constexpr const char* kAppGroupUserIdKey = "user_id";

    // The signed-in user's profile (made once, never replaced). Mirrors its
    // user id into the shared defaults when it differs from what is there;
    // an empty user id removes the entry.
    static std::shared_ptr<UserModel> shareUserModel();

    // A new profile filled from the server's user dictionary.
    static std::shared_ptr<UserModel> initWithDic(const Json& dic);
    // Overwrites the fields the server's user dictionary carries (absent keys
    // empty them; a missing or empty "nick" becomes the user id's text); the
    // other fields keep their values. On the shared profile the user id is
    // mirrored at once; other users' profiles never touch the shared defaults.
    void customWithDic(const Json& dic);
    // Nick, sex ("女" gives 1, anything else 0), province, city and head image
    // of a QQ profile.
    void qqUserInfoWithDic(const Json& dic);
    // Open id, nick, sex (1 male gives 0, 2 female gives 1; an unknown sex
    // leaves `sex` as it is), province, city, country and head image of a
    // WeChat profile.
    void wxUserInfoWithDic(const Json& dic);

    // Empties every field.
    void clear();
    bool isShared() const;

    Json province;
    Json city;
    Json userID;
    Json friendsArr;
    Json joinActivityArr;
    Json launchActivityArr;
    Json launchActivityNum;
    Json rank;
    Json sex;  // 0 male, 1 female
    Json nick;
    Json status;
    Json time;
    Json joinActivityNum;
    Json friendNum;
    Json loveSports;  // kind names joined by ","
    Json phone;
    Json signature;
    Json outsideRunMileage;
    Json outsideRunCostTime;
    Json groupRunID;
    Json totalRewardNum;
    Json circleUserID;
    Json headImageUrl;  // URL text
    Json qqOpenID;
    Json wxOpenID;
    Json vezuName;
    Json sumDistance;
    Json dayrunCnt;
    Json yinhuaCnt;
    Json marathonCnt;
    Json country;
    Json wxUnionid;
    Json hxFlag;          // positive: reachable by instant messaging
    Json zvOfficeNoresp;  // positive: an official account that takes no messages
    Json totalCash;
    Json medalNum;

private:
    // Writes the user id into the shared defaults when it differs.
    void mirrorUserId() const;
};
