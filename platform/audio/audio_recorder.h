#pragma once
// The phone's microphone and a recorder of linear PCM into a WAV file, as
// the phone's audio kit offers them. The device has no microphone: what it
// hears comes from a source that tests (or the demo) set, and time is the
// platform clock, so a recording of n seconds holds n seconds of samples.
// The recorder writes the samples due as the clock moves (a 50 ms timer on
// the main run loop, and at stop) and writes the header's lengths at stop.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

namespace platform::audio {

// What the microphone hears: sample `index` of a recording at `sampleRate`,
// from -1 to 1.
using MicrophoneSource = std::function<double(std::int64_t index, double sampleRate)>;

class Microphone {
public:
    static Microphone& shared();
    // Back to a quiet room, no failures planned.
    void reset();
    void setSource(MicrophoneSource source);
    double sample(std::int64_t index, double sampleRate) const;
    static MicrophoneSource silence();
    static MicrophoneSource tone(double hertz, double amplitude);

    // Test hooks: the next recorder cannot be made; the next recording ends
    // unsuccessfully (as when the disk fills).
    void failNextRecorder(std::string error);
    void failNextRecording();
    std::optional<std::string> takeRecorderFailure();
    bool takeRecordingFailure();

private:
    mutable std::mutex mutex_;
    MicrophoneSource source_;
    std::optional<std::string> failRecorder_;
    bool failRecording_ = false;
};

// Linear PCM is the only format the stand-in writes.
inline constexpr std::uint32_t kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'

struct RecorderSettings {
    double sampleRate = 8000;
    std::uint32_t formatId = kAudioFormatLinearPCM;
    int bitDepth = 16;
    int channels = 1;
};

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // On the thread that called stop().
    virtual void audioRecorderDidFinishRecording(AudioRecorder&, bool /*successfully*/) {}
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder&, const std::string& /*error*/) {}
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    // Makes the file at once; nullptr (and `error`) when the settings are not
    // linear PCM of 8 or 16 bits, or the file cannot be made.
    static std::shared_ptr<AudioRecorder> withPath(const std::string& path, const RecorderSettings& settings,
                                                   std::string* error = nullptr);
    ~AudioRecorder();

    bool prepareToRecord();
    // Main thread.
    bool record();
    // Any thread: writes what is due, closes the file, tells the delegate.
    void stop();
    bool isRecording() const;
    // Seconds recorded so far.
    double currentTime() const;
    const std::string& path() const { return path_; }
    const RecorderSettings& settings() const { return settings_; }
    // Removes the file; only while not recording.
    bool deleteRecording();

    bool meteringEnabled = false;
    // Measures the last 50 ms the microphone heard; powers in decibels,
    // -160 for silence, 0 for full scale.
    void updateMeters();
    float peakPowerForChannel(int channel) const;
    float averagePowerForChannel(int channel) const;

    std::weak_ptr<AudioRecorderDelegate> delegate;

    // Every recorder made and not yet destroyed (tests look at them).
    static std::vector<AudioRecorder*> liveRecorders();

private:
    AudioRecorder(std::string path, RecorderSettings settings, std::FILE* file);
    void writeDueSamples();  // with mutex_ held
    bool finishFile();       // with mutex_ held

    std::string path_;
    RecorderSettings settings_;
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool recording_ = false;
    bool failed_ = false;
    double startedAt_ = 0;
    std::int64_t written_ = 0;  // sample frames
    float peak_ = -160, average_ = -160;
    std::shared_ptr<Timer> pump_;
};

}  // namespace platform::audio
