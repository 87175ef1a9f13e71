/*
 * Plays a recorded GPS track through the real recording screen and reports what the screen, the
 * recorder and the voice made of it. The track is loaded first, then the screen is reached either
 * by the caller's own road or by pushing it over an empty home screen. Once the recorder has
 * started, the replay feeds fixes while the run loop's clock is advanced from one due time to the
 * next, with an optional pause and screenshot on the way. The ride is then ended through the
 * control strip, and the outcome is collected after the recorder has answered.
 */
#include "recording/screens/recording_screen_run.h"

#include <algorithm>

#include "foundation/hubs/zv_user_instance.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/location/track_replay.h"
#include "platform/render/render.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/speech/speech_synthesizer.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "recording/recorder/track_recording.h"
#include "recording/recorder/zv_recording_follower.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/zv_ride_recording_view_controller.h"

namespace {

namespace pl = platform::location;
namespace ui = platform::ui;

// Real seconds the database may take to answer.
constexpr double kRunScreenDatabaseWait = 30;

// Puts the user's voice switch back when the run is over.
class VoiceSwitchScope {
public:
    // Without a value the user's setting stays untouched, and the destructor then has nothing to
    // undo.
    explicit VoiceSwitchScope(std::optional<bool> on) {
        auto& d = platform::UserDefaults::standard();
        if (!on) return;
        before_ = d.jsonForKey(ZVRecordingFollower::kVoiceOnKey);
        set_ = true;
        d.setBool(ZVRecordingFollower::kVoiceOnKey, *on);
    }
    ~VoiceSwitchScope() {
        if (!set_) return;
        auto& d = platform::UserDefaults::standard();
        // A key that was absent before, or held something other than a boolean, is removed instead
        // of being written back.
        if (before_ && before_->is_boolean()) d.setBool(ZVRecordingFollower::kVoiceOnKey, before_->get<bool>());
        else d.remove(ZVRecordingFollower::kVoiceOnKey);
    }

private:
    std::optional<Json> before_;
    // Kept apart from before_, which is also empty when the switch was overridden but had no
    // stored value.
    bool set_ = false;
};

}  // namespace

