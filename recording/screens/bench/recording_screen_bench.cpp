// A 10-hour ride at one fix a second (36,000 fixes) recorded through the
// recording screen on the fast clock, as the demo records: the screen pushed
// over a home screen, the track replayed as the phone's GPS, the map
// provider, fix filter, recorder and database behind it, the screen
// following every fix and tick, ended with the control strip. Reports the
// wall time of the whole ride and how often the application group's file
// (read by the widget and the watch) was seen changed meanwhile.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "foundation/db/zv_db.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/location/location.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/bench_main.h"
#include "recording/config/zv_um_config.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/recording_screen_run.h"

namespace {

namespace pl = platform::location;
using SteadyClock = std::chrono::steady_clock;

constexpr int kScreenRideFixes = 36000;

// A ride's configuration: steps of 5 m count, so every 1 Hz fix is kept.
std::shared_ptr<ZVUMConfig> screenRideConfig() {
    static const auto config = ZVUMConfig::instanceByDic(Json{{"run_record_min_distance_v2", 5}});
    return config;
}

std::string writeScreenRideTrack(const std::filesystem::path& dir) {
    const auto path = (dir / "ride-10h.csv").string();
    std::ofstream out(path);
    out << "time,latitude,longitude,altitude,accuracy,speed\n";
    pl::Coordinate c{30.25, 120.15};
    const double t0 = 1'767'225'600;
    char line[160];
    for (int i = 0; i < kScreenRideFixes; ++i) {
        c = pl::destination(c, std::fmod(i * 0.05, 360.0), 6);
        std::snprintf(line, sizeof line, "%.0f,%.8f,%.8f,12,5,6\n", t0 + i, c.latitude, c.longitude);
        out << line;
    }
    return path;
}

// Changes of the group file, by its modification time, looked at after
// every tenth fix the recorder takes (a lower bound of its writes).
struct GroupFileWatch {
    std::string path;
    timespec last{};
    long changes = 0;
    long points = 0;
    void look() {
        if (++points % 10 != 0) return;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return;
        if (st.st_mtim.tv_sec != last.tv_sec || st.st_mtim.tv_nsec != last.tv_nsec) {
            last = st.st_mtim;
            ++changes;
        }
    }
};

struct ScreenRideDevice {
    std::filesystem::path root;
    ScreenRideDevice() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-screen-ride-bench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        platform::RunLoop::main().reset();
        platform::RunLoop::main().adoptCurrentThread();
        platform::NotificationCenter::defaultCenter().reset();
        platform::useManualClock();
        platform::Sandbox::shared().setRoot(root.string());
        platform::Sandbox::shared().setBundlePath("");
        platform::UserDefaults::resetShared();
        platform::Bundle::resetMain();
        platform::Settings::shared().reset();
        MSLocalizable::shared().setLanguage("zh-Hans");
        pl::LocationServices::shared().reset();
        pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
        ZVSportTool::resetSharedForTesting();
        ZVWireHubs();
        ZVUMConfig::setInUseSource(&screenRideConfig);
        auto& defaults = platform::UserDefaults::standard();
        defaults.setBool("VOICE_BROADCAST_IS_ON_KEY", false);
        defaults.setString("local_run_map_type", "ma");
    }
    ~ScreenRideDevice() {
        ZVUMConfig::setInUseSource(nullptr);
        ZVDB::resetShared();
        platform::RunLoop::main().runUntilIdle();
        platform::RunLoop::main().reset();
        platform::NotificationCenter::defaultCenter().reset();
        pl::LocationServices::shared().reset();
        platform::UserDefaults::resetShared();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void BM_TenHourRideThroughTheScreen(benchmark::State& state) {
    double wall = 0;
    long groupWrites = 0;
    double kilometres = 0;
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScreenRideDevice device;
        const std::string track = writeScreenRideTrack(device.root);
        ScreenRecordingOptions options;
        options.track = track;
        options.kind = 3;
        options.pauseSeconds = 0;
        GroupFileWatch watch{platform::UserDefaults::appGroup().filePath()};
        const int observer = 0;
        platform::NotificationCenter::defaultCenter().addObserver(&observer, NTF_MGR_RUN_LOCATION_UPDATE,
                                                                  [&](const platform::Notification&) { watch.look(); });
        state.ResumeTiming();

        const auto begin = SteadyClock::now();
        const ScreenRecordingResult result = recordTrackThroughScreen(options);
        const auto end = SteadyClock::now();

        state.PauseTiming();
        platform::NotificationCenter::defaultCenter().removeObserver(&observer);
        wall += std::chrono::duration<double>(end - begin).count();
        groupWrites += watch.changes;
        if (!result.ok || !result.kept || !result.record) {
            ++failures;
        } else {
            kilometres = result.record->distance.value_or(0) / 1000;
        }
        state.ResumeTiming();
    }
    if (failures) state.SkipWithError("the ride through the screen did not end kept");
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_s"] = wall / n;
    state.counters["group_file_changes_seen"] = static_cast<double>(groupWrites) / n;
    state.counters["km"] = kilometres;
}
BENCHMARK(BM_TenHourRideThroughTheScreen)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

ZV_BENCHMARK_MAIN()
