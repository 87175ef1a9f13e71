// Signing in with WeChat or QQ and binding either to the signed-in account.
// The played WeChat hands the app a code that names its user before a
// colon ("wx-ann:1"); each code is taken once, as WeChat's are. QQ's open
// id comes with its access token. An identity belongs to one account: a
// sign-in with an unknown one makes a new account; a bind of one that
// belongs to another account answers code 2 with that account's id and a
// session of it, since the user just proved control of it (the merge pages
// and the bind routes then show and merge that account).
#include "platform/appserver/app_core.h"

namespace platform::appserver {

namespace {

struct AuthKind {
    const char* column;  // in binds
    const char* nick;    // of an account the sign-in makes
};
constexpr AuthKind kAuthWeixin{"weixin_openid", "微信用户"};
constexpr AuthKind kAuthQq{"qq_openid", "QQ用户"};

void authTableOnce(AppServer::Core& core) {
    core.db.exec("CREATE TABLE IF NOT EXISTS wechat_codes (code TEXT PRIMARY KEY, taken REAL NOT NULL)");
}

// The WeChat user a code names; a code seen before is refused.
std::string authWechatUser(AppServer::Core& core, const ApiRequest& r) {
    const std::string code = r.required("code", 128);
    const std::string user = code.substr(0, code.find(':'));
    if (user.empty() || !isCleanText(code)) throw Refusal{1, "the WeChat code is not one WeChat gave"};
    authTableOnce(core);
    if (!core.db.queryOne("SELECT code FROM wechat_codes WHERE code = ?", {code}).is_null())
        throw Refusal{1, "the WeChat code was used already: authorise again"};
    core.db.exec("INSERT INTO wechat_codes(code, taken) VALUES (?, ?)", {code, r.now});
    return user;
}

std::string authQqUser(const ApiRequest& r) {
    const std::string openId = r.required("open_id", 128);
    r.required("access_token", 1024);
    if (!isCleanText(openId)) throw Refusal{1, "open_id is not a QQ open id"};
    return openId;
}

std::optional<std::int64_t> authOwner(AppServer::Core& core, const AuthKind& kind, const std::string& openId) {
    Json row = core.db.queryOne(std::string("SELECT user_id FROM binds WHERE ") + kind.column + " = ?", {openId});
    if (row.is_null()) return std::nullopt;
    return row["user_id"].get<std::int64_t>();
}

void authBind(AppServer::Core& core, std::int64_t user, const AuthKind& kind, const std::string& openId) {
    core.db.exec("INSERT OR IGNORE INTO binds(user_id) VALUES (?)", {user});
    core.db.exec(std::string("UPDATE binds SET ") + kind.column + " = ? WHERE user_id = ?", {openId, user});
}

ApiReply authConnect(AppServer::Core& core, const ApiRequest& r, const AuthKind& kind, const std::string& openId) {
    std::optional<std::int64_t> user = authOwner(core, kind, openId);
    if (!user) {
        if (!core.db.exec("INSERT INTO users(nick, created) VALUES (?, ?)", {kind.nick, r.now}))
            throw Refusal{3, "the account could not be made"};
        user = core.db.lastInsertId();
        authBind(core, *user, kind, openId);
        core.log("registered user " + std::to_string(*user) + " by " + kind.column);
    }
    return ApiReply::ok(accountSignedIn(core, core.userRow(*user), r));
}

ApiReply authBindTo(AppServer::Core& core, const ApiRequest& r, const AuthKind& kind, const std::string& openId) {
    const std::int64_t user = r.actingUser();
    const std::optional<std::int64_t> owner = authOwner(core, kind, openId);
    if (owner && *owner != user) {
        core.db.exec("INSERT OR REPLACE INTO merge_links(user_id, other_id, time) VALUES (?, ?, ?)",
                     {user, *owner, r.now});
        return ApiReply::json({{"code", 2},
                               {"msg", std::string(kind.column) + " belongs to another account"},
                               {"user_id", *owner},
                               {"xyy", core.issueSession(*owner, r.now)}});
    }
    if (!owner) {
        const Json mine =
            core.db.queryOne(std::string("SELECT ") + kind.column + " AS v FROM binds WHERE user_id = ?", {user});
        if (!mine.is_null() && mine["v"].is_string())
            throw Refusal{1, std::string("the account has a ") + kind.column + " already: unbind it first"};
        authBind(core, user, kind, openId);
    }
    return ApiReply::ok({{"user_id", user}});
}

ApiReply authWechatConnect(AppServer::Core& core, const ApiRequest& r) {
    r.optional("device_id", 128);
    return authConnect(core, r, kAuthWeixin, authWechatUser(core, r));
}
ApiReply authQqConnect(AppServer::Core& core, const ApiRequest& r) {
    return authConnect(core, r, kAuthQq, authQqUser(r));
}
ApiReply authWechatBind(AppServer::Core& core, const ApiRequest& r) {
    return authBindTo(core, r, kAuthWeixin, authWechatUser(core, r));
}
ApiReply authQqBind(AppServer::Core& core, const ApiRequest& r) { return authBindTo(core, r, kAuthQq, authQqUser(r)); }

}  // namespace

std::optional<std::int64_t> bindNeedsMerge(AppServer::Core& core, std::int64_t user, const std::string& qqOpenId,
                                           double now, std::string& otherSession) {
    const std::optional<std::int64_t> owner = authOwner(core, kAuthQq, qqOpenId);
    if (owner && *owner != user) {
        core.db.exec("INSERT OR REPLACE INTO merge_links(user_id, other_id, time) VALUES (?, ?, ?)",
                     {user, *owner, now});
        otherSession = core.issueSession(*owner, now);
        return owner;
    }
    if (!owner) authBind(core, user, kAuthQq, qqOpenId);
    return std::nullopt;
}

const std::vector<ApiRoute>& authRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/zv_auth/open_wechat_connect_v2", false, &authWechatConnect},
        {"/zv_auth/qq_connect_v2", false, &authQqConnect},
        {"/zv_auth/open_wechat_bind_v2", true, &authWechatBind},
        {"/zv_auth/qq_bind_v2", true, &authQqBind},
    };
    return routes;
}

}  // namespace platform::appserver
