// A 10-hour ride at one fix a second (36,000 fixes) from the device's GPS
// through the map provider, the fix filter and the recorder into the app
// database. Reports the main thread's time per fix (everything the fixes
// cost there: provider, filter, drawing, recorder, queueing the two rows,
// taking the row ids back) and the time until the last row is written.
// Beside it, the device road: the `zelvo` binary recording the same kind of
// ride from a track file, timed as a whole process (boot, replay, recorder,
// database, shutdown).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_run_point_table.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/bench_main.h"
#include "platform/testing/build_paths.h"
#include "recording/config/zv_um_config.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_run_mgr.h"

namespace {

namespace pl = platform::location;
using Clock = std::chrono::steady_clock;

// Both benchmarks send this many fixes, check their stored points against it and, in the first
// one, divide by it for the per-fix figures, so changing it here keeps them consistent.
constexpr int kFixes = 36000;

// The clock counts CPU time of the calling thread alone. Only the difference of two readings taken
// on the same thread means anything, and time spent blocked or waiting for a processor is not in
// it.
double mainThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A ride's configuration: steps of 5 m count, so every 1 Hz fix is kept.
std::shared_ptr<ZVUMConfig> rideConfig() {
    // Built once, so each call hands out the same configuration object. The fixes lie 6 m apart,
    // just above the 5 m minimum; a longer minimum would drop fixes and fail the row check.
    static const auto config = ZVUMConfig::instanceByDic(Json{{"run_record_min_distance_v2", 5}});
    return config;
}

// One iteration's private phone: a temporary directory, a manual clock and reset shared services.
// It must be declared before the map and the recorder, because locals are destroyed in reverse
// order and both have to be gone before this teardown runs.
struct Device {
    std::filesystem::path root;
    std::shared_ptr<platform::ManualClock> clock;
    Device() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-ride-bench-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, hence the writable string.
        root = ::mkdtemp(tmpl.data());
        clock = platform::useManualClock();
        platform::RunLoop::main().adoptCurrentThread();
        platform::Sandbox::shared().setRoot(root.string());
        platform::UserDefaults::resetShared();
        pl::LocationServices::shared().reset();
        pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
        ZVUMConfig::setInUseSource(&rideConfig);
    }
    // The database is released and the main loop drained while the directory still exists; only
    // then are the files deleted. The error_code overload keeps a failed deletion from throwing
    // out of the destructor.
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

// The argument is the map type handed to MapManager, registered below with -1, 0 and 1. The
// reported counters come from the function's own clock readings, so setup, the row check and
// teardown stay out of them.
void BM_TenHourRide(benchmark::State& state) {
    const int sdk = static_cast<int>(state.range(0));
    double mainSeconds = 0, mainCpuSeconds = 0, totalSeconds = 0;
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
        // The start reports back through its callback. Running the loop until then makes sure that
        // the first fix meets a running recording.
        loop.runUntil([&] { return started; });
        // The ride's fixes, made before the clock starts: 6 m/s, turning slowly.
        std::vector<pl::Location> fixes;
        fixes.reserve(kFixes);
        pl::Coordinate c{30.25, 120.15};
        double t = device.clock->now();
        for (int i = 0; i < kFixes; ++i) {
            // The bearing grows by 0.05 degrees a fix and fmod wraps it at 360: fix 7,200 heads
            // north again, so the ride makes five circles of about 43 km each.
            c = pl::destination(c, std::fmod(i * 0.05, 360.0), 6);
            t += 1;
            // The accuracy of 5, altitude of 12 and speed of 6 are the values writeRideTrack puts
            // in its rows, which keeps the two benchmarks comparable.
            fixes.push_back(pl::Location::make(c.latitude, c.longitude, t, 5, 12, 8, -1, 6));
        }
        state.ResumeTiming();

        const auto begin = Clock::now();
        const double cpuBegin = mainThreadCpuSeconds();
        for (int i = 0; i < kFixes; ++i) {
            // The app's clock moves to the fix's own time before the delivery, so that the fix
            // never comes from the app's future.
            device.clock->set(fixes[i].timestamp);
            pl::LocationServices::shared().deliver(fixes[i]);
            // The main loop hands the new row ids back between fixes.
            if (i % 64 == 63) loop.runUntilIdle();
        }
        // The loop above drains after each 64th fix, 562 times in all, which covers 35,968 fixes.
        // This drain takes the remaining 32 into the main thread's time.
        loop.runUntilIdle();
        const auto mainDone = Clock::now();
        mainCpuSeconds += mainThreadCpuSeconds() - cpuBegin;
        // Waiting for the database comes after both main-thread readings, so it counts towards the
        // total only. The drain that follows runs what the last writes posted back to the main
        // loop.
        ZVDB::sharedDb()->waitIdle();
        loop.runUntilIdle();
        const auto end = Clock::now();

        state.PauseTiming();
        mainSeconds += std::chrono::duration<double>(mainDone - begin).count();
        totalSeconds += std::chrono::duration<double>(end - begin).count();
        const auto id = recorder.runModel()->localRunnerID;
        // The block runs before the call returns, so capturing locals by reference works and rows
        // is set for the check below. A null result counts as no rows.
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            auto points = ZvRunPointTable::selectZvRunPointByRecordId(id, db);
            rows = points ? static_cast<std::int64_t>(points->size()) : 0;
        });
        // A ride that lost fixes did less work and would look faster, so it is reported as an
        // error instead of a time.
        if (rows != kFixes) state.SkipWithError("not every fix reached the database");
        map->disableLocation();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    // Seconds over all rides become microseconds per fix: 1.8 s for one ride gives 1.8 / 36,000 *
    // 1e6 = 50.
    state.counters["main_us_per_fix"] = mainSeconds / n / kFixes * 1e6;
    // The main thread's own CPU time: its work, whatever else the machine runs.
    state.counters["main_cpu_us_per_fix"] = mainCpuSeconds / n / kFixes * 1e6;
    state.counters["total_s"] = totalSeconds / n;
    state.counters["rows"] = static_cast<double>(rows);
}
// The iteration count is fixed because the library would otherwise choose one by running time, and
// each iteration is a whole ride with its own setup.
BENCHMARK(BM_TenHourRide)->Arg(-1)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same ride as a track file for `zelvo record`.
std::string writeRideTrack(const std::filesystem::path& dir) {
    // Start point, bearings and step length repeat those of BM_TenHourRide; a change to one ride
    // belongs in the other too. The stream closes on return, so the file is complete before a
    // process reads it.
    const auto path = (dir / "ride-10h.csv").string();
    std::ofstream out(path);
    out << "time,latitude,longitude,altitude,accuracy,speed\n";
    pl::Coordinate c{30.25, 120.15};
    const double t0 = 1'767'225'600;
    char line[160];
    for (int i = 0; i < kFixes; ++i) {
        c = pl::destination(c, std::fmod(i * 0.05, 360.0), 6);
        // The values must stay in the order of the header row. Eight decimals of a degree are
        // about a millimetre, so rounding cannot bring a 6 m step under the 5 m minimum.
        std::snprintf(line, sizeof line, "%.0f,%.8f,%.8f,12,5,6\n", t0 + i, c.latitude, c.longitude);
        out << line;
    }
    return path;
}

