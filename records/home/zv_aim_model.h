#pragma once
// The daily aim of one sport kind as the aim answer sends it, and the
// figures the home screen's ring and labels take from it.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json_fwd.h"

class ZVAimModel {
public:
    std::optional<double> status, todayDistance, aimAddPercent, todayReward, aimNotify, aimDistance, rewardGroupRunId,
        reward;
    std::optional<std::string> rewardUrlString, aimNotifyTitle, aimNotifyContent;

    // Every property from its key; a missing key (or a value of another
    // kind) leaves the property empty.
    void getValueWithDictionary(const Json& dic);
    static std::shared_ptr<ZVAimModel> shareAimModel();
    // The aim shown before any answer: 2 km, nothing done.
    static std::shared_ptr<ZVAimModel> defaultAim();
};

namespace ZVHomeAim {

// The end angle of the ring, 0 (empty) down to -360 (full): today's share of
// the aim in single precision. An aim of zero or less, or a figure that is no
// number, leaves the ring empty.
int endAngleFor(double todayMetres, double aimMetres);
// The value given to the one-decimal kilometre format: the tenth below the
// distance, zero shown as zero.
double kilometreFigure(double metres);
// "+5%", "-5%", "+0%".
std::string changePercentText(const std::optional<double>& percent);

}  // namespace ZVHomeAim
