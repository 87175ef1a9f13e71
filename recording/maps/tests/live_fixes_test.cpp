// Tracks replayed as the device's GPS through each provider: which fixes are
// kept and posted, how they are drawn, and what pausing does.
#include "maps_test_support.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/location/datum.h"
#include "platform/maps/baidu_map.h"
#include "platform/runtime/user_defaults.h"

namespace zvtest {
namespace {

// A notification with a value of another type fails the test and is left out, so a later
// comparison of sizes with the kept fixes fails as well.
std::vector<Location> postedFixes(const platform::NotificationRecorder& rec) {
    std::vector<Location> out;
    for (const auto& n : rec.named(NTF_MGR_MAP_LOCATION_UPDATE)) {
        const Location* l = n.valueAs<Location>();
        EXPECT_NE(l, nullptr);
        if (l) out.push_back(*l);
    }
    return out;
}

// The parameter is the provider code, so each parameterised test runs once for every map kit
// listed at the instantiation below.
class LiveFixesTest : public MapsTest, public ::testing::WithParamInterface<int> {
protected:
    std::unique_ptr<pl::TrackReplay> replay(pl::ReplayOptions options) {
        std::string error;
        auto r = pl::TrackReplay::fromFile(pl::sampleTrackPath("run-5k.gpx"), options, &error);
        EXPECT_TRUE(r) << error;
        return r;
    }
};

// Every kept fix was posted once, in order, and would pass the filter
// against the fixes kept before it; each drawn piece has the speed colour.
void expectConsistent(MapManager& m, const std::vector<Location>& posted) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
    const auto& kept = m.locArr();
    ASSERT_EQ(posted.size(), kept.size());
    const auto defaults = ZVUMConfig::instanceByDic(nullptr);
    std::vector<Location> prefix;
    // The prefix grows by one fix per round, so fix i is judged against fixes 0 to i-1, the same
    // history it met when it arrived. Judging against the full list would compare it with its own
    // future.
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(posted[i], kept[i]) << i;
        ASSERT_EQ(LocationFilter::judge(kept[i], prefix, *defaults), LocationFilter::Verdict::Accepted) << i;
        prefix.push_back(kept[i]);
    }
    const auto lines = trackLines(m);
    // AMap shows one growing line in a single colour, so its points must match the kept fixes one
    // to one. The other two providers draw a separate two-point piece for each pair of neighbours.
    if (m.locationSdk() == kLocationSdkAMap) {
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].points.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(lines[0].points[i], kept[i].coordinate);
        EXPECT_TRUE(sameColor(lines[0].color, MaMapManager::pathColor()));
        return;
    }
    // Five kept fixes give four pieces, piece i running from fix i to fix i+1. Shared end points
    // leave no break in the track.
    ASSERT_EQ(lines.size(), kept.size() - 1);
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        ASSERT_EQ(lines[i].points.size(), 2u);
        ASSERT_EQ(lines[i].points[0], kept[i].coordinate) << i;
        ASSERT_EQ(lines[i].points[1], kept[i + 1].coordinate) << i;
        ASSERT_TRUE(sameColor(lines[i].color, speedColour(MSUtil::getSpeedByLoc(kept[i], kept[i + 1])))) << i;
    }
}

