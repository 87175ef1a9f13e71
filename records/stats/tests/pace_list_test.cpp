#include <gtest/gtest.h>

#include <cmath>

#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "records/stats/tests/record_track_fixture.h"
#include "records/stats/zv_pace_list.h"
#include "records/stats/zv_record_statistics.h"

namespace {

using namespace recordfixture;

constexpr double kPaceStart = 1'700'000'000;

struct Km {
    double distance, costTime, pace;
};

class PaceListTest : public ::testing::Test {
protected:
    std::shared_ptr<ZVRunModel> listOf(double distance, const std::vector<TrackPoint>& track) {
        auto r = recordOf(distance, kPaceStart, 3600);
        ZVRecordStatistics::customPathArrayWithArray(*r, detailOf(track));
        ZVRecordStatistics::customMapView(*r, 1);
        ZVPaceList::paceList(*r);
        return r;
    }
    static std::vector<Km> entries(const ZVRunModel& r) {
        std::vector<Km> out;
        for (const auto& e : *r.milePaceArray) out.push_back({*e->distance, *e->costTime, *e->pace});
        return out;
    }
    static std::optional<double> mileAt(const ZVRunModel& r, size_t i) { return (*r.runPointArray)[i]->mile; }
    // The first point of a straight track whose running distance reaches `metres`.
    static size_t firstReaching(double metres, std::int64_t microStep = 100) {
        return static_cast<size_t>(std::ceil(metres / stepMetres(microStep) - 1e-9));
    }
};

TEST_F(PaceListTest, Record950HasOnlyTheTail) {
    // 85 steps of 11.13 m (946 m), 4 s a step, the first fix 3 s after the start.
    auto r = listOf(950, straightTrack(85, 100, 4, kPaceStart + 3));
    auto e = entries(*r);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].distance, 0);
    EXPECT_EQ(e[0].costTime, 0);
    EXPECT_EQ(e[0].pace, 0);
    EXPECT_EQ(e[1].distance, 950);
    EXPECT_EQ(e[1].costTime, 3 + 85 * 4);
    EXPECT_EQ(e[1].pace, std::trunc(1000.0 * (85 * 4) / 950));  // 357
    EXPECT_TRUE(r->isAddPace);
    EXPECT_EQ(mileAt(*r, 0), 1);
    EXPECT_FALSE(mileAt(*r, 1));
    EXPECT_FALSE(mileAt(*r, 85));
}

TEST_F(PaceListTest, Record1050HasNoTail) {
    auto r = listOf(1050, straightTrack(95, 100, 4, kPaceStart + 3));
    auto e = entries(*r);
    ASSERT_EQ(e.size(), 2u);
    const size_t k = firstReaching(1000);
    EXPECT_EQ(k, 90u);
    EXPECT_EQ(e[1].distance, 1000);
    EXPECT_EQ(e[1].costTime, 3 + 4.0 * k);
    // The first kilometre's pace counts from the record's start, not the first fix.
    EXPECT_EQ(e[1].pace, 3 + 4.0 * k);
    EXPECT_FALSE(r->isAddPace);
    EXPECT_EQ(mileAt(*r, k - 1), 1);
    EXPECT_EQ(mileAt(*r, k), 2);
}

TEST_F(PaceListTest, RecordsOfWholeKilometresListEveryKilometre) {
    struct Case {
        double distance;
        size_t steps;  // track length in steps of 11.13 m
    } cases[] = {
        {1000, 90},   // 1001.9 m: the track passes the record's distance
        {2000, 180},  // 2003.8 m
        {5000, 450},  // 5009.4 m: the fifth mark is crossed beyond 5000 m
        {5000, 431},  // 4797.8 m: the track stops short of the fifth mark
        {5000, 449},  // 4998.2 m: short by less than the metre the correction leaves out
        {3000, 400},  // a long track
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " m over " << c.steps << " steps");
        auto r = listOf(c.distance, straightTrack(c.steps, 100, 4, kPaceStart));
        auto e = entries(*r);
        const auto whole = static_cast<size_t>(c.distance / 1000);
        ASSERT_EQ(e.size(), whole + 1);
        EXPECT_FALSE(r->isAddPace);
        double prev = 0;
        for (size_t j = 1; j <= whole; ++j) {
            EXPECT_EQ(e[j].distance, 1000.0 * j);
            EXPECT_GT(e[j].costTime, prev);
            EXPECT_EQ(e[j].pace, e[j].costTime - prev);
            prev = e[j].costTime;
        }
        EXPECT_LE(e[whole].costTime, 4.0 * c.steps);
    }
    // The track that stops short ends the last kilometre at its last point,
    // which then carries that kilometre's number.
    auto r = listOf(5000, straightTrack(431, 100, 4, kPaceStart));
    EXPECT_EQ(entries(*r)[5].costTime, 431 * 4);
    EXPECT_EQ(mileAt(*r, 431), 5);
}

