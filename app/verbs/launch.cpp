// `zelvo launch [--bare]`: launches the app on the device and names its first
// screen; --bare only boots the device (the launch benchmark's baseline).
#include <ostream>

#include "app/device.h"
#include "app/launch.h"
#include "app/verb.h"
#include "platform/render/render.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

int runLaunch(app::VerbContext& ctx) {
    const bool bare = ctx.args.size() == 1 && ctx.args[0] == "--bare";
    if (!bare && !ctx.args.empty()) {
        ctx.err << "usage: zelvo launch [--bare]\n";
        return 2;
    }
    if (bare) {
        ctx.out << "booted\n";
        return 0;
    }
    if (!app::launchApp(ctx.device)) return 1;
    platform::ui::Window* window = platform::render::currentScreenWindow();
    if (!window || !window->rootViewController()) {
        ctx.err << "zelvo launch: no first screen\n";
        return 1;
    }
    ctx.out << "first screen: " << window->rootViewController()->className() << "\n";
    return 0;
}

app::RegisterVerb launchVerbRegistration{
    {"launch", "[--bare]", "launches the app and names its first screen", &runLaunch}};

}  // namespace
