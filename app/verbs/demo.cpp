// `zelvo demo`: the app's main job on the headless device, step by step
// (the steps are listed in app/demo/demo_steps.cpp).
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "app/verb.h"

namespace {

int runDemo(app::VerbContext& ctx) {
    app::DemoFrame frame(ctx.device, ctx.out);
    app::DemoContext demo{ctx.device, ctx.out, &frame};
    const auto& steps = app::demoSteps();
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        ctx.out << "[" << (i + 1) << "/" << steps.size() << "] " << step.name << ": " << step.summary << "\n";
        if (!step.run(demo)) {
            ctx.err << "zelvo demo: step '" << step.name << "' failed\n";
            return 1;
        }
    }
    if (!frame.screens().empty()) {
        ctx.out << "screens written: " << frame.screens().size() << " in " << frame.screensDir() << "\n";
        for (const auto& [name, path] : frame.screens()) ctx.out << "  " << name << ": " << path << "\n";
    }
    ctx.out << "demo done\n";
    return 0;
}

app::RegisterVerb demoVerbRegistration{{"demo", "", "runs the app's main job on the device", &runDemo}};

}  // namespace
