#pragma once
// The feedback service's voice recorder and player, over the device's
// microphone recorder and audio player: notes are linear PCM WAV files.
// Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_player.h"

namespace platform {
class Timer;
}
namespace platform::audio {
class AudioRecorder;
}

class RecorderDelegate {
public:
    virtual ~RecorderDelegate() = default;
    // Elapsed seconds of the running recording, about every tenth of a second.
    virtual void updateDuration(double) {}
    virtual void audioPlayerDidFinishPlaying() {}
};

class UMRecorder : public platform::audio::AudioPlayerDelegate, public std::enable_shared_from_this<UMRecorder> {
public:
    // Notes shorter than this are refused.
    static constexpr double kShortestNote = 1.0;
    // Where a note's file comes from: the completion gets its path, or ""
    // when it cannot be had (set by the service).
    using AudioSource = std::function<void(const std::string& replyId, std::function<void(const std::string&)>)>;

    explicit UMRecorder(std::string folder);
    ~UMRecorder() override;

    void setDelegate(std::weak_ptr<RecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    // When set, the delegate hears this exact length once the recording
    // reaches it (the ticks alone may pass it by a fraction).
    double maximumDuration = 0;
    void startRecording();
    // Finishes the recording and keeps it (when long enough).
    void stopRecording();
    void cancelRecording();
    bool isRecording() const;
    bool isPlaying() const;
    // Length of the last finished recording, in seconds.
    double duration() const { return duration_; }
    // The last finished recording's WAV bytes; none when it was refused.
    const std::optional<std::string>& audioData() const { return audioData_; }
    // Hands the last recording over (the service sends it); none is left.
    std::optional<std::string> takeAudioData();

    void startPlaybackWithReplyId(const std::string& replyId);
    void stopPlayback();
    const std::string& currentReplyId() const { return currentReplyId_; }
    AudioSource audioSource;

    void audioPlayerDidFinishPlaying(platform::audio::AudioPlayer&, bool) override;

private:
    void endRecording(bool keep);

    std::string folder_;
    std::weak_ptr<RecorderDelegate> delegate_;
    std::shared_ptr<platform::audio::AudioRecorder> recorder_;
    std::shared_ptr<platform::Timer> ticker_, limit_;
    std::shared_ptr<platform::audio::AudioPlayer> player_;
    std::string currentReplyId_;
    double duration_ = 0;
    std::optional<std::string> audioData_;
};
