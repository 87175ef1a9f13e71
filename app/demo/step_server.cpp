#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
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
    const auto& settings = platform::Settings::shared();
    if (auto* server = ctx.frame->server())
        ctx.out << "  stand-in server: " << server->baseUrl() << " (data in " << server->dataDir() << ")\n";
    else ctx.out << "  server: " << settings.text("api.host") << " (configured)\n";
    // A stand-in, here or in another process of this machine, says what it holds.
    if (const auto held = demoStandIn(ctx, "summary"))
        ctx.out << "  it holds " << held->value("users", Json(0)) << " accounts and " << held->value("records", Json(0))
                << " records\n";
    if (settings.integer("im.port") > 0)
        ctx.out << "  IM server: " << settings.text("im.host") << ":" << settings.integer("im.port") << " ("
                << settings.text("im.domain") << ")\n";
    return true;
}

}  // namespace app
