#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/runtime/json.h"
#include "platform/speech/speech_synthesizer.h"

namespace platform::telephony {
class CallCenter;
}
namespace platform::maps {
class AMapView;
}

// Sport state shared by the recorder, the home and record screens, the shell
// and the sign-in code: whether a recording runs, the kind of the next one,
// its source tag, the record-list fetch flags, the last local recording kept
// for crash recovery; the spoken prompts (skipped during a phone call); the
// colours and medal texts of a day's distance. Main thread, except the call
// events of the telephony service.
class ZVSportTool : public platform::speech::SpeechSynthesizerDelegate,
                    public std::enable_shared_from_this<ZVSportTool> {
public:
    // The home-screen quick actions the recording flag switches between.
    enum class QuickActions { Defaults, OutdoorRun, IndoorRun, Ride };
    using QuickActionSwitch = std::function<void(QuickActions)>;

    static constexpr const char* kLastLocalSportKey = "LAST_LOCAL_SPORT_INFO";
    static constexpr const char* kLastLocalRunnerIdKey = "last_local_runner_id";
    static constexpr const char* kLastSportKindIdKey = "last_sport_kind_id";
    static constexpr const char* kVoiceTypeKey = "BROADCAST_VOICE_TYPE_KEY";

    static std::shared_ptr<ZVSportTool> shareSportTool();
    // Drops the shared tool so the next shareSportTool makes a new one.
    static void resetSharedForTesting();

    // Who changes the home-screen quick actions (the app hub's quick-action
    // manager); without one, the recording flag only stores the value.
    static void setQuickActionSwitch(QuickActionSwitch s);

    ZVSportTool();
    ~ZVSportTool() override;

    std::atomic<bool> isCall{false};
    std::int32_t sportType = 0;  // 0 outdoor run, 1 pace training, 2 indoor run, 3 ride
    double outSideRunTrainSpeedTarget = 5.0;
    std::int64_t braceletStep = 0;
    std::optional<double> braceletStepDate;
    bool isBraceletConnect = false;
    bool isGetRunInfo = false;
    bool isGetCycleInfo = false;
    std::string braceletDeviceSeq;
    std::int32_t bandType = 0;
    std::optional<std::string> runSource;  // one-shot source tag of the next recording
    bool isBandBind = false;
    // An AMap view slot the tool can hold; nothing reads it.
    std::shared_ptr<platform::maps::AMapView> maMapView;

    bool isSportRecording() const { return isSportRecording_; }
    void setIsSportRecording(bool recording);

    // Speaks a prompt unless a phone call rings or is connected.
    void speak(const std::string& text);
    void initSportInfoDownloadStatus();
    // Playback mixed with other audio (for a sound the app plays itself).
    void refreshActive();
    void msBindHttpNotifycation() {}

    // The source of a recording that starts now: the pending tag (then
    // cleared) or "normal".
    std::string takeRunSource();

    // Speech callbacks.
    void speechSynthesizerDidStart(platform::speech::SpeechSynthesizer&, const platform::speech::Utterance&) override;
    void speechSynthesizerDidFinish(platform::speech::SpeechSynthesizer&, const platform::speech::Utterance&) override;

    static platform::Color getDistanceColorWithDistance(double metres);
    static platform::Color getStepColorWithStep(std::int64_t steps);
    static std::string getMedalMileWithDistance(double metres);
    static std::string getMedalMileWithCycleDistance(double metres);
    static std::string getMedalStepWithStep(std::int64_t steps);

    static void saveLastSportLocalRunnerID(const Json& localRunnerId, const Json& sportKindId);
    static std::optional<Json> getLastLocalSport();
    static void deleteLastLocalSportRecord();

    // The synthesizer prompts go through (tests look at what it said).
    platform::speech::SpeechSynthesizer& synthesizer() { return *syn_; }

private:
    void setUpSpeech();
    void installCallHandler();

    bool isSportRecording_ = false;
    std::shared_ptr<platform::speech::SpeechSynthesizer> syn_;
    std::unique_ptr<platform::telephony::CallCenter> callCenter_;
};
