#include "platform/audio/audio_player.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"

namespace platform::audio {

namespace {

std::mutex& playersMutex() {
    static std::mutex m;
    return m;
}
std::vector<AudioPlayer*>& players() {
    static std::vector<AudioPlayer*> list;
    return list;
}
std::atomic<bool> remoteControl{false};

std::uint32_t le32(const std::string& b, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Seconds of a RIFF/WAVE file: data bytes / byte rate; 1 s for anything else.
double soundSeconds(const std::string& bytes) {
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return 1;
    std::uint32_t byteRate = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = le32(bytes, at + 4);
        if (id == "fmt " && at + 16 <= bytes.size()) byteRate = le32(bytes, at + 16);
        if (id == "data") return byteRate > 0 ? static_cast<double>(size) / byteRate : 1;
        at += 8 + size + (size & 1);
    }
    return 1;
}

}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::withContentsOfFile(const std::string& path, std::string* error) {
    auto bytes = files::read(path);
    if (!bytes) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(path, soundSeconds(*bytes)));
}

AudioPlayer::AudioPlayer(std::string path, double duration) : path_(std::move(path)), duration_(duration) {
    std::lock_guard<std::mutex> lock(playersMutex());
    players().push_back(this);
}

AudioPlayer::~AudioPlayer() {
    if (endTimer_) endTimer_->invalidate();
    std::lock_guard<std::mutex> lock(playersMutex());
    auto& list = players();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<AudioPlayer*> AudioPlayer::livePlayers() {
    std::lock_guard<std::mutex> lock(playersMutex());
    return players();
}

bool AudioPlayer::prepareToPlay() {
    prepared_ = true;
    return true;
}

bool AudioPlayer::play() {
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
    endTimer_ = Timer::scheduled(std::max(duration_, 0.01), false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self || !self->playing_) return;
        if (self->loopsLeft_ != 0) {
            if (self->loopsLeft_ > 0) --self->loopsLeft_;
            ++self->playCount_;
            self->scheduleEnd();
            return;
        }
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

void AudioPlayer::endInterruption(unsigned long options) {
    if (auto d = delegate.lock()) d->audioPlayerEndInterruption(*this, options);
}

void beginReceivingRemoteControlEvents() { remoteControl = true; }
void endReceivingRemoteControlEvents() { remoteControl = false; }
bool isReceivingRemoteControlEvents() { return remoteControl; }

}  // namespace platform::audio
