#pragma once
#include <optional>

// One kilometre milestone of a track: made by the recorder for every whole
// kilometre and by the map providers when they draw a stored track.
class ZVMilestoneModel {
public:
    double distance = 0;  // metres of the stretch it closes (1000, or the partial rest)
    double costTime = 0;  // seconds since the previous milestone (or the first point)
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double time = 0;  // seconds since 1970 of the point where it was passed
    double pace = 0;  // seconds per kilometre; computed on first read while 0
    // Running totals, filled only by the providers' stored-track pass.
    std::optional<double> totalDistance;
    std::optional<double> totalCostTime;

    double getPace() {
        if (pace == 0 && distance != 0) pace = costTime / distance * 1000;
        return pace;
    }
};
