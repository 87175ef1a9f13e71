// The heartbeat against a stand-in server on 127.0.0.1, on the manual clock.
#include <gtest/gtest.h>

#include <atomic>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testserver/api_server_test.h"
#include "recording/heartbeat/zv_heartbeat_tool.h"

namespace {

using platform::testing::Answer;
using platform::testing::RecordedRequest;

constexpr double kHeartbeatUser = 8080;
constexpr const char* kInfoPath = "/sport/report_runner_info";
constexpr const char* kPathPath = "/sport/report_runner_path_data";

// Runs the real heartbeat, database and upload flights against a local server. Each test adds
// records first and creates the shared tool afterwards, because beat 0 tries to upload as soon as
// the tool exists.
class HeartbeatTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        platform::Settings::shared().set("api.host", baseUrl());
        // The shared objects outlive a test, so they are all put back here; the user is set after
        // that, or the reset would undo it.
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVSportTool::resetSharedForTesting();
        ZVHeartbeatTool::resetSharedForTesting();
        ZVRecordUploadFlight::resetForTesting();
        UserModel::shareUserModel()->clear();
        UserModel::shareUserModel()->userID = kHeartbeatUser;
        // Each report gets a server id; answers can be turned to failures.
        server().handle(kInfoPath, [this](const RecordedRequest&) {
            // A refusal does not raise served_, so the first accepted report gets 90001 however
            // many were refused before it.
            if (failInfo_) return Answer::json({{"code", 1}, {"msg", "busy"}});
            return Answer::json({{"code", 0}, {"runner_id", 90000 + (++served_)}}).withDelay(infoDelay_);
        });
        server().answer(kPathPath, Answer::json({{"code", 0}}));
    }
    void TearDown() override {
        // The heartbeat goes first so that it starts nothing new; the loop then drains what is
        // still queued before the app and the server are taken down.
        ZVHeartbeatTool::resetSharedForTesting();
        ZVRecordUploadFlight::resetForTesting();
        runUntilIdle();
        ZVResetAppForTesting();
        ApiServerTest::TearDown();
    }

    // A stored record of the user; `points` track points for it.
    double addRecord(double kind, double localStatus = 1, int points = 0, std::string detail = "[]") {
        // Ascending local ids: the heartbeat sends them in the order added.
        const double id = nextLocalId_++;
        ZVRunModel r;
        r.localRunnerID = id;
        r.runnerID = id;
        r.userID = kHeartbeatUser;
        r.kindID = kind;
        r.distance = 3000;
        r.costTime = 900;
        // Spaces the records 4000 s apart, more than the 900 s each lasts, so they never overlap:
        // id -100 starts at 1765000000, id -99 at 1765004000.
        r.time = 1765000000 + (id + 100) * 4000;
        r.localStatus = localStatus;
        r.detail = detail;
        r.runSource = "normal";
        r.locationSdk = 1;
        // The assertions return from this lambda only: after a failed insert the test is marked
        // failed, but addRecord still hands back the id.
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, r));
            for (int i = 0; i < points; ++i) {
                ZvRunPoint p;
                p.latitude = 22.5 + i * 0.0001;
                p.longitude = 113.9;
                p.altitude = 10;
                p.horizontalAccuracy = 5;
                p.speed = 3;
                p.time = *r.time + i * 5;
                p.recordId = id;
                p.userId = kHeartbeatUser;
                ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(p, db));
            }
        });
        return id;
    }
    // Reads the row from the database at every call, so a check sees what the heartbeat wrote and
    // not a copy taken earlier.
    static std::shared_ptr<ZVRunModel> stored(double localId) {
        std::shared_ptr<ZVRunModel> r;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { r = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, localId); });
        return r;
    }
    void setOnline(const Json& values) { platform::UserDefaults::standard().setDictionary("um_online_dic", values); }
    // Counts every report that reached the server, the refused ones included.
    size_t reports() { return server().requestsTo(kInfoPath).size(); }
    // One beat of clock time, then the answers that come back.
    void beat() {
        advance(ZVHeartbeatTool::kBeatSeconds);
        settleAnswers();
    }
    // Until the heartbeat has nothing under way: no database read, no
    // request out, no wait for another upload (the clock stands still).
    void settleAnswers() {
        auto tool = ZVHeartbeatTool::shareHeartbeatTool();
        runUntilIdle();
        EXPECT_TRUE(runUntil([&] { return !tool->isBusy(); }));
        // The database may finish work after the tool stops being busy; the second pass of the
        // loop then runs whatever that work queued.
        ZVDB::sharedDb()->waitIdle();
        runUntilIdle();
    }

    std::atomic<bool> failInfo_{false};
    std::atomic<int> served_{0};
    double infoDelay_ = 0;
    double nextLocalId_ = -100;
};

