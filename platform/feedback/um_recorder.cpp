/*
 * Records one voice note at a time into a fixed file under the folder and plays back one note at a
 * time. Stopping a recording moves the file's bytes into memory and deletes the file, and the
 * bytes wait there until they are taken or the next finished note replaces them. Timer and source
 * callbacks hold weak references, so the object must be owned by a shared_ptr.
 */
#include "platform/feedback/um_recorder.h"

#include <algorithm>

#include "platform/audio/audio_recorder.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"

namespace audio = platform::audio;

UMRecorder::UMRecorder(std::string folder) : folder_(std::move(folder)) {}

UMRecorder::~UMRecorder() {
    if (ticker_) ticker_->invalidate();
    if (limit_) limit_->invalidate();
    if (recorder_) recorder_->stop();
    if (player_) player_->stop();
}

bool UMRecorder::isRecording() const { return recorder_ && recorder_->isRecording(); }
bool UMRecorder::isPlaying() const { return player_ && player_->isPlaying(); }

void UMRecorder::startRecording() {
    if (isRecording()) return;
    platform::files::makeDirectories(folder_);
    audio::RecorderSettings settings;
    recorder_ = audio::AudioRecorder::withPath(folder_ + "/recording.wav", settings);
    if (!recorder_ || !recorder_->prepareToRecord() || !recorder_->record()) {
        recorder_.reset();
        return;
    }
    std::weak_ptr<UMRecorder> weak = weak_from_this();
    ticker_ = platform::Timer::scheduled(0.1, true, [weak](platform::Timer&) {
        auto self = weak.lock();
        if (!self || !self->isRecording()) return;
        const double elapsed = self->recorder_->currentTime();
        if (auto d = self->delegate_.lock())
            d->updateDuration(std::min(elapsed, self->maximumDuration > 0 ? self->maximumDuration : elapsed));
    });
    // This timer only reports the limit; recording runs on until stopRecording or cancelRecording
    // is called.
    if (maximumDuration > 0)
        limit_ = platform::Timer::scheduled(maximumDuration, false, [weak](platform::Timer&) {
            auto self = weak.lock();
            if (!self || !self->isRecording()) return;
            if (auto d = self->delegate_.lock()) d->updateDuration(self->maximumDuration);
        });
}

void UMRecorder::stopRecording() { endRecording(true); }
void UMRecorder::cancelRecording() { endRecording(false); }

void UMRecorder::endRecording(bool keep) {
    if (ticker_) ticker_->invalidate();
    if (limit_) limit_->invalidate();
    ticker_.reset();
    limit_.reset();
    if (!recorder_) return;
    auto recorder = std::move(recorder_);
    // Read before stop(), which ends the state being asked about. If nothing was running, the
    // previous note and its duration stay as they were.
    const bool was = recorder->isRecording();
    const double length =
        maximumDuration > 0 ? std::min(recorder->currentTime(), maximumDuration) : recorder->currentTime();
    recorder->stop();
    if (!was) return;
    if (!keep) {
        recorder->deleteRecording();
        return;
    }
    // Set even for a refused note: 0.6 seconds leaves a duration of 0.6 and no audio data.
    duration_ = length;
    audioData_.reset();
    if (length >= kShortestNote) audioData_ = platform::files::read(recorder->path());
    recorder->deleteRecording();
}

std::optional<std::string> UMRecorder::takeAudioData() {
    auto data = std::move(audioData_);
    // A moved-from optional still holds a value, so it has to be emptied explicitly.
    audioData_.reset();
    return data;
}

void UMRecorder::startPlaybackWithReplyId(const std::string& replyId) {
    // Must come first, as it clears currentReplyId_.
    stopPlayback();
    currentReplyId_ = replyId;
    if (!audioSource) return;
    std::weak_ptr<UMRecorder> weak = weak_from_this();
    audioSource(replyId, [weak, replyId](const std::string& path) {
        auto self = weak.lock();
        // The path may arrive late: if A is asked for and then B, A's answer no longer matches and
        // is dropped.
        if (!self || self->currentReplyId_ != replyId || path.empty() || self->isPlaying()) return;
        self->player_ = audio::AudioPlayer::withContentsOfFile(path);
        if (!self->player_) return;
        self->player_->delegate = self;
        self->player_->play();
    });
}

void UMRecorder::stopPlayback() {
    if (player_) player_->stop();
    player_.reset();
    currentReplyId_.clear();
}

void UMRecorder::audioPlayerDidFinishPlaying(audio::AudioPlayer&, bool) {
    // Cleared before the delegate is told, so a note it starts from the callback is not wiped.
    player_.reset();
    currentReplyId_.clear();
    if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlaying();
}
