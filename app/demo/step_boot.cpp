/*
 * Prints the device's report; the step succeeds whatever it shows.
 */
#include <ostream>

#include "app/demo/demo_steps.h"
#include "app/report.h"

namespace app {

bool demoBoot(DemoContext& ctx) {
    printDeviceReport(ctx.device, ctx.out);
    return true;
}

}  // namespace app
