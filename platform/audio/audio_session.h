#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

// How the app's sound mixes with other apps' and whether it may record.
enum class Category { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

enum CategoryOptions : unsigned {
    CategoryOptionNone = 0,
    CategoryOptionMixWithOthers = 1 << 0,
    CategoryOptionDuckOthers = 1 << 1,
    CategoryOptionDefaultToSpeaker = 1 << 2,
};

enum class RecordPermission { Undetermined, Granted, Denied };

// Posted (object: none) when the session deactivates with notify-others, so
// paused music of other apps may resume. userInfo {"category": name}.
inline constexpr const char* kAudioSessionOthersMayResumeNotification = "AudioSessionOthersMayResumeNotification";

// The process's one audio session: category, options and whether it is
// active. Every call is recorded so tests can see what the app asked for;
// tests can make the next category change or activation fail. Any thread.
class AudioSession {
public:
    static AudioSession& shared();
    // Back to a fresh process: ambient, not active, nothing recorded.
    void reset();

    // False with `error` set when refused (a test made it fail).
    bool setCategory(Category category, unsigned options = CategoryOptionNone, std::string* error = nullptr);
    bool setActive(bool active, bool notifyOthersOnDeactivation = false, std::string* error = nullptr);

    Category category() const;
    unsigned categoryOptions() const;
    bool isActive() const;
    // True while another app's audio would be heard (it is paused while an
    // active session does not mix with others, and resumes only when the
    // session deactivates with notify-others).
    bool otherAudioPlaying() const;
    void setOtherAudioPlaying(bool playing);

    // Microphone permission; the completion runs on the main loop with the
    // user's answer (set by tests with setRecordPermissionAnswer; default yes).
    RecordPermission recordPermission() const;
    void requestRecordPermission(std::function<void(bool granted)> completion);
    void setRecordPermissionAnswer(bool granted);

    // Test hooks.
    void failNextCategoryChange(std::string error);
    void failNextActivation(std::string error);

    struct Call {
        enum Kind { SetCategory, Activate, Deactivate } kind;
        Category category;
        unsigned options;
        bool notifyOthers;
        bool ok;
    };
    std::vector<Call> calls() const;
    void clearCalls();
    // How many deactivations told other apps they may resume.
    int othersNotifiedCount() const;

    static const char* categoryName(Category c);

private:
    AudioSession() = default;
    mutable std::mutex mutex_;
    Category category_ = Category::Ambient;
    unsigned options_ = CategoryOptionNone;
    bool active_ = false;
    bool otherAudio_ = false;
    bool otherAudioInterrupted_ = false;
    RecordPermission permission_ = RecordPermission::Undetermined;
    bool permissionAnswer_ = true;
    std::optional<std::string> failCategory_;
    std::optional<std::string> failActivation_;
    std::vector<Call> calls_;
};

}  // namespace platform::audio
