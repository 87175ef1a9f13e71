// Friends: a two-way relation next to the follows. A user asks another to
// become friends, the other accepts; each side's phone hears of it by a push
// (kept in the push outbox until that user's device takes it). The people a
// user may know are suggested from the address books that hold the user's
// number, the follows either way and the friends of friends.
#include <algorithm>
#include <map>

#include "platform/appserver/app_core.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

constexpr std::int64_t kFriendsSuggested = 20;

bool friendsAre(AppServer::Core& core, std::int64_t a, std::int64_t b) {
    Json row = core.db.queryOne("SELECT COUNT(*) AS n FROM friends WHERE user_id = ? AND friend_id = ?", {a, b});
    return row.is_object() && row["n"].get<std::int64_t>() > 0;
}

bool friendsAsked(AppServer::Core& core, std::int64_t applicant, std::int64_t asked) {
    Json row = core.db.queryOne("SELECT COUNT(*) AS n FROM friend_requests WHERE applicant = ? AND asked = ?",
                                {applicant, asked});
    return row.is_object() && row["n"].get<std::int64_t>() > 0;
}

std::string friendsNick(AppServer::Core& core, std::int64_t user) {
    const std::string nick = publicNick(core.userRow(user));
    return nick.empty() ? std::to_string(user) : nick;
}

// A push as the cloud push service carries it to the user's phone: its
// fields at the top level, the text the phone shows in "description".
void friendsPush(AppServer::Core& core, std::int64_t to, const std::string& type, std::int64_t about,
                 const std::string& text, double now) {
    const Json payload = {{"source", "baidu"}, {"notify_type", type}, {"user_id", about}, {"description", text}};
    core.db.exec("INSERT INTO pushes(user_id, payload, created) VALUES (?, ?, ?)", {to, payload.dump(), now});
}

bool friendsKnownUser(AppServer::Core& core, std::int64_t id) {
    Json row = core.userRow(id);
    return row.is_object() && row["device_user"] == 0;
}

}  // namespace

// The request of `user` to `other`; none is kept between friends, and a
// repeated one is the same request (its push goes once).
void friendsApply(AppServer::Core& core, std::int64_t user, std::int64_t other, double now) {
    if (other == user || !friendsKnownUser(core, other)) throw Refusal{1, "no such user"};
    if (friendsAre(core, user, other)) return;
    core.db.exec("INSERT OR IGNORE INTO friend_requests(applicant, asked, created) VALUES (?, ?, ?)",
                 {user, other, now});
    if (core.db.changes() > 0)
        friendsPush(core, other, "friend_apply", user, friendsNick(core, user) + " 请求添加您为好友", now);
}

// `user` accepts the request `applicant` sent: only a request that waits
// makes friends, so nobody becomes a friend without having asked.
void friendsAccept(AppServer::Core& core, std::int64_t user, std::int64_t applicant, double now) {
    if (applicant == user || core.userRow(applicant).is_null()) throw Refusal{1, "no such user"};
    if (!friendsAsked(core, applicant, user)) {
        if (friendsAre(core, user, applicant)) return;
        throw Refusal{1, "this user has not asked to be your friend"};
    }
    core.db.exec(
        "INSERT OR IGNORE INTO friends(user_id, friend_id, status, created) VALUES (?1, ?2, 1, ?3), "
        "(?2, ?1, 1, ?3)",
        {user, applicant, now});
    core.db.exec("DELETE FROM friend_requests WHERE (applicant = ?1 AND asked = ?2) OR (applicant = ?2 AND asked = ?1)",
                 {user, applicant});
    friendsPush(core, applicant, "friend_verify", user, friendsNick(core, user) + " 通过了您的好友请求", now);
}

