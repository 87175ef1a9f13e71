#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json_fwd.h"

// One red packet earned in a challenge and not drawn yet: an entry of the
// not-drawn list's "info" array.
class ZVNotRewardModel {
public:
    // What the challenge was, from the entry's "type" text.
    enum Type : unsigned { kDailyChallenge = 0, kStampContest = 1, kTeamChallenge = 2 };

    // Every key is optional; a "type" of another text reads as a daily
    // challenge with only the time and the draw's keys.
    static std::shared_ptr<ZVNotRewardModel> initWithRewardDic(const Json& dic);

    double ts = 0;  // seconds since 1970
    unsigned type = kDailyChallenge;
    std::optional<std::int64_t> reType;
    std::optional<std::int64_t> groupRunID;
    std::optional<double> distance;         // metres ("day", "team")
    std::optional<std::int64_t> yinhuaCnt;  // stamps won ("yinhua")
    std::string teamName;                   // "team"
};
