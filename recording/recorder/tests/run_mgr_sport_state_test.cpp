/*
 * Checks that the start and stop marks of ZVRunMgr reach the shared ZVSportTool: its recording
 * flag, the id and kind of the last local sport, and a pending run source that one start uses up.
 */
#include <gtest/gtest.h>

#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/testing/device_test.h"
#include "recording/recorder/zv_run_mgr.h"

namespace {

class RunMgrSportStateTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The tool is shared between tests, so a source or flag left set would change what the
        // next start returns.
        ZVSportTool::resetSharedForTesting();
    }
    void TearDown() override {
        ZVSportTool::resetSharedForTesting();
        DeviceTest::TearDown();
    }
};

TEST_F(RunMgrSportStateTest, StartAndStopMarkTheSharedSportState) {
    ZVRunMgr recorder;
    auto tool = ZVSportTool::shareSportTool();
    tool->runSource = "push";

    EXPECT_EQ(recorder.markRecordingStarted(Json(-7), Json(3)), "push");
    EXPECT_TRUE(tool->isSportRecording());
    EXPECT_EQ(tool->runSource, std::nullopt) << "the pending source is taken once";
    auto last = ZVSportTool::getLastLocalSport();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ((*last)[ZVSportTool::kLastLocalRunnerIdKey], -7);
    EXPECT_EQ((*last)[ZVSportTool::kLastSportKindIdKey], 3);

    recorder.markRecordingStopped();
    EXPECT_FALSE(tool->isSportRecording());
    // Nothing set runSource again after the first start took it, so this start falls back to
    // "normal".
    EXPECT_EQ(recorder.markRecordingStarted(Json(-8), Json(0)), "normal");
}

}  // namespace
