/*
 * Checks the sport tool's spoken prompts, its use of the audio session, the quick action switch,
 * the remembered last sport, and the colours and medal texts. Tests that need the tool take the
 * process-wide one from shareSportTool after SetUp has reset it along with the audio session, the
 * call centre and the speech history. Prompts are not heard at once: a test speaks, moves on with
 * advance or runUntilIdle, and then reads the history.
 */
#include "foundation/sporttool/zv_sport_tool.h"

#include <gtest/gtest.h>

#include "foundation/lang/ms_localizable.h"
#include "platform/audio/audio_session.h"
#include "platform/runtime/device.h"
#include "platform/runtime/user_defaults.h"
#include "platform/telephony/call_center.h"
#include "platform/testing/device_test.h"

using platform::audio::AudioSession;
using platform::speech::SpeechSynthesizer;
using platform::telephony::CallCenter;
using platform::telephony::CallState;

class SportToolTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the resets in between run while
        // it is in place.
        DeviceTest::SetUp();
        AudioSession::shared().reset();
        SpeechSynthesizer::clearSpokenHistory();
        CallCenter::reset();
        // The next shareSportTool() makes a new tool, and making one touches the audio session. A
        // test that wants to influence this has to prepare the session before its first
        // shareSportTool().
        ZVSportTool::resetSharedForTesting();
    }
    void TearDown() override {
        ZVSportTool::resetSharedForTesting();
        ZVSportTool::setQuickActionSwitch(nullptr);  // a test's own switch dies with it
        DeviceTest::TearDown();
    }
    static std::vector<std::string> spokenTexts() {
        std::vector<std::string> out;
        for (const auto& s : SpeechSynthesizer::spokenHistory()) out.push_back(s.text);
        return out;
    }
};

TEST_F(SportToolTest, PromptsAreSkippedWhileACallRingsOrIsConnected) {
    auto tool = ZVSportTool::shareSportTool();
    struct Step {
        CallState state;
        bool heard;
    };
    // One call history played in order, not separate cases. The second Connected checks that
    // prompts are muted again after they had come back.
    const Step steps[] = {
        {CallState::Incoming, false},    {CallState::Connected, false},
        {CallState::Disconnected, true}, {CallState::Dialing, true},  // dialling out is not counted as a call
        {CallState::Connected, false},   {CallState::Disconnected, true},
    };
    std::vector<std::string> expected;
    int n = 0;
    for (const auto& s : steps) {
        CallCenter::deliver("c1", s.state);  // handled on the service's thread
        // The number tells the prompts apart, so the final comparison shows which one went
        // missing. Steps 1, 2 and 5 are muted, which leaves the texts numbered 3, 4 and 6.
        std::string text = "第" + std::to_string(++n) + "公里";
        tool->speak(text);
        advance(10);
        if (s.heard) expected.push_back(text);
        EXPECT_EQ(tool->isCall.load(), !s.heard) << n;
    }
    EXPECT_EQ(spokenTexts(), expected);
}

TEST_F(SportToolTest, VoiceFollowsTheChosenPromptLanguageAndRateTheSystem) {
    struct Case {
        std::optional<std::string> voiceType;
        std::string systemVersion;
        std::string language;
        float rate;
    };
    // "english" in lower case and a missing setting both give Chinese, so the match on "English"
    // is exact. The rate changes between 8.4 and 9.0, and "10.3.3" guards against comparing
    // versions as text, where "10" would sort before "9".
    const Case cases[] = {
        {std::nullopt, "10.3.3", "zh-CN", 0.55f}, {"English", "9.0", "en-US", 0.55f},
        {"english", "9.0", "zh-CN", 0.55f},       {"中文", "8.4", "zh-CN", 0.3f},
        {"English", "7.1.2", "en-US", 0.3f},
    };
    // Made once, before the settings change, so the loop passes only if the tool reads language
    // and system version for each prompt instead of keeping them from its creation.
    auto tool = ZVSportTool::shareSportTool();
    for (const auto& c : cases) {
        // The history grows from prompt to prompt; clearing it makes the count of 1 below refer to
        // this case alone.
        SpeechSynthesizer::clearSpokenHistory();
        if (c.voiceType) platform::UserDefaults::standard().setString(ZVSportTool::kVoiceTypeKey, *c.voiceType);
        else platform::UserDefaults::standard().remove(ZVSportTool::kVoiceTypeKey);
        platform::Device::current().systemVersion = c.systemVersion;
        tool->speak("1 km");
        advance(10);
        auto said = SpeechSynthesizer::spokenHistory();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].language, c.language) << c.systemVersion;
        EXPECT_FLOAT_EQ(said[0].rate, c.rate) << c.systemVersion;
        EXPECT_FLOAT_EQ(said[0].volume, 1.0f);
    }
}

