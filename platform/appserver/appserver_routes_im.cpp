// The instant-messaging routes: the IM flag, its report, the user's group ids
// and the IM password handed out with the user's own profile. The server
// makes the user's IM account on the IM server (as its administrator) the
// first time it issues the password, and keeps the password so that every
// later answer gives the same one.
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
    for (const auto& row : core.db.query("SELECT group_id FROM im_group_members WHERE user_id = ? ORDER BY added, group_id",
                                         {id}))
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

std::optional<std::string> imPasswordFor(AppServer::Core& core, std::int64_t userId) {
    imEnsureTables(core);
    Json row = core.db.queryOne("SELECT password FROM im_accounts WHERE user_id = ?", {userId});
    if (!row.is_null()) return row["password"].get<std::string>();
    if (core.options.imPort <= 0) return std::nullopt;  // no IM server to make the account on
    const std::string password = AppServer::Core::randomToken();
    auto error = im::provisionImAccount({core.options.imHost, core.options.imPort, core.options.imDomain,
                                         core.options.imAdminUser, core.options.imAdminPassword},
                                        std::to_string(userId), password);
    if (error) {
        core.log("IM account of user " + std::to_string(userId) + " not made: " + error->description);
        return std::nullopt;
    }
    core.db.exec("INSERT INTO im_accounts(user_id, password, created) VALUES (?, ?, ?)", {userId, password, core.now()});
    core.log("IM account of user " + std::to_string(userId) + " made");
    return password;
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

}  // namespace platform::appserver
