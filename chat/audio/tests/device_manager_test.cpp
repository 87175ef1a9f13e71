/*
 * Drives the one shared EMCDDeviceManager through recording, playback, session changes, the meter,
 * the proximity sensor and system sounds, with a microphone and sensor whose input and failures
 * the tests set. A recording is captured as a WAV file in the chat buffer directory and handed out
 * as AMR; playback goes the other way, through a WAV twin beside the voice file. The outcomes
 * checked are the error codes given to completions, the files left behind and the state of the
 * shared audio session. Clock time is moved with advance(), while work done off the main thread
 * has to be awaited with runUntil() before its result is read.
 */
#include "chat/audio/em_cd_device_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "chat/audio/em_voice_converter.h"
#include "chat/audio/tests/voice_test_support.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/device_audio.h"
#include "platform/audio/proximity_sensor.h"
#include "platform/audio/system_sound.h"
#include "platform/runtime/files.h"
#include "platform/testing/device_test.h"

namespace files = platform::files;
namespace pa = platform::audio;

class DeviceAudioTest : public platform::testing::DeviceTest {
protected:
    // The base fixture comes first, then the devices and the manager are reset, so no recording,
    // category or delegate carries over from another test. The tone peaks at 0.5, a figure the
    // checks rely on: the meter is expected at 0.5 and the decoded recording at an RMS of 0.5 /
    // sqrt(2), about 0.35.
    void SetUp() override {
        DeviceTest::SetUp();
        pa::resetDeviceAudio();
        EMCDDeviceManager::resetSharedInstance();
        pa::Microphone::shared().setSource(pa::Microphone::tone(440, 0.5));
    }
    // Undoes SetUp in reverse: the manager goes before the base fixture beneath it is taken down.
    void TearDown() override {
        EMCDDeviceManager::resetSharedInstance();
        DeviceTest::TearDown();
    }
    EMCDDeviceManager& manager() { return EMCDDeviceManager::sharedInstance(); }

    // The starting values differ from any real outcome: a completion that never ran leaves called
    // false and seconds at -1, whereas a recording that was too short reports 0 seconds.
    struct Stopped {
        bool called = false;
        std::optional<std::string> path;
        std::int64_t seconds = -1;
        EMDeviceResult error;
    };
    // Records for `seconds` of clock time and stops; waits for the outcome.
    Stopped record(const std::string& name, double seconds) {
        // Starts out holding an error, so the check below passes only if the completion has
        // already run, without an error, by the time the start call returns.
        EMDeviceResult started{EMDeviceError{}};
        manager().asyncStartRecordingWithFileName(name, [&](EMDeviceResult r) { started = r; });
        EXPECT_FALSE(started) << started->key;
        advance(seconds);
        // Shared with the completion by value: should the wait below give up, a completion that
        // runs later still writes into live memory and not into a finished stack frame.
        auto out = std::make_shared<Stopped>();
        manager().asyncStopRecordingWithCompletion(
            [out](std::optional<std::string> p, std::int64_t s, EMDeviceResult e) {
                *out = Stopped{true, p, s, e};
            });
        // EXPECT and not ASSERT, as a function that returns a value cannot use ASSERT. After a
        // timeout the caller gets the starting values.
        EXPECT_TRUE(runUntil([&] { return out->called; }));
        return *out;
    }
    // Gives 0 for "no error", so successes and failures can stand in one list of codes in the
    // order they arrived.
    static int errorCode(const EMDeviceResult& r) { return r ? r->code : 0; }
    // The name is appended directly, so the directory has to end in a separator.
    std::string buffer(const std::string& name) const { return EMCDDeviceManager::chatBufferDirectory() + name; }
};

