// Fixes no runner can make, delivered by the device's GPS among the fixes of
// a real route, through the map providers, the fix filter and the recorder.
#include "recorder_test_support.h"

namespace rectest {
namespace {

class ImpossibleFixesTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
    }

    // The recording screen's provider for `sdk`, locating.
    std::shared_ptr<MapManager> provider(int sdk, std::int64_t kind) {
        auto m = MapManager::initWithMapType(sdk);
        m->setSportKind(kind);
        m->initMapViewWithFrame(platform::Rect::make(0, 0, 320, 400), MapManager::kUseRecording);
        m->start();
        m->enableLocation();
        return m;
    }
    // The GPS delivers `fix` at its own time (or now, when that is earlier).
    void deliver(const Location& fix) {
        if (fix.timestamp > platform::now()) advance(fix.timestamp - platform::now());
        pl::LocationServices::shared().deliver(fix);
    }
};

// A 3 km run at 3 m/s, one fix a second, east then north.
struct Route {
    std::vector<Location> fixes;
    double metres = 0;
};
Route impossibleFixesRoute(double t0) {
    Route r;
    pl::Coordinate c = kOrigin;
    for (int i = 0; i <= 1000; ++i) {
        if (i > 0) {
            const pl::Coordinate next = pl::destination(c, i <= 500 ? 90 : 0, 3);
            r.metres += pl::distanceBetween(c, next);
            c = next;
        }
        r.fixes.push_back(Location::make(c.latitude, c.longitude, t0 + i, 5, 10, 8, -1, 3));
    }
    return r;
}

TEST_F(ImpossibleFixesTest, ARunWithEveryKindOfImpossibleFixKeepsTheLengthOfItsRoute) {
    for (int sdk : {kLocationSdkGoogle, kLocationSdkBaidu, kLocationSdkAMap}) {
        SCOPED_TRACE("sdk " + std::to_string(sdk));
        auto map = provider(sdk, 0);
        ZVRunMgr mgr;
        start(mgr);
        platform::NotificationRecorder posted({NTF_MGR_MAP_LOCATION_UPDATE});
        const Route route = impossibleFixesRoute(std::floor(platform::now()) + 1);
        for (size_t i = 0; i < route.fixes.size(); ++i) {
            Location fix = route.fixes[i];
            // In place of two of the route's fixes: a receiver without a
            // position, and a fix 1.5 km off that claims a 3 m accuracy.
            if (i == 300) fix.coordinate = {0, 0};
            if (i == 600) {
                fix.coordinate = pl::destination(fix.coordinate, 0, 1500);
                fix.horizontalAccuracy = 3;
            }
            deliver(fix);
            if (i % 20 == 10) {
                // The same time stamp again, 40 m off the route.
                Location twin = route.fixes[i];
                twin.coordinate = pl::destination(twin.coordinate, 180, 40);
                deliver(twin);
            }
        }
        runUntilIdle();
        const double distance = mgr.runModel()->distance.value_or(0);
        EXPECT_NEAR(distance, route.metres, route.metres * 0.02);
        EXPECT_GT(posted.count(NTF_MGR_MAP_LOCATION_UPDATE), 150u);
        for (const auto& p : mgr.runPointArr()) {
            ASSERT_NE(p->latitude.value_or(0), 0.0);
            ASSERT_EQ(p->resumePoint, 0.0);
        }
        EXPECT_EQ(mgr.pauseDistance(), 0.0);
        stop(mgr);
        map->disableLocation();
    }
}

TEST_F(ImpossibleFixesTest, ATrainRideReanchorsTheRoadAndIsNotCounted) {
    auto map = provider(kLocationSdkGoogle, 0);
    ZVRunMgr mgr;
    start(mgr);
    double t = std::floor(platform::now()) + 1;
    pl::Coordinate c = kOrigin;
    auto run = [&](int seconds, double speed) {
        for (int i = 0; i < seconds; ++i) {
            c = pl::destination(c, 90, speed);
            t += 1;
            deliver(Location::make(c.latitude, c.longitude, t, 5, 10, 8, -1, speed));
        }
    };
    run(300, 3);  // 900 m on foot
    const double before = mgr.runModel()->distance.value_or(0);
    EXPECT_NEAR(before, 900, 20);
    const size_t pointsBefore = mgr.runPointArr().size();
    run(120, 50);  // 6 km by train
    run(300, 3);   // and on foot again
    runUntilIdle();
    // The recording went on after the train, and the train is no run.
    EXPECT_GT(mgr.runPointArr().size(), pointsBefore + 50);
    EXPECT_NEAR(mgr.runModel()->distance.value_or(0), 1785, 45);
    EXPECT_GT(mgr.pauseDistance(), 5000);
    EXPECT_GT(mgr.runPointArr().back()->time.value_or(0), t - 10);
    size_t bridged = 0;
    for (const auto& p : mgr.runPointArr()) bridged += p->resumePoint == 1.0;
    EXPECT_GE(bridged, 1u);
    // Every point is stored with its mark.
    ZVDB::sharedDb()->waitIdle();
    EXPECT_EQ(storedPoints(mgr.runModel()->localRunnerID).size(), mgr.runPointArr().size());
    stop(mgr);
    map->disableLocation();
}

}  // namespace
}  // namespace rectest
