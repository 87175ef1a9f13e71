#include <gtest/gtest.h>

#include <cmath>

#include "platform/location/location.h"
#include "platform/testing/device_test.h"
#include "recording/config/zv_um_config.h"
#include "recording/filter/location_filter.h"

namespace {

using platform::location::Coordinate;
using platform::location::Location;
using V = LocationFilter::Verdict;

const Coordinate kOrigin{22.5400, 113.9500};
constexpr double kT0 = 1'700'000'000;

Location fixAt(const Coordinate& c, double t, double accuracy = 5) {
    return Location::make(c.latitude, c.longitude, t, accuracy);
}
Coordinate east(const Coordinate& from, double metres) { return platform::location::destination(from, 90, metres); }
Coordinate north(const Coordinate& from, double metres) { return platform::location::destination(from, 0, metres); }

// The point `a` metres from `last` and `b` metres from `prev`, on the far
// side of `last` from `prev` (prev and last on an east-west line c apart).
Coordinate triangle(const Coordinate& prev, double c, double a, double b) {
    // In the local plane: prev at x=0, last at x=c; solve for the point.
    const double x = (b * b - a * a + c * c) / (2 * c);
    const double y = std::sqrt(std::max(0.0, b * b - x * x));
    return north(east(prev, x), y);
}

class LocationFilterTest : public platform::testing::DeviceTest {
protected:
    std::shared_ptr<ZVUMConfig> defaults = ZVUMConfig::instanceByDic(nullptr);
};

TEST_F(LocationFilterTest, TableOfFixes) {
    const Coordinate p0 = kOrigin;
    const Coordinate p1 = east(p0, 30);
    const Coordinate p2 = east(p1, 5);  // prev -> last is a 5 m step
    const std::vector<Location> none;
    const std::vector<Location> one{fixAt(p0, kT0)};
    const std::vector<Location> two{fixAt(p0, kT0), fixAt(p1, kT0 + 10)};
    const std::vector<Location> three{fixAt(p0, kT0), fixAt(p1, kT0 + 10), fixAt(p2, kT0 + 12)};
    // The last two of `three` alone: the jump below would be a detour from them.
    const std::vector<Location> lastTwo{fixAt(p1, kT0 + 10), fixAt(p2, kT0 + 12)};
    // Last two accepted fixes at one place (c = 0).
    const std::vector<Location> still{fixAt(p0, kT0), fixAt(p1, kT0 + 10), fixAt(p1, kT0 + 11)};
    // A steady 30 m step: a long step on is no detour.
    const std::vector<Location> steady{fixAt(p0, kT0), fixAt(p1, kT0 + 10), fixAt(east(p1, 30), kT0 + 20)};
    const double tl = kT0 + 12;  // time of the last fix of `three`
    const Coordinate jump = triangle(p1, 5, 25, 28);
    // A point exactly 15 m from p0 (to the last bit a double can tell), and
    // one a micrometre short of it.
    Coordinate at15 = east(p0, 15);
    while (platform::location::distanceBetween(p0, at15) < 15) at15.longitude = std::nextafter(at15.longitude, 180.0);
    EXPECT_NEAR(platform::location::distanceBetween(p0, at15), 15, 1e-8);
    const Coordinate under15 = east(p0, 15 - 1e-6);

    struct Case {
        const char* name;
        Location fix;
        const std::vector<Location>* accepted;
        V verdict;
    };
    const Case cases[] = {
        {"first fix, any time", fixAt(p0, 3), &none, V::Accepted},
        {"first fix too inaccurate", fixAt(p0, kT0, 90.01), &none, V::AccuracyTooPoor},
        {"accuracy exactly the limit", fixAt(east(p0, 20), kT0 + 2, 90), &one, V::Accepted},
        {"accuracy above the limit", fixAt(east(p0, 20), kT0 + 2, 90.01), &one, V::AccuracyTooPoor},
        {"invalid position (negative accuracy)", fixAt(east(p0, 20), kT0 + 2, -1), &one, V::AccuracyTooPoor},
        {"exactly 1 s after", fixAt(east(p0, 20), kT0 + 1), &one, V::Accepted},
        {"0.999 s after", fixAt(east(p0, 20), kT0 + 0.999), &one, V::TooSoon},
        {"older than the last", fixAt(east(p0, 20), kT0 - 5), &one, V::TooSoon},
        {"too close", fixAt(east(p0, 14.9), kT0 + 5), &one, V::TooClose},
        {"exactly 15 m", fixAt(at15, kT0 + 5), &one, V::Accepted},
        {"a micrometre under 15 m", fixAt(under15, kT0 + 5), &one, V::TooClose},
        {"two accepted: no detour test", fixAt(triangle(p0, 30, 25, 28), kT0 + 20, 60), &two, V::Accepted},
        {"jump with poor accuracy", fixAt(jump, tl + 3, 30), &three, V::Detour},
        {"the same jump after two fixes: no detour test", fixAt(jump, tl + 3, 30), &lastTwo, V::Accepted},
        {"same jump, accuracy 28 m", fixAt(jump, tl + 3, 28), &three, V::Accepted},
        {"jump of only 19 m", fixAt(triangle(p1, 5, 19, 23), tl + 3, 60), &three, V::Accepted},
        {"straight on, poor accuracy", fixAt(east(p1, 70), kT0 + 30, 60), &steady, V::Accepted},
        {"last two at one place", fixAt(east(p1, 25), kT0 + 15, 30), &still, V::Detour},
        {"a fix after a pause gap", fixAt(east(p2, 400), tl + 300, 10), &three, V::Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocationFilter::judge(c.fix, *c.accepted, *defaults), c.verdict);
        EXPECT_EQ(LocationFilter::shouldFilter(c.fix, *c.accepted, *defaults), c.verdict != V::Accepted);
    }
}

TEST_F(LocationFilterTest, JumpRatioMatchesTheWorkedExample) {
    // 25 m from last, 28 m from prev, prev and last 5 m apart: (25+28)/5 = 10.6.
    const Coordinate prev = east(kOrigin, 30), last = east(prev, 5);
    const Coordinate f = triangle(prev, 5, 25, 28);
    EXPECT_NEAR(platform::location::distanceBetween(f, last), 25, 0.01);
    EXPECT_NEAR(platform::location::distanceBetween(f, prev), 28, 0.01);
    const std::vector<Location> accepted{fixAt(kOrigin, kT0), fixAt(prev, kT0 + 10), fixAt(last, kT0 + 12)};
    // A scale above 10.6 lets the same fix through.
    auto loose = ZVUMConfig::instanceByDic(Json{{"loc_triangle_discard_scale", "11"}});
    EXPECT_TRUE(LocationFilter::shouldFilter(fixAt(f, kT0 + 15, 30), accepted, *defaults));
    EXPECT_FALSE(LocationFilter::shouldFilter(fixAt(f, kT0 + 15, 30), accepted, *loose));
}

std::shared_ptr<ZVUMConfig> gOnline;
std::shared_ptr<ZVUMConfig> online() { return gOnline; }

TEST_F(LocationFilterTest, NewOnlineThresholdAppliesFromTheNextCall) {
    const LocationFilter filter;
    const std::vector<Location> accepted{fixAt(kOrigin, kT0)};
    const Location fix = fixAt(east(kOrigin, 10), kT0 + 5);
    ZVUMConfig::setInUseSource(&online);
    gOnline = nullptr;
    EXPECT_TRUE(filter.shouldFilterWeakly(fix, accepted));  // 10 m < 15 m
    gOnline = ZVUMConfig::instanceByDic(Json{{"run_record_min_distance_v2", "8"}});
    EXPECT_FALSE(filter.shouldFilterWeakly(fix, accepted));
    EXPECT_FALSE(filter.shouldFilterStrongly(fix, accepted));
    gOnline = ZVUMConfig::instanceByDic(Json{{"run_gps_accuracy", "4"}, {"run_record_min_distance_v2", "8"}});
    EXPECT_TRUE(filter.shouldFilterWeakly(fix, accepted));  // 5 m accuracy > 4 m
    ZVUMConfig::setInUseSource(nullptr);
    gOnline.reset();
}

}  // namespace
