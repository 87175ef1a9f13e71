#include <ostream>

#include "api/kit/zv_api_probe.h"
#include "app/demo/demo_steps.h"

namespace app {

// One signed request to the configured API server (setting api.host); with
// none configured, or none answering, it shows the network-down result.
bool demoApi(DemoContext& ctx) {
    auto report = ZVApiProbe::callOnce(3);
    ctx.out << "  server: " << (report.configured ? report.url : std::string("none configured (set api.host)"))
            << "\n  answer: " << report.summary() << "\n";
    return true;
}

}  // namespace app
