// `zelvo record` as a process on a device folder kept between runs: the
// stored online configuration, the device's clock, the voice switch, and a
// recording killed mid-run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/shell_run.h"
#include "platform/testing/zelvo_run.h"

namespace {

struct RecordRun {
    int code = -1;
    std::string out;
    Json json;  // the last line, when it is JSON
};

RecordRun zelvoRecord(const std::string& device, const std::string& args) {
    const auto run = platform::testing::runZelvo("--device '" + device + "' record " + args);
    RecordRun r;
    r.code = run.code;
    r.out = run.out;
    const auto end = r.out.find_last_not_of('\n');
    const auto start = end == std::string::npos ? std::string::npos : r.out.rfind('\n', end);
    const std::string last = end == std::string::npos ? "" : r.out.substr(start == std::string::npos ? 0 : start + 1);
    r.json = platform::parseJson(last);
    return r;
}

// Writes standard defaults into a device folder, as the app would have.
void storeDefaults(const std::string& device, const std::function<void(platform::UserDefaults&)>& fill) {
    platform::Sandbox::shared().setRoot(device);
    platform::UserDefaults::resetShared();
    fill(platform::UserDefaults::standard());
    platform::UserDefaults::synchronizeShared();
    platform::UserDefaults::resetShared();
}

class ZelvoRecordTest : public ::testing::Test {
protected:
    platform::testing::TempDir tmp_;
    std::string device(const std::string& name) const { return tmp_.path().string() + "/" + name; }
};

TEST_F(ZelvoRecordTest, TheStoredOnlineConfigurationDecidesWhatIsKept) {
    const auto plain = zelvoRecord(device("plain"), "--track run-5k.gpx --json");
    ASSERT_EQ(plain.code, 0) << plain.out;
    const std::int64_t points = plain.json.value("points", 0);
    ASSERT_GT(points, 100);

    // A longer minimum step, stored by an earlier launch.
    storeDefaults(device("stepped"), [](platform::UserDefaults& d) {
        d.setDictionary("um_online_dic", Json{{"run_record_min_distance_v2", "40"}});
    });
    const auto stepped = zelvoRecord(device("stepped"), "--track run-5k.gpx --json");
    ASSERT_EQ(stepped.code, 0) << stepped.out;
    EXPECT_LT(stepped.json.value("points", 0), points * 6 / 10);
    EXPECT_NEAR(stepped.json.value("distance_m", 0.0), plain.json.value("distance_m", 0.0),
                plain.json.value("distance_m", 0.0) * 0.03);

    // A value that is no number leaves the built-in one in force.
    storeDefaults(device("garbled"), [](platform::UserDefaults& d) {
        d.setDictionary("um_online_dic", Json{{"run_gps_accuracy", "abc"}, {"run_record_min_distance_v2", "-5"}});
    });
    const auto garbled = zelvoRecord(device("garbled"), "--track run-5k.gpx --json");
    ASSERT_EQ(garbled.code, 0) << garbled.out;
    EXPECT_EQ(garbled.json.value("points", 0), points);
}

TEST_F(ZelvoRecordTest, TheNextBootIsNeverBehindWhatTheLastOneRecorded) {
    const auto first = zelvoRecord(device("phone"), "--track run-5k.gpx --json");
    ASSERT_EQ(first.code, 0) << first.out;
    const auto second = zelvoRecord(device("phone"), "--track run-5k.gpx --json");
    ASSERT_EQ(second.code, 0) << second.out;
    const double firstEnd = first.json.value("start_time", 0.0) + first.json.value("cost_time_s", 0.0);
    EXPECT_GT(first.json.value("cost_time_s", 0.0), 600);  // the fast clock ran far ahead of the wall
    EXPECT_GE(second.json.value("start_time", 0.0), firstEnd);
    EXPECT_EQ(second.json.value("points", 0), first.json.value("points", 1));
}

TEST_F(ZelvoRecordTest, VoiceOptionsChooseForOneRunAndLeaveTheUsersSwitch) {
    auto prompts = [](const RecordRun& r) { return r.json.value("prompts", Json::array()).size(); };
    // Nobody switched the voice on.
    const auto quiet = zelvoRecord(device("phone"), "--track run-5k.gpx --json");
    ASSERT_EQ(quiet.code, 0) << quiet.out;
    EXPECT_EQ(prompts(quiet), 0u);
    const auto voiced = zelvoRecord(device("phone"), "--track run-5k.gpx --voice --json");
    ASSERT_EQ(voiced.code, 0) << voiced.out;
    EXPECT_GE(prompts(voiced), 4u);
    const auto after = zelvoRecord(device("phone"), "--track run-5k.gpx --json");
    EXPECT_EQ(prompts(after), 0u) << "--voice switched the user's voice on for good";

    // A user who switched it on.
    storeDefaults(device("talker"), [](platform::UserDefaults& d) { d.setBool("VOICE_BROADCAST_IS_ON_KEY", true); });
    EXPECT_GE(prompts(zelvoRecord(device("talker"), "--track run-5k.gpx --json")), 4u);
    EXPECT_EQ(prompts(zelvoRecord(device("talker"), "--track run-5k.gpx --no-voice --json")), 0u);
    EXPECT_GE(prompts(zelvoRecord(device("talker"), "--track run-5k.gpx --json")), 4u);
}

// Records run-5k.gpx in a child process and kills it with SIGKILL once it
// has reported `after` points; the points it reported.
size_t recordAndKill(const std::string& phone, size_t after, std::string& text) {
    const auto run = platform::testing::runAndKillAfter({platform::testing::zelvoBinary(), "--device", phone, "record",
                                                         "--track", "run-5k.gpx", "--speedup", "150", "--progress"},
                                                        "point ", after);
    text = run.out;
    const size_t taken = run.marks;
    EXPECT_TRUE(run.killed && WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << text;
    // Each point was reported on a line of its own, numbered.
    size_t lastPoint = 0;
    for (size_t at = text.find("point "); at != std::string::npos; at = text.find("point ", at + 1))
        lastPoint = std::stoul(text.substr(at + 6));
    EXPECT_EQ(lastPoint, taken);
    return taken;
}

TEST_F(ZelvoRecordTest, AKilledRecordingRestoresWithEveryPointButTheOneInFlight) {
    // Killed at once (before the defaults would have written behind) and mid-run.
    for (size_t after : {1, 60}) {
        SCOPED_TRACE(after);
        const std::string phone = device("phone-" + std::to_string(after));
        std::string text;
        const size_t taken = recordAndKill(phone, after, text);
        ASSERT_GE(taken, after) << text;

        // The next start finds the record and every point but the one in flight.
        const auto restored = zelvoRecord(phone, "--resume --json");
        ASSERT_EQ(restored.code, 0) << restored.out;
        const std::int64_t points = restored.json.value("points_restored", 0);
        EXPECT_GE(points, static_cast<std::int64_t>(taken) - 1);
        EXPECT_LE(points, static_cast<std::int64_t>(taken) + 1);
        // Stopped at once: kept with all of them, or deleted as too short.
        EXPECT_EQ(restored.json.value("points", -1), restored.json.value("kept", false) ? points : 0) << restored.out;
        // Nothing is left to resume.
        const auto again = zelvoRecord(phone, "--resume --json");
        EXPECT_EQ(again.code, 1) << again.out;
        if (after < 60) continue;
        EXPECT_EQ(restored.json.value("local_status", 0), 1);
        EXPECT_EQ(restored.json.value("run_source", ""), "normal_crash");
    }
}

TEST_F(ZelvoRecordTest, AResumedRecordingTakesTheNewTrackAfterTheStoredOne) {
    const std::string phone = device("phone");
    // A recording whose process died: its rows are all that is left.
    const auto fresh = zelvoRecord(device("fresh"), "--track run-5k.gpx --json");
    ASSERT_EQ(fresh.code, 0) << fresh.out;
    // Killed once it has stored a stretch of the track, however slow the machine.
    std::string text;
    ASSERT_GE(recordAndKill(phone, 30, text), 30u) << text;
    const auto resumed = zelvoRecord(phone, "--resume --track run-5k.gpx --json");
    ASSERT_EQ(resumed.code, 0) << resumed.out;
    const std::int64_t restored = resumed.json.value("points_restored", 0);
    EXPECT_GT(restored, 10);
    // No new fix is dropped as older than the stored track. (The new track
    // starts where the old one started, far from where it was killed: a few
    // fixes go to re-anchoring the road there.)
    const std::int64_t added = resumed.json.value("points", 0) - restored;
    const std::int64_t alone = fresh.json.value("points", 0);
    EXPECT_GE(added, alone - 1 - 5) << resumed.out;
    EXPECT_LE(added, alone + 1) << resumed.out;
}

}  // namespace
