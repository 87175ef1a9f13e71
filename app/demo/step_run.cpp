#include <algorithm>
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_recording.h"
#include "app/demo/demo_steps.h"
#include "platform/runtime/application.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "recording/screens/zv_run_model_view_controller.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

namespace app {

// Runs the bundled 5 km sample as its user would start a run: the home
// screen's quick action "outdoor run" opens the pre-run screen over the home
// tab, Start opens the recording screen, which records the replayed GPS;
// End lands on the record screen, which uploads the run and stays open for
// the share step.
bool demoRun(DemoContext& ctx) {
    DemoRecordingRoad road;
    road.name = "run";
    road.track = "run-5k.gpx";
    road.kind = 0;
    road.voice = true;  // the demo lets the kilometre prompts be heard, for this run only
    road.open = [&](platform::ui::UiTestDriver& driver) -> std::string {
        auto& app = platform::Application::shared();
        const auto& items = app.shortcutItems;
        auto item = std::find_if(items.begin(), items.end(), [](const platform::ShortcutItem& i) {
            return i.type == ZVShortCutMgr::kOutdoorRunType;
        });
        if (item == items.end()) return "the home screen offers no outdoor-run quick action";
        ctx.out << "  quick action: " << item->localizedTitle << "\n";
        const platform::ShortcutItem chosen = *item;
        app.chooseShortcutItem(chosen);
        // A run of today that a killed process left unfinished is resumed by the
        // quick action straight on the recording screen: the replay continues it.
        const bool opened = platform::RunLoop::main().runUntil(
            [&] {
                driver.settle();
                auto* top = driver.topScreen();
                return top && (top->className() == "ZVRunModelViewController" ||
                               top->className() == "ZVRideRecordingViewController");
            },
            10);
        if (!opened) return "the quick action opened no pre-run screen";
        if (driver.topScreen()->className() == "ZVRideRecordingViewController") {
            ctx.out << "  the quick action resumed the unfinished run of today\n";
            return "";
        }
        if (ctx.frame) ctx.frame->writeScreen("run-pre-run", driver.window());
        auto* preRun = dynamic_cast<ZVRunModelViewController*>(driver.topScreen());
        if (!preRun || !driver.tap(preRun->startButton)) return "Start on the pre-run screen could not be tapped";
        ctx.out << "  tap " << platform::ui::UiTestDriver::textOf(preRun->startButton.get()) << "\n";
        if (!demoWaitForScreen(driver, "ZVRideRecordingViewController")) return "Start opened no recording screen";
        return "";
    };
    return demoRecordOnScreens(ctx, road) != nullptr;
}

}  // namespace app
