// The sample tracks recorded through the whole road on the manual clock:
// GPS replay, map provider, fix filter, recorder, database.
#include <cmath>
#include <cstdio>

#include "foundation/lang/ms_localizable.h"
#include "platform/location/track_replay.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "recorder_test_support.h"
#include "recording/recorder/track_recording.h"
#include "recording/recorder/zv_recording_follower.h"

namespace rectest {
namespace {

using TrackRecordingTest = RecorderTest;

// An entry without the length gives 0, which the caller must reject before using it: a tolerance
// of 2% of 0 would be no tolerance at all.
double cleanRouteMetres(const std::string& track) {
    const auto text = platform::files::read(pl::sampleTrackPath("tracks.json"));
    EXPECT_TRUE(text);
    return platform::parseJson(text.value_or("{}"))[track].value("cleanRouteMetres", 0.0);
}

TEST_F(TrackRecordingTest, SampleTracksComeOutAtTheLengthOfTheirRoutes) {
    struct Case {
        const char* track;
        std::int64_t kind;
        int sdk;
    } cases[] = {
        {"run-5k.gpx", 0, kLocationSdkAMap},
        {"run-5k.gpx", 0, kLocationSdkBaidu},
        {"run-5k.gpx", 1, kLocationSdkGoogle},
        {"ride-20k.gpx", 3, kLocationSdkAMap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.track) + " sdk " + std::to_string(c.sdk));
        // Language and map type together pick the provider, and recordTrackFile asks for it when
        // it starts, so both are set first. The Google case also stores "ma", so there the
        // language alone decides.
        MSLocalizable::shared().setLanguage(c.sdk == kLocationSdkGoogle ? "en" : "zh-Hans");
        platform::UserDefaults::standard().setString("local_run_map_type", c.sdk == kLocationSdkBaidu ? "bmk" : "ma");
        platform::speech::SpeechSynthesizer::clearSpokenHistory();
        // Created afresh for each case, and before the recording, because recordTrackFile replays
        // the whole track before it returns.
        platform::NotificationRecorder fixes({NTF_MGR_MAP_LOCATION_UPDATE});

        TrackRecordingOptions options;
        options.track = c.track;
        options.kind = c.kind;
        options.voice = true;
        const auto result = recordTrackFile(options);
        // A failed result may carry no record, so the test must stop here before the dereference
        // below.
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_TRUE(result.kept);
        const ZVRunModel& r = *result.record;
        EXPECT_EQ(r.locationSdk, static_cast<double>(c.sdk));
        EXPECT_EQ(r.kindID, static_cast<double>(c.kind));
        EXPECT_EQ(r.localStatus, 1.0);

        const double clean = cleanRouteMetres(c.track);
        ASSERT_GT(clean, 0);
        // The tolerance grows with the route: 5000 m would allow 100 m either way.
        EXPECT_NEAR(*r.distance, clean, clean * 0.02);
        // One stored row per fix the provider accepted.
        EXPECT_EQ(result.pointsStored, fixes.count(NTF_MGR_MAP_LOCATION_UPDATE));
        EXPECT_GT(result.pointsStored, 100u);
        // Strictly less: the sample tracks must hold fixes that the filter drops, or the filter
        // would go untested.
        EXPECT_LT(result.pointsStored, result.fixesDelivered);
        // Time is the track's own, the figures agree with one another.
        auto track = pl::readTrackFile(result.trackPath);
        ASSERT_TRUE(track);
        EXPECT_NEAR(*r.costTime, track->duration(), 3);
        // Pace is seconds per kilometre and speed metres per second: 1500 s over 5000 m is 300
        // s/km and 3.33 m/s.
        EXPECT_NEAR(*r.avgPace, *r.costTime / *r.distance * 1000, 1e-6);
        EXPECT_NEAR(*r.avgSpeed, *r.distance / *r.costTime, 1e-9);
        // Rides and runs use different formulas. A run of 5000 m gives 60 * 5 * 1.306 = 391.8,
        // stored as 391.
        const double calories = c.kind == 3 ? 60 * *r.distance * 0.00042 : 60 * *r.distance / 1000 * 1.306;
        EXPECT_EQ(*r.caloric, std::trunc(calories));  // whole kilocalories in the table
        EXPECT_LT(result.minAltitude, result.maxAltitude);
        // One prompt per kilometre.
        EXPECT_EQ(result.milestones, static_cast<size_t>(std::ceil(*r.distance / 1000) - 1));
        // The voice option forces prompts on whatever the user's switch says, so each milestone is
        // spoken. Rounding up and taking one off leaves out a kilometre reached exactly at the
        // end: 5020 m gives 5, 5000 m gives 4.
        EXPECT_EQ(result.prompts.size(), result.milestones);
        EXPECT_EQ(platform::UserDefaults::appGroup().stringForKey(ZVRecordingFollower::kRunStateKey), "stop");

        const Json j = result.toJson();
        for (const char* key : {"local_id", "distance_m", "cost_time_s", "avg_pace_s_per_km", "avg_speed_m_s",
                                "calories", "points", "prompts"})
            EXPECT_TRUE(j.contains(key)) << key;
        EXPECT_EQ(j["points"], result.pointsStored);
        EXPECT_EQ(j["local_id"], static_cast<std::int64_t>(*r.localRunnerID));
    }
    // The language sits in a shared object, so the test ends on a fixed value.
    MSLocalizable::shared().setLanguage("zh-Hans");
}

TEST_F(TrackRecordingTest, ATrackWhoseClockJumpsRecordsWithoutTickingThroughTheJump) {
    // 300 s of running, a silence, 300 s more: an hour's silence is time
    // that passes (the recorder's clock ticks through it); ten years are
    // the track's clock jumping (one step).
    struct Case {
        // Added to the time of fix 300 and all later ones, so one gap lasts silence + 1 seconds.
        // 3601 s stays under the six-hour limit of recordTrackFile and is ticked through; ten
        // years goes over it and the clock is set forward.
        double silence;
        // The hour allows 4200 to 4220 ticks, the jump 600 to 620. The slack leaves room for the
        // ten seconds recordTrackFile lets pass after the last fix.
        size_t minTicks, maxTicks;
    } cases[] = {{3600, 600 + 3600, 600 + 3600 + 20}, {10 * 365.25 * 86400, 600, 600 + 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silence);
        std::string csv = "time,latitude,longitude,altitude,accuracy,speed\n";
        pl::Coordinate at = kOrigin;
        for (int i = 0; i < 600; ++i) {
            // 3 m each second agrees with the speed column. 600 fixes have 599 gaps, hence the
            // 1797 m expected below.
            at = pl::destination(at, 0, 3);
            char line[128];
            // Eight decimals of a degree are about a millimetre, so rounding does not disturb the
            // 3 m steps.
            std::snprintf(line, sizeof line, "%.0f,%.8f,%.8f,10,5,3\n", 1767225600.0 + i + (i >= 300 ? c.silence : 0),
                          at.latitude, at.longitude);
            csv += line;
        }
        const std::string path = (deviceRoot_ / "jump.csv").string();
        ASSERT_TRUE(platform::files::write(path, csv));
        platform::NotificationRecorder ticks({NTF_MGR_RUN_TIME_UPDATE});
        TrackRecordingOptions options;
        options.track = path;
        const auto result = recordTrackFile(options);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_GE(ticks.count(NTF_MGR_RUN_TIME_UPDATE), c.minTicks);
        EXPECT_LE(ticks.count(NTF_MGR_RUN_TIME_UPDATE), c.maxTicks);
        // The silence adds no distance, as the fixes on both sides of it are 3 m apart like the
        // rest.
        EXPECT_NEAR(result.record->distance.value_or(0), 1797, 20);
        // The silence does count as cost time, even when the clock was set forward over it: the
        // hour case expects about 4199 s.
        EXPECT_NEAR(result.record->costTime.value_or(0), 599 + c.silence, 6);  // at the last point kept
        // Setting the clock forward must not lose the fix that falls due at the new time.
        EXPECT_EQ(result.fixesDelivered, 600u);
    }
}

TEST_F(TrackRecordingTest, UnreadableTrackIsAnErrorAndRecordsNothing) {
    const std::string bad = (deviceRoot_ / "bad.csv").string();
    ASSERT_TRUE(platform::files::write(bad, "time,latitude,longitude\nnot,a,fix\n"));
    // One file exists but has no usable row; the other is a bare name, looked up among the samples
    // and not found.
    for (const std::string& track : {bad, std::string("no-such-track.gpx")}) {
        TrackRecordingOptions options;
        options.track = track;
        const auto result = recordTrackFile(options);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        // Without a record, toJson must stop at the error and not reach the fields it reads from
        // the record.
        EXPECT_FALSE(result.toJson()["ok"].get<bool>());
    }
    // The track is read before the recorder is created, so a bad one fails before a row can be
    // written.
    EXPECT_FALSE(storedRecord(-2.0));
}

TEST_F(TrackRecordingTest, ASampleIsFoundByItsBareName) {
    struct Case {
        std::string given, found;
    } cases[] = {
        {"run-5k", pl::sampleTrackPath("run-5k.gpx")},
        {"ride-20k.gpx", pl::sampleTrackPath("ride-20k.gpx")},
        {"tracks.json", pl::sampleTrackPath("tracks.json")},
        {"./run-5k", "./run-5k"},
    };
    // ".gpx" is added only to a name with no dot that matches no file, so "tracks.json" keeps its
    // ending. A slash makes the name a path, returned as given even if nothing is there.
    for (const auto& c : cases) EXPECT_EQ(trackFilePath(c.given), c.found) << c.given;
    TrackRecordingOptions options;
    options.track = "run-5k";
    const auto result = recordTrackFile(options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.trackPath, pl::sampleTrackPath("run-5k.gpx"));
    EXPECT_TRUE(result.kept);
}

}  // namespace
}  // namespace rectest
