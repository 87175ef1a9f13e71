// The shared values the extensions read and the spoken kilometres, and the
// process's last known position.
#include "foundation/lang/ms_localizable.h"
#include "recorder_test_support.h"
#include "recording/recorder/zv_recording_follower.h"

namespace rectest {
namespace {

// The helpers read what a follower leaves outside itself: the app group's defaults and the speech
// history. The tests can so check its effects without looking into its state.
class FollowerTest : public RecorderTest {
protected:
    // The marker tells a key that was never written from one that holds an empty text.
    static std::string group(const char* key) {
        return platform::UserDefaults::appGroup().stringForKey(key).value_or("<none>");
    }
    static std::vector<std::string> spoken() {
        std::vector<std::string> out;
        for (const auto& u : platform::speech::SpeechSynthesizer::spokenHistory()) out.push_back(u.text);
        return out;
    }
    static void setVoice(bool on) { platform::UserDefaults::standard().setBool(ZVRecordingFollower::kVoiceOnKey, on); }
};

// Walks one recording from the opened screen to the closed one. The screen calls matter: opening
// writes the state "run", and leaving after the end resets the values.
TEST_F(FollowerTest, SharedValuesFollowTheRecordingAndEndStopped) {
    auto mgr = std::make_shared<ZVRunMgr>();
    ZVRecordingFollower follower(mgr);
    follower.realClock = [] { return platform::now(); };  // a phone: real time is the clock's
    follower.screenOpened();
    EXPECT_EQ(group(ZVRecordingFollower::kRunStateKey), "run");
    start(*mgr);
    post(fixAt(0));
    advance(75);
    post(fixAt(1234.5));
    // The values follow at the next tick of the recorder's clock.
    advance(1);
    // 1234.5 m shows as 1.23 km. The time is the 75 s before the second fix plus the one-second
    // tick that publishes it, 76 s or 01:16.
    EXPECT_EQ(group(ZVRecordingFollower::kRunDistanceKey), "1.23");
    EXPECT_EQ(group(ZVRecordingFollower::kRunCostTimeKey), "01:16");
    // No pace is published while recording; the key first appears with the zero pace written after
    // the end.
    EXPECT_EQ(group(ZVRecordingFollower::kRunPaceKey), "<none>");

    stop(*mgr);
    follower.screenLeftAfterEnd();
    EXPECT_EQ(group(ZVRecordingFollower::kRunStateKey), "stop");
    EXPECT_EQ(group(ZVRecordingFollower::kRunDistanceKey), "0.00");
    EXPECT_EQ(group(ZVRecordingFollower::kRunPaceKey), "0'00\"");
    // The extensions read them from the group's file.
    ASSERT_TRUE(platform::UserDefaults::appGroup().synchronize());
    // Dropping the loaded defaults makes the next read come from the file, which proves that the
    // value was really saved.
    platform::UserDefaults::resetShared();
    EXPECT_EQ(group(ZVRecordingFollower::kRunStateKey), "stop");

    // costTime picks the form and secCount supplies the digits. With 3599 counted seconds, 3599.9
    // gives "59:59" but 3600 gives "0:59:59", because the hour form starts at a cost time of 3600.
    struct Clock {
        double costTime;
        std::int64_t secCount;
        const char* text;
    } clocks[] = {{0, 0, "00:00"},         {125.9, 125, "02:05"},   {3599.9, 3599, "59:59"},
                  {3600, 3599, "0:59:59"}, {3700, 3700, "1:01:40"}, {40000, 40000, "11:06:40"}};
    for (const auto& c : clocks) EXPECT_EQ(ZVRecordingFollower::clockText(c.costTime, c.secCount), c.text);
}

// Here real time is a variable that only the test moves, apart from the recorder's clock, so the
// limit on writes can be seen alone.
TEST_F(FollowerTest, SharedValuesAreWrittenAtMostOnceARealSecond) {
    auto mgr = std::make_shared<ZVRunMgr>();
    ZVRecordingFollower follower(mgr);
    double real = 1000;
    follower.realClock = [&] { return real; };
    follower.screenOpened();
    start(*mgr);
    // A fast clock: ten minutes of fixes and ticks in no real time.
    for (int i = 0; i < 600; ++i) {
        post(fixAt(i * 3.0));
        advance(1);
    }
    EXPECT_EQ(group(ZVRecordingFollower::kRunDistanceKey), "0.00");  // the first tick's
    EXPECT_EQ(group(ZVRecordingFollower::kRunCostTimeKey), "00:01");
    // At 0.9 s after the last write the tick is still held back; the next step brings it to 0.96
    // s, which is enough.
    real += 0.9;
    advance(1);
    EXPECT_EQ(group(ZVRecordingFollower::kRunCostTimeKey), "00:01");
    real += 0.06;  // a tick a little early still writes
    advance(1);
    // The last fix was at 599 * 3 = 1797 m, rounded to 1.80. The ticks number 600 in the loop and
    // two after it, so the time is 602 s, or 10:02.
    EXPECT_EQ(group(ZVRecordingFollower::kRunDistanceKey), "1.80");
    EXPECT_EQ(group(ZVRecordingFollower::kRunCostTimeKey), "10:02");
    // On a phone the clock and real time go together: every tick writes.
    for (int i = 0; i < 3; ++i) {
        post(fixAt(1800 + (i + 1) * 10.0));
        real += 1;
        advance(1);
        EXPECT_EQ(group(ZVRecordingFollower::kRunDistanceKey),
                  ZVRecordingFollower::distanceText(1800 + (i + 1) * 10.0));
    }
}

// Each fix lands a metre past its mark, so the kilometre's time is the wait before it: 250 s is 4
// min 10 s at 14.4 km/h, and 310 s is 5 min 10 s at 11.6 km/h.
TEST_F(FollowerTest, EachKilometreIsSpokenOnceWithItsOwnFigures) {
    setVoice(true);
    auto mgr = std::make_shared<ZVRunMgr>();
    ZVRecordingFollower follower(mgr);
    follower.screenOpened();
    start(*mgr);
    post(fixAt(0));
    advance(250);
    post(fixAt(1001));
    advance(310);
    post(fixAt(2002));
    advance(5);
    EXPECT_EQ(follower.announcedCount(), 2);
    const auto texts = spoken();
    ASSERT_EQ(texts.size(), 2u);
    // zh-Hans device: "%ld ... %ld分%ld秒 ... %.1f".
    EXPECT_EQ(texts[0], "您已完成1公里，最近一公里用时4分10秒，时速14.4公里。");
    EXPECT_EQ(texts[1], "您已完成2公里，最近一公里用时5分10秒，时速11.6公里。");

    MSLocalizable::shared().setLanguage("en");
    ZVMilestoneModel m;
    m.distance = 1000;
    // The fraction of a second is dropped, leaving 6 minutes 5 seconds, while the speed rounds:
    // 3600 / 365.4 = 9.85, spoken as 9.9.
    m.costTime = 365.4;
    EXPECT_EQ(ZVRecordingFollower::kilometrePrompt(3, m),
              "Kilometre 3 done. Last kilometre 6 minutes 5 seconds, 9.9 kilometres per hour.");
    // The language belongs to a shared object, so it is put back for the tests that expect Chinese
    // prompts.
    MSLocalizable::shared().setLanguage("zh-Hans");
}

// While the screen is covered the recorder goes on and the kilometres wait. Once it is back, they
// are spoken one at a time, so that prompts do not pile up.
TEST_F(FollowerTest, KilometresPassedWhileCoveredAreAnnouncedOnePerUpdate) {
    setVoice(true);
    auto mgr = std::make_shared<ZVRunMgr>();
    ZVRecordingFollower follower(mgr);
    follower.screenOpened();
    start(*mgr);
    post(fixAt(0));
    advance(200);
    post(fixAt(1001));
    // Another screen covers the recording screen for two kilometres.
    follower.screenDisappeared();
    advance(600);
    post(fixAt(2002));
    advance(240);
    post(fixAt(3003));
    // Two more kilometres have been passed by now, but the count stays at the one announced before
    // the screen was covered.
    EXPECT_EQ(follower.announcedCount(), 1);
    follower.screenAppeared();
    advance(10);
    post(fixAt(3040));
    advance(5);
    // The time since the screen returned holds many ticks but a single fix, and only kilometre 2
    // has been added. Kilometre 3 follows with the fix at 3080 m.
    EXPECT_EQ(follower.announcedCount(), 2);
    advance(10);
    post(fixAt(3080));
    advance(5);
    const auto texts = spoken();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(follower.announcedCount(), 3);
    // Each kilometre with its own number and time.
    EXPECT_EQ(texts[1], "您已完成2公里，最近一公里用时10分0秒，时速6.0公里。");
    EXPECT_EQ(texts[2], "您已完成3公里，最近一公里用时4分0秒，时速15.0公里。");
}

TEST_F(FollowerTest, KilometresPassedWithTheVoiceOffAreNotReplayedLater) {
    setVoice(false);
    auto mgr = std::make_shared<ZVRunMgr>();
    ZVRecordingFollower follower(mgr);
    follower.screenOpened();
    start(*mgr);
    post(fixAt(0));
    advance(300);
    post(fixAt(1100));
    // A kilometre passed in silence still raises the count. That is why turning the voice on later
    // does not bring it back, and the only prompt is the one for the second kilometre.
    EXPECT_EQ(follower.announcedCount(), 1);
    setVoice(true);
    advance(300);
    post(fixAt(1900));
    advance(300);
    post(fixAt(2100));
    advance(5);
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_NE(spoken()[0].find("2公里"), std::string::npos);

    // A screen opened on a restored record does not announce what it holds.
    ZVRecordingFollower second(mgr);
    second.screenOpened();
    // The new follower starts its count at the two kilometres already in the recorder, so the next
    // one to be spoken is the third.
    EXPECT_EQ(second.announcedCount(), 2);
}

TEST_F(FollowerTest, LastKnownPositionIsOneSharedModel) {
    auto first = ZVLocationHolder::getLocation();
    ASSERT_TRUE(first);
    // Before any position is known the coordinates are unset rather than zero, since zero would be
    // a real place.
    EXPECT_FALSE(first->latitude);
    EXPECT_FALSE(first->longitude);
    first->setLatitude(22.51);
    first->setLongitude(113.93);
    auto second = ZVLocationHolder::getLocation();
    // Both calls return the same object, so a position set through one holder is visible through
    // the other without being stored back.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->latitude, 22.51);
    EXPECT_EQ(second->longitude, 113.93);
}

}  // namespace
}  // namespace rectest
