/*
 * Plays the sample track through the recorder's screens and reports the outcome as text lines and
 * two pictures. The recording result carries the navigation stack it ended on, and the second half
 * goes on with that same stack: its top controller must be the record screen, which is then
 * followed until its upload is done. Each stage returns false when it fails, so the later ones can
 * rely on what came before.
 */
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/runtime/files.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/recording_screen_run.h"
#include "platform/ui/navigation.h"
#include "records/screen/zv_record_screen_demo.h"
#include "records/screen/zv_ride_run_record_view_controller.h"

namespace app {

// Records the bundled 5 km sample run through the recording screen as a user
// taps it (start, swipe to pause, Continue, swipe, End), writes a picture of
// the live display in the middle of the run; End opens the record screen,
// which uploads the run, and its picture is written.
bool demoRecordScreen(DemoContext& ctx) {
    // The hooks are installed only when no user id hook is set, so one that is already there
    // stays. The services are copied, changed and set back as a whole, which keeps their other
    // members as they were.
    if (!ZVRunMgr::services().userId) {
        ZVRunMgrServices services = ZVRunMgr::services();
        services.userId = [] { return static_cast<double>(ZVAppInstance::userId()); };
        services.hasUserId = [] { return ZVAppInstance::hasUserId(); };
        ZVRunMgr::setServices(std::move(services));
    }
    ScreenRecordingOptions options;
    options.track = "run-5k.gpx";
    options.kind = 0;
    options.voice = true;
    // This path also fixes where the second picture goes: record-screen.png is written next to it,
    // through parent_path().
    options.screenshot = ctx.frame ? std::filesystem::path(ctx.frame->screensDir()) / "recording-live.png"
                                   : std::filesystem::path(ctx.device.root()) / "demo-recording-screen.png";
    platform::files::makeDirectories(options.screenshot.parent_path().string());
    const ScreenRecordingResult result = recordTrackThroughScreen(options);
    if (!result.ok) {
        ctx.out << "  recording through the screen failed: " << result.error << "\n";
        return false;
    }
    for (const auto& step : result.steps) ctx.out << "  " << step << "\n";
    for (size_t i = 0; i < result.prompts.size(); ++i) ctx.out << "  spoken " << (i + 1) << ": " << result.prompts[i] << "\n";
    if (result.record)
        ctx.out << "  record " << static_cast<long long>(result.record->localRunnerID.value_or(0)) << ": "
                << result.record->distance.value_or(0) << " m in " << result.record->costTime.value_or(0) << " s\n";
    ctx.out << "  live display picture: " << options.screenshot.string() << "\n";
    // Tested only after the printing, so the steps and prompts of a run that was not kept can
    // still be read.
    if (!result.kept || !result.record) return false;

    // End landed on the record screen, which uploads the run.
    ZVRecordScreenDemoOptions page;
    page.screenshotPath = (options.screenshot.parent_path() / "record-screen.png").string();
    const auto& stack = result.navigation;
    // back() must not be called on an empty container, hence the test before it. The cast gives
    // null for another kind of controller, so a missing stack, an empty one and a wrong screen all
    // end in the message below.
    auto recordScreen = stack && !stack->viewControllers().empty()
                            ? std::dynamic_pointer_cast<ZVRideRunRecordViewController>(stack->viewControllers().back())
                            : nullptr;
    if (!recordScreen) {
        ctx.out << "  the end did not open the record screen (" << result.nextScreen << " on top)\n";
        return false;
    }
    const ZVRecordScreenDemoResult shown = ZVFinishRecordScreenUpload(recordScreen, stack, page);
    if (!shown.ok) {
        ctx.out << "  the record screen failed: " << shown.error << "\n";
        return false;
    }
    ctx.out << "  record screen: " << shown.trackPoints << " track points drawn, uploaded as server record "
            << static_cast<long long>(shown.runnerID.value_or(0)) << "\n";
    ctx.out << "  record screen picture: " << shown.screenshotPath << "\n";
    return true;
}

}  // namespace app
