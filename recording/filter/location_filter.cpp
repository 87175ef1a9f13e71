#include "recording/filter/location_filter.h"

#include "recording/config/zv_um_config.h"

namespace {

// Thresholds other than the interval are read in single precision and
// widened again before they are compared.
inline double single(double v) { return static_cast<double>(static_cast<float>(v)); }

}  // namespace

LocationFilter::Verdict LocationFilter::judge(const Location& fix, const std::vector<Location>& locArr,
                                              const ZVUMConfig& config) {
    const double accuracy = fix.horizontalAccuracy;
    // A negative accuracy is the platform's mark of a fix without a valid
    // position; it must never enter a track.
    if (accuracy < 0 || accuracy > single(config.gpsAccuracy())) return Verdict::AccuracyTooPoor;

    const double lastTime = locArr.empty() ? 0.0 : locArr.back().timestamp;
    if (fix.timestamp - lastTime < config.minRecordDuration()) return Verdict::TooSoon;

    if (locArr.empty()) return Verdict::Accepted;

    const Location& last = locArr.back();
    const double a = fix.distanceFrom(last);
    if (a < single(config.minRecordDistance())) return Verdict::TooClose;

    if (locArr.size() < 3) return Verdict::Accepted;

    if (a > single(config.triangleMinDistance()) && accuracy > single(config.triangleMinAccuracy())) {
        const Location& prev = locArr[locArr.size() - 2];
        const double b = fix.distanceFrom(prev);
        const double c = last.distanceFrom(prev);
        // Last and prev at one place: the detour is unbounded.
        if (c <= 0 || (a + b) / c > single(config.triangleDiscardScale())) return Verdict::Detour;
    }
    return Verdict::Accepted;
}

bool LocationFilter::shouldFilter(const Location& fix, const std::vector<Location>& locArr, const ZVUMConfig& config) {
    return judge(fix, locArr, config) != Verdict::Accepted;
}

bool LocationFilter::shouldFilterWeakly(const Location& fix, const std::vector<Location>& locArr) const {
    const auto config = ZVUMConfig::inUse();
    return shouldFilter(fix, locArr, *config);
}

bool LocationFilter::shouldFilterStrongly(const Location& fix, const std::vector<Location>& locArr) const {
    return shouldFilterWeakly(fix, locArr);
}
