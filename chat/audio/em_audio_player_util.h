#pragma once
#include <functional>
#include <optional>
#include <string>

#include "chat/audio/em_device_error.h"

struct EMAudioPlayerState;

// The one platform player of voice messages (WAV files). Main thread; the
// finishing block is called when the file has played (none), when it could
// not be played (1010 missing, 1035 no player) or on a decoding error (1037).
class EMAudioPlayerUtil {
public:
    using FinishBlock = std::function<void(EMDeviceResult)>;

    static bool isPlaying();
    // The file being played while the player plays, else none.
    static std::optional<std::string> playingFilePath();
    static void asyncPlayingWithPath(const std::string& path, FinishBlock completion);
    // Stops; the finishing block is dropped without being called.
    static void stopCurrentPlaying();

private:
    static EMAudioPlayerState& state();
};
