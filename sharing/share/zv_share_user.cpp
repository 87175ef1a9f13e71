/*
 * Reads the shared profile's JSON user id as a 64-bit integer, whether it arrived as a number or
 * as text.
 */
#include "sharing/share/zv_share_user.h"

#include <charconv>
#include <string>

#include "foundation/user/user_model.h"

std::int64_t ZVSharingUserId() {
    const Json& id = UserModel::shareUserModel()->userID;
    if (id.is_number_integer()) return id.get<std::int64_t>();
    if (id.is_number()) return static_cast<std::int64_t>(id.get<double>());
    if (id.is_string()) {
        const std::string text = id.get<std::string>();
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must parse: "12a" stops at the a and gives 0.
        if (ec == std::errc() && end == text.data() + text.size()) return value;
    }
    return 0;
}
