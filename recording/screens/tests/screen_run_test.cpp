// The sample run recorded through the recording screen, as the demo does it.
#include <filesystem>

#include "foundation/sport/zv_run_model.h"
#include "platform/testing/build_paths.h"
#include "recording/screens/recording_screen_run.h"
#include "screens_test_support.h"

namespace recscreen {
namespace {

using ScreenRunTest = ScreensTest;

TEST_F(ScreenRunTest, SampleRunThroughTheScreenIsKeptWithItsPauseAndPicture) {
    ScreenRecordingOptions options;
    options.track = "run-5k.gpx";
    options.screenshot = std::filesystem::path(platform::testing::testOutputDir()) / "screen_run_live.png";
    std::filesystem::remove(options.screenshot);
    options.pauseSeconds = 45;
    const auto result = recordTrackThroughScreen(options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.kept);
    ASSERT_TRUE(result.record);
    EXPECT_EQ(result.record->kindID, 0.0);
    EXPECT_GT(result.record->distance.value_or(0), 4000);
    EXPECT_EQ(result.nextScreen, "ZVRideRunRecordViewController");
    EXPECT_TRUE(std::filesystem::exists(options.screenshot));
    // The picture was taken mid-run: distance and time on the display.
    EXPECT_GT(std::stod(result.distanceText), 2.0);
    EXPECT_NE(result.speedText, "0.0");
    EXPECT_TRUE(result.gpsGood);
    // The pause took effect: the recorded time leaves it out.
    bool paused = false, resumed = false;
    for (const auto& step : result.steps) {
        paused = paused || step.find("paused") != std::string::npos;
        resumed = resumed || step.find(": recording") != std::string::npos;
    }
    EXPECT_TRUE(paused);
    EXPECT_TRUE(resumed);
    // Start, pause, continue, kilometres, end summary.
    ASSERT_GE(result.prompts.size(), 7u);
    EXPECT_EQ(result.prompts[0], loc("common.running.start.text") + loc("common.run"));
    // The user's voice switch is as it was.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(ZVRecordingFollower::kVoiceOnKey));
}

TEST_F(ScreenRunTest, AKindTheRecorderRefusesIsAnError) {
    ScreenRecordingOptions options;
    options.kind = 2;
    const auto result = recordTrackThroughScreen(options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("did not start"), std::string::npos);
}

}  // namespace
}  // namespace recscreen
