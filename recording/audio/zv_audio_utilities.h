#pragma once
// Small audio utilities beside the recorder: a silent keep-alive player, a
// sound-effect player and the voice-note upload of a record. Nothing in the
// app starts them today (background recording rests on background location
// updates); they keep their behaviour for the features that used them.
// Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_player.h"
#include "platform/cloudupload/simple_uploader.h"

namespace platform {
class Timer;
}
class QiniuSimpleUploaderWrapper;

// Plays a silent sound in an endless loop at volume 0, mixed with other
// apps' audio, and picks it up again after an interruption.
class MSKeepAliveAudio : public platform::audio::AudioPlayerDelegate,
                         public std::enable_shared_from_this<MSKeepAliveAudio> {
public:
    static constexpr const char* kResourceName = "streaming-effect";
    static constexpr const char* kResourceType = "aac";
    static constexpr double kTimerSeconds = 15;

    static std::shared_ptr<MSKeepAliveAudio> sharedKAA();
    static void resetSharedForTesting();
    ~MSKeepAliveAudio() override;

    // On the main queue: make the player, then play unless it plays.
    void playKeepAliveAudio();
    void initAudio();
    // False when the resource is missing or the session refused.
    bool playBackgroundEffect(const std::string& name, const std::string& type);
    void refreshActive();
    void stop();
    void initTimer();
    void timerUpdate();

    void audioPlayerBeginInterruption(platform::audio::AudioPlayer&) override;
    void audioPlayerEndInterruption(platform::audio::AudioPlayer&, unsigned long options) override;

    const std::shared_ptr<platform::audio::AudioPlayer>& player() const { return player_; }
    std::int64_t timerCount() const { return count_; }

private:
    std::shared_ptr<platform::audio::AudioPlayer> player_;
    std::shared_ptr<platform::Timer> timer_;
    std::int64_t count_ = 0;
};

// Plays bundle sounds: once, or looped in the background.
class ZVAudioPlayer {
public:
    static std::shared_ptr<ZVAudioPlayer> sharedInstance();
    ZVAudioPlayer(const ZVAudioPlayer&) = delete;
    ZVAudioPlayer& operator=(const ZVAudioPlayer&) = delete;
    bool playEffect(const std::string& name, const std::string& type);
    bool playBackgroundEffect(const std::string& name, const std::string& type);
    const std::shared_ptr<platform::audio::AudioPlayer>& effectPlayer() const { return effect_; }
    const std::shared_ptr<platform::audio::AudioPlayer>& backgroundPlayer() const { return background_; }

private:
    ZVAudioPlayer() = default;
    std::shared_ptr<platform::audio::AudioPlayer> effect_, background_;
};

class AudioToolDelegate {
public:
    virtual ~AudioToolDelegate() = default;
    virtual void uploadSucceedWithAudioID(std::int64_t /*audioId*/) {}
};

// Uploads a record's voice note to cloud storage and hands its id on.
class ZVAudioTool : public platform::cloudupload::UploaderDelegate, public std::enable_shared_from_this<ZVAudioTool> {
public:
    static constexpr const char* kSource = "runner_audio";
    static std::shared_ptr<ZVAudioTool> shareAudioTool();
    ~ZVAudioTool() override;

    // False when the file cannot be read or no upload token was given.
    bool uploadRecAudioWithPath(const std::string& path, const std::string& userId, const std::string& runnerId);

    void uploadProgressUpdated(const std::string& filePath, float percent) override;
    void uploadSucceeded(const std::string& filePath, const Json& ret) override;
    void uploadFailed(const std::string& filePath, const platform::cloudupload::UploadError& error) override;

    std::weak_ptr<AudioToolDelegate> delegate;
    std::optional<std::int64_t> audioID;

private:
    std::shared_ptr<QiniuSimpleUploaderWrapper> uploader_;
};
