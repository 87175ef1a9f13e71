/*
 * Tests the path of a fix from its source to a manager's delegate. Fixes come from a TrackReplay,
 * from LocationServices::deliver or from a manager's own inject calls; authorisation, background
 * state, distance filter and automatic pause then decide what the Recorder sees. Time is moved by
 * hand with advance, and runUntilIdle lets callbacks posted to the main loop run, so a check made
 * before either of them shows what happens synchronously. The services are shared, so tests that
 * loop over several cases reset them or let the previous manager go first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "location_fixture.h"
#include "platform/location/track_replay.h"
#include "platform/runtime/clock.h"

namespace platform::location {
namespace {

using testing::LocationTest;
using testing::Recorder;

// Supplies a running manager and a synthetic track, so that each test only has to change the
// setting it is about.
class ManagerTest : public LocationTest {
protected:
    // A manager as the recorder sets one up, already authorised.
    std::unique_ptr<LocationManager> runningManager(std::shared_ptr<Recorder> rec) {
        // Permission has to be there before the start below, which would otherwise report a Denied
        // error into the recorder.
        authorize();
        auto m = std::make_unique<LocationManager>();
        // The delegate is held weakly, so the test must keep its own shared_ptr to the recorder
        // for as long as it wants callbacks.
        m->delegate = rec;
        m->activityType = ActivityType::Fitness;
        // Off by default here, so that a slow or standing stretch of a track cannot withhold
        // fixes; the pause test switches it on again.
        m->pausesLocationUpdatesAutomatically = false;
        m->allowsBackgroundLocationUpdates = true;
        m->startUpdatingLocation();
        runUntilIdle();
        return m;
    }
    // Straight north at `speed` m/s, one fix a second.
    static Track walk(int n, double speed, double t0 = 1773442800) {
        Track t;
        for (int i = 0; i < n; ++i) {
            // Each point is measured from the start, not from the point before, so errors do not
            // add up: walk(10, 4) ends 9 * 4 = 36 m north.
            auto c = destination({22.51, 113.94}, 0, i * speed);
            t.fixes.push_back(Location::make(c.latitude, c.longitude, t0 + i, 5, 8, 7, 0, speed));
        }
        return t;
    }
};

TEST_F(ManagerTest, ReplaysATrackFileInOrderAndOnTime) {
    const auto path = writeFile("irregular.csv",
                                "time,latitude,longitude,altitude,accuracy,speed\n"
                                "1773442800,22.5100,113.94,5,5,3\n"
                                "1773442801,22.5101,113.94,5,5,3\n"
                                "1773442802.5,22.5102,113.94,5,5,3\n"
                                "1773442802.5,22.5103,113.94,5,5,3\n"
                                "1773442807,22.5104,113.94,5,5,\n"
                                "1773442808,22.5105,113.94,5,5,3\n");
    for (double factor : {1.0, 4.0}) {
        auto rec = std::make_shared<Recorder>();
        auto m = runningManager(rec);
        ReplayOptions o;
        o.speedFactor = factor;
        o.startDelay = 2;
        std::string error;
        auto replay = TrackReplay::fromFile(path, o, &error);
        ASSERT_TRUE(replay) << error;
        // The start delay is added undivided: a speed factor of 4 still waits the full 2 s before
        // the first fix.
        const double start = platform::now() + 2;
        replay->start();
        const double offsets[] = {0, 1, 2.5, 2.5, 7, 8};
        // Just before each fix is due nothing new has come; at its time it has.
        size_t seen = 0;
        for (size_t i = 0; i < 6; ++i) {
            // Only the spacing shrinks with the factor: the fix at offset 7 is due 7 s after the
            // first at factor 1, and 1.75 s after it at factor 4.
            const double due = start + offsets[i] / factor;
            // The second of two fixes with the same time was already checked together with the
            // first.
            if (i > 0 && offsets[i] == offsets[i - 1]) continue;
            advance(due - 0.01 - platform::now());
            EXPECT_EQ(rec->fixes.size(), seen) << "factor " << factor << " fix " << i;
            advance(0.01);
            // At i = 2 the next offset is 2.5 as well, so both fixes arrive together and seen goes
            // from 2 to 4.
            seen = i + 1 < 6 && offsets[i + 1] == offsets[i] ? i + 2 : i + 1;
            EXPECT_EQ(rec->fixes.size(), seen) << "factor " << factor << " fix " << i;
        }
        ASSERT_EQ(rec->fixes.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(rec->fixes[i].latitude(), 22.51 + i * 1e-4, 1e-9);
            EXPECT_DOUBLE_EQ(rec->fixes[i].timestamp, rec->arrival[i]);  // stamped with the clock
            EXPECT_NEAR(rec->arrival[i], start + offsets[i] / factor, 1e-6);
        }
        // The fifth row leaves its speed empty, which must come out as a missing reading
        // (negative), not as 0.
        EXPECT_LT(rec->fixes[4].speed, 0);
        EXPECT_TRUE(replay->isFinished());
        EXPECT_FALSE(replay->isRunning());
        // A finished replay must leave no timer on the main loop.
        EXPECT_EQ(RunLoop::main().timerCount(), 0u);
    }
}

TEST_F(ManagerTest, SampleRunReachesTheManagerWhole) {
    auto rec = std::make_shared<Recorder>();
    auto m = runningManager(rec);
    ReplayOptions o;
    // Needed for the whole-fix comparison below, since a replay otherwise stamps each fix with the
    // clock.
    o.keepFileTimes = true;
    std::string error;
    auto replay = TrackReplay::fromFile(sampleTrackPath("run-5k.gpx"), o, &error);
    ASSERT_TRUE(replay) << error;
    bool finished = false;
    replay->onFinished = [&] { finished = true; };
    replay->start();
    // Stopping halfway shows that fixes are spread over the track's duration and that onFinished
    // does not fire early.
    advance(replay->track().duration() / 2);
    EXPECT_FALSE(finished);
    EXPECT_GT(rec->fixes.size(), 0u);
    EXPECT_LT(rec->fixes.size(), replay->track().fixes.size());
    advance(replay->track().duration() / 2 + 1);
    EXPECT_TRUE(finished);
    ASSERT_EQ(rec->fixes, replay->track().fixes);  // file times kept, nothing altered
    EXPECT_EQ(*m->location(), replay->track().fixes.back());
    EXPECT_EQ(LocationServices::shared().fixesDelivered(), replay->track().fixes.size());
}

TEST_F(ManagerTest, DistanceFilterLetsThroughOnlyFarEnoughFixes) {
    std::string error;
    auto track = readTrackFile(sampleTrackPath("ride-20k.gpx"), &error);
    ASSERT_TRUE(track) << error;
    for (double filter : {kDistanceFilterNone, 100.0, 1000.0}) {
        auto rec = std::make_shared<Recorder>();
        auto m = runningManager(rec);
        // The filter is changed on a manager that is already running, before the replay delivers
        // its first fix.
        m->distanceFilter = filter;
        TrackReplay replay(*track);
        replay.start();
        advance(track->duration() + 1);
        // kDistanceFilterNone is -1, so this branch is the unfiltered case, where the whole track
        // must arrive.
        if (filter < 0) {
            EXPECT_EQ(rec->fixes.size(), track->fixes.size());
            continue;
        }
        ASSERT_GT(rec->fixes.size(), 5u);
        for (size_t i = 1; i < rec->fixes.size(); ++i) {
            // Neighbours can be compared directly because the filter measures from the last fix it
            // let through, not from the last one received.
            EXPECT_GE(rec->fixes[i].distanceFrom(rec->fixes[i - 1]), filter);
        }
        // Roughly one fix per `filter` metres of the route (outliers add a few).
        EXPECT_NEAR(rec->fixes.size(), 20000 / filter, 20000 / filter * 0.25) << filter;
    }
}

TEST_F(ManagerTest, AuthorisationDecidesWhetherFixesFlow) {
    struct Case {
        const char* name;
        bool servicesOn;
        AuthorizationStatus answer;
        bool fixes;
    } cases[] = {
        {"always", true, AuthorizationStatus::AuthorizedAlways, true},
        {"when in use", true, AuthorizationStatus::AuthorizedWhenInUse, true},
        {"denied", true, AuthorizationStatus::Denied, false},
        {"restricted", true, AuthorizationStatus::Restricted, false},
        {"services off", false, AuthorizationStatus::AuthorizedAlways, false},
    };
    for (const auto& c : cases) {
        // Every row needs an undetermined status again, or no prompt would be shown.
        LocationServices::shared().reset();
        LocationServices::shared().setServicesEnabled(c.servicesOn);
        LocationServices::shared().setPromptAnswer(c.answer);
        runUntilIdle();
        auto rec = std::make_shared<Recorder>();
        LocationManager m;
        m.delegate = rec;
        m.requestAlwaysAuthorization();
        m.requestAlwaysAuthorization();  // one prompt only
        EXPECT_EQ(LocationServices::shared().promptsShown(), 1) << c.name;
        // The prompt has been counted, but its answer only arrives through the main loop, so the
        // status has not moved yet.
        EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::NotDetermined) << c.name;
        runUntilIdle();  // the user answers
        EXPECT_EQ(LocationManager::authorizationStatus(), c.answer) << c.name;
        ASSERT_FALSE(rec->statuses.empty()) << c.name;
        // With services off the two views differ: the static status gives the user's answer,
        // AuthorizedAlways, while the delegate is told Denied.
        EXPECT_EQ(rec->statuses.back(), c.servicesOn ? c.answer : AuthorizationStatus::Denied) << c.name;
        m.startUpdatingLocation();
        // The Denied error of a refused start is posted to main, so the loop has to run before
        // errors are looked at.
        runUntilIdle();
        LocationServices::shared().deliver(Location::make(22.5, 113.9, platform::now()));
        EXPECT_EQ(rec->fixes.size(), c.fixes ? 1u : 0u) << c.name;
        // The rows without fixes must end in a Denied error, and the rows with fixes must not.
        const bool deniedError = !rec->errors.empty() && rec->errors.back().code == LocationErrorCode::Denied;
        EXPECT_EQ(deniedError, !c.fixes) << c.name;
    }
}

TEST_F(ManagerTest, RevokingPermissionStopsFixesAndTellsEveryManager) {
    auto rec = std::make_shared<Recorder>();
    auto m = runningManager(rec);
    auto other = std::make_shared<Recorder>();
    // Has a delegate but is never started: it should hear of the status change, yet get no error.
    LocationManager idle;
    idle.delegate = other;
    LocationServices::shared().deliver(Location::make(22.5, 113.9, platform::now()));
    LocationServices::shared().setAuthorizationStatus(AuthorizationStatus::Denied);
    runUntilIdle();
    // Delivered after the permission is gone; the count of one below is the fix from before.
    LocationServices::shared().deliver(Location::make(22.6, 113.9, platform::now()));
    EXPECT_EQ(rec->fixes.size(), 1u);
    ASSERT_EQ(rec->errors.size(), 1u);
    EXPECT_EQ(rec->errors[0].intCode(), 1);
    EXPECT_EQ(other->statuses.back(), AuthorizationStatus::Denied);
    EXPECT_TRUE(other->errors.empty());  // it was not running
}

// Three managers watch the same walk from the background: one with the background flag, one
// without it, and one that only monitors significant changes.
TEST_F(ManagerTest, BackgroundNeedsTheFlagOrSignificantChanges) {
    authorize();
    auto full = std::make_shared<Recorder>(), plain = std::make_shared<Recorder>(), sig = std::make_shared<Recorder>();
    LocationManager withFlag, without, significant;
    withFlag.delegate = full;
    withFlag.allowsBackgroundLocationUpdates = true;
    withFlag.pausesLocationUpdatesAutomatically = false;
    without.delegate = plain;
    without.pausesLocationUpdatesAutomatically = false;
    significant.delegate = sig;
    withFlag.startUpdatingLocation();
    without.startUpdatingLocation();
    // This manager neither sets the background flag nor starts normal updates, so whatever it
    // receives comes from significant-change monitoring.
    significant.startMonitoringSignificantLocationChanges();
    LocationServices::shared().setAppInBackground(true);
    // Fixes 0 to 1200 at 2 m each end at 2400 m, short of the 2500 m that would bring a sixth
    // significant fix.
    TrackReplay replay(walk(1201, 2.0));  // 2.4 km in 20 minutes
    replay.start();
    advance(1201);
    EXPECT_EQ(full->fixes.size(), 1201u);
    EXPECT_EQ(plain->fixes.size(), 0u);
    // The first fix, then one at every 500 m: 0, 500, 1000, 1500, 2000 m.
    ASSERT_EQ(sig->fixes.size(), 5u);
    for (size_t i = 1; i < sig->fixes.size(); ++i) EXPECT_GE(sig->fixes[i].distanceFrom(sig->fixes[i - 1]), 500);
    LocationServices::shared().setAppInBackground(false);
    // The manager without the flag was never stopped, so the first fix in the foreground reaches
    // it without a new start.
    LocationServices::shared().deliver(Location::make(22.6, 113.9, platform::now()));
    EXPECT_EQ(plain->fixes.size(), 1u);
}

TEST_F(ManagerTest, OlderCallbackGetsEachFixWithTheOneBefore) {
    struct Legacy : LocationManagerDelegate {
        std::vector<std::pair<Location, std::optional<Location>>> calls;
        // Only the older callback is overridden, so these calls come through the default
        // didUpdateLocations, which splits a batch into single fixes.
        void didUpdateToLocation(LocationManager&, const Location& n, const Location* o) override {
            // The old fix is copied because the pointer is only good during the call.
            calls.push_back({n, o ? std::optional<Location>(*o) : std::nullopt});
        }
    };
    authorize();
    auto legacy = std::make_shared<Legacy>();
    LocationManager m;
    m.delegate = legacy;
    m.startUpdatingLocation();
    const auto t = walk(3, 3);
    // Together with the single delivery below, this covers both sources of the old fix: the one
    // before it in the same batch (call 1) and the last one of the previous batch (call 2).
    m.injectLocations({t.fixes[0], t.fixes[1]});  // one batch of two
    runUntilIdle();
    LocationServices::shared().deliver(t.fixes[2]);
    ASSERT_EQ(legacy->calls.size(), 3u);
    EXPECT_FALSE(legacy->calls[0].second);
    EXPECT_EQ(*legacy->calls[1].second, t.fixes[0]);
    EXPECT_EQ(*legacy->calls[2].second, t.fixes[1]);
    EXPECT_EQ(legacy->calls[2].first, t.fixes[2]);
}

TEST_F(ManagerTest, SeveralManagersAndOneLettingGoDuringDelivery) {
    authorize();
    struct Dropper : LocationManagerDelegate {
        std::unique_ptr<LocationManager>* owner = nullptr;
        int seen = 0;
        void didUpdateLocations(LocationManager&, const std::vector<Location>&) override {
            ++seen;
            // Destroys the manager whose callback is running, while LocationServices is still
            // going through its list; removal must therefore not shift the entries during a
            // delivery.
            owner->reset();  // the owner lets go of its manager from inside the callback
        }
    };
    auto dropper = std::make_shared<Dropper>();
    auto first = std::make_unique<LocationManager>();
    dropper->owner = &first;
    first->delegate = dropper;
    first->startUpdatingLocation();
    auto rec = std::make_shared<Recorder>();
    // Registered after the manager that disappears, so it would be the one to miss a fix if the
    // removal upset the round.
    LocationManager second;
    second.delegate = rec;
    second.startUpdatingLocation();
    second.pausesLocationUpdatesAutomatically = false;
    for (const auto& f : walk(3, 3).fixes) LocationServices::shared().deliver(f);
    EXPECT_EQ(dropper->seen, 1);
    EXPECT_FALSE(first);
    // Three fixes include the one during which the first manager was destroyed.
    EXPECT_EQ(rec->fixes.size(), 3u);
    // The entry of the destroyed manager no longer counts once the deliveries are over.
    EXPECT_EQ(LocationServices::shared().managerCount(), 1u);
}

TEST_F(ManagerTest, AutomaticPauseOnlyWhenAsked) {
    // 60 s moving, 240 s standing, 60 s moving again.
    Track t = walk(60, 3);
    const auto stop = t.fixes.back();
    // Standing for 240 s goes past the 180 s after which a device counts as stationary, so a pause
    // falls inside this stretch.
    for (int i = 1; i <= 240; ++i) {
        auto l = stop;
        l.timestamp += i;
        l.speed = 0;
        t.fixes.push_back(l);
    }
    // Walks on to 180 m from the stop at 3 m/s, well beyond the 100 m that end a pause; that
    // distance takes about 34 s.
    for (int i = 1; i <= 60; ++i) {
        auto c = destination(stop.coordinate, 0, i * 3.0);
        t.fixes.push_back(Location::make(c.latitude, c.longitude, stop.timestamp + 240 + i, 5, 8, 7, 0, 3));
    }
    for (bool autoPause : {false, true}) {
        auto rec = std::make_shared<Recorder>();
        auto m = runningManager(rec);
        m->pausesLocationUpdatesAutomatically = autoPause;
        TrackReplay replay(t);
        replay.start();
        advance(t.duration() + 1);
        if (!autoPause) {
            EXPECT_EQ(rec->fixes.size(), t.fixes.size());
            EXPECT_EQ(rec->pauses, 0);
            continue;
        }
        EXPECT_EQ(rec->pauses, 1);
        EXPECT_EQ(rec->resumes, 1);
        // Part of the standing time and the first stretch of the new walk are withheld; 30 is a
        // loose lower bound, so the exact moment of the pause does not matter.
        EXPECT_LT(rec->fixes.size(), t.fixes.size() - 30);
        // The last fix arrives, so updates really resumed. Only the coordinate is compared, as the
        // replay stamps its own times.
        EXPECT_EQ(rec->fixes.back().coordinate, t.fixes.back().coordinate);
    }
}

TEST_F(ManagerTest, NoiseOutliersAndGapsForTests) {
    const Track t = walk(60, 3);
    auto run = [&](ReplayOptions o) {
        // The reset also takes the permission away, so it must come before runningManager, which
        // grants it again.
        LocationServices::shared().reset();
        auto rec = std::make_shared<Recorder>();
        auto m = runningManager(rec);
        TrackReplay replay(t, o);
        replay.start();
        advance(61);
        // Returns a copy, so the results outlive the manager and replay of this run.
        return *rec;
    };
    ReplayOptions noisy;
    noisy.noiseMetres = 4;
    noisy.seed = 7;
    // The same seed must give the same noise on every run, otherwise tests built on it would not
    // be repeatable.
    const auto a = run(noisy), b = run(noisy);
    ASSERT_EQ(a.fixes.size(), 60u);
    for (size_t i = 0; i < 60; ++i) EXPECT_EQ(a.fixes[i].coordinate, b.fixes[i].coordinate);  // repeatable
    double sum = 0, worst = 0;
    for (size_t i = 0; i < 60; ++i) {
        const double d = a.fixes[i].distanceFrom(t.fixes[i]);
        sum += d;
        worst = std::max(worst, d);
    }
    EXPECT_GT(sum / 60, 2);  // mean offset of a 2-D normal with sd 4 is about 5 m
    EXPECT_LT(sum / 60, 9);
    EXPECT_LT(worst, 25);

    ReplayOptions wild;
    // With a rate of 1 every fix is an outlier and none is dropped, so result and original pair up
    // by index.
    wild.outlierRate = 1;
    wild.outlierMetres = 300;
    // The lambda is called on the spot, so the replay runs once and the loop walks over the vector
    // it returned.
    for (const auto& [f, orig] : [&] {
             std::vector<std::pair<Location, Location>> v;
             auto r = run(wild);
             for (size_t i = 0; i < r.fixes.size(); ++i) v.push_back({r.fixes[i], t.fixes[i]});
             return v;
         }()) {
        EXPECT_NEAR(f.distanceFrom(orig), 300, 1);
    }

    ReplayOptions gappy;
    gappy.gaps = {{10, 20}, {40, 45}};
    const auto g = run(gappy);
    // A gap includes its start but not its end: 10 to 20 drops ten fixes and 40 to 45 drops five,
    // leaving 45. Each gap reports one error, not one per missing fix.
    EXPECT_EQ(g.fixes.size(), 60u - 10 - 5);
    ASSERT_EQ(g.errors.size(), 2u);
    EXPECT_EQ(g.errors[0].code, LocationErrorCode::LocationUnknown);
    for (size_t i = 1; i < g.fixes.size(); ++i) {
        const double jump = g.fixes[i].timestamp - g.fixes[i - 1].timestamp;
        // Across the gaps the neighbours are 9 and 20 (11 s apart) and 39 and 45 (6 s apart);
        // elsewhere they are 1 s apart.
        EXPECT_TRUE(jump == 1 || jump == 11 || jump == 6) << jump;
    }
}

TEST_F(ManagerTest, InjectedBatchArrivesOnMainAsOneCall) {
    auto rec = std::make_shared<Recorder>();
    auto m = runningManager(rec);
    m->distanceFilter = 10;
    const auto t = walk(10, 4);  // 4 m apart: every third one passes a 10 m filter
    m->injectLocations(t.fixes);
    EXPECT_TRUE(rec->fixes.empty());  // not synchronously
    runUntilIdle();
    // The filter thins the batch before delivery, so the delegate gets one call with the remaining
    // fixes, not one call per fix.
    ASSERT_EQ(rec->batchSizes.size(), 1u);
    // Fixes 0, 3, 6 and 9 pass, at 0, 12, 24 and 36 m: two steps make only 8 m, the third reaches
    // 12.
    ASSERT_EQ(rec->fixes.size(), 4u);
    EXPECT_EQ(rec->fixes[1], t.fixes[3]);
    EXPECT_EQ(rec->fixes[3], t.fixes[9]);
    m->injectError({LocationErrorCode::LocationUnknown, "x"});
    runUntilIdle();
    EXPECT_EQ(rec->errors.size(), 1u);
}

TEST_F(ManagerTest, DemoReplayPrintsEveryFix) {
    authorize();
    std::ostringstream out;
    const long n = replayTrackAndPrint("run-5k.gpx", out, 5);
    std::string error;
    // The track is read separately, so the count returned by the demo is held against the file
    // itself.
    auto t = readTrackFile(sampleTrackPath("run-5k.gpx"), &error);
    ASSERT_TRUE(t);
    EXPECT_EQ(n, static_cast<long>(t->fixes.size()));
    const auto text = out.str();
    EXPECT_NE(text.find("fix 1 <+22.51"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(n) + " fixes received of " + std::to_string(n)), std::string::npos);
    std::ostringstream bad;
    // A track that cannot be read gives -1 and a message on the stream, which keeps it apart from
    // a replay that received 0 fixes.
    EXPECT_EQ(replayTrackAndPrint("no-such-track.gpx", bad), -1);
    EXPECT_NE(bad.str().find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace platform::location
