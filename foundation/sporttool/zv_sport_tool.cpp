/*
 * Keeps one shared object for sport state, speaks prompts through the synthesizer, and turns
 * distances and step counts into colours and medal texts. The first shareSportTool call builds the
 * object and then attaches speech and the call handler, in that order. Call events set an atomic
 * flag that speak tests before it takes over the audio session, and the start and finish callbacks
 * switch that session on and off around a prompt. One mutex guards both the shared pointer and the
 * quick-action switch. The last local recording lives in user defaults, so its static methods need
 * no tool object.
 */
#include "foundation/sporttool/zv_sport_tool.h"

#include <cmath>
#include <mutex>

#include "foundation/hooks/zv_hook.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/audio/audio_session.h"
#include "platform/runtime/device.h"
#include "platform/runtime/user_defaults.h"
#include "platform/telephony/call_center.h"

namespace {

using platform::audio::AudioSession;
using platform::audio::Category;

// Guards sharedTool and quickActionSwitch. It is not recursive, so code that runs while it is held
// must not call shareSportTool or setQuickActionSwitch.
std::mutex sharedMutex;
std::shared_ptr<ZVSportTool> sharedTool;
ZVSportTool::QuickActionSwitch quickActionSwitch;
// The first function reports whether a switch is set, the second clears it. The probe is defined
// after the mutex and the switch it uses, so both are constructed before it.
ZVHookProbe gQuickActionSwitchHook{"ZVSportTool.quickActionSwitch",
                                   [] {
                                       std::lock_guard<std::mutex> lock(sharedMutex);
                                       return static_cast<bool>(quickActionSwitch);
                                   },
                                   [] { ZVSportTool::setQuickActionSwitch(nullptr); }};

// 5 km bands, lower bounds inclusive.
platform::Color bandColor(int band) {
    static const int table[9][3] = {{64, 187, 255}, {0, 204, 158}, {25, 155, 192}, {25, 52, 192}, {121, 25, 192},
                                    {192, 25, 179}, {218, 0, 137}, {218, 0, 69},   {218, 63, 0}};
    // Clamping keeps the index inside the nine rows: -1 reads row 0 and 12 reads row 8.
    if (band < 0) band = 0;
    if (band > 8) band = 8;
    return platform::Color::rgb255(table[band][0], table[band][1], table[band][2]);
}

// Whole kilometres of a distance, truncated at each step.
long wholeKilometres(double metres) {
    // Converting infinity or NaN to an integer is undefined in C++, so both give 0 before the
    // cast. A finite 5999.9 becomes 5999 and then 5.
    if (!std::isfinite(metres)) return 0;
    return static_cast<long>(static_cast<long long>(metres) / 1000);
}

std::string kilometreText(long km) { return std::to_string(km) + "k"; }

}  // namespace

std::shared_ptr<ZVSportTool> ZVSportTool::shareSportTool() {
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (!sharedTool) {
        // Setup follows construction because it needs shared_from_this and weak_from_this, which
        // work only once a shared_ptr owns the object. The lock stays held until setup ends, so a
        // second thread can't get a half-prepared tool.
        sharedTool = std::make_shared<ZVSportTool>();
        sharedTool->sportType = 0;
        sharedTool->outSideRunTrainSpeedTarget = 5.0;
        sharedTool->braceletStep = 0;
        sharedTool->setUpSpeech();
        // Cleared before the handler is installed, so an event that arrives straight away is not
        // overwritten.
        sharedTool->isCall = false;
        sharedTool->installCallHandler();
    }
    return sharedTool;
}

void ZVSportTool::resetSharedForTesting() {
    std::shared_ptr<ZVSportTool> old;
    {
        std::lock_guard<std::mutex> lock(sharedMutex);
        // Swapping under the lock and letting old go out of scope after it means that, if this was
        // the last owner, the destructor runs with the mutex free.
        old.swap(sharedTool);
    }
}

