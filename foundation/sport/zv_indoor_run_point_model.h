#pragma once
#include <memory>
#include <optional>

#include "platform/runtime/json_fwd.h"

// The indoor twin of the path point model: "a", "b", "pointId", "runId" and
// "time" of an upload dictionary, with "b" read as the distance as well.
// Nothing in the app makes one.
class ZVIndoorRunPointModel {
public:
    // A missing key leaves its field absent.
    static std::shared_ptr<ZVIndoorRunPointModel> initWithDic(const Json& dic);

    std::optional<double> runId;
    std::optional<double> time;
    std::optional<double> distance;
    std::optional<double> speed;
    std::optional<double> localRunnerID;
    std::optional<double> latitude;   // "a"
    std::optional<double> longitude;  // "b"
    std::optional<double> pointId;
    std::optional<double> costTime;
    bool isGetRunner = false;
};