// The track is written once and shared, while each iteration prepares an emptied device directory.
// Only the span from spawning the process to its exit enters process_s.
void BM_ZelvoRecordRide(benchmark::State& state) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-record-bench-XXXXXX").string();
    const std::filesystem::path root = ::mkdtemp(tmpl.data());
    const std::string track = writeRideTrack(root);
    double seconds = 0;
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string device = (root / ("phone-" + std::to_string(state.iterations()))).string();
        // Clearing the directory keeps a name that comes round again from starting with the
        // previous ride's data.
        std::filesystem::remove_all(device);
        {
            // The ride's configuration, stored as an earlier launch would
            // have: steps of 5 m count, so every fix is kept.
            platform::Sandbox::shared().setRoot(device);
            platform::UserDefaults::resetShared();
            platform::UserDefaults::standard().setDictionary("um_online_dic",
                                                             Json{{"run_record_min_distance_v2", "5"}});
            // The child process can see only what is on disk, so the defaults have to be written
            // out before it is spawned.
            platform::UserDefaults::synchronizeShared();
            platform::UserDefaults::resetShared();
        }
        std::vector<std::string> args = {platform::testing::zelvoBinary(),
                                         "--device",
                                         device,
                                         "record",
                                         "--track",
                                         track,
                                         "--sport",
                                         "ride",
                                         "--json"};
        // These pointers lead into the strings of args, which must therefore stay alive and
        // unchanged until the spawn. The closing null marks the end of the list.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to a file, truncated each time so that no tail of an
        // earlier, longer answer remains to confuse the parser.
        posix_spawn_file_actions_addopen(&actions, 1, (root / "out.json").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        state.ResumeTiming();

        const auto begin = Clock::now();
        pid_t pid = 0;
        // If the spawn fails, this value stays. WIFEXITED is false for -1, so the iteration is
        // counted as a failure below.
        int status = -1;
        if (posix_spawn(&pid, platform::testing::zelvoBinary(), &actions, nullptr, argv.data(), environ) == 0)
            ::waitpid(pid, &status, 0);
        const auto end = Clock::now();

        state.PauseTiming();
        posix_spawn_file_actions_destroy(&actions);
        seconds += std::chrono::duration<double>(end - begin).count();
        std::ifstream in(root / "out.json");
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Json result = platform::parseJson(out);
        // The tests run from left to right: a normal exit, code 0, a JSON object, and only then
        // its point count, since value needs an object to look into.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !result.is_object() ||
            result.value("points", 0) != kFixes)
            ++failures;
        state.ResumeTiming();
    }
    if (failures) state.SkipWithError("zelvo record did not store every fix");
    state.counters["process_s"] = seconds / static_cast<double>(state.iterations());
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_ZelvoRecordRide)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

ZV_BENCHMARK_MAIN()
