#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/location/datum.h"
#include "platform/location/location.h"

namespace platform::location {
namespace {

// Geodesics on the WGS-84 ellipsoid, against published values: the quarter
// meridian and the meridional half circumference, the length of the first
// degree of latitude, Vincenty's Flinders Peak - Buninyong line (Geoscience
// Australia) and the JFK - LHR example of GeographicLib's documentation.
double geometryDms(double d, double m, double s) { return d < 0 ? d - m / 60 - s / 3600 : d + m / 60 + s / 3600; }

TEST(Distance, PublishedGeodesicsOnTheWgs84Ellipsoid) {
    struct Case {
        const char* name;
        Coordinate a, b;
        double metres, tolerance;
    } cases[] = {
        {"equator to pole", {0, 0}, {90, 0}, 10001965.729, 0.002},
        {"antipodes on the equator (over a pole)", {0, 0}, {0, 180}, 20003931.459, 0.002},
        {"first degree of latitude", {0, 0}, {1, 0}, 110574.389, 0.002},
        {"a degree along the equator", {0, 0}, {0, 1}, 111319.491, 0.002},
        {"across the date line", {0, 179.5}, {0, -179.5}, 111319.491, 0.002},
        {"Flinders Peak - Buninyong",
         {geometryDms(-37, 57, 3.72030), geometryDms(144, 25, 29.52440)},
         {geometryDms(-37, 39, 10.15610), geometryDms(143, 55, 35.38390)},
         54972.271,
         0.002},
        {"JFK - LHR", {40.6, -73.8}, {51.6, -0.5}, 5551759.400, 0.002},
        {"one place", {22.5, 113.9}, {22.5, 113.9}, 0, 1e-9},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(distanceBetween(c.a, c.b), c.metres, c.tolerance) << c.name;
        EXPECT_NEAR(distanceBetween(c.b, c.a), distanceBetween(c.a, c.b), 1e-6) << c.name;
    }
    // Vincenty's forward azimuth of the same line: 306 deg 52' 5.37".
    EXPECT_NEAR(bearingBetween({geometryDms(-37, 57, 3.72030), geometryDms(144, 25, 29.52440)},
                               {geometryDms(-37, 39, 10.15610), geometryDms(143, 55, 35.38390)}),
                geometryDms(306, 52, 5.37), 0.01 / 3600);
    const auto l1 = Location::make(22.5, 113.9), l2 = Location::make(22.5, 114.0);
    EXPECT_DOUBLE_EQ(l1.distanceFrom(l2), distanceBetween(l1.coordinate, l2.coordinate));
}

TEST(Distance, DestinationWalksTheGivenDistanceAndBearing) {
    const Coordinate start{30.25, 120.14};
    for (double bearing : {0.0, 45.0, 90.0, 181.0, 300.0}) {
        const auto end = destination(start, bearing, 1234.5);
        EXPECT_NEAR(distanceBetween(start, end), 1234.5, 1e-6);
        EXPECT_NEAR(bearingBetween(start, end), bearing, 1e-6);
    }
}

// Long lists are measured in parts on other threads: every step, those at
// the parts' edges too, is the one distanceBetween gives, for lists of any
// length around the part size.
TEST(Distance, StepsAlongAListAreEachStepsDistance) {
    EXPECT_TRUE(stepDistances({}).empty());
    EXPECT_EQ(stepDistances({{30.25, 120.14}}), std::vector<double>{0});
    for (size_t n : {2u, 999u, 1000u, 2001u, 3999u, 4003u, 36000u}) {
        std::vector<Coordinate> points{{30.25, 120.14}};
        double bearing = 10;
        for (size_t i = 1; i < n; ++i) {
            bearing += 7 * std::sin(static_cast<double>(i));
            // Standing still now and then.
            points.push_back(i % 50 == 0 ? points.back() : destination(points.back(), bearing, 2 + i % 9));
        }
        const auto steps = stepDistances(points);
        ASSERT_EQ(steps.size(), n);
        EXPECT_EQ(steps[0], 0);
        for (size_t i = 1; i < n; ++i) ASSERT_EQ(steps[i], distanceBetween(points[i - 1], points[i])) << n << " " << i;
    }
}

// Several lists measured in one go: each list's steps are its own
// stepDistances, whatever part a list's points fall in (lists shorter and
// longer than a part, an empty one, one of one point).
TEST(Distance, StepsOfSeveralListsAreEachListsSteps) {
    std::vector<std::vector<Coordinate>> lists;
    for (size_t n : {1500u, 0u, 1u, 999u, 36000u, 2u, 4003u}) {
        std::vector<Coordinate> points;
        if (n) points.push_back({30.25 + 0.01 * static_cast<double>(lists.size()), 120.14});
        double bearing = 10;
        for (size_t i = 1; i < n; ++i) {
            bearing += 7 * std::sin(static_cast<double>(i));
            points.push_back(destination(points.back(), bearing, 2 + i % 9));
        }
        lists.push_back(std::move(points));
    }
    std::vector<const std::vector<Coordinate>*> each;
    for (const auto& l : lists) each.push_back(&l);
    const auto steps = stepDistancesOfEach(each);
    ASSERT_EQ(steps.size(), lists.size());
    for (size_t k = 0; k < lists.size(); ++k) EXPECT_EQ(steps[k], stepDistances(lists[k])) << k;
    EXPECT_TRUE(stepDistancesOfEach({}).empty());
}

TEST(Location, DefaultsMarkMissingReadings) {
    Location l;
    EXPECT_LT(l.verticalAccuracy, 0);
    EXPECT_LT(l.course, 0);
    EXPECT_LT(l.speed, 0);
    EXPECT_FALSE(l.floor.has_value());
    Location copy = l;
    copy.floor = 3;
    EXPECT_NE(copy, l);
}

// Published results of the public formulas (coordtransform's examples for
// 116.404 E, 39.915 N) and the out-of-China rule.
TEST(Datum, MatchesReferenceValuesWithinAMetre) {
    const Coordinate p{39.915, 116.404};
    struct Case {
        const char* name;
        Coordinate got, want;
    } cases[] = {
        {"wgs84->gcj02", wgs84ToGcj02(p), {39.91640428150164, 116.41024449916938}},
        {"gcj02->bd09", gcj02ToBd09(p), {39.92133699351021, 116.41036949371029}},
        {"bd09->gcj02", bd09ToGcj02(p), {39.90865673957631, 116.39762729119315}},
        {"gcj02->wgs84", gcj02ToWgs84(p), {39.91359571849836, 116.39775550083061}},
    };
    for (const auto& c : cases) EXPECT_LT(distanceBetween(c.got, c.want), 1.0) << c.name;
}

TEST(Datum, RoundTripsAndOutOfChina) {
    for (Coordinate wgs : {Coordinate{22.5105, 113.9370}, Coordinate{30.259, 120.144}, Coordinate{45.75, 126.63}}) {
        EXPECT_LT(distanceBetween(gcj02ToWgs84(wgs84ToGcj02(wgs)), wgs), 0.01);
        EXPECT_LT(distanceBetween(bd09ToWgs84(wgs84ToBd09(wgs)), wgs), 0.01);
        EXPECT_LT(distanceBetween(bd09ToGcj02(gcj02ToBd09(wgs)), wgs),
                  0.5);  // the formula's own inverse is approximate
        // The offsets are hundreds of metres, not noise.
        EXPECT_GT(distanceBetween(wgs84ToGcj02(wgs), wgs), 100);
        EXPECT_GT(distanceBetween(wgs84ToBd09(wgs), wgs84ToGcj02(wgs)), 500);
    }
    for (Coordinate abroad : {Coordinate{51.5074, -0.1278}, Coordinate{37.7749, -122.4194}, Coordinate{-33.86, 151.2},
                              Coordinate{60.0, 100.0}}) {
        EXPECT_TRUE(outOfChina(abroad));
        EXPECT_EQ(wgs84ToGcj02(abroad), abroad);
        EXPECT_EQ(wgs84ToBd09(abroad), abroad);
        EXPECT_EQ(gcj02ToWgs84(abroad), abroad);
    }
    EXPECT_FALSE(outOfChina({39.9, 116.4}));
}

}  // namespace
}  // namespace platform::location