// Two finished records wait while the first report is refused. The refusal ends the attempt, so
// the second record is not tried until beat 10, where one success leads straight to the next
// record.
TEST_F(HeartbeatTest, UploadsAtTheConfiguredBeatsAndChainsTheWaitingRecords) {
    const double first = addRecord(0), second = addRecord(3);
    addRecord(0, 0);  // unfinished: never sent by the heartbeat
    // Set before the tool is created, since beat 0 would otherwise upload both records.
    failInfo_ = true;
    auto tool = ZVHeartbeatTool::shareHeartbeatTool();
    EXPECT_EQ(tool->uploadInterval(), 10);
    EXPECT_EQ(tool->summaryInterval(), 60);
    settleAnswers();
    // Beat 0 tries at once; the refusal leaves the record waiting.
    EXPECT_EQ(tool->beatNumber(), 1);
    EXPECT_EQ(reports(), 1u);
    EXPECT_FALSE(stored(first)->isUp);
    EXPECT_FALSE(tool->isUploading());
    failInfo_ = false;
    for (int b = 1; b < 10; ++b) beat();
    EXPECT_EQ(reports(), 1u);
    // Beat 10: the first record, then at once the second.
    beat();
    // One refused report at beat 0 and two accepted ones at beat 10.
    EXPECT_EQ(reports(), 3u);
    auto r1 = stored(first), r2 = stored(second);
    EXPECT_TRUE(r1->isUp);
    EXPECT_TRUE(r1->isGetRunner);
    EXPECT_EQ(r1->runnerID, 90001.0);
    EXPECT_TRUE(r2->isUp);
    EXPECT_EQ(r2->runnerID, 90002.0);
    const auto sent = server().requestsTo(kInfoPath);
    // sent[0] is the refused try of beat 0, so the chain of beat 10 starts at index 1.
    EXPECT_EQ(sent[1].field("kind_id").value_or(""), "0");
    EXPECT_EQ(sent[2].field("kind_id").value_or(""), "3");
    // Nothing left: beat 20 sends nothing.
    for (int b = 11; b <= 20; ++b) beat();
    EXPECT_EQ(reports(), 3u);
}

