// A 10-hour ride at one fix a second (36,000 fixes) from the device's GPS
// through the map provider, the fix filter and the recorder into the app
// database. Reports the main thread's time per fix (everything the fixes
// cost there: provider, filter, drawing, recorder, queueing the two rows,
// taking the row ids back) and the time until the last row is written.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_run_point_table.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "recording/config/zv_um_config.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_run_mgr.h"

namespace {

namespace pl = platform::location;
using Clock = std::chrono::steady_clock;

constexpr int kFixes = 36000;

// A ride's configuration: steps of 5 m count, so every 1 Hz fix is kept.
std::shared_ptr<ZVUMConfig> rideConfig() {
    static const auto config = ZVUMConfig::instanceByDic(Json{{"run_record_min_distance_v2", 5}});
    return config;
}

struct Device {
    std::filesystem::path root;
    std::shared_ptr<platform::ManualClock> clock;
    Device() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-ride-bench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        clock = platform::useManualClock();
        platform::RunLoop::main().adoptCurrentThread();
        platform::Sandbox::shared().setRoot(root.string());
        platform::UserDefaults::resetShared();
        pl::LocationServices::shared().reset();
        pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
        ZVUMConfig::setInUseSource(&rideConfig);
    }
    ~Device() {
        ZVUMConfig::setInUseSource(nullptr);
        ZVDB::resetShared();
        platform::RunLoop::main().runUntilIdle();
        pl::LocationServices::shared().reset();
        platform::UserDefaults::resetShared();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void BM_TenHourRide(benchmark::State& state) {
    const int sdk = static_cast<int>(state.range(0));
    double mainSeconds = 0, totalSeconds = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Device device;
        auto& loop = platform::RunLoop::main();
        auto map = MapManager::initWithMapType(sdk);
        map->initMapViewWithFrame(platform::Rect::make(0, 0, 320, 400), MapManager::kUseRecording);
        map->start();
        map->enableLocation();
        ZVRunMgr recorder;
        bool started = false;
        recorder.startRecord(3, nullptr, [&] { started = true; });
        loop.runUntil([&] { return started; });
        pl::Coordinate c{30.25, 120.15};
        double t = device.clock->now();
        state.ResumeTiming();

        const auto begin = Clock::now();
        for (int i = 0; i < kFixes; ++i) {
            // 6 m/s, turning slowly.
            c = pl::destination(c, std::fmod(i * 0.05, 360.0), 6);
            t += 1;
            device.clock->set(t);
            pl::LocationServices::shared().deliver(pl::Location::make(c.latitude, c.longitude, t, 5, 12, 8, -1, 6));
            // The main loop hands the new row ids back between fixes.
            if (i % 64 == 63) loop.runUntilIdle();
        }
        loop.runUntilIdle();
        const auto mainDone = Clock::now();
        ZVDB::sharedDb()->waitIdle();
        loop.runUntilIdle();
        const auto end = Clock::now();

        state.PauseTiming();
        mainSeconds += std::chrono::duration<double>(mainDone - begin).count();
        totalSeconds += std::chrono::duration<double>(end - begin).count();
        const auto id = recorder.runModel()->localRunnerID;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            auto points = ZvRunPointTable::selectZvRunPointByRecordId(id, db);
            rows = points ? static_cast<std::int64_t>(points->size()) : 0;
        });
        if (rows != kFixes) state.SkipWithError("not every fix reached the database");
        map->disableLocation();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["main_us_per_fix"] = mainSeconds / n / kFixes * 1e6;
    state.counters["total_s"] = totalSeconds / n;
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TenHourRide)->Arg(-1)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
