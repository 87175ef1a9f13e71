#include <gtest/gtest.h>

#include <cmath>

#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_point.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"
#include "records/stats/tests/record_track_fixture.h"
#include "records/stats/zv_record_statistics.h"

namespace {

using namespace recordfixture;

class RecordStatisticsTest : public platform::testing::DeviceTest {
protected:
    // Hands the dictionaries over and runs the pass.
    std::shared_ptr<ZVRunModel> run(const Json& detail, double distance = 100000, int interval = 1) {
        auto r = recordOf(distance, 1'700'000'000, 600);
        mapPoints = ZVRecordStatistics::customPathArrayWithArray(*r, detail);
        ZVRecordStatistics::customMapView(*r, interval);
        return r;
    }
    static const ZVPathPointModel& at(const ZVRunModel& r, size_t i) { return *(*r.runPointArray)[i]; }
    ZvRunPointList mapPoints;
};

// Whether a value is a single-precision number (through memory, so the
// compiler cannot fold the round trip away).
bool isSingle(double v) {
    volatile float f = static_cast<float>(v);
    return static_cast<double>(f) == v;
}

// A point on the equator at an exact longitude in degrees.
Json equatorDic(double lonDegrees, double time, std::optional<double> altitude = std::nullopt) {
    Json d = {{"a", 0},
              {"b", static_cast<std::int64_t>(lonDegrees * 1e6)},
              {"latitude", 0.0},
              {"longitude", lonDegrees},
              {"time", time}};
    if (altitude) d["intro"] = Json({{"altitude", *altitude}}).dump();
    return d;
}

// Degrees of longitude on the equator for a ground distance.
double lonFor(double metres) { return metres / (platform::location::kEarthRadiusMetres * M_PI / 180); }
// The same, as the nearest single-precision value at or above it (the pass
// reads degrees in single precision), so the distance is never short.
double floatLonAtLeast(double metres) {
    const double x = lonFor(metres);
    float f = static_cast<float>(x);
    if (static_cast<double>(f) < x) f = std::nextafter(f, 1.0f);
    return f;
}

TEST_F(RecordStatisticsTest, TenMetresInOneSecond) {
    auto r = run(Json::array({equatorDic(0, 100), equatorDic(floatLonAtLeast(10), 101)}));
    ASSERT_EQ(r->speedArray->size(), 2u);
    EXPECT_EQ((*r->speedArray)[0], 0);
    // 10 x the single-precision 2/11, stored in single precision.
    EXPECT_NEAR((*r->speedArray)[1], 1.8181819, 1e-6);
    EXPECT_EQ((*r->speedArray)[1], static_cast<float>((*r->speedArray)[1]));
    EXPECT_NEAR((*r->speedArray)[1], 10 * 0.1818181872367859, 1e-6);
    // 1000 / 1.8181818723678589 = 549.99998, truncated.
    EXPECT_EQ(at(*r, 1).pace, 549);
    EXPECT_FALSE(at(*r, 0).pace);
    EXPECT_EQ(mapPoints.size(), 2u);
}

TEST_F(RecordStatisticsTest, TimeStepsUnderASecondCountAsOne) {
    struct Case {
        double dt;
    } cases[] = {{1}, {0}, {0.4}, {-5}};
    for (const auto& c : cases) {
        auto r = run(Json::array({equatorDic(0, 100), equatorDic(floatLonAtLeast(10), 100 + c.dt)}));
        EXPECT_NEAR((*r->speedArray)[1], 1.8181819, 1e-6) << c.dt;
        EXPECT_EQ(at(*r, 1).pace, 549) << c.dt;
    }
    // Two seconds halve the step speed.
    auto r = run(Json::array({equatorDic(0, 100), equatorDic(floatLonAtLeast(10), 102)}));
    EXPECT_NEAR((*r->speedArray)[1], 5 * 0.1818181872367859, 1e-6);
    EXPECT_EQ(at(*r, 1).pace, 1099);
}

TEST_F(RecordStatisticsTest, SmoothedSpeedAndPaceOverSeveralPoints) {
    // 10 m a second for five seconds, then standing still.
    Json list = Json::array();
    for (int i = 0; i <= 5; ++i) list.push_back(equatorDic(lonFor(10.0 * i), 100 + i));
    for (int i = 6; i <= 40; ++i) list.push_back(equatorDic(lonFor(50), 100 + i));
    auto r = run(list);
    ASSERT_EQ(r->speedArray->size(), 41u);
    double v = 0;
    for (int i = 1; i <= 40; ++i) {
        const double d = i <= 5 ? 10 : 0;
        v = v * 0.8181818127632141 + d * 0.1818181872367859;
        EXPECT_NEAR((*r->speedArray)[i], v, 1e-5) << i;
        EXPECT_TRUE(isSingle((*r->speedArray)[i])) << i;
        const double pace = v > 0.1 ? std::trunc(1000 / v) : 0;
        EXPECT_NEAR(*at(*r, i).pace, pace, 1) << i;
    }
    // Standing still long enough brings the speed to 0.1 m/s or less: no pace.
    EXPECT_LE((*r->speedArray)[40], 0.1);
    EXPECT_EQ(at(*r, 40).pace, 0);
    EXPECT_GT(*at(*r, 5).pace, 0);
}

TEST_F(RecordStatisticsTest, NoAltitudeAfterTheFirstPoint) {
    struct Case {
        std::optional<double> first;
        double extreme;
    } cases[] = {{std::nullopt, 0}, {42.5, 42.5}};
    for (const auto& c : cases) {
        auto r = run(Json::array({equatorDic(0, 0, c.first), equatorDic(lonFor(30), 10), equatorDic(lonFor(60), 20)}));
        EXPECT_FALSE(r->isAltitude);
        EXPECT_EQ(r->altitudeMin, c.extreme);
        EXPECT_EQ(r->altitudeMax, c.extreme);
        EXPECT_EQ(r->altitudeMinIndex, 0);
        EXPECT_EQ(r->altitudeMaxIndex, 0);
        EXPECT_EQ(ZVRecordStatistics::altitudeRegionText(*r), "0.0");
        EXPECT_EQ(r->maxSlope, 0);
        EXPECT_EQ(r->riseDistance, 0);
        EXPECT_EQ(r->riseHeight, 0);
    }
}

TEST_F(RecordStatisticsTest, AltitudeExtremesAndTheirPoints) {
    // Point 0 without altitude: the minimum stays 0 at index 0.
    auto r = run(Json::array({equatorDic(0, 0), equatorDic(lonFor(20), 5, 12), equatorDic(lonFor(40), 10, 30),
                              equatorDic(lonFor(60), 15, 30), equatorDic(lonFor(80), 20, 18)}));
    EXPECT_TRUE(r->isAltitude);
    EXPECT_EQ(r->altitudeMin, 0);
    EXPECT_EQ(r->altitudeMinIndex, 0);
    EXPECT_EQ(r->altitudeMax, 30);
    EXPECT_EQ(r->altitudeMaxIndex, 2);  // the tie at point 3 keeps the earlier point
    EXPECT_EQ(ZVRecordStatistics::altitudeRegionText(*r), "30.0");

    r = run(Json::array({equatorDic(0, 0, 50), equatorDic(lonFor(20), 5, 40), equatorDic(lonFor(40), 10, 40),
                         equatorDic(lonFor(60), 15, 62.25)}));
    EXPECT_EQ(r->altitudeMin, 40);
    EXPECT_EQ(r->altitudeMinIndex, 1);
    EXPECT_EQ(r->altitudeMax, 62.25);
    EXPECT_EQ(r->altitudeMaxIndex, 3);
    EXPECT_EQ(ZVRecordStatistics::altitudeRegionText(*r), "22.2");
}

TEST_F(RecordStatisticsTest, DescentRaisesTheSlopeOnly) {
    // 10 m down over 20 m.
    auto r = run(Json::array({equatorDic(0, 0, 100), equatorDic(lonFor(20), 10, 90)}));
    EXPECT_NEAR(*r->maxSlope, 26.565, 0.01);
    EXPECT_EQ(r->riseHeight, 0);
    EXPECT_EQ(r->riseDistance, 0);
    // The same slope upwards is a climb.
    r = run(Json::array({equatorDic(0, 0, 90), equatorDic(lonFor(20), 10, 100)}));
    EXPECT_NEAR(*r->maxSlope, 26.565, 0.01);
    EXPECT_NEAR(*r->riseHeight, 10, 1e-6);
    EXPECT_NEAR(*r->riseDistance, 20, 1e-3);
}

TEST_F(RecordStatisticsTest, SlopeIntervalAndShortStretches) {
    // Points 0..3 within 9 m (standing still), then on to 62 m at point 6.
    const double xs[] = {0, 3, 6, 9, 30, 46, 62, 78, 94, 110};
    const double alts[] = {100, 101, 102, 103, 104, 105, 112, 113, 114, 115};
    Json list = Json::array();
    for (int i = 0; i < 10; ++i) list.push_back(equatorDic(lonFor(xs[i]), i * 5, alts[i]));
    auto r = run(list, 100000, 3);
    // Tests at points 3 (from 0: 9 m, too short), 6 (from 0 again) and 9 (from 6).
    const double slope06 = std::atan(12 / 62.0) * 180 / M_PI;
    const double slope69 = std::atan(3 / 48.0) * 180 / M_PI;
    EXPECT_NEAR(*r->maxSlope, std::max(slope06, slope69), 0.01);
    EXPECT_NEAR(*r->riseHeight, 12 + 3, 1e-4);
    EXPECT_NEAR(*r->riseDistance, 62 + 48, 0.01);
    EXPECT_TRUE(isSingle(*r->riseDistance) && isSingle(*r->riseHeight) && isSingle(*r->maxSlope));

    // Every point: from 0 to 3 is short, so 0 -> 4 is the first measured.
    r = run(list, 100000, 1);
    EXPECT_NEAR(*r->riseHeight, 15, 1e-4);
    EXPECT_NEAR(*r->maxSlope, std::atan(7 / 16.0) * 180 / M_PI, 0.01);  // 5 -> 6

    // An interval as long as the track tests nothing.
    for (int interval : {10, 11, 500}) {
        r = run(list, 100000, interval);
        EXPECT_EQ(r->maxSlope, 0) << interval;
        EXPECT_EQ(r->riseHeight, 0) << interval;
        EXPECT_EQ(r->riseDistance, 0) << interval;
    }
}

TEST_F(RecordStatisticsTest, ASlopeIsMeasuredStraightFromItsStart) {
    // Out to 10 m, back to 2 m, on to 14 m and 30 m: 46 m along the way, but
    // only the last point lies 15 m or more from the start.
    const double xs[] = {0, 10, 2, 14, 30};
    const double alts[] = {100, 150, 90, 120, 106};
    Json list = Json::array();
    for (int i = 0; i < 5; ++i) list.push_back(equatorDic(lonFor(xs[i]), i * 5, alts[i]));
    auto r = run(list);
    EXPECT_NEAR(*r->maxSlope, std::atan(6 / 30.0) * 180 / M_PI, 0.01);
    EXPECT_NEAR(*r->riseHeight, 6, 1e-4);
    EXPECT_NEAR(*r->riseDistance, 30, 0.01);
    EXPECT_EQ(r->altitudeMinIndex, 2);
    EXPECT_EQ(r->altitudeMaxIndex, 1);
}

TEST_F(RecordStatisticsTest, ClimbValuesAreCutToTheRecordDistance) {
    // 40 m up over 20 m of ground, in a record said to be 30 m long.
    auto r = run(Json::array({equatorDic(0, 0, 0), equatorDic(lonFor(20), 10, 40)}), 30);
    EXPECT_EQ(r->riseHeight, 30);
    EXPECT_NEAR(*r->riseDistance, 20, 1e-3);
    r = run(Json::array({equatorDic(0, 0, 0), equatorDic(lonFor(20), 10, 40)}), 15);
    EXPECT_EQ(r->riseHeight, 15);
    EXPECT_EQ(r->riseDistance, 15);
}

TEST_F(RecordStatisticsTest, MissingValuesReadAsZero) {
    // No time, no position, an intro that is not JSON.
    Json list = Json::array({Json::object(), Json({{"intro", "not json"}}), Json({{"b", 900}})});
    auto r = run(list);
    ASSERT_EQ(r->speedArray->size(), 3u);
    EXPECT_FALSE(r->isAltitude);
    EXPECT_EQ((*r->speedArray)[1], 0);
    EXPECT_EQ(at(*r, 1).pace, 0);
    // Only micro-degrees: the pass (degrees) sees no movement, the map point does.
    EXPECT_EQ((*r->speedArray)[2], 0);
    EXPECT_DOUBLE_EQ(*mapPoints[2]->longitude, 0.0009);
    // Not a list: empty lists.
    auto e = recordOf(1000, 0, 0);
    EXPECT_TRUE(ZVRecordStatistics::customPathArrayWithArray(*e, Json("[]")).empty());
    EXPECT_TRUE(e->runPointArray->empty());
}

TEST_F(RecordStatisticsTest, StoredPointsGiveTheSameLists) {
    auto pts = straightTrack(30, 100, 4, 1'700'000'000, [](size_t i) { return 20.0 + static_cast<double>(i % 7); });
    const Json detail = detailOf(pts);
    ZvRunPointList stored;
    for (const auto& d : detail) {
        auto p = std::make_shared<ZvRunPoint>();
        p->initWithDic(d);
        p->altitude = platform::parseJson(d["intro"].get<std::string>())["altitude"].get<double>();
        stored.push_back(p);
    }
    auto a = recordOf(5000, 1'700'000'000, 120);
    auto b = recordOf(5000, 1'700'000'000, 120);
    auto mapA = ZVRecordStatistics::customPathArrayWithArray(*a, detail);
    auto mapB = ZVRecordStatistics::customPathArrayWithArrayNew(*b, stored);
    ZVRecordStatistics::customMapView(*a, 1);
    ZVRecordStatistics::customMapView(*b, 1);
    ASSERT_EQ(mapA.size(), mapB.size());
    EXPECT_EQ(*a->speedArray, *b->speedArray);
    EXPECT_EQ(a->altitudeMax, b->altitudeMax);
    EXPECT_EQ(a->altitudeMaxIndex, b->altitudeMaxIndex);
    EXPECT_EQ(a->riseHeight, b->riseHeight);
    EXPECT_EQ(*mapA.back()->longitude, *mapB.back()->longitude);
    // A second hand-over rebuilds the lists from scratch.
    ZVRecordStatistics::customPathArrayWithArray(*a, detailOf({pts[0], pts[1]}));
    ZVRecordStatistics::customMapView(*a, 1);
    EXPECT_EQ(a->runPointArray->size(), 2u);
    EXPECT_EQ(a->speedArray->size(), 2u);
}

// A stored point is taken exactly as its upload form would give it, also at
// the form's edges: missing and non-finite values, fractions of a second,
// altitudes that need more than 16 digits, whole numbers as integers.
TEST_F(RecordStatisticsTest, StoredPointIsTakenAsItsUploadForm) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::optional<double> lat, lon, alt, time, accuracy, id, record;
    } cases[] = {
        {"ordinary", 30.2812345678, 120.1598765432, 12.5, 1'700'000'000.75, 5, 17, -2},
        {"nothing given", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"altitude beyond 16 digits", -33.9, 151.2, 0.1 + 0.2, 1.5, 4.25, 3, 9},
        {"negative and whole", -0.000001, -179.9999995, -12.0, -7.0, 0, 0, 1e17},
        {"not finite", nan, INFINITY, nan, nan, INFINITY, nan, -INFINITY},
    };
    auto same = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZvRunPoint p;
        p.latitude = c.lat;
        p.longitude = c.lon;
        p.altitude = c.alt;
        p.time = c.time;
        p.horizontalAccuracy = c.accuracy;
        p.locationId = c.id;
        p.recordId = c.record;
        const auto viaForm = ZVPathPointModel::initWithDic(p.jsonDic());
        const auto typed = ZVRecordStatistics::pathPointOf(p);
        EXPECT_TRUE(same(typed->latitude, viaForm->latitude));
        EXPECT_TRUE(same(typed->longitude, viaForm->longitude));
        EXPECT_TRUE(same(typed->gLatitude, viaForm->gLatitude));
        EXPECT_TRUE(same(typed->gLongitude, viaForm->gLongitude));
        EXPECT_TRUE(same(typed->time, viaForm->time));
        EXPECT_TRUE(same(typed->gpsAccuracy, viaForm->gpsAccuracy));
        EXPECT_TRUE(same(typed->pointId, viaForm->pointId));
        EXPECT_TRUE(same(typed->runId, viaForm->runId));
        EXPECT_TRUE(same(typed->introAltitude(), viaForm->introAltitude()));
        ASSERT_TRUE(typed->intro && viaForm->intro);
        EXPECT_EQ(typed->intro->is_object(), viaForm->intro->is_object());
    }
}

TEST_F(RecordStatisticsTest, SlopeIntervalFromTheOnlineConfiguration) {
    struct Case {
        Json value;
        int interval;
    } cases[] = {{Json(), 1}, {3, 3}, {"4", 4}, {0, 1}, {-2, 1}, {2.7, 2}, {"x", 1}};
    for (const auto& c : cases) {
        Json online = {{"other", 1}};
        if (!c.value.is_null()) online[ZVRecordStatistics::kSlopePointIntervalKey] = c.value;
        platform::UserDefaults::standard().setDictionary("um_online_dic", online);
        EXPECT_EQ(ZVRecordStatistics::slopePointInterval(), c.interval) << c.value.dump();
    }
    platform::UserDefaults::standard().remove("um_online_dic");
    EXPECT_EQ(ZVRecordStatistics::slopePointInterval(), 1);
}

}  // namespace
