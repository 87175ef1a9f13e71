#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using Json = nlohmann::json;

class ZVPathPointModel;
namespace platform::location {
struct Location;
}

// One recorded GPS fix of a record; one row of zv_run_point.
class ZvRunPoint {
public:
    ZvRunPoint() = default;

    std::optional<double> locationId;          // row id, absent until inserted
    std::optional<double> latitude;            // degrees
    std::optional<double> longitude;           // degrees
    std::optional<double> altitude;            // metres
    std::optional<double> horizontalAccuracy;  // metres
    std::optional<double> verticalAccuracy;    // metres
    std::optional<double> course;              // degrees from north; negative = none
    std::optional<double> speed;               // m/s (the recorder's smoothed speed)
    std::optional<double> time;                // seconds since 1970, with fraction
    std::optional<double> level;               // floor level, 0 when none
    std::optional<double> recordId;            // the record's local id
    std::optional<double> userId;
    std::optional<double> locationSdk;  // -1 Google, 0 Baidu, 1 AMap
    std::optional<double> resumePoint;  // 1 on the first fix after a resume
    bool isDiscard = false;
    std::optional<std::string> discardRes;
    std::optional<double> costTime;  // in memory only
    std::int64_t mile = 0;           // in memory only: kilometre number from 1

    // Fills the fix fields from a platform location (see constructByLocation);
    // no location leaves the point unchanged.
    void constructByCLLocation(const platform::location::Location* location);
    // The fix fields of a location: coordinate, altitude, accuracies, course,
    // speed, time stamp and floor (0 without one). Sets resumePoint 0, no
    // discard mark and the empty reason; leaves ids, costTime and mile alone.
    void constructByLocation(double lat, double lon, double alt, double hAcc, double vAcc, double courseDeg,
                             double speedMps, double timestamp, std::optional<int> floorLevel = std::nullopt);
    void constructRecordId(std::optional<double> record, std::optional<double> user, std::optional<double> sdk);
    // All sixteen stored fields in column order.
    void constructByLocationId(std::optional<double> id, std::optional<double> lat, std::optional<double> lon,
                               std::optional<double> alt, std::optional<double> hAcc, std::optional<double> vAcc,
                               std::optional<double> courseDeg, std::optional<double> speedMps,
                               std::optional<double> timestamp, std::optional<double> lvl, std::optional<double> record,
                               std::optional<double> user, std::optional<double> sdk, std::optional<double> resume,
                               bool discard, std::optional<std::string> reason);
    // Fills the point from a path dictionary of the upload form; a value that
    // is not a dictionary leaves the point unchanged.
    void initWithDic(const Json& dic);
    // The upload form: "a", "b", "pointId", "runId", "time", "g", "latitude",
    // "longitude" and "intro".
    Json jsonDic() const;
    // The "intro" text of the upload form: {"altitude":<altitude>}.
    std::string introText() const;
    // jsonDic().dump(), appended to `out` without building the object: an
    // upload's list holds tens of thousands of points.
    void appendJsonText(std::string& out) const;
    // The JSON text of the list of the points' jsonDic() (null entries left out).
    static std::string listText(const std::vector<std::shared_ptr<ZvRunPoint>>& points);

    // A platform location from the point (absent values read 0).
    platform::location::Location constructLoc() const;

    static std::shared_ptr<ZvRunPoint> constructFrom(const ZVPathPointModel& path);

    // Declared mapping of the reflection JSON kit.
    static const std::vector<std::pair<std::string, std::string>>& jsonKeyPathsByPropertyKey();
    static const std::vector<std::string>& toJsonIgnoreKey();
};

using ZvRunPointList = std::vector<std::shared_ptr<ZvRunPoint>>;
