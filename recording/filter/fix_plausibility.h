#pragma once
// The plausibility gate in front of and behind the fix filter: it drops the
// fixes no user can make, whatever accuracy they claim. The filter's own
// thresholds judge a fix's quality; this judges whether it is physically
// possible:
//   - a fix at exactly (0, 0), a receiver's mark of no position;
//   - a fix whose time is not after the previous fix delivered (a repeated or
//     older time stamp, whatever place it names);
//   - a fix that is farther from the last accepted fix than the sport's speed
//     ceiling allows in the time between them.
// So that a real long move (a train, a lift, a tunnel) never stops a
// recording for good, a run of consecutive too-fast fixes that agree with
// each other (each reachable from the one before within the ceiling)
// re-anchors the road: the last of them is accepted as re-anchored, and the
// recorder bridges the jump like a resume instead of counting it.
// One gate per map provider; main thread.
#include <cstdint>
#include <optional>

#include "platform/location/location.h"

class FixPlausibility {
public:
    using Location = platform::location::Location;

    // Settings: the speed ceilings (m/s) of running and of riding, and how
    // many agreeing fixes re-anchor the road.
    static constexpr const char* kRunCeilingSetting = "recording.max_speed_run_mps";
    static constexpr const char* kRideCeilingSetting = "recording.max_speed_ride_mps";
    static constexpr const char* kReanchorRunSetting = "recording.reanchor_fixes";
    static constexpr double kRunCeiling = 15.0;   // 54 km/h: above any sprinter
    static constexpr double kRideCeiling = 35.0;  // 126 km/h: above a racing descent
    static constexpr int kReanchorRun = 5;

    enum class Verdict {
        Plausible,
        NoPosition,        // exactly (0, 0), or not a coordinate at all
        NotAfterPrevious,  // time not after the previous fix delivered
        TooFast,           // beyond the speed ceiling from the last accepted fix
        Reanchored,        // too fast, but the last of an agreeing run: accepted
    };

    // The ceiling of the ride kind (the more permissive one) until told the kind.
    FixPlausibility();
    // The ceiling for a sport kind: 3 (ride) rides, every other kind runs.
    void setSportKind(std::int64_t kind);
    static double speedCeilingForKind(std::int64_t kind);
    double speedCeiling() const { return ceiling_; }

    // First test, for every fix delivered while recording: position and time.
    // Remembers the fix's time as the previous one either way.
    Verdict admit(const Location& fix);
    // Second test, for a fix the filter accepted: the speed from `anchor`,
    // the last accepted fix (none: the first fix, always plausible).
    Verdict judgeStep(const Location& fix, const Location* anchor);

    // Forgets the previous time and any candidate run (a new recording).
    void reset();

private:
    double ceiling_;
    int reanchorRun_;
    std::optional<double> previousTime_;
    // The newest too-fast fix and how many agreeing ones end with it.
    std::optional<Location> candidate_;
    int candidates_ = 0;
};
