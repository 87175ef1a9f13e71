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

// 1 the user follows the other, 3 both follow each other, 2 only the other
// follows the user, 0 neither.
std::int64_t socialFollowStatus(AppServer::Core& core, std::int64_t user, std::int64_t other) {
    Json ab = core.db.queryOne("SELECT COUNT(*) AS n FROM follows WHERE follower = ? AND followed = ?", {user, other});
    Json ba = core.db.queryOne("SELECT COUNT(*) AS n FROM follows WHERE follower = ? AND followed = ?", {other, user});
    const bool there = ab["n"].get<std::int64_t>() > 0, back = ba["n"].get<std::int64_t>() > 0;
    return there && back ? 3 : there ? 1 : back ? 2 : 0;
}

// One road for the follows: a check, a follow and its end for the signed-in
// user, and the pages of anyone's follows and fans.
ApiReply socialUserFollow(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::string op = r.required("oper_type", 32);
    if (op == "check_follow" || op == "add_follow" || op == "cancel_follow") {
        const std::int64_t other = r.requiredInt("follow_user_id", 1, INT64_MAX);
        if (core.userRow(other).is_null()) throw Refusal{1, "no such user"};
        if (op == "add_follow") {
            if (other == user) throw Refusal{1, "a user cannot follow themselves"};
            core.db.exec("INSERT OR IGNORE INTO follows(follower, followed, seen, created) VALUES (?, ?, 0, ?)",
                         {user, other, core.now()});
        } else if (op == "cancel_follow") {
            core.db.exec("DELETE FROM follows WHERE follower = ? AND followed = ?", {user, other});
        }
        return ApiReply::ok({{"status", socialFollowStatus(core, user, other)}});
    }
    if (op == "get_follow" || op == "get_followed") {
        const std::int64_t shown = r.optionalInt("got_user_id", 1, INT64_MAX).value_or(user);
        const std::int64_t begin = r.optionalInt("begin_cnt", 0, 1000000).value_or(0);
        const std::int64_t end = r.optionalInt("end_cnt", 0, 1000000).value_or(begin + 20);
        if (end < begin || end - begin > 200) throw Refusal{1, "a page holds at most 200 rows"};
        const char* sql = op == "get_follow"
                              ? "SELECT followed AS id FROM follows WHERE follower = ? ORDER BY created DESC, followed LIMIT ? OFFSET ?"
                              : "SELECT follower AS id FROM follows WHERE followed = ? ORDER BY created DESC, follower LIMIT ? OFFSET ?";
        Json infos = Json::array();
        for (const auto& row : core.db.query(sql, {shown, end - begin, begin})) {
            const std::int64_t id = row["id"].get<std::int64_t>();
            // The reader's own row is the reader's to read in full.
            Json u = core.userDict(core.userRow(id), id == user);
            u["sign"] = u["signature"];  // the list rows name the signature so
            u["status"] = socialFollowStatus(core, user, id);
            infos.push_back(std::move(u));
        }
        return ApiReply::ok({{"infos", infos}});
    }
    throw Refusal{1, "unknown oper_type"};
}

}  // namespace

const std::vector<ApiRoute>& socialRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/get_user_num", true, &socialUserNum},
        {"/sport/user_follow", true, &socialUserFollow},
    };
    return routes;
}

bool AppServer::addFollow(std::int64_t follower, std::int64_t followed) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (follower == followed || core_->userRow(follower).is_null() || core_->userRow(followed).is_null()) return false;
    return core_->db.exec("INSERT OR IGNORE INTO follows(follower, followed, seen, created) VALUES (?, ?, 0, ?)",
                          {follower, followed, core_->now()});
}

bool AppServer::follows(std::int64_t follower, std::int64_t followed) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Json row = core_->db.queryOne("SELECT COUNT(*) AS n FROM follows WHERE follower = ? AND followed = ?",
                                  {follower, followed});
    return row.is_object() && row["n"].get<std::int64_t>() > 0;
}

}  // namespace platform::appserver
