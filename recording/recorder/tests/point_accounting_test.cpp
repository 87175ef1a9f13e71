// What the recorder makes of each fix: figures, smoothed speeds, milestones,
// altitude, and the rows it leaves in the database.
#include <cmath>

#include "recorder_test_support.h"

namespace rectest {
namespace {

using PointAccountingTest = RecorderTest;

TEST_F(PointAccountingTest, FirstFixStartsAtZeroAndReportsTheLocateTime) {
    ZVRunMgr mgr;
    start(mgr);
    platform::NotificationRecorder rec({NTF_MGR_RUN_LOCATION_UPDATE});
    advance(4);
    // Altitude 12 and horizontal accuracy 7 differ from fixAt's defaults of 10 and 5, so the
    // checks below cannot pass on a default. The vertical accuracy of 8 is fixed inside fixAt.
    post(fixAt(0, 0, 12, 7));
    ASSERT_EQ(mgr.runPointArr().size(), 1u);
    const auto& r = *mgr.runModel();
    EXPECT_EQ(r.distance, 0.0);
    // No distance has been covered yet, so a pace computed as time over distance would divide by
    // zero; the recorder gives 0 for it instead.
    EXPECT_EQ(r.avgPace, 0.0);
    EXPECT_EQ(r.avgSpeed, 0.0);
    EXPECT_EQ(r.caloric, 0.0);
    EXPECT_EQ(mgr.currentSpeed(), 0);
    EXPECT_EQ(mgr.runPointArr()[0]->speed, 0.0);
    EXPECT_EQ(mgr.runPointArr()[0]->resumePoint, 0.0);
    EXPECT_EQ(mgr.currentHAccuracy(), 7);
    EXPECT_EQ(mgr.currentVAccuracy(), 8);
    EXPECT_EQ(locateReports(), 1u);
    EXPECT_EQ(rec.count(NTF_MGR_RUN_LOCATION_UPDATE), 1u);
    EXPECT_EQ(mgr.lastLocTime(), platform::now());

    // The stored point carries the record, the user and the map code.
    const auto points = storedPoints(r.localRunnerID);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]->recordId, r.localRunnerID);
    EXPECT_EQ(points[0]->userId, kUserId);
    EXPECT_EQ(points[0]->locationSdk, r.locationSdk);
    EXPECT_EQ(points[0]->altitude, 12.0);
    EXPECT_EQ(points[0]->isDiscard, false);
    // The point in memory gets its row id after the insert, by work that comes back to the main
    // loop; the loop has to run before the two ids are compared.
    runUntilIdle();
    EXPECT_EQ(mgr.runPointArr()[0]->locationId, points[0]->locationId);

    // Anything but a location in the notification is ignored.
    platform::NotificationCenter::defaultCenter().post(NTF_MGR_MAP_LOCATION_UPDATE, std::string("fix"));
    platform::NotificationCenter::defaultCenter().post(NTF_MGR_MAP_LOCATION_UPDATE);
    EXPECT_EQ(mgr.runPointArr().size(), 1u);
}

TEST_F(PointAccountingTest, SpeedIsTheMeanOfTheLastSixEntries) {
    ZVRunMgr mgr;
    start(mgr);
    // Raw speeds 1, 2, then the same time stamp (0), then 4 m/s at each fix.
    struct Step {
        double metres, seconds;
    } steps[] = {{0, 0}, {10, 10}, {20, 10}, {0, 0}, {40, 10}, {40, 10}, {40, 10}, {40, 10}, {40, 10}};
    double east = 0;
    std::vector<double> window;  // what the list holds, newest last
    std::vector<double> expected;
    // The loop rebuilds the expected list beside the recorder. Raw speeds 0, 1, 2 become 0, then
    // (0 + 1) / 2 = 0.5, then (0 + 0.5 + 2) / 3 = 0.83.
    for (const auto& s : steps) {
        advance(s.seconds);
        east += s.metres;
        post(fixAt(east));
        // The first fix has no predecessor and a repeated time stamp gives no interval; both count
        // as speed 0, which also avoids dividing by zero.
        const double raw = window.empty() || s.seconds == 0 ? 0 : s.metres / s.seconds;
        window.push_back(raw);
        // Up to six entries all count; from the seventh on only the last six do. With seven
        // entries the sum starts at index 1.
        const size_t first = window.size() >= 7 ? window.size() - 6 : 0;
        double sum = 0;
        // The terms are summed as floats, so the results are compared within 1e-6 and not for
        // equality.
        for (size_t i = first; i < window.size(); ++i) sum += static_cast<float>(window[i]);
        // The mean replaces the raw value in the list, so later means are built from values
        // already smoothed. Averaging raw speeds would give other figures from the third fix on.
        window.back() = sum / static_cast<double>(window.size() - first);
        expected.push_back(window.back());
    }
    ASSERT_EQ(mgr.speedArr().size(), expected.size());
    // These two pin the model to figures worked out by hand before the recorder is measured
    // against it.
    EXPECT_DOUBLE_EQ(expected[1], 0.5);
    EXPECT_DOUBLE_EQ(expected[2], (0 + 0.5 + 2) / 3);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(mgr.speedArr()[i], expected[i], 1e-6) << i;
        EXPECT_NEAR(*mgr.runPointArr()[i]->speed, expected[i], 1e-6) << i;
    }
    EXPECT_NEAR(mgr.currentSpeed(), expected.back(), 1e-6);
}

