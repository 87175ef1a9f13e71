/*
 * Coordinates voice recording, playback, format conversion and the audio session they share. A
 * recording takes the session, writes a WAV file and on stop is converted to AMR in the
 * background; a playback takes the session and plays a WAV file, made first from the AMR file when
 * there is none. Background results are posted to the main loop, where a shared state object tells
 * whether the manager still lives and, for playback, whether the request is still the latest.
 * Session changes pass through one method that remembers what was accepted.
 */
#include "chat/audio/em_cd_device_manager.h"
#include "foundation/lang/ms_localizable.h"

#include <cmath>

#include "chat/audio/em_audio_player_util.h"
#include "chat/audio/em_audio_recorder_util.h"
#include "chat/audio/em_voice_converter.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/proximity_sensor.h"
#include "platform/audio/system_sound.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"

namespace pa = platform::audio;

namespace {

// A recording that failed with less than this free where it is written
// failed for want of room.
constexpr std::uint64_t kVoiceRoomBytes = 64 * 1024;

EMDeviceError noRoom() { return EMDeviceError::make(EMDeviceErrorCode::kNoRoom, MSLocalizedKey("error.diskFull")); }

// Has to follow the same rule as the recorder's withExtension, since the WAV file removed before a
// start must be the one the recorder then writes. "dir/12.amr" with "wav" gives "dir/12.wav"; a
// name without a dot gets the extension appended.
std::string voicePathWithExtension(const std::string& path, const std::string& extension) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

// These names are what currentCategory() returns and what a new request is compared with.
const char* voiceCategoryName(EMAudioSession session) {
    switch (session) {
        case EMAudioSession::Record: return "AVAudioSessionCategoryRecord";
        case EMAudioSession::Playback: return "AVAudioSessionCategoryPlayback";
        default: return "AVAudioSessionCategoryAmbient";
    }
}

pa::Category voiceCategory(EMAudioSession session) {
    switch (session) {
        case EMAudioSession::Record: return pa::Category::Record;
        case EMAudioSession::Playback: return pa::Category::Playback;
        default: return pa::Category::Ambient;
    }
}

std::unique_ptr<EMCDDeviceManager>& sharedDeviceManager() {
    static std::unique_ptr<EMCDDeviceManager> manager;
    return manager;
}

}  // namespace

// What outlives a call: the manager goes with resetSharedInstance, work on
// other threads checks `alive` before it touches it.
struct EMCDDeviceManagerState {
    bool alive = true;
    std::uint64_t playGeneration = 0;  // a newer play or a stop drops older conversions
    bool preparingToPlay = false;
};

// Created on first use. A reference must not be kept across resetSharedInstance(), which destroys
// the object.
EMCDDeviceManager& EMCDDeviceManager::sharedInstance() {
    auto& m = sharedDeviceManager();
    if (!m) m.reset(new EMCDDeviceManager());
    return *m;
}

void EMCDDeviceManager::resetSharedInstance() {
    // Both are ended before the manager is destroyed: the player's finishing block holds a raw
    // pointer to the manager, and stopping drops that block uncalled.
    EMAudioRecorderUtil::cancelCurrentRecording();
    EMAudioPlayerUtil::stopCurrentPlaying();
    sharedDeviceManager().reset();
}

EMCDDeviceManager::EMCDDeviceManager() : state_(std::make_shared<EMCDDeviceManagerState>()) {
    // Whether the phone has the sensor: monitoring stays off on one without.
    auto& sensor = pa::ProximitySensor::shared();
    // Switched on only to read the setting back, then off again, so that monitoring runs when
    // enableProximitySensor() asks for it and not from construction on.
    sensor.setMonitoringEnabled(true);
    supportProximitySensor_ = sensor.isMonitoringEnabled();
    if (supportProximitySensor_) sensor.setMonitoringEnabled(false);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    if (supportProximitySensor_)
        center.addObserver(this, pa::kProximityStateDidChangeNotification,
                           [this](const platform::Notification&) { sensorStateChanged(); });
}

