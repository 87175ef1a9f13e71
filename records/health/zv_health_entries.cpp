/*
 * Joins the recorder, the account manager and the web bridge to the health code by handing them
 * callbacks, which run later when their owners call them.
 */
#include "records/health/zv_health_entries.h"

#include "account/session/zv_account_manager.h"
#include "recording/recorder/zv_run_mgr.h"
#include "records/health/zv_health_kit_tool.h"
#include "records/health/zv_health_kit_view_controller.h"
#include "records/health/zv_sync_qq_health_view_controller.h"
#include "records/health/zv_wechat_helper.h"
#include "shell/web/zv_web_view_controller.h"

void ZVRegisterHealthScreens() {
    // The services are taken as a copy, one callback is changed and the whole set is put back, so
    // callbacks set earlier are kept.
    ZVRunMgrServices run = ZVRunMgr::services();
    run.saveHealthData = [](const ZVRunModel& record) {
        ZVHealthKitTool::shareHealthKitTool()->saveHealthDataWithRunnerModel(record);
    };
    ZVRunMgr::setServices(std::move(run));
    ZVAccountManager::setShowSyncQQHealth(&ZVSyncQQHealthViewController::showAsWindowRoot);
    ZVWebBridgeFeatures::setHandler("wechat_rank",
                                    [](ZVWebViewController& screen, const std::string&, const ZVUrlQuery&) {
                                        auto& helper = ZVWechatHelper::shareHelper();
                                        // The helper is shared, so the calling screen must become
                                        // its delegate before the rank is asked for.
                                        helper.setDelegate(screen.sharedController());
                                        helper.wechatRank();
                                    });
    ZVHealthKitViewController::registerScreen();
    ZVSyncQQHealthViewController::registerScreen();
}
