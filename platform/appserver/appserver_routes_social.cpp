// Follows between users and a user's counts (dynamics, follows, fans).
#include "platform/appserver/app_core.h"

namespace platform::appserver {

namespace {

std::int64_t socialCount(AppServer::Core& core, const char* sql, std::int64_t user) {
    Json row = core.db.queryOne(sql, {user});
    return row.is_object() && row["n"].is_number_integer() ? row["n"].get<std::int64_t>() : 0;
}

// Anyone signed in may read anyone's counts; the new fans (followed since the
// user last read their own counts) are the user's own to see.
ApiReply socialUserNum(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.requiredInt("user_id", 1, INT64_MAX);
    if (core.userRow(user).is_null()) throw Refusal{1, "no such user"};
    const bool self = r.sessionUser && *r.sessionUser == user;
    const std::int64_t fresh =
        self ? socialCount(core, "SELECT COUNT(*) AS n FROM follows WHERE followed = ? AND seen = 0", user) : 0;
    if (self) core.db.exec("UPDATE follows SET seen = 1 WHERE followed = ?", {user});
    return ApiReply::ok({{"follow_num", socialCount(core, "SELECT COUNT(*) AS n FROM follows WHERE follower = ?", user)},
                         {"followed_num", socialCount(core, "SELECT COUNT(*) AS n FROM follows WHERE followed = ?", user)},
                         {"new_followed_num", fresh},
                         {"dynamic_num", socialCount(core, "SELECT COUNT(*) AS n FROM dynamics WHERE user_id = ?", user)}});
}

}  // namespace

const std::vector<ApiRoute>& socialRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/get_user_num", true, &socialUserNum},
    };
    return routes;
}

bool AppServer::addFollow(std::int64_t follower, std::int64_t followed) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (follower == followed || core_->userRow(follower).is_null() || core_->userRow(followed).is_null()) return false;
    return core_->db.exec("INSERT OR IGNORE INTO follows(follower, followed, seen, created) VALUES (?, ?, 0, ?)",
                          {follower, followed, core_->now()});
}

}  // namespace platform::appserver
