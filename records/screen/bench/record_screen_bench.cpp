// The record screen opened on a stored 10-hour ride at one fix a second
// (36,000 points in the database): the points read on the database's queue,
// the screen built, the track handed over (figures, kilometres, curve, the
// route's speed-colour segments) and the screen drawn once. The main loop
// keeps turning while the points are read; `main_turns_while_reading`
// counts its turns between the screen's appearance and the points' arrival.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/location/location.h"
#include "platform/render/render.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/navigation.h"
#include "platform/ui/window.h"
#include "recording/maps/map_manager.h"
#include "records/review/bench/record_bench_main.h"
#include "records/screen/zv_ride_run_record_view_controller.h"

namespace {

namespace pl = platform::location;

constexpr int kScreenBenchPoints = 36000;

struct ScreenBenchDevice {
    std::filesystem::path root;
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<ZVRunModel> record;
    int locationSdk = 1;
    bool uploaded = true;
    explicit ScreenBenchDevice(int locationSdk = 1, bool uploaded = true)
        : locationSdk(locationSdk), uploaded(uploaded) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-record-screen-bench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        clock = platform::useManualClock();
        platform::RunLoop::main().adoptCurrentThread();
        platform::Sandbox::shared().setRoot(root.string());
        platform::UserDefaults::resetShared();
        // The upload after End goes through the app's managers.
        ZVWireHubs();
        storeRide();
    }
    ~ScreenBenchDevice() {
        ZVDB::resetShared();
        platform::RunLoop::main().runUntilIdle();
        platform::UserDefaults::resetShared();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // An uploaded ride of ten hours, rolling hills, 3 to 8 m/s.
    void storeRide() {
        // Three days ago: no reward check, which would need the app's wiring.
        const double start = std::floor(clock->now()) - 3 * 86400;
        record = std::make_shared<ZVRunModel>();
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            record->localRunnerID = static_cast<double>(*ZVDBTable::localSportIDForNewSportDb(db));
        });
        // Uploaded, or as the recorder leaves it at End: the local id in
        // both ids, to be uploaded by the screen.
        record->runnerID = uploaded ? 123456 : *record->localRunnerID;
        record->userID = 4242;
        record->kindID = 3;
        record->time = start;
        record->costTime = kScreenBenchPoints;
        record->locationSdk = locationSdk;
        record->isUp = uploaded;
        record->isGetRunner = uploaded;
        record->localStatus = 1;
        double distance = 0;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            db->executeStatements("BEGIN");
            pl::Coordinate c{30.25, 120.15};
            double heading = 45;
            for (int i = 0; i < kScreenBenchPoints; ++i) {
                const double speed = 5.5 + 2.5 * std::sin(i / 600.0);
                heading += 0.3 * std::sin(i / 97.0);
                c = pl::destination(c, heading, speed);
                distance += speed;
                ZvRunPoint p;
                p.latitude = c.latitude;
                p.longitude = c.longitude;
                p.altitude = 100 + 60 * std::sin(i / 1800.0);
                p.horizontalAccuracy = 5;
                p.verticalAccuracy = 5;
                p.speed = speed;
                p.course = heading;
                p.time = start + i;
                p.recordId = record->localRunnerID;
                p.userId = record->userID;
                p.locationSdk = record->locationSdk;
                ZvRunPointTable::insertZvRunPoint(p, db);
            }
            db->executeStatements("COMMIT");
        });
        record->distance = std::floor(distance);
        record->avgSpeed = distance / kScreenBenchPoints;
        record->avgPace = kScreenBenchPoints / distance * 1000;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { ZVDBTable::insertDistanceRecordToDataBase(db, *record); });
    }
};