TEST_P(LiveFixesTest, NoisyTrackWithOutliersAndGapsKeepsOnlyGoodFixes) {
    auto m = provider(GetParam(), MapManager::kUseRecording);
    // The recorder exists before location is enabled; made later, it would miss the start
    // notification counted below.
    platform::NotificationRecorder rec({NTF_MGR_MAP_LOCATION_UPDATE, NTF_MGR_MAP_START_LOCATE, NTF_MGR_MAP_END_LOCATE});
    m->enableLocation();
    runUntilIdle();
    EXPECT_EQ(rec.count(NTF_MGR_MAP_START_LOCATE), 1u);

    pl::ReplayOptions o;
    // Gaps are spans in seconds from the start of the track, and the fixed seed makes the noise
    // the same on every run.
    o.noiseMetres = 3;
    o.gaps = {{600, 660}, {900, 930}};
    o.seed = 7;
    auto r = replay(o);
    r->start();
    // The extra five seconds let the last fix come due before the replay is checked for its end.
    advance(r->track().duration() + 5);
    ASSERT_TRUE(r->isFinished());

    const auto posted = postedFixes(rec);
    expectConsistent(*m, posted);
    const auto& kept = m->locArr();
    // The 15 m step thins a 1 Hz run to a fraction.
    EXPECT_GT(kept.size(), 200u);
    EXPECT_LT(kept.size(), r->delivered() / 3);
    // Each kept fix lies near the recorded fix of its second (in the
    // provider's datum), and none is one of the track's outliers: fixes
    // thrown far off their neighbours with a poor accuracy.
    const auto& file = r->track().fixes;
    std::vector<bool> outlier(file.size(), false);
    size_t outliers = 0;
    // A fix must be far from both neighbours to count as an outlier, so the good fix beside a
    // stray one is not flagged. The first and last fixes lack a neighbour and are passed over.
    for (size_t i = 1; i + 1 < file.size(); ++i) {
        outlier[i] = file[i].horizontalAccuracy > 28 && file[i].distanceFrom(file[i - 1]) > 50 &&
                     file[i].distanceFrom(file[i + 1]) > 50;
        outliers += outlier[i];
    }
    // Without outliers in the track, the check that none was kept would pass while proving
    // nothing.
    ASSERT_GE(outliers, 3u);
    // The index only moves forward, which works because the kept fixes are in order of time. The
    // small tolerance absorbs rounding in the timestamps.
    size_t j = 0;
    for (const auto& k : kept) {
        while (j < r->track().fixes.size() && r->dueTime(j) < k.timestamp - 1e-6) ++j;
        ASSERT_LT(j, r->track().fixes.size());
        ASSERT_FALSE(outlier[j]) << j;
        Coordinate truth = r->track().fixes[j].coordinate;
        // The track file is in WGS-84 while the kept fixes are in the provider's datum. Comparing
        // them unconverted would show the datum shift, over 100 m for Baidu, as an error. Google
        // needs no conversion.
        if (GetParam() == kLocationSdkBaidu) truth = pl::wgs84ToBd09(truth);
        if (GetParam() == kLocationSdkAMap) truth = pl::wgs84ToGcj02(truth);
        ASSERT_LT(pl::distanceBetween(k.coordinate, truth), 40) << k.timestamp - r->dueTime(0);
    }
    // No fix of a gap is kept.
    const double t0 = r->dueTime(0);
    for (const auto& k : kept) {
        // The ranges start a second after each gap begins and end a second before it closes, so
        // fixes right at an edge are not counted against the provider: the gap from 600 to 660 is
        // checked from 601 up to 659.
        const double s = k.timestamp - t0;
        EXPECT_FALSE((s >= 601 && s < 659) || (s >= 901 && s < 929)) << s;
    }
    EXPECT_EQ(m->shownMarker(MapManager::Marker::Start), kept.front().coordinate);

    m->disableLocation();
    EXPECT_EQ(rec.count(NTF_MGR_MAP_END_LOCATE), 1u);
    // The end marker belongs on the last kept fix, which need not be the last one delivered, since
    // the filter may have dropped that.
    EXPECT_EQ(m->shownMarker(MapManager::Marker::End), kept.back().coordinate);
}

