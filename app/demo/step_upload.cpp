#include <cstdio>
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/runtime/run_loop.h"
#include "recording/heartbeat/zv_heartbeat_tool.h"

namespace app {

namespace {

std::size_t demoRecordsWaiting(double uid) {
    ZVRunModelList pending;
    ZVDB::sharedDb()->inSyncReadDatabase(
        [&](MSDatabase* d) { pending = ZVDBTable::selectAllDistanceRecordNoUploadFromAccountForUserID(d, uid); });
    return pending.size();
}

}  // namespace

// What the record screens did not upload goes up with the heartbeat the
// launch started: the device's clock runs through its beats (an upload beat
// every ten minutes) until no finished record of the user waits; then the
// user's records as the server holds them.
bool demoUpload(DemoContext& ctx) {
    if (!ZVAppInstance::hasUserId()) {
        ctx.out << "  nobody is signed in\n";
        return false;
    }
    const double uid = static_cast<double>(ZVAppInstance::userId());
    const std::size_t waiting = demoRecordsWaiting(uid);
    ctx.out << "  records waiting for the server: " << waiting << "\n";
    auto& loop = platform::RunLoop::main();
    std::size_t left = waiting;
    for (int beat = 0; left > 0 && beat < 25; ++beat) {
        ctx.device.advance(ZVHeartbeatTool::kBeatSeconds);
        loop.runUntil([&] { return demoRecordsWaiting(uid) < left; }, 0.5);
        ZVDB::sharedDb()->waitIdle();
        left = demoRecordsWaiting(uid);
    }
    if (waiting > 0) ctx.out << "  the heartbeat uploaded " << (waiting - left) << " of them\n";
    if (left > 0) {
        ctx.out << "  still waiting: " << left << "\n";
        return false;
    }
    const auto held = demoStandIn(ctx, "records", {{"user_id", static_cast<long long>(uid)}});
    if (!held) return true;  // a server of its own: its records are not ours to list
    int count = 0;
    std::string lines;
    for (const Json& row : held->value("records", Json::array())) {
        ++count;
        char line[160];
        std::snprintf(line, sizeof line, "    record %lld (%s): %.2f km in %.0f s, %lld points\n",
                      row.value("runner_id", 0LL), row.value("kind_id", 0LL) == 3 ? "ride" : "run",
                      row.value("distance", 0.0) / 1000.0, row.value("cost_time", 0.0), row.value("points", 0LL));
        lines += line;
    }
    ctx.out << "  the server holds " << count << " records of user " << static_cast<long long>(uid) << ":\n" << lines;
    return true;
}

}  // namespace app
