#include "records/stats/zv_record_statistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/hubs/zv_online_config.h"
#include "foundation/sport/sport_values.h"
#include "foundation/sport/zv_path_point_model.h"
#include "platform/location/location.h"
#include "platform/runtime/json.h"
#include "platform/runtime/queued_task.h"
#include "platform/runtime/user_defaults.h"

namespace {

// The smoothing weights 9/11 and 2/11, held in single precision as the
// figures shown to users were always computed with them.
constexpr float kStatsOldWeight = 9.0f / 11.0f;
constexpr float kStatsNewWeight = 2.0f / 11.0f;
constexpr float kStatsPi = 3.1415927f;
// Shorter stretches are GPS noise, not a slope.
constexpr double kStatsMinSlopeDistance = 15;
// Far above the rounding of a sum of steps, far below any step.
constexpr double kStatsAlongMargin = 0.001;
// At or below this smoothed speed (m/s) a point has no pace.
constexpr double kStatsMinPaceSpeed = 0.1;
// From this many points a track's lists are built in kStatsTrackParts parts
// at once (a thread costs tens of microseconds; a point about half of one).
constexpr size_t kStatsParallelPoints = 2000;
constexpr size_t kStatsTrackParts = 3;

// A value rounded to single precision. Through memory: g++ 12 at -O2 kept
// the sums D and H as a vector pair and dropped their narrowing casts.
double statsSingle(double v) {
    volatile float f = static_cast<float>(v);
    return static_cast<double>(f);
}

// Rebuilds the record's path points and returns the map's points, one per
// dictionary that `dicAt(i)` gives for i < count.
template <class PathAt>
ZvRunPointList statsHandOver(ZVRunModel& record, size_t count, PathAt&& pathAt) {
    if (!record.runPointArray) record.runPointArray = std::make_shared<ZVPathPointList>();
    auto& paths = *record.runPointArray;
    paths.clear();
    paths.reserve(count);
    ZvRunPointList mapPoints;
    mapPoints.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto path = pathAt(i);
        mapPoints.push_back(ZvRunPoint::constructFrom(*path));
        paths.push_back(std::move(path));
    }
    return mapPoints;
}

// A number as it comes back from the upload form: absent when not finite,
// a whole value through the integer the form writes.
std::optional<double> statsFormNumber(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return std::nullopt;
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (*v == std::trunc(*v) && std::fabs(*v) <= kExact) return static_cast<double>(static_cast<long long>(*v));
    return *v;
}

// Degrees as the form's micro-degree pair carries them, cut toward zero.
std::optional<double> statsFormMicroDegrees(const std::optional<double>& degrees) {
    if (!degrees) return std::nullopt;
    const double scaled = std::trunc(*degrees * 1000000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18) return 0.0;
    return static_cast<double>(static_cast<std::int64_t>(scaled));
}

}  // namespace

std::shared_ptr<ZVPathPointModel> ZVRecordStatistics::pathPointOf(const ZvRunPoint& p) {
    // Field by field what ZVPathPointModel::initWithDic(p.jsonDic()) gives,
    // without writing and reading the form.
    auto m = std::make_shared<ZVPathPointModel>();
    m->latitude = statsFormMicroDegrees(p.latitude);
    m->longitude = statsFormMicroDegrees(p.longitude);
    m->pointId = statsFormNumber(p.locationId);
    m->runId = statsFormNumber(p.recordId);
    if (p.time && std::isfinite(*p.time)) m->time = static_cast<double>(static_cast<std::int64_t>(std::trunc(*p.time)));
    m->gLatitude = statsFormNumber(p.latitude);
    m->gLongitude = statsFormNumber(p.longitude);
    m->gpsAccuracy = statsFormNumber(p.horizontalAccuracy);
    // The form's altitude is its text of 16 significant digits ("%0.16g",
    // which to_chars writes alike); from_chars reads it as the parser does.
    Json altitude = nullptr;
    if (p.altitude && std::isfinite(*p.altitude)) {
        char text[40];
        const auto written = std::to_chars(text, text + sizeof text, *p.altitude, std::chars_format::general, 16);
        double value = 0;
        if (written.ec == std::errc() && std::from_chars(text, written.ptr, value).ec == std::errc()) {
            altitude = value;
        } else {
            altitude = std::strtod(sport_values::numberText(*p.altitude).c_str(), nullptr);
        }
    }
    m->intro = std::make_shared<const Json>(Json::object({{"altitude", std::move(altitude)}}));
    return m;
}