void BM_RecordScreenTenHourRide(benchmark::State& state) {
    ScreenBenchDevice device;
    auto& loop = platform::RunLoop::main();
    auto window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    std::int64_t turns = 0, iterations = 0;
    size_t points = 0;
    double loadMs = 0, drawMs = 0;
    using SteadyClock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        ZVRunModel::shareRunModelWithModel(device.record->copy());
        auto screen = std::make_shared<ZVRideRunRecordViewController>();
        window->setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
        loop.runUntilIdle();
        loop.runUntil(
            [&] {
                ++turns;
                return screen->trackHandOvers() == 1;
            },
            30);
        const auto t1 = SteadyClock::now();
        auto picture = platform::render::renderWindow(*window, 1);
        const auto t2 = SteadyClock::now();
        loadMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        drawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        benchmark::DoNotOptimize(picture);
        points = screen->runnerModel->runPointArray->size();
        state.PauseTiming();
        window->setRootViewController(nullptr);
        screen.reset();
        loop.runUntilIdle();
        ++iterations;
        state.ResumeTiming();
    }
    window.reset();
    state.counters["points"] = static_cast<double>(points);
    state.counters["open_and_load_ms"] = iterations ? loadMs / iterations : 0;
    state.counters["draw_ms"] = iterations ? drawMs / iterations : 0;
    state.counters["main_turns_while_reading"] = iterations ? static_cast<double>(turns) / iterations : 0;
    if (points != kScreenBenchPoints) state.SkipWithError("the whole ride was not drawn");
}
BENCHMARK(BM_RecordScreenTenHourRide)->Unit(benchmark::kMillisecond)->Iterations(5);

// A loopback address where nothing listens: a request is built and sent
// whole, and refused at once.
std::string refusingAddress() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// What the user waits for at End: the record not uploaded yet (the screen
// builds the upload form of every point and sends it), on each map provider
// (argument: Google -1, Baidu 0, AMap 1), the first frame drawn at 2x. The
// upload goes to a loopback port that refuses it: only the app's own work
// counts, the form's signature, encoding and compression included.
void BM_RecordScreenRightAfterEnd(benchmark::State& state) {
    ScreenBenchDevice device(static_cast<int>(state.range(0)), false);
    platform::Settings::shared().set("api.host", refusingAddress());
    auto& loop = platform::RunLoop::main();
    auto window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    size_t points = 0;
    int openings = 0, uploadsOver = 0;
    for (auto _ : state) {
        ZVRunModel::shareRunModelWithModel(device.record->copy());
        auto screen = std::make_shared<ZVRideRunRecordViewController>();
        window->setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
        loop.runUntilIdle();
        loop.runUntil([&] { return screen->trackHandOvers() == 1; }, 30);
        loop.runUntilIdle();
        auto picture = platform::render::renderWindow(*window, 2);
        benchmark::DoNotOptimize(picture);
        points = screen->runnerModel->runPointArray->size();
        state.PauseTiming();
        // The upload of this opening (its text, form and refusal, partly
        // while the frame was drawn) is over before the next opening starts.
        loop.runUntil([&] { return screen->uploadState() == ZVRideRunRecordViewController::UploadState::Failed; }, 30);
        uploadsOver += screen->uploadState() == ZVRideRunRecordViewController::UploadState::Failed;
        window->setRootViewController(nullptr);
        screen.reset();
        platform::GlobalQueue::high().waitIdle();
        loop.runUntilIdle();
        ++openings;
        state.ResumeTiming();
    }
    platform::Settings::shared().unset("api.host");
    window.reset();
    state.counters["points"] = static_cast<double>(points);
    if (points != kScreenBenchPoints) state.SkipWithError("the whole ride was not drawn");
    if (uploadsOver != openings) state.SkipWithError("an opening's upload was not sent and refused");
}
BENCHMARK(BM_RecordScreenRightAfterEnd)->Arg(-1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reading alone, as the screen's database job does it.
void BM_ReadStoredTenHourRide(benchmark::State& state) {
    ScreenBenchDevice device;
    size_t points = 0;
    for (auto _ : state) {
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            if (auto pts = ZvRunPointTable::selectZvRunPointByRecordId(device.record->localRunnerID, db))
                points = pts->size();
        });
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ReadStoredTenHourRide)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The screen as the user meets it: the heap as the app leaves it.
int main(int argc, char** argv) { return recordBenchMain(argc, argv); }