TEST_F(DeviceAudioTest, ARecordingIsSentAsAmrThatFfmpegReads) {
    const Stopped s = record("voice1.amr", 2.5);
    ASSERT_FALSE(s.error) << s.error->key;
    ASSERT_TRUE(s.path);
    EXPECT_EQ(*s.path, buffer("voice1.amr"));
    // Whole seconds, cut and not rounded: 2.5 s is reported as 2.
    EXPECT_EQ(s.seconds, 2);
    EXPECT_FALSE(files::exists(buffer("voice1.wav")));  // converted and removed

    const std::string pcm = voicetest::ffmpegDecode(*s.path);
    // 2.5 s / 0.02 s = 125 frames, each 160 samples of two bytes, so 40000 bytes in all.
    EXPECT_EQ(pcm.size(), 125u * 320);  // 2.5 s of 20 ms frames
    EXPECT_NEAR(voicetest::rms(pcm, 1600), 0.35, 0.1);

    // The session recorded, then went back to ambient and inactive.
    auto calls = pa::AudioSession::shared().calls();
    // Stops the test here if the list is too short, because the next lines index into it.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].category, pa::Category::Record);
    EXPECT_EQ(calls[1].kind, pa::AudioSession::Call::Activate);
    EXPECT_EQ(pa::AudioSession::shared().category(), pa::Category::Ambient);
    EXPECT_FALSE(pa::AudioSession::shared().isActive());
    EXPECT_FALSE(manager().isRecording());
}

