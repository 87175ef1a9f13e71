#pragma once
// What the recording screen hands on while it shows a recording, apart from
// its views: the application group's shared values that the widget and the
// watch read, and the spoken prompt for every completed kilometre. The
// screen owns one while it is shown; the headless device uses one in place
// of the screen. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZVRunMgr;
class ZVMilestoneModel;

class ZVRecordingFollower {
public:
    // Application group keys.
    static constexpr const char* kRunStateKey = "run_state";
    static constexpr const char* kRunDistanceKey = "run_distance";
    static constexpr const char* kRunCostTimeKey = "run_cost_time";
    static constexpr const char* kRunPaceKey = "run_pace";
    // User default: prompts are spoken only while it holds a true value.
    static constexpr const char* kVoiceOnKey = "VOICE_BROADCAST_IS_ON_KEY";
    static constexpr const char* kPromptFormatKey = "common.running.voice.lastKMile.format";

    explicit ZVRecordingFollower(std::shared_ptr<ZVRunMgr> recorder);
    ~ZVRecordingFollower();
    ZVRecordingFollower(const ZVRecordingFollower&) = delete;
    ZVRecordingFollower& operator=(const ZVRecordingFollower&) = delete;

    // The screen opened: "run" for the extensions, and the recorder's point
    // notifications are followed (unless the screen calls updateLocation and
    // updateSharedValues itself). Kilometres the recorder already holds (a
    // restored record) count as announced.
    void screenOpened(bool followNotifications = true);
    // Another screen covers it / it shows again: the points that arrive
    // while covered are caught up at the next update after it shows.
    void screenDisappeared();
    void screenAppeared();
    // The screen is left after an end: the extensions show a stopped run.
    void screenLeftAfterEnd();

    // After every point: at most one kilometre prompt, for the oldest
    // kilometre not yet announced.
    void updateLocation();
    // At every tick of the recorder's clock: the shared distance and time,
    // written at most once a second of real time, so a recording on a fast
    // clock does not rewrite the group's file at every fix.
    void updateSharedValues();
    // Seconds of real time (steady); tests set their own.
    std::function<double()> realClock;
    static constexpr double kShareIntervalSeconds = 1.0;

    std::int64_t announcedCount() const { return announced_; }
    // Prompts on or off for this follower only, whatever the user's switch
    // says; empty: the switch decides. The switch is left as it is.
    void setVoiceOverride(std::optional<bool> on) { voiceOverride_ = on; }

    // "%.2f" kilometres.
    static std::string distanceText(double metres);
    // "mm:ss" while the cost time is under an hour, "h:mm:ss" from then on,
    // of the seconds given (the record's own time, see recordedSeconds).
    static std::string clockText(double costTimeSeconds, std::int64_t secCount);
    // The localised prompt for the `count`-th kilometre closed by `milestone`.
    static std::string kilometrePrompt(std::int64_t count, const ZVMilestoneModel& milestone);
    static bool isVoiceOn();

private:
    void follow();

    std::shared_ptr<ZVRunMgr> recorder_;
    std::int64_t announced_ = 0;
    bool following_ = false;
    std::optional<bool> voiceOverride_;
    std::optional<double> lastShared_;
};
