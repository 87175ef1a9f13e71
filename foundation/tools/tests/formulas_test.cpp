/*
 * Checks the calorie, step-length and pace formulas of ZVTools against fixed numbers. The formulas
 * take the body from shared state, so each case first writes sex, weight, height and online values
 * through apply and then calls the static functions. An absent value removes its key, which is how
 * the defaults come under test. The expected figures are literals, so a changed constant or
 * rounding shows up as a failure.
 */
#include <gtest/gtest.h>

#include "foundation/hubs/zv_online_config.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"

namespace {

// An empty optional means the key is absent from user defaults, which differs from a stored 0: no
// weight brings in the default by sex, while a weight of 0 gives 0 calories.
struct Body {
    int sex = 0;
    std::optional<double> weight, height;
    std::optional<Json> online;  // the whole "um_online_dic"
};

// Writes or removes all three keys on each call, so nothing from the previous row of a table leaks
// into the next.
void apply(const Body& b) {
    auto& d = platform::UserDefaults::standard();
    UserModel::shareUserModel()->sex = b.sex;
    if (b.weight) d.setDouble(ZVTools::kPersonWeightKey, *b.weight);
    else d.remove(ZVTools::kPersonWeightKey);
    if (b.height) d.setDouble(ZVTools::kPersonHeightKey, *b.height);
    else d.remove(ZVTools::kPersonHeightKey);
    if (b.online) d.setDictionary(ZVOnlineConfig::kDefaultsKey, *b.online);
    else d.remove(ZVOnlineConfig::kDefaultsKey);
}

}  // namespace

class FormulasTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The user model is a process-wide object, so the sex set by an earlier test has to be
        // cleared.
        UserModel::shareUserModel()->clear();
    }
};

TEST_F(FormulasTest, CaloriesOfRunsAndRidesWithStoredOrDefaultWeight) {
    struct Case {
        Body body;
        double metres;
        double run, ride;
    };
    // The figures fit 1.306 per kilogram and kilometre for runs and 0.42 for rides. With 70 kg
    // over 5 km that is 70 * 5 * 1.306 = 457.1 and 70 * 5 * 0.42 = 147. A negative distance keeps
    // its sign.
    const Case cases[] = {
        {{0, {}, {}, {}}, 5000, 457.1, 147.0},    // male default 70 kg
        {{1, {}, {}, {}}, 10000, 587.7, 189.0},   // female default 45 kg
        {{7, {}, {}, {}}, 1000, 58.77, 18.9},     // any sex but 0 counts as female
        {{0, 45.0, {}, {}}, 5000, 293.85, 94.5},  // a stored weight wins over the sex
        {{1, 80.5, {}, {}}, 2000, 210.266, 67.62}, {{0, 0.0, {}, {}}, 5000, 0, 0},
        {{0, {}, {}, {}}, -1000, -91.42, -29.4},
    };
    for (const auto& c : cases) {
        apply(c.body);
        EXPECT_NEAR(ZVTools::calorieWithDistance(c.metres), c.run, 1e-6) << c.metres;
        EXPECT_NEAR(ZVTools::calorieWithCycleDistance(c.metres), c.ride, 1e-6) << c.metres;
    }
    // No profile loaded at all counts as male.
    UserModel::shareUserModel()->clear();
    platform::UserDefaults::standard().remove(ZVTools::kPersonWeightKey);
    EXPECT_NEAR(ZVTools::calorieWithDistance(5000), 457.1, 1e-6);
}

TEST_F(FormulasTest, StepsAndDistanceBothWays) {
    struct Case {
        Body body;
        std::int64_t steps;
        double distance;  // of `steps`
        double metres;
        std::int64_t stepsOfMetres;
    };
    const Json longStride{{"basic_step_distance", 0.8}};
    // Without an online length the step fits 0.65 * height / 170, with 170 cm as the male and 156
    // cm as the female default: 185 cm gives 0.707353 m. Step counts are truncated, so 1000 / 0.65
    // = 1538.46 becomes 1538. A step length of zero or below yields 0 steps, though the distance
    // may still be negative.
    const Case cases[] = {
        {{0, {}, {}, {}}, 1000, 650.0, 1000, 1538},
        {{0, {}, {}, {}}, 1000, 650.0, 650, 1000},
        {{1, {}, {}, {}}, 1000, 596.4705, 1000, 1676},
        {{0, {}, 185.0, {}}, 1000, 707.353, 1000, 1413},
        {{0, {}, {}, longStride}, 1000, 800.0, 1000, 1249},          // 0.8 in single precision is a hair above
        {{0, {}, {}, Json{{"other", 1}}}, 1000, 650.0, 1000, 1538},  // no step length online: 0.65
        {{0, {}, 0.0, {}}, 1000, 0.0, 1000, 0},                      // no height
        {{0, {}, {}, Json{{"basic_step_distance", 0}}}, 1000, 0.0, 1000, 0},
        {{0, {}, -170.0, {}}, 1000, -650.0, 1000, 0},
    };
    for (const auto& c : cases) {
        apply(c.body);
        EXPECT_NEAR(ZVTools::distanceWithStep(c.steps), c.distance, 1e-3) << c.body.sex;
        EXPECT_EQ(ZVTools::stepWithDistance(c.metres), c.stepsOfMetres) << c.metres;
    }
    // The last row left a height of -170, which gives 0 steps for a finite distance anyway. Going
    // back to the default body makes the zeros below come from the extreme distances themselves.
    apply({0, {}, {}, {}});
    EXPECT_EQ(ZVTools::stepWithDistance(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(ZVTools::stepWithDistance(std::nan("")), 0);
    EXPECT_EQ(ZVTools::stepWithDistance(1e300), 0);
}

TEST_F(FormulasTest, ChangedBodyValuesApplyFromTheNextCall) {
    apply({0, {}, {}, {}});
    EXPECT_NEAR(ZVTools::calorieWithDistance(1000), 91.42, 1e-6);
    platform::UserDefaults::standard().setDouble(ZVTools::kPersonWeightKey, 60);
    EXPECT_NEAR(ZVTools::calorieWithDistance(1000), 78.36, 1e-6);
    // Stored as an integer where apply stores a double; both forms must be readable. 136 / 170 *
    // 0.65 is 0.52 m, hence 52 m for 100 steps.
    platform::UserDefaults::standard().setInteger(ZVTools::kPersonHeightKey, 136);
    EXPECT_NEAR(ZVTools::distanceWithStep(100), 52.0, 1e-4);
}

TEST_F(FormulasTest, PaceFromSpeedAndItsText) {
    // Pace is seconds per kilometre, 3600 / 12 = 300. A speed of zero or below gives 0 instead of
    // a division.
    EXPECT_EQ(ZVTools::getPaceWithMileSpeed(12), 300);
    EXPECT_EQ(ZVTools::getPaceWithMileSpeed(0), 0);
    EXPECT_EQ(ZVTools::getPaceWithMileSpeed(-3), 0);
    EXPECT_EQ(ZVTools::getPaceStringWithPace(305), "5'05\"");
    EXPECT_EQ(ZVTools::getPaceStringWithPace(3600), "60'00\"");
    // One hour is the last pace written out; a second more is shown as a capped text. Seconds are
    // padded to two digits, as in 5'05".
    EXPECT_EQ(ZVTools::getPaceStringWithPace(3601), ">60'00\"");
}
