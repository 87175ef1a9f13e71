#include <ostream>

#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"

namespace app {

// Takes the running app to the background and back to the front, letting
// simulated time pass on the device, and lists the platform notifications;
// the app goes on running for the steps after.
bool demoLifeCycle(DemoContext& ctx) {
    using namespace platform;
    NotificationRecorder recorder;
    auto& application = Application::shared();
    if (!application.launched()) application.launch();
    const double seconds = Settings::shared().real("demo.run_seconds", 1.0);
    ctx.device.advance(seconds);
    application.enterBackground();
    ctx.device.advance(seconds);
    application.enterForeground();
    for (const auto& n : recorder.all()) ctx.out << "  " << n.name << "\n";
    return application.state() == ApplicationState::Active;
}

}  // namespace app
