// The plausibility gate: fixes no user can make are dropped whatever
// accuracy they claim, and a real long move re-anchors the road.
#include <gtest/gtest.h>

#include "platform/location/location.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"
#include "recording/filter/fix_plausibility.h"

namespace {

using platform::location::Coordinate;
using platform::location::Location;
using PV = FixPlausibility::Verdict;

const Coordinate kGateOrigin{22.5400, 113.9500};
constexpr double kGateT0 = 1'700'000'000;

Location gateFix(double eastMetres, double t, double accuracy = 5) {
    const Coordinate c = platform::location::destination(kGateOrigin, 90, eastMetres);
    return Location::make(c.latitude, c.longitude, t, accuracy);
}

using FixPlausibilityTest = platform::testing::DeviceTest;

TEST_F(FixPlausibilityTest, NoPositionAndTimesNotAfterThePreviousFix) {
    FixPlausibility gate;
    EXPECT_EQ(gate.admit(Location::make(0, 0, kGateT0, 5)), PV::NoPosition);
    EXPECT_EQ(gate.admit(Location::make(NAN, 113.9, kGateT0, 5)), PV::NoPosition);
    EXPECT_EQ(gate.admit(gateFix(0, kGateT0)), PV::Plausible);
    EXPECT_EQ(gate.admit(gateFix(20, kGateT0 + 1)), PV::Plausible);
    EXPECT_EQ(gate.admit(gateFix(900, kGateT0 + 1)), PV::NotAfterPrevious);    // the same time elsewhere
    EXPECT_EQ(gate.admit(gateFix(-700, kGateT0 - 30)), PV::NotAfterPrevious);  // an earlier time
    // The previous fix is the last one delivered, so one bad stamp never
    // blocks the fixes after it.
    EXPECT_EQ(gate.admit(gateFix(40, kGateT0 + 2)), PV::Plausible);
    // Exactly (0, 0) is no place: a point a metre off the null island is.
    EXPECT_FALSE(platform::location::isValidCoordinate({0, 0}));
    EXPECT_TRUE(platform::location::isValidCoordinate({0, 0.00001}));
    gate.reset();
    EXPECT_EQ(gate.admit(gateFix(0, kGateT0 - 100)), PV::Plausible);
}

TEST_F(FixPlausibilityTest, SpeedCeilingOfTheSportWhateverTheAccuracy) {
    struct Case {
        const char* name;
        std::int64_t kind;
        double metres, seconds;
        PV verdict;
    } cases[] = {
        {"run at 6 m/s", 0, 30, 5, PV::Plausible},           {"run exactly at the ceiling", 0, 75, 5, PV::Plausible},
        {"run above the ceiling", 0, 80, 5, PV::TooFast},    {"pace training runs too", 1, 80, 5, PV::TooFast},
        {"ride at 16 m/s", 3, 80, 5, PV::Plausible},         {"ride above its ceiling", 3, 180, 5, PV::TooFast},
        {"a far fix claiming 3 m", 0, 1500, 3, PV::TooFast},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixPlausibility gate;
        gate.setSportKind(c.kind);
        const Location anchor = gateFix(0, kGateT0);
        EXPECT_EQ(gate.judgeStep(gateFix(c.metres, kGateT0 + c.seconds, 3), &anchor), c.verdict);
    }
    FixPlausibility first;
    EXPECT_EQ(first.judgeStep(gateFix(1e6, kGateT0), nullptr), PV::Plausible);  // nothing to compare with
    EXPECT_EQ(FixPlausibility::speedCeilingForKind(0), FixPlausibility::kRunCeiling);
    EXPECT_EQ(FixPlausibility::speedCeilingForKind(3), FixPlausibility::kRideCeiling);
    // The ceilings are settings.
    platform::Settings::shared().set(FixPlausibility::kRunCeilingSetting, Json(8.0));
    EXPECT_EQ(FixPlausibility::speedCeilingForKind(0), 8.0);
    platform::Settings::shared().set(FixPlausibility::kRunCeilingSetting, Json(-1));
    EXPECT_EQ(FixPlausibility::speedCeilingForKind(0), FixPlausibility::kRunCeiling);
}

TEST_F(FixPlausibilityTest, AgreeingFixesReanchorTheRoadScatteredOnesNever) {
    FixPlausibility gate;
    gate.setSportKind(0);
    const Location anchor = gateFix(0, kGateT0);
    // Off a train, 30 km on within a minute: fixes far from the anchor that
    // agree with each other (4 m on each second).
    double t = kGateT0 + 60;
    for (int i = 0; i < FixPlausibility::kReanchorRun - 1; ++i) {
        EXPECT_EQ(gate.judgeStep(gateFix(30000 + 4 * i, t + i), &anchor), PV::TooFast) << i;
    }
    EXPECT_EQ(gate.judgeStep(gateFix(30000 + 4 * (FixPlausibility::kReanchorRun - 1), t + 4), &anchor), PV::Reanchored);
    // The train itself, 40 m a second: too fast from one fix to the next as well.
    FixPlausibility onTrain;
    onTrain.setSportKind(0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(onTrain.judgeStep(gateFix(30000 + 40 * i, t + i), &anchor), PV::TooFast) << i;

    // Outliers that scatter (each far from the one before) never agree.
    FixPlausibility scattered;
    scattered.setSportKind(0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(scattered.judgeStep(gateFix((i % 2 ? 1 : -1) * 5000.0 * (i + 1), kGateT0 + 1 + i), &anchor),
                  PV::TooFast)
            << i;
    }
    // A plausible fix between outliers starts the count again.
    FixPlausibility broken;
    broken.setSportKind(0);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < FixPlausibility::kReanchorRun - 1; ++i)
            EXPECT_EQ(broken.judgeStep(gateFix(9000 + 5 * i, kGateT0 + 10 + round * 10 + i), &anchor), PV::TooFast);
        const Location near = gateFix(10, kGateT0 + 10 + round * 10 + 5);
        EXPECT_EQ(broken.judgeStep(near, &anchor), PV::Plausible);
    }
}

}  // namespace