TEST_F(SportToolTest, PromptsTakeTheSpeakerOneAfterAnotherAndHandMusicBack) {
    auto& session = AudioSession::shared();
    auto tool = ZVSportTool::shareSportTool();
    EXPECT_EQ(session.category(), platform::audio::Category::Ambient);  // at creation
    EXPECT_TRUE(session.isActive());
    // Set after the tool exists, so the music counts as playing when the prompts take the session
    // over.
    session.setOtherAudioPlaying(true);

    tool->speak("Kilometre one, pace five minutes");
    tool->speak("Kilometre two");
    // This must stop while a prompt is still being spoken, since isSpeaking() is expected to hold
    // below. The later advance(30) lets both prompts finish.
    runUntilIdle();
    EXPECT_EQ(session.category(), platform::audio::Category::Playback);
    // Tests a single bit, so further options may be set beside it.
    EXPECT_TRUE(session.categoryOptions() & platform::audio::CategoryOptionMixWithOthers);
    EXPECT_TRUE(tool->synthesizer().isSpeaking());
    advance(30);
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.othersNotifiedCount(), 2);  // once after each prompt
    EXPECT_TRUE(session.otherAudioPlaying());

    auto said = SpeechSynthesizer::spokenHistory();
    ASSERT_EQ(said.size(), 2u);
    // Starting at the very moment the first prompt ends is allowed. The strict check after it
    // makes sure the first prompt took time at all, as two prompts of no length would pass this
    // one.
    EXPECT_GE(said[1].startedAt, said[0].finishedAt);  // no overlap
    EXPECT_GT(said[0].finishedAt, said[0].startedAt);
}

TEST_F(SportToolTest, AnActivationErrorAtCreationIsLoggedAndSpeechStillWorks) {
    // Has to come before shareSportTool(), because the tool activates the session while it is
    // being made.
    AudioSession::shared().failNextActivation("session busy");
    auto tool = ZVSportTool::shareSportTool();
    tool->speak("start");
    advance(5);
    EXPECT_EQ(spokenTexts(), std::vector<std::string>{"start"});
}

TEST_F(SportToolTest, RecordingFlagSwitchesTheQuickActionsByKind) {
    std::vector<ZVSportTool::QuickActions> got;
    ZVSportTool::setQuickActionSwitch([&](ZVSportTool::QuickActions a) { got.push_back(a); });
    auto tool = ZVSportTool::shareSportTool();
    using QA = ZVSportTool::QuickActions;
    struct Case {
        int sportType;
        bool recording;
        std::vector<QA> expected;
    };
    // Switching recording off gives the defaults whatever the kind, even for kind 1, which changes
    // nothing when recording starts.
    const Case cases[] = {
        {0, true, {QA::OutdoorRun}}, {2, true, {QA::IndoorRun}},
        {3, true, {QA::Ride}},       {1, true, {}},  // pace training leaves them alone
        {1, false, {QA::Defaults}},  {3, false, {QA::Defaults}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, and the whole list is compared, so a switch called twice fails
        // just like one not called.
        got.clear();
        // The kind goes in before the flag, because setIsSportRecording picks the quick actions
        // from the sportType it finds.
        tool->sportType = c.sportType;
        tool->setIsSportRecording(c.recording);
        EXPECT_EQ(tool->isSportRecording(), c.recording);
        EXPECT_EQ(got, c.expected) << c.sportType << " " << c.recording;
    }
}

TEST_F(SportToolTest, SharedToolIsMadeOnceAndKeepsItsState) {
    auto tool = ZVSportTool::shareSportTool();
    EXPECT_EQ(tool->sportType, 0);
    EXPECT_DOUBLE_EQ(tool->outSideRunTrainSpeedTarget, 5.0);
    tool->sportType = 3;
    tool->outSideRunTrainSpeedTarget = 6.5;
    tool->isGetRunInfo = tool->isGetCycleInfo = true;
    // Compares the pointers: the second call must return the same object, not an equal one.
    EXPECT_EQ(ZVSportTool::shareSportTool(), tool);
    EXPECT_EQ(ZVSportTool::shareSportTool()->sportType, 3);
    EXPECT_DOUBLE_EQ(ZVSportTool::shareSportTool()->outSideRunTrainSpeedTarget, 6.5);

    tool->initSportInfoDownloadStatus();
    EXPECT_FALSE(tool->isGetRunInfo);
    EXPECT_FALSE(tool->isGetCycleInfo);

    EXPECT_EQ(tool->takeRunSource(), "normal");
    tool->runSource = "web_challenge";
    // Taking the source also clears it, so the next call falls back to "normal".
    EXPECT_EQ(tool->takeRunSource(), "web_challenge");
    EXPECT_FALSE(tool->runSource.has_value());
    EXPECT_EQ(tool->takeRunSource(), "normal");
}

TEST_F(SportToolTest, LastLocalSportOutlivesTheProcessUntilDeleted) {
    EXPECT_FALSE(ZVSportTool::getLastLocalSport().has_value());
    // The two saves differ in both values, so a second save that replaced only one of them would
    // fail the comparison.
    ZVSportTool::saveLastSportLocalRunnerID(-7, 0);
    ZVSportTool::saveLastSportLocalRunnerID(-8, 3);  // replaces
    platform::UserDefaults::resetShared();           // a restart reads the file again
    auto last = ZVSportTool::getLastLocalSport();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, (Json{{"last_local_runner_id", -8}, {"last_sport_kind_id", 3}}));
    ZVSportTool::deleteLastLocalSportRecord();
    // Read from the file again, to show that the deletion reached it and not just the values in
    // memory.
    platform::UserDefaults::resetShared();
    EXPECT_FALSE(ZVSportTool::getLastLocalSport().has_value());
}

