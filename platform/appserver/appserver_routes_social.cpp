// Follows between users and a user's counts (dynamics, follows, fans).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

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
    return ApiReply::ok(
        {{"follow_num", socialCount(core, "SELECT COUNT(*) AS n FROM follows WHERE follower = ?", user)},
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

// A row's place in a follows or fans list (newest first, ties by id), which
// stays true while others follow or leave: "<follow time>:<user id>". A page
// asked after or before such a key neither repeats nor skips a row when
// the list changed since the last page.
std::string listKey(double created, std::int64_t id) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g:%lld", created, static_cast<long long>(id));
    return buf;
}

std::optional<std::pair<double, std::int64_t>> listKeyParse(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
    const std::string time = text.substr(0, colon), id = text.substr(colon + 1);
    if (time.find_first_not_of("0123456789.e+-") != std::string::npos) return std::nullopt;
    if (id.find_first_not_of("0123456789") != std::string::npos || id.size() > 18) return std::nullopt;
    char* endp = nullptr;
    const double t = std::strtod(time.c_str(), &endp);
    if (endp != time.c_str() + time.size() || !std::isfinite(t)) return std::nullopt;
    return std::make_pair(t, static_cast<std::int64_t>(std::stoll(id)));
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
        const bool fans = op == "get_followed";
        const std::string id = fans ? "follower" : "followed", owner = fans ? "followed" : "follower";
        const auto cursor = r.optional("cursor", 64), since = r.optional("since", 64);
        if (cursor && since) throw Refusal{1, "cursor and since go in separate requests"};
        const std::string base = "SELECT " + id + " AS id, created FROM follows WHERE " + owner + " = ?";
        std::vector<Json> rows;
        if (cursor || since) {
            const auto key = listKeyParse(cursor ? *cursor : *since);
            if (!key) throw Refusal{1, "cursor is not a list key"};
            // Older rows: the page right after the key. Newer rows: the
            // nearest ones above it first, turned to the list's order.
            const std::string sql = cursor ? base + " AND (created < ? OR (created = ? AND " + id +
                                                 " > ?)) ORDER BY created DESC, " + id + " LIMIT ?"
                                           : base + " AND (created > ? OR (created = ? AND " + id +
                                                 " < ?)) ORDER BY created, " + id + " DESC LIMIT ?";
            for (const auto& row : core.db.query(sql, {shown, key->first, key->first, key->second, end - begin}))
                rows.push_back(row);
            if (since) std::reverse(rows.begin(), rows.end());
        } else {
            for (const auto& row : core.db.query(base + " ORDER BY created DESC, " + id + " LIMIT ? OFFSET ?",
                                                 {shown, end - begin, begin}))
                rows.push_back(row);
        }
        Json infos = Json::array();
        for (const auto& row : rows) {
            const std::int64_t other = row["id"].get<std::int64_t>();
            // The reader's own row is the reader's to read in full.
            Json u = core.userDict(core.userRow(other), other == user);
            u["sign"] = u["signature"];  // the list rows name the signature so
            u["status"] = socialFollowStatus(core, user, other);
            u["list_key"] = listKey(row["created"].get<double>(), other);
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

bool AppServer::removeFollow(std::int64_t follower, std::int64_t followed) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Json row = core_->db.queryOne("SELECT COUNT(*) AS n FROM follows WHERE follower = ? AND followed = ?",
                                  {follower, followed});
    if (!row.is_object() || row["n"].get<std::int64_t>() == 0) return false;
    return core_->db.exec("DELETE FROM follows WHERE follower = ? AND followed = ?", {follower, followed});
}

bool AppServer::follows(std::int64_t follower, std::int64_t followed) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Json row = core_->db.queryOne("SELECT COUNT(*) AS n FROM follows WHERE follower = ? AND followed = ?",
                                  {follower, followed});
    return row.is_object() && row["n"].get<std::int64_t>() > 0;
}

}  // namespace platform::appserver