TEST_F(PointAccountingTest, FirstFixAfterAResumeBridgesTheGap) {
    ZVRunMgr mgr;
    start(mgr);
    post(fixAt(0));
    advance(10);
    post(fixAt(30));
    mgr.pauseRecord();
    advance(50);
    mgr.resumeRecord();
    advance(10);
    post(fixAt(130));  // 100 m away, 60 s after the last fix
    const auto& r = *mgr.runModel();
    // The 100 m covered across the pause go to pauseDistance and the record stays at 30 m. The fix
    // also clears isUserResume, so only this one point is marked as a resume point.
    EXPECT_NEAR(*r.distance, 30, 0.01);
    EXPECT_NEAR(mgr.pauseDistance(), 100, 0.01);
    EXPECT_FALSE(mgr.isUserResume());
    ASSERT_EQ(mgr.runPointArr().size(), 3u);
    EXPECT_EQ(mgr.runPointArr()[2]->resumePoint, 1.0);
    // Raw speed: the gap over the time since the last fix before the pause.
    EXPECT_NEAR(mgr.speedArr()[2], (0 + 1.5 + 100.0 / 60) / 3, 1e-4);
    advance(10);
    post(fixAt(160));
    // Counting resumes from the bridging fix: 130 to 160 adds 30 m to the 30 from before the
    // pause.
    EXPECT_NEAR(*r.distance, 60, 0.01);
    EXPECT_EQ(mgr.runPointArr()[3]->resumePoint, 0.0);
    // Pace and speed over the cost time without the pause.
    EXPECT_DOUBLE_EQ(*r.costTime, 30);
    EXPECT_NEAR(*r.avgPace, 30 / *r.distance * 1000, 1e-9);
    EXPECT_NEAR(*r.avgSpeed, *r.distance / 30, 1e-9);

    const auto points = storedPoints(r.localRunnerID);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[2]->resumePoint, 1.0);
    // The row already holds the new distance without a stop, which is what a restore after a crash
    // depends on.
    EXPECT_NEAR(*storedRecord(r.localRunnerID)->distance, *r.distance, 1e-9);
}

TEST_F(PointAccountingTest, OneMilestonePerFixEachTimeAKilometreIsPassed) {
    ZVRunMgr mgr;
    start(mgr);
    struct Step {
        double east, seconds;
        size_t milestones;
    } steps[] = {{0, 0, 0},     {950, 300, 0},  {1000 - 1e-6, 20, 0}, {2100, 350, 1},
                 {2150, 20, 2}, {2990, 200, 2}, {3010, 10, 3}};
    // The jump to 2100 passes both 1000 and 2000 but yields one milestone; the second follows at
    // the next fix, 2150. A fix a hair short of 1000 yields none.
    for (const auto& s : steps) {
        advance(s.seconds);
        post(fixAt(s.east));
        EXPECT_EQ(mgr.mileStoneArr().size(), s.milestones) << s.east;
    }
    const auto& m = mgr.mileStoneArr();
    const auto& p = mgr.runPointArr();
    // Each closes 1000 m at the point where it was passed, timed from the
    // previous one (the first from the first point).
    EXPECT_EQ(m[0]->distance, 1000);
    EXPECT_EQ(m[0]->time, *p[3]->time);
    // The first milestone took 300 + 20 + 350 = 670 s. The second, made up for one fix later, gets
    // just the 20 s since the first, and the third gets 200 + 10 = 210.
    EXPECT_EQ(m[0]->costTime, *p[3]->time - *p[0]->time);
    EXPECT_EQ(m[0]->latitude, *p[3]->latitude);
    EXPECT_EQ(m[1]->costTime, 20);
    EXPECT_EQ(m[2]->costTime, 210);
    EXPECT_DOUBLE_EQ(m[2]->getPace(), 210);
    EXPECT_FALSE(m[0]->totalDistance);
}

