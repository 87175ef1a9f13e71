#include <cstdio>
#include <ostream>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_point.h"

namespace app {

// Uploads the signed-in user's records that have not reached the server
// yet, each with its point list, marks them uploaded on the device, and
// shows the record list the server now holds.
bool demoUpload(DemoContext& ctx) {
    if (!ZVAppInstance::hasUserId()) {
        ctx.out << "  nobody is signed in\n";
        return false;
    }
    const double uid = static_cast<double>(ZVAppInstance::userId());
    auto db = ZVDB::sharedDb();
    auto sport = ZVUserInstance::sportMgr();
    ZVRunModelList pending;
    db->inSyncReadDatabase([&](MSDatabase* d) { pending = ZVDBTable::selectAllDistanceRecordNoUploadFromAccountForUserID(d, uid); });
    ctx.out << "  records waiting for the server: " << pending.size() << "\n";
    for (const auto& record : pending) {
        std::optional<ZvRunPointList> points;
        db->inSyncReadDatabase([&](MSDatabase* d) { points = ZvRunPointTable::selectZvRunPointByRecordId(record->localRunnerID, d); });
        Json forms = Json::array();
        for (const auto& p : points.value_or(ZvRunPointList{})) forms.push_back(p->jsonDic());
        ZVRunModel upload = *record;
        upload.detail = forms.dump();
        auto answer = demoAwait("NTF_HTTP_REPORT_RUNNER_INFO",
                                [&] { sport->reportRunnerInfoOfMid(6, ZVDataSolver::reportRunnerInfoWithRunnerModel(upload)); });
        if (!answer || !answer->success) {
            ctx.out << "  upload of record " << record->localRunnerID.value_or(0) << " failed: " << demoFailure(answer) << "\n";
            return false;
        }
        // As the record screen does after a successful upload.
        ZVRunModel uploaded = *record;
        uploaded.runnerID = answer->data["runner_id"].get<double>();
        uploaded.isUp = true;
        uploaded.isGetRunner = true;
        uploaded.detail.reset();
        db->inSyncMainDatabase([&](MSDatabase* d) {
            ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(d, uploaded, uploaded.localRunnerID);
        });
        ctx.out << "  uploaded record " << record->localRunnerID.value_or(0) << " with " << forms.size()
                << " points: server record " << answer->data["runner_id"] << "\n";
    }

    auto list = demoAwait("NTF_HTTP_GET_RUNNER_INFO", [&] {
        sport->getRunnerInfoOfMid(3, ZVDataSolver::getRunnerInfoWithUserID(Json(static_cast<std::int64_t>(uid)), nullptr, 0, 20));
    });
    if (!list || !list->success) {
        ctx.out << "  the record list failed: " << demoFailure(list) << "\n";
        return false;
    }
    ctx.out << "  the server holds " << list->data["total_cnt"] << " runs of user " << static_cast<std::int64_t>(uid)
            << ":\n";
    for (const Json& info : list->data["infos"]) {
        auto run = ZVRunModel::initWithDic(info);
        char line[160];
        std::snprintf(line, sizeof line, "    record %lld: %.2f km in %.0f s, %d points\n",
                      static_cast<long long>(info.value("runner_id", 0LL)), run->distance.value_or(0) / 1000.0,
                      run->costTime.value_or(0), info.value("points", 0));
        ctx.out << line;
    }
    return true;
}

}  // namespace app