void ZVSportTool::setQuickActionSwitch(QuickActionSwitch s) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    quickActionSwitch = std::move(s);
}

ZVSportTool::ZVSportTool() { msBindHttpNotifycation(); }

ZVSportTool::~ZVSportTool() = default;

void ZVSportTool::setUpSpeech() {
    auto& session = AudioSession::shared();
    // The session starts as ambient and mixed with other audio; speak moves it to playback when
    // there is a prompt. A failed activation is only logged, and the synthesizer is still created.
    session.setCategory(Category::Ambient, platform::audio::CategoryOptionMixWithOthers);
    std::string error;
    if (!session.setActive(true, false, &error)) MSLOG_INFO("Audio Error %@", error);
    syn_ = platform::speech::SpeechSynthesizer::create();
    syn_->delegate = std::static_pointer_cast<platform::speech::SpeechSynthesizerDelegate>(shared_from_this());
}

void ZVSportTool::installCallHandler() {
    callCenter_ = std::make_unique<platform::telephony::CallCenter>();
    // The tool owns the call centre, which holds this handler. A shared pointer in the capture
    // would form a cycle and keep the tool alive for good, so the handler locks a weak one on each
    // event.
    std::weak_ptr<ZVSportTool> weak = weak_from_this();
    // Runs on the telephony service's thread; only the atomic flag is touched.
    callCenter_->setCallEventHandler([weak](const platform::telephony::Call& call) {
        auto self = weak.lock();
        if (!self) return;
        using platform::telephony::CallState;
        MSLOG_INFO("callDescription == %@", call.description());
        MSLOG_INFO("callState == %@", platform::telephony::Call::stateName(call.state));
        // Each event overwrites the flag: ringing or connected sets it, and another state, such as
        // the end of a call, clears it and lets prompts through again.
        self->isCall = call.state == CallState::Incoming || call.state == CallState::Connected;
    });
}

// Stores the flag, then tells the switch which quick actions fit. sportType is read at this
// moment, so it must be set before recording starts; stopping picks the defaults whatever the
// type.
void ZVSportTool::setIsSportRecording(bool recording) {
    isSportRecording_ = recording;
    QuickActionSwitch s;
    {
        std::lock_guard<std::mutex> lock(sharedMutex);
        // The switch is copied under the lock and called after it is released, so it may itself
        // call shareSportTool or setQuickActionSwitch without deadlock.
        s = quickActionSwitch;
    }
    if (!s) return;
    if (!recording) {
        s(QuickActions::Defaults);
        return;
    }
    switch (sportType) {
        case 0: s(QuickActions::OutdoorRun); break;
        case 2: s(QuickActions::IndoorRun); break;
        case 3: s(QuickActions::Ride); break;
        default: break;  // pace training has no quick action of its own
    }
}

void ZVSportTool::speak(const std::string& text) {
    // The flag is tested once, on entry. A prompt refused here is dropped, not kept for after the
    // call.
    if (isCall) return;
    auto& session = AudioSession::shared();
    bool ok = session.setCategory(Category::Playback, platform::audio::CategoryOptionMixWithOthers);
    MSLOG_INFO("Success %d", ok);
    session.setActive(true);

    auto u = std::make_shared<platform::speech::Utterance>(text);
    // The speaking rate depends on the system version: 0.55 from 9.0 on, 0.3 before it.
    u->rate = platform::Device::current().systemVersionNumber() >= 9.0 ? 0.55f : 0.3f;
    u->volume = 1.0f;
    auto voiceType = platform::UserDefaults::standard().stringForKey(kVoiceTypeKey);
    // Only the exact stored text "English" selects the English voice; a missing or different value
    // falls back to Chinese.
    u->voice = platform::speech::Voice::withLanguage(voiceType && *voiceType == "English" ? "en-US" : "zh-CN");
    syn_->speak(u);
}

