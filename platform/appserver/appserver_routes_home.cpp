// What the home tab asks besides the records: the weather, the server's
// notice card, the red packets not drawn yet; and the head pictures any
// screen loads by user id.
#include "platform/appserver/app_core.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

constexpr std::int64_t kHomeNoticeMax = 20;

// No weather service stands behind this server: the answer is the data
// folder's weather.json when there is one, else a mild day.
ApiReply homeWeather(AppServer::Core& core, const ApiRequest& r) {
    r.optionalInt("user_id", 1, INT64_MAX);
    Json weather = {{"temp", "22"}, {"pm25", "35"}, {"weather", "sunny"}, {"weather_icon", ""}, {"weather_bg", ""}};
    if (auto text = files::read(core.options.dataDir + "/weather.json")) {
        Json j = platform::parseJson(*text);
        if (j.is_object())
            for (auto it = j.begin(); it != j.end(); ++it) weather[it.key()] = it.value();
    }
    return ApiReply::ok(weather);
}

// The notices waiting for the user, oldest first, each handed out once.
ApiReply homeNotify(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    r.optional("notify_type", 16);
    Json infos = Json::array();
    Json rows = core.db.query(
        "SELECT notice_id, info FROM notices WHERE user_id = ? AND delivered = 0 "
        "ORDER BY notice_id LIMIT ?",
        {user, kHomeNoticeMax});
    for (const Json& row : rows) {
        Json info = platform::parseJson(row["info"].get<std::string>());
        if (info.is_object()) infos.push_back(info);
        core.db.exec("UPDATE notices SET delivered = 1 WHERE notice_id = ?", {row["notice_id"]});
    }
    return ApiReply::ok({{"infos", infos}, {"user_status", 0}});
}

// Red packets waiting: the challenge rewards listed for the user, then the
// group runs the user joined and has not drawn the reward of. "check" counts
// them, "get" lists them.
ApiReply homeNotReward(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::string type = r.required("type", 8);
    if (type != "check" && type != "get") throw Refusal{1, "type must be check or get"};
    Json rows = core.db.query(
        "SELECT m.group_run_id, m.joined, g.reward FROM group_run_members m JOIN group_runs g "
        "ON g.id = m.group_run_id WHERE m.user_id = ? AND m.drawn = 0 ORDER BY m.joined",
        {user});
    Json info = listedRedPackets(core, user);
    if (type == "check") return ApiReply::ok({{"cnt", info.size() + rows.size()}});
    for (const Json& row : rows)
        info.push_back({{"ts", static_cast<std::int64_t>(row["joined"].get<double>())},
                        {"re_type", 1},
                        {"group_run_id", row["group_run_id"]},
                        {"type", "team"},
                        {"distance", 0},
                        {"name", "group run " + row["group_run_id"].dump()},
                        {"yinhua_cnt", 0}});
    return ApiReply::ok({{"cnt", info.size()}, {"info", info}});
}

}  // namespace

const std::vector<ApiRoute>& homeRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/get_weather", false, &homeWeather},
        {"/notify/get_user_notify", true, &homeNotify},
        {"/sport/get_user_not_reward", true, &homeNotReward},
    };
    return routes;
}

// Head pictures are shown to everyone who meets the user (chat, friends,
// the merge view); the picture is served as it was uploaded, whatever size
// is asked for.
ApiReply headPicture(AppServer::Core& core, const std::string& userId, const std::string& size) {
    ApiReply missing = ApiReply::json({{"error", "no head picture"}}, 404);
    if (!isDigits(userId) || userId.size() > 18) return missing;
    if (!size.empty() && (!isDigits(size) || size.size() > 4)) return missing;
    Json user = core.userRow(std::stoll(userId));
    if (user.is_null() || !user["head_url"].is_string()) return missing;
    const std::string url = user["head_url"].get<std::string>();
    const auto at = url.rfind("/storage/");
    if (at == std::string::npos) return missing;
    return storageFile(core, url.substr(at + 9));
}

std::int64_t AppServer::addNotice(std::int64_t userId, const Json& info) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!info.is_object() || core_->userRow(userId).is_null()) return 0;
    if (!core_->db.exec("INSERT INTO notices(user_id, info, delivered, created) VALUES (?, ?, 0, ?)",
                        {userId, info.dump(), core_->now()}))
        return 0;
    return core_->db.lastInsertId();
}

}  // namespace platform::appserver
