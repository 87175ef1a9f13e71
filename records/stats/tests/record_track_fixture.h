#pragma once
// Stored tracks for the record tests, as the path-point dictionaries a
// record's detail list holds. Points walk east along the equator in whole
// micro-degree steps, so both distance measures (micro-degrees and
// single-precision degrees) see the same ground distance, and a step of 100
// micro-degrees is kStepMetres.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/location/location.h"
#include "platform/runtime/json.h"

namespace recordfixture {

// One step of 100 micro-degrees of longitude on the equator.
inline double stepMetres(std::int64_t microDegrees = 100) {
    return platform::location::kEarthRadiusMetres * (static_cast<double>(microDegrees) / 1e6) * M_PI / 180;
}

struct TrackPoint {
    std::int64_t microLon = 0;  // longitude x 1,000,000 (latitude 0)
    double time = 0;
    std::optional<double> altitude;
    std::int64_t microLat = 0;
};

inline Json pointDic(const TrackPoint& p) {
    Json d = {{"a", p.microLat},
              {"b", p.microLon},
              {"latitude", p.microLat / 1e6},
              {"longitude", p.microLon / 1e6},
              {"time", p.time},
              {"g", 5},
              {"pointId", 1},
              {"runId", -2}};
    if (p.altitude) d["intro"] = Json({{"altitude", *p.altitude}}).dump();
    return d;
}

inline Json detailOf(const std::vector<TrackPoint>& pts) {
    Json list = Json::array();
    for (const auto& p : pts) list.push_back(pointDic(p));
    return list;
}

// `steps` equal steps of `microStep` micro-degrees, `secondsPerStep` apart,
// starting at time t0; altitude from `altitudeAt(index)` when given.
template <class Alt = std::nullptr_t>
std::vector<TrackPoint> straightTrack(size_t steps, std::int64_t microStep, double secondsPerStep, double t0,
                                      Alt altitudeAt = nullptr) {
    std::vector<TrackPoint> out;
    for (size_t i = 0; i <= steps; ++i) {
        TrackPoint p;
        p.microLon = static_cast<std::int64_t>(i) * microStep;
        p.time = t0 + static_cast<double>(i) * secondsPerStep;
        if constexpr (!std::is_same_v<Alt, std::nullptr_t>) p.altitude = altitudeAt(i);
        out.push_back(p);
    }
    return out;
}

inline std::shared_ptr<ZVRunModel> recordOf(double distance, double start, double costTime, double kind = 0) {
    auto r = std::make_shared<ZVRunModel>();
    r->distance = distance;
    r->time = start;
    r->costTime = costTime;
    r->kindID = kind;
    r->locationSdk = -1;
    r->localRunnerID = -2;
    r->runPointArray = std::make_shared<ZVPathPointList>();
    r->milePaceArray = std::make_shared<ZVRunSpeedList>();
    return r;
}

}  // namespace recordfixture
