/*
 * Models the audio session as flags behind one mutex, with a log of the category and activation
 * calls made. setCategory only stores its choice; setActive reads it to decide whether other apps'
 * audio is interrupted, and a later deactivation may bring that audio back. Planned failures are
 * used up by the next matching call. Notifications and permission answers leave through the main
 * loop after the lock is released, so their receivers can call the session again.
 */
#include "platform/audio/audio_session.h"

#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"

namespace platform::audio {

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

void AudioSession::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    category_ = Category::Ambient;
    options_ = CategoryOptionNone;
    active_ = false;
    otherAudio_ = false;
    otherAudioInterrupted_ = false;
    permission_ = RecordPermission::Undetermined;
    permissionAnswer_ = true;
    failCategory_.reset();
    failActivation_.reset();
    calls_.clear();
}

bool AudioSession::setCategory(Category category, unsigned options, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A planned failure works once and leaves category and options as they were. The log entry
    // below holds the requested values even when the change was refused.
    bool ok = !failCategory_;
    if (!ok) {
        if (error) *error = *failCategory_;
        failCategory_.reset();
    } else {
        category_ = category;
        options_ = options;
    }
    calls_.push_back({Call::SetCategory, category, options, false, ok});
    return ok;
}

bool AudioSession::setActive(bool active, bool notifyOthersOnDeactivation, std::string* error) {
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool ok = true;
        // Only activation uses up the planned failure; a deactivation in between succeeds and
        // leaves it armed.
        if (active && failActivation_) {
            if (error) *error = *failActivation_;
            failActivation_.reset();
            ok = false;
        }
        if (ok) {
            if (active) {
                // Ambient mixes by nature, other categories only with the mix option. Duck-others
                // alone does not count as mixing, so Playback with only that option interrupts the
                // other audio.
                const bool mixes = category_ == Category::Ambient || (options_ & CategoryOptionMixWithOthers);
                if (!mixes && otherAudio_) {
                    otherAudio_ = false;
                    otherAudioInterrupted_ = true;
                }
            } else if (active_ && notifyOthersOnDeactivation) {
                notify = true;
                // Only audio that an activation here interrupted comes back. Deactivating without
                // notify-others leaves the flag set, so a later activation and notifying
                // deactivation can still resume it.
                if (otherAudioInterrupted_) {
                    otherAudio_ = true;
                    otherAudioInterrupted_ = false;
                }
            }
            active_ = active;
        }
        calls_.push_back(
            {active ? Call::Activate : Call::Deactivate, category_, options_, notifyOthersOnDeactivation, ok});
        if (!ok) return false;
    }
    // Outside the lock because category() takes the same non-recursive mutex.
    if (notify) {
        NotificationCenter::defaultCenter().postOnMain(Notification{
            kAudioSessionOthersMayResumeNotification, {}, Json{{"category", categoryName(category())}}, nullptr});
    }
    return true;
}

Category AudioSession::category() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return category_;
}

unsigned AudioSession::categoryOptions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return options_;
}

bool AudioSession::isActive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

bool AudioSession::otherAudioPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return otherAudio_;
}

void AudioSession::setOtherAudioPlaying(bool playing) {
    std::lock_guard<std::mutex> lock(mutex_);
    otherAudio_ = playing;
    // A state set from outside replaces any remembered interruption. Music interrupted by the
    // session and then set to false stays off when the session deactivates with notify-others.
    otherAudioInterrupted_ = false;
}

RecordPermission AudioSession::recordPermission() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return permission_;
}

void AudioSession::requestRecordPermission(std::function<void(bool)> completion) {
    bool granted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first request settles the permission; later ones repeat it. After a granted request,
        // setRecordPermissionAnswer(false) changes nothing until reset() makes the permission
        // undetermined again.
        if (permission_ == RecordPermission::Undetermined)
            permission_ = permissionAnswer_ ? RecordPermission::Granted : RecordPermission::Denied;
        granted = permission_ == RecordPermission::Granted;
    }
    // Posted even when the permission was already settled, so the caller's code after the request
    // need not expect the answer in the middle of the call. An empty completion is allowed; the
    // permission is settled all the same.
    if (completion) RunLoop::main().post([completion = std::move(completion), granted] { completion(granted); });
}

void AudioSession::setRecordPermissionAnswer(bool granted) {
    std::lock_guard<std::mutex> lock(mutex_);
    permissionAnswer_ = granted;
}

void AudioSession::failNextCategoryChange(std::string error) {
    std::lock_guard<std::mutex> lock(mutex_);
    failCategory_ = std::move(error);
}

void AudioSession::failNextActivation(std::string error) {
    std::lock_guard<std::mutex> lock(mutex_);
    failActivation_ = std::move(error);
}

// Returns a copy, so the caller can walk it while other threads add calls.
std::vector<AudioSession::Call> AudioSession::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void AudioSession::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// Computed from the log, so clearCalls() and reset() also bring it back to zero.
int AudioSession::othersNotifiedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& c : calls_)
        if (c.kind == Call::Deactivate && c.notifyOthers && c.ok) ++n;
    return n;
}

const char* AudioSession::categoryName(Category c) {
    switch (c) {
        case Category::Ambient: return "ambient";
        case Category::SoloAmbient: return "solo-ambient";
        case Category::Playback: return "playback";
        case Category::Record: return "record";
        case Category::PlayAndRecord: return "play-and-record";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "";
}

}  // namespace platform::audio
