#include <ostream>

#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "recording/recorder/track_recording.h"
#include "recording/recorder/zv_run_mgr.h"

namespace app {

// Records the bundled 5 km sample run through the real recorder on the fast
// clock, stops, and shows the record, its spoken kilometres and its rows.
bool demoRecord(DemoContext& ctx) {
    TrackRecordingOptions options;
    options.track = "run-5k.gpx";
    options.kind = 0;
    // The demo lets the kilometre prompts be heard, for this run only.
    options.voice = true;
    // The process's recorder, with the device's user id on its rows.
    options.recorder = ZVUserInstance::runMgr();
    if (!ZVRunMgr::services().userId) {
        ZVRunMgrServices services = ZVRunMgr::services();
        services.userId = [] { return static_cast<double>(ZVAppInstance::userId()); };
        services.hasUserId = [] { return ZVAppInstance::hasUserId(); };
        ZVRunMgr::setServices(std::move(services));
    }
    const TrackRecordingResult result = recordTrackFile(options);
    result.print(ctx.out, "  ");
    return result.ok && result.kept && result.pointsStored > 0;
}

}  // namespace app
