/*
 * Starts the app through the process-wide application object and drains the main run loop before
 * returning the launch result.
 */
#include "app/launch.h"

#include <memory>

#include "app/device.h"
#include "platform/runtime/application.h"
#include "platform/runtime/run_loop.h"
#include "shell/app/zv_app_delegate.h"

namespace app {

bool launchApp(HeadlessDevice&) {
    auto& application = platform::Application::shared();
    if (application.launched()) return true;
    auto delegate = std::make_shared<ZVAppDelegate>(ZVAppLaunchWiring());
    application.setDelegate(delegate);
    bool ok = application.launch();
    // Work queued by the launch runs here, before the caller continues.
    platform::RunLoop::main().runUntilIdle();
    return ok;
}

}  // namespace app
