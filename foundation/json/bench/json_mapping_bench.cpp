// Mapping a server record list (10,000 records of 20 fields) into model
// objects and back, against parsing and dumping the same text with
// nlohmann::json alone. The counter ratio_to_bare is the mapping's time over
// the bare parse + dump, run in pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "foundation/json/ms_json_kit.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/bench_main.h"

namespace {

// A record as the record list answers it: numbers kept as they come, texts.
class BenchRecord : public platform::Object {
public:
    ZELVO_OBJECT(BenchRecord)
    Json avgPace, avgSpeed, costTime, distance, kindID, runnerID, time, userID, status, caloric, audioID, locationSdk,
        innerKind;
    std::string feeling, audioUrlStr, runSource, weather, detail, expand;
    bool isUp = false;
};

}  // namespace

ZELVO_CLASS(BenchRecord) {
    using C = BenchRecord;
    // The table names just the properties whose JSON key differs. The others, such as distance and
    // time, stand in the text of recordListText under their own names.
    MSJsonSerializing json;
    json.jsonKeyPathsByPropertyKey = {
        {"avgPace", "avg_pace"},     {"avgSpeed", "avg_speed"},    {"costTime", "cost_time"},
        {"kindID", "kind_id"},       {"runnerID", "runner_id"},    {"userID", "user_id"},
        {"audioID", "audio_id"},     {"audioUrlStr", "audio_url"}, {"locationSdk", "location_sdk"},
        {"innerKind", "inner_kind"}, {"runSource", "run_source"},  {"isUp", "is_up"},
    };
    // The 20 properties here match the 20 keys of a generated record, so mapping fills a whole
    // object and leaves no key of the text unread. A field added on one side needs its partner on
    // the other, or the two timed paths no longer carry the same data.
    return {{
                {"avgPace", &C::avgPace},
                {"avgSpeed", &C::avgSpeed},
                {"costTime", &C::costTime},
                {"distance", &C::distance},
                {"feeling", &C::feeling},
                {"kindID", &C::kindID},
                {"runnerID", &C::runnerID},
                {"time", &C::time},
                {"userID", &C::userID},
                {"status", &C::status},
                {"caloric", &C::caloric},
                {"audioID", &C::audioID},
                {"audioUrlStr", &C::audioUrlStr},
                {"locationSdk", &C::locationSdk},
                {"innerKind", &C::innerKind},
                {"runSource", &C::runSource},
                {"weather", &C::weather},
                {"detail", &C::detail},
                {"isUp", &C::isUp},
                {"expand", &C::expand},
            },
            json};
}

namespace {

const std::string& recordListText() {
    // A function-local static is built on the first call and then shared, so the benchmarks work
    // on the same text and later calls cost nothing.
    static const std::string text = [] {
        Json list = Json::array();
        for (int i = 0; i < 10000; ++i) {
            // In a braced list where each element is a pair starting with a string, nlohmann::json
            // builds an object, so this appends one record. The modulo terms vary the numbers:
            // avg_pace runs from 300.5 to 396.5 and audio_id switches between 55 and 0.
            list.push_back({
                {"avg_pace", 300.5 + i % 97},
                {"avg_speed", 3.3 + (i % 13) * 0.01},
                {"cost_time", 1800 + i},
                {"distance", 5000.25 + i},
                {"feeling", ":happy:晨跑 " + std::to_string(i)},
                {"kind_id", i % 4},
                {"runner_id", 1000000 + i},
                {"time", 1467000000 + i * 60},
                {"user_id", 731},
                {"status", 1},
                {"caloric", 320.7},
                {"audio_id", i % 2 ? 0 : 55},
                {"audio_url", "https://cdn.example/voice/" + std::to_string(i) + ".amr"},
                {"location_sdk", 0},
                {"inner_kind", "1"},
                {"run_source", "normal"},
                {"weather", "晴"},
                {"detail", ""},
                {"is_up", true},
                {"expand", "{\"k\":\"v\"}"},
            });
        }
        return list.dump();
    }();
    return text;
}

// The mapping reads its text through the same platform::parseJson, so the parser's cost is in both
// halves of a pair, and the ratio shows what the mapping and its writer add.
void bareParseDump() {
    Json parsed = platform::parseJson(recordListText());
    std::string out = parsed.dump();
    // Keeps the optimizer from dropping a result that nothing else reads.
    benchmark::DoNotOptimize(out);
}

// Both dereferences rely on recordListText holding an array that maps: jsonToList then gives a
// list, and objToJson gives text for a list even when it is empty.
void mapAndWrite() {
    auto list = MSJsonKit::jsonToList<BenchRecord>(recordListText());
    std::string out = *MSJsonKit::objToJson(*list);
    benchmark::DoNotOptimize(out);
}

// Keeps the fastest of the runs, since other load can only add time. The callers here pass 1,
// which makes it a plain stopwatch. With no runs the starting value 1e9 comes back. steady_clock
// is used because it does not jump when the system time is set.
double bestSeconds(void (*f)(), int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_BareParseDump(benchmark::State& state) {
    for (auto _ : state) bareParseDump();
}
BENCHMARK(BM_BareParseDump)->Unit(benchmark::kMillisecond);

// Each iteration maps and writes once and runs the bare parse and dump once
// beside it (which goes first alternates): a machine's changing load meets
// both halves of a pair alike. ratio_to_bare is the pairs' median ratio,
// highest_ratio the highest; the time is the mapping's.
void BM_MapRecordsAndBack(benchmark::State& state) {
    bestSeconds(bareParseDump, 1);  // the text is made before any pair
    std::vector<double> ratios;
    bool mappingFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        double bare = 0;
        // One of the two bare calls runs in an iteration, depending on mappingFirst: the first
        // iteration maps and then runs bare, the second runs bare and then maps. Both calls sit in
        // paused stretches, so their time stays out of the reported figure.
        if (!mappingFirst) bare = bestSeconds(bareParseDump, 1);
        state.ResumeTiming();
        // This run is measured twice: by bestSeconds for the ratio and by the running benchmark
        // timer for the reported time.
        const double mapping = bestSeconds(mapAndWrite, 1);
        state.PauseTiming();
        if (mappingFirst) bare = bestSeconds(bareParseDump, 1);
        mappingFirst = !mappingFirst;
        ratios.push_back(mapping / bare);
        state.ResumeTiming();
    }
    // Sorting puts the median in the middle and the highest at the end. With 5 ratios the median
    // is index 2; with 4 it is also index 2, the upper of the two middle ones.
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_to_bare"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["highest_ratio"] = ratios.empty() ? 0 : ratios.back();
}
BENCHMARK(BM_MapRecordsAndBack)->Unit(benchmark::kMillisecond);

void BM_MapRecordsOnly(benchmark::State& state) {
    for (auto _ : state) {
        // The time covers parsing and mapping together, as jsonToList starts from text.
        auto list = MSJsonKit::jsonToList<BenchRecord>(recordListText());
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_MapRecordsOnly)->Unit(benchmark::kMillisecond);

void BM_WriteRecordsOnly(benchmark::State& state) {
    // Mapped once before the loop, where the timer is not yet running, so the figure holds the
    // writing alone.
    auto list = *MSJsonKit::jsonToList<BenchRecord>(recordListText());
    for (auto _ : state) {
        std::string out = *MSJsonKit::objToJson(list);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WriteRecordsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

ZV_BENCHMARK_MAIN()
