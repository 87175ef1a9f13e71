#pragma once
#include <string>

namespace platform::audio {

// What a player can tell of a sound file's bytes: its length in seconds and,
// for a damaged RIFF/WAVE file, where its samples run out. Formats other than
// WAV are not decoded here and count as one second.
struct SoundFileInfo {
    double seconds = 1;
    bool damaged = false;        // the data ends before its header says, or there is none
    double playableSeconds = 1;  // what plays before the damage
};
SoundFileInfo soundFileInfo(const std::string& bytes);

}  // namespace platform::audio