// Each early return leaves the reason in result.error, and the steps logged up to then stay in the
// result.
ScreenRecordingResult recordTrackThroughScreen(const ScreenRecordingOptions& options) {
    ScreenRecordingResult result;
    auto& loop = platform::RunLoop::main();
    const std::string path = trackFilePath(options.track);
    auto replay = pl::TrackReplay::fromFile(path, {}, &result.error);
    if (!replay) return result;
    const size_t fixes = replay->track().fixes.size();
    if (fixes == 0) {
        result.error = path + ": the track holds no fixes";
        return result;
    }
    // A named local, so the switch is put back on every return path, after the last prompts have
    // been spoken.
    VoiceSwitchScope voice(options.voice);
    // The spoken history is shared by the process; this count lets the end of the run pick out
    // only its own prompts.
    const size_t spokenBefore = platform::speech::SpeechSynthesizer::spokenHistory().size();

    auto drivers =
        options.window ? std::make_unique<ui::UiTestDriver>(options.window) : std::make_unique<ui::UiTestDriver>();
    ui::UiTestDriver& driver = *drivers;
    std::shared_ptr<ZVRideRecordingViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    if (options.open) {
        // The caller's road returns an empty string on success and otherwise the reason it failed.
        if (std::string why = options.open(driver); !why.empty()) {
            result.error = why;
            return result;
        }
        driver.settle();
        auto* top = driver.topScreen();
        // The cast gives null when another screen is on top. Shared ownership keeps the screen
        // usable below even after it has left the navigation stack.
        screen = top ? std::dynamic_pointer_cast<ZVRideRecordingViewController>(top->shared_from_this()) : nullptr;
        auto* stack = top ? top->navigationController() : nullptr;
        nav = stack ? std::dynamic_pointer_cast<ui::NavigationController>(stack->shared_from_this()) : nullptr;
        if (!screen || !nav) {
            result.error = std::string("the road ended on ") + (top ? top->className() : "nothing") +
                           ", not on the recording screen";
            return result;
        }
        result.steps.push_back("on the recording screen (kind " + std::to_string(screen->runType()) + ")");
    } else {
        auto home = std::make_shared<ui::ViewController>();
        nav = driver.openInNavigation(home);
        screen = std::make_shared<ZVRideRecordingViewController>();
        // Set before the push, so the screen knows its kind by the time it appears.
        screen->setRunType(options.kind);
        nav->pushViewController(screen, true);
        driver.settle();
        result.steps.push_back("open the recording screen (kind " + std::to_string(options.kind) + ")");
    }
    auto recorder = ZVUserInstance::runMgr();
    // A refused start never makes the map: no waiting for it.
    loop.runUntil([&] { return screen->mapManager() || (!recorder->isStarting() && !recorder->isRunning()); },
                  kRunScreenDatabaseWait);
    // Reached with no map after a refused start, and also when the wait ran out.
    if (!screen->mapManager()) {
        result.error = "the recorder did not start (kind " + std::to_string(options.kind) + ")";
        return result;
    }
    loop.advance(0.5);  // the waiting view fades out

    auto swipeToPause = [&] {
        // A stroke that carries the strip to its first page.
        screen->operateSV->simulateDrag({0, 0});
        driver.settle();
        result.steps.push_back(std::string("swipe the strip to pause: ") +
                               (recorder->isPause() ? "paused" : "not paused"));
    };
    // Takes the texts as shown on the labels, not the recorder's numbers, so the result reflects
    // what a user would read.
    auto readFigures = [&] {
        result.distanceText = ui::UiTestDriver::textOf(screen->distanceLabel().get());
        result.timeText = ui::UiTestDriver::textOf(screen->costTimeLabel.get());
        result.speedText = ui::UiTestDriver::textOf(screen->bigSpeedLabel.get());
        result.calorieText = ui::UiTestDriver::textOf(screen->calorieLabel.get());
        result.gpsGood = !screen->gpsGoodStatusView->isHidden();
    };

    // Fractions of the track become fix counts, rounded down: 0.5 of 3601 fixes gives 1800.
    const size_t pauseIndex = static_cast<size_t>(options.pauseAt * fixes);
    const size_t shotIndex = static_cast<size_t>(options.screenshotAt * fixes);
    // Each flag starts true when its step was not asked for, which switches that step off in the
    // loop.
    bool paused = options.pauseSeconds <= 0, shot = options.screenshot.empty();
    replay->start();
    while (!replay->isFinished() && replay->isRunning()) {
        // At or past the index, since one advance can deliver several fixes and step over the
        // exact count.
        if (!paused && replay->delivered() >= pauseIndex) {
            paused = true;
            swipeToPause();
            // This moves the same clock the replay's due times are measured on, so fixes falling
            // due in these seconds pass while the recorder is paused.
            loop.advance(options.pauseSeconds);
            driver.tap(screen->restartBtn);
            driver.settle();
            result.steps.push_back("tap " + ui::UiTestDriver::textOf(screen->restartBtn.get()) + ": " +
                                   (recorder->isPause() ? "still paused" : "recording"));
        }
        if (!shot && replay->delivered() >= shotIndex) {
            shot = true;
            readFigures();
            if (!platform::render::writeScreenPng(driver.window(), options.screenshot)) {
                result.error = "cannot write " + options.screenshot.string();
                return result;
            }
            result.steps.push_back("live display: " + result.distanceText + " km, " + result.timeText + ", " +
                                   result.speedText + " km/h, " + result.calorieText + " kcal, GPS " +
                                   (result.gpsGood ? "good" : "weak"));
        }
        // Goes straight to the next fix: due at 1005 s with the clock at 1000 s advances 5 s, and
        // an overdue fix gives 0 instead of a negative step. Long gaps are cut into pieces of at
        // most 6 hours, so a 10-hour gap takes two rounds, 6 hours and then 4.
        const double step = std::max(0.0, replay->dueTime(replay->nextIndex()) - platform::now());
        loop.advance(std::min(step, 6 * 3600.0));
    }
    // Covers a screenshot position the loop never got to, such as 1.0, where the replay is
    // finished before the check can run again.
    if (!shot) readFigures();
    loop.advance(5);

    swipeToPause();
    // The title is read before the tap, while the button is sure to still be showing it.
    const std::string endTitle = ui::UiTestDriver::textOf(screen->endBtn.get());
    if (!driver.tap(screen->endBtn)) {
        result.error = "the end button could not be tapped";
        return result;
    }
    result.steps.push_back("tap " + endTitle);
    // The recorder's answer: the record screen pushed, or the too-short overlay.
    if (!loop.runUntil([&] { return screen->endKept().has_value(); }, kRunScreenDatabaseWait)) {
        result.error = "the recorder did not answer the end";
        return result;
    }
    loop.advance(0.5);
    driver.settle();
    // A copy, so later changes to the recorder's own record do not reach the result.
    result.record = recorder->runModel() ? recorder->runModel()->copy() : nullptr;
    result.kept = screen->endKept().value_or(false);
    // Read before the wait below, so for a ride that was too short this is the screen on top at
    // the moment of the answer, not the one returned to.
    if (auto top = driver.topScreen()) result.nextScreen = top->className();
    if (!result.kept) {
        loop.advance(2.5);  // the too-short overlay, then back
        driver.settle();
    }
    result.steps.push_back(result.kept ? "kept: " + result.nextScreen + " on top" : "too short: not kept");
    loop.advance(20);  // the end summary is spoken after the pause prompt
    const auto spoken = platform::speech::SpeechSynthesizer::spokenHistory();
    // Starts at the count taken before the ride, so with 4 earlier entries and 9 now, entries 4 to
    // 8 are copied.
    for (size_t i = spokenBefore; i < spoken.size(); ++i) result.prompts.push_back(spoken[i].text);
    result.navigation = nav;
    // Set only here, so a ride that was too short still counts as ok; whether it was stored is
    // told by kept.
    result.ok = true;
    return result;
}