ZvRunPointList ZVRecordStatistics::customPathArrayWithArray(ZVRunModel& record, const Json& list) {
    const size_t n = list.is_array() ? list.size() : 0;
    return statsHandOver(record, n, [&](size_t i) { return ZVPathPointModel::initWithDic(list[i]); });
}

ZvRunPointList ZVRecordStatistics::customPathArrayWithArrayNew(ZVRunModel& record, const ZvRunPointList& points) {
    return takeTrack(record, trackOf(points));
}

ZVRecordStatistics::Track ZVRecordStatistics::trackOf(const ZvRunPointList& points) {
    const size_t n = points.size();
    Track track;
    track.paths.resize(n);
    track.mapPoints.resize(n);
    auto build = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            auto path = points[i] ? pathPointOf(*points[i]) : ZVPathPointModel::initWithDic(Json::object());
            track.mapPoints[i] = ZvRunPoint::constructFrom(*path);
            track.paths[i] = std::move(path);
        }
    };
    // Each point is built on its own: a long track in parts on more threads
    // (on the global queue; a part no queue thread has taken yet is built by get()).
    const size_t parts = n >= kStatsParallelPoints ? std::min<size_t>(kStatsTrackParts, concurrentWalks()) : 1;
    auto& queue = platform::GlobalQueue::high();  // the user waits for it
    std::vector<platform::QueuedTask<void>> others;
    others.reserve(parts);
    for (size_t k = 1; k < parts; ++k)
        others.emplace_back(queue, [&build, from = n * k / parts, to = n * (k + 1) / parts] { build(from, to); });
    build(0, n / parts);
    for (auto& f : others) f.get();
    return track;
}

unsigned ZVRecordStatistics::concurrentWalks() { return platform::usableProcessors(); }

ZvRunPointList ZVRecordStatistics::takeTrack(ZVRunModel& record, Track&& track) {
    if (!record.runPointArray) record.runPointArray = std::make_shared<ZVPathPointList>();
    *record.runPointArray = std::move(track.paths);
    return std::move(track.mapPoints);
}

namespace {

platform::location::Coordinate statsPosition(const ZVPathPointModel& p) {
    auto deg = [](const std::optional<double>& v) { return static_cast<double>(static_cast<float>(v.value_or(0))); };
    return {deg(p.gLatitude), deg(p.gLongitude)};
}

}  // namespace

double ZVRecordStatistics::distance(const ZVPathPointModel& a, const ZVPathPointModel& b) {
    return platform::location::distanceBetween(statsPosition(a), statsPosition(b));
}

std::vector<double> ZVRecordStatistics::stepsOf(const ZVPathPointList& points) {
    return platform::location::stepDistances(stepPositionsOf(points));
}

std::vector<platform::location::Coordinate> ZVRecordStatistics::stepPositionsOf(const ZVPathPointList& points) {
    std::vector<platform::location::Coordinate> positions;
    positions.reserve(points.size());
    for (const auto& p : points) positions.push_back(statsPosition(*p));
    return positions;
}

int ZVRecordStatistics::slopePointInterval() {
    const double v = ZVOnlineConfig::number(kSlopePointIntervalKey).value_or(1);
    if (!(v >= 1)) return 1;  // also NaN
    return v > 1e6 ? 1000000 : static_cast<int>(v);
}

void ZVRecordStatistics::customMapView(ZVRunModel& record, int slopeInterval) {
    static const ZVPathPointList kNoPoints;
    takePass(record, passOf(record.runPointArray ? *record.runPointArray : kNoPoints, slopeInterval));
}

ZVRecordStatistics::Pass ZVRecordStatistics::passOf(const ZVPathPointList& pts, int slopeInterval,
                                                    const std::vector<double>* steps) {
    Pass pass;
    std::vector<double> own;
    if (!steps || steps->size() != pts.size()) {
        own = stepsOf(pts);
        steps = &own;
    }
    speedPassOf(pts, pass, *steps);
    climbPassOf(pts, slopeInterval, pass, steps);
    return pass;
}

