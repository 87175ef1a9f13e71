/*
 * Lists the distortion presets and maps their names to values and back. One table of short names
 * is the source: the prefixed names, the JSON forms and both lookups are derived from it on each
 * call. An entry's position is its value, so inserting or moving one shifts the values of others.
 */
#include "foundation/util/ttm_audio_unit_effect_helper.h"

#include "platform/runtime/json.h"

namespace {

// Index = the preset's value.
constexpr const char* kDistortionPresetShortNames[] = {
    "DrumsBitBrush",
    "DrumsBufferBeats",
    "DrumsLoFi",
    "MultiBrokenSpeaker",
    "MultiCellphoneConcert",
    "MultiDecimated1",
    "MultiDecimated2",
    "MultiDecimated3",
    "MultiDecimated4",
    "MultiDistortedFunk",
    "MultiDistortedCubed",
    "MultiDistortedSquared",
    "MultiEcho1",
    "MultiEcho2",
    "MultiEchoTight1",
    "MultiEchoTight2",
    "MultiEverythingIsBroken",
    "SpeechAlienChatter",
    "SpeechCosmicInterference",
    "SpeechGoldenPi",
    "SpeechRadioTower",
    "SpeechWaves",
};

}  // namespace

std::vector<std::string> TTMAudioUnitEffectHelper::factoryPresetShortNames() {
    return {std::begin(kDistortionPresetShortNames), std::end(kDistortionPresetShortNames)};
}

std::vector<std::string> TTMAudioUnitEffectHelper::factoryPresetNames() {
    std::vector<std::string> names;
    for (const char* s : kDistortionPresetShortNames) names.push_back(std::string(kPresetPrefix) + s);
    return names;
}

Json TTMAudioUnitEffectHelper::factoryPresets() {
    Json list = Json::array();
    int value = 0;
    // Counts up in step with the names, so the values match the table's positions.
    for (const auto& name : factoryPresetNames()) list.push_back(Json{{name, value++}});
    return list;
}

Json TTMAudioUnitEffectHelper::factoryPresetDictionary() {
    Json all = Json::object();
    // Each entry is an object with one key, and the names are distinct, so merging them overwrites
    // nothing.
    for (const auto& entry : factoryPresets()) all.update(entry);
    return all;
}

// Compares the full, prefixed name exactly, including case, and returns its position: the prefix
// followed by "DrumsLoFi" gives 2.
int TTMAudioUnitEffectHelper::valueForFactoryPresetName(const std::string& name) {
    const auto names = factoryPresetNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

int TTMAudioUnitEffectHelper::valueForFactoryPresetShortName(const std::string& shortName) {
    // The prefix is added unconditionally, so a name that already carries it is not found and
    // gives -1.
    return valueForFactoryPresetName(kPresetPrefix + shortName);
}
