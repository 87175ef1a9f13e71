#pragma once
#include <string>
#include <vector>

#include "platform/runtime/json_fwd.h"

// The factory presets of the platform's distortion audio unit, by name and
// value, in the platform's own order (DrumsBitBrush 0 ... SpeechWaves 21).
class TTMAudioUnitEffectHelper {
public:
    static constexpr const char* kPresetPrefix = "AVAudioUnitDistortionPreset";

    // [{"AVAudioUnitDistortionPresetDrumsBitBrush": 0}, ...]
    static Json factoryPresets();
    // {"AVAudioUnitDistortionPresetDrumsBitBrush": 0, ...}
    static Json factoryPresetDictionary();
    static std::vector<std::string> factoryPresetNames();
    // The names without the prefix: "DrumsBitBrush", ...
    static std::vector<std::string> factoryPresetShortNames();
    // -1 for a name not in the table.
    static int valueForFactoryPresetName(const std::string& name);
    static int valueForFactoryPresetShortName(const std::string& shortName);
};
