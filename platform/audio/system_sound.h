#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Short system sounds (alerts, the vibration) as the phone's audio kit offers
// them. The device has no speaker or motor: a sound is made from a file,
// playing it is recorded, and its completion runs on the main run loop after
// the sound's length. Main thread.
namespace platform::audio {

using SystemSoundID = std::uint32_t;
inline constexpr SystemSoundID kSystemSoundIDVibrate = 4095;

// Nothing when the file cannot be read.
std::optional<SystemSoundID> createSystemSoundID(const std::string& path);
void addSystemSoundCompletion(SystemSoundID id, std::function<void(SystemSoundID)> completion);
// Plays a made sound, or the vibration; an unknown id plays nothing.
void playSystemSound(SystemSoundID id);
bool disposeSystemSoundID(SystemSoundID id);

// What was heard (and felt), for tests.
struct PlayedSystemSound {
    SystemSoundID id = 0;
    std::string path;  // empty for the vibration
};
std::vector<PlayedSystemSound> playedSystemSounds();
int vibrationCount();
// Sounds made and not yet disposed of.
std::size_t liveSystemSoundCount();
void resetSystemSounds();

}  // namespace platform::audio
