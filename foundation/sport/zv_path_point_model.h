#pragma once
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

using Json = nlohmann::json;

// The record screen's model of one stored path point: one dictionary of the
// track point upload form ("a", "b", "pointId", "runId", "time", "g",
// "latitude", "longitude", "intro").
class ZVPathPointModel {
public:
    // Fills each field from its key; a missing key leaves the field absent.
    static std::shared_ptr<ZVPathPointModel> initWithDic(const Json& dic);

    std::optional<double> localRunnerID;  // never filled from a dictionary
    std::optional<double> latitude;       // "a": latitude x 1,000,000
    std::optional<double> longitude;      // "b": longitude x 1,000,000
    std::optional<double> pointId;        // "pointId": row id of the track point
    std::optional<double> runId;          // "runId": record id
    std::optional<double> time;           // "time": seconds since 1970
    bool isGetRunner = false;
    std::optional<double> gLatitude;    // "latitude": degrees
    std::optional<double> gLongitude;   // "longitude": degrees
    std::optional<double> gpsAccuracy;  // "g": horizontal accuracy, metres
    // "intro": a JSON object (given as its text or as the object itself).
    std::shared_ptr<const Json> intro;
    std::optional<double> pace;      // seconds per kilometre, set by the statistics
    std::optional<double> costTime;  // seconds from the record's start, set by the curves
    std::optional<double> mile;      // kilometre number from 1, set by the pace list

    // The "altitude" of intro, when intro has one.
    std::optional<double> introAltitude() const;
};
