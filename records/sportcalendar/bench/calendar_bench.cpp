// 10,000 stored runs (about nine years, three a day on some days): read
// newest first from the app database and grouped by month as the record list
// does, and grouped by day into the calendar's month pages.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/user/user_model.h"
#include "platform/render/render.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/bench_main.h"
#include "platform/testing/device_test.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "records/list/zv_foot_records.h"
#include "records/list/zv_foot_view_controller.h"
#include "records/sportcalendar/zv_calendar_data.h"
#include "records/sportcalendar/zv_calendar_view_controller.h"

namespace {

// At one run every 8 hours this many rows spans 9,999 × 28,800 s, about 3,333 days. Both databases
// below are filled with this count, so their timings compare like with like.
constexpr int kBenchRecords = 10000;
constexpr double kBenchUser = 901;

// Builds the database on the first call and hands the same one to later callers, so the three data
// benchmarks share one set of rows. They call it ahead of their timing loops, which keeps the
// inserts out of the results. `dir` has to stay declared before `db`: the initialiser of `db` uses
// it.
std::shared_ptr<MSMTSDB> benchDb() {
    static auto dir = std::filesystem::temp_directory_path() / "zelvo_calendar_bench";
    static std::shared_ptr<ZVDB> db = [] {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The schema version goes to the user defaults: keep them in the
        // bench's own folder, not the working directory.
        platform::Sandbox::shared().setRoot(dir.string());
        platform::UserDefaults::resetShared();
        auto d = std::make_shared<ZVDB>((dir / "bench.db").string(), "zv_bench_calendar");
        d->open();
        // All the rows go in under a single transaction instead of one for each insert.
        d->inSyncMainTransaction([](MSDatabase* h, bool*) {
            for (int i = 0; i < kBenchRecords; ++i) {
                ZVRunModel m;
                m.userID = kBenchUser;
                // Ids run downwards from -2 (i = 0) to -10001 (i = 9999), so they are distinct and
                // never reach 0 or -1.
                m.localRunnerID = -2 - i;
                m.runnerID = -2 - i;
                m.kindID = 0;
                m.time = 1'480'000'000.0 + i * 28'800.0;
                // Distances cycle through 17 values, 3000 to 14200 (16 × 700 + 3000). The cost
                // time is derived from the distance, so this line must come first: with no
                // distance set, value_or would make it 0.
                m.distance = 3000 + (i % 17) * 700;
                m.costTime = m.distance.value_or(0) / 3;
                m.localStatus = 1;
                ZVDBTable::insertDistanceRecordToDataBase(h, m);
            }
        });
        return d;
    }();
    return db;
}

// Times the database read and the grouping together; BM_GroupByMonthOnly leaves the read out, so
// the gap between the two is roughly the cost of the read.
void BM_RecordListByMonth(benchmark::State& state) {
    auto db = benchDb();
    for (auto _ : state) {
        ZVFootRecords::MonthGroups groups;
        db->inSyncMainDatabase([&](MSDatabase* h) {
            groups = ZVFootRecords::initRunnerArrayWithArray(ZVFootRecords::selectShown(h, 0, kBenchUser, true));
        });
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_RecordListByMonth)->Unit(benchmark::kMillisecond);

// The grouping alone, on a list already read.
void BM_GroupByMonthOnly(benchmark::State& state) {
    ZVRunModelList rows;
    benchDb()->inSyncMainDatabase([&](MSDatabase* h) { rows = ZVFootRecords::selectShown(h, 0, kBenchUser, true); });
    for (auto _ : state) benchmark::DoNotOptimize(ZVFootRecords::initRunnerArrayWithArray(rows));
}
BENCHMARK(BM_GroupByMonthOnly)->Unit(benchmark::kMillisecond);

void BM_CalendarPagesByDay(benchmark::State& state) {
    auto db = benchDb();
    // A fixed UTC+8 zone keeps the day boundaries the same on every machine. Taken as Unix
    // seconds, the first run falls at 23:06:40 there and the next at 07:06:40, 15:06:40 and
    // 23:06:40, so the first day holds one run and each later day three.
    const platform::Calendar cal(platform::TimeZone::fixed(8 * 3600), 1);
    for (auto _ : state) {
        ZVCalendarData data;
        db->inSyncMainDatabase([&](MSDatabase* h) {
            data = ZVCalendarData::initRunnerArrayWithArray(ZVFootRecords::selectShown(h, 0, kBenchUser, true), cal);
        });
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_CalendarPagesByDay)->Unit(benchmark::kMillisecond);

// The screens as the user meets them: from the push to the first frame on
// screen (2x), with the 10,000 runs in the app's own database.
struct ScreenBenchSetup {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "zelvo_calendar_screen_bench";
    std::shared_ptr<platform::ManualClock> clock;
    // The order matters: the sandbox root is set before the user defaults, the hubs and the shared
    // database are touched, so that they start from this empty folder and not from the one benchDb
    // set.
    ScreenBenchSetup() {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        clock = platform::useManualClock();
        platform::RunLoop::main().adoptCurrentThread();
        platform::Sandbox::shared().setRoot(root.string());
        platform::UserDefaults::resetShared();
        ZVWireHubs();
        UserModel::shareUserModel()->userID = kBenchUser;
        ZVDB::sharedDb()->inSyncMainTransaction([](MSDatabase* h, bool*) {
            for (int i = 0; i < kBenchRecords; ++i) {
                ZVRunModel m;
                m.userID = kBenchUser;
                m.localRunnerID = -2 - i;
                m.runnerID = -2 - i;
                // Apart from this kind, the rows are the same as in benchDb.
                m.kindID = 3;
                m.time = 1'480'000'000.0 + i * 28'800.0;
                m.distance = 3000 + (i % 17) * 700;
                m.costTime = m.distance.value_or(0) / 3;
                m.localStatus = 1;
                ZVDBTable::insertDistanceRecordToDataBase(h, m);
            }
        });
    }
    // The shared database is reset and the loop drained while the user and the folder still exist;
    // the folder goes last, once nothing queued should need it.
    ~ScreenBenchSetup() {
        ZVDB::resetShared();
        platform::RunLoop::main().runUntilIdle();
        UserModel::shareUserModel()->clear();
        std::filesystem::remove_all(root);
    }
};

// `open` returns a shared pointer to a new screen, and `shown` tells from that screen whether its
// records have arrived. The setup is built once per call, outside the timing, so the iterations
// reuse one filled database but each opens a fresh screen.
template <typename Open, typename Shown>
void benchScreenFirstFrame(benchmark::State& state, Open open, Shown shown) {
    ScreenBenchSetup setup;
    auto& loop = platform::RunLoop::main();
    for (auto _ : state) {
        auto screen = open();
        platform::ui::UiTestDriver driver;
        driver.openInNavigation(screen);
        loop.runUntil(
            [&] {
                // Waiting for the database inside the condition lets its pending work finish
                // before each check, while the loop delivers what that work posts back.
                ZVDB::sharedDb()->waitIdle();
                return shown(*screen);
            },
            30);
        driver.settle();
        auto picture = platform::render::renderWindow(driver.window(), 2);
        benchmark::DoNotOptimize(picture);
        state.PauseTiming();
        // The wait above can also end by running out of time, so the outcome is tested again here.
        // It has to happen before the reset, which empties the pointer.
        const bool ok = shown(*screen);
        screen.reset();
        loop.runUntilIdle();
        if (!ok) {
            state.SkipWithError("the records never showed");
            break;
        }
        state.ResumeTiming();
    }
}

void BM_RecordListScreenFirstFrame(benchmark::State& state) {
    benchScreenFirstFrame(
        state,
        [] {
            auto vc = ZVFootViewController::initWithUserId(Json(kBenchUser));
            vc->setShowType(3);  // rides
            return vc;
        },
        [](ZVFootViewController& vc) { return !vc.runArray.empty(); });
}
// The fixed count keeps the library from choosing its own number of iterations for such a slow
// case.
BENCHMARK(BM_RecordListScreenFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// Same course as the record list, but the records count as shown once the calendar's data holds
// runs.
void BM_CalendarScreenFirstFrame(benchmark::State& state) {
    benchScreenFirstFrame(
        state,
        [] {
            auto vc = std::make_shared<ZVCalendarViewController>();
            vc->setShowType(1);
            return vc;
        },
        [](ZVCalendarViewController& vc) { return !vc.data.runArray.empty(); });
}
BENCHMARK(BM_CalendarScreenFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ZV_BENCHMARK_MAIN()