void ZVSportTool::speechSynthesizerDidStart(platform::speech::SpeechSynthesizer&, const platform::speech::Utterance&) {
    // The finish callback of an earlier prompt deactivates the session, so a prompt that starts
    // after it needs the session active again.
    AudioSession::shared().setActive(true);
}

void ZVSportTool::speechSynthesizerDidFinish(platform::speech::SpeechSynthesizer&, const platform::speech::Utterance&) {
    // Lets music that the prompt paused resume.
    AudioSession::shared().setActive(false, /*notifyOthersOnDeactivation=*/true);
}

void ZVSportTool::initSportInfoDownloadStatus() {
    isGetRunInfo = false;
    isGetCycleInfo = false;
}

void ZVSportTool::refreshActive() {
    AudioSession::shared().setCategory(Category::Playback, platform::audio::CategoryOptionMixWithOthers);
}

std::string ZVSportTool::takeRunSource() {
    if (!runSource) return "normal";
    // Copied before the reset, which destroys the stored text. A second call without a new tag
    // returns "normal".
    std::string s = *runSource;
    runSource.reset();
    return s;
}

platform::Color ZVSportTool::getDistanceColorWithDistance(double metres) {
    if (!(metres >= 5000)) return bandColor(0);  // negative and NaN too
    // The cap comes before the cast, so infinity also lands in band 8. For example 12000 / 5000 is
    // 2.4, which truncates to band 2.
    return bandColor(static_cast<int>(std::min(metres, 40000.0) / 5000));
}

platform::Color ZVSportTool::getStepColorWithStep(std::int64_t steps) {
    // Counts below 5,000 have a green of their own and do not use row 0 of the table, unlike short
    // distances.
    if (steps <= 4999) return platform::Color::rgb255(28, 192, 25);
    // 5,000 to 9,999 is the second band, and so on to 40,000 and above.
    std::int64_t band = steps / 5000;
    // Limited to 8 while still 64 bits wide, so a huge count can't wrap when narrowed to int.
    // 12,345 steps give band 2.
    return bandColor(static_cast<int>(std::min<std::int64_t>(band, 8)));
}

std::string ZVSportTool::getMedalMileWithDistance(double metres) {
    if (!(metres >= 2000)) return "";
    // The named race covers 21,100 m up to but not including 22,000 m. 21,099 m reads "21k" and
    // 22,000 m reads "22k"; the full marathon below works the same way from 42,200 m to 43,000 m.
    if (metres >= 21100 && metres < 22000)
        return MSLocalizable::shared().localizedStringForKey("common.run.halfMarathon");
    if (metres >= 42200 && metres < 43000)
        return MSLocalizable::shared().localizedStringForKey("common.run.theWholeMarathon");
    return kilometreText(wholeKilometres(metres));
}

std::string ZVSportTool::getMedalMileWithCycleDistance(double metres) {
    // Rides share the 2 km minimum but have no marathon names, so 21,500 m reads "21k" here.
    if (!(metres >= 2000)) return "";
    return kilometreText(wholeKilometres(metres));
}

std::string ZVSportTool::getMedalStepWithStep(std::int64_t steps) {
    if (steps <= 1999) return "";
    return kilometreText(static_cast<long>(steps / 1000));
}

void ZVSportTool::saveLastSportLocalRunnerID(const Json& localRunnerId, const Json& sportKindId) {
    // Both ids go under one key as one dictionary, so a new save replaces the previous record and
    // a delete removes the pair together.
    platform::UserDefaults::standard().setDictionary(
        kLastLocalSportKey, Json{{kLastLocalRunnerIdKey, localRunnerId}, {kLastSportKindIdKey, sportKindId}});
}

std::optional<Json> ZVSportTool::getLastLocalSport() {
    return platform::UserDefaults::standard().dictionaryForKey(kLastLocalSportKey);
}

void ZVSportTool::deleteLastLocalSportRecord() { platform::UserDefaults::standard().remove(kLastLocalSportKey); }
