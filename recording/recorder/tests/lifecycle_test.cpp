// Start, clock, pause, resume and stop of the recorder, against the real
// database file of a fresh device.
#include "recorder_test_support.h"

namespace rectest {
namespace {

using LifecycleTest = RecorderTest;

TEST_F(LifecycleTest, NewRecordIsStoredWithNegativeIdAndRunsItsClock) {
    ZVRunMgr mgr;
    // Listening begins before startRecord, so the counts below cover everything sent from the
    // first call on, including whatever the early fix might have caused.
    platform::NotificationRecorder rec({NTF_MGR_RUN_LOCATION_UPDATE, NTF_MGR_RUN_TIME_UPDATE});
    ZVSportTool::shareSportTool()->runSource = std::string("group_run");
    // The fraction makes the stored start time telling: the row must hold ...600, while rounding
    // .75 to the nearest second would give ...601.
    clock_->set(1767225600.75);

    bool called = false;
    // The model comes back at once, but its id is filled in later on the same object. A caller
    // that keeps this pointer therefore sees localRunnerID turn from unset to -2 once the block
    // has run.
    auto returned = mgr.startRecord(3, nullptr, [&] { called = true; });
    ASSERT_TRUE(returned);
    // Not stored yet, and no fix is taken until the database has answered.
    EXPECT_FALSE(returned->localRunnerID);
    EXPECT_FALSE(mgr.isRunning());
    EXPECT_TRUE(mgr.isStarting());
    post(fixAt(0));
    EXPECT_TRUE(mgr.runPointArr().empty());

    ASSERT_TRUE(runUntil([&] { return called; }));
    EXPECT_EQ(returned, mgr.runModel());
    EXPECT_TRUE(mgr.isRunning());
    EXPECT_TRUE(mgr.isLocating());
    EXPECT_FALSE(mgr.isResume());
    EXPECT_EQ(rec.count(NTF_MGR_RUN_LOCATION_UPDATE), 1u);
    EXPECT_TRUE(ZVSportTool::shareSportTool()->isSportRecording());
    EXPECT_FALSE(ZVSportTool::shareSportTool()->runSource);  // taken by the record

    // A fresh database gives out -2 first and the ids go down from there. Until a record has
    // another id, runnerID and localRunnerID hold the same negative number.
    const auto stored = storedRecord(-2.0);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->runnerID, -2.0);
    EXPECT_EQ(returned->localRunnerID, -2.0);
    EXPECT_EQ(returned->runnerID, -2.0);
    EXPECT_EQ(stored->kindID, 3.0);
    EXPECT_EQ(stored->time, 1767225600.0);  // whole seconds
    EXPECT_EQ(stored->userID, kUserId);
    EXPECT_EQ(stored->distance, 0.0);
    EXPECT_EQ(stored->localStatus, 0.0);
    EXPECT_EQ(stored->runSource, "group_run");
    EXPECT_EQ(stored->locationSdk, static_cast<double>(MapManager::mapTypeForNewRecord()));
    const auto last = ZVSportTool::getLastLocalSport();
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)[ZVSportTool::kLastLocalRunnerIdKey], -2.0);
    EXPECT_EQ((*last)[ZVSportTool::kLastSportKindIdKey], 3.0);

    advance(3);
    EXPECT_EQ(mgr.secCount(), 3);
    EXPECT_EQ(rec.count(NTF_MGR_RUN_TIME_UPDATE), 3u);
    // The clock runs in the default mode only: ticks while tracking are lost.
    platform::RunLoop::main().setCurrentMode(platform::RunLoopMode::Tracking);
    advance(2);
    platform::RunLoop::main().setCurrentMode(platform::RunLoopMode::Default);
    // Still 3 and not 5: the two ticks missed while tracking are not made up when the default mode
    // returns.
    EXPECT_EQ(mgr.secCount(), 3);

    // The next record counts down.
    EXPECT_TRUE(stop(mgr) == false);
    // The first record had no distance, so the stop deleted it, yet its id -2 is not given out
    // again. Its "group_run" was used up as well, which is why this record falls back to "normal".
    start(mgr);
    EXPECT_EQ(mgr.runModel()->localRunnerID, -3.0);
    EXPECT_EQ(mgr.runModel()->runSource, "normal");
}

