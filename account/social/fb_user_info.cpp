/*
 * Turns a graph answer into a profile; a field without a usable value becomes an empty string.
 */
#include "account/social/fb_user_info.h"
#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

FBUserInfo FBUserInfo::fromJson(const Json& dic) {
    return {answer::textOrNumber(dic, "id").value_or(""), answer::textOrNumber(dic, "name").value_or(""),
            answer::textOrNumber(dic, "email").value_or("")};
}