TEST_F(PaceListTest, UntrackedDistanceIsSpreadOverTheKilometres) {
    // A 5300 m record whose stored track measures 5100 m: 458 steps of
    // 11.13 m and a last one of 1.56 m.
    auto track = straightTrack(458, 100, 4, kPaceStart);
    TrackPoint last = track.back();
    last.microLon += 14;
    last.time += 1;
    track.push_back(last);
    auto r = listOf(5300, track);
    double P = 0;
    for (size_t k = 1; k < r->runPointArray->size(); ++k)
        P += ZVPaceList::distance(*(*r->runPointArray)[k - 1], *(*r->runPointArray)[k]);
    EXPECT_NEAR(P, 5100, 0.1);
    const double C = (5300 - P - 1) / 5.3;
    EXPECT_NEAR(C, 37.55, 0.02);
    auto e = entries(*r);
    ASSERT_EQ(e.size(), 1 + 5 + 1u);
    for (size_t j = 1; j <= 5; ++j) {
        // Kilometre j ends where the running distance reaches j*1000 - C*j
        // (962.45 m for the first), 3 to 17 points before j*1000 m.
        const size_t k = firstReaching(1000.0 * j - C * static_cast<double>(j));
        EXPECT_LT(k, firstReaching(1000.0 * j));
        EXPECT_EQ(e[j].costTime, 4.0 * k) << j;
    }
    EXPECT_EQ(firstReaching(962.45), 87u);
    EXPECT_TRUE(r->isAddPace);
    EXPECT_EQ(e[6].distance, 5300);
    EXPECT_EQ(e[6].costTime, 458 * 4 + 1);
    const double tailTime = (458 * 4 + 1) - e[5].costTime;
    EXPECT_EQ(e[6].pace, std::trunc(1000 / (300 / tailTime)));
}

TEST_F(PaceListTest, KilometreNumbersOfThePoints) {
    auto r = listOf(3500, straightTrack(320, 100, 4, kPaceStart));
    const size_t k1 = firstReaching(1000), k2 = firstReaching(2000), k3 = firstReaching(3000);
    EXPECT_EQ(mileAt(*r, 0), 1);
    EXPECT_EQ(mileAt(*r, k1 - 1), 1);
    EXPECT_EQ(mileAt(*r, k1), 2);
    EXPECT_EQ(mileAt(*r, k2 - 1), 2);
    // The point that ends kilometre 2 already carries 3, as does the third kilometre.
    EXPECT_EQ(mileAt(*r, k2), 3);
    EXPECT_EQ(mileAt(*r, k2 + 20), 3);
    EXPECT_EQ(mileAt(*r, k3), 4);
    EXPECT_EQ(entries(*r)[2].costTime, 4.0 * k2);
}

TEST_F(PaceListTest, TrackBeyondTheRecordDistanceHoldsItsKilometre) {
    // A 3100 m record; the track jumps from 1.0 km to 3.2 km, past the
    // record's distance, where kilometre 2 is due: it is not entered, the
    // counter stays, and the later points keep its number.
    auto track = straightTrack(90, 100, 4, kPaceStart);
    for (int i = 1; i <= 30; ++i) {
        TrackPoint p = track.back();
        p.microLon += i == 1 ? 19800 : 100;
        p.time += 4;
        track.push_back(p);
    }
    auto r = listOf(3100, track);
    auto e = entries(*r);
    ASSERT_EQ(e.size(), 3u);  // leading, kilometre 1, tail
    EXPECT_EQ(e[1].distance, 1000);
    EXPECT_TRUE(r->isAddPace);
    EXPECT_EQ(e[2].distance, 3100);
    EXPECT_EQ(e[2].costTime, 120 * 4);
    EXPECT_EQ(mileAt(*r, 91), 2);
    EXPECT_EQ(mileAt(*r, 120), 2);
}

TEST_F(PaceListTest, ZeroTimesGiveZeroPacesAndNoTrap) {
    // The tail's fixes all carry the integer time of the point that ended
    // kilometre 1: no time over the partial kilometre.
    auto track = straightTrack(140, 100, 4, kPaceStart);
    const size_t k1 = firstReaching(1000);
    for (size_t i = k1 + 1; i < track.size(); ++i) track[i].time = track[k1].time + 0.5;
    auto r = listOf(1500, track);
    auto e = entries(*r);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].pace, 0);
    EXPECT_EQ(e[2].costTime, 4.0 * k1);
    EXPECT_TRUE(r->isAddPace);

    // No times at all: every figure is 0.
    for (auto& p : track) p.time = 0;
    auto z = recordOf(1500, 0, 0);
    Json detail = detailOf(track);
    for (auto& d : detail) d.erase("time");
    ZVRecordStatistics::customPathArrayWithArray(*z, detail);
    ZVRecordStatistics::customMapView(*z, 1);
    ZVPaceList::paceList(*z);
    for (const auto& km : entries(*z)) {
        EXPECT_EQ(km.costTime, 0);
        EXPECT_EQ(km.pace, 0);
    }
    EXPECT_EQ(z->milePaceArray->size(), 3u);
}

TEST_F(PaceListTest, ShortRecordsAndAnEmptyTrack) {
    struct Case {
        double distance;
        size_t entries;
        bool tail;
    } cases[] = {{0, 1, false}, {79, 1, false}, {80, 2, true}, {999.9, 2, true}, {1079, 2, false}};
    for (const auto& c : cases) {
        auto r = listOf(c.distance, straightTrack(100, 100, 2, kPaceStart));
        EXPECT_EQ(r->milePaceArray->size(), c.entries) << c.distance;
        EXPECT_EQ(r->isAddPace, c.tail) << c.distance;
    }
    auto r = recordOf(5000, kPaceStart, 60);
    ZVPaceList::paceList(*r);
    ASSERT_EQ(r->milePaceArray->size(), 1u);
    EXPECT_FALSE(r->isAddPace);
}

}  // namespace
