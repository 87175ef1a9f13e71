// A stored track shown for review: milestones, markers, colours, camera, and
// the picture of the map.
#include "maps_test_support.h"

#include <filesystem>

#include "platform/graphics/image.h"
#include "platform/runtime/device.h"
#include "platform/testing/build_paths.h"
#include "recording/maps/zv_map_view.h"

namespace zvtest {
namespace {

// One fixed start in seconds since 1970, so that milestone times and costs can be checked against
// values computed from the same track.
constexpr double kT0 = 1'773'450'000;
const Coordinate kShenzhen{22.5100, 113.9370};

// The parameter is the location SDK value handed to provider(), so each TEST_P below runs once for
// every value in the list near the end.
class StoredTrackTest : public MapsTest, public ::testing::WithParamInterface<int> {};

// Draws straight tracks of chosen lengths and compares the milestones with ones counted here from
// the points. The lengths cover a single point, a track that ends at a kilometre without passing
// it, a short rest of 50 m that gets no milestone, and a rest of half a kilometre that gets a
// partial one.
TEST_P(StoredTrackTest, MilestonesOfExactLengths) {
    struct Case {
        double metres;
        size_t whole;  // kilometre milestones
        bool partial;  // a partial last one (and its distance)
        double partialMetres;
        double stretch;
    };
    const Case cases[] = {
        {0, 0, false, 0, 0},         // one point: R = 1
        {1000, 0, false, 0, -1e-9},  // exactly 1000 m to a tenth of a micrometre, never above
        {2050, 2, false, 0, 1e-6},
        {2500, 2, true, 501, 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        // Each case needs its own provider: a second draw on the same one rebuilds no milestones,
        // so the counts of the previous length would remain.
        auto m = provider(GetParam(), MapManager::kUseReview);
        const auto track = straightTrack(kShenzhen, c.metres, 10, kT0, 4, c.stretch);
        // Checks the input before the provider. A milestone needs a sum strictly above 1000 m, so
        // a rounding excess in the summed steps would create one and fail the case for the wrong
        // reason.
        if (c.metres == 1000) {
            double L = 0;
            for (size_t i = 1; i < track.size(); ++i) L += track[i].distanceFrom(track[i - 1]);
            ASSERT_LE(L, 1000.0);
        }
        auto points = storedPoints(track);
        m->drawLocations(points, true);
        const auto* ms = m->milestoneArr();
        ASSERT_NE(ms, nullptr);
        // For 2500 m this is 2 + 1 = 3; for 2050 m it is 2, because the rest is not marked as
        // partial.
        ASSERT_EQ(ms->size(), c.whole + (c.partial ? 1 : 0));
        EXPECT_EQ(m->hasAddMilestone(), c.partial);
        // Each milestone sits at the first point past its kilometre.
        std::vector<size_t> at;
        double run = 0;
        for (size_t i = 1; i < track.size(); ++i) {
            run += track[i].distanceFrom(track[i - 1]);
            // The limit is the next kilometre not yet found: 1000 m while the list is empty, 2000
            // m after one entry. One step adds at most one index, so neighbouring points must be
            // less than a kilometre apart.
            if (run > 1000.0 * (at.size() + 1)) at.push_back(i);
        }
        for (size_t k = 0; k < c.whole; ++k) {
            auto& mk = *(*ms)[k];
            EXPECT_EQ(mk.distance, 1000);
            EXPECT_EQ(*mk.totalDistance, 1000.0 * (k + 1));
            const Location& expected = track[at[k]];
            EXPECT_EQ(mk.latitude, expected.latitude());
            EXPECT_EQ(mk.longitude, expected.longitude());
            EXPECT_EQ(mk.time, expected.timestamp);
            // The cost of a milestone counts from the point of the milestone before it, and from
            // the start for the first, while the total always counts from the start.
            EXPECT_DOUBLE_EQ(mk.costTime, expected.timestamp - (k == 0 ? kT0 : track[at[k - 1]].timestamp));
            EXPECT_DOUBLE_EQ(*mk.totalCostTime, expected.timestamp - kT0);
            // Over 1000 m the pace in seconds per kilometre equals the cost in seconds. Dividing
            // by 1000 and multiplying back may change the last bits, hence the tolerance.
            EXPECT_NEAR(mk.getPace(), mk.costTime, 1e-6);
        }
        if (c.partial) { EXPECT_NEAR(ms->back()->distance, c.partialMetres, 1e-9); }
        // Points carry their kilometre number.
        EXPECT_EQ(points.front()->mile, 1);
        // The last point belongs to the kilometre after the last whole one: with 2050 m it carries
        // 2 + 1 = 3.
        if (c.whole > 0) { EXPECT_EQ(points.back()->mile, static_cast<std::int64_t>(c.whole) + 1); }

        m->drawMilestonePoints();
        const auto shown = m->shownMilestoneMarkers();
        // Only whole kilometres get a marker, labelled from 1. The 2500 m track has three
        // milestones but shows just "1" and "2".
        ASSERT_EQ(shown.size(), c.whole);
        for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k].second, std::to_string(k + 1));
        EXPECT_EQ(m->shownMarker(MapManager::Marker::Start), track.front().coordinate);
        // A track of one point gets a start marker and no end marker, so the two do not lie on top
        // of each other.
        if (track.size() > 1) {
            EXPECT_EQ(m->shownMarker(MapManager::Marker::End), track.back().coordinate);
        } else {
            EXPECT_FALSE(m->shownMarker(MapManager::Marker::End));
        }
    }
}

// The three kits show the same speeds in different shapes: a line for each pair of points, one
// line with a gradient span for each pair, or a line for each milestone. The switch therefore
// checks each shape by itself, and the end of the test draws again to see that nothing is added to
// the map.
TEST_P(StoredTrackTest, ColoursOfTheReviewedTrackAndASecondDrawAddsNothing) {
    auto m = provider(GetParam(), MapManager::kUseReview);
    // Speeding up from 2 to 8 m/s over 2.5 km; 25 m steps.
    std::vector<Location> track;
    double t = kT0, d = 0;
    Coordinate c = kShenzhen;
    for (int i = 0; i <= 100; ++i) {
        // Speed rises evenly with the index: 2 m/s at i = 0, 5 at i = 50 and 8 at i = 100.
        const double v = 2 + 6.0 * i / 100;
        track.push_back(Location::make(c.latitude, c.longitude, t, 5, 8, 6, 0, v));
        c = pl::destination(c, 0, 25);
        // The step to the next point is timed at the speed of the point it leaves, so the first
        // takes 25 / 2 = 12.5 s and later ones take less.
        t += 25 / v;
        d += 25;
    }
    m->drawLocations(track, true);
    const auto lines = trackLines(*m);
    const auto& kept = m->locArr();
    // No point may be dropped, since the checks below use the indices of track for the lines and
    // spans as well.
    ASSERT_EQ(kept.size(), track.size());
    // Pair i joins points i - 1 and i, so i starts at 1.
    auto pairSpeed = [&](size_t i) { return MSUtil::getSpeedByLoc(track[i - 1], track[i]); };
    switch (GetParam()) {
        case kLocationSdkBaidu: {
            ASSERT_EQ(lines.size(), track.size() - 1);
            // The colour of the third pair: the mean of P0's speed and the first three pair speeds.
            std::vector<double> recent{static_cast<float>(track[0].speed), pairSpeed(1), pairSpeed(2), pairSpeed(3)};
            EXPECT_TRUE(sameColor(lines[2].color, speedColour(MSUtil::getAvgSpeed(recent))));
            break;
        }
        case kLocationSdkGoogle: {
            ASSERT_EQ(lines.size(), 1u);
            ASSERT_EQ(lines[0].points.size(), track.size());
            ASSERT_EQ(lines[0].spans.size(), track.size() - 1);
            EXPECT_TRUE(sameColor(lines[0].spans[0].style.from, speedColour(track[0].speed)));
            EXPECT_TRUE(sameColor(lines[0].spans[0].style.to, speedColour(pairSpeed(1))));
            // Span 50 starts at point 50, where pair 50 ends, so it takes up the colour of that
            // pair. Span 0 has no pair before it and starts with the first point's own speed.
            EXPECT_TRUE(sameColor(lines[0].spans[50].style.from, speedColour(pairSpeed(50))));
            break;
        }
        case kLocationSdkAMap: {
            // One line per kilometre and the tail, neighbours sharing their boundary point.
            ASSERT_EQ(lines.size(), 3u);
            const auto& ms = *m->milestoneArr();
            // 100 steps of 25 m make 2.5 km: two whole kilometres and a partial rest, each closing
            // one line.
            ASSERT_EQ(ms.size(), 3u);
            EXPECT_EQ(lines[0].points.front(), track[0].coordinate);
            EXPECT_EQ(lines[0].points.back(), (Coordinate{ms[0]->latitude, ms[0]->longitude}));
            EXPECT_EQ(lines[1].points.front(), lines[0].points.back());
            EXPECT_EQ(lines[2].points.back(), track.back().coordinate);
            // The colour stands for the mean speed of the stretch, its metres divided by its
            // seconds.
            for (size_t k = 0; k < 3; ++k)
                EXPECT_TRUE(sameColor(lines[k].color, speedColour(ms[k]->distance / ms[k]->costTime))) << k;
            break;
        }
    }
    // Later passes append when keeping but draw and rebuild nothing.
    const auto milestones = *m->milestoneArr();
    m->drawLocations(track, true);
    EXPECT_EQ(trackLines(*m).size(), lines.size());
    // A second pass over 101 points adds a single one to the kept list, giving 102, and does not
    // append the whole track again.
    EXPECT_EQ(m->locArr().size(), track.size() + 1);
    EXPECT_EQ(m->milestoneArr()->size(), milestones.size());
    // The elements are pointers, so equality means the very same milestone object and not a new
    // one with equal values.
    EXPECT_EQ(m->milestoneArr()->front(), milestones.front());
}

TEST_P(StoredTrackTest, CameraFitsTheTrack) {
    auto m = provider(GetParam(), MapManager::kUseReview);
    const auto track = straightTrack(kShenzhen, 3000, 30, kT0, 3);
    m->fitCamera(storedPoints(track));
    // Each bound starts at the opposite extreme, so the first point replaces all four.
    double south = 90, north = -90, west = 180, east = -180;
    for (const auto& p : track) {
        south = std::min(south, p.latitude());
        north = std::max(north, p.latitude());
        west = std::min(west, p.longitude());
        east = std::max(east, p.longitude());
    }
    // The Google map is moved by a camera that fits bounds inside margins taken from the screen
    // size. It has no region to compare, so this branch returns before the region checks.
    if (GetParam() == kLocationSdkGoogle) {
        auto* g = dynamic_cast<GoogleMapManager*>(m.get());
        const auto screen = platform::Device::current().screenBounds.size;
        const auto expected = g->mapView()->cameraForBounds(
            pm::GoogleCoordinateBounds({south, west}, {north, east}),
            {0.1 * screen.height, 0.1 * screen.width, 0.2 * screen.height, 0.1 * screen.width});
        EXPECT_EQ(g->mapView()->camera(), expected);
        EXPECT_FALSE(g->mapView()->lastMoveAnimated());
        return;
    }
    // Both remaining kits build on AnnotationMapView. The cast to it gives the two branches one
    // type, and the raw pointer is good for as long as m lives.
    const pm::AnnotationMapView* view =
        GetParam() == kLocationSdkBaidu
            ? static_cast<pm::AnnotationMapView*>(dynamic_cast<BaiduMapManager*>(m.get())->mapView().get())
            : dynamic_cast<MaMapManager*>(m.get())->mapView().get();
    const auto& r = view->lastSetRegion();
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->center.latitude, (south + north) / 2 - 0.05 * (east - west) / 0.6, 1e-12);
    EXPECT_NEAR(r->center.longitude, (west + east) / 2, 1e-12);
    // The track fills 60 % of the height and 80 % of the width: an extent of 0.03 degrees of
    // latitude asks for a span of 0.05.
    EXPECT_NEAR(r->span.latitudeDelta, (north - south) / 0.6, 1e-12);
    EXPECT_NEAR(r->span.longitudeDelta, (east - west) / 0.8, 1e-12);
    // Every point is on the map.
    const auto shown = view->region();
    for (const auto& p : track) {
        EXPECT_LE(std::abs(p.longitude() - shown.center.longitude), shown.span.longitudeDelta / 2 + 1e-9);
    }
    // An empty list still sets a region, all zeros, in place of the one before. The type is
    // spelled out because fitCamera also takes stored points and a bare {} would not say which is
    // meant.
    m->fitCamera(std::vector<Location>{});
    EXPECT_EQ(view->lastSetRegion()->center, (Coordinate{0, 0}));
    EXPECT_EQ(view->lastSetRegion()->span, (pm::CoordinateSpan{0, 0}));
}

