/*
 * Records one file at a time, keeping the recorder and its finishing block in one state object
 * behind a mutex, because the stop runs on a background queue. Starting installs a prepared
 * recorder; stopping stores the block and queues the stop; the finish callback then takes both out
 * and passes on the file's path. Cancelling empties the state first, so a late callback finds no
 * match and returns. Blocks and recorder calls run outside the lock, since std::mutex is not
 * recursive and a block may call back in here.
 */
#include "chat/audio/em_audio_recorder_util.h"
#include "foundation/lang/ms_localizable.h"

#include <mutex>

#include "foundation/log/ms_log.h"
#include "platform/audio/audio_recorder.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"

namespace {

// A dot counts only after the last slash: "a.b/voice" becomes "a.b/voice.wav", and "a.b/voice.amr"
// does too.
std::string withExtension(const std::string& path, const std::string& extension) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + "." + extension;
}

}  // namespace

struct EMAudioRecorderState : platform::audio::AudioRecorderDelegate,
                              std::enable_shared_from_this<EMAudioRecorderState> {
    std::mutex mutex;
    std::shared_ptr<platform::audio::AudioRecorder> recorder;
    EMAudioRecorderUtil::FinishBlock finish;

    void audioRecorderDidFinishRecording(platform::audio::AudioRecorder& r, bool successfully) override {
        EMAudioRecorderUtil::FinishBlock done;
        {
            std::lock_guard lock(mutex);
            if (recorder.get() != &r) return;  // cancelled meanwhile
            done = std::move(finish);
            finish = nullptr;
            recorder.reset();
        }
        if (!successfully) platform::files::remove(r.path());
        if (done) done(successfully ? std::optional<std::string>(r.path()) : std::nullopt);
    }
    void audioRecorderEncodeErrorDidOccur(platform::audio::AudioRecorder&, const std::string&) override {
        MSLog::logI("audioRecorderEncodeErrorDidOccur");
    }
};

EMAudioRecorderState& EMAudioRecorderUtil::state() {
    static auto s = std::make_shared<EMAudioRecorderState>();
    return *s;
}

bool EMAudioRecorderUtil::isRecording() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.recorder != nullptr;
}

std::shared_ptr<platform::audio::AudioRecorder> EMAudioRecorderUtil::recorder() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.recorder;
}

void EMAudioRecorderUtil::asyncStartRecordingWithPreparePath(const std::string& path, StartCompletion completion) {
    const std::string wavPath = withExtension(path, "wav");
    std::string why;
    auto recorder = platform::audio::AudioRecorder::withPath(wavPath, platform::audio::RecorderSettings{}, &why);
    // A recorder that cannot be prepared is never installed, so a failed start leaves the state as
    // it was.
    if (!recorder || !recorder->prepareToRecord()) {
        MSLog::logI("voice recorder for %@: %@", wavPath, why);
        if (completion)
            completion(EMDeviceError::make(EMDeviceErrorCode::kInitFailed, MSLocalizedKey("error.initRecorderFail")));
        return;
    }
    auto& s = state();
    recorder->meteringEnabled = true;
    recorder->delegate = s.weak_from_this();
    {
        // Installed before record(), so that a finish callback finds its recorder here.
        std::lock_guard lock(s.mutex);
        s.recorder = recorder;
        s.finish = nullptr;
    }
    recorder->record();
    if (completion) completion(std::nullopt);
}

void EMAudioRecorderUtil::asyncStopRecordingWithCompletion(FinishBlock completion) {
    auto& s = state();
    std::shared_ptr<platform::audio::AudioRecorder> recorder;
    {
        std::lock_guard lock(s.mutex);
        recorder = s.recorder;
        // Stored before the stop is queued, because the finish callback takes the block from here.
        s.finish = std::move(completion);
    }
    if (!recorder) return;
    // The lambda owns a reference of its own, which keeps the recorder alive if a cancel empties
    // the state before the queue gets to it.
    platform::GlobalQueue::defaultPriority().async([recorder] { recorder->stop(); });
}

void EMAudioRecorderUtil::cancelCurrentRecording() {
    auto& s = state();
    std::shared_ptr<platform::audio::AudioRecorder> recorder;
    {
        std::lock_guard lock(s.mutex);
        recorder = std::move(s.recorder);
        s.recorder.reset();
        s.finish = nullptr;
    }
    if (!recorder) return;
    recorder->delegate.reset();
    recorder->stop();
    recorder->deleteRecording();
}
