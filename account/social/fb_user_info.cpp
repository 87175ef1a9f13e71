#include "account/social/fb_user_info.h"

namespace {
std::string textOf(const Json& dic, const char* key) {
    if (!dic.is_object()) return {};
    auto it = dic.find(key);
    if (it == dic.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return {};
}
}  // namespace

FBUserInfo FBUserInfo::fromJson(const Json& dic) { return {textOf(dic, "id"), textOf(dic, "name"), textOf(dic, "email")}; }
