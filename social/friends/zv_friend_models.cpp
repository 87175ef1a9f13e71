/*
 * Builds an older user profile from a JSON dictionary by walking one table that pairs fields with
 * server keys.
 */
#include "social/friends/zv_friend_models.h"

// The result is never a null pointer: anything but a JSON object gives a profile with its fields
// as constructed.
std::shared_ptr<UserInfoModel> UserInfoModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<UserInfoModel>();
    if (!dic.is_object()) return m;
    const std::pair<Json UserInfoModel::*, const char*> keys[] = {
        {&UserInfoModel::province, "province"},
        {&UserInfoModel::city, "city"},
        {&UserInfoModel::userID, "user_id"},
        {&UserInfoModel::friendsArr, "friend_user_ids"},
        {&UserInfoModel::nick, "nick"},
        {&UserInfoModel::time, "time"},
        {&UserInfoModel::launchActivityArr, "launch_activity"},
        {&UserInfoModel::loveSports, "love_sports"},
        {&UserInfoModel::rank, "rank"},
        {&UserInfoModel::sex, "sex"},
        {&UserInfoModel::phone, "phone"},
        {&UserInfoModel::status, "status"},
        {&UserInfoModel::signature, "signature"},
        {&UserInfoModel::joinActivityArr, "join_activity"},
        {&UserInfoModel::joinActivityNum, "join_activity_num"},
        {&UserInfoModel::friendNum, "friend_num"},
        {&UserInfoModel::launchActivityNum, "launch_activity_num"},
    };
    // Values are copied without conversion, so a "rank" sent as text stays text and one sent as a
    // number stays a number.
    for (const auto& [field, key] : keys)
        if (auto it = dic.find(key); it != dic.end()) (*m).*field = *it;
    return m;
}
