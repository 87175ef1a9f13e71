#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "platform/appserver/app_server.h"
#include "platform/runtime/settings.h"

namespace app {

// The app's server: the one configured (api.host), or the stand-in started
// here on loopback with its data kept in the device folder.
bool demoServer(DemoContext& ctx) {
    std::string error;
    if (!ctx.frame || !ctx.frame->startServerIfNeeded(error)) {
        ctx.out << "  the stand-in server did not start: " << error << "\n";
        return false;
    }
    if (auto* server = ctx.frame->server()) {
        const Json s = server->summary();
        ctx.out << "  stand-in server: " << server->baseUrl() << " (data in " << server->dataDir() << ")\n"
                << "  it holds " << s["users"] << " accounts and " << s["records"] << " records\n";
        const auto& settings = platform::Settings::shared();
        if (settings.integer("im.port") > 0)
            ctx.out << "  IM server: " << settings.text("im.host") << ":" << settings.integer("im.port") << " ("
                    << settings.text("im.domain") << ")\n";
    } else {
        ctx.out << "  server: " << platform::Settings::shared().text("api.host") << " (configured)\n";
    }
    return true;
}

}  // namespace app
