#pragma once
// The fix filter: decides for every location fix a map provider receives
// while recording whether it is dropped. No state of its own; the thresholds
// come from the online configuration in use at every call, so a new
// configuration applies from the next fix.
#include <memory>
#include <vector>

#include "platform/location/location.h"

class ZVUMConfig;

class LocationFilter {
public:
    using Location = platform::location::Location;

    LocationFilter() = default;

    // True when `fix` is to be dropped, judged against the fixes accepted so
    // far (`locArr`, oldest first). Changes neither argument.
    bool shouldFilterWeakly(const Location& fix, const std::vector<Location>& locArr) const;
    // The same rule (kept for callers that ask for the strong form).
    bool shouldFilterStrongly(const Location& fix, const std::vector<Location>& locArr) const;

    // The rule itself with a given configuration.
    static bool shouldFilter(const Location& fix, const std::vector<Location>& locArr, const ZVUMConfig& config);

    // Which test decided (for logs and tests).
    enum class Verdict {
        Accepted,
        AccuracyTooPoor,  // worse than the allowed accuracy, or no valid position
        TooSoon,          // less than the minimum interval after the last accepted fix (or older)
        TooClose,         // less than the minimum step from the last accepted fix
        Detour,           // a jump away from the last two accepted fixes
    };
    static Verdict judge(const Location& fix, const std::vector<Location>& locArr, const ZVUMConfig& config);
};
