// Medals ("honours"): each user's progress towards every medal of the
// catalogue, worked out from what the user did (the records uploaded, the
// circle posts, the share red packets drawn) at every request, and the
// medals the user collected. A medal whose target is reached is earned
// (status 0) until the user collects it (status 1); one not reached yet is
// in progress (status 2). So a qualifying record earns its medal as soon as
// it is uploaded.
#include <algorithm>
#include <cstdint>
#include <set>

#include "platform/appserver/app_core.h"

namespace platform::appserver {

namespace {

// Turns a user's stored activity into medal progress and records which medals were collected. The
// catalogue gives each medal a measure and a target; medalFactsOf fills one MedalFacts with a pass
// over the runs, a pass over the walks and two row counts, and of() picks the number a medal
// needs. Listing and drawing both go through these facts, so they agree as long as the data and
// the zone offset are the same. Only a draw writes, and its honors row then outranks the computed
// progress.
constexpr std::int64_t kMedalDay = 86400;
// Matched against kind_id in records; records of other kinds add to no measure.
constexpr int kMedalRunKind = 0;
constexpr int kMedalWalkKind = 4;  // a walk's distance is its step count

// Day measures take the best single day, All measures the sum, and the Days measures the longest
// streak. None marks a medal with nothing counted for it: its progress is 0, so it cannot be
// drawn.
enum class MedalMeasure { DayRun, DayStep, AllRun, AllStep, RunDays, StepDays, Circle, Share, None };

// One medal. The unit of total follows from measure: metres for runs, steps for walks, otherwise
// days or a count of rows.
struct MedalRow {
    const char* key;
    MedalMeasure measure;
    std::int64_t total;
    const char* title;
    const char* content;
};

// The order here is the order of the answer. The keys are also stored in honors, so renaming one
// would make a collected medal appear uncollected. A total must be above 0, or the medal would
// count as earned by everyone.
const std::vector<MedalRow>& medalCatalogue() {
    static const std::vector<MedalRow> rows = {
        {"day_step_5000", MedalMeasure::DayStep, 5000, "日行五千", "一天之内走满5000步"},
        {"day_step_10000", MedalMeasure::DayStep, 10000, "日行一万", "一天之内走满10000步"},
        {"day_step_20000", MedalMeasure::DayStep, 20000, "日行两万", "一天之内走满20000步"},
        {"day_step_50000", MedalMeasure::DayStep, 50000, "日行五万", "一天之内走满50000步"},
        {"day_step_100000", MedalMeasure::DayStep, 100000, "日行十万", "一天之内走满100000步"},
        {"day_run_2000", MedalMeasure::DayRun, 2000, "跑步2公里", "一天之内跑满2公里"},
        {"day_run_5000", MedalMeasure::DayRun, 5000, "跑步5公里", "一天之内跑满5公里"},
        {"day_run_10000", MedalMeasure::DayRun, 10000, "跑步10公里", "一天之内跑满10公里"},
        {"day_run_21000", MedalMeasure::DayRun, 21000, "半程马拉松", "一天之内跑满21公里"},
        {"day_run_42000", MedalMeasure::DayRun, 42000, "全程马拉松", "一天之内跑满42公里"},
        {"all_step_500000", MedalMeasure::AllStep, 500000, "累计50万步", "累计走满50万步"},
        {"all_step_1000000", MedalMeasure::AllStep, 1000000, "累计100万步", "累计走满100万步"},
        {"all_step_5000000", MedalMeasure::AllStep, 5000000, "累计500万步", "累计走满500万步"},
        {"all_run_100000", MedalMeasure::AllRun, 100000, "累计100公里", "累计跑满100公里"},
        {"all_run_200000", MedalMeasure::AllRun, 200000, "累计200公里", "累计跑满200公里"},
        {"all_run_400000", MedalMeasure::AllRun, 400000, "累计400公里", "累计跑满400公里"},
        {"all_run_800000", MedalMeasure::AllRun, 800000, "累计800公里", "累计跑满800公里"},
        {"all_run_1500000", MedalMeasure::AllRun, 1500000, "累计1500公里", "累计跑满1500公里"},
        {"comp_step_3", MedalMeasure::StepDays, 3, "连续计步3天", "连续3天都有计步"},
        {"comp_step_7", MedalMeasure::StepDays, 7, "连续计步7天", "连续7天都有计步"},
        {"comp_run_3", MedalMeasure::RunDays, 3, "连续跑步3天", "连续3天都有跑步"},
        {"comp_run_7", MedalMeasure::RunDays, 7, "连续跑步7天", "连续7天都有跑步"},
        {"circle_1", MedalMeasure::Circle, 1, "圈子新人", "在圈子里发布第一条动态"},
        {"circle_5", MedalMeasure::Circle, 5, "圈子达人", "在圈子里发布5条动态"},
        {"yinhua_3", MedalMeasure::None, 3, "印花新人", "获得3个印花"},
        {"yinhua_7", MedalMeasure::None, 7, "印花达人", "获得7个印花"},
        {"invite_5", MedalMeasure::None, 5, "邀请5位好友", "邀请5位好友加入Zelvo"},
        {"invite_10", MedalMeasure::None, 10, "邀请10位好友", "邀请10位好友加入Zelvo"},
        {"share_5", MedalMeasure::Share, 5, "分享5天", "在5天里分享并领取红包"},
        {"share_10", MedalMeasure::Share, 10, "分享10天", "在10天里分享并领取红包"},
    };
    return rows;
}

// What the user did, in the measures of the catalogue.
struct MedalFacts {
    // The zeros matter: medalKindFacts raises the best day from the value it finds instead of
    // setting it.
    std::int64_t dayRun = 0, dayStep = 0, allRun = 0, allStep = 0, runDays = 0, stepDays = 0, circle = 0, share = 0;
    // Each measure has its own case and there is no default, which lets a compiler warn when a new
    // measure is left out. The last return covers a value outside the enum.
    std::int64_t of(MedalMeasure m) const {
        switch (m) {
            case MedalMeasure::DayRun: return dayRun;
            case MedalMeasure::DayStep: return dayStep;
            case MedalMeasure::AllRun: return allRun;
            case MedalMeasure::AllStep: return allStep;
            case MedalMeasure::RunDays: return runDays;
            case MedalMeasure::StepDays: return stepDays;
            case MedalMeasure::Circle: return circle;
            case MedalMeasure::Share: return share;
            case MedalMeasure::None: return 0;
        }
        return 0;
    }
};

// The longest run of consecutive days in a set of day numbers.
std::int64_t medalLongestStreak(const std::set<std::int64_t>& days) {
    // The set is walked in ascending order, so comparing with the previous day is enough. Days 3,
    // 4, 5 and 9 give current 1, 2, 3, 1 and best 3; an empty set gives 0.
    std::int64_t best = 0, current = 0, previous = 0;
    for (std::int64_t d : days) {
        current = (current > 0 && d == previous + 1) ? current + 1 : 1;
        best = std::max(best, current);
        previous = d;
    }
    return best;
}

// Works out the three measures of one record kind. best must come in as 0, while total and streak
// are overwritten. zone is in seconds and decides where a day begins.
void medalKindFacts(AppServer::Core& core, std::int64_t user, int kind, std::int64_t zone, std::int64_t& best,
                    std::int64_t& total, std::int64_t& streak) {
    std::map<std::int64_t, double> byDay;
    for (const Json& row :
         core.db.query("SELECT time, distance FROM records WHERE user_id = ? AND kind_id = ?", {user, kind})) {
        const auto time = row["time"].is_number() ? static_cast<std::int64_t>(row["time"].get<double>()) : 0;
        // Shifting by the zone before dividing groups records by local day: with zone 28800, a
        // time of 57600 falls on day 1 instead of day 0. Several records on one day add up, so two
        // runs of 1000 and 1500 make a day of 2500.
        byDay[(time + zone) / kMedalDay] += row["distance"].get<double>();
    }
    std::set<std::int64_t> days;
    double sum = 0;
    for (const auto& [day, distance] : byDay) {
        // Fractions are kept while adding and cut off only here and in the total, so a day of
        // 1999.9 counts as 1999 and misses a target of 2000.
        best = std::max(best, static_cast<std::int64_t>(distance));
        sum += distance;
        // A day counts for the streak as soon as it has a record, whatever the distance.
        days.insert(day);
    }
    total = static_cast<std::int64_t>(sum);
    streak = medalLongestStreak(days);
}

// The two passes fill separate fields, so runs never add to step medals or walks to run medals.
MedalFacts medalFactsOf(AppServer::Core& core, std::int64_t user, std::int64_t zone) {
    MedalFacts f;
    medalKindFacts(core, user, kMedalRunKind, zone, f.dayRun, f.allRun, f.runDays);
    medalKindFacts(core, user, kMedalWalkKind, zone, f.dayStep, f.allStep, f.stepDays);
    // COUNT gives a row even when nothing matches, so reading n from the result yields 0 for a
    // user without posts; the same holds for the shares below.
    f.circle =
        core.db.queryOne("SELECT COUNT(*) AS n FROM dynamics WHERE user_id = ?", {user})["n"].get<std::int64_t>();
    f.share =
        core.db.queryOne("SELECT COUNT(*) AS n FROM share_rewards WHERE user_id = ?", {user})["n"].get<std::int64_t>();
    return f;
}

// Lists the whole catalogue, including medals without progress. The facts are gathered once and
// serve every row.
ApiReply medalsOfUser(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const MedalFacts facts = medalFactsOf(core, user, r.zoneOffset());
    std::set<std::string> collected;
    for (const Json& row : core.db.query("SELECT key FROM honors WHERE user_id = ?", {user}))
        collected.insert(row["key"].get<std::string>());
    Json infos = Json::array();
    for (const MedalRow& m : medalCatalogue()) {
        // Progress is capped at the target. A best day of 7200 steps shows 5000 of 5000 with
        // status 0 for day_step_5000, and 7200 of 10000 with status 2 for day_step_10000.
        const std::int64_t done = std::min(facts.of(m.measure), m.total);
        // Collected is tested first, so a medal keeps status 1 even if its progress is later
        // worked out lower, for example under another zone offset.
        const int status = collected.count(m.key) ? 1 : (done >= m.total ? 0 : 2);
        infos.push_back({{"key", m.key},
                         {"title", m.title},
                         {"content_ios", m.content},
                         {"iconUrl", ""},
                         {"iconThumbUrl", ""},
                         {"curCount", done},
                         {"totalCount", m.total},
                         {"status", status},
                         {"clickUrl", ""}});
    }
    return ApiReply::ok({{"infos", infos}});
}

// Collecting ("draw") an earned medal; each medal once.
ApiReply medalsOperate(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::string key = r.required("key", 64);
    const std::string operation = r.required("oper_type", 16);
    if (operation != "draw") throw Refusal{1, "oper_type must be draw"};
    const auto& catalogue = medalCatalogue();
    // Compares the text, since key is a std::string, not the pointers.
    auto row = std::find_if(catalogue.begin(), catalogue.end(), [&](const MedalRow& m) { return key == m.key; });
    if (row == catalogue.end()) throw Refusal{1, "there is no medal " + key};
    // Tested before the progress, so a second draw is told the medal was collected already,
    // whatever the records now say.
    if (!core.db.queryOne("SELECT key FROM honors WHERE user_id = ? AND key = ?", {user, key}).is_null())
        throw Refusal{1, "the medal " + key + " was collected already"};
    // The facts are worked out afresh, so a draw rests on the stored data and not on a status
    // listed earlier.
    if (medalFactsOf(core, user, r.zoneOffset()).of(row->measure) < row->total)
        throw Refusal{1, "the medal " + key + " is not earned yet"};
    core.db.exec("INSERT INTO honors(user_id, key, drawn) VALUES (?, ?, ?)", {user, key, r.now});
    return ApiReply::ok({{"key", key}, {"status", 1}});
}

}  // namespace

// Built once, on the first call; callers share the one table.
const std::vector<ApiRoute>& medalRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/get_user_honor_v2", true, &medalsOfUser},
        {"/sport/operate_user_honor_v2", true, &medalsOperate},
    };
    return routes;
}

}  // namespace platform::appserver
