// The audio utilities with a bundle of their own and real sound files.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "foundation/sport/zv_run_model.h"
#include "platform/audio/audio_session.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/sandbox.h"
#include "platform/testing/device_test.h"
#include "recording/audio/zv_audio_utilities.h"
#include "recording/audio/zv_runner_model.h"

namespace {

namespace pa = platform::audio;

// A mono 16-bit WAV of `seconds` of silence at 8 kHz.
std::string silentWav(double seconds) {
    // The sample data takes seconds * 8000 * 2 bytes, so 2 s gives 32000 bytes and 0.5 s gives
    // 8000. The cast drops any fraction of a byte.
    const std::uint32_t rate = 8000, bytes = static_cast<std::uint32_t>(seconds * rate * 2);
    // WAV numbers are little-endian, so the lowest byte goes first; each char() keeps just the low
    // 8 bits of the shifted value.
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The RIFF size counts what follows its own 8 bytes: 36 bytes of remaining header plus the
    // samples. The format fields say PCM, one channel, 8000 frames a second, 16000 bytes a second,
    // 2 bytes a frame and 16 bits a sample. These must agree with the data size, since the
    // duration follows from them.
    return "RIFF" + u32(36 + bytes) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) +
           u16(16) + "data" + u32(bytes) + std::string(bytes, '\0');
}

class AudioUtilitiesTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        bundle_ = std::make_unique<platform::testing::TempDir>();
        // The content is WAV despite the .aac name, so a player that opens it has to go by the
        // bytes and not by the extension.
        platform::files::write((bundle_->path() / "streaming-effect.aac").string(), silentWav(2));
        platform::files::write((bundle_->path() / "ding.wav").string(), silentWav(0.5));
        platform::Sandbox::shared().setBundlePath(bundle_->path().string());
        platform::Bundle::resetMain();
        pa::AudioSession::shared().reset();
        pa::endReceivingRemoteControlEvents();
        MSKeepAliveAudio::resetSharedForTesting();
    }
    // The keep-alive object goes first, while the base fixture is still set up. The sound
    // directory outlasts this whole method, because bundle_ is destroyed with the fixture.
    void TearDown() override {
        MSKeepAliveAudio::resetSharedForTesting();
        DeviceTest::TearDown();
        platform::Bundle::resetMain();
    }
    std::unique_ptr<platform::testing::TempDir> bundle_;
};

TEST_F(AudioUtilitiesTest, KeepAliveLoopsSilentlyMixedWithOthersAndResumesAfterAnInterruption) {
    auto kaa = MSKeepAliveAudio::sharedKAA();
    EXPECT_EQ(kaa, MSKeepAliveAudio::sharedKAA());
    kaa->playKeepAliveAudio();
    EXPECT_FALSE(kaa->player());  // on the main queue, not at once
    runUntilIdle();
    // Holding the player here lets the checks after stop() look at the same object.
    auto player = kaa->player();
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->volume, 0.0f);
    EXPECT_EQ(player->numberOfLoops, -1);
    EXPECT_TRUE(pa::isReceivingRemoteControlEvents());
    const auto calls = pa::AudioSession::shared().calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].category, pa::Category::Playback);
    // Masking lets other category options be set as well; mixing alone is required.
    EXPECT_EQ(calls[0].options & pa::CategoryOptionMixWithOthers, pa::CategoryOptionMixWithOthers);
    // Endless: still playing after many runs through the 2 s file.
    advance(30);
    EXPECT_TRUE(player->isPlaying());
    // 30 s over a 2 s file makes 15 runs.
    EXPECT_GE(player->playCount(), 15);
    // A call interrupts; its end starts the loop again.
    player->beginInterruption();
    EXPECT_FALSE(player->isPlaying());
    player->endInterruption(1);
    EXPECT_TRUE(player->isPlaying());
    // The status timer counts every 15 s; stop ends both.
    kaa->initTimer();
    // 45 s at one tick per 15 s gives 3. After stop(), a timer still running would reach 5 in the
    // next 30 s.
    advance(45);
    EXPECT_EQ(kaa->timerCount(), 3);
    kaa->stop();
    EXPECT_FALSE(player->isPlaying());
    advance(30);
    EXPECT_EQ(kaa->timerCount(), 3);
}

