/*
 * Records a tone from the shared microphone into WAV files, moves time on with advance(), and
 * checks the result through the delegate's counts, the recorder's own state and what the external
 * sox program reads from the file. The last test cuts a recording short and plays it, to see the
 * player's error. The fixture resets the audio device and sets the tone before each test.
 */
#include "platform/audio/audio_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/audio/audio_player.h"
#include "platform/audio/device_audio.h"
#include "platform/runtime/files.h"
#include "platform/testing/device_test.h"

namespace pa = platform::audio;

namespace {

// What sox reads of a file: "rate channels bits seconds".
std::string soxInfo(const std::string& path) {
    // sox runs once per flag and a space follows each answer, so the result ends in a space, as
    // the expected strings do. Without sox, or with a file it cannot read, only the spaces are
    // left.
    std::string out;
    for (const char* flag : {"-r", "-c", "-b", "-D"}) {
        const std::string cmd = std::string("sox --i ") + flag + " '" + path + "' 2>/dev/null";
        std::FILE* p = popen(cmd.c_str(), "r");
        if (!p) return "";
        char line[64] = {};
        // fgets keeps the line break, so it is cut off here; when there is none, find gives npos
        // and substr keeps the whole text.
        if (std::fgets(line, sizeof line, p)) out += std::string(line).substr(0, std::string(line).find('\n'));
        pclose(p);
        out += " ";
    }
    return out;
}

// One object takes both delegate roles, and its counts add up over all recorders and players it is
// given to.
class RecordingListener : public pa::AudioRecorderDelegate, public pa::AudioPlayerDelegate {
public:
    int finished = 0, failed = 0, decodeErrors = 0, played = 0;
    void audioRecorderDidFinishRecording(pa::AudioRecorder&, bool ok) override { ok ? ++finished : ++failed; }
    void audioPlayerDidFinishPlaying(pa::AudioPlayer&, bool) override { ++played; }
    void audioPlayerDecodeErrorDidOccur(pa::AudioPlayer&, const std::string&) override { ++decodeErrors; }
};

class AudioRecorderTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        pa::resetDeviceAudio();
        pa::Microphone::shared().setSource(pa::Microphone::tone(300, 0.5));
    }
    std::string path(const std::string& name) { return documentsPath() + name; }
};

TEST_F(AudioRecorderTest, RecordingsAreWavFilesOfTheirSettingsAndLength) {
    struct Case {
        pa::RecorderSettings settings;
        double seconds;
        std::string sox;
    } cases[] = {
        {{8000, pa::kAudioFormatLinearPCM, 16, 1}, 1.5, "8000 1 16 1.500000 "},
        {{16000, pa::kAudioFormatLinearPCM, 16, 2}, 0.75, "16000 2 16 0.750000 "},
        {{22050, pa::kAudioFormatLinearPCM, 8, 1}, 2, "22050 1 8 2.000000 "},
    };
    // The cases share the name r.wav, so a recording that failed to replace the one before it
    // would show in the sox line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sox);
        auto listener = std::make_shared<RecordingListener>();
        auto recorder = pa::AudioRecorder::withPath(path("r.wav"), c.settings);
        ASSERT_TRUE(recorder);
        recorder->delegate = listener;
        recorder->meteringEnabled = true;
        ASSERT_TRUE(recorder->record());
        // The time is split so that the meter is read while recording is under way: 0.75 s before
        // and 0.75 s after in the first case.
        advance(c.seconds / 2);
        recorder->updateMeters();
        // The tone's amplitude is 0.5, and 20 * log10(0.5) is about -6.02 dB.
        EXPECT_NEAR(recorder->peakPowerForChannel(0), -6.02, 0.2);  // half of full scale
        advance(c.seconds / 2);
        recorder->stop();
        EXPECT_EQ(listener->finished, 1);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(soxInfo(path("r.wav")), c.sox);
    }
}

TEST_F(AudioRecorderTest, RefusedSettingsPlannedFailuresAndDeletion) {
    std::string why;
    EXPECT_FALSE(pa::AudioRecorder::withPath(path("a.wav"), {8000, 0x61616320 /* 'aac ' */, 16, 1}, &why));
    EXPECT_FALSE(pa::AudioRecorder::withPath(path("missing/a.wav"), {}, &why));
    pa::Microphone::shared().failNextRecorder("busy");
    EXPECT_FALSE(pa::AudioRecorder::withPath(path("a.wav"), {}, &why));
    EXPECT_EQ(why, "busy");

    auto listener = std::make_shared<RecordingListener>();
    auto recorder = pa::AudioRecorder::withPath(path("b.wav"), {});
    ASSERT_TRUE(recorder);
    recorder->delegate = listener;
    recorder->record();
    advance(1);
    // Planned after recording has begun, so it is the stop that reports the failure.
    pa::Microphone::shared().failNextRecording();
    recorder->stop();
    EXPECT_EQ(listener->failed, 1);
    EXPECT_TRUE(recorder->deleteRecording());
    EXPECT_FALSE(platform::files::exists(path("b.wav")));
}

TEST_F(AudioRecorderTest, APlayerStopsWithADecodingErrorWhereTheSamplesEnd) {
    auto recorder = pa::AudioRecorder::withPath(path("c.wav"), {});
    recorder->record();
    advance(2);
    recorder->stop();
    auto bytes = *platform::files::read(path("c.wav"));
    // The 44 bytes kept in front are the WAV header, unchanged, so it still announces two seconds
    // of samples.
    ASSERT_TRUE(platform::files::write(path("cut.wav"), bytes.substr(0, 44 + 8000)));  // half a second left

    auto listener = std::make_shared<RecordingListener>();
    for (const char* name : {"c.wav", "cut.wav"}) {
        auto player = pa::AudioPlayer::withContentsOfFile(path(name));
        ASSERT_TRUE(player);
        player->delegate = listener;
        player->play();
        // The cut file runs out at 0.5 s, within this first step; the whole one needs 2 s and ends
        // within the 2.1 s of both steps.
        advance(0.6);
        advance(1.5);
    }
    // One count for each file: a cut file that also reported a normal finish would make this 2.
    EXPECT_EQ(listener->played, 1);
    EXPECT_EQ(listener->decodeErrors, 1);
}

}  // namespace
