#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/runtime/files.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/recording_screen_run.h"

namespace app {

// Records the bundled 5 km sample run through the recording screen as a user
// taps it (start, swipe to pause, Continue, swipe, End) and writes a picture
// of the live display in the middle of the run.
bool demoRecordScreen(DemoContext& ctx) {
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
    return result.kept;
}

}  // namespace app