namespace {

ApiReply friendsApplyRoute(AppServer::Core& core, const ApiRequest& r) {
    friendsApply(core, r.actingUser(), r.requiredInt("friend_user_id", 1, INT64_MAX), r.now);
    return ApiReply::ok();
}

ApiReply friendsVerifyRoute(AppServer::Core& core, const ApiRequest& r) {
    friendsAccept(core, r.actingUser(), r.requiredInt("friend_user_id", 1, INT64_MAX), r.now);
    return ApiReply::ok();
}

// The signed-in user's friends, the latest first.
ApiReply friendsListRoute(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    Json friends = Json::array();
    for (const auto& row : core.db.query(
             "SELECT friend_id, status FROM friends WHERE user_id = ? ORDER BY created DESC, friend_id", {user}))
        friends.push_back({{"friend_user_id", row["friend_id"]}, {"status", row["status"]}});
    return ApiReply::ok({{"friends", friends}});
}

// People the signed-in user may know and is no friend of: whoever keeps the
// user's number (an SMS invitation to it), follows either way, friends of
// friends; the closer first. A number given must be the user's own.
ApiReply friendsMaybeRoute(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = *r.sessionUser;
    const Json me = core.userRow(user);
    const std::string own = me.is_object() && me["phone"].is_string() ? me["phone"].get<std::string>() : "";
    const auto phone = r.optional("phone", 32);
    if (phone && !phone->empty() && *phone != own) throw Refusal{1, "phone is not the signed-in user's number"};
    std::map<std::int64_t, int> score;
    auto add = [&](const Json& rows, int weight) {
        for (const auto& row : rows) score[row["id"].get<std::int64_t>()] += weight;
    };
    if (!own.empty()) add(core.db.query("SELECT DISTINCT inviter AS id FROM phone_invites WHERE phone = ?", {own}), 8);
    add(core.db.query("SELECT follower AS id FROM follows WHERE followed = ?", {user}), 4);
    add(core.db.query("SELECT followed AS id FROM follows WHERE follower = ?", {user}), 2);
    add(core.db.query("SELECT b.friend_id AS id FROM friends a JOIN friends b ON b.user_id = a.friend_id "
                      "WHERE a.user_id = ?",
                      {user}),
        1);
    std::vector<std::pair<int, std::int64_t>> ranked;
    for (const auto& [id, s] : score)
        if (id != user && !friendsAre(core, user, id) && friendsKnownUser(core, id)) ranked.emplace_back(-s, id);
    std::sort(ranked.begin(), ranked.end());
    Json ids = Json::array();
    for (const auto& [s, id] : ranked) {
        if (static_cast<std::int64_t>(ids.size()) == kFriendsSuggested) break;
        ids.push_back(id);
    }
    return ApiReply::ok({{"user_ids", ids}});
}

}  // namespace

const std::vector<ApiRoute>& friendRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/apply_add_friend", true, &friendsApplyRoute},
        {"/sport/verify_add_friend", true, &friendsVerifyRoute},
        {"/sport/get_friend_list", true, &friendsListRoute},
        {"/sport/get_maybe_friends", true, &friendsMaybeRoute},
    };
    return routes;
}

bool AppServer::addFriendRequest(std::int64_t applicant, std::int64_t asked) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!friendsKnownUser(*core_, applicant)) return false;
    try {
        friendsApply(*core_, applicant, asked, core_->now());
    } catch (const Refusal&) { return false; }
    return true;
}

bool AppServer::acceptFriendRequest(std::int64_t asked, std::int64_t applicant) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!friendsKnownUser(*core_, asked)) return false;
    try {
        friendsAccept(*core_, asked, applicant, core_->now());
    } catch (const Refusal&) { return false; }
    return true;
}

bool AppServer::addFriends(std::int64_t a, std::int64_t b) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (a == b || !friendsKnownUser(*core_, a) || !friendsKnownUser(*core_, b)) return false;
    return core_->db.exec(
        "INSERT OR IGNORE INTO friends(user_id, friend_id, status, created) VALUES (?1, ?2, 1, ?3), "
        "(?2, ?1, 1, ?3)",
        {a, b, core_->now()});
}

bool AppServer::removeFriends(std::int64_t a, std::int64_t b) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->db.exec(
               "DELETE FROM friends WHERE (user_id = ?1 AND friend_id = ?2) OR (user_id = ?2 AND friend_id = ?1)",
               {a, b}) &&
           core_->db.changes() > 0;
}

bool AppServer::areFriends(std::int64_t a, std::int64_t b) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return friendsAre(*core_, a, b) && friendsAre(*core_, b, a);
}

bool AppServer::hasFriendRequest(std::int64_t applicant, std::int64_t asked) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return friendsAsked(*core_, applicant, asked);
}

Json AppServer::takePushes(std::int64_t userId) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Json out = Json::array();
    for (const auto& row : core_->db.query(
             "SELECT push_id, payload FROM pushes WHERE user_id = ? AND delivered = 0 ORDER BY push_id", {userId})) {
        Json payload = platform::parseJson(row["payload"].get<std::string>());
        if (!payload.is_discarded()) out.push_back(std::move(payload));
        core_->db.exec("UPDATE pushes SET delivered = 1 WHERE push_id = ?", {row["push_id"]});
    }
    return out;
}

}  // namespace platform::appserver
