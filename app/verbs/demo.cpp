// `zelvo demo [--through STEP]`: the app's main job on the headless device,
// step by step (the steps are listed in app/demo/demo_steps.cpp); with
// --through, the steps up to and including STEP (the road a test needs to
// reach one part of the app the way a user does).
#include <ostream>
#include <string>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "app/verb.h"

namespace {

int runDemo(app::VerbContext& ctx) {
    app::DemoFrame frame(ctx.device, ctx.out);
    app::DemoContext demo{ctx.device, ctx.out, &frame};
    const auto& steps = app::demoSteps();
    size_t count = steps.size();
    const auto& a = ctx.args;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--through" && i + 1 < a.size()) {
            const std::string name = a[++i];
            count = 0;
            for (size_t s = 0; s < steps.size() && !count; ++s)
                if (name == steps[s].name) count = s + 1;
            if (!count) {
                ctx.err << "zelvo demo: no step named '" << name << "'; the steps:";
                for (const auto& step : steps) ctx.err << " " << step.name;
                ctx.err << "\n";
                return 2;
            }
        } else {
            ctx.err << "zelvo demo: unexpected argument '" << a[i] << "'\n";
            return 2;
        }
    }
    for (size_t i = 0; i < count; ++i) {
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
    if (count < steps.size()) ctx.out << "demo done through " << steps[count - 1].name << "\n";
    else ctx.out << "demo done\n";
    return 0;
}

app::RegisterVerb demoVerbRegistration{{"demo", "[--through STEP]", "runs the app's main job on the device", &runDemo}};

}  // namespace
