// One fix from the device to the posted notification, through each provider.
#include <benchmark/benchmark.h>

#include "platform/location/location_manager.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/bench_main.h"
#include "recording/maps/map_manager.h"

namespace {

namespace pl = platform::location;

void BM_FixThroughProvider(benchmark::State& state) {
    // Fixes carry their own made-up times, so the clock is put under manual control and real time
    // does not enter the run.
    platform::useManualClock();
    pl::LocationServices::shared().reset();
    pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
    auto m = MapManager::initWithMapType(static_cast<int>(state.range(0)));
    m->initMapViewWithFrame(platform::Rect::make(0, 0, 320, 400), MapManager::kUseRecording);
    m->start();
    size_t posted = 0;
    // The address of the counter serves as the observer's identity. The lambda holds a reference
    // to that local, so the observer is removed before the function returns.
    platform::NotificationCenter::defaultCenter().addObserver(&posted, NTF_MGR_MAP_LOCATION_UPDATE,
                                                              [&](const platform::Notification&) { ++posted; });
    pl::Coordinate c{30.25, 120.15};
    double t = 1'700'000'000;
    for (auto _ : state) {
        // 20 m and 4 s a fix: every fix is kept, drawn and posted.
        c = pl::destination(c, 45, 20);
        t += 4;
        m->didUpdateUserLocation(pl::Location::make(c.latitude, c.longitude, t, 5, 0, -1, 45, 5));
    }
    platform::NotificationCenter::defaultCenter().removeObserver(&posted);
    state.counters["kept"] = static_cast<double>(m->locArr().size());
    benchmark::DoNotOptimize(posted);
}
// Runs Google (-1) and Baidu (0). The iteration count is fixed because the record grows with each
// fix, so both providers are measured over the same track: 36000 fixes of 4 s are 40 hours, and at
// 20 m each 720 km.
BENCHMARK(BM_FixThroughProvider)->Arg(-1)->Arg(0)->Iterations(36000);

}  // namespace

ZV_BENCHMARK_MAIN()
