// A 10-hour ride at one fix a second (36,000 points) on the record screen:
// the figures (statistics, the per-kilometre list and the map's colour
// segments of the route), and the whole hand-over the screen runs (points
// from the detail list, figures, kilometre marks, the curve drawn at 320 x
// 105 points).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "foundation/sport/zv_path_point_model.h"
#include "platform/location/location.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/json.h"
#include "recording/maps/map_manager.h"
#include "records/review/bench/record_bench_main.h"
#include "records/review/zv_record_review.h"
#include "records/stats/zv_pace_list.h"
#include "records/stats/zv_record_statistics.h"

namespace {

namespace pl = platform::location;

constexpr int kBenchPoints = 36000;
constexpr double kBenchStart = 1'700'000'000;

// Rolling hills and changing speed: 3 to 8 m/s, altitude 40 to 160 m.
Json rideDetail() {
    Json list = Json::array();
    pl::Coordinate c{30.25, 120.15};
    double heading = 45;
    for (int i = 0; i < kBenchPoints; ++i) {
        const double speed = 5.5 + 2.5 * std::sin(i / 600.0);
        heading += 0.3 * std::sin(i / 97.0);
        c = pl::destination(c, heading, speed);
        const double alt = 100 + 60 * std::sin(i / 1800.0);
        list.push_back({{"a", static_cast<std::int64_t>(c.latitude * 1e6)},
                        {"b", static_cast<std::int64_t>(c.longitude * 1e6)},
                        {"latitude", c.latitude},
                        {"longitude", c.longitude},
                        {"time", kBenchStart + i},
                        {"g", 5},
                        {"pointId", i + 1},
                        {"runId", -2},
                        {"intro", Json({{"altitude", alt}}).dump()}});
    }
    return list;
}

const Json& benchDetail() {
    static const Json d = rideDetail();
    return d;
}

std::shared_ptr<ZVRunModel> benchRecord() {
    auto r = std::make_shared<ZVRunModel>();
    r->time = kBenchStart;
    r->costTime = kBenchPoints;
    r->distance = 198000;
    r->kindID = 3;
    r->locationSdk = static_cast<double>(kLocationSdkGoogle);
    return r;
}

std::shared_ptr<MapManager> reviewMap(int sdk) {
    auto m = MapManager::initWithMapType(sdk);
    m->initMapViewWithFrame(platform::Rect::make(0, 0, 320, 300), MapManager::kUseReview);
    m->start();
    return m;
}

// Statistics, pace list and the route's colour segments, from the points
// the hand-over built, as the hand-over works them out (each rounding's
// steps measured once, the walks side by side).
void BM_RecordFigures(benchmark::State& state) {
    platform::useManualClock();
    const int sdk = static_cast<int>(state.range(0));
    auto record = benchRecord();
    auto mapPoints = ZVRecordStatistics::customPathArrayWithArray(*record, benchDetail());
    for (auto _ : state) {
        state.PauseTiming();
        auto map = reviewMap(sdk);
        ZVRecordStatistics::Track track;
        track.paths = *record->runPointArray;
        track.mapPoints = mapPoints;
        state.ResumeTiming();
        auto measured = ZVRecordReview::measureTrack(std::move(track), record->distance, record->time, 1);
        ZVRecordStatistics::takePass(*record, std::move(*measured.pass));
        ZVPaceList::takeList(*record, std::move(*measured.paces));
        map->drawLocations(mapPoints, true, measured.mapSteps);
        benchmark::DoNotOptimize(map->milestoneArr());
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.counters["points"] = static_cast<double>(record->runPointArray->size());
    state.counters["kilometres"] = static_cast<double>(record->milePaceArray->size() - 1);
}
BENCHMARK(BM_RecordFigures)->Arg(kLocationSdkGoogle)->Arg(kLocationSdkBaidu)->Unit(benchmark::kMillisecond);

// The record screen's whole hand-over of the detail list.
void BM_RecordHandOver(benchmark::State& state) {
    platform::useManualClock();
    for (auto _ : state) {
        state.PauseTiming();
        auto review = std::make_shared<ZVRecordReview>();
        review->runnerModel = benchRecord();
        review->mapMgr = reviewMap(kLocationSdkGoogle);
        review->loadPanel(320);
        state.ResumeTiming();
        review->customPathArrayWithArray(benchDetail());
        benchmark::DoNotOptimize(review->runnerModel->milePaceArray);
        state.PauseTiming();
        review.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordHandOver)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return recordBenchMain(argc, argv); }
