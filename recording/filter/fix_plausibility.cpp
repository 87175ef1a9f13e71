/*
 * Judges whether a fix is physically possible, in two independent steps. admit compares position
 * and time with the previous delivered fix, while judgeStep compares the speed from the caller's
 * last accepted fix with a ceiling read from the settings by sport kind. The first step keeps
 * previousTime_, the second the candidate run, and reset clears both.
 */
#include "recording/filter/fix_plausibility.h"

#include <cmath>

#include "platform/runtime/settings.h"

namespace {

constexpr std::int64_t kPlausibilityRideKind = 3;

// Metres per second from a to b; infinite when b is not after a.
double plausibilitySpeed(const platform::location::Location& a, const platform::location::Location& b) {
    const double dt = b.timestamp - a.timestamp;
    const double d = a.distanceFrom(b);
    if (!(dt > 0)) return d > 0 ? INFINITY : 0;
    return d / dt;
}

}  // namespace

FixPlausibility::FixPlausibility()
    : ceiling_(speedCeilingForKind(kPlausibilityRideKind)),
      reanchorRun_(static_cast<int>(platform::Settings::shared().integer(kReanchorRunSetting, kReanchorRun))) {
    // With a run of 1 a single outlier would re-anchor the road at once, so at least two agreeing
    // fixes are needed.
    if (reanchorRun_ < 2) reanchorRun_ = 2;
}

void FixPlausibility::setSportKind(std::int64_t kind) { ceiling_ = speedCeilingForKind(kind); }

double FixPlausibility::speedCeilingForKind(std::int64_t kind) {
    const auto& s = platform::Settings::shared();
    const bool ride = kind == kPlausibilityRideKind;
    const double fallback = ride ? kRideCeiling : kRunCeiling;
    const double v = s.real(ride ? kRideCeilingSetting : kRunCeilingSetting, fallback);
    return std::isfinite(v) && v > 0 ? v : fallback;
}

FixPlausibility::Verdict FixPlausibility::admit(const Location& fix) {
    if (!platform::location::isValidCoordinate(fix.coordinate)) return Verdict::NoPosition;
    const std::optional<double> previous = previousTime_;
    // Stored even when the fix is then refused: after one stamp far ahead, only the next fix is
    // dropped.
    previousTime_ = fix.timestamp;
    if (previous && !(fix.timestamp > *previous)) return Verdict::NotAfterPrevious;
    return Verdict::Plausible;
}

FixPlausibility::Verdict FixPlausibility::judgeStep(const Location& fix, const Location* anchor) {
    if (!anchor || plausibilitySpeed(*anchor, fix) <= ceiling_) {
        candidate_.reset();
        candidates_ = 0;
        return Verdict::Plausible;
    }
    // Measured from the previous too-fast fix, not from the anchor; a fix that disagrees starts a
    // new run at 1.
    if (candidate_ && plausibilitySpeed(*candidate_, fix) <= ceiling_) {
        ++candidates_;
    } else {
        candidates_ = 1;
    }
    candidate_ = fix;
    if (candidates_ < reanchorRun_) return Verdict::TooFast;
    candidate_.reset();
    candidates_ = 0;
    return Verdict::Reanchored;
}

void FixPlausibility::reset() {
    previousTime_.reset();
    candidate_.reset();
    candidates_ = 0;
}