TEST_F(DeviceAudioTest, RecordingsUnderOneSecondEndAtOnceAndLeaveNothing) {
    // The limit lies at exactly one second: 0.99 s ends with -100 and 0 seconds reported, while
    // 1.0 s is kept and reported as 1. The two short cases stand first, so no file of a successful
    // case is around when they check that nothing was left.
    struct Case {
        double seconds;
        int error;
        std::int64_t reported;
    } cases[] = {{0.5, -100, 0}, {0.99, -100, 0}, {1.0, 0, 1}, {1.9, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const Stopped s = record("short.amr", c.seconds);
        EXPECT_EQ(errorCode(s.error), c.error);
        EXPECT_EQ(s.seconds, c.reported);
        EXPECT_FALSE(manager().isRecording());  // no extra second of recording
        EXPECT_FALSE(files::exists(buffer("short.wav")));
        EXPECT_EQ(files::exists(buffer("short.amr")), c.error == 0);
        if (c.error) {
            EXPECT_FALSE(s.path);
            EXPECT_TRUE(pa::AudioRecorder::liveRecorders().empty());
        }
    }
    // A new recording may start straight after a short one.
    EXPECT_FALSE(record("next.amr", 1.2).error);
}

TEST_F(DeviceAudioTest, RecordingErrorsReachTheCompletion) {
    std::vector<int> codes;
    auto note = [&](EMDeviceResult r) { codes.push_back(errorCode(r)); };
    manager().asyncStartRecordingWithFileName("", note);
    manager().asyncStartRecordingWithFileName("../outside.amr", note);
    manager().asyncStopRecordingWithCompletion([&](auto, auto, EMDeviceResult r) { note(r); });
    manager().asyncStartRecordingWithFileName("a.amr", note);
    manager().asyncStartRecordingWithFileName("b.amr", note);
    // In order: an empty name and a name that leaves the directory give 1010, a stop with nothing
    // recording gives -103, a.amr starts (0), and b.amr is turned away with -102 because a.amr is
    // still recording. No wait precedes this check, so all five completions must run inside their
    // calls.
    EXPECT_EQ(codes, (std::vector<int>{1010, 1010, -103, 0, -102}));
    // Without this the start of c.amr below would meet a running recording and give -102, not the
    // 1035 it is meant to show.
    manager().cancelCurrentRecording();
    EXPECT_FALSE(files::exists(buffer("a.wav")));  // cancelled: removed

    // The platform cannot make a recorder: the session does not stay on record.
    pa::Microphone::shared().failNextRecorder("the microphone is busy");
    codes.clear();
    manager().asyncStartRecordingWithFileName("c.amr", note);
    EXPECT_EQ(codes, std::vector<int>{1035});
    EXPECT_FALSE(pa::AudioSession::shared().isActive());

    // A recording that ends unsuccessfully (the disk filled) is reported, not dropped.
    manager().asyncStartRecordingWithFileName("d.amr", nullptr);
    // Two seconds, well over the one-second limit, so the error below can only come from the
    // failed recording and not from the -100 for short ones.
    advance(2);
    pa::Microphone::shared().failNextRecording();
    std::optional<Stopped> out;
    manager().asyncStopRecordingWithCompletion([&](std::optional<std::string> p, std::int64_t s, EMDeviceResult e) {
        out = Stopped{true, p, s, e};
    });
    ASSERT_TRUE(runUntil([&] { return out.has_value(); }));
    EXPECT_EQ(errorCode(out->error), 1035);
    EXPECT_FALSE(out->path);
    EXPECT_FALSE(files::exists(buffer("d.wav")));
    EXPECT_FALSE(files::exists(buffer("d.amr")));
}

TEST_F(DeviceAudioTest, ANewRecordingOfANameNeverHandsOutTheEarlierFile) {
    ASSERT_TRUE(record("same.amr", 1.5).path);
    // Read before the second start, which removes the file.
    const auto earlier = *files::read(buffer("same.amr"));
    pa::Microphone::shared().setSource(pa::Microphone::silence());
    manager().asyncStartRecordingWithFileName("same.amr", nullptr);
    // The earlier file is gone as soon as the start call returns, long before a new one could be
    // made. Cancelling does not bring it back, so nobody can be given the old voice under the
    // reused name.
    EXPECT_FALSE(files::exists(buffer("same.amr")));
    manager().cancelCurrentRecording();
    EXPECT_FALSE(files::exists(buffer("same.amr")));
    EXPECT_FALSE(earlier.empty());
}

TEST_F(DeviceAudioTest, PlayingMakesTheWavTwinOffTheMainThreadOnceAndFinishes) {
    const Stopped s = record("play.amr", 2);
    ASSERT_TRUE(s.path);
    pa::AudioSession::shared().clearCalls();

    int finished = 0;
    // Holds an error until the completion replaces it, so the later check that it is empty proves
    // that success was really delivered.
    EMDeviceResult result{EMDeviceError{}};
    manager().asyncPlayingWithPath(*s.path, [&](EMDeviceResult r) {
        ++finished;
        result = r;
    });
    // Converting: nothing plays yet, the main thread is free.
    EXPECT_TRUE(manager().isPlaying());
    // A live player appears only after the conversion, which makes it the sign that the twin is
    // complete and may be examined.
    ASSERT_TRUE(runUntil([] { return !pa::AudioPlayer::livePlayers().empty(); }));
    const std::string twin = buffer("play.wav");
    EXPECT_TRUE(files::exists(twin));
    // 2 s are 100 frames of 320 bytes behind the 48-byte header: 32048 bytes.
    EXPECT_EQ(files::stat(twin)->size, 48u + 100 * 320);
    EXPECT_EQ(pa::AudioSession::shared().category(), pa::Category::Playback);
    EXPECT_TRUE(pa::AudioSession::shared().isActive());

    // Slightly more than the 2 s of sound, so the player reaches its end.
    advance(2.1);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(result);
    EXPECT_FALSE(manager().isPlaying());
    EXPECT_EQ(pa::AudioSession::shared().category(), pa::Category::Ambient);
    EXPECT_FALSE(pa::AudioSession::shared().isActive());

    // The second time the twin plays at once, unchanged.
    const double made = files::stat(twin)->modified;
    // With the twin in place there is nothing to convert, so the player must exist when this call
    // returns; that is why no runUntil() follows. The unchanged modification time shows that the
    // twin was not written again.
    manager().asyncPlayingWithPath(*s.path, nullptr);
    EXPECT_FALSE(pa::AudioPlayer::livePlayers().empty());
    EXPECT_EQ(files::stat(twin)->modified, made);
    manager().stopPlaying();
    EXPECT_FALSE(manager().isPlaying());
}

TEST_F(DeviceAudioTest, ATwinOlderThanItsVoiceFileIsMadeAgain) {
    const std::string amr = buffer("old.amr"), twin = buffer("old.wav");
    ASSERT_TRUE(files::makeDirectories(EMCDDeviceManager::chatBufferDirectory()));
    // The old twin is itself a well-formed WAV file, so only its age can be the reason for making
    // it again.
    ASSERT_TRUE(files::write(twin, voicetest::wavBytes(voicetest::tone(8000, 200, 0.2, 0.2))));
    // Moves the twin's modification time back an hour; the AMR file made next is then clearly the
    // newer of the two.
    ASSERT_EQ(voicetest::run("touch -d '1 hour ago' '" + twin + "'"), 0);
    ASSERT_EQ(voicetest::run("sox -n -r 8000 -c 1 -C 7 -t amr-nb '" + amr + "' synth 3 sine 440"), 0);
    manager().asyncPlayingWithPath(amr, nullptr);
    ASSERT_TRUE(runUntil([] { return !pa::AudioPlayer::livePlayers().empty(); }));
    // The 3 s of the voice file give 150 frames, 48048 bytes. Size and duration together show that
    // the player got the new twin, not the old one.
    EXPECT_EQ(files::stat(twin)->size, 48u + 150 * 320);
    EXPECT_DOUBLE_EQ(pa::AudioPlayer::livePlayers().front()->duration(), 3.0);
}

TEST_F(DeviceAudioTest, ASecondPlaybackStopsTheFirstSilently) {
    const auto a = record("first.amr", 1.5).path, b = record("second.amr", 1.5).path;
    ASSERT_TRUE(a && b);
    int firstCalls = 0, secondCalls = 0;
    manager().asyncPlayingWithPath(*a, [&](EMDeviceResult) { ++firstCalls; });
    manager().asyncPlayingWithPath(*b, [&](EMDeviceResult) { ++secondCalls; });  // while the first converts
    ASSERT_TRUE(
        runUntil([&] { return files::exists(buffer("second.wav")) && !pa::AudioPlayer::livePlayers().empty(); }));
    // Lets the first file's conversion run out as well. If its end still started a player, the
    // count of one below would fail.
    runUntilIdle();
    ASSERT_EQ(pa::AudioPlayer::livePlayers().size(), 1u);
    EXPECT_EQ(pa::AudioPlayer::livePlayers().front()->path(), buffer("second.wav"));
    // Replaces the second playback while it runs, where the earlier replacement happened during a
    // conversion.
    manager().asyncPlayingWithPath(*a, [&](EMDeviceResult) { ++firstCalls; });
    ASSERT_TRUE(runUntil([&] {
        return pa::AudioPlayer::livePlayers().size() == 1 &&
               pa::AudioPlayer::livePlayers().front()->path() == buffer("first.wav");
    }));
    advance(2);
    EXPECT_EQ(secondCalls, 0);
    // Both starts of the first file count here, so 1 means that the replaced start stayed silent
    // and the replay finished once.
    EXPECT_EQ(firstCalls, 1);
}

TEST_F(DeviceAudioTest, PlaybackErrors) {
    ASSERT_TRUE(files::makeDirectories(EMCDDeviceManager::chatBufferDirectory()));
    std::vector<int> codes;
    auto note = [&](EMDeviceResult r) { codes.push_back(errorCode(r)); };
    manager().asyncPlayingWithPath(buffer("missing.amr"), note);
    ASSERT_TRUE(files::write(buffer("bad.amr"), "not a voice file"));
    manager().asyncPlayingWithPath(buffer("bad.amr"), note);
    // Conversion of bad.amr is attempted off the main thread, so its error arrives later than the
    // call and has to be awaited.
    ASSERT_TRUE(runUntil([&] { return codes.size() == 2; }));
    EXPECT_FALSE(files::exists(buffer("bad.wav")));
    // A twin whose samples end early stops with a decoding error.
    std::string damaged = voicetest::wavBytes(voicetest::tone(8000, 300, 0.3));
    // Cuts the file after its header was built: the header still promises the full length, but
    // half the bytes are gone.
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(files::write(buffer("cut.wav"), damaged));
    // There is no cut.amr, only its twin. The expected 1037, and not the -101 of a missing file,
    // shows that an existing twin is played without the voice file.
    manager().asyncPlayingWithPath(buffer("cut.amr"), note);
    advance(1);
    EXPECT_EQ(codes, (std::vector<int>{-101, -101, 1037}));
    EXPECT_FALSE(manager().isPlaying());
    EXPECT_EQ(pa::AudioSession::shared().category(), pa::Category::Ambient);
}

TEST_F(DeviceAudioTest, ARefusedSessionChangeIsNotTakenAsCurrent) {
    pa::AudioSession::shared().failNextCategoryChange("refused");
    auto r = manager().setupAudioSessionCategory(EMAudioSession::Playback, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 1035);
    // Nothing was set before in this test, so the category remains empty after the refusal.
    EXPECT_EQ(manager().currentCategory(), "");
    EXPECT_FALSE(manager().currentActive());

    // Setting up the session takes two steps, category first and activation second, and the
    // manager has to record each by its own outcome.
    pa::AudioSession::shared().failNextActivation("refused");
    EXPECT_TRUE(manager().setupAudioSessionCategory(EMAudioSession::Record, true));
    EXPECT_EQ(manager().currentCategory(), "AVAudioSessionCategoryRecord");  // the category did change
    EXPECT_FALSE(manager().currentActive());                                 // the activation did not

    // Each armed failure is used up by one change, so both steps succeed now and the manager
    // agrees with the session again.
    EXPECT_FALSE(manager().setupAudioSessionCategory(EMAudioSession::Playback, true));
    EXPECT_EQ(manager().currentCategory(), "AVAudioSessionCategoryPlayback");
    EXPECT_EQ(pa::AudioSession::shared().category(), pa::Category::Playback);
    EXPECT_TRUE(pa::AudioSession::shared().isActive());
}

TEST_F(DeviceAudioTest, TheMeterFollowsTheMicrophone) {
    EXPECT_EQ(manager().emPeekRecorderVoiceMeter(), 0);
    manager().asyncStartRecordingWithFileName("meter.amr", nullptr);
    advance(0.3);
    // The meter gives the peak of the tone, 0.5, and not its RMS of about 0.35.
    EXPECT_NEAR(manager().emPeekRecorderVoiceMeter(), 0.5, 0.02);
    pa::Microphone::shared().setSource(pa::Microphone::silence());
    advance(0.3);
    EXPECT_NEAR(manager().emPeekRecorderVoiceMeter(), 0, 1e-6);
    manager().cancelCurrentRecording();
    EXPECT_EQ(manager().emPeekRecorderVoiceMeter(), 0);
}

// Keeps the reported changes in order, so a test can see both how many arrived and which way they
// went.
class ProximityListener : public EMCDDeviceManagerDelegate {
public:
    std::vector<bool> changes;
    void proximitySensorChanged(bool close) override { changes.push_back(close); }
};

TEST_F(DeviceAudioTest, TheProximitySensorTellsTheDelegateWhileEnabled) {
    auto listener = std::make_shared<ProximityListener>();
    manager().delegate = listener;
    EXPECT_TRUE(manager().isSupportProximitySensor());
    EXPECT_FALSE(manager().isProximitySensorEnabled());
    // Must not reach the delegate: the list checked below is {true, false}, where a report of this
    // change would put another true in front.
    pa::ProximitySensor::shared().setProximityState(true);  // not monitored
    EXPECT_TRUE(manager().enableProximitySensor());
    pa::ProximitySensor::shared().setProximityState(true);
    EXPECT_TRUE(manager().isCloseToUser());
    pa::ProximitySensor::shared().setProximityState(false);
    EXPECT_TRUE(manager().disableProximitySensor());
    EXPECT_EQ(listener->changes, (std::vector<bool>{true, false}));

    // A phone without the sensor.
    pa::ProximitySensor::shared().setSupported(false);
    // Support is switched off before the manager is replaced, so the new instance meets a phone
    // without the sensor from its start. The delegate has to be set again on that instance.
    EMCDDeviceManager::resetSharedInstance();
    manager().delegate = listener;
    EXPECT_FALSE(manager().isSupportProximitySensor());
    EXPECT_FALSE(manager().enableProximitySensor());
    EXPECT_FALSE(manager().disableProximitySensor());
    pa::ProximitySensor::shared().setProximityState(true);
    // Still the two changes from before: the one just made was not passed on.
    EXPECT_EQ(listener->changes.size(), 2u);
}

TEST_F(DeviceAudioTest, NewMessageSoundAndVibration) {
    const auto id = manager().playNewMessageSound();
    ASSERT_NE(id, 0u);
    manager().playVibration();
    auto played = pa::playedSystemSounds();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_NE(played[0].path.find("ImClient.bundle/in.caf"), std::string::npos);
    EXPECT_EQ(played[1].id, pa::kSystemSoundIDVibrate);
    EXPECT_EQ(pa::vibrationCount(), 1);
    // The vibration is among the two played sounds but does not count as a live one, so only the
    // message sound is left to dispose of.
    EXPECT_EQ(pa::liveSystemSoundCount(), 1u);
    advance(1.1);
    EXPECT_EQ(pa::liveSystemSoundCount(), 0u);  // disposed of once played
}
