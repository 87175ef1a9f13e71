#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat/audio/em_device_error.h"

class EMCDDeviceManagerProximitySensorDelegate {
public:
    virtual ~EMCDDeviceManagerProximitySensorDelegate() = default;
    virtual void proximitySensorChanged(bool /*isCloseToUser*/) {}
};
class EMCDDeviceManagerDelegate : public EMCDDeviceManagerProximitySensorDelegate {};

// Audio session kinds the chat asks for.
enum class EMAudioSession { Ambient = 0, Playback = 1, Record = 2 };

struct EMCDDeviceManagerState;

// The chat's one door to the phone's audio: voice recording into WAV files
// under Library/appdata/chatbuffer/ (sent as AMR), playback of AMR or WAV
// voice files (through a WAV twin beside the AMR file), the audio session
// for each, the proximity sensor, the microphone level and the new-message
// sound and vibration. Called on the main thread; every completion runs on
// the main thread. Conversions run on a background queue.
class EMCDDeviceManager {
public:
    static EMCDDeviceManager& sharedInstance();
    // A fresh manager over the current device (tests start a new process so).
    static void resetSharedInstance();
    ~EMCDDeviceManager();

    std::weak_ptr<EMCDDeviceManagerDelegate> delegate;

    // ---- recording ----
    using RecordStopCompletion =
        std::function<void(std::optional<std::string> amrPath, std::int64_t seconds, EMDeviceResult)>;
    void asyncStartRecordingWithFileName(const std::string& fileName, std::function<void(EMDeviceResult)> completion);
    void asyncStopRecordingWithCompletion(RecordStopCompletion completion);
    void cancelCurrentRecording();
    bool isRecording() const;
    static double recordMinDuration() { return 1.0; }
    // Library/appdata/chatbuffer/ of the device.
    static std::string chatBufferDirectory();

    // ---- playing ----
    void asyncPlayingWithPath(const std::string& path, std::function<void(EMDeviceResult)> completion);
    void stopPlaying();
    void stopPlayingWithChangeCategory(bool changeCategory);
    // A player exists, or a voice file is being made ready to play.
    bool isPlaying() const;

    // ---- audio session ----
    EMDeviceResult setupAudioSessionCategory(EMAudioSession session, bool isActive);
    const std::string& currentCategory() const;
    bool currentActive() const;

    // ---- conversions: whether the target is there afterwards ----
    bool convertAMR(const std::string& amrFilePath, const std::string& wavFilePath);
    bool convertWAV(const std::string& wavFilePath, const std::string& amrFilePath);

    // ---- reminders ----
    // The system sound played (0 when the sound file is missing).
    std::uint32_t playNewMessageSound();
    void playVibration();

    // ---- microphone ----
    bool emCheckMicrophoneAvailability();
    // The linear peak level of the recording, 0 to 1 (0 while none runs).
    double emPeekRecorderVoiceMeter();

    // ---- proximity sensor ----
    bool isProximitySensorEnabled() const;
    bool enableProximitySensor();
    bool disableProximitySensor();
    bool isSupportProximitySensor() const { return supportProximitySensor_; }
    bool isCloseToUser() const { return closeToUser_; }

private:
    EMCDDeviceManager();
    void sensorStateChanged();
    void finishRecording(std::optional<std::string> wavPath, std::int64_t seconds, RecordStopCompletion completion);

    std::shared_ptr<EMCDDeviceManagerState> state_;
    double recorderStartDate_ = 0;
    double recorderEndDate_ = 0;
    std::string currentCategory_;
    bool currentActive_ = false;
    bool supportProximitySensor_ = false;
    bool closeToUser_ = false;
};