TEST_F(LifecycleTest, OnlyRunsAndRidesAreRecorded) {
    struct Case {
        std::int64_t kind;
        bool recorded;
    } cases[] = {{0, true}, {1, true}, {3, true}, {2, false}, {4, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ZVRunMgr mgr;
        auto given = std::make_shared<ZVRunModel>();
        bool called = false;
        // Refused kinds get a model to restore so that the return value can be told apart:
        // startRecord must hand back that same pointer untouched. Accepted kinds pass null to get
        // a new record.
        auto returned = mgr.startRecord(c.kind, c.recorded ? nullptr : given, [&] { called = true; });
        // A refused kind is refused at once; an accepted one starts once the
        // database has answered.
        if (c.recorded) {
            EXPECT_TRUE(runUntil([&] { return called; }));
        }
        // Draining the loop gives a block wrongly queued for a refused kind the chance to run
        // before the flag is read.
        runUntilIdle();
        EXPECT_EQ(called, c.recorded);
        EXPECT_EQ(mgr.isRunning(), c.recorded);
        if (!c.recorded) {
            EXPECT_EQ(returned, given);
            EXPECT_FALSE(mgr.isStarting());
            EXPECT_FALSE(ZVSportTool::shareSportTool()->isSportRecording());
        } else {
            stop(mgr);
        }
    }
    // Nothing stored for the refused kinds: three records, three ids.
    EXPECT_TRUE(storedRecord(-2.0) == nullptr);  // all three were under 20 m and deleted
    // The accepted kinds took -2, -3 and -4, so -5 is next. As all three rows are gone by now, the
    // next id cannot come from the rows that are left; deleting a record must not free its id.
    std::optional<std::int64_t> next;
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { next = ZVDBTable::localSportIDForNewSportDb(db); });
    EXPECT_EQ(next, -5);
}

TEST_F(LifecycleTest, SecondStartWhileRunningChangesNothing) {
    ZVRunMgr mgr;
    auto first = start(mgr);
    post(fixAt(0));
    bool called = false;
    auto other = std::make_shared<ZVRunModel>();
    // A start during a recording returns its own argument, the given model or null, and drops its
    // block. A caller cannot take a null result or a silent block as a sign that the running
    // record has ended.
    EXPECT_EQ(mgr.startRecord(0, other, [&] { called = true; }), other);
    EXPECT_EQ(mgr.startRecord(3, nullptr, [&] { called = true; }), nullptr);
    runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_EQ(mgr.runModel(), first);
    EXPECT_EQ(mgr.runPointArr().size(), 1u);
    // The second call asked for kind 3; the running record keeps kind 0, and its one point shows
    // that the track was not cleared either.
    EXPECT_EQ(mgr.sportType(), 0);
}

TEST_F(LifecycleTest, PauseStopsTheClockAndCountsEachPauseOnce) {
    ZVRunMgr mgr;
    start(mgr);
    advance(10);
    EXPECT_EQ(mgr.secCount(), 10);

    // Were this accepted, isUserResume would be set and the next fix would be booked as the bridge
    // over a pause that never took place.
    mgr.resumeRecord();  // not paused: nothing
    EXPECT_FALSE(mgr.isUserResume());
    mgr.pauseRecord();
    const double pausedAt = platform::now();
    advance(5);
    // This second call comes 5 s into the pause. If it moved lastPauseTime, the resume would count
    // 25 s instead of 5 + 25 = 30.
    mgr.pauseRecord();  // again: the pause still runs from the first
    EXPECT_EQ(mgr.lastPauseTime(), pausedAt);
    advance(25);
    EXPECT_EQ(mgr.secCount(), 10);
    EXPECT_TRUE(mgr.isPause());
    mgr.resumeRecord();
    EXPECT_DOUBLE_EQ(mgr.pauseDuration(), 30);
    // The flag stays up after the resume because it is meant for the next fix, which clears it.
    EXPECT_TRUE(mgr.isUserResume());
    advance(4);
    EXPECT_EQ(mgr.secCount(), 14);

    mgr.pauseRecord();
    advance(6);
    mgr.resumeRecord();
    // Pauses add up: 30 from the first and 6 from this one.
    EXPECT_DOUBLE_EQ(mgr.pauseDuration(), 36);

    // Cost time leaves the pauses out.
    post(fixAt(0));
    // A fix is what brings costTime up to date, hence the post just before. Around 50 s have
    // passed (10 + 30 + 4 + 6), and less the 36 s of pauses that leaves about 14, in step with the
    // tick count.
    EXPECT_DOUBLE_EQ(*mgr.runModel()->costTime, platform::now() - *mgr.runModel()->time - 36);
}

TEST_F(LifecycleTest, StopKeepsARecordOfTheMinimumDistanceAndDeletesAShorterOne) {
    struct Case {
        double distance;
        bool kept;
    } cases[] = {{19.99, false}, {20.0, true}, {0, false}, {812.5, true}};
    // The limit of 20 m is inclusive: 20.0 is kept and 19.99 is not. The exports are cleared for
    // each case because the kept ones expect exactly one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        sent_->healthExports.clear();
        ZVRunMgr mgr;
        start(mgr);
        post(fixAt(0));
        post(fixAt(5));
        const auto id = mgr.runModel()->localRunnerID;
        // The distance is set by hand after the last fix, since a further fix would write its own
        // figure over it. The two real fixes are there to leave point rows for the stop to keep or
        // delete.
        mgr.runModel()->distance = c.distance;
        EXPECT_EQ(stop(mgr), c.kept);

        EXPECT_FALSE(mgr.isRunning());
        EXPECT_FALSE(mgr.timer());
        EXPECT_FALSE(mgr.lastLoc());
        EXPECT_TRUE(mgr.runPointArr().empty());
        // Stopping empties the points but not the speeds, so the two lists no longer have the same
        // length and must not be indexed together after a stop.
        EXPECT_EQ(mgr.speedArr().size(), 2u);  // kept for the screens
        EXPECT_FALSE(ZVSportTool::shareSportTool()->isSportRecording());
        const auto stored = storedRecord(id);
        if (c.kept) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->localStatus, 1.0);
            EXPECT_DOUBLE_EQ(*stored->distance, c.distance);
            EXPECT_EQ(storedPoints(id).size(), 2u);
            ASSERT_EQ(sent_->healthExports.size(), 1u);
            EXPECT_EQ(sent_->healthExports[0].localRunnerID, id);
        } else {
            EXPECT_FALSE(stored);
            // Its points go with it.
            EXPECT_TRUE(storedPoints(id).empty());
            EXPECT_TRUE(sent_->healthExports.empty());
        }
        // The clock stays stopped.
        const auto seconds = mgr.secCount();
        advance(3);
        EXPECT_EQ(mgr.secCount(), seconds);
    }
}

