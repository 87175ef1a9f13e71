/*
 * Fills a user profile from the server's, QQ's or WeChat's dictionary and keeps the signed-in
 * user's id in step with the application group's defaults. Each filler looks its keys up through
 * one tolerant helper, so a missing key becomes null instead of an error. A single process-wide
 * slot holds the signed-in profile, and a profile counts as shared only if it is the object in
 * that slot. The id is mirrored when the shared profile is fetched or refilled from the server,
 * not when a field is assigned.
 */
#include "foundation/user/user_model.h"

#include "platform/runtime/user_defaults.h"

// Maps names to members for access by name, as with value("userID"). The names are those of the
// members and differ from the server's keys, such as "user_id". A new field needs an entry here to
// be reachable by name, and one in clear() to be emptied with the rest.
ZELVO_CLASS(UserModel) {
    return {{
                {"province", &UserModel::province},
                {"city", &UserModel::city},
                {"userID", &UserModel::userID},
                {"friendsArr", &UserModel::friendsArr},
                {"joinActivityArr", &UserModel::joinActivityArr},
                {"launchActivityArr", &UserModel::launchActivityArr},
                {"launchActivityNum", &UserModel::launchActivityNum},
                {"rank", &UserModel::rank},
                {"sex", &UserModel::sex},
                {"nick", &UserModel::nick},
                {"status", &UserModel::status},
                {"time", &UserModel::time},
                {"joinActivityNum", &UserModel::joinActivityNum},
                {"friendNum", &UserModel::friendNum},
                {"loveSports", &UserModel::loveSports},
                {"phone", &UserModel::phone},
                {"signature", &UserModel::signature},
                {"outsideRunMileage", &UserModel::outsideRunMileage},
                {"outsideRunCostTime", &UserModel::outsideRunCostTime},
                {"groupRunID", &UserModel::groupRunID},
                {"totalRewardNum", &UserModel::totalRewardNum},
                {"circleUserID", &UserModel::circleUserID},
                {"headImageUrl", &UserModel::headImageUrl},
                {"qqOpenID", &UserModel::qqOpenID},
                {"wxOpenID", &UserModel::wxOpenID},
                {"vezuName", &UserModel::vezuName},
                {"sumDistance", &UserModel::sumDistance},
                {"dayrunCnt", &UserModel::dayrunCnt},
                {"yinhuaCnt", &UserModel::yinhuaCnt},
                {"marathonCnt", &UserModel::marathonCnt},
                {"country", &UserModel::country},
                {"wxUnionid", &UserModel::wxUnionid},
                {"hxFlag", &UserModel::hxFlag},
                {"zvOfficeNoresp", &UserModel::zvOfficeNoresp},
                {"totalCash", &UserModel::totalCash},
                {"medalNum", &UserModel::medalNum},
            },
            std::nullopt};
}

namespace {

// Gives null both for a missing key and for a value that is not an object, so a malformed reply
// empties the fields instead of failing.
Json valueFor(const Json& dic, const char* key) {
    if (!dic.is_object()) return nullptr;
    auto it = dic.find(key);
    return it == dic.end() ? Json() : *it;
}

// The text form of a value; null stays null.
Json textOf(const Json& v) {
    // Null is passed on before the conversion so that callers can still tell "absent" from an
    // empty text.
    if (v.is_null()) return nullptr;
    return platform::stringValue(v);
}

// A URL from a text: null for anything that is not a usable address text.
Json urlFrom(const Json& v) {
    if (!v.is_string()) return nullptr;
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty() || s.find_first_of(" \t\r\n") != std::string::npos) return nullptr;
    return s;
}

// Returns a reference so that shareUserModel() can fill the slot in place. The slot starts empty
// and isShared() can look at it without creating a profile.
std::shared_ptr<UserModel>& sharedSlot() {
    static std::shared_ptr<UserModel> shared;
    return shared;
}

}  // namespace

std::shared_ptr<UserModel> UserModel::shareUserModel() {
    auto& shared = sharedSlot();
    if (!shared) shared = std::make_shared<UserModel>();
    // Runs on each fetch, not just the first, because direct field writes and clear() do not
    // mirror. An id changed from 1001 to 1002 by assignment is stored here, at the next fetch.
    shared->mirrorUserId();
    return shared;
}

// Compares addresses, not contents, so a friend's profile with the same id is still not the shared
// one. Before the first shareUserModel() call the slot is empty and the answer is false.
bool UserModel::isShared() const {
    const auto& shared = sharedSlot();
    return shared && shared.get() == this;
}

