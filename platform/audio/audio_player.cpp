/*
 * Runs the course of a sound by time alone: the file is read for its length, and a timer stands
 * for the playing. When the timer fires, the player either starts another loop or stops and tells
 * its delegate that it finished or that decoding failed. Pausing cancels the timer, so no end is
 * reported. Each player also enters itself in a process-wide list, guarded by one mutex, for as
 * long as it lives. Players must be owned by a shared_ptr, because the timer holds them weakly.
 */
#include "platform/audio/audio_player.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/audio/sound_file.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"

namespace platform::audio {

namespace {

std::mutex& playersMutex() {
    static std::mutex m;
    return m;
}
// Plain pointers that own nothing; hold playersMutex() while touching the list.
std::vector<AudioPlayer*>& players() {
    static std::vector<AudioPlayer*> list;
    return list;
}
std::atomic<bool> remoteControl{false};

}  // namespace

// Returns null only when the file cannot be read, with the reason in error if one was passed. A
// damaged sound still gives a player, which fails later while playing.
std::shared_ptr<AudioPlayer> AudioPlayer::withContentsOfFile(const std::string& path, std::string* error) {
    auto bytes = files::read(path);
    if (!bytes) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    const SoundFileInfo info = soundFileInfo(*bytes);
    auto player = std::shared_ptr<AudioPlayer>(new AudioPlayer(path, info.seconds));
    if (info.damaged) player->decodeFailsAt_ = info.playableSeconds;
    return player;
}

AudioPlayer::AudioPlayer(std::string path, double duration) : path_(std::move(path)), duration_(duration) {
    std::lock_guard<std::mutex> lock(playersMutex());
    players().push_back(this);
}

AudioPlayer::~AudioPlayer() {
    if (endTimer_) endTimer_->invalidate();
    std::lock_guard<std::mutex> lock(playersMutex());
    auto& list = players();
    // Must happen before the object is gone, or livePlayers() would hand out a dangling pointer.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The copy can be walked without the lock, but its pointers last only as long as their owners keep
// the players.
std::vector<AudioPlayer*> AudioPlayer::livePlayers() {
    std::lock_guard<std::mutex> lock(playersMutex());
    return players();
}

bool AudioPlayer::prepareToPlay() {
    prepared_ = true;
    return true;
}

bool AudioPlayer::play() {
    // A second call while playing neither restarts the timer nor raises the count.
    if (playing_) return true;
    prepared_ = true;
    playing_ = true;
    ++playCount_;
    loopsLeft_ = numberOfLoops;
    scheduleEnd();
    return true;
}

void AudioPlayer::scheduleEnd() {
    if (endTimer_) endTimer_->invalidate();
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    const bool fails = decodeFailsAt_ >= 0;
    // A damaged sound ends where its readable data ends, any other at its full length. The floor
    // of 0.01 seconds lets an empty sound end through the timer as well.
    endTimer_ = Timer::scheduled(std::max(fails ? decodeFailsAt_ : duration_, 0.01), false, [weak, fails](Timer&) {
        auto self = weak.lock();
        if (!self || !self->playing_) return;
        if (fails) {
            self->playing_ = false;
            if (auto d = self->delegate.lock()) d->audioPlayerDecodeErrorDidOccur(*self, "the sound's data ends early");
            return;
        }
        // A positive count runs down and a negative one repeats until paused. With numberOfLoops
        // at 2 the sound runs three times and playCount_ rises by 3.
        if (self->loopsLeft_ != 0) {
            if (self->loopsLeft_ > 0) --self->loopsLeft_;
            ++self->playCount_;
            self->scheduleEnd();
            return;
        }
        // Cleared before the delegate is told, so that a play() from inside the callback starts
        // anew instead of returning early.
        self->playing_ = false;
        if (auto d = self->delegate.lock()) d->audioPlayerDidFinishPlaying(*self, true);
    });
}

void AudioPlayer::pause() {
    playing_ = false;
    if (endTimer_) endTimer_->invalidate();
}

void AudioPlayer::stop() {
    pause();
    prepared_ = false;
}

void AudioPlayer::beginInterruption() {
    pause();
    if (auto d = delegate.lock()) d->audioPlayerBeginInterruption(*this);
}

// Does not resume by itself; whether to call play() again is left to the delegate.
void AudioPlayer::endInterruption(unsigned long options) {
    if (auto d = delegate.lock()) d->audioPlayerEndInterruption(*this, options);
}

void beginReceivingRemoteControlEvents() { remoteControl = true; }
void endReceivingRemoteControlEvents() { remoteControl = false; }
bool isReceivingRemoteControlEvents() { return remoteControl; }

}  // namespace platform::audio