TEST_F(SportToolTest, DistanceColoursByFiveKilometreBands) {
    struct Case {
        double metres;
        int r, g, b;
    };
    // Each band includes its lower edge: 4999.9 still has the first colour and 5000 has the
    // second. Dividing by 5000 and cutting gives the band, so 39999 falls in band 7 and 40000 in
    // band 8, which has no upper end. Negative distances take band 0.
    const Case cases[] = {
        {-100, 64, 187, 255},  {0, 64, 187, 255},    {4999.9, 64, 187, 255}, {5000, 0, 204, 158},
        {10000, 25, 155, 192}, {15000, 25, 52, 192}, {20000, 121, 25, 192},  {25000, 192, 25, 179},
        {30000, 218, 0, 137},  {39999, 218, 0, 69},  {40000, 218, 63, 0},    {1e9, 218, 63, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVSportTool::getDistanceColorWithDistance(c.metres), platform::Color::rgb255(c.r, c.g, c.b))
            << c.metres;
    // Steps use the distance colours at the other values checked here, but have their own colour
    // below 5000.
    EXPECT_EQ(ZVSportTool::getStepColorWithStep(4999), platform::Color::rgb255(28, 192, 25));
    EXPECT_EQ(ZVSportTool::getStepColorWithStep(5000), platform::Color::rgb255(0, 204, 158));
    EXPECT_EQ(ZVSportTool::getStepColorWithStep(39999), platform::Color::rgb255(218, 0, 69));
    EXPECT_EQ(ZVSportTool::getStepColorWithStep(40000), platform::Color::rgb255(218, 63, 0));
}

TEST_F(SportToolTest, MedalTextsForRunsAndRides) {
    const std::string half = MSLocalizable::shared().localizedStringForKey("common.run.halfMarathon");
    const std::string full = MSLocalizable::shared().localizedStringForKey("common.run.theWholeMarathon");
    ASSERT_FALSE(half.empty());
    // Guards against a lookup that hands back the key itself; the half marathon cases would then
    // pass without any real text.
    ASSERT_NE(half, "common.run.halfMarathon");
    struct Case {
        double metres;
        std::string run, ride;
    };
    // Distances are cut to whole kilometres, so 42999.9 counts as 42. For runs the marathon names
    // replace the number only from a point inside the kilometre: 21000 is "21k", 21100 has the
    // name, and 22000 is a number again. Rides keep the number throughout. Below 2000 the text is
    // empty.
    const Case cases[] = {
        {1999, "", ""},         {2000, "2k", "2k"},    {21000, "21k", "21k"}, {21100, half, "21k"},
        {21500, half, "21k"},   {22000, "22k", "22k"}, {42100, "42k", "42k"}, {42200, full, "42k"},
        {42999.9, full, "42k"}, {43000, "43k", "43k"}, {-5, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVSportTool::getMedalMileWithDistance(c.metres), c.run) << c.metres;
        EXPECT_EQ(ZVSportTool::getMedalMileWithCycleDistance(c.metres), c.ride) << c.metres;
    }
    EXPECT_EQ(ZVSportTool::getMedalStepWithStep(1999), "");
    // Steps are cut to whole thousands, not rounded: 12500 gives 12, not 13.
    EXPECT_EQ(ZVSportTool::getMedalStepWithStep(12500), "12k");
}