TEST_P(LiveFixesTest, BetweenPauseAndResumeEveryFixIsDropped) {
    auto m = provider(GetParam(), MapManager::kUseRecording);
    platform::NotificationRecorder rec({NTF_MGR_MAP_LOCATION_UPDATE});
    m->enableLocation();
    runUntilIdle();
    auto r = replay({});
    r->start();
    advance(300);
    // The count doubles as the index of the first fix kept after the resume, which is used further
    // down.
    const size_t before = m->locArr().size();
    ASSERT_GT(before, 10u);
    const auto speed = m->currentSpeed();

    m->pause();
    m->drawEndPoint();
    advance(240);  // about 700 m run while paused
    EXPECT_EQ(m->locArr().size(), before);
    // The recorder has been listening since before the first fix, so its total equals the number
    // of kept fixes. An unchanged total means that nothing was posted during the pause.
    EXPECT_EQ(rec.count(NTF_MGR_MAP_LOCATION_UPDATE), before);
    EXPECT_EQ(m->currentSpeed(), speed);
    EXPECT_EQ(m->shownMarker(MapManager::Marker::End), m->locArr().back().coordinate);

    m->resume();
    m->removeEndPoint();
    EXPECT_FALSE(m->shownMarker(MapManager::Marker::End));
    advance(120);
    ASSERT_GT(m->locArr().size(), before);
    // The first piece after the resume joins the last fix before the pause.
    EXPECT_GT(m->locArr()[before].distanceFrom(m->locArr()[before - 1]), 400);
    // Run over the whole list, this also covers the piece across the pause: it must pass the
    // filter and carry its speed colour like any other.
    expectConsistent(*m, postedFixes(rec));
}

TEST_P(LiveFixesTest, FirstFixSetsAllSpeedsAndDrawsNothing) {
    auto m = provider(GetParam(), MapManager::kUseRecording);
    m->enableLocation();
    runUntilIdle();
    // After the time come horizontal accuracy, altitude, vertical accuracy, course and speed, so
    // 2.5 is the speed expected back.
    pl::LocationServices::shared().deliver(Location::make(22.5300, 113.9400, platform::now(), 5, 3, 4, 90, 2.5));
    runUntilIdle();
    ASSERT_EQ(m->locArr().size(), 1u);
    const double expected = GetParam() == kLocationSdkBaidu ? -1 : 2.5;  // Baidu fixes carry no speed
    EXPECT_EQ(m->currentSpeed(), expected);
    EXPECT_EQ(m->lowSpeed(), expected);
    EXPECT_EQ(m->highSpeed(), expected);
    // A line needs two fixes, so even AMap's single growing line does not exist yet.
    EXPECT_TRUE(trackLines(*m).empty());
    EXPECT_TRUE(m->shownMarker(MapManager::Marker::Start));
}

INSTANTIATE_TEST_SUITE_P(Providers, LiveFixesTest,
                         ::testing::Values(kLocationSdkGoogle, kLocationSdkBaidu, kLocationSdkAMap),
                         [](const auto& info) {
                             // The label becomes part of the test name, where the test library
                             // accepts no signs such as the minus of Google's code.
                             return std::string(info.param == -1 ? "Google" : info.param == 0 ? "Baidu" : "AMap");
                         });