// The interval may come as text or as a number. Zero leaves beat 0 as the only upload beat, and a
// negative value counts by its size, so "-6" uploads at beats 0, 6 and 12.
TEST_F(HeartbeatTest, IntervalsFromTheOnlineConfiguration) {
    struct Case {
        Json value;
        std::vector<int> uploadBeats;  // within beats 0..12
    } cases[] = {
        {Json("0"), {0}},
        {Json(4), {0, 4, 8, 12}},
        {Json("-6"), {0, 6, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        // A fresh tool starts again at beat 0, so the beats of one case do not shift those of the
        // next.
        ZVHeartbeatTool::resetSharedForTesting();
        setOnline({{"um_upload_database_time_interval", c.value}});
        failInfo_ = true;  // the record stays waiting, so every upload beat sends it
        addRecord(0);
        // Records of earlier cases are still waiting too, so the test looks at whether the count
        // grows in a beat. It is taken before the tool is created, to catch the report of beat 0.
        const size_t before = reports();
        auto tool = ZVHeartbeatTool::shareHeartbeatTool();
        std::vector<int> seen;
        settleAnswers();
        if (reports() > before) seen.push_back(0);
        for (int b = 1; b <= 12; ++b) {
            const size_t n = reports();
            beat();
            if (reports() > n) seen.push_back(b);
        }
        EXPECT_EQ(seen, c.uploadBeats);
    }
    EXPECT_TRUE(ZVHeartbeatTool::isDueBeat(0, 0));
    EXPECT_FALSE(ZVHeartbeatTool::isDueBeat(7, 0));
}

// With an interval of 1 every beat is an upload beat, so only the upload already under way keeps
// the later beats from sending the record again.
TEST_F(HeartbeatTest, ABeatWhileTheRecordIsInFlightDoesNotSendItAgain) {
    setOnline({{"um_upload_database_time_interval", 1}});
    const double id = addRecord(0);
    infoDelay_ = 0.3;  // real seconds: several beats of the manual clock pass meanwhile
    auto tool = ZVHeartbeatTool::shareHeartbeatTool();
    // Waits only until the request has arrived; settleAnswers would wait for the answer too and
    // leave nothing in flight.
    ASSERT_TRUE(runUntil([&] { return reports() >= 1; }));
    EXPECT_TRUE(tool->isUploading());
    advance(60);
    advance(60);
    advance(60);
    // Beat 0 has made the number 1, and three advances of one beat each make it 4.
    EXPECT_EQ(tool->beatNumber(), 4);  // the beat ran on this thread, in the clock's step
    ASSERT_TRUE(runUntil([&] { return !tool->isUploading(); }));
    settleAnswers();
    EXPECT_EQ(reports(), 1u);
    EXPECT_TRUE(stored(id)->isUp);
}

// Covers both sides of the upload flight: first another sender holds the ticket and the heartbeat
// must wait, then the heartbeat holds it and others must wait.
TEST_F(HeartbeatTest, ARecordAnotherUploadHasInFlightIsNotSentTwice) {
    setOnline({{"um_upload_database_time_interval", 1}});
    const double screenSends = addRecord(0), next = addRecord(3);
    // The record screen is sending the first record when the beat comes.
    auto screenTicket = ZVRecordUploadFlight::take(screenSends);
    ASSERT_TRUE(screenTicket);
    auto tool = ZVHeartbeatTool::shareHeartbeatTool();
    // settleAnswers cannot be used here: the tool stays busy for as long as the screen holds its
    // ticket.
    runUntilIdle();
    ZVDB::sharedDb()->waitIdle();
    runUntilIdle();
    EXPECT_TRUE(tool->isBusy());
    advance(ZVHeartbeatTool::kBeatSeconds);  // a later beat sends nothing either
    runUntilIdle();
    ZVDB::sharedDb()->waitIdle();
    runUntilIdle();
    EXPECT_EQ(reports(), 0u);
    // The screen's upload lands (its row rewritten first): the chain goes on
    // with the next record only.
    auto row = stored(screenSends);
    // The row must be marked as uploaded before the ticket lands. The landing wakes the chain,
    // which would otherwise still find this record waiting.
    row->isUp = true;
    row->runnerID = 777;
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
        ASSERT_TRUE(ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, *row, screenSends));
    });
    screenTicket->landed(777);
    screenTicket.reset();
    settleAnswers();
    ASSERT_EQ(reports(), 1u);
    // The only report so far carries kind 3, the second record's kind, so the heartbeat did not
    // send the first one.
    EXPECT_EQ(server().requestsTo(kInfoPath)[0].field("kind_id").value_or(""), "3");
    EXPECT_TRUE(stored(next)->isUp);
    EXPECT_EQ(stored(screenSends)->runnerID, 777.0);

    // The other way round: while the heartbeat sends a record, nobody else
    // gets it, and whoever waits learns the server's id.
    const double third = addRecord(0);
    // The delay holds the answer back long enough to look at the flight while the report is out.
    infoDelay_ = 0.3;
    advance(ZVHeartbeatTool::kBeatSeconds);
    ASSERT_TRUE(runUntil([&] { return reports() == 2; }));
    EXPECT_TRUE(ZVRecordUploadFlight::isInFlight(third));
    // A second take of a record in flight yields an empty ticket.
    EXPECT_FALSE(ZVRecordUploadFlight::take(third));
    std::optional<double> landedAs;
    ZVRecordUploadFlight::whenLanded(third, [&](std::optional<double> id) { landedAs = id; });
    // Landing without an id would leave landedAs empty, so this wait also checks that an id was
    // passed on.
    ASSERT_TRUE(runUntil([&] { return landedAs.has_value(); }));
    EXPECT_EQ(*landedAs, stored(third)->runnerID.value_or(0));
    EXPECT_TRUE(stored(third)->isUp);
    EXPECT_FALSE(ZVRecordUploadFlight::isInFlight(third));
}

// Recording blocks uploads in two places: at the start of a beat, and between two records of a
// chain.
TEST_F(HeartbeatTest, NoUploadWhileRecording) {
    addRecord(0);
    const double second = addRecord(0);
    auto sport = ZVSportTool::shareSportTool();
    // Set before the tool is created, so that beat 0 already finds a recording under way.
    sport->setIsSportRecording(true);
    auto tool = ZVHeartbeatTool::shareHeartbeatTool();
    settleAnswers();
    EXPECT_EQ(reports(), 0u);
    // A recording that starts while a report is out stops the chain.
    sport->setIsSportRecording(false);
    infoDelay_ = 0.3;
    // Plain advances instead of beat(), which would wait for the delayed answer; the recording has
    // to start while the report of beat 10 is still out.
    for (int b = 1; b <= 10; ++b) advance(60);
    ASSERT_TRUE(runUntil([&] { return reports() >= 1; }));
    sport->setIsSportRecording(true);
    ASSERT_TRUE(runUntil([&] { return !tool->isUploading(); }));
    settleAnswers();
    EXPECT_EQ(reports(), 1u);
    // The report already out is allowed to finish, but the second record stays for a later beat.
    EXPECT_FALSE(stored(second)->isUp);
}

