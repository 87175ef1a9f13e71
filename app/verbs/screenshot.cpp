// `zelvo screenshot FILE.png`: launches the app on the device and renders
// the screen it shows to a PNG.
#include <ostream>

#include "app/device.h"
#include "app/launch.h"
#include "app/verb.h"
#include "platform/render/render.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

// Long enough for the first screen's own work on the main loop (its first
// layout, answers of requests it sent to a server on this machine).
constexpr double kScreenshotSettleSeconds = 0.5;

int runScreenshot(app::VerbContext& ctx) {
    if (ctx.args.size() != 1) {
        ctx.err << "usage: zelvo screenshot FILE.png\n";
        return 2;
    }
    if (!app::launchApp(ctx.device)) {
        ctx.err << "zelvo screenshot: the app did not launch\n";
        return 1;
    }
    auto& loop = platform::RunLoop::main();
    loop.runUntil([] { return false; }, kScreenshotSettleSeconds);
    loop.runUntilIdle();
    platform::ui::Window* screen = platform::render::currentScreenWindow();
    if (!screen || !screen->rootViewController()) {
        ctx.err << "zelvo screenshot: the app shows no screen\n";
        return 1;
    }
    if (!platform::render::writeScreenPng(*screen, ctx.args[0])) {
        ctx.err << "could not write " << ctx.args[0] << "\n";
        return 1;
    }
    ctx.out << "wrote " << ctx.args[0] << " (" << screen->rootViewController()->className() << ")\n";
    return 0;
}

app::RegisterVerb screenshotVerbRegistration{
    {"screenshot", "FILE.png", "launches the app and renders the screen it shows to a PNG file", &runScreenshot}};

}  // namespace