TEST_F(AudioUtilitiesTest, MissingSoundPlaysNothing) {
    platform::files::remove((bundle_->path() / "streaming-effect.aac").string());
    platform::Bundle::resetMain();
    auto kaa = MSKeepAliveAudio::sharedKAA();
    // This call returns its result directly, so the main queue need not be run before checking it.
    EXPECT_FALSE(kaa->playBackgroundEffect(MSKeepAliveAudio::kResourceName, MSKeepAliveAudio::kResourceType));
    EXPECT_FALSE(kaa->player());
    EXPECT_FALSE(ZVAudioPlayer::sharedInstance()->playEffect("nothing", "wav"));
}

TEST_F(AudioUtilitiesTest, EffectPlaysOnceBackgroundSoundLoops) {
    auto one = ZVAudioPlayer::sharedInstance();
    EXPECT_EQ(one, ZVAudioPlayer::sharedInstance());
    ASSERT_TRUE(one->playEffect("ding", "wav"));
    // 8000 bytes at 16000 bytes a second last 0.5 s, so the 0.6 s advance below passes the end of
    // a single run.
    EXPECT_NEAR(one->effectPlayer()->duration(), 0.5, 1e-9);
    EXPECT_TRUE(one->effectPlayer()->isPlaying());
    advance(0.6);
    EXPECT_FALSE(one->effectPlayer()->isPlaying());
    EXPECT_EQ(one->effectPlayer()->playCount(), 1);
    ASSERT_TRUE(one->playBackgroundEffect("ding", "wav"));
    // Ten seconds is twenty lengths of the sound, so only a looping player is still playing.
    advance(10);
    EXPECT_TRUE(one->backgroundPlayer()->isPlaying());
    EXPECT_TRUE(pa::AudioSession::shared().isActive());
    // ZVAudioPlayer is shared and this fixture resets only MSKeepAliveAudio, so the endless loop
    // is stopped here to keep it from running on into a later test.
    one->backgroundPlayer()->stop();
}

TEST_F(AudioUtilitiesTest, OlderRecordModelFromAServerDictionary) {
    // Numbers come both as JSON numbers and as text, such as "5000" and "-1"; the model must read
    // both to the same kind of value.
    const auto dic = platform::parseJson(R"({"avg_pace": "345.5", "avg_speed": 2.9, "cost_time": 1725,
        "distance": "5000", "feeling": ":smile:good", "kind_id": 3, "runner_id": "55012", "time": 1765000000,
        "user_id": 9001, "status": 1, "caloric": "312.4", "audio_id": 7, "audio_url": "http://127.0.0.1/a.aac",
        "location_sdk": "-1", "weather": "sunny", "is_up": 1})");
    ZVRunnerModel m(dic);
    EXPECT_EQ(m.avgPace, 345.5);
    EXPECT_EQ(m.avgSpeed, 2.9);
    EXPECT_EQ(m.costTime, 1725.0);
    EXPECT_EQ(m.distance, 5000.0);
    EXPECT_EQ(m.feeling, ":smile:good");
    EXPECT_EQ(m.kindID, 3.0);
    EXPECT_EQ(m.runnerID, 55012.0);
    EXPECT_EQ(m.userID, 9001.0);
    EXPECT_EQ(m.caloric, 312.4);
    EXPECT_EQ(m.audioID, 7.0);
    EXPECT_EQ(m.audioUrlStr, "http://127.0.0.1/a.aac");
    EXPECT_EQ(m.locationSdk, -1.0);
    // Keys the dictionary form does not carry stay empty.
    EXPECT_FALSE(m.weather);
    // The dictionary above does hold "weather" and "is_up", so these checks show that the
    // constructor ignores them, while the local id has no key there at all.
    EXPECT_FALSE(m.isUp);
    EXPECT_FALSE(m.localRunnerID);
    // A number text that is not a number is no number.
    ZVRunnerModel bad(nlohmann::json{{"distance", "5 km"}});
    // The text starts with a digit, so a parser that stops at the first bad character would give
    // 5; the whole text has to be a number.
    EXPECT_FALSE(bad.distance);
}

}  // namespace
