/*
 * Keeps made sounds, a log of what was played and a vibration count in one process-wide table
 * behind a mutex. Making a sound reads its file once to measure it. Playing logs the sound and
 * posts a delayed task to the main run loop, and that task looks the id up again before it runs
 * the completion.
 */
#include "platform/audio/system_sound.h"

#include <map>
#include <mutex>

#include "platform/audio/sound_file.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"

namespace platform::audio {

namespace {

struct SystemSoundEntry {
    std::string path;
    double seconds = 1;
    std::function<void(SystemSoundID)> completion;
};

struct SystemSounds {
    std::mutex mutex;
    std::map<SystemSoundID, SystemSoundEntry> sounds;
    SystemSoundID next = 1;
    std::vector<PlayedSystemSound> played;
    int vibrations = 0;
};

SystemSounds& systemSounds() {
    static SystemSounds s;
    return s;
}

}  // namespace

std::optional<SystemSoundID> createSystemSoundID(const std::string& path) {
    auto bytes = files::read(path);
    if (!bytes) return std::nullopt;
    auto& s = systemSounds();
    std::lock_guard lock(s.mutex);
    // The counter steps over the vibration's id, so no file sound is taken for it: after 4094
    // comes 4096.
    if (s.next == kSystemSoundIDVibrate) ++s.next;
    const SystemSoundID id = s.next++;
    // The playable length is stored, so a damaged file completes where its samples run out.
    s.sounds[id] = SystemSoundEntry{path, soundFileInfo(*bytes).playableSeconds, nullptr};
    return id;
}

void addSystemSoundCompletion(SystemSoundID id, std::function<void(SystemSoundID)> completion) {
    auto& s = systemSounds();
    std::lock_guard lock(s.mutex);
    auto it = s.sounds.find(id);
    if (it != s.sounds.end()) it->second.completion = std::move(completion);
}

void playSystemSound(SystemSoundID id) {
    auto& s = systemSounds();
    double seconds;
    {
        std::lock_guard lock(s.mutex);
        // Handled before the lookup, because the vibration has no table entry; it posts no
        // completion.
        if (id == kSystemSoundIDVibrate) {
            ++s.vibrations;
            s.played.push_back({id, ""});
            return;
        }
        auto it = s.sounds.find(id);
        if (it == s.sounds.end()) return;
        s.played.push_back({id, it->second.path});
        seconds = it->second.seconds;
    }
    // The task carries the id alone, so a sound disposed of before its end is no longer found and
    // its completion does not run.
    RunLoop::main().postAfter(seconds, [id] {
        auto& all = systemSounds();
        std::function<void(SystemSoundID)> done;
        {
            std::lock_guard lock(all.mutex);
            auto it = all.sounds.find(id);
            if (it == all.sounds.end()) return;
            // Copied out so that it runs without the lock; a completion that plays or disposes of
            // a sound takes the same non-recursive mutex.
            done = it->second.completion;
        }
        if (done) done(id);
    });
}

bool disposeSystemSoundID(SystemSoundID id) {
    auto& s = systemSounds();
    std::lock_guard lock(s.mutex);
    return s.sounds.erase(id) > 0;
}

std::vector<PlayedSystemSound> playedSystemSounds() {
    auto& s = systemSounds();
    std::lock_guard lock(s.mutex);
    return s.played;
}

int vibrationCount() {
    auto& s = systemSounds();
    std::lock_guard lock(s.mutex);
    return s.vibrations;
}

std::size_t liveSystemSoundCount() {
    auto& s = systemSounds();
    std::lock_guard lock(s.mutex);
    return s.sounds.size();
}

void resetSystemSounds() {
    auto& s = systemSounds();
    std::lock_guard lock(s.mutex);
    s.sounds.clear();
    s.played.clear();
    s.vibrations = 0;
    s.next = 1;
}

}  // namespace platform::audio
