// Cost per fix of replaying a long ride through a running location manager.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/location/location_manager.h"
#include "platform/location/track_replay.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/testing/bench_main.h"

namespace {
using namespace platform::location;

// Adds up the fixes and not the calls, since one call may bring several.
struct Counter : LocationManagerDelegate {
    size_t n = 0;
    void didUpdateLocations(LocationManager&, const std::vector<Location>& l) override { n += l.size(); }
};

Track tenHourRide() {
    Track t;
    Coordinate c{30.25, 120.14};
    // One fix per second for ten hours. The heading grows by 0.05 degrees a step and starts over
    // after 7200 fixes, so the ride goes round in wide loops.
    for (int i = 0; i < 36000; ++i) {
        c = destination(c, std::fmod(i * 0.05, 360.0), 6.0);
        t.fixes.push_back(Location::make(c.latitude, c.longitude, 1773534600.0 + i, 5, 10, 7, -1, 6));
    }
    return t;
}

void BM_ReplayTenHourRide(benchmark::State& state) {
    platform::RunLoop::main().adoptCurrentThread();
    // Built once outside the loop, so making the track is not timed.
    const Track track = tenHourRide();
    for (auto _ : state) {
        // Each iteration starts from a fresh run loop, clock and location services, so nothing
        // left over from the last replay is measured.
        platform::RunLoop::main().reset();
        platform::useManualClock();
        LocationServices::shared().reset();
        LocationServices::shared().setAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
        auto counter = std::make_shared<Counter>();
        LocationManager m;
        m.delegate = counter;
        m.pausesLocationUpdatesAutomatically = false;
        m.startUpdatingLocation();
        TrackReplay replay(track);
        replay.start();
        // The fixes lie at 0 to 35999 seconds from the first, so this goes past the last one.
        platform::RunLoop::main().advance(36001);
        benchmark::DoNotOptimize(counter->n);
    }
    // One item is one fix, so the rate reported is fixes per second.
    state.SetItemsProcessed(state.iterations() * 36000);
}
BENCHMARK(BM_ReplayTenHourRide)->Unit(benchmark::kMillisecond);
}  // namespace

ZV_BENCHMARK_MAIN()
