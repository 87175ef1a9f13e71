// Invitations: which numbers of an address book belong to users, SMS
// invitations with their short links, a circle's
// candidates (the user's follows and fans) and invitations into a circle,
// and the user search by id, phone number or nick.
#include <algorithm>
#include <set>

#include "platform/appserver/app_core.h"
#include "platform/appserver/appserver_request_keys.h"

namespace platform::appserver {

namespace {

// Answers invitation and user-search requests from the database, with Refusal thrown for an
// unacceptable parameter before anything is written. The candidate list is built from follows, and
// each entry is completed by inviteCandidate with the nick, the follow state and the circle
// membership. The handlers work on the core without locking it, whereas the two AppServer methods
// at the end take the core's mutex themselves. That mutex is not recursive, so those methods must
// not be called by code already holding it.
constexpr std::size_t kInviteMaxPhones = 500;

// Splits at commas and drops empty parts, so "a,,b," gives a and b. Nothing is trimmed: a space
// beside a comma stays in the part.
std::vector<std::string> inviteSplit(const std::string& text) {
    std::vector<std::string> out;
    std::string part;
    // The added comma closes the last part, which would otherwise be lost when the text does not
    // end in one.
    for (char c : text + ",") {
        if (c != ',') {
            part += c;
            continue;
        }
        if (!part.empty()) out.push_back(part);
        part.clear();
    }
    return out;
}

// The registered numbers among those asked, each with its user.
ApiReply inviteBatchPhones(AppServer::Core& core, const ApiRequest& r) {
    const auto phones = inviteSplit(r.required("phones", 16 * 1024));
    // Counted before duplicates are removed, so the limit bounds the list as sent.
    if (phones.size() > kInviteMaxPhones) throw Refusal{1, "at most 500 numbers at once"};
    Json infos = Json::array();
    std::set<std::string> seen;
    for (const auto& phone : phones) {
        // A number sent twice is looked up and answered once, at its first place in the list.
        if (!seen.insert(phone).second) continue;
        // The number is compared as text, so it must be written as it was registered. One that
        // matches no such user is left out of the answer.
        Json row = core.db.queryOne("SELECT id FROM users WHERE phone = ? AND device_user = 0", {phone});
        if (row.is_object()) infos.push_back({{"phone", phone}, {"user_id", row["id"]}});
    }
    return ApiReply::ok({{"infos", infos}});
}

// An SMS invitation from the signed-in user: kept, answered with the short
// link the text carries. A circle invitation names its circle.
ApiReply inviteSms(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t type = r.requiredInt("invited_type", 1, 2);
    // Checked for its range only; the value is not kept.
    r.optionalInt("invited_source", 0, 100);
    std::string phone = r.required("invited_phone", 32);
    // One leading plus is set aside for the check alone. "+12345" passes with five digits, and the
    // row keeps the number with its plus.
    const std::string digits = !phone.empty() && phone[0] == '+' ? phone.substr(1) : phone;
    if (digits.size() < 5 || !isDigits(digits)) throw Refusal{1, "invited_phone must be a telephone number"};
    std::optional<std::string> circle = r.optional("invited_circle_id", 64);
    if (type == 2 && (!circle || circle->empty())) throw Refusal{1, "a circle invitation names its circle"};
    // A circle id sent along with type 1 is dropped, so such rows hold NULL in circle_id.
    if (type == 1) circle.reset();
    // The same slug goes into the row and into the link, which is what ties an opened link to its
    // invitation.
    const std::string slug = AppServer::Core::randomToken().substr(0, 12);
    core.db.exec(
        "INSERT INTO phone_invites(inviter, phone, invited_type, circle_id, slug, created) VALUES (?, ?, ?, ?, ?, ?)",
        {user, phone, type, circle ? Json(*circle) : Json(), slug, r.now});
    return ApiReply::ok({{"short_url", core.baseUrl() + "/i/" + slug}});
}

// Codes how two users follow each other: 0 not at all, 1 user follows other, 2 other follows user,
// 3 both. Swapping the arguments swaps 1 and 2.
std::int64_t inviteFollowStatus(AppServer::Core& core, std::int64_t user, std::int64_t other) {
    Json ab = core.db.queryOne("SELECT COUNT(*) AS n FROM follows WHERE follower = ? AND followed = ?", {user, other});
    Json ba = core.db.queryOne("SELECT COUNT(*) AS n FROM follows WHERE follower = ? AND followed = ?", {other, user});
    const bool there = ab["n"].get<std::int64_t>() > 0, back = ba["n"].get<std::int64_t>() > 0;
    return there && back ? 3 : there ? 1 : back ? 2 : 0;
}

// Describes one candidate as seen by the user: follow_status is relative to user, incircle to the
// circle asked about. It runs several queries per person, so callers use it only for rows they
// will return.
Json inviteCandidate(AppServer::Core& core, std::int64_t user, std::int64_t other, const std::string& circle) {
    Json row = core.userRow(other);
    Json member = core.db.queryOne("SELECT COUNT(*) AS n FROM circle_members WHERE circle_id = ? AND user_id = ?",
                                   {circle, other});
    return {{"user_id", other},
            {"nick", publicNick(row)},
            {"follow_status", inviteFollowStatus(core, user, other)},
            {"incircle", member["n"].get<std::int64_t>() > 0 ? 1 : 0}};
}

// The people the user may invite into a circle: whom the user follows and
// who follows the user, by id; a page from begin_cnt, or the search of one
// by id or nick.
ApiReply inviteFriendCircle(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::string circle = r.required("circle_id", 64);
    const std::string op = r.required("oper_type", 16);
    // UNION removes duplicates, so someone who follows the user and is followed back appears once.
    // The order by id keeps page positions steady between requests while the follows do not
    // change.
    const auto candidates = core.db.query(
        "SELECT followed AS id FROM follows WHERE follower = ? UNION SELECT follower AS id FROM follows WHERE followed "
        "= ? "
        "ORDER BY id",
        {user, user});
    if (op == "search") {
        const std::string key = r.required("search_key", 64);
        Json infos = Json::array();
        for (const auto& c : candidates) {
            const std::int64_t id = c["id"].get<std::int64_t>();
            Json row = core.userRow(id);
            const std::string nick = publicNick(row);
            // The key must equal the whole id but may be any part of the nick. The search returns
            // every match and ignores begin_cnt and end_cnt.
            if (std::to_string(id) == key || (!nick.empty() && nick.find(key) != std::string::npos))
                infos.push_back(inviteCandidate(core, user, id, circle));
        }
        return ApiReply::ok({{"infos", infos}});
    }
    if (op != "list") throw Refusal{1, "unknown oper_type"};
    const std::int64_t begin = r.optionalInt("begin_cnt", 0, 1000000).value_or(0);
    // end_cnt is exclusive and defaults to ten rows after begin.
    const std::int64_t end = r.optionalInt("end_cnt", 0, 1000000).value_or(begin + 10);
    if (end < begin || end - begin > 200) throw Refusal{1, "a page holds at most 200 rows"};
    Json infos = Json::array();
    const auto total = static_cast<std::int64_t>(candidates.size());
    for (std::int64_t i = begin; i < std::min(end, total); ++i)
        infos.push_back(
            inviteCandidate(core, user, candidates[static_cast<std::size_t>(i)]["id"].get<std::int64_t>(), circle));
    // With 13 candidates and begin 10, end defaults to 20: rows 10 to 12 are sent, next is 13 and
    // has_more is 0. A begin past the end gives an empty page, with next set back to the total.
    const std::int64_t next = std::min(end, total);
    return ApiReply::ok({{"infos", infos}, {"next_begin_cnt", next}, {"has_more", next < total ? 1 : 0}});
}

// Records the invitation only; circle_members is not touched. Inviting oneself is refused with the
// same words as an unknown id.
ApiReply inviteToCircle(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t invited = r.requiredInt("invited_user_id", 1, INT64_MAX);
    const std::string circle = r.required("invited_circle_id", 64);
    if (invited == user || core.userRow(invited).is_null()) throw Refusal{1, "no such user"};
    core.db.exec("INSERT INTO circle_invites(inviter, invited, circle_id, created) VALUES (?, ?, ?, ?)",
                 {user, invited, circle, r.now});
    return ApiReply::ok();
}

// A user by id or by phone number (exact: the whole number as registered)
// or by a part of the nick (fuzzy). A nick that is still the phone number is
// not searched in: a few digits would list every such account.
ApiReply inviteSearchUser(AppServer::Core& core, const ApiRequest& r) {
    const std::string query = r.required("query", 64);
    const std::int64_t begin = r.optionalInt("begin_cnt", 0, 1000000).value_or(0);
    const std::int64_t end = r.optionalInt("end_cnt", 0, 1000000).value_or(begin + 20);
    if (end < begin || end - begin > 200) throw Refusal{1, "a page holds at most 200 rows"};
    Json exact = Json::array(), fuzzy = Json::array();
    // At most 18 digits always fit a 64-bit integer, so stoll cannot overflow here.
    if (isDigits(query) && query.size() < 19) {
        Json row = core.db.queryOne("SELECT id FROM users WHERE id = ? AND device_user = 0", {std::stoll(query)});
        if (row.is_object()) exact.push_back(row["id"]);
    }
    // The plus is removed only to test the length and digits; the lookup below uses the query as
    // typed.
    const std::string digits = !query.empty() && query[0] == '+' ? query.substr(1) : query;
    if (digits.size() >= 5 && isDigits(digits)) {
        Json row = core.db.queryOne("SELECT id FROM users WHERE phone = ? AND device_user = 0", {query});
        // The same digits can be one user's id and phone number, and that user must be listed
        // once.
        if (row.is_object() && std::find(exact.begin(), exact.end(), row["id"]) == exact.end())
            exact.push_back(row["id"]);
    }
    // instr takes % and _ literally, unlike LIKE. The NULL test is needed because nick <> NULL is
    // not true in SQL, which would hide users without a phone. Only this query is paged: the exact
    // ids come back with each page, and since they are removed after LIMIT, a fuzzy page can be
    // shorter than asked even when more rows follow.
    for (const auto& row : core.db.query("SELECT id FROM users WHERE device_user = 0 AND instr(nick, ?) > 0 "
                                         "AND (phone IS NULL OR nick <> phone) ORDER BY id "
                                         "LIMIT ? OFFSET ?",
                                         {query, end - begin, begin}))
        if (std::find(exact.begin(), exact.end(), row["id"]) == exact.end()) fuzzy.push_back(row["id"]);
    return ApiReply::ok({{"exact_user_ids", exact}, {"fuzzy_user_ids", fuzzy}});
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<ApiRoute>& inviteRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/get_batch_phone_registerd", true, &inviteBatchPhones},
        {"/sport/search_user", true, &inviteSearchUser},
        {"/invite/invite_sms", true, &inviteSms},
        {"/invite/get_invite_friend_circle", true, &inviteFriendCircle},
        {"/invite/invite_friend_to_circle", true, &answeredOnce<&inviteToCircle>},
    };
    return routes;
}

// Returns the new user's id, or 0 when the insert fails. The lock is held until lastInsertId is
// read, so another insert made under the same mutex cannot slip in between and change the id.
std::int64_t AppServer::addUserWithPhone(const std::string& nick, const std::string& phone) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->db.exec("INSERT INTO users(phone, nick, created) VALUES (?, ?, ?)", {phone, nick, core_->now()}))
        return 0;
    return core_->db.lastInsertId();
}

// False for an unknown user. OR IGNORE leaves an existing membership as it is where the table's
// uniqueness rule would be broken.
bool AppServer::addCircleMember(const std::string& circleId, std::int64_t userId) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->userRow(userId).is_null()) return false;
    return core_->db.exec("INSERT OR IGNORE INTO circle_members(circle_id, user_id) VALUES (?, ?)", {circleId, userId});
}

}  // namespace platform::appserver
