/*
 * Plays bundle sounds through shared players and uploads recorded voice notes. The keep-alive part
 * sets up the audio session, opens a silent looping player and resumes it when an interruption
 * ends; its timer runs apart from that and only logs. The effect player keeps one player for short
 * sounds and another for loops, so the two can sound together. An upload reads the file, obtains
 * an uploader that already carries the note's id, and starts the transfer; the id reaches the
 * delegate only when the uploader reports success.
 */
#include "recording/audio/zv_audio_utilities.h"

#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/log/ms_log.h"
#include "platform/audio/audio_session.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"

namespace pa = platform::audio;

namespace {

// Returns a reference to the holder itself, so that sharedKAA can fill it and
// resetSharedForTesting can empty it.
std::shared_ptr<MSKeepAliveAudio>& keepAliveShared() {
    static std::shared_ptr<MSKeepAliveAudio> kaa;
    return kaa;
}

std::optional<std::string> audioResource(const std::string& name, const std::string& type) {
    return platform::Bundle::main().pathForResource(name, type);
}

}  // namespace

// ---------------------------------------------------------------- keep-alive

std::shared_ptr<MSKeepAliveAudio> MSKeepAliveAudio::sharedKAA() {
    auto& kaa = keepAliveShared();
    // The object must be owned by a shared_ptr: the posted task, the timer and the player's
    // delegate all take weak_from_this, which would be empty without such an owner.
    if (!kaa) kaa = std::shared_ptr<MSKeepAliveAudio>(new MSKeepAliveAudio());
    return kaa;
}

void MSKeepAliveAudio::resetSharedForTesting() { keepAliveShared().reset(); }

MSKeepAliveAudio::~MSKeepAliveAudio() {
    if (timer_) timer_->invalidate();
    if (player_ && player_->isPlaying()) player_->stop();
}

void MSKeepAliveAudio::playKeepAliveAudio() {
    // A weak pointer lets the object die while the task is still queued; the task then does
    // nothing.
    std::weak_ptr<MSKeepAliveAudio> weak = weak_from_this();
    platform::RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->initAudio();
        // A successful initAudio has already started the sound. This line matters when it failed
        // and an earlier, stopped player is still held, which is then started again.
        if (self->player_ && !self->player_->isPlaying()) self->player_->play();
    });
}

void MSKeepAliveAudio::initAudio() { playBackgroundEffect(kResourceName, kResourceType); }

// A refused category or activation is only logged, so the caller goes on to open and play the
// sound.
void MSKeepAliveAudio::refreshActive() {
    auto& session = pa::AudioSession::shared();
    std::string error;
    // Playback that mixes with other apps' audio, so the silent loop never
    // stops the user's music.
    if (!session.setCategory(pa::Category::Playback, pa::CategoryOptionMixWithOthers, &error))
        MSLOG_INFO("error setCategory : %@", error);
    if (!session.setActive(true, false, &error)) MSLOG_INFO("error setActive : %@", error);
}

bool MSKeepAliveAudio::playBackgroundEffect(const std::string& name, const std::string& type) {
    refreshActive();
    pa::beginReceivingRemoteControlEvents();
    auto path = audioResource(name, type);
    if (!path) {
        MSLOG_INFO("no sound %@.%@ in the bundle", name, type);
        return false;
    }
    std::string error;
    auto player = pa::AudioPlayer::withContentsOfFile(*path, &error);
    if (!player) {
        MSLOG_INFO("%@", error);
        return false;
    }
    // The old player is stopped only once the new one has opened, so a missing or unreadable file
    // leaves the current sound running.
    if (player_ && player_->isPlaying()) player_->stop();
    player_ = player;
    player_->prepareToPlay();
    player_->delegate = weak_from_this();
    player_->volume = 0;
    // A negative count repeats the sound until stop is called.
    player_->numberOfLoops = -1;
    player_->play();
    return true;
}

// The player is stopped but kept, while the timer is dropped for good and needs a new initTimer.
void MSKeepAliveAudio::stop() {
    if (player_ && player_->isPlaying()) player_->stop();
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void MSKeepAliveAudio::initTimer() {
    // Ending the earlier timer first keeps repeated calls from leaving several running and
    // counting together.
    if (timer_) timer_->invalidate();
    std::weak_ptr<MSKeepAliveAudio> weak = weak_from_this();
    timer_ = platform::Timer::scheduled(kTimerSeconds, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->timerUpdate();
    });
}