TEST_F(MapsTest, BaiduKeepsBaiduCoordinatesAndColoursFiveMetresASecond) {
    auto m = provider(kLocationSdkBaidu, MapManager::kUseRecording);
    m->enableLocation();
    runUntilIdle();
    const Coordinate a{22.5300, 113.9400};
    // Each field gets its own value, so the checks below show which ones survive the Baidu
    // conversion: altitude and both accuracies do, while course and speed come back as -1.
    const Location raw = Location::make(a.latitude, a.longitude, platform::now(), 6, 12, 9, 45, 3);
    pl::LocationServices::shared().deliver(raw);
    runUntilIdle();
    ASSERT_EQ(m->locArr().size(), 1u);
    const Location& kept = m->locArr()[0];
    // The expected position is made with the kit's own conversion, so the comparison can be exact
    // instead of within a tolerance.
    const auto bd = pm::decodeBaiduCoordinate(pm::baiduConvertFrom(a, pm::BaiduCoordType::Gps));
    EXPECT_EQ(kept.coordinate, *bd);
    EXPECT_GT(pl::distanceBetween(kept.coordinate, a), 100);  // BD-09 lies hundreds of metres off
    EXPECT_EQ(kept.altitude, 12);
    EXPECT_EQ(kept.horizontalAccuracy, 6);
    EXPECT_EQ(kept.verticalAccuracy, 9);
    EXPECT_EQ(kept.course, -1);
    EXPECT_EQ(kept.speed, -1);

    // A kept fix 20 m on after 4 s: 5 m/s, entry 16 of the colour table.
    advance(4);
    // Twenty metres north clears the 15 m step, so the fix is kept. The speed is measured between
    // converted positions and may differ slightly from 5, which is why the table index is compared
    // and not the speed.
    const Coordinate b = pl::destination(a, 0, 20);
    pl::LocationServices::shared().deliver(Location::make(b.latitude, b.longitude, platform::now(), 5));
    runUntilIdle();
    ASSERT_EQ(m->locArr().size(), 2u);
    const auto lines = trackLines(*m);
    ASSERT_EQ(lines.size(), 1u);
    const double v = MSUtil::getSpeedByLoc(m->locArr()[0], m->locArr()[1]);
    EXPECT_EQ(MSUtil::pathColorIndex(v), 16);
    EXPECT_TRUE(sameColor(lines[0].color, MSUtil::generatePathColors()[16]));
}

TEST_F(MapsTest, GoogleMovesItsCameraToEveryFixEvenDroppedOnes) {
    auto m = provider(kLocationSdkGoogle, MapManager::kUseRecording);
    // The camera and the location flag belong to Google's own map view, which the common interface
    // does not offer.
    auto* g = dynamic_cast<GoogleMapManager*>(m.get());
    m->enableLocation();
    runUntilIdle();
    const Coordinate a{47.3769, 8.5417};
    pl::LocationServices::shared().deliver(Location::make(a.latitude, a.longitude, platform::now(), 5));
    runUntilIdle();
    // At 50 m the fix is well past the 15 m step, so its accuracy of 150 is what gets it dropped.
    // The camera still follows it.
    const Coordinate poor = pl::destination(a, 90, 50);
    advance(5);
    pl::LocationServices::shared().deliver(Location::make(poor.latitude, poor.longitude, platform::now(), 150));
    runUntilIdle();
    EXPECT_EQ(m->locArr().size(), 1u);
    EXPECT_EQ(g->mapView()->camera().target, poor);
    m->pause();
    // The accuracy is good again here, so this drop comes from the pause.
    const Coordinate paused = pl::destination(a, 90, 100);
    advance(5);
    pl::LocationServices::shared().deliver(Location::make(paused.latitude, paused.longitude, platform::now(), 5));
    runUntilIdle();
    EXPECT_EQ(m->locArr().size(), 1u);
    EXPECT_EQ(g->mapView()->camera().target, paused);
    EXPECT_FALSE(g->mapView()->myLocationEnabled());
}

