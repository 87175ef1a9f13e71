#include <algorithm>
#include <cstdio>
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_recording.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/db/zv_db.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "records/home/zv_footprint_view_controller.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace app {

namespace {

namespace ui = platform::ui;

// The home tab of the root tab bar on the app's window, brought to the front
// with its stack back at the home screen; null when the app shows no tab bar.
std::shared_ptr<ZVFootprintViewController> frontHomeTab(ui::UiTestDriver& driver) {
    auto tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(driver.window().rootViewController());
    if (!tabs) return nullptr;
    if (tabs->selectedIndex() != 0) driver.selectTab(0);
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    if (!stack || stack->viewControllers().empty()) return nullptr;
    if (stack->viewControllers().size() > 1) stack->popToRootViewController(false);
    driver.settle();
    return std::dynamic_pointer_cast<ZVFootprintViewController>(stack->viewControllers().front());
}

// The home tab inside the tab bar on the app's window: its requests and
// database work settle, today's and this week's stored rides are printed
// and the window is written.
bool homeShow(DemoContext& ctx, const std::string& name) {
    if (!ZVAppInstance::hasUserId()) {
        ctx.out << "  no user on the device: the home tab would ask to sign in\n";
        return false;
    }
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    ui::UiTestDriver driver(window);
    auto home = frontHomeTab(driver);
    if (!home) {
        ctx.out << "  the app shows no home tab ("
                << (window->rootViewController() ? window->rootViewController()->className() : std::string("nothing"))
                << ")\n";
        return false;
    }
    auto& loop = platform::RunLoop::main();
    // Answers come over loopback; the ring sweeps on the run-loop clock.
    demoSettle(driver);
    loop.advance(4);
    driver.settle();
    const std::string today = TimeConversion::getDayIdWithSecond(platform::now());
    std::int64_t week = 0;
    for (const auto& [day, metres] : home->dayMileDictionary)
        if (std::find_if(home->weekDayIdDictionary.begin(), home->weekDayIdDictionary.end(),
                         [&](const auto& e) { return e.second == day; }) != home->weekDayIdDictionary.end())
            week += metres;
    const auto it = home->dayMileDictionary.find(today);
    char line[160];
    std::snprintf(line, sizeof line, "  rides today (%s): %.2f km, last seven days: %.2f km, aim ring: %s of %s\n",
                  today.c_str(), (it == home->dayMileDictionary.end() ? 0 : it->second) / 1000.0, week / 1000.0,
                  home->runInfoLabel->text().c_str(), home->todayTargetLabel->text().c_str());
    ctx.out << line;
    if (ctx.frame) ctx.frame->writeScreen(name, *window);
    return true;
}

}  // namespace

bool demoHome(DemoContext& ctx) { return homeShow(ctx, "home"); }

// Rides the bundled 20 km sample as its user would: the ride button of the
// home tab opens the recording screen; End lands on the record screen, which
// uploads the ride; its ✓ goes back to the home tab.
bool demoRide(DemoContext& ctx) {
    DemoRecordingRoad road;
    road.name = "ride";
    road.track = "ride-20k.gpx";
    road.kind = 3;
    road.open = [&](ui::UiTestDriver& driver) -> std::string {
        auto home = frontHomeTab(driver);
        if (!home) return "the app shows no home tab";
        ctx.out << "  tap " << ui::UiTestDriver::textOf(home->cycleButton.get()) << " on the home tab\n";
        if (!driver.tap(home->cycleButton)) return "the ride button could not be tapped";
        if (!demoWaitForScreen(driver, "ZVRideRecordingViewController"))
            return "the ride button opened no recording screen";
        return "";
    };
    auto screen = demoRecordOnScreens(ctx, road);
    if (!screen) return false;
    auto window = ZVTools::getMainWindow();
    ui::UiTestDriver driver(window);
    if (!driver.tap(screen->completeBtn)) {
        ctx.out << "  ✓ on the record screen could not be tapped\n";
        return false;
    }
    platform::RunLoop::main().advance(0.5);
    driver.settle();
    ctx.out << "  tap ✓: back on " << (driver.topScreen() ? driver.topScreen()->className() : std::string("nothing"))
            << "\n";
    return true;
}

// The home tab again: today's stored rides and the server's figure hold the ride.
bool demoHomeAfterRide(DemoContext& ctx) { return homeShow(ctx, "home-after-ride"); }

}  // namespace app