void MSKeepAliveAudio::timerUpdate() {
    ++count_;
    MSLOG_INFO("keepaliveAudio is playing: %i, %lld", player_ && player_->isPlaying() ? 1 : 0,
               static_cast<long long>(count_));
}

void MSKeepAliveAudio::audioPlayerBeginInterruption(pa::AudioPlayer&) { MSLOG_INFO("audioPlayerBeginInterruption"); }

// Playback resumes whatever the options say; they are only logged.
void MSKeepAliveAudio::audioPlayerEndInterruption(pa::AudioPlayer& player, unsigned long options) {
    MSLOG_INFO("flags==%lu", options);
    player.prepareToPlay();
    player.play();
}

// ---------------------------------------------------------------- sound effects

std::shared_ptr<ZVAudioPlayer> ZVAudioPlayer::sharedInstance() {
    static std::shared_ptr<ZVAudioPlayer> one(new ZVAudioPlayer());
    return one;
}

bool ZVAudioPlayer::playEffect(const std::string& name, const std::string& type) {
    auto path = audioResource(name, type);
    if (!path) return false;
    // Held in a member because a local player would be destroyed on return. The assignment also
    // releases the previous effect, so a file that fails to open leaves no effect player.
    effect_ = pa::AudioPlayer::withContentsOfFile(*path);
    if (!effect_) return false;
    effect_->numberOfLoops = 0;
    return effect_->play();
}

bool ZVAudioPlayer::playBackgroundEffect(const std::string& name, const std::string& type) {
    auto& session = pa::AudioSession::shared();
    // Unlike the keep-alive player, this asks for no mixing with other audio. The session is
    // changed before the resource is looked up, so it stays changed even when the name is not
    // found.
    session.setCategory(pa::Category::Playback);
    session.setActive(true);
    pa::beginReceivingRemoteControlEvents();
    auto path = audioResource(name, type);
    if (!path) return false;
    // The old loop ends before the new file is opened; if opening fails, nothing is left playing.
    if (background_ && background_->isPlaying()) background_->stop();
    background_ = pa::AudioPlayer::withContentsOfFile(*path);
    if (!background_) return false;
    background_->numberOfLoops = -1;
    return background_->play();
}

// ---------------------------------------------------------------- voice notes

std::shared_ptr<ZVAudioTool> ZVAudioTool::shareAudioTool() {
    static std::shared_ptr<ZVAudioTool> tool = std::make_shared<ZVAudioTool>();
    return tool;
}

ZVAudioTool::~ZVAudioTool() {
    delegate.reset();
    // Detaches this object from the uploader, which may outlive it if something else holds it.
    if (uploader_) uploader_->setDelegate({});
}

// True means the upload was started, not that it finished. The whole file is read into memory for
// its digest, which goes into both the token request and the upload form.
bool ZVAudioTool::uploadRecAudioWithPath(const std::string& path, const std::string& userId,
                                         const std::string& runnerId) {
    auto bytes = platform::files::read(path);
    if (!bytes) {
        MSLOG_INFO("AudioUploadFailed: cannot read %@", path);
        return false;
    }
    const std::string md5 = platform::crypto::md5Hex(*bytes);
    uploader_ = QiniuSimpleUploaderWrapper::defaultAudioQiniuSimpleUploader(userId, runnerId, md5, kSource);
    if (!uploader_) return false;
    // The delegate and the id are set before uploadFile, so that a success report finds both in
    // place.
    uploader_->setDelegate(weak_from_this());
    audioID = uploader_->audioID;
    uploader_->uploadFile(path, std::nullopt, Json{{"x:user_id", userId}, {"x:md5", md5}});
    return true;
}

void ZVAudioTool::uploadProgressUpdated(const std::string&, float percent) {
    MSLOG_INFO("percent == %.1f", static_cast<double>(percent));
}

void ZVAudioTool::uploadSucceeded(const std::string&, const Json& ret) {
    MSLOG_INFO("ret==%@", ret.dump());
    // Nothing is passed on when the delegate is gone or the token answer brought no id.
    if (auto d = delegate.lock(); d && audioID) d->uploadSucceedWithAudioID(*audioID);
}

// The delegate is not told of a failure; it merely never receives an id.
void ZVAudioTool::uploadFailed(const std::string&, const platform::cloudupload::UploadError&) {
    MSLOG_INFO("AudioUploadFailed");
}
