/*
 * Records a track through the app's recording screens and follows the finished record to its
 * upload. demoRecordOnScreens hands the road to recordTrackThroughScreen, prints what came back,
 * then takes the record screen from the top of the navigation and runs the main loop until its
 * upload is settled. It needs the app's main window to exist already. The two smaller functions
 * serve callers that drive the screens themselves: one waits for a screen by class name, the other
 * returns the open record screen.
 */
#include "app/demo/demo_recording.h"

#include <cstdio>
#include <filesystem>
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "recording/screens/recording_screen_run.h"
#include "records/screen/zv_ride_run_record_view_controller.h"

namespace app {

namespace {

// Real seconds the record screen may take to upload.
constexpr double kDemoUploadWait = 15;

void printRecord(std::ostream& out, const ZVRunModel& r) {
    const double km = r.distance.value_or(0) / 1000.0, seconds = r.costTime.value_or(0);
    // Seconds per kilometre, or 0 for a record without distance, which avoids dividing by zero.
    // 5000 m in 1530 s gives 306, printed as 5'06".
    const double pace = km > 0 ? seconds / km : 0;
    char line[200];
    // Divisions and remainders apply from left to right: 3725 s gives 1 hour, 62 % 60 = 2 minutes
    // and 5 seconds, printed 1:02:05.
    std::snprintf(line, sizeof line, "  record %lld: %.2f km in %d:%02d:%02d, pace %d'%02d\" /km, %.0f kcal\n",
                  static_cast<long long>(r.localRunnerID.value_or(0)), km, static_cast<int>(seconds) / 3600,
                  static_cast<int>(seconds) / 60 % 60, static_cast<int>(seconds) % 60, static_cast<int>(pace) / 60,
                  static_cast<int>(pace) % 60, r.caloric.value_or(0));
    out << line;
}

}  // namespace

bool demoWaitForScreen(platform::ui::UiTestDriver& driver, const std::string& className, double seconds) {
    return platform::RunLoop::main().runUntil(
        [&] {
            // Settled on each check, before the top screen is read, so that a change of screen
            // still under way can finish. The result is false when the time runs out.
            driver.settle();
            auto* top = driver.topScreen();
            return top && top->className() == className;
        },
        seconds);
}

std::shared_ptr<ZVRideRunRecordViewController> demoRecordScreenOnTop(platform::ui::UiTestDriver& driver,
                                                                     std::ostream& out) {
    auto* top = driver.topScreen();
    // The cast goes through shared_from_this, so the caller shares ownership and the screen
    // outlives being popped.
    auto screen = top ? std::dynamic_pointer_cast<ZVRideRunRecordViewController>(top->shared_from_this()) : nullptr;
    if (!screen) out << "  no record screen is open (" << (top ? top->className() : std::string("nothing")) << ")\n";
    return screen;
}

std::shared_ptr<ZVRideRunRecordViewController> demoRecordOnScreens(DemoContext& ctx, const DemoRecordingRoad& road) {
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return nullptr;
    }
    ScreenRecordingOptions options;
    options.track = road.track;
    options.kind = road.kind;
    options.voice = road.voice;
    options.window = window;
    options.open = road.open;
    // Without a frame the live picture goes into the device's root folder.
    const std::filesystem::path folder =
        ctx.frame ? std::filesystem::path(ctx.frame->screensDir()) : std::filesystem::path(ctx.device.root());
    platform::files::makeDirectories(folder.string());
    options.screenshot = folder / (road.name + "-live.png");
    const ScreenRecordingResult result = recordTrackThroughScreen(options);
    // Printed before the result is tested, so a failed recording still shows how far it came.
    for (const auto& step : result.steps) ctx.out << "  " << step << "\n";
    if (!result.ok) {
        ctx.out << "  recording through the screens failed: " << result.error << "\n";
        return nullptr;
    }
    for (size_t i = 0; i < result.prompts.size(); ++i)
        ctx.out << "  spoken " << (i + 1) << ": " << result.prompts[i] << "\n";
    if (result.record) printRecord(ctx.out, *result.record);
    ctx.out << "  live display picture: " << options.screenshot.string() << "\n";
    // A record that was not kept ends here with null, after its figures and the picture's path
    // have been printed.
    if (!result.kept) return nullptr;

    // End landed on the record screen, which uploads the record.
    auto* top = result.navigation ? result.navigation->topViewController().get() : nullptr;
    auto screen = top ? std::dynamic_pointer_cast<ZVRideRunRecordViewController>(top->shared_from_this()) : nullptr;
    if (!screen) {
        ctx.out << "  the end did not open the record screen (" << result.nextScreen << " on top)\n";
        return nullptr;
    }
    using State = ZVRideRunRecordViewController::UploadState;
    auto& loop = platform::RunLoop::main();
    // An earlier run the disk cut short, resumed: it stays on the device and
    // is never sent as a whole ride, so no upload is waited for.
    const bool partial = screen->runnerModel && screen->runnerModel->localStatus == ZVRunModel::kLocalStatusLacksPoints;
    // A partial record skips the wait altogether through the short circuit. Otherwise Failed ends
    // the wait as well as Uploaded, so `settled` alone does not mean success, and isUp is read
    // again below. A record already up ends the wait at once.
    const bool settled = !partial && loop.runUntil(
                                         [&] {
                                             const auto s = screen->uploadState();
                                             return s == State::Uploaded || s == State::Failed ||
                                                    (screen->runnerModel && screen->runnerModel->isUp);
                                         },
                                         kDemoUploadWait);
    loop.advance(1.2);  // the bars' fades end, the map fades in
    const bool uploaded = screen->runnerModel && screen->runnerModel->isUp;
    const size_t points =
        screen->runnerModel && screen->runnerModel->runPointArray ? screen->runnerModel->runPointArray->size() : 0;
    // Taken before the outcome is judged, so a failed upload leaves its picture too.
    if (ctx.frame) ctx.frame->writeScreen(road.name + "-record-screen", *window);
    if (partial) {
        ctx.out
            << "  record screen: the record lacks track points the disk refused; kept on the device, not uploaded\n";
        // A partial record counts as a good end: the caller gets the screen although nothing was
        // uploaded.
        return screen;
    }
    // Reached by a timeout or by a failed upload; both return null even though the record screen
    // is open.
    if (!settled || !uploaded) {
        ctx.out << "  the record screen did not upload the record\n";
        return nullptr;
    }
    ctx.out << "  record screen: " << points << " track points drawn, uploaded as server record "
            << static_cast<long long>(screen->runnerModel->runnerID.value_or(0)) << "\n";
    return screen;
}

}  // namespace app
