#include <algorithm>
#include <cstdio>
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "foundation/db/zv_db.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/window.h"
#include "recording/recorder/track_recording.h"
#include "records/home/zv_footprint_view_controller.h"

namespace app {

namespace {

// Opens the home tab for the signed-in user, lets its requests and database
// work settle, prints today's and this week's stored rides and writes the
// screen.
bool homeShow(DemoContext& ctx, const std::string& name) {
    if (!ZVAppInstance::hasUserId()) {
        ctx.out << "  no user on the device: the home tab would ask to sign in\n";
        return false;
    }
    namespace ui = platform::ui;
    auto home = std::make_shared<ZVFootprintViewController>();
    auto window = std::make_shared<ui::Window>(platform::Rect::make(0, 0, 320, 568));
    window->setRootViewController(std::make_shared<ui::NavigationController>(home));
    window->makeKeyAndVisible();
    auto& loop = platform::RunLoop::main();
    // Answers come over loopback; the ring sweeps on the run-loop clock.
    for (int i = 0; i < 10; ++i) {
        loop.runUntil([] { return false; }, 0.1);
        ZVDB::sharedDb()->waitIdle();
        loop.runUntilIdle();
    }
    loop.advance(4);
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
    window->setRootViewController(nullptr);
    loop.runUntilIdle();
    return true;
}

}  // namespace

bool demoHome(DemoContext& ctx) { return homeShow(ctx, "home"); }

// Rides the bundled 20 km sample through the recorder (the upload step sends
// it to the server with the other new records).
bool demoRide(DemoContext& ctx) {
    TrackRecordingOptions options;
    options.track = "ride-20k.gpx";
    options.kind = 3;
    options.voice = false;
    options.recorder = ZVUserInstance::runMgr();
    const TrackRecordingResult result = recordTrackFile(options);
    result.print(ctx.out, "  ");
    return result.ok && result.kept;
}

// The home tab again: today's stored rides and the server's figure hold the ride.
bool demoHomeAfterRide(DemoContext& ctx) { return homeShow(ctx, "home-after-ride"); }

}  // namespace app