TEST_F(MapsTest, AMapUsesItsOwnUserLocationAndReportsDenial) {
    auto m = provider(kLocationSdkAMap, MapManager::kUseRecording);
    auto* a = dynamic_cast<MaMapManager*>(m.get());
    platform::NotificationRecorder rec({NTF_MGR_MAP_LOCATION_UPDATE, NTF_MGR_MAP_LOCATE_FAIL});
    m->enableLocation();
    runUntilIdle();
    const Coordinate c{30.2500, 120.1500};
    for (int i = 0; i < 10; ++i) {
        // Each fix lies 20 m north of the one before and comes 5 s later, a steady 4 m/s that
        // clears the 15 m step, so all ten are kept.
        const Coordinate p = pl::destination(c, 0, 20.0 * i);
        pl::LocationServices::shared().deliver(Location::make(p.latitude, p.longitude, platform::now(), 5));
        runUntilIdle();
        advance(5);
        // The line appears with the second fix, holding both points, and then grows by one point
        // per fix to ten.
        if (i == 0) {
            EXPECT_FALSE(a->pathLine());
        } else if (i == 1) {
            ASSERT_TRUE(a->pathLine());
            EXPECT_EQ(a->pathLine()->pointCount(), 2u);
        }
    }
    EXPECT_EQ(a->pathLine()->pointCount(), 10u);
    EXPECT_EQ(rec.count(NTF_MGR_MAP_LOCATION_UPDATE), 10u);
    // Kept in the map's own datum (GCJ-02 in China).
    EXPECT_EQ(m->locArr()[0].coordinate, pl::wgs84ToGcj02(c));
    // A heading-only update changes nothing.
    a->didUpdateUserLocation(
        *a->mapView(), pm::AMapUserLocation{Location::make(30.3, 120.2, platform::now() + 9), 90.0, false}, false);
    EXPECT_EQ(m->locArr().size(), 10u);

    // Two errors go in and one failure notification comes out: a position that is unknown for the
    // moment is not reported, a denial is.
    for (auto code : {pl::LocationErrorCode::LocationUnknown, pl::LocationErrorCode::Denied}) {
        a->didFailToLocateUserWithError(*a->mapView(), pl::LocationError{code, ""});
    }
    EXPECT_EQ(rec.count(NTF_MGR_MAP_LOCATE_FAIL), 1u);
}

TEST_F(MapsTest, ProviderForACodeAndForANewRecord) {
    struct Code {
        int code;
        int sdk;
    };
    for (const Code c : {Code{-1, -1}, Code{0, 0}, Code{1, 1}})
        EXPECT_EQ(MapManager::initWithMapType(c.code)->locationSdk(), c.sdk);
    // A code outside the three known ones yields null instead of a default provider.
    EXPECT_EQ(MapManager::initWithMapType(2), nullptr);

    struct Case {
        const char* name;
        const char* language;
        const char* choice;  // "" none
        Json online;
        int expected;
    };
    // The cases fix an order of precedence. English gives Google whatever else is set; after that
    // the online show_map_type beats the user's choice, which beats the online run_map_type_c, and
    // AMap is the default. An unknown online value such as "google" also ends at AMap.
    const Case cases[] = {
        {"international edition", "en", "bmk", Json{{"show_map_type", "bmk"}}, kLocationSdkGoogle},
        {"nothing chosen", "zh-Hans", "", Json(), kLocationSdkAMap},
        {"online bmk", "zh-Hans", "", Json{{"run_map_type_c", "bmk"}}, kLocationSdkBaidu},
        {"online other", "zh-Hans", "", Json{{"run_map_type_c", "google"}}, kLocationSdkAMap},
        {"user bmk over online", "zh-Hans", "bmk", Json{{"run_map_type_c", "ma"}}, kLocationSdkBaidu},
        {"user ma", "zh-Hans", "ma", Json(), kLocationSdkAMap},
        {"forced ma", "zh-Hans", "bmk", Json{{"show_map_type", "ma"}}, kLocationSdkAMap},
        {"forced bmk", "zh-Hans", "ma", Json{{"show_map_type", "bmk"}}, kLocationSdkBaidu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MSLocalizable::shared().setLanguage(c.language, false);
        auto& d = platform::UserDefaults::standard();
        // Both stored settings are cleared first, or a value from the case before would decide
        // this one.
        d.remove("local_run_map_type");
        d.remove("um_online_dic");
        // An empty choice or a Json that is not an object leaves its key unset, which tests
        // absence and not an empty value.
        if (*c.choice) d.setString("local_run_map_type", c.choice);
        if (c.online.is_object()) d.setDictionary("um_online_dic", c.online);
        EXPECT_EQ(MapManager::mapTypeForNewRecord(), c.expected);
    }
    MSLocalizable::shared().setLanguage("zh-Hans", false);
}

}  // namespace
}  // namespace zvtest
