#include "app/demo/demo_steps.h"

namespace app {

const std::vector<DemoStep>& demoSteps() {
    static const std::vector<DemoStep> steps = {
        {"boot", "shows the booted device and what it already holds", &demoBoot},
        {"storage", "stores and reads back defaults, a secret and a document", &demoStorage},
        {"life-cycle", "launches the app, sends it to the background and ends it", &demoLifeCycle},
        // Later steps (launch the shell, record a run, ...) go here, in order.
    };
    return steps;
}

}  // namespace app