EMCDDeviceManager::~EMCDDeviceManager() {
    // Main-loop work still queued finds the flag cleared or the state gone and returns before it
    // touches this object. The observer holds a raw pointer, so it has to be removed here as well.
    state_->alive = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string EMCDDeviceManager::chatBufferDirectory() {
    return platform::Sandbox::shared().appDataPath() + "chatbuffer/";
}

// ---- audio session -------------------------------------------------------------------

EMDeviceResult EMCDDeviceManager::setupAudioSessionCategory(EMAudioSession session, bool isActive) {
    // The category is empty at first, so the first call sets one whatever is asked; a first
    // request for Ambient and inactive sets the category but makes no setActive call. Repeating an
    // accepted request does nothing.
    auto& audio = pa::AudioSession::shared();
    const std::string name = voiceCategoryName(session);
    // Only what the session took is remembered, so a refused change is asked
    // for again next time.
    if (name != currentCategory_) {
        if (!audio.setCategory(voiceCategory(session)))
            return EMDeviceError::make(EMDeviceErrorCode::kInitFailed, MSLocalizedKey("error.initPlayerFail"));
        currentCategory_ = name;
    }
    // If the category was taken but this step is refused, the category stays remembered and the
    // same request next time retries only the activation.
    if (isActive != currentActive_) {
        if (!audio.setActive(isActive, /*notifyOthersOnDeactivation=*/true))
            return EMDeviceError::make(EMDeviceErrorCode::kInitFailed, MSLocalizedKey("error.initPlayerFail"));
        currentActive_ = isActive;
    }
    return std::nullopt;
}

const std::string& EMCDDeviceManager::currentCategory() const { return currentCategory_; }
bool EMCDDeviceManager::currentActive() const { return currentActive_; }

// ---- recording ---------------------------------------------------------------------------

bool EMCDDeviceManager::isRecording() const { return EMAudioRecorderUtil::isRecording(); }

void EMCDDeviceManager::asyncStartRecordingWithFileName(const std::string& fileName,
                                                        std::function<void(EMDeviceResult)> completion) {
    // Captures the completion by reference, so it serves only the early returns below; the block
    // given to the recorder holds a copy.
    auto done = [&](EMDeviceResult r) {
        if (completion) completion(std::move(r));
    };
    if (isRecording())
        return done(EMDeviceError::make(EMDeviceErrorCode::kRecordRunning, MSLocalizedKey("error.recordStoping")));
    // The name has to be a single path component, so that the file lies directly in the chat
    // buffer directory: "a/b", "." and ".." are turned down.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return done(EMDeviceError::make(EMDeviceErrorCode::kNotFound, MSLocalizedKey("error.notFound")));
    if (auto e = setupAudioSessionCategory(EMAudioSession::Record, true)) return done(e);
    // Taken before the directory and the recorder are set up, so the measured length includes that
    // time.
    recorderStartDate_ = platform::now();
    const std::string dir = chatBufferDirectory();
    platform::files::makeDirectories(dir);
    const std::string path = dir + fileName;
    // An earlier recording of this name must not be sent in this one's place.
    platform::files::remove(voicePathWithExtension(path, "amr"));
    platform::files::remove(voicePathWithExtension(path, "wav"));
    EMAudioRecorderUtil::asyncStartRecordingWithPreparePath(path, [this, completion, dir](EMDeviceResult r) {
        // A failed start gives the session back before it reports. Its error is then replaced by
        // noRoom() when the directory lacks 64 * 1024 = 65536 free bytes; a start that succeeded
        // is not checked for room.
        if (r) setupAudioSessionCategory(EMAudioSession::Ambient, false);
        if (r && !platform::files::hasRoom(dir, kVoiceRoomBytes)) r = noRoom();
        if (completion) completion(std::move(r));
    });
}

void EMCDDeviceManager::asyncStopRecordingWithCompletion(RecordStopCompletion completion) {
    if (!isRecording()) {
        if (completion)
            completion(std::nullopt, 0,
                       EMDeviceError::make(EMDeviceErrorCode::kRecordNotBegun, MSLocalizedKey("error.recordNotBegin")));
        return;
    }
    recorderEndDate_ = platform::now();
    const double seconds = recorderEndDate_ - recorderStartDate_;
    // The comparison is strict: 0.9 seconds is cancelled, exactly 1.0 is kept.
    if (seconds < recordMinDuration()) {
        // Too short to send: it ends now and leaves nothing behind.
        EMAudioRecorderUtil::cancelCurrentRecording();
        setupAudioSessionCategory(EMAudioSession::Ambient, false);
        if (completion)
            completion(std::nullopt, 0,
                       EMDeviceError::make(EMDeviceErrorCode::kRecordTooShort, MSLocalizedKey("error.recordTooShort")));
        return;
    }
    // Cut down, not rounded: 2.9 seconds are reported as 2. After the check above the value is at
    // least 1.
    const auto whole = static_cast<std::int64_t>(seconds);
    std::weak_ptr<EMCDDeviceManagerState> weak = state_;
    // Runs on the recorder's background queue.
    EMAudioRecorderUtil::asyncStopRecordingWithCompletion([this, weak, whole,
                                                           completion](std::optional<std::string> wav) {
        // Up to the post below, only local values and static functions are used. Members are left
        // to the main-loop part, which checks `alive` first.
        std::optional<std::string> amr;
        bool converted = false;
        if (wav) {
            amr = voicePathWithExtension(*wav, "amr");
            // The converter returns 0 for success. It also fails on a recording shorter than one
            // 20 ms frame, which is 320 bytes of samples.
            converted = EMVoiceConverter::wavToAmr(*wav, *amr) == 0 && platform::files::exists(*amr);
            // The WAV file is of no use once the AMR file is there, nor when it could not be made.
            platform::files::remove(*wav);
        }
        platform::RunLoop::main().post([this, weak, wav, amr, converted, whole, completion] {
            auto alive = weak.lock();
            // Once the manager is gone, the completion is dropped without being called.
            if (!alive || !alive->alive) return;
            // Released before the completion runs, because the completion may start a playback and
            // take the session for itself.
            setupAudioSessionCategory(EMAudioSession::Ambient, false);
            if (!completion) return;
            // Room is tested first because a full disk can be behind either failure, and the two
            // cases below would hide that cause.
            if ((!wav || !converted) && !platform::files::hasRoom(chatBufferDirectory(), kVoiceRoomBytes))
                completion(std::nullopt, 0, noRoom());
            else if (!wav)
                completion(
                    std::nullopt, 0,
                    EMDeviceError::make(EMDeviceErrorCode::kInitFailed, MSLocalizedKey("error.initRecorderFail")));
            else if (!converted)
                completion(
                    std::nullopt, 0,
                    EMDeviceError::make(EMDeviceErrorCode::kConvertFailed, MSLocalizedKey("error.initRecorderFail")));
            else completion(amr, whole, std::nullopt);
        });
    });
}

void EMCDDeviceManager::cancelCurrentRecording() { EMAudioRecorderUtil::cancelCurrentRecording(); }

// ---- playing ---------------------------------------------------------------------------------

bool EMCDDeviceManager::isPlaying() const { return EMAudioPlayerUtil::isPlaying() || state_->preparingToPlay; }

void EMCDDeviceManager::asyncPlayingWithPath(const std::string& path, std::function<void(EMDeviceResult)> completion) {
    // While a player exists or a conversion is pending, the session is not asked for again.
    // Stopping drops the old finishing block, which would otherwise set the session to Ambient
    // under the new playback.
    if (isPlaying()) {
        EMAudioPlayerUtil::stopCurrentPlaying();
    } else {
        setupAudioSessionCategory(EMAudioSession::Playback, true);
    }
    // Makes pending conversions stale. If request 1 is still converting when request 2 arrives,
    // its result later finds 1 != 2 and is discarded; the completion of a replaced request is not
    // called.
    const std::uint64_t generation = ++state_->playGeneration;
    state_->preparingToPlay = false;
    const std::string wavPath = voicePathWithExtension(path, "wav");

    // Used at once when the WAV file is there, or later from the main loop after a conversion. The
    // inner block also runs when the player cannot start, so the session is given back in that
    // case too, and before the completion, which may start the next file.
    auto play = [this, wavPath, completion] {
        EMAudioPlayerUtil::asyncPlayingWithPath(wavPath, [this, completion](EMDeviceResult r) {
            setupAudioSessionCategory(EMAudioSession::Ambient, false);
            if (completion) completion(std::move(r));
        });
    };
    auto fail = [completion] {
        if (completion)
            completion(
                EMDeviceError::make(EMDeviceErrorCode::kConvertFailed, MSLocalizedKey("error.initRecorderFail")));
    };

    if (wavPath != path) {
        // A twin older than its voice file was made from an earlier one.
        auto twin = platform::files::stat(wavPath);
        auto voice = platform::files::stat(path);
        // Equal modification times keep the twin, and so does a stat that yields nothing for
        // either file.
        if (twin && voice && twin->modified < voice->modified) platform::files::remove(wavPath);
    }
    if (platform::files::exists(wavPath)) return play();
    // A path that is itself a WAV file has no other source to be made from, so its absence is
    // final.
    if (wavPath == path || !platform::files::exists(path)) return fail();

    // The first playback makes the twin off the main thread.
    state_->preparingToPlay = true;
    std::weak_ptr<EMCDDeviceManagerState> weak = state_;
    // The lambda carries play, which holds a raw pointer to the manager, but does not call it on
    // the background queue. Only the main-loop part calls it, after the checks on the state.
    platform::GlobalQueue::defaultPriority().async([weak, path, wavPath, generation, play, fail] {
        const bool ok = EMVoiceConverter::amrToWav(path, wavPath) == 0 && platform::files::exists(wavPath);
        platform::RunLoop::main().post([weak, ok, generation, play, fail] {
            auto state = weak.lock();
            // A stale result must leave preparingToPlay alone, since by now the flag may belong to
            // a newer request.
            if (!state || !state->alive || state->playGeneration != generation) return;
            state->preparingToPlay = false;
            if (ok) play();
            else fail();
        });
    });
}

void EMCDDeviceManager::stopPlaying() { stopPlayingWithChangeCategory(true); }

void EMCDDeviceManager::stopPlayingWithChangeCategory(bool changeCategory) {
    // The conversion itself is not interrupted, only its result is ignored. A WAV file it still
    // finishes stays beside the voice file and can serve the next playback. The completion of the
    // stopped request is not called.
    ++state_->playGeneration;
    state_->preparingToPlay = false;
    EMAudioPlayerUtil::stopCurrentPlaying();
    // Passing false leaves the session as it is, for a caller that sets the category itself.
    if (changeCategory) setupAudioSessionCategory(EMAudioSession::Ambient, false);
}

// ---- conversions -------------------------------------------------------------------------------

bool EMCDDeviceManager::convertAMR(const std::string& amrFilePath, const std::string& wavFilePath) {
    // Converts on the calling thread, unlike asyncPlayingWithPath, so the caller waits until the
    // whole file is done.
    if (!platform::files::exists(amrFilePath)) return false;
    return EMVoiceConverter::amrToWav(amrFilePath, wavFilePath) == 0 && platform::files::exists(wavFilePath);
}

// Also runs on the calling thread. The source must be mono 16-bit PCM at 8000 Hz, as the recorder
// writes it; other WAV formats give false.
bool EMCDDeviceManager::convertWAV(const std::string& wavFilePath, const std::string& amrFilePath) {
    if (!platform::files::exists(wavFilePath)) return false;
    return EMVoiceConverter::wavToAmr(wavFilePath, amrFilePath) == 0 && platform::files::exists(amrFilePath);
}

// ---- reminders -----------------------------------------------------------------------------------

std::uint32_t EMCDDeviceManager::playNewMessageSound() {
    auto path = platform::Bundle::main().pathForResource("in", "caf", "ImClient.bundle");
    if (!path) return 0;
    auto id = pa::createSystemSoundID(*path);
    if (!id) return 0;
    // A new sound is created on each call and disposed of when it has played, so the returned id
    // is good only until then. The handler is registered before the sound starts, so that its end
    // is not missed.
    pa::addSystemSoundCompletion(*id, [](pa::SystemSoundID played) { pa::disposeSystemSoundID(played); });
    pa::playSystemSound(*id);
    return *id;
}

void EMCDDeviceManager::playVibration() { pa::playSystemSound(pa::kSystemSoundIDVibrate); }

// ---- microphone ------------------------------------------------------------------------------------

bool EMCDDeviceManager::emCheckMicrophoneAvailability() {
    auto& audio = pa::AudioSession::shared();
    // False covers both a refusal and a question still unanswered. The answer is not passed on, so
    // the caller has to ask again to learn it.
    if (audio.recordPermission() == pa::RecordPermission::Granted) return true;
    // The answer comes later on the main loop: not before this returns.
    audio.requestRecordPermission([](bool) {});
    return false;
}

double EMCDDeviceManager::emPeekRecorderVoiceMeter() {
    auto recorder = EMAudioRecorderUtil::recorder();
    // A recorder can be installed without recording, for instance while its stop is under way, and
    // then counts as silence.
    if (!recorder || !recorder->isRecording()) return 0;
    recorder->updateMeters();
    // Turns decibels into a linear amplitude: 0 dB gives 1, -20 dB gives 10^-1 = 0.1 and -60 dB
    // gives 0.001. The meters are refreshed just before, so that the peak is a current one.
    return std::pow(10.0, 0.05 * recorder->peakPowerForChannel(0));
}

// ---- proximity sensor ------------------------------------------------------------------------------

bool EMCDDeviceManager::isProximitySensorEnabled() const {
    return supportProximitySensor_ && pa::ProximitySensor::shared().isMonitoringEnabled();
}

bool EMCDDeviceManager::enableProximitySensor() {
    if (!supportProximitySensor_) return false;
    pa::ProximitySensor::shared().setMonitoringEnabled(true);
    return true;
}

bool EMCDDeviceManager::disableProximitySensor() {
    if (!supportProximitySensor_) return false;
    pa::ProximitySensor::shared().setMonitoringEnabled(false);
    // Cleared by hand and without telling the delegate, so that isCloseToUser() does not keep a
    // last "near" reading while monitoring is off.
    closeToUser_ = false;
    return true;
}

void EMCDDeviceManager::sensorStateChanged() {
    // Stored before the delegate is called, so that isCloseToUser() agrees with the argument
    // inside the callback. The delegate is held weakly and may be gone, in which case only the
    // value changes.
    closeToUser_ = pa::ProximitySensor::shared().proximityState();
    if (auto d = delegate.lock()) d->proximitySensorChanged(closeToUser_);
}
