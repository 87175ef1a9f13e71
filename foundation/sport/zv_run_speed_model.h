#pragma once
#include <optional>

// One entry of a record's per-kilometre list.
struct ZVRunSpeedModel {
    std::optional<double> distance;  // metres from the start
    std::optional<double> costTime;  // seconds since the record's start
    std::optional<double> pace;      // seconds per kilometre
};