void ZVRecordStatistics::climbPassOf(const ZVPathPointList& pts, int slopeInterval, Pass& pass,
                                     const std::vector<double>* steps) {
    const size_t n = pts.size();
    pass.altitudeMin = pass.altitudeMax = 0;
    pass.altitudeMinIndex = pass.altitudeMaxIndex = 0;
    pass.isAltitude = false;
    // The altitude of the last slope's end (at first the first point's).
    std::optional<double> as = n >= 1 ? pts[0]->introAltitude() : std::nullopt;
    if (as) pass.altitudeMin = pass.altitudeMax = *as;
    size_t N = slopeInterval < 1 ? 1 : static_cast<size_t>(slopeInterval);
    if (N > n) N = n;

    size_t s = 0;
    double m = 0, H = 0, D = 0;
    // The way along the track from the last slope's end to point i + 1 (from
    // the steps, when given): the straight distance is never longer, so a way
    // short of the minimum (less a millimetre for rounding) is not measured.
    double along = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (steps) along += (*steps)[i + 1];
        const ZVPathPointModel& p1 = *pts[i + 1];
        const auto a1 = p1.introAltitude();
        if (!a1) continue;
        pass.isAltitude = true;
        if (*a1 < pass.altitudeMin) {
            pass.altitudeMin = *a1;
            pass.altitudeMinIndex = static_cast<std::int64_t>(i + 1);
        } else if (*a1 > pass.altitudeMax) {
            pass.altitudeMax = *a1;
            pass.altitudeMaxIndex = static_cast<std::int64_t>(i + 1);
        }
        if ((i + 1) % N != 0) continue;
        // From the last slope's end; right after it, the step itself.
        if (!as) continue;
        if (steps && s != i && along < kStatsMinSlopeDistance - kStatsAlongMargin) continue;
        const double d = s == i && steps ? (*steps)[i + 1] : distance(*pts[s], p1);
        if (d >= kStatsMinSlopeDistance) {
            const float fs = static_cast<float>(*as), f1 = static_cast<float>(*a1);
            const double dh = std::fabs(f1 - fs);
            m = std::max(m, std::atan(dh / d) * 180 / static_cast<double>(kStatsPi));
            if (f1 > fs) {
                H += dh;
                D += d;
            }
            s = i + 1;
            as = a1;
            along = 0;
        }
    }
    pass.maxSlope = statsSingle(m);
    pass.riseDistance = statsSingle(D);
    pass.riseHeight = statsSingle(H);
}

void ZVRecordStatistics::speedPassOf(const ZVPathPointList& pts, Pass& pass, const std::vector<double>& measured) {
    const size_t n = pts.size();
    auto& speeds = pass.speeds;
    speeds.clear();
    speeds.reserve(n);
    speeds.push_back(0);
    double v = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const ZVPathPointModel& p0 = *pts[i];
        ZVPathPointModel& p1 = *pts[i + 1];
        const double step = measured[i + 1];
        const double dt = p1.time.value_or(0) - p0.time.value_or(0);
        // A step of under a second (also a repeated or backward time) counts as one.
        v = v * static_cast<double>(kStatsOldWeight) +
            (step / std::max(dt, 1.0)) * static_cast<double>(kStatsNewWeight);
        speeds.push_back(static_cast<float>(v));
        p1.pace = v > kStatsMinPaceSpeed ? std::trunc(1000 / v) : 0.0;
    }
}

void ZVRecordStatistics::takePass(ZVRunModel& record, Pass&& pass) {
    record.altitudeMin = pass.altitudeMin;
    record.altitudeMax = pass.altitudeMax;
    record.altitudeMinIndex = pass.altitudeMinIndex;
    record.altitudeMaxIndex = pass.altitudeMaxIndex;
    // The list is refilled in place: whoever holds it sees the new speeds.
    if (!record.speedArray) record.speedArray = std::make_shared<std::vector<double>>();
    *record.speedArray = std::move(pass.speeds);
    record.isAltitude = pass.isAltitude;
    record.maxSlope = pass.maxSlope;
    record.riseDistance = pass.riseDistance;
    record.riseHeight = pass.riseHeight;
    const float cap = static_cast<float>(record.distance.value_or(0));
    if (static_cast<float>(*record.riseDistance) > cap) record.riseDistance = cap;
    if (static_cast<float>(*record.riseHeight) > cap) record.riseHeight = cap;
}

std::string ZVRecordStatistics::altitudeRegionText(const ZVRunModel& record) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", record.altitudeMax - record.altitudeMin);
    return buf;
}
