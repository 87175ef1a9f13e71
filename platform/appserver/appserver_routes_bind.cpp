// Bound sign-in ways of an account (phone, QQ, WeChat) and the merge of two
// accounts. A phone is bound only after its code was checked; a QQ or
// WeChat identity belongs to one account at a time. Another account's
// statistics are shown only to a user who proved control of it (its
// number's code checked while signed in), and a merge needs the sessions of
// both accounts.
#include "platform/appserver/app_core.h"
#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

namespace platform::appserver {

namespace {

// Records of this kind_id add to a user's summed distance but count neither as runs nor as
// marathons in bindUserInfo.
constexpr std::int64_t kBindRideKind = 3;
constexpr double kBindMarathonMetres = 42195;

// The column text is joined straight into SQL by bindIdentity and bindSet, so it must come from
// the constants below and not from a request.
struct BindIdentity {
    const char* field;   // the request's and the answer's key
    const char* column;  // in binds
    const char* unbind;  // oper_type of /bind/unbind_qqwx
};
constexpr BindIdentity kBindQq{"qq_openid", "qq_openid", "unbind_qq"};
constexpr BindIdentity kBindWeixin{"weixin_openid", "weixin_openid", "unbind_wx"};

// Gives both keys even for a user without a row in binds, so callers can index the result by
// column and read null as "not bound".
Json bindRow(AppServer::Core& core, std::int64_t user) {
    Json row = core.db.queryOne("SELECT qq_openid, weixin_openid FROM binds WHERE user_id = ?", {user});
    return row.is_null() ? Json{{"qq_openid", nullptr}, {"weixin_openid", nullptr}} : row;
}

// An UPDATE of a missing row changes nothing, so the row is made first; a row that exists keeps
// its other column. A null value clears the binding.
void bindSet(AppServer::Core& core, std::int64_t user, const char* column, const Json& value) {
    core.db.exec("INSERT OR IGNORE INTO binds(user_id) VALUES (?)", {user});
    core.db.exec(std::string("UPDATE binds SET ") + column + " = ? WHERE user_id = ?", {value, user});
}

ApiReply bindGet(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const Json u = core.userRow(user);
    const Json b = bindRow(core, user);
    // The app gets an empty string for a way that is not bound, not null. vezu_name is a constant
    // empty field here.
    return ApiReply::ok({{"phone_num", answer::text(u["phone"]).value_or("")},
                         {"qq_openid", answer::text(b["qq_openid"]).value_or("")},
                         {"weixin_openid", answer::text(b["weixin_openid"]).value_or("")},
                         {"vezu_name", ""}});
}

// Binds a number under the same rule as accountRegister: a code sent to it must have been checked
// within smsVerifiedSeconds. The text is stored with its "+", if there is one, and looked up
// exactly so; a code checked for "+4912345" does not serve "4912345".
void bindPhone(AppServer::Core& core, const ApiRequest& r, std::int64_t user) {
    const std::string phone = r.required("phone_num", 24);
    const std::string digits = phone[0] == '+' ? phone.substr(1) : phone;
    if (!isDigits(digits) || digits.size() < 5 || digits.size() > 20)
        throw Refusal{1, "phone_num must be a telephone number of 5 to 20 digits"};
    Json owner = core.db.queryOne("SELECT id FROM users WHERE phone = ?", {phone});
    if (!owner.is_null()) {
        // Binding one's own number again succeeds without a code, so a repeated request does no
        // harm.
        if (owner["id"].get<std::int64_t>() == user) return;
        throw Refusal{2, "the number belongs to another account"};
    }
    // The verified column is a number only between a right code and the next one asked for:
    // accountSendCode replaces the row with verified = NULL, which withdraws an earlier check.
    Json sms = core.db.queryOne("SELECT verified FROM sms_codes WHERE phone = ?", {phone});
    if (sms.is_null() || !sms["verified"].is_number() ||
        r.now - sms["verified"].get<double>() > core.options.smsVerifiedSeconds)
        throw Refusal{1, "check the number with the code sent to it first"};
    core.db.exec("UPDATE users SET phone = ? WHERE id = ?", {phone, user});
    // The check is used up with its row, so one checked code binds or registers a number once.
    core.db.exec("DELETE FROM sms_codes WHERE phone = ?", {phone});
}

void bindIdentity(AppServer::Core& core, const ApiRequest& r, std::int64_t user, const BindIdentity& kind) {
    const std::string openId = r.required(kind.field, 128);
    r.required("access_token", 1024);
    Json owner = core.db.queryOne(std::string("SELECT user_id FROM binds WHERE ") + kind.column + " = ?", {openId});
    if (!owner.is_null()) {
        // An identity this account already has counts as bound, and nothing is written.
        if (owner["user_id"].get<std::int64_t>() == user) return;
        throw Refusal{2, std::string(kind.field) + " belongs to another account"};
    }
    bindSet(core, user, kind.column, openId);
}

ApiReply bindNew(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    // One request binds one thing: with several fields present, phone_num goes before qq_openid
    // and qq_openid before weixin_openid, and the rest are ignored.
    if (r.field("phone_num")) bindPhone(core, r, user);
    else if (r.field(kBindQq.field)) bindIdentity(core, r, user, kBindQq);
    else if (r.field(kBindWeixin.field)) bindIdentity(core, r, user, kBindWeixin);
    else throw Refusal{1, "name what to bind: phone_num, qq_openid or weixin_openid"};
    return ApiReply::ok({{"user_id", user}});
}

ApiReply bindUnbind(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::string what = r.required("oper_type", 16);
    const BindIdentity* kind = what == kBindQq.unbind ? &kBindQq : what == kBindWeixin.unbind ? &kBindWeixin : nullptr;
    if (!kind) throw Refusal{1, "oper_type must be unbind_qq or unbind_wx"};
    // Succeeds also when nothing was bound; bindSet then leaves a row with a null column, which
    // bindRow's callers read like no row at all.
    bindSet(core, user, kind->column, nullptr);
    return ApiReply::ok({{"user_id", user}});
}

// True when `viewer` proved control of `other` lately (see accountCheckCode).
bool bindLinked(AppServer::Core& core, std::int64_t viewer, std::int64_t other, double now) {
    // A link runs one way: the row (5, 9) lets user 5 read the statistics of 9, not the reverse.
    // Besides accountCheckCode, authBindTo and bindNeedsMerge write links, each time with a fresh
    // time that starts the window again.
    Json link = core.db.queryOne("SELECT time FROM merge_links WHERE user_id = ? AND other_id = ?", {viewer, other});
    return !link.is_null() && now - link["time"].get<double>() <= core.options.smsVerifiedSeconds;
}

ApiReply bindCheck(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t a = r.requiredInt("user_id_a", 1, INT64_MAX);
    const std::int64_t b = r.requiredInt("user_id_b", 1, INT64_MAX);
    const std::int64_t me = *r.sessionUser;
    if (me != a && me != b) throw Refusal{1, "user_id_a or user_id_b must be the signed-in user"};
    const std::int64_t other = me == a ? b : a;
    // An unknown account, a missing or old link, and the same id given twice all answer can_merge
    // 0 rather than a refusal. With me = 5, a = 9 and b = 5, the account tested is 9.
    const bool can = a != b && !core.userRow(other).is_null() && bindLinked(core, me, other, r.now);
    return ApiReply::ok({{"can_merge", can ? 1 : 0}});
}

ApiReply bindUserInfo(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.requiredInt("user_id", 1, INT64_MAX);
    const std::int64_t me = *r.sessionUser;
    // The link is tested before the account is looked up, so without a link an id that does not
    // exist gets the same refusal as one that does.
    if (user != me && !bindLinked(core, me, user, r.now))
        throw Refusal{1, "the statistics of user " + std::to_string(user) + " are not yours to read"};
    const Json u = core.userRow(user);
    if (u.is_null()) throw Refusal{1, "there is no user " + std::to_string(user)};
    // SUM over no rows is NULL in SQL, hence the COALESCE to 0. The placeholders are filled by
    // position. A ride of 50000 and runs of 10000 and 42195 give d = 102195, runs = 2 and m = 1:
    // the ride adds distance only, and the marathon limit is inclusive.
    Json t = core.db.queryOne(
        "SELECT COALESCE(SUM(distance), 0) AS d, "
        "COALESCE(SUM(CASE WHEN kind_id <> ? THEN 1 ELSE 0 END), 0) AS runs, "
        "COALESCE(SUM(CASE WHEN kind_id <> ? AND distance >= ? THEN 1 ELSE 0 END), 0) AS m "
        "FROM records WHERE user_id = ?",
        {kBindRideKind, kBindRideKind, kBindMarathonMetres, user});
    return ApiReply::ok({{"user_id", user},
                         {"nick", u["nick"]},
                         {"sum_distance", t["d"]},
                         {"dayrun_cnt", t["runs"]},
                         {"yinhua_cnt", 0},
                         {"marathon_cnt", t["m"]}});
}

// A merge one of the two accounts asks for, with the sessions of both.
ApiReply bindUnion(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t master = r.requiredInt("user_id_master", 1, INT64_MAX);
    const std::int64_t slave = r.requiredInt("user_id_slave", 1, INT64_MAX);
    const std::string masterToken = r.required("xyy_master", 64);
    const std::string slaveToken = r.required("xyy_slave", 64);
    const std::int64_t me = *r.sessionUser;
    if (master == slave) throw Refusal{1, "an account cannot be merged with itself"};
    if (me != master && me != slave) throw Refusal{1, "user_id_master or user_id_slave must be the signed-in user"};
    // Each token must be a valid session of exactly the account it is given for; an expired one
    // yields no user and so differs too. merge_links plays no part here, as the two sessions are
    // the proof. This has to come before mergeAccounts, which starts changing rows at once.
    if (core.sessionUser(masterToken, r.now) != std::optional<std::int64_t>(master) ||
        core.sessionUser(slaveToken, r.now) != std::optional<std::int64_t>(slave))
        throw Refusal{1, "the session of an account to merge has expired: sign in to it again"};

    mergeAccounts(core, master, slave);
    // The slave's sessions are gone by now, so an app that was signed in as the slave goes on with
    // the master's session.
    return ApiReply::ok({{"user_id", master}});
}

}  // namespace

// The slave's data move to the master; the master keeps its own sign-in
// ways and takes over those of the slave it lacks; the slave's sessions end.
void mergeAccounts(AppServer::Core& core, std::int64_t master, std::int64_t slave) {
    // The order matters. UPDATE OR IGNORE leaves behind rows that would clash with one the master
    // has, such as both accounts being in the same group run, and the DELETE after it removes
    // those leftovers. Points are added before the slave's are zeroed: 30 and 50 become 80 and 0,
    // while the reverse order would lose the 50.
    for (const char* sql :
         {"UPDATE records SET user_id = ?1 WHERE user_id = ?2", "UPDATE photos SET user_id = ?1 WHERE user_id = ?2",
          "UPDATE dynamics SET user_id = ?1 WHERE user_id = ?2", "UPDATE orders SET user_id = ?1 WHERE user_id = ?2",
          "UPDATE events SET user_id = ?1 WHERE user_id = ?2",
          "UPDATE OR IGNORE group_run_members SET user_id = ?1 WHERE user_id = ?2",
          "DELETE FROM group_run_members WHERE user_id = ?2",
          "UPDATE OR IGNORE share_rewards SET user_id = ?1 WHERE user_id = ?2",
          "DELETE FROM share_rewards WHERE user_id = ?2",
          "UPDATE users SET points = points + (SELECT points FROM users WHERE id = ?2) WHERE id = ?1",
          "UPDATE users SET points = 0 WHERE id = ?2"}) {
        if (!core.db.exec(sql, {master, slave}))
            throw Refusal{1, "the merge could not be stored: " + core.db.lastError()};
    }
    // The message tables are made at their first use.
    for (const auto& [table, sql] :
         {std::pair<const char*, const char*>{"private_messages",
                                              "UPDATE private_messages SET from_user_id = ?1 WHERE from_user_id = ?2"},
          {"private_messages", "UPDATE private_messages SET to_user_id = ?1 WHERE to_user_id = ?2"},
          {"user_msgs", "UPDATE user_msgs SET user_id = ?1 WHERE user_id = ?2"}}) {
        // SQLite refuses an UPDATE on a table that does not exist, so each table is looked up
        // first. private_messages is listed twice because the slave may be sender or receiver.
        if (!core.db.queryOne("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).is_null())
            core.db.exec(sql, {master, slave});
    }
    const Json m = core.userRow(master), s = core.userRow(slave);
    if (s.is_null() || m.is_null()) throw Refusal{1, "there is no such account to merge"};
    // Phone, salt and hash move together: accountLogin finds the user by phone and hashes the
    // digest with that row's salt, so a phone moved alone would not accept its password. A master
    // with a phone keeps it, and the slave's row is then left as it is.
    if (!m["phone"].is_string() && s["phone"].is_string()) {
        const Json phone = s["phone"], salt = s["password_salt"], hash = s["password_hash"];
        // The slave gives the number up first, so two users never hold it at once.
        core.db.exec("UPDATE users SET phone = NULL, password_salt = NULL, password_hash = NULL WHERE id = ?", {slave});
        core.db.exec("UPDATE users SET phone = ?, password_salt = ?, password_hash = ? WHERE id = ?",
                     {phone, salt, hash, master});
    }
    // Both rows are read before the slave's is deleted, since its identities are needed
    // afterwards. A master with QQ q1 and no WeChat, merged with a slave holding q2 and w2, ends
    // with q1 and w2; q2 then belongs to no account.
    const Json mb = bindRow(core, master), sb = bindRow(core, slave);
    core.db.exec("DELETE FROM binds WHERE user_id = ?", {slave});
    for (const BindIdentity* kind : {&kBindQq, &kBindWeixin})
        if (!mb[kind->column].is_string() && sb[kind->column].is_string())
            bindSet(core, master, kind->column, sb[kind->column]);
    core.db.exec("DELETE FROM sessions WHERE user_id = ?", {slave});
    // Links in either direction that name one of the two accounts go, including those other users
    // hold to them.
    core.db.exec("DELETE FROM merge_links WHERE user_id IN (?1, ?2) OR other_id IN (?1, ?2)", {master, slave});
    // The slave's row in users stays, with its points at 0.
    core.log("merged user " + std::to_string(slave) + " into " + std::to_string(master));
}

const std::vector<ApiRoute>& bindRoutes() {
    // Each route carries true, as its handler reads the signed-in user through actingUser() or by
    // dereferencing r.sessionUser without a test.
    static const std::vector<ApiRoute> routes = {
        {"/bind/get_bind", true, &bindGet},     {"/bind/new_bind", true, &bindNew},
        {"/bind/check_bind", true, &bindCheck}, {"/bind/get_user_bind_info", true, &bindUserInfo},
        {"/bind/union_bind", true, &bindUnion}, {"/bind/unbind_qqwx", true, &bindUnbind},
    };
    return routes;
}

}  // namespace platform::appserver
