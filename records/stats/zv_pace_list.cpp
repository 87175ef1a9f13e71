#include "records/stats/zv_pace_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "platform/location/location.h"

namespace {

// A partial last kilometre shorter than this gets no entry.
constexpr std::int64_t kPaceListMinTail = 80;

std::int64_t paceListSeconds(const std::optional<double>& t) {
    const double v = t.value_or(0);
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::trunc(v));
}

std::shared_ptr<ZVRunSpeedModel> paceListEntry(double distance, std::int64_t costTime, std::int64_t pace) {
    auto e = std::make_shared<ZVRunSpeedModel>();
    e->distance = distance;
    e->costTime = static_cast<double>(costTime);
    e->pace = static_cast<double>(pace);
    return e;
}

}  // namespace

namespace {

platform::location::Coordinate paceListPosition(const ZVPathPointModel& p) {
    return {p.latitude.value_or(0) / 1000000.0, p.longitude.value_or(0) / 1000000.0};
}

}  // namespace

double ZVPaceList::distance(const ZVPathPointModel& a, const ZVPathPointModel& b) {
    return platform::location::distanceBetween(paceListPosition(a), paceListPosition(b));
}

std::vector<double> ZVPaceList::stepsOf(const ZVPathPointList& points) {
    return platform::location::stepDistances(stepPositionsOf(points));
}

std::vector<platform::location::Coordinate> ZVPaceList::stepPositionsOf(const ZVPathPointList& points) {
    std::vector<platform::location::Coordinate> positions;
    positions.reserve(points.size());
    for (const auto& p : points) positions.push_back(paceListPosition(*p));
    return positions;
}

void ZVPaceList::paceList(ZVRunModel& record) {
    static const ZVPathPointList kNoPoints;
    takeList(record, listOf(record.runPointArray ? *record.runPointArray : kNoPoints, record.distance, record.time));
}

void ZVPaceList::takeList(ZVRunModel& record, List&& list) {
    // Refilled in place: whoever holds the list sees the new kilometres.
    if (!record.milePaceArray) record.milePaceArray = std::make_shared<ZVRunSpeedList>();
    *record.milePaceArray = std::move(list.entries);
    record.isAddPace = list.isAddPace;
}

ZVPaceList::List ZVPaceList::listOf(const ZVPathPointList& pts, const std::optional<double>& totalDistance,
                                    const std::optional<double>& startTime, const std::vector<double>* given) {
    List out;
    auto& list = out.entries;
    list.push_back(paceListEntry(0, 0, 0));
    const size_t n = pts.size();
    if (n == 0) return out;

    const double recordDistance = totalDistance.value_or(0);
    const float Lf = static_cast<float>(recordDistance);
    const double L = Lf;
    const std::int64_t T = paceListSeconds(startTime);
    size_t W = 0;
    pts[0]->mile = 1;

    if (Lf >= 1000) {
        // Each step is measured once: the track's length, then the walk.
        std::vector<double> own;
        if (!given || given->size() != n) own = stepsOf(pts);
        const std::vector<double>& steps = own.empty() ? *given : own;
        double P = 0;
        for (size_t k = 1; k < n; ++k) P += steps[k];
        const double K = static_cast<double>(Lf / 1000.0f);
        // The part of the record's distance the stored track does not cover
        // (less a metre), spread over the kilometres.
        const double C = std::max(L - P - 1, 0.0) / K;
        // Every whole kilometre the record's distance holds is listed: the
        // last one also when the track crosses its mark beyond the record's
        // distance, or ends before reaching it.
        const auto wholeKm = static_cast<std::int64_t>(std::floor(K));
        std::int64_t j = 1;
        double R = 0;
        auto enter = [&](size_t k) {
            const std::int64_t t = paceListSeconds(pts[k]->time);
            const std::int64_t pace = j == 1 ? t - T : t - paceListSeconds(pts[W]->time);
            list.push_back(paceListEntry(static_cast<double>(j) * 1000, t - T, pace));
            W = k;
            ++j;
        };
        for (size_t k = 1; k < n; ++k) {
            R += steps[k];
            const double jd = static_cast<double>(j);
            if (j <= wholeKm && R >= jd * 1000 - C * jd && (j == 1 || j == wholeKm || R <= L)) enter(k);
            pts[k]->mile = static_cast<double>(j);
        }
        if (j == wholeKm && n > 1) {
            enter(n - 1);
            // The track ends here: no later kilometre for this point to begin.
            pts[n - 1]->mile = static_cast<double>(wholeKm);
        }
    }

    const std::int64_t Lint =
        std::fabs(recordDistance) < 9e18 ? static_cast<std::int64_t>(recordDistance) : 0;  // also NaN
    const std::int64_t rest = Lint % 1000;
    if (rest >= kPaceListMinTail) {
        const std::int64_t last = paceListSeconds(pts[n - 1]->time);
        const std::int64_t dt = last - paceListSeconds(pts[W]->time);
        // No time over the partial kilometre is an infinite speed: pace 0.
        std::int64_t pace = 0;
        if (dt != 0)
            pace =
                static_cast<std::int64_t>(std::trunc(1000.0 / (static_cast<double>(rest) / static_cast<double>(dt))));
        auto tail = std::make_shared<ZVRunSpeedModel>();
        tail->costTime = static_cast<double>(last - T);
        tail->distance = totalDistance;
        tail->pace = static_cast<double>(pace);
        list.push_back(std::move(tail));
        out.isAddPace = true;
    }
    return out;
}