TEST_P(StoredTrackTest, MarkersAreDrawnOnce) {
    auto m = provider(GetParam(), MapManager::kUseReview);
    const Coordinate a{22.52, 113.94}, b{22.53, 113.95};
    m->drawLocPoint(a);
    // While a position marker stands, a second draw leaves it where it is. It has to be removed
    // before it can appear at another place, as the next lines do.
    m->drawLocPoint(b);
    EXPECT_EQ(m->shownMarker(MapManager::Marker::Position), a);
    m->removeLocPoint();
    m->drawLocPoint(b);
    EXPECT_EQ(m->shownMarker(MapManager::Marker::Position), b);
    m->drawOverlay();
    m->drawOverlay();
    EXPECT_TRUE(m->isOverlayDrawn());
}

INSTANTIATE_TEST_SUITE_P(Providers, StoredTrackTest,
                         ::testing::Values(kLocationSdkGoogle, kLocationSdkBaidu, kLocationSdkAMap),
                         [](const auto& info) {
                             // The names become part of the test names, so they must differ and
                             // hold only letters, digits or underscores.
                             return std::string(info.param == -1 ? "Google" : info.param == 0 ? "Baidu" : "AMap");
                         });

// The record screen's sequence on a real recorded run, and its picture.
TEST_F(MapsTest, ReviewedRunRendersAsAPicture) {
    std::string error;
    auto track = pl::readTrackFile(pl::sampleTrackPath("run-5k.gpx"), &error);
    ASSERT_TRUE(track) << error;
    // What a Baidu recording stored: the kept fixes, in Baidu coordinates.
    auto recorder = provider(kLocationSdkBaidu, MapManager::kUseRecording);
    // The fixes are fed in through a method of the Baidu manager, one at a time and in order as in
    // a live recording, and the manager's kept list becomes the stored track.
    auto* baidu = dynamic_cast<BaiduMapManager*>(recorder.get());
    for (const auto& f : track->fixes) baidu->didUpdateUserLocation(f);
    auto stored = storedPoints(recorder->locArr());
    ASSERT_GT(stored.size(), 200u);

    // Review uses a second provider, so the picture depends on the stored points alone and not on
    // what the recorder has drawn.
    auto m = provider(kLocationSdkBaidu, MapManager::kUseReview);
    m->drawLocations(stored, true);
    m->fitCamera(stored);
    m->drawMilestonePoints();
    m->drawOverlay();
    const auto& ms = *m->milestoneArr();
    // The kept track is longer than the clean 5 km route, not by much.
    EXPECT_GE(ms.size(), 5u);
    EXPECT_LE(ms.size(), 7u);
    // A partial last milestone is in the list but has no marker, so it is taken off the count.
    EXPECT_EQ(m->shownMilestoneMarkers().size(), ms.size() - (m->hasAddMilestone() ? 1 : 0));

    auto view = std::dynamic_pointer_cast<ZVMapView>(m->getMapView());
    ASSERT_TRUE(view);
    auto picture = view->snapshot(2);
    ASSERT_TRUE(picture);
    // At scale 2 these pixels stand for a view of 320 by 400 points.
    EXPECT_EQ(picture->pixelWidth(), 640);
    EXPECT_EQ(picture->pixelHeight(), 800);
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "recording_review_baidu.png";
    ASSERT_TRUE(picture->writePng(out));
    // Reading the file back shows that the written PNG can be decoded and kept its width.
    auto back = platform::gfx::Image::fromFile(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 640);
}

}  // namespace
}  // namespace zvtest