TEST_F(PointAccountingTest, AltitudeExtremesTreatZeroAsUnset) {
    ZVRunMgr mgr;
    start(mgr);
    struct Step {
        double altitude, min, max;
    } steps[] = {{0, 0, 0}, {12, 12, 12}, {8, 8, 12}, {-3, -3, 12}, {30, -3, 30}};
    double east = 0;
    for (const auto& s : steps) {
        advance(5);
        // The first altitude of 0 leaves both extremes unset, so 12 becomes minimum and maximum
        // together. Had 0 counted as a reading, the minimum would have stayed 0 at 12 and at 8.
        post(fixAt(east += 20, 0, s.altitude));
        EXPECT_EQ(mgr.minAltitude(), s.min) << s.altitude;
        EXPECT_EQ(mgr.maxAltitude(), s.max) << s.altitude;
    }
}

TEST_F(PointAccountingTest, CaloriesFollowTheKind) {
    struct Case {
        std::int64_t kind;
        // For 60 kg this comes to 78.36 per kilometre for kinds 0 and 1 and 25.2 for kind 3. Over
        // about 2 km that is 156.7 and 50.4, stored as 156 and 50.
        double perKm;  // 60 kg
    } cases[] = {{0, 60 * 1.306}, {1, 60 * 1.306}, {3, 60 * 1000 * 0.00042}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ZVRunMgr mgr;
        start(mgr, c.kind);
        post(fixAt(0));
        advance(400);
        post(fixAt(2000));
        const auto& r = *mgr.runModel();
        EXPECT_NEAR(*r.caloric, *r.distance / 1000 * c.perKm, 1e-6);
        // The table keeps whole kilocalories.
        EXPECT_EQ(*storedRecord(r.localRunnerID)->caloric, std::trunc(*r.caloric));
        // The stop clears the shared recording state before the next case builds its own recorder.
        stop(mgr);
    }
}

TEST_F(PointAccountingTest, StoredTrackFollowsEveryFixInOrder) {
    ZVRunMgr mgr;
    start(mgr);
    for (int i = 0; i < 300; ++i) {
        advance(4);
        post(fixAt(i * 12.0, std::sin(i / 10.0) * 30, 5 + i % 7));
    }
    const auto& r = *mgr.runModel();
    const auto points = storedPoints(r.localRunnerID);
    ASSERT_EQ(points.size(), 300u);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& mine = *mgr.runPointArr()[i];
        // Time and latitude must come back bit for bit, while the speed, being a computed mean, is
        // allowed a tiny difference.
        ASSERT_EQ(points[i]->time, mine.time) << i;
        ASSERT_EQ(points[i]->latitude, mine.latitude) << i;
        ASSERT_NEAR(*points[i]->speed, *mine.speed, 1e-9) << i;
    }
    // Every point in memory learns its row id, in order.
    runUntilIdle();
    for (size_t i = 0; i < points.size(); ++i) ASSERT_EQ(mgr.runPointArr()[i]->locationId, points[i]->locationId) << i;
    const auto row = storedRecord(r.localRunnerID);
    EXPECT_NEAR(*row->distance, *r.distance, 1e-6);
    EXPECT_DOUBLE_EQ(*row->costTime, *r.costTime);
    EXPECT_NEAR(*row->avgPace, *r.avgPace, 1e-6);
    // The status stays 0 until a stop sets it to 1; a restore picks out unfinished records by
    // this.
    EXPECT_EQ(row->localStatus, 0.0);
}

}  // namespace
}  // namespace rectest
