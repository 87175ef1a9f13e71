#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat/audio/em_device_error.h"

namespace platform::audio {
class AudioRecorder;
}

struct EMAudioRecorderState;

// The one platform recorder of voice messages: 8000 Hz 16-bit mono linear
// PCM into a WAV file, metering on. Started on the main thread; its stop
// runs on a default-priority background queue, where the finishing block is
// called with the recorded file (none when the recording failed).
class EMAudioRecorderUtil {
public:
    using StartCompletion = std::function<void(EMDeviceResult)>;
    using FinishBlock = std::function<void(std::optional<std::string> recordPath)>;

    static bool isRecording();
    // The path's extension becomes "wav".
    static void asyncStartRecordingWithPreparePath(const std::string& path, StartCompletion completion);
    static void asyncStopRecordingWithCompletion(FinishBlock completion);
    // Stops without finishing: the block is dropped, the file removed.
    static void cancelCurrentRecording();
    static std::shared_ptr<platform::audio::AudioRecorder> recorder();

private:
    static EMAudioRecorderState& state();
};
