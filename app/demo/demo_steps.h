#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace app {

class HeadlessDevice;

struct DemoContext {
    HeadlessDevice& device;
    std::ostream& out;
};

// One step of the demo: the app's main job, run by `zelvo demo` (and
// `make demo`). A step prints what it did and returns false to stop the demo
// with a failure.
struct DemoStep {
    const char* name;
    const char* summary;
    bool (*run)(DemoContext&);
};

// The steps in order. To add one: write `bool demoSomething(DemoContext&)`
// in its own file under app/demo/, declare it below and add its row to the
// list in demo_steps.cpp.
const std::vector<DemoStep>& demoSteps();

bool demoBoot(DemoContext& ctx);
bool demoLaunch(DemoContext& ctx);
bool demoStorage(DemoContext& ctx);
bool demoLifeCycle(DemoContext& ctx);
bool demoFoundation(DemoContext& ctx);
bool demoApi(DemoContext& ctx);
bool demoRecord(DemoContext& ctx);

}  // namespace app