// Three records go out in one chain. Stored points replace the detail text, a record without
// points keeps its text, and the one of kind 1 also needs its path accepted before it counts as
// uploaded.
TEST_F(HeartbeatTest, PaceTrainingWaitsForItsPathAndPointsTravelInDetail) {
    const double withPoints = addRecord(0, 1, 3, "old");
    const double withoutPoints = addRecord(3, 1, 0, "kept as it was");
    const double training = addRecord(1, 1, 2, "[]");
    server().answer(kPathPath, Answer::json({{"code", 1}}));
    auto tool = ZVHeartbeatTool::shareHeartbeatTool();
    settleAnswers();
    ASSERT_EQ(reports(), 3u);
    const auto sent = server().requestsTo(kInfoPath);
    // The three stored points are sent as an array in place of the text "old".
    const Json points = platform::parseJson(sent[0].field("detail").value_or("null"));
    ASSERT_TRUE(points.is_array());
    EXPECT_EQ(points.size(), 3u);
    EXPECT_EQ(sent[1].field("detail").value_or(""), "kept as it was");
    EXPECT_TRUE(stored(withPoints)->isUp);
    EXPECT_TRUE(stored(withoutPoints)->isUp);
    // The training record's path was refused: not uploaded yet.
    EXPECT_EQ(server().requestsTo(kPathPath).size(), 1u);
    // Its info report was accepted, but that alone does not mark the record as uploaded.
    EXPECT_FALSE(stored(training)->isUp);
    server().answer(kPathPath, Answer::json({{"code", 0}}));
    for (int b = 1; b <= 10; ++b) beat();
    // One refused path at beat 0 and one accepted at beat 10.
    EXPECT_EQ(server().requestsTo(kPathPath).size(), 2u);
    EXPECT_TRUE(stored(training)->isUp);
}

// An attempt without network must leave the tool free again, or the record would never go out once
// the network is back.
TEST_F(HeartbeatTest, NoNetworkEndsTheAttemptBeforeAnyRequest) {
    const double id = addRecord(0);
    setNetworkDown();
    auto tool = ZVHeartbeatTool::shareHeartbeatTool();
    settleAnswers();
    EXPECT_FALSE(tool->hasNetwork());
    EXPECT_FALSE(tool->isUploading());
    setNetworkUp();
    for (int b = 1; b <= 10; ++b) beat();
    EXPECT_TRUE(tool->hasNetwork());
    // A total of 1 also shows that beat 0 sent nothing.
    EXPECT_EQ(reports(), 1u);
    EXPECT_TRUE(stored(id)->isUp);
}

// The flags are set once beat 0 is over, so it cannot clear them. They last through beats 1 to 59
// and fall at beat 60.
TEST_F(HeartbeatTest, SummaryStatusResetEverySixtyBeats) {
    auto tool = ZVHeartbeatTool::shareHeartbeatTool();
    settleAnswers();
    auto sport = ZVSportTool::shareSportTool();
    sport->isGetRunInfo = sport->isGetCycleInfo = true;
    for (int b = 1; b < 60; ++b) advance(60);
    EXPECT_TRUE(sport->isGetRunInfo);
    advance(60);
    EXPECT_FALSE(sport->isGetRunInfo);
    EXPECT_FALSE(sport->isGetCycleInfo);
}

// Days are written as year, month and day in one number. The cases cross the ends of a month, a
// year and February with and without a leap day; 20261332 is no date and gives 0.
TEST_F(HeartbeatTest, NextDayNumber) {
    struct Case {
        std::int64_t day, next;
    } cases[] = {{20261217, 20261218}, {20261231, 20270101}, {20240228, 20240229}, {20230228, 20230301},
                 {20240229, 20240301}, {20260430, 20260501}, {20261332, 0}};
    for (const auto& c : cases) EXPECT_EQ(ZVHeartbeatTool::getNextDayNumWithDayNum(c.day), c.next) << c.day;
}

}  // namespace
