/*
 * Runs the run list end to end against a test server and a database file, and checks the record
 * helpers behind it. The usual path is to store rows, set the server's answer, open the list, then
 * compare the requests sent, the rows in the table and the groups the controller shows. The
 * signed-in user, the database and the settings are shared by the whole process, so the fixture
 * sets up what it needs before a test and resets the app after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/render/render.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/testing/build_paths.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_driver.h"
#include "records/list/zv_foot_records.h"
#include "records/list/zv_foot_view_controller.h"

namespace {

using platform::testing::Answer;
constexpr double kListUser = 777;
constexpr double kListStart = 1'765'000'000;  // 2025-12-06

// A row as the device holds it: localId is the device's key, runnerId the server's. costTime is
// 1800 here and 1500 in listInfo, which lets a test tell whose value survived.
ZVRunModel listRow(double localId, double runnerId, double time, double distance, bool up, double kind = 0) {
    ZVRunModel m;
    m.userID = kListUser;
    m.localRunnerID = localId;
    m.runnerID = runnerId;
    m.time = time;
    m.distance = distance;
    m.costTime = 1800;
    m.kindID = kind;
    m.isUp = up;
    m.localStatus = 1;
    return m;
}

// A record as the server sends it. It has no audio, feeling, detail, weather or activity fields,
// which the merge test depends on.
Json listInfo(double runnerId, double time, double distance, double kind = 0) {
    return {{"runner_id", runnerId}, {"time", time},         {"distance", distance}, {"cost_time", 1500},
            {"kind_id", kind},       {"user_id", kListUser}, {"status", 0}};
}

class RecordListTest : public platform::testing::ApiServerTest {
protected:
    // The base set-up comes first because baseUrl() belongs to the server it provides. Signing in
    // as kListUser makes the list opened for that id the user's own.
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        platform::Settings::shared().set("api.host", baseUrl());
        UserModel::shareUserModel()->userID = kListUser;
    }
    void TearDown() override {
        // Queued work is run off before the app is reset, so that no late completion meets the
        // next test's state.
        runUntilIdle();
        ZVResetAppForTesting();
        ApiServerTest::TearDown();
    }
    void store(const std::vector<ZVRunModel>& rows) {
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            for (auto& r : rows) ZVDBTable::insertDistanceRecordToDataBase(db, r);
        });
    }
    ZVRunModelList stored() {
        ZVRunModelList out;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { out = ZVFootRecords::selectShown(db, 0, kListUser, true); });
        return out;
    }
    // Opens the signed-in user's run list and waits until the loading has settled.
    std::shared_ptr<ZVFootViewController> openList(platform::ui::UiTestDriver& driver, std::size_t requests) {
        // The recorder must exist before the list opens, or it could miss the first answer.
        platform::NotificationRecorder answers({"NTF_HTTP_GET_RUNNER_INFO"});
        auto vc = ZVFootViewController::initWithUserId(Json(kListUser));
        driver.open(vc);
        // EXPECT, not ASSERT: a fatal assertion needs a function returning void.
        EXPECT_TRUE(runUntilTrue([&] { return answers.count("NTF_HTTP_GET_RUNNER_INFO") >= requests; }));
        // Let the last answer's database work and completion run.
        for (int i = 0; i < 5; ++i) {
            // A database job can post a completion that queues another job, so one round of
            // waiting might stop too early.
            ZVDB::sharedDb()->waitIdle();
            runUntilIdle();
        }
        driver.settle();
        return vc;
    }
};

// Checks the second request's end_cnt against the gap between server total and device count. The
// first answer's record is stored before counting: 40 there and 5 here leave 34 when it is new, 35
// when it is already here. Smaller gaps are raised to 10, and 6 of 6 with a new record counts 7
// and asks for nothing.
TEST_F(RecordListTest, FollowUpPageAsksForWhatTheDeviceLacks) {
    struct Case {
        const char* name;
        int total, local;
        bool newestStored;
        int endCnt;  // 0: no follow-up
    } cases[] = {
        {"25 on the server, 20 here", 25, 20, true, 10},
        // The newest record of the first answer is stored before the count.
        {"3 on the server, none here", 3, 0, false, 10},
        {"40 on the server, 5 here", 40, 5, false, 34},
        {"40 on the server, 5 here, the newest among them", 40, 5, true, 35},
        {"all here", 6, 6, true, 0},
        {"more here than there", 4, 6, true, 0},
        {"as many and the newest new", 6, 6, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table: the shared database is reset before its file is
        // deleted. Clearing the request log makes the counts below this case's own.
        ZVDB::resetShared();
        std::filesystem::remove(ZVDB::databasePath());
        server().clearRequests();
        std::vector<ZVRunModel> rows;
        for (int i = 0; i < c.local; ++i)
            rows.push_back(listRow(-2 - i, 500 + i, kListStart - 86400.0 * i, 3000 + i, true));
        store(rows);
        // Row 0, the newest, has server id 500; 9000 lies outside the ids given above.
        const double newestId = c.newestStored ? 500 : 9000;
        server().answer("/sport/get_runner_info",
                        Answer::json({{"code", 0},
                                      {"total_cnt", c.total},
                                      {"total_distance", 12345},
                                      {"total_cost_time", 4000},
                                      {"infos", Json::array({listInfo(newestId, kListStart + 60, 3000)})}}));
        platform::ui::UiTestDriver driver;
        // The follow-up gets the same one-record answer, fewer than the page asks for, so no third
        // request is due.
        openList(driver, c.endCnt ? 2 : 1);
        auto sent = server().requestsTo("/sport/get_runner_info");
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0].field("begin_cnt"), "0");
        EXPECT_EQ(sent[0].field("end_cnt"), "1");
        EXPECT_EQ(sent[0].field("user_id"), "777");
        if (c.endCnt) {
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[1].field("end_cnt"), std::to_string(c.endCnt));
        } else {
            EXPECT_EQ(sent.size(), 1u);
        }
    }
}

// Merges a server record into a device row with the same server id, 501. The server wins on
// distance and status, which it sends; the device keeps its local id and the fields the answer
// leaves out.
TEST_F(RecordListTest, MergeKeepsWhatOnlyTheDeviceKnows) {
    ZVRunModel row = listRow(-2, 501, kListStart, 5000, true);
    row.audioID = 44;
    row.audioName = "voice.amr";
    row.feeling = ":2:windy";
    row.detail = "[{\"lat\":31.2}]";
    row.weather = "sunny 21";
    row.activityID = 9;
    row.runSource = "normal";
    store({row});
    Json info = listInfo(501, kListStart, 5100.5);
    info["status"] = 1;
    server().answer("/sport/get_runner_info",
                    Answer::json({{"code", 0}, {"total_cnt", 1}, {"infos", Json::array({info})}}));
    platform::ui::UiTestDriver driver;
    auto vc = openList(driver, 1);
    auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = *rows[0];
    EXPECT_EQ(r.localRunnerID, -2);
    EXPECT_DOUBLE_EQ(r.distance.value_or(0), 5100.5);  // the server's value
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.audioID, 44);
    EXPECT_EQ(r.audioName, "voice.amr");
    EXPECT_EQ(r.feeling, ":2:windy");
    EXPECT_EQ(r.detail, "[{\"lat\":31.2}]");
    EXPECT_EQ(r.weather, "sunny 21");
    EXPECT_EQ(r.activityID, 9);
    EXPECT_EQ(r.localStatus, 1);
    ASSERT_EQ(vc->runArray.size(), 1u);
    // The list shows 25'00" from the server's 1500 s; the device's 1800 s would read 30'00".
    EXPECT_FALSE(driver.findViewByText(ZVFootRecords::costTimeText(1500)) == nullptr);
}

// One row is on the device and three are on the server: 600 merges into the local row, 602 and 603
// are inserted. 603 starts thirty days after kListStart, which puts it in January 2026, while the
// other two add up to December's 6000 m.
TEST_F(RecordListTest, NewServerRecordsAreStoredAndGroupedByMonth) {
    store({listRow(-2, 600, kListStart, 4000, true)});
    Json infos = Json::array({listInfo(603, kListStart + 86400 * 30, 7000), listInfo(602, kListStart + 3600, 2000),
                              listInfo(600, kListStart, 4000)});
    server().answerOnce("/sport/get_runner_info",
                        Answer::json({{"code", 0}, {"total_cnt", 3}, {"infos", Json::array({infos[0]})}}));
    server().answer("/sport/get_runner_info", Answer::json({{"code", 0}, {"total_cnt", 3}, {"infos", infos}}));
    platform::ui::UiTestDriver driver;
    auto vc = openList(driver, 2);
    auto rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->localRunnerID, 603);  // a downloaded record keeps its server id as local id
    EXPECT_EQ(rows[2]->localRunnerID, -2);
    ASSERT_EQ(vc->runArray.size(), 2u);  // January, then December
    EXPECT_EQ(vc->runArray[1].size(), 2u);
    EXPECT_EQ(vc->monthRunMileArray[1], 6000);
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "record_list.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), out, 2));
}

// Opens the list of user 4242 while 777 is signed in: the records are shown from the answers and
// not written.
TEST_F(RecordListTest, AnotherUsersListShowsTheServersRecordsAndStoresNothing) {
    Json infos = Json::array({listInfo(801, kListStart + 86400 * 30, 7000), listInfo(800, kListStart, 4000)});
    server().answer("/sport/get_runner_info", Answer::json({{"code", 0}, {"total_cnt", 2}, {"infos", infos}}));
    platform::NotificationRecorder answers({"NTF_HTTP_GET_RUNNER_INFO"});
    auto vc = ZVFootViewController::initWithUserId(Json(4242));
    vc->setNick("Lin");
    platform::ui::UiTestDriver driver;
    driver.open(vc);
    ASSERT_TRUE(runUntilTrue([&] { return answers.count("NTF_HTTP_GET_RUNNER_INFO") >= 2; }));
    ZVDB::sharedDb()->waitIdle();
    runUntilIdle();
    driver.settle();
    EXPECT_FALSE(vc->isMyInfo);
    auto sent = server().requestsTo("/sport/get_runner_info");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].field("user_id"), "4242");
    EXPECT_EQ(sent[1].field("end_cnt"), "10");
    // listInfo puts user_id 777 in the records, the same user stored() asks for.
    EXPECT_TRUE(stored().empty());
    ASSERT_EQ(vc->runArray.size(), 2u);
    EXPECT_EQ(vc->titleLabel->text(), MSFormatv(MSLocalizedString("common.foot.format"), std::string("Lin")));
    EXPECT_EQ(UserModel::shareUserModel()->outsideRunMileage, Json());  // the shown user's profile, not ours
}

// Copies agree in whole seconds and whole metres; here they start 0.4 s apart, with distances from
// 5000.3 m up in steps of 0.1. Neighbours are compared pair by pair: with three uploaded, each
// pair drops its later row and the first stays; with none uploaded, each pair drops its earlier
// row and the last stays.
TEST_F(RecordListTest, DuplicatesGoByLocalIdKeepingTheUploadedOne) {
    struct Case {
        const char* name;
        std::vector<bool> uploaded;  // newest first, all the same second and metres
        int survivor;                // position in the stored order of the one left
    } cases[] = {
        {"first uploaded", {true, false}, 0},
        {"neither uploaded", {false, false}, 1},
        {"three uploaded", {true, true, true}, 0},
        {"three not uploaded", {false, false, false}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZVDB::resetShared();
        std::filesystem::remove(ZVDB::databasePath());
        std::vector<ZVRunModel> rows;
        // The copies share a server id: deleting by it would take them all.
        for (std::size_t i = 0; i < c.uploaded.size(); ++i)
            rows.push_back(listRow(-2 - static_cast<double>(i), 700, kListStart + 0.4 * static_cast<double>(i),
                                   5000.3 + 0.1 * static_cast<double>(i), c.uploaded[i]));
        rows.push_back(listRow(-20, 701, kListStart - 86400, 5000, false));  // another day stays
        // Stored starts are whole seconds: the copies tie, and the list's
        // order among them is the one the walk sees.
        store(rows);
        auto before = stored();
        ASSERT_EQ(before.size(), c.uploaded.size() + 1);
        // A tie may have put the copies in another order than they were inserted in, so the upload
        // flags are dealt out again by read position. The update goes by local id because the
        // copies share server id 700.
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            for (std::size_t i = 0; i < c.uploaded.size(); ++i) {
                ZVRunModel r = *before[i];
                r.isUp = c.uploaded[i];
                ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, r, r.localRunnerID);
            }
            EXPECT_EQ(ZVFootRecords::deleteRepeatRunData(db, 0, kListUser), static_cast<int>(c.uploaded.size()) - 1);
        });
        auto after = stored();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0]->localRunnerID, before[static_cast<std::size_t>(c.survivor)]->localRunnerID);
        EXPECT_EQ(after[1]->localRunnerID, -20);
    }
}

TEST_F(RecordListTest, TextsOfRowsAndTotals) {
    auto& lang = MSLocalizable::shared();
    // 3600 s for 1 km is the slowest pace still written out; 3601 s is past it. 5000 m in 1712 s
    // is 342.4 s per km, cut to 342, or 5 min 42 s.
    struct Pace {
        double d, c;
        std::string want;
    } paces[] = {
        {0, 100, lang.localizedStringForKey("common.pace.min.text")},
        {0.01, 100, lang.localizedStringForKey("common.pace.min.text")},
        {1000, 3601, lang.localizedStringForKey("common.pace.max.text")},
        {1000, 3600, MSFormatv(lang.localizedStringForKey("common.pace.format"), 60L, 0L)},
        {5000, 1712, MSFormatv(lang.localizedStringForKey("common.pace.format"), 5L, 42L)},
    };
    for (auto& p : paces) EXPECT_EQ(ZVFootRecords::getAvgSpeedWithDistance(p.d, p.c), p.want) << p.d << " " << p.c;
    // 99999 and 100000 m straddle one change of format key, and 1000000 m is the first value past
    // the next.
    EXPECT_EQ(ZVFootRecords::totalDistanceText(99999),
              MSFormatv(lang.localizedStringForKey("common.distance4.format"), 99.999));
    EXPECT_EQ(ZVFootRecords::totalDistanceText(100000),
              MSFormatv(lang.localizedStringForKey("common.distance2.format"), 100.0));
    EXPECT_EQ(ZVFootRecords::totalDistanceText(1000000),
              MSFormatv(lang.localizedStringForKey("common.distance3.format"), 1000.0));
    // Minutes are not split into hours: 3725 s is 62 min 5 s.
    EXPECT_EQ(ZVFootRecords::costTimeText(3725), "62'05\"");
    struct Kind {
        double kind;
        const char* key;
    } kinds[] = {{0, "common.run.outdoor.text"},
                 {1, "common.run.outdoor.text"},
                 {2, "common.run.indoor.text"},
                 {3, "common.ride"},
                 {4, "common.walk"},
                 {7, "common.sport.text"}};
    for (auto& k : kinds) EXPECT_EQ(ZVFootRecords::typeText(k.kind), lang.localizedStringForKey(k.key)) << k.kind;

    // A reused cell takes the caption of its new row, whatever the kind.
    ZVRunnerCell cell;
    auto walk = std::make_shared<ZVRunModel>(listRow(-2, 1, kListStart, 3000, true, 4));
    // Kind 9 takes the default caption, which has to replace the walk text set just before on the
    // same cell.
    auto odd = std::make_shared<ZVRunModel>(listRow(-3, 2, kListStart, 3000, true, 9));
    cell.refreshUIWithRunnerModel(*walk);
    EXPECT_EQ(cell.typeLabel->text(), lang.localizedStringForKey("common.walk"));
    cell.refreshUIWithRunnerModel(*odd);
    EXPECT_EQ(cell.typeLabel->text(), lang.localizedStringForKey("common.sport.text"));
}

}  // namespace
