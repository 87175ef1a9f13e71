// Statistics of a user's records: the lifetime totals of a sport kind, the
// weekly health report, and the daily share red packet.
#include <algorithm>
#include <cmath>

#include "platform/appserver/app_core.h"
#include "platform/appserver/appserver_request_keys.h"
#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

namespace platform::appserver {

namespace {

constexpr std::int64_t kStatsRideKind = 3;
constexpr std::int64_t kStatsDay = 86400;
constexpr std::int64_t kStatsWeek = 7 * kStatsDay;
// The share red packet's day follows the app's home market, China Standard
// Time, whatever zone a request names (a zone of one's choosing would draw
// two packets in one day).
constexpr std::int64_t kStatsZoneOffset = 8 * 3600;
// 1970-01-01 was a Thursday; Monday 1970-01-05 starts week 0.
constexpr std::int64_t kStatsMondayShift = 4 * kStatsDay;
constexpr std::int64_t kStatsMaxWeeks = 104;
// Steps are not reported to this server; they are estimated from the
// distance run and walked with an average stride.
constexpr double kStatsStrideMetres = 0.75;

// The start (seconds since 1970) of the week holding `t` in the zone
// `zone` seconds east of UTC.
std::int64_t statsWeekStart(std::int64_t t, std::int64_t zone) {
    const std::int64_t local = t + zone - kStatsMondayShift;
    const std::int64_t week = local >= 0 ? local / kStatsWeek : -((-local + kStatsWeek - 1) / kStatsWeek);
    return week * kStatsWeek + kStatsMondayShift - zone;
}

ApiReply statsSportStat(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t kind = r.optionalInt("kind_id", 0, 99).value_or(kStatsRideKind);
    Json t = core.db.queryOne(
        "SELECT COUNT(*) AS n, COALESCE(SUM(distance), 0) AS d, COALESCE(SUM(cost_time), 0) AS c, "
        "COALESCE(MAX(distance), 0) AS m FROM records WHERE user_id = ? AND kind_id = ?",
        {user, kind});
    return ApiReply::ok({{"kind_id", kind},
                         {"total_cnt", answer::integer(t["n"]).value_or(0)},
                         {"total_distance", answer::number(t["d"]).value_or(0)},
                         {"total_time", answer::integer(t["c"]).value_or(0)},
                         {"max_distance", answer::number(t["m"]).value_or(0)},
                         {"flag", 0}});
}

struct StatsWeek {
    double distance = 0;
    double caloric = 0;
    double days[7] = {0, 0, 0, 0, 0, 0, 0};
};

StatsWeek statsWeekOf(AppServer::Core& core, std::int64_t user, std::int64_t begin) {
    StatsWeek w;
    for (const Json& row : core.db.query("SELECT kind_id, distance, caloric, time FROM records WHERE user_id = ? AND "
                                         "time >= ? AND time < ?",
                                         {user, begin, begin + kStatsWeek})) {
        w.caloric += answer::number(row["caloric"]).value_or(0);
        if (answer::integer(row["kind_id"]).value_or(0) == kStatsRideKind)
            continue;  // the report counts what was run and walked
        const double d = answer::number(row["distance"]).value_or(0);
        w.distance += d;
        const std::int64_t day =
            std::clamp<std::int64_t>((answer::integer(row["time"]).value_or(0) - begin) / kStatsDay, 0, 6);
        w.days[day] += d;
    }
    return w;
}

// The share of other active users of the week who ran farther, in percent.
std::int64_t statsRank(AppServer::Core& core, std::int64_t user, std::int64_t begin, double distance) {
    Json others = core.db.query(
        "SELECT user_id, SUM(distance) AS d FROM records WHERE kind_id != ? AND time >= ? AND "
        "time < ? AND user_id != ? GROUP BY user_id",
        {kStatsRideKind, begin, begin + kStatsWeek, user});
    if (others.empty()) return 0;
    std::size_t farther = 0;
    for (const Json& o : others)
        if (answer::number(o["d"]).value_or(0) > distance) ++farther;
    return static_cast<std::int64_t>(farther * 100 / (others.size() + 1));
}

// One week's report in the user's time zone (the request's "timezone"):
// week_cnt 0 is the current week, 1 the one before, ...;
// every answer carries the number of weeks reported (from the week of the
// user's first record to this one).
ApiReply statsUserWeek(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t back = r.optionalInt("week_cnt", 0, kStatsMaxWeeks - 1).value_or(0);
    const std::int64_t zone = r.zoneOffset();
    const std::int64_t now = static_cast<std::int64_t>(r.now);
    const std::int64_t current = statsWeekStart(now, zone);
    Json first = core.db.queryOne("SELECT MIN(time) AS t FROM records WHERE user_id = ?", {user});
    std::int64_t weeks = 0;
    if (first["t"].is_number()) {
        const std::int64_t firstWeek = statsWeekStart(answer::integer(first["t"]).value_or(0), zone);
        weeks = firstWeek > current ? 1 : std::min(kStatsMaxWeeks, (current - firstWeek) / kStatsWeek + 1);
    }
    const std::int64_t begin = current - back * kStatsWeek;
    const StatsWeek w = statsWeekOf(core, user, begin);
    Json days = Json::object(), steps = Json::object();
    for (int d = 0; d < 7; ++d) {
        days[std::to_string(d + 1)] = static_cast<std::int64_t>(w.days[d]);
        steps[std::to_string(d + 1)] = static_cast<std::int64_t>(w.days[d] / kStatsStrideMetres);
    }
    const auto weekSteps = static_cast<std::int64_t>(w.distance / kStatsStrideMetres);
    // Three points a kilometre and one each 5000 steps, as the report's scale.
    const auto score = std::min<std::int64_t>(100, static_cast<std::int64_t>(w.distance / 1000 * 3) + weekSteps / 5000);
    return ApiReply::ok({{"status", 1},
                         {"flag", 0},
                         {"week_cnt", weeks},
                         {"begin_time", begin},
                         {"end_time", begin + 6 * kStatsDay},
                         {"distances", static_cast<std::int64_t>(w.distance)},
                         {"days_distances", days},
                         {"steps", weekSteps},
                         {"days_steps", steps},
                         {"caloric", static_cast<std::int64_t>(w.caloric)},
                         {"rank", statsRank(core, user, begin, w.distance)},
                         {"score", score}});
}

// operation 1 asks whether today's share red packet is still to be drawn;
// operation 2 draws it. A day runs in China Standard Time.
ApiReply statsShareReward(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t operation = r.requiredInt("operation", 1, 2);
    const std::int64_t day = (static_cast<std::int64_t>(r.now) + kStatsZoneOffset) / kStatsDay;
    const bool drawn =
        !core.db.queryOne("SELECT day FROM share_rewards WHERE user_id = ? AND day = ?", {user, day}).is_null();
    if (drawn) throw Refusal{1, "today's share red packet has been drawn"};
    if (operation == 1) return ApiReply::ok({{"reward", 1}});
    core.db.exec("INSERT INTO share_rewards(user_id, day, created) VALUES (?, ?, ?)", {user, day, r.now});
    const std::int64_t fen = drawSharePrize(core);
    creditWallet(core, user, fen, "分享红包", r.now);
    return ApiReply::ok({{"reward", fen}, {"money", fen}});
}

// The draw (operation 2) pays once per request key; the check is asked freely.
ApiReply statsShareRewardRoute(AppServer::Core& core, const ApiRequest& r) {
    if (r.field("operation") == std::optional<std::string>("2")) return answerOnce(core, r, &statsShareReward);
    return statsShareReward(core, r);
}

}  // namespace

const std::vector<ApiRoute>& statsRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/zelvo7/get_user_sport_stat", true, &statsSportStat},
        {"/sport/get_user_week", true, &statsUserWeek},
        {"/sport/draw_share_reward", true, &statsShareRewardRoute},
    };
    return routes;
}

}  // namespace platform::appserver