TEST_F(LifecycleTest, StopBeforeTheStartCompletedDropsTheNewRecord) {
    ZVRunMgr mgr;
    bool started = false;
    mgr.startRecord(0, nullptr, [&] { started = true; });
    std::optional<bool> kept;
    // The return value is false at once, while the block follows later with the same answer. The
    // start's own block is never called in this case, so code waiting for it would wait in vain.
    EXPECT_FALSE(mgr.stopRecord([&](bool k) { kept = k; }));
    ASSERT_TRUE(runUntil([&] { return kept.has_value(); }));
    EXPECT_FALSE(*kept);
    runUntilIdle();
    EXPECT_FALSE(started);
    EXPECT_FALSE(mgr.isRunning());
    EXPECT_FALSE(ZVSportTool::shareSportTool()->isSportRecording());
    EXPECT_FALSE(storedRecord(-2.0));
    // A timer set up by the abandoned start would show here as two counted seconds.
    advance(2);
    EXPECT_EQ(mgr.secCount(), 0);
    // A stop without a recording does nothing.
    bool called = false;
    // Unlike a stop during the start, this one never calls its block; only the return value tells
    // the caller that there was nothing to stop.
    EXPECT_FALSE(mgr.stopRecord([&](bool) { called = true; }));
    runUntilIdle();
    EXPECT_FALSE(called);
}

TEST_F(LifecycleTest, ReportsGoOutWithTheUserAndTheMapName) {
    ZVRunMgr mgr;
    start(mgr, 3);
    mgr.reportRunning();
    ASSERT_EQ(sent_->reports.size(), 1u);
    EXPECT_EQ(sent_->reports[0].first, "/sport/report_running");
    // The ids travel as text without decimals, although the user id is held as a double: 4242.0
    // becomes "4242".
    EXPECT_EQ(sent_->reports[0].second["user_id"], "4242");
    EXPECT_EQ(sent_->reports[0].second["kind_id"], "3");

    advance(7);
    post(fixAt(0));
    ASSERT_EQ(locateReports(), 1u);
    // This refers into the reports vector, so it is read before anything else is posted that could
    // append to the vector and move its elements.
    const Json& form = sent_->reports.back().second;
    EXPECT_EQ(form["time"], 7);
    EXPECT_EQ(form["sdk_type"], ZVRunMgr::mapTypeStr(MapManager::mapTypeForNewRecord()));
    // The time to the first fix is reported once per recording; later fixes leave the count at
    // one.
    post(fixAt(20));
    EXPECT_EQ(locateReports(), 1u);

    // Without a user id nothing reports the recording.
    ZVRunMgrServices s = ZVRunMgr::services();
    // The change is made on a copy and put back with setServices. The recorder created earlier
    // obeys it at once, so it looks the services up when it reports and not when it is built.
    s.hasUserId = [] { return false; };
    ZVRunMgr::setServices(s);
    mgr.reportRunning();
    EXPECT_EQ(sent_->reports.size(), 2u);

    // Codes outside the three known ones, on either side of zero, give "unknown" instead of an
    // empty name.
    struct Name {
        std::int64_t code;
        const char* name;
    } names[] = {{0, "baidu"}, {1, "gaode"}, {-1, "google"}, {2, "unknown"}, {-2, "unknown"}};
    for (const auto& n : names) EXPECT_EQ(ZVRunMgr::mapTypeStr(n.code), n.name);
}

TEST_F(LifecycleTest, DestroyedRecorderIgnoresFixesAndTicks) {
    auto mgr = std::make_unique<ZVRunMgr>();
    start(*mgr);
    post(fixAt(0));
    mgr.reset();
    // An observer or timer left behind by the destructor would call into freed memory here, so
    // reaching the end is part of the check, along with the observer count of zero.
    post(fixAt(30));
    advance(3);
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(NTF_MGR_MAP_LOCATION_UPDATE), 0u);
}

}  // namespace
}  // namespace rectest
