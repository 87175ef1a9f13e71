#pragma once
// The older form of a sport record: the stored fields of ZVRunModel as plain
// values, filled from a server record dictionary.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class ZVRunnerModel {
public:
    ZVRunnerModel() = default;
    // Fields from avg_pace, avg_speed, cost_time, distance, feeling, kind_id,
    // runner_id, time, user_id, status, caloric, audio_id, audio_url and
    // location_sdk; numbers may come as numbers or numeric texts. Anything
    // else is left empty.
    explicit ZVRunnerModel(const nlohmann::json& dic) { initWithDic(dic); }
    void initWithDic(const nlohmann::json& dic);

    std::optional<double> localRunnerID, avgPace, avgSpeed, costTime, distance;
    std::optional<std::string> feeling;
    std::optional<double> kindID, runnerID, time, userID, status, activityID, caloric;
    std::optional<std::string> weather, detail;
    bool isUp = false;
    bool isGetRunner = false;
    std::optional<std::string> month, monthDay;
    std::optional<double> audioID;
    std::optional<std::string> audioUrlStr, audioName;
    std::optional<double> locationSdk;
};
