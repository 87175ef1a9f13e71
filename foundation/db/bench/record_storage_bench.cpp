// Storage cost of a 10-hour ride at one fix a second, the way the recorder
// writes it: per fix one queued rewrite of the record row and one queued
// point insert; then the record's points read back in time order. The same
// statements run directly on one sqlite3 connection give the baseline.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/bench_main.h"

namespace {

// Ten hours of 3,600 seconds at one fix a second.
constexpr int kFixes = 36000;
// In seconds: fixAt adds the fix index and a quarter second to it, so fix 0 falls at
// 1450000000.25.
constexpr double kStart = 1450000000.0;

// A temporary folder acting as the app's sandbox for one benchmark. It must be made before
// anything opens the database, and it must outlive the handles, because its destructor deletes the
// folder.
struct Device {
    std::filesystem::path root;
    Device() {
        // mkdtemp replaces the X characters inside the buffer itself, so it needs a writable
        // string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-bench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        // The benchmark's thread becomes the main loop's thread, which lets the recording code run
        // that loop by hand.
        platform::RunLoop::main().adoptCurrentThread();
        platform::Sandbox::shared().setRoot(root.string());
        platform::UserDefaults::resetShared();
    }
    ~Device() {
        // The shared database is let go before its folder is deleted. The error_code form of
        // remove_all keeps a failed deletion from throwing out of the destructor.
        ZVDB::resetShared();
        platform::UserDefaults::resetShared();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // A fresh, empty app database.
    std::shared_ptr<ZVDB> freshDb() {
        // Callers drop their own pointer to the previous database before coming here, since
        // resetting the shared one does not end theirs.
        ZVDB::resetShared();
        // The log files go with the main file, as SQLite could otherwise find an old log beside a
        // new database. Removing a file that does not exist is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(ZVDB::databasePath() + suffix);
        // The version is kept in the user defaults, not in the database file, so deleting the
        // files alone would leave it behind.
        platform::UserDefaults::standard().remove(ZVDB::kVersionKey);
        return ZVDB::sharedDb();
    }
};

// The fix at second i of the ride: 5 m/s east along latitude 22.5.
void fixAt(int i, double* lat, double* lon, double* t) {
    *lat = 22.5 + 0.00001 * std::sin(i * 0.01);
    *lon = 113.9 + i * 0.0000485;
    *t = kStart + i + 0.25;
}

// The starting values shared by both roads. The bindings in recordRideDirectly repeat several of
// them as literals, so a change here has to be made there too or the two roads write different
// rows.
ZVRunModel newRecord(double localId) {
    ZVRunModel m;
    m.localRunnerID = localId;
    m.runnerID = localId;
    m.userID = 123456;
    m.kindID = 3;
    m.time = kStart;
    m.distance = 0.0;
    m.caloric = 0;
    m.status = 0;
    m.audioID = 0;
    m.locationSdk = 0;
    m.runSource = std::string("normal");
    m.localStatus = 0;
    return m;
}

// Derives the totals after fix i. For i = 7 the cost time is 8 and the distance 40.37, so the pace
// is about 198.2 seconds per 1,000 metres, the speed about 5.05 and the calories floor(1.009) = 1.
void advanceRecord(ZVRunModel& m, int i) {
    m.costTime = i + 1.0;
    m.distance = 5.0 * (i + 1) + 0.37;
    m.avgPace = *m.costTime / *m.distance * 1000.0;
    m.avgSpeed = *m.distance / *m.costTime;
    m.caloric = std::floor(*m.distance / 40.0);
}

// ---- the app's own road ----

void recordRideThroughTheApp(ZVDB& db, double localId) {
    ZVRunModel model = newRecord(localId);
    // The row is inserted synchronously, before any update is queued, because the updates find it
    // by local id and would otherwise match nothing.
    db.inSyncMainDatabase([&](MSDatabase* c) { ZVDBTable::insertDistanceRecordToDataBase(c, model); });
    ZvRunPointList track;
    track.reserve(kFixes);
    auto& main = platform::RunLoop::main();
    for (int i = 0; i < kFixes; ++i) {
        double lat, lon, t;
        fixAt(i, &lat, &lon, &t);
        advanceRecord(model, i);
        // Only queues the rewrite; the loop goes on without waiting for the disk, and the cost of
        // the backlog is met in waitIdle below.
        ZVDBTable::asyncUpdateRunnerByLocalRunnerID(db, model);
        auto p = std::make_shared<ZvRunPoint>();
        p->constructByLocation(lat, lon, 12.5, 5, 4, 90, *model.avgSpeed, t);
        p->constructRecordId(localId, 123456.0, 0.0);
        ZvRunPointTable::asyncInsertZvRunPoint(db, p);
        // Moved only after the insert has been given the pointer. The track keeps every point
        // reachable, so the delivered row id can be checked at the end.
        track.push_back(std::move(p));
        // The main loop delivers the new row ids between fixes.
        if (i % 64 == 63) main.runUntilIdle();
    }
    // The order matters: the queue must finish first, so that its last row ids are already waiting
    // when the main loop is drained. Both waits count as recording time, otherwise the figure
    // would cover little more than the queueing.
    db.waitIdle();
    main.runUntilIdle();
    if (!track.back()->locationId) std::fprintf(stderr, "row ids were not delivered\n");
}

void BM_RecordRide_App(benchmark::State& state) {
    Device device;
    for (auto _ : state) {
        // Making the empty database is kept out of the measured time.
        state.PauseTiming();
        auto db = device.freshDb();
        state.ResumeTiming();
        recordRideThroughTheApp(*db, -2);
    }
    // kIsRate divides the total by the elapsed time: two rides in 4 seconds give 72,000 / 4 =
    // 18,000 fixes a second.
    state.counters["fixes_per_s"] =
        benchmark::Counter(static_cast<double>(kFixes) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ReadBack_App(benchmark::State& state) {
    Device device;
    auto db = device.freshDb();
    // The ride is recorded once, before the timed loop, since reading does not change it.
    recordRideThroughTheApp(*db, -2);
    size_t n = 0;
    for (auto _ : state) {
        db->inSyncMainDatabase([&](MSDatabase* c) {
            auto points = ZvRunPointTable::selectZvRunPointByRecordId(-2.0, c);
            n = points ? points->size() : 0;
            // Marks the result as used, so that the compiler cannot drop the work behind it.
            benchmark::DoNotOptimize(points);
        });
    }
    if (n != kFixes) state.SkipWithError("wrong number of points read back");
    state.counters["points"] = static_cast<double>(n);
}

// ---- the same statements straight on sqlite3 ----

constexpr const char* kUpdate =
    "UPDATE RunnerTable SET RunnerID=?,UserID=?,KindID=?,Distance=?,Time=?,CostTime=?,AvgPace=?,"
    "AvgSpeed=?,ActivityID=?,Caloric=?,Weather=?,Feeling=?,Detail=?,IsUp=?,IsGetRunnerID=?,Status=?,AudioID=?,"
    "AudioUrlStr=?,AudioName=?,LocationSdk=?,InnerKind=?,Expand=?,RunSource=?,local_status=? "
    "WHERE LocalRunnerID=?";
// location_id is not among the columns, so the statement supplies no row id. The fifteen
// parameters are bound by position in recordRideDirectly, in this order.
constexpr const char* kInsert =
    "INSERT INTO zv_run_point (latitude,longitude,altitude,horizontal_accuracy,vertical_accuracy,course,speed,"
    "time,level,record_id,user_id,location_sdk,resume_point,is_discard,discard_res) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Sixteen columns: the read loops take 0 to 14 as numbers and 15, discard_res, as text.
// location_id settles the order of points with equal times.
constexpr const char* kSelect =
    "SELECT location_id,latitude,longitude,altitude,horizontal_accuracy,vertical_accuracy,course,speed,time,"
    "level,record_id,user_id,location_sdk,resume_point,is_discard,discard_res FROM zv_run_point "
    "WHERE record_id=? ORDER BY time ASC, location_id ASC";

// The baseline connection, with both write statements prepared once and reused for the whole ride.
// The file must already hold the tables, since preparing a statement against a missing table
// fails.
struct Direct {
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    explicit Direct(const std::string& path) {
        // Without the create flag a missing file is not made. NOMUTEX drops SQLite's own locking
        // on the connection, which therefore must not be used by two threads at once.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, kUpdate, -1, &update, nullptr);
        sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    }
    ~Direct() {
        // Statements go before the connection: sqlite3_close refuses to close while any is left
        // unfinalized.
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
};

// The schema comes from the app itself, then its connections are closed.
std::string preparedFile(Device& device, double localId) {
    auto db = device.freshDb();
    ZVRunModel m = newRecord(localId);
    // The direct ride only updates its record, so the row must exist beforehand. An update without
    // a matching row would still end in SQLITE_DONE and the benchmark would measure less work.
    db->inSyncMainDatabase([&](MSDatabase* c) { ZVDBTable::insertDistanceRecordToDataBase(c, m); });
    std::string path = db->dbPath();
    // Both this pointer and the shared one have to go before the file is handed to another
    // connection. The path was copied out first.
    db.reset();
    ZVDB::resetShared();
    return path;
}

void recordRideDirectly(Direct& d, double localId) {
    ZVRunModel m = newRecord(localId);
    for (int i = 0; i < kFixes; ++i) {
        double lat, lon, t;
        fixAt(i, &lat, &lon, &t);
        advanceRecord(m, i);
        sqlite3_stmt* u = d.update;
        // Parameters 1 to 24 follow the SET list of kUpdate and 25 is the id in its WHERE clause.
        // Columns the model leaves unset are bound as NULL.
        sqlite3_bind_int64(u, 1, static_cast<sqlite3_int64>(localId));
        sqlite3_bind_int64(u, 2, 123456);
        sqlite3_bind_int64(u, 3, 3);
        sqlite3_bind_double(u, 4, *m.distance);
        sqlite3_bind_int64(u, 5, static_cast<sqlite3_int64>(kStart));
        sqlite3_bind_int64(u, 6, static_cast<sqlite3_int64>(*m.costTime));
        sqlite3_bind_double(u, 7, *m.avgPace);
        sqlite3_bind_double(u, 8, *m.avgSpeed);
        sqlite3_bind_null(u, 9);
        sqlite3_bind_int64(u, 10, static_cast<sqlite3_int64>(*m.caloric));
        sqlite3_bind_null(u, 11);
        sqlite3_bind_null(u, 12);
        sqlite3_bind_null(u, 13);
        sqlite3_bind_int(u, 14, 0);
        sqlite3_bind_int(u, 15, 0);
        sqlite3_bind_int(u, 16, 0);
        sqlite3_bind_int(u, 17, 0);
        sqlite3_bind_null(u, 18);
        sqlite3_bind_null(u, 19);
        sqlite3_bind_int(u, 20, 0);
        sqlite3_bind_null(u, 21);
        sqlite3_bind_null(u, 22);
        // SQLITE_STATIC tells SQLite not to copy the text, which holds because a literal lives as
        // long as the program; 6 is its length in bytes.
        sqlite3_bind_text(u, 23, "normal", 6, SQLITE_STATIC);
        sqlite3_bind_int(u, 24, 0);
        sqlite3_bind_int64(u, 25, static_cast<sqlite3_int64>(localId));
        // No transaction is opened around the ride, so each step commits by itself: two commits
        // per fix, 72,000 in all.
        if (sqlite3_step(u) != SQLITE_DONE) std::fprintf(stderr, "update failed\n");
        // A stepped statement must be reset before its parameters can be bound again for the next
        // fix.
        sqlite3_reset(u);

        sqlite3_stmt* s = d.insert;
        sqlite3_bind_double(s, 1, lat);
        sqlite3_bind_double(s, 2, lon);
        sqlite3_bind_double(s, 3, 12.5);
        sqlite3_bind_int(s, 4, 5);
        sqlite3_bind_int(s, 5, 4);
        sqlite3_bind_int(s, 6, 90);
        sqlite3_bind_double(s, 7, *m.avgSpeed);
        // The time column takes milliseconds, so the first fix is stored as 1450000000250.
        sqlite3_bind_double(s, 8, t * 1000.0);
        sqlite3_bind_int(s, 9, 0);
        sqlite3_bind_int64(s, 10, static_cast<sqlite3_int64>(localId));
        sqlite3_bind_int64(s, 11, 123456);
        sqlite3_bind_int(s, 12, 0);
        sqlite3_bind_int(s, 13, 0);
        sqlite3_bind_int(s, 14, 0);
        sqlite3_bind_text(s, 15, "", 0, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) std::fprintf(stderr, "insert failed\n");
        sqlite3_reset(s);
    }
}

void BM_RecordRide_Direct(benchmark::State& state) {
    Device device;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = preparedFile(device, -2);
        // On the heap so that it can be deleted while the timer is paused. Closing the last
        // connection of a WAL database normally checkpoints the log, and that work stays out of
        // the figure.
        auto* d = new Direct(path);
        state.ResumeTiming();
        recordRideDirectly(*d, -2);
        state.PauseTiming();
        delete d;
        state.ResumeTiming();
    }
    state.counters["fixes_per_s"] =
        benchmark::Counter(static_cast<double>(kFixes) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ReadBack_Direct(benchmark::State& state) {
    Device device;
    std::string path = preparedFile(device, -2);
    Direct d(path);
    recordRideDirectly(d, -2);
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(d.db, kSelect, -1, &sel, nullptr);
    size_t n = 0;
    for (auto _ : state) {
        n = 0;
        sqlite3_bind_int(sel, 1, -2);
        double sum = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            // Fetching each column makes SQLite decode the row; stepping alone would leave out
            // part of the cost of reading.
            for (int c = 0; c < 15; ++c) sum += sqlite3_column_double(sel, c);
            benchmark::DoNotOptimize(sqlite3_column_text(sel, 15));
            ++n;
        }
        // Ends this pass, so the id can be bound again and the next pass starts at the first row.
        sqlite3_reset(sel);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(sel);
    state.counters["points"] = static_cast<double>(n);
}

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// The app's road over the direct one, as pairs run back to back (which of
// the two goes first alternates): a machine's load changes over seconds and
// meets both halves of a pair alike, where two benchmarks run one after the
// other each meet their own. `app` and `direct` return the milliseconds of
// their work, their preparation left out. The counters are the pairs'
// median and highest ratio; the time is the app's half.
template <class App, class Direct>
void ratioOfPairs(benchmark::State& state, App&& app, Direct&& direct) {
    std::vector<double> ratios;
    bool appFirst = true;
    for (auto _ : state) {
        double a = 0, d = 0;
        if (appFirst) {
            a = app();
            d = direct();
        } else {
            d = direct();
            a = app();
        }
        appFirst = !appFirst;
        // The library expects seconds, so 1,500 ms is reported as 1.5. This value counts only for
        // benchmarks registered with UseManualTime.
        state.SetIterationTime(a / 1000);
        // Above 1 the app is slower: 30 ms against 20 ms gives 1.5.
        ratios.push_back(a / d);
    }
    std::sort(ratios.begin(), ratios.end());
    // With an even count this takes the upper of the two middle values: index 3 of 6 pairs, index
    // 20 of 40. The vector is empty when the loop never ran, and the counters then read 0.
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["worst_ratio"] = ratios.empty() ? 0 : ratios.back();
}

void BM_RecordRidePairs(benchmark::State& state) {
    Device device;
    ratioOfPairs(
        state,
        [&] {
            // Set up before the clock starts. The local pointer ends with the lambda, ahead of the
            // next freshDb() or preparedFile().
            auto db = device.freshDb();
            const auto t0 = SteadyClock::now();
            recordRideThroughTheApp(*db, -2);
            return msSince(t0);
        },
        [&] {
            const std::string path = preparedFile(device, -2);
            Direct d(path);
            const auto t0 = SteadyClock::now();
            recordRideDirectly(d, -2);
            // The elapsed time is worked out before d is destroyed, so closing the connection is
            // not counted.
            return msSince(t0);
        });
}

void BM_ReadBackPairs(benchmark::State& state) {
    Device device;
    std::string directPath = preparedFile(device, -2);
    // The direct file apart from the app's, which freshDb() removes.
    const std::string kept = directPath + ".direct";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        // SQLite looks for the log under the database's name plus the suffix, so all three files
        // are renamed in the same pattern. The log files may be absent after a close, hence the
        // ignored error code.
        std::filesystem::rename(directPath + suffix, kept + suffix, ec);
    }
    Direct d(kept);
    recordRideDirectly(d, -2);
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(d.db, kSelect, -1, &sel, nullptr);
    auto db = device.freshDb();
    recordRideThroughTheApp(*db, -2);
    // Declared outside the lambdas so that the counts of the last pair can be checked after the
    // loop.
    size_t appPoints = 0, directPoints = 0;
    ratioOfPairs(
        state,
        [&] {
            const auto t0 = SteadyClock::now();
            db->inSyncMainDatabase([&](MSDatabase* c) {
                auto points = ZvRunPointTable::selectZvRunPointByRecordId(-2.0, c);
                appPoints = points ? points->size() : 0;
                benchmark::DoNotOptimize(points);
            });
            return msSince(t0);
        },
        [&] {
            const auto t0 = SteadyClock::now();
            directPoints = 0;
            sqlite3_bind_int(sel, 1, -2);
            double sum = 0;
            while (sqlite3_step(sel) == SQLITE_ROW) {
                for (int c = 0; c < 15; ++c) sum += sqlite3_column_double(sel, c);
                benchmark::DoNotOptimize(sqlite3_column_text(sel, 15));
                ++directPoints;
            }
            sqlite3_reset(sel);
            benchmark::DoNotOptimize(sum);
            return msSince(t0);
        });
    // Must come before d is destroyed, as its connection cannot close with this statement open.
    sqlite3_finalize(sel);
    if (appPoints != kFixes || directPoints != kFixes) state.SkipWithError("wrong number of points read back");
}

// The minimum time becomes part of the reported name, which Finalize looks up by its full text.
// Changing it here means changing the string there.
BENCHMARK(BM_RecordRide_App)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RecordRide_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReadBack_App)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBack_Direct)->Unit(benchmark::kMillisecond)->UseRealTime();
// The iteration count is part of the name too, so the same tie to Finalize holds for both pair
// benchmarks.
BENCHMARK(BM_RecordRidePairs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ReadBackPairs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// Prints the app-to-direct ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // One figure per benchmark: the median when repeated, else the run.
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            // run_name leaves out the aggregate's suffix, so a median and its single runs share
            // one key. Once a median is stored, medians_ keeps later single runs from replacing
            // it.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                realMs_[name] = r.GetAdjustedRealTime();
                medians_.insert(name);
            } else if (r.run_type == Run::RT_Iteration && !medians_.count(name)) {
                realMs_[name] = r.GetAdjustedRealTime();
            }
            // Only the pair benchmarks set both counters. Each repetition adds its own entry and
            // so its own printed line.
            if (r.run_type == Run::RT_Iteration && r.counters.count("ratio") && r.counters.count("worst_ratio"))
                pairs_[name].push_back({r.counters.at("ratio").value, r.counters.at("worst_ratio").value});
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        ratio("BM_RecordRide_App/min_time:2.000/real_time", "BM_RecordRide_Direct/min_time:2.000/real_time",
              "recording (36,000 fixes)");
        ratio("BM_ReadBack_App/real_time", "BM_ReadBack_Direct/real_time", "read-back (36,000 points)");
        // The figures to read on a machine with other work: app and direct
        // back to back, the ratio of each pair.
        pairRatio("BM_RecordRidePairs/iterations:6/manual_time", "recording (36,000 fixes), pairs");
        pairRatio("BM_ReadBackPairs/iterations:40/manual_time", "read-back (36,000 points), pairs");
    }

private:
    void ratio(const std::string& app, const std::string& direct, const char* what) {
        auto a = realMs_.find(app), d = realMs_.find(direct);
        // A benchmark filtered out on the command line has no figure, and its ratio is then left
        // out. The check on the divisor avoids dividing by zero.
        if (a == realMs_.end() || d == realMs_.end() || d->second <= 0) return;
        std::printf("%s: app %.1f ms, direct %.1f ms, ratio %.2f\n", what, a->second, d->second, a->second / d->second);
    }
    void pairRatio(const std::string& name, const char* what) {
        auto it = pairs_.find(name);
        if (it == pairs_.end()) return;
        for (const auto& [median, worst] : it->second)
            std::printf("%s: median ratio %.3f, highest %.3f\n", what, median, worst);
    }
    std::map<std::string, double> realMs_;
    std::map<std::string, std::vector<std::pair<double, double>>> pairs_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    ZVCheckedReporter<RatioReporter> reporter;
    return zvRunBenchmarks(argc, argv, reporter);
}
