// The instant-messaging routes: the IM flag, its report, the user's group ids
// and the IM password handed out with the user's own profile. The server
// makes the user's IM account on the IM server (as its administrator) the
// first time it issues the password. A password belongs to one sign-in:
// every answer to that session gives the same one, the next sign-in gets a
// new one, and signing out makes it stop working.
#include <mutex>

#include "platform/appserver/app_core.h"
#include "platform/im/im_account.h"
#include "platform/runtime/crypto.h"

namespace platform::appserver {

namespace {

void imEnsureTables(AppServer::Core& core) {
    core.db.exec(
        "CREATE TABLE IF NOT EXISTS im_accounts(user_id INTEGER PRIMARY KEY, password TEXT NOT NULL,"
        " need_login INTEGER NOT NULL DEFAULT 1, read_time REAL, created REAL NOT NULL)");
    // The session the password was given to (none: not given yet).
    bool hasSession = false;
    for (const auto& column : core.db.query("PRAGMA table_info(im_accounts)"))
        if (column.value("name", std::string()) == "session_hash") hasSession = true;
    if (!hasSession) core.db.exec("ALTER TABLE im_accounts ADD COLUMN session_hash TEXT");
    core.db.exec(
        "CREATE TABLE IF NOT EXISTS im_group_members(group_id TEXT NOT NULL, user_id INTEGER NOT NULL,"
        " added REAL NOT NULL, PRIMARY KEY(group_id, user_id))");
}

// "/huanxing/get_hx_flag": whether the user is to sign in to chat (1).
ApiReply imGetFlag(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t id = r.actingUser();
    imEnsureTables(core);
    Json row = core.db.queryOne("SELECT need_login FROM im_accounts WHERE user_id = ?", {id});
    return ApiReply::ok({{"need_login", row.is_null() ? 1 : row["need_login"].get<std::int64_t>()}});
}

// "/huanxing/report_hx_flag": the user is using chat now.
ApiReply imReportFlag(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t id = r.actingUser();
    const std::string oper = r.required("oper_type", 32);
    if (oper != "read_time") throw Refusal{1, "oper_type must be read_time"};
    imEnsureTables(core);
    core.db.exec("INSERT INTO events(kind, user_id, fields, time) VALUES ('hx_flag', ?, ?, ?)",
                 {id, Json({{"oper_type", oper}}).dump(), r.now});
    return ApiReply::ok();
}

// "/huanxing/get_group_ids": the ids of the user's chat groups.
ApiReply imGroupIds(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t id = r.actingUser();
    imEnsureTables(core);
    Json infos = Json::array();
    for (const auto& row :
         core.db.query("SELECT group_id FROM im_group_members WHERE user_id = ? ORDER BY added, group_id", {id}))
        infos.push_back({{"group_id", row["group_id"]}});
    return ApiReply::ok({{"infos", infos}});
}

// "/sport/user_report": a chat message the user reports, kept as an event
// for the people who moderate.
ApiReply imUserReport(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t id = r.actingUser("from_user_id");
    const std::string to = r.required("to_user_id", 64);
    const std::string kind = r.required("kind", 32);
    const std::string message = r.optional("message", 4096).value_or("");
    core.db.exec("INSERT INTO events(kind, user_id, fields, time) VALUES ('user_report', ?, ?, ?)",
                 {id, Json({{"to_user_id", to}, {"kind", kind}, {"message", message}}).dump(), r.now});
    return ApiReply::ok();
}

}  // namespace

namespace {

// Sets the account's password on the IM server (making the account when new).
bool imSetPassword(AppServer::Core& core, std::int64_t userId, const std::string& password) {
    auto error = im::provisionImAccount({core.options.imHost, core.options.imPort, core.options.imDomain,
                                         core.options.imAdminUser, core.options.imAdminPassword},
                                        std::to_string(userId), password);
    if (error) core.log("IM password of user " + std::to_string(userId) + " not set: " + error->description);
    return !error;
}

}  // namespace

std::optional<std::string> imPasswordFor(AppServer::Core& core, std::int64_t userId) {
    imEnsureTables(core);
    Json row = core.db.queryOne("SELECT password FROM im_accounts WHERE user_id = ?", {userId});
    if (!row.is_null()) return row["password"].get<std::string>();
    if (core.options.imPort <= 0) return std::nullopt;  // no IM server to make the account on
    const std::string password = AppServer::Core::randomToken();
    if (!imSetPassword(core, userId, password)) return std::nullopt;
    core.db.exec("INSERT INTO im_accounts(user_id, password, created) VALUES (?, ?, ?)",
                 {userId, password, core.now()});
    core.log("IM account of user " + std::to_string(userId) + " made");
    return password;
}

std::optional<std::string> imPasswordForSession(AppServer::Core& core, std::int64_t userId, const std::string& token) {
    imEnsureTables(core);
    const std::string session = crypto::sha256Hex(token);
    Json row = core.db.queryOne("SELECT password, session_hash FROM im_accounts WHERE user_id = ?", {userId});
    if (!row.is_null() && row["session_hash"].is_string() && row["session_hash"].get<std::string>() == session)
        return row["password"].get<std::string>();
    // Chat follows the user's latest sign-in; an older one gets no password,
    // so two devices never take the account from each other in turn.
    Json newest = core.db.queryOne(
        "SELECT token_hash FROM sessions WHERE user_id = ? ORDER BY issued DESC, rowid DESC LIMIT 1", {userId});
    if (newest.is_null() || newest["token_hash"] != session) return std::nullopt;
    if (row.is_null()) {
        auto made = imPasswordFor(core, userId);
        if (made) core.db.exec("UPDATE im_accounts SET session_hash = ? WHERE user_id = ?", {session, userId});
        return made;
    }
    if (row["session_hash"].is_null()) {
        // Given to no one yet: this sign-in's.
        core.db.exec("UPDATE im_accounts SET session_hash = ? WHERE user_id = ?", {session, userId});
        return row["password"].get<std::string>();
    }
    if (core.options.imPort <= 0) return std::nullopt;
    const std::string password = AppServer::Core::randomToken();
    if (!imSetPassword(core, userId, password)) return std::nullopt;
    core.db.exec("UPDATE im_accounts SET password = ?, session_hash = ? WHERE user_id = ?",
                 {password, session, userId});
    return password;
}

void imEndSession(AppServer::Core& core, std::int64_t userId, const std::string& token) {
    imEnsureTables(core);
    Json row = core.db.queryOne("SELECT session_hash FROM im_accounts WHERE user_id = ?", {userId});
    if (row.is_null() || !row["session_hash"].is_string() || row["session_hash"] != crypto::sha256Hex(token)) return;
    // A password no one was given: the next sign-in takes it.
    const std::string password = AppServer::Core::randomToken();
    if (core.options.imPort <= 0 || !imSetPassword(core, userId, password)) return;
    core.db.exec("UPDATE im_accounts SET password = ?, session_hash = NULL WHERE user_id = ?", {password, userId});
}

void imOnlineConfig(AppServer::Core& core, Json& config) {
    if (core.options.imPort <= 0) return;
    config["im_host"] = core.options.imHost;
    config["im_port"] = core.options.imPort;
    config["im_domain"] = core.options.imDomain;
}

const std::vector<ApiRoute>& imRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/huanxing/get_hx_flag", true, &imGetFlag},
        {"/huanxing/report_hx_flag", true, &imReportFlag},
        {"/huanxing/get_group_ids", true, &imGroupIds},
        {"/sport/user_report", true, &imUserReport},
    };
    return routes;
}

bool AppServer::setImNeedLogin(std::int64_t userId, bool needLogin) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    imEnsureTables(*core_);
    auto password = imPasswordFor(*core_, userId);
    if (!password) return false;
    return core_->db.exec("UPDATE im_accounts SET need_login = ? WHERE user_id = ?", {needLogin ? 1 : 0, userId});
}

bool AppServer::addImGroupMember(std::int64_t userId, const std::string& groupId) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    imEnsureTables(*core_);
    return core_->db.exec("INSERT OR IGNORE INTO im_group_members(group_id, user_id, added) VALUES (?, ?, ?)",
                          {groupId, userId, core_->now()});
}

std::optional<std::string> AppServer::imPassword(std::int64_t userId) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return imPasswordFor(*core_, userId);
}

std::optional<std::string> AppServer::imPasswordForSession(std::int64_t userId, const std::string& sessionToken) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return platform::appserver::imPasswordForSession(*core_, userId, sessionToken);
}

}  // namespace platform::appserver
