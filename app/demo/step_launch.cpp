/*
 * Launches the app on the demo's device, looks up the window it put up and saves that window as
 * launch.png in the screens folder under the device's root. A failed launch, a missing window or
 * root controller, or an unwritten picture makes the step return false.
 */
#include <ostream>

#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "app/launch.h"
#include "platform/render/render.h"
#include "platform/runtime/files.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace app {

// The app's real launch, then its first screen (guide or tab bar) as a PNG.
bool demoLaunch(DemoContext& ctx) {
    if (!launchApp(ctx.device)) return false;
    platform::ui::Window* window = platform::render::currentScreenWindow();
    if (!window || !window->rootViewController()) {
        ctx.out << "  no first screen\n";
        return false;
    }
    const std::string folder = ctx.device.root() + "/screens";
    // The picture's path lies inside this folder, so the folder is made before the write.
    platform::files::makeDirectories(folder);
    const std::string png = folder + "/launch.png";
    if (!platform::render::writeScreenPng(*window, png)) return false;
    ctx.out << "  first screen: " << window->rootViewController()->className() << "\n  wrote " << png << "\n";
    return true;
}

}  // namespace app
