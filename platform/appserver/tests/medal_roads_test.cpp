// Medals: earned by what the user uploads, collected once, each user's own.
#include "platform/appserver/tests/server_support.h"

#include <chrono>

namespace {

using appservertest::kDigest;

// Uploads records, then reads the medals back as a map by key to compare status and progress. As
// the tests use them, status 2 is not earned, 0 is earned and waiting, and 1 is collected.
class MedalRoadsTest : public appservertest::ServerTest {
protected:
    static std::int64_t nowSeconds() {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Returns void because ASSERT_EQ leaves the function without a value. A failure ends this
    // helper but not the test that called it.
    void upload(const Json& who, std::int64_t local, int kind, double distance, std::int64_t time) {
        Json up = post("/sport/report_runner_info",
                       {{"user_id", who["user_id"].dump()},
                        {"kind_id", std::to_string(kind)},
                        {"distance", std::to_string(distance)},
                        {"cost_time", "1800"},
                        {"time", std::to_string(time)},
                        {"runner_id", std::to_string(local)}},
                       who["xyy"]);
        ASSERT_EQ(up["code"], 0) << up.dump();
    }
    // The user's medals by key.
    std::map<std::string, Json> medals(const Json& who) {
        Json answer = post("/sport/get_user_honor_v2", {{"user_id", who["user_id"].dump()}}, who["xyy"]);
        EXPECT_EQ(answer["code"], 0) << answer.dump();
        std::map<std::string, Json> out;
        // An answer without infos yields an empty map, so a refused request shows up in the
        // caller's checks and does not throw here.
        for (const Json& m : answer.value("infos", Json::array())) out[m["key"].get<std::string>()] = m;
        return out;
    }
    Json collect(const Json& who, const std::string& key, const std::string& operation = "draw") {
        return post("/sport/operate_user_honor_v2",
                    {{"user_id", who["user_id"].dump()}, {"key", key}, {"oper_type", operation}}, who["xyy"]);
    }
};

TEST_F(MedalRoadsTest, AQualifyingRecordEarnsItsMedalWhichIsCollectedOnce) {
    Json me = registerPhone("13800000041", kDigest);
    Json other = registerPhone("13800000042", kDigest);
    auto before = medals(me);
    // Medals not yet earned are listed too, so a new user sees the full set of 30 with their
    // targets.
    ASSERT_EQ(before.size(), 30u);
    for (const auto& [key, m] : before) EXPECT_EQ(m["status"], 2) << key;
    EXPECT_EQ(before["day_run_5000"]["totalCount"], 5000);
    EXPECT_EQ(before["day_run_5000"]["title"], "跑步5公里");
    EXPECT_TRUE(before["day_run_5000"]["content_ios"].is_string());

    const std::int64_t now = nowSeconds();
    // 5200 passes the targets of 2000 and 5000 but not 10000, where it shows as progress.
    upload(me, -2, 0, 5200, now - 3600);
    upload(me, -3, 4, 12000, now - 3000);  // a walk of 12,000 steps
    auto after = medals(me);
    EXPECT_EQ(after["day_run_2000"]["status"], 0);
    EXPECT_EQ(after["day_run_5000"]["status"], 0);
    EXPECT_EQ(after["day_run_10000"]["status"], 2);
    EXPECT_EQ(after["day_run_10000"]["curCount"], 5200);
    EXPECT_EQ(after["day_step_10000"]["status"], 0);
    EXPECT_EQ(after["day_step_20000"]["curCount"], 12000);
    // The 12000 of the walk are steps and must not be added to the distance run, so the total
    // stays 5200.
    EXPECT_EQ(after["all_run_100000"]["curCount"], 5200);
    EXPECT_EQ(after["day_run_2000"]["curCount"], 2000);  // progress stops at the target
    // Another user's records earn this user nothing, and the other's medals are the other's.
    EXPECT_EQ(medals(other)["day_run_2000"]["status"], 2);
    EXPECT_EQ(post("/sport/get_user_honor_v2", {{"user_id", me["user_id"].dump()}}, other["xyy"])["code"], 1);

    Json drawn = collect(me, "day_run_5000");
    ASSERT_EQ(drawn["code"], 0) << drawn.dump();
    EXPECT_EQ(medals(me)["day_run_5000"]["status"], 1);
    EXPECT_EQ(collect(me, "day_run_5000")["msg"], "the medal day_run_5000 was collected already");
    EXPECT_EQ(collect(me, "day_run_10000")["msg"], "the medal day_run_10000 is not earned yet");
    EXPECT_EQ(collect(me, "no_such_medal")["code"], 1);
    EXPECT_EQ(collect(me, "day_run_2000", "give")["code"], 1);
    EXPECT_EQ(collect(other, "day_run_2000")["code"], 1);
    // One row for the one medal drawn; the five refused attempts above leave none.
    EXPECT_EQ(appServer().rows("honors").size(), 1u);
}

TEST_F(MedalRoadsTest, DaysInARowCountOnTheUsersCalendar) {
    Json me = registerPhone("13800000043", kDigest);
    // Noon of the China-time day `back` days ago.
    const std::int64_t zone = 8 * 3600, now = nowSeconds();
    // Adding the zone before dividing cuts at China's midnight, and subtracting it returns to UTC.
    // With now = 1700000000 and back = 1: 1700028800 is cut to 1700006400, less 28800 is
    // 1699977600, less a day plus 12 hours is 1699934400. Callers use back of 1 or more, since
    // noon today may still lie ahead.
    auto noon = [&](int back) { return (now + zone) / 86400 * 86400 - zone - back * 86400 + 12 * 3600; };
    // Days 3 and 2 ago make two in a row, and the day before today makes it three. The day 6 ago
    // is uploaded last and stands apart, as days 5 and 4 are empty, so the count stays 3.
    upload(me, -2, 0, 1000, noon(3));
    upload(me, -3, 0, 1000, noon(2));
    EXPECT_EQ(medals(me)["comp_run_3"]["curCount"], 2);
    upload(me, -4, 0, 1000, noon(1));
    auto m = medals(me);
    EXPECT_EQ(m["comp_run_3"]["status"], 0);
    EXPECT_EQ(m["comp_run_7"]["curCount"], 3);
    // A gap starts the count again; the longest run stands.
    upload(me, -5, 0, 1000, noon(6));
    EXPECT_EQ(medals(me)["comp_run_7"]["curCount"], 3);
}

}  // namespace