void UserModel::mirrorUserId() const {
    auto& group = platform::UserDefaults::appGroup();
    // The stored value is read first so that the defaults are touched only when something changes:
    // removed if the id is null and an entry exists, written if the entry is missing or different.
    auto stored = group.jsonForKey(kAppGroupUserIdKey);
    if (userID.is_null()) {
        if (stored) group.remove(kAppGroupUserIdKey);
        return;
    }
    if (!stored || *stored != userID) group.setObject(kAppGroupUserIdKey, userID);
}

std::shared_ptr<UserModel> UserModel::initWithDic(const Json& dic) {
    auto model = std::make_shared<UserModel>();
    model->customWithDic(dic);
    return model;
}

void UserModel::customWithDic(const Json& d) {
    province = valueFor(d, "province");
    city = valueFor(d, "city");
    // Must be set before the nick, which falls back to this value, and before the mirroring at the
    // end, which stores it.
    userID = valueFor(d, "user_id");
    friendsArr = valueFor(d, "friend_user_ids");

    nick = textOf(valueFor(d, "nick"));
    // The null test has to come first, since a null holds no string to refer to. With nick "" and
    // user_id 1234 the nick becomes "1234"; if the id is null too, the nick stays null.
    if (nick.is_null() || nick.get_ref<const std::string&>().empty()) nick = textOf(userID);

    time = valueFor(d, "time");
    launchActivityArr = valueFor(d, "launch_activity");
    loveSports = valueFor(d, "love_sports");
    rank = valueFor(d, "rank");
    sex = valueFor(d, "sex");
    phone = valueFor(d, "phone");
    status = valueFor(d, "status");
    signature = valueFor(d, "signature");
    joinActivityArr = valueFor(d, "join_activity");
    joinActivityNum = valueFor(d, "join_activity_num");
    friendNum = valueFor(d, "friend_num");
    launchActivityNum = valueFor(d, "launch_activity_num");
    hxFlag = valueFor(d, "hx_flag");
    zvOfficeNoresp = valueFor(d, "zv_office_noresp");

    // Only the signed-in user's profile reaches the extensions.
    if (isShared()) mirrorUserId();
}

void UserModel::qqUserInfoWithDic(const Json& q) {
    // Taken as it came, without the text conversion and the fallback to the user id that the
    // server's dictionary gets.
    nick = valueFor(q, "nickname");
    Json gender = valueFor(q, "gender");
    // The type is tested before the string is read, so a number or null gender gives 0. Unlike the
    // WeChat case, the old sex is always overwritten.
    sex = (gender.is_string() && gender.get_ref<const std::string&>() == "女") ? 1 : 0;
    province = valueFor(q, "province");
    city = valueFor(q, "city");
    headImageUrl = urlFrom(valueFor(q, "figureurl_qq_2"));
}

void UserModel::wxUserInfoWithDic(const Json& w) {
    wxOpenID = valueFor(w, "openid");
    nick = valueFor(w, "nickname");
    // WeChat: 1 male, 2 female, 0 or absent unknown.
    switch (platform::longLongValue(valueFor(w, "sex"))) {
        // WeChat's codes are one higher than the profile's: 1 becomes 0 and 2 becomes 1. The text
        // "1" works too, because the value is converted to an integer first.
        case 1: sex = 0; break;
        case 2: sex = 1; break;
        // Keeps a sex already known from elsewhere: a profile with 1 that receives 0 or 7 still
        // has 1.
        default: break;
    }
    province = valueFor(w, "province");
    city = valueFor(w, "city");
    country = valueFor(w, "country");
    headImageUrl = urlFrom(valueFor(w, "headimgurl"));
}

// Does not touch the group's defaults, even on the shared profile. The stored id goes away at the
// next shareUserModel() call, which finds a null id.
void UserModel::clear() {
    for (Json* field : {&province,
                        &city,
                        &userID,
                        &friendsArr,
                        &joinActivityArr,
                        &launchActivityArr,
                        &launchActivityNum,
                        &rank,
                        &sex,
                        &nick,
                        &status,
                        &time,
                        &joinActivityNum,
                        &friendNum,
                        &loveSports,
                        &phone,
                        &signature,
                        &outsideRunMileage,
                        &outsideRunCostTime,
                        &groupRunID,
                        &totalRewardNum,
                        &circleUserID,
                        &headImageUrl,
                        &qqOpenID,
                        &wxOpenID,
                        &vezuName,
                        &sumDistance,
                        &dayrunCnt,
                        &yinhuaCnt,
                        &marathonCnt,
                        &country,
                        &wxUnionid,
                        &hxFlag,
                        &zvOfficeNoresp,
                        &totalCash,
                        &medalNum}) {
        *field = nullptr;
    }
}
