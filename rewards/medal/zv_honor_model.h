#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

// One medal of the signed-in user (an "honour" on the server): one element
// of the "infos" array of the medals answer, each value kept as found.
class ZVHonorModel {
public:
    // The statuses the screens draw; anything else is drawn nowhere.
    enum Status : std::int64_t { kEarned = 0, kOwned = 1, kInProgress = 2 };

    static std::shared_ptr<ZVHonorModel> initWithDic(const Json& dic);

    std::optional<std::string> key, title, content, iconUrl, iconThumbUrl, clickUrl;
    Json curCount, totalCount, status;  // null when the answer has none

    // The status as a whole number; none when it is missing or not a number.
    std::optional<std::int64_t> statusValue() const;
    // Earned and waiting to be collected: status exactly 0. A missing or
    // unknown status is never collectable.
    bool isCollectable() const { return statusValue() == kEarned; }
    bool isOwned() const { return statusValue() == kOwned; }
    bool isInProgress() const { return statusValue() == kInProgress; }
};

// A list of medals shared between screens (the hall's order, which the
// detail browses and the hall refills in place).
using ZVHonorList = std::vector<std::shared_ptr<ZVHonorModel>>;
