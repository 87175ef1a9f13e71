#include <ostream>

#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"

namespace app {

// Runs the application object through launch, background and end, letting
// simulated time pass on the device, and lists the platform notifications.
bool demoLifeCycle(DemoContext& ctx) {
    using namespace platform;
    NotificationRecorder recorder;
    auto& application = Application::shared();
    if (!application.launched()) application.launch();
    ctx.device.advance(Settings::shared().real("demo.run_seconds", 1.0));
    application.enterBackground();
    application.terminate();
    for (const auto& n : recorder.all()) ctx.out << "  " << n.name << "\n";
    return application.state() == ApplicationState::Background;
}

}  // namespace app
