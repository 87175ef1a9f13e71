// The statistics routes: a user's ride totals, the weekly health report and
// the daily share red packet, each for the signed-in user only.
#include "platform/appserver/tests/server_support.h"

#include <chrono>

namespace {

using appservertest::kDigest;

class StatsRoutesTest : public appservertest::ServerTest {
protected:
    static std::int64_t nowSeconds() {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Uploads one record for the account in who, an answer of registerPhone. Numbers travel as
    // form text, so a distance of 12000 is sent as "12000.000000". A failed ASSERT leaves only
    // this helper, not the calling test.
    void upload(const Json& who, std::int64_t local, int kind, double distance, double cost, std::int64_t time,
                double caloric) {
        Json up = post("/sport/report_runner_info",
                       {{"user_id", who["user_id"].dump()},
                        {"kind_id", std::to_string(kind)},
                        {"distance", std::to_string(distance)},
                        {"cost_time", std::to_string(cost)},
                        {"time", std::to_string(time)},
                        {"runner_id", std::to_string(local)},
                        {"caloric", std::to_string(caloric)}},
                       who["xyy"]);
        ASSERT_EQ(up["code"], 0) << up.dump();
    }
};

// Kind 3 is a ride and kind 0 a run. The records are spread over two weeks and two users, so that
// a total which mixes kinds, weeks or users comes out wrong.
TEST_F(StatsRoutesTest, RideTotalsAndWeeklyReportsComeFromTheUsersRecords) {
    Json me = registerPhone("13800000021", kDigest);
    Json other = registerPhone("13800000022", kDigest);
    const std::int64_t now = nowSeconds();
    // Exactly 14 days back falls in the week two before this one, whatever weekday the test runs
    // on.
    const std::int64_t twoWeeksAgo = now - 14 * 86400;
    upload(me, -2, 3, 12000, 3600, twoWeeksAgo, 200);
    upload(me, -3, 3, 30000, 7205, twoWeeksAgo + 60, 500);
    upload(me, -4, 0, 3000, 900, twoWeeksAgo + 120, 150);
    upload(me, -5, 0, 5000, 1500, now - 60, 300);
    // The other user's record has the same runner_id, -2, as one of mine, and must not be taken
    // for it.
    upload(other, -2, 0, 8000, 2400, now - 60, 400);
    const std::string uid = me["user_id"].dump();

    Json stat = post("/zelvo7/get_user_sport_stat", {{"user_id", uid}, {"kind_id", "3"}}, me["xyy"]);
    ASSERT_EQ(stat["code"], 0) << stat.dump();
    EXPECT_EQ(stat["total_cnt"], 2);
    // Both rides count: 12000 + 30000 = 42000 metres, and below 3600 + 7205 = 10805 seconds. The
    // runs of 3000 and 5000 stay out.
    EXPECT_EQ(stat["total_distance"], 42000);
    EXPECT_EQ(stat["max_distance"], 30000);
    EXPECT_EQ(stat["total_time"], 10805);
    EXPECT_EQ(stat["kind_id"], 3);
    // Another user's session does not read these totals.
    EXPECT_EQ(post("/zelvo7/get_user_sport_stat", {{"user_id", uid}, {"kind_id", "3"}}, other["xyy"])["code"], 1);
    // With no token at all the answer is 4004, not the 1 given to a valid session of someone else.
    EXPECT_EQ(post("/zelvo7/get_user_sport_stat", {{"user_id", uid}, {"kind_id", "3"}})["code"], 4004);

    // In the request week_cnt says how many weeks to go back, 0 being this one; in the answer it
    // is the number of weeks that have a report.
    Json week = post("/sport/get_user_week", {{"user_id", uid}, {"week_cnt", "0"}}, me["xyy"]);
    ASSERT_EQ(week["code"], 0) << week.dump();
    EXPECT_EQ(week["week_cnt"], 3);  // this week back to the week of the first record
    EXPECT_EQ(week["distances"], 5000);
    // The upload carries no step count, so the server works this out from the record.
    EXPECT_EQ(week["steps"], 6666);
    EXPECT_EQ(week["caloric"], 300);
    EXPECT_EQ(week["rank"], 50);  // the one other active user ran farther
    // The two times are six days apart, not seven: end_time belongs to the last day of the week
    // rather than to the start of the next.
    EXPECT_EQ(week["end_time"].get<std::int64_t>() - week["begin_time"].get<std::int64_t>(), 6 * 86400);
    EXPECT_LE(week["begin_time"].get<std::int64_t>(), now - 60);
    // The days are keyed "1" to "7". Summing them keeps the test independent of the weekday it
    // runs on.
    std::int64_t daySum = 0;
    for (int d = 1; d <= 7; ++d) daySum += week["days_distances"][std::to_string(d)].get<std::int64_t>();
    EXPECT_EQ(daySum, 5000);

    Json old = post("/sport/get_user_week", {{"user_id", uid}, {"week_cnt", "2"}}, me["xyy"]);
    EXPECT_EQ(old["distances"], 3000);  // rides are not in the report
    // Unlike the distance, the calories include the rides: 200 + 500 + 150 = 850.
    EXPECT_EQ(old["caloric"], 850);
    EXPECT_EQ(old["week_cnt"], 3);
    EXPECT_EQ(post("/sport/get_user_week", {{"user_id", uid}, {"week_cnt", "-1"}}, me["xyy"])["code"], 1);

    // A user without records has no reports.
    Json fresh = registerPhone("13800000023", kDigest);
    // Leaving week_cnt out of the request is allowed.
    EXPECT_EQ(post("/sport/get_user_week", {{"user_id", fresh["user_id"].dump()}}, fresh["xyy"])["week_cnt"], 0);
}

TEST_F(StatsRoutesTest, TheShareRedPacketIsOfferedUntilItIsDrawnOnceADay) {
    Json me = registerPhone("13800000024", kDigest);
    const std::string uid = me["user_id"].dump();
    // Operation "1" asks whether the packet is on offer and "2" draws it. Since post gives each
    // "2" a fresh request key, the second draw is judged as a new attempt and not answered with
    // the first one's result.
    auto ask = [&](const char* op) {
        return post("/sport/draw_share_reward", {{"user_id", uid}, {"operation", op}}, me["xyy"])["code"];
    };
    EXPECT_EQ(ask("1"), 0);
    EXPECT_EQ(ask("1"), 0);  // asking takes nothing
    EXPECT_EQ(ask("2"), 0);
    EXPECT_EQ(ask("1"), 1);
    EXPECT_EQ(ask("2"), 1);
    EXPECT_EQ(ask("3"), 1);
    // A full day moves the server to the next date at any time of day, and the packet is on offer
    // again.
    advanceServerClock(86400);
    EXPECT_EQ(ask("1"), 0);
}

}  // namespace
