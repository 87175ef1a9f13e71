/*
 * Plays one sound file at a time through a single state object that lives as long as the process.
 * Starting a file first stops the previous one, then stores the new player together with its
 * finishing block. The player reports back through a weakly held delegate, and either callback
 * empties the state before it hands the block its result.
 */
#include "chat/audio/em_audio_player_util.h"
#include "foundation/lang/ms_localizable.h"

#include <memory>

#include "platform/audio/audio_player.h"
#include "platform/runtime/files.h"

struct EMAudioPlayerState : platform::audio::AudioPlayerDelegate, std::enable_shared_from_this<EMAudioPlayerState> {
    std::shared_ptr<platform::audio::AudioPlayer> player;
    EMAudioPlayerUtil::FinishBlock finish;

    void audioPlayerDidFinishPlaying(platform::audio::AudioPlayer& p, bool) override {
        if (player.get() != &p) return;
        // The state is emptied before the block runs, so a block that starts another file does not
        // have its new player wiped afterwards.
        auto done = std::move(finish);
        finish = nullptr;
        player.reset();
        if (done) done(std::nullopt);
    }
    void audioPlayerDecodeErrorDidOccur(platform::audio::AudioPlayer& p, const std::string&) override {
        if (player.get() != &p) return;
        auto done = std::move(finish);
        finish = nullptr;
        player.reset();
        if (done) done(EMDeviceError::make(EMDeviceErrorCode::kPlayFailed, MSLocalizedKey("error.palyFail")));
    }
};

EMAudioPlayerState& EMAudioPlayerUtil::state() {
    // Held by a shared_ptr because weak_from_this() yields an empty pointer for an object that no
    // shared_ptr owns.
    static auto s = std::make_shared<EMAudioPlayerState>();
    return *s;
}

bool EMAudioPlayerUtil::isPlaying() { return state().player != nullptr; }

std::optional<std::string> EMAudioPlayerUtil::playingFilePath() {
    auto& s = state();
    if (!s.player || !s.player->isPlaying()) return std::nullopt;
    return s.player->path();
}

void EMAudioPlayerUtil::asyncPlayingWithPath(const std::string& path, FinishBlock completion) {
    stopCurrentPlaying();
    auto& s = state();
    if (!platform::files::exists(path)) {
        if (completion) completion(EMDeviceError::make(EMDeviceErrorCode::kNotFound, MSLocalizedKey("error.notFound")));
        return;
    }
    auto player = platform::audio::AudioPlayer::withContentsOfFile(path);
    if (!player) {
        if (completion)
            completion(EMDeviceError::make(EMDeviceErrorCode::kInitFailed, MSLocalizedKey("error.initPlayerFail")));
        return;
    }
    s.player = player;
    s.finish = std::move(completion);
    player->delegate = s.weak_from_this();
    player->prepareToPlay();
    player->play();
}

void EMAudioPlayerUtil::stopCurrentPlaying() {
    auto& s = state();
    if (s.player) {
        // Detached before the stop, so that stopping cannot report back to this state.
        s.player->delegate.reset();
        s.player->stop();
        s.player.reset();
    }
    s.finish = nullptr;
}
