/*
 * Makes a random run record, reports it to the server and, once the report succeeds, stores the
 * record locally and opens the record screen. addOutsideRunData fills the model and sends it under
 * a fresh request id; msReportRunnerInfoFinished waits for the result that carries this id.
 * runnerModel and awaitedMid_ link the two halves, so both are set before the request goes out. A
 * failed report ends there, before the record is inserted.
 */
#include "profile/settings/zv_developer_view_controller.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/settings.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "profile/settings/zv_settings_screens.h"
#include "shell/base/zv_request_tickets.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

ZVDeveloperViewController::ZVDeveloperViewController() { setClassName(kClassName); }

void ZVDeveloperViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVDeveloperViewController>(kClassName);
}

bool ZVDeveloperViewController::isDeveloperBuild() {
    // A missing setting reads as false, so a build has to opt in.
    return platform::Settings::shared().boolean(kDeveloperBuildSetting, false);
}

void ZVDeveloperViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    userModel = UserModel::shareUserModel();
    auto& root = *view();
    const double w = root.width() > 0 ? root.width() : 320;
    root.setBackgroundColor(Color::rgb255(244, 246, 248));
    auto bar = ZVMakeSettingsTitleBar(root);
    mTitleLabel = bar.title;
    backBtn = bar.back;
    ui::addTarget(*backBtn, weakAs<ZVDeveloperViewController>(), &ZVDeveloperViewController::goBack);
    double y = ZVTitleBar::kHeight + 24;
    // The pairs hold the addresses of the button members, so the loop fills the members
    // themselves. Each button is 44 high and y moves on by 60, which leaves a gap of 16 between
    // them.
    for (auto [button, action] : {std::pair{&addOutsideRunBtn, &ZVDeveloperViewController::addOutsideRunData},
                                  std::pair{&addNewActivityBtn, &ZVDeveloperViewController::addNewActivity}}) {
        *button = ui::makeButton(Rect::make(16, y, w - 32, 44), Color::white(), Color::rgb255(28, 192, 25));
        (*button)->layer().cornerRadius = 4;
        ui::addTarget(**button, weakAs<ZVDeveloperViewController>(), action);
        root.addSubview(*button);
        y += 60;
    }
    msLangInit();
}

void ZVDeveloperViewController::msLangInit() {
    // Does nothing until the views exist. Testing the title is enough, since viewDidLoad makes the
    // label and both buttons before it calls this.
    if (!mTitleLabel) return;
    mTitleLabel->setText(MSLocalizedString("ZVDeveloperViewController.mTitleLabel.text"));
    addOutsideRunBtn->setTitle(MSLocalizedString("ZVDeveloperViewController.addOutsideRunBtn.title"));
    addNewActivityBtn->setTitle(MSLocalizedString("ZVDeveloperViewController.addNewActivityBtn.title"));
}

void ZVDeveloperViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVDeveloperViewController::addOutsideRunData() {
    if (!isDeveloperBuild()) {
        MSLOG_WARNING("test records are made in developer builds only");
        showShortMsg(MSLocalizedString("ZVDeveloperViewController.developerBuildOnly.text"));
        return;
    }
    // One random number from 0 to 999 sets distance, duration and start time together. With r =
    // 250 the run is 3250 m in 1250 s and starts 1250 s before the current second, so it ends now.
    const auto r = static_cast<double>(platform::crypto::randomUniform(1000));
    auto model = std::make_shared<ZVRunModel>();
    model->distance = r + 3000;
    model->costTime = r + 1000;
    // Only a numeric user id is taken over; otherwise the model keeps its default.
    if (userModel && userModel->userID.is_number()) model->userID = userModel->userID.get<double>();
    model->time = std::floor(platform::now()) - (r + 1000);
    std::optional<std::int64_t> localId;
    // localId is filled through a reference and read right after the call, so the block must have
    // run by the time inSyncMainDatabase returns.
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { localId = ZVDBTable::localSportIDForNewSportDb(db); });
    if (localId) model->localRunnerID = static_cast<double>(*localId);
    model->runnerID.reset();
    model->avgPace = 1.0f;
    model->avgSpeed = 1.0f;
    model->kindID = 0;
    model->localStatus = ZVRunModel::kLocalStatusFinished;
    runnerModel = model;
    // Another tap replaces both runnerModel and this id, so only the result of the latest request
    // is followed up.
    awaitedMid_ = ZVRequestTickets::unique();
    ZVUserInstance::sportMgr()->reportRunnerInfoOfMid(*awaitedMid_,
                                                      ZVDataSolver::reportRunnerInfoWithRunnerModel(*model));
}

void ZVDeveloperViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_REPORT_RUNNER_INFO", &ZVDeveloperViewController::msReportRunnerInfoFinished);
}

void ZVDeveloperViewController::msReportRunnerInfoFinished(const MSBaseResult& result) {
    endLoadingAnimation();
    // The notification name tells the kind of request, not who made it; the id picks out this
    // screen's own.
    if (!awaitedMid_ || result.mid != *awaitedMid_) return;
    // Cleared before success is tested, so a repeated result is ignored after a failure as well.
    awaitedMid_.reset();
    if (!result.success || !runnerModel) return;
    handleRequestDic(result.data);
    auto record = runnerModel;
    // value() throws on JSON that is not an object, hence the check. The id may come as a number
    // or as text, "4821" giving 4821; if it is absent, runnerID stays unset, as addOutsideRunData
    // left it.
    const Json id = result.data.is_object() ? result.data.value("runner_id", Json()) : Json();
    if (id.is_number()) record->runnerID = id.get<double>();
    else if (id.is_string()) record->runnerID = std::strtod(id.get<std::string>().c_str(), nullptr);
    // The server's id and these flags are set before the insert, so that the stored row includes
    // them.
    record->isUp = true;
    record->isGetRunner = true;
    bool stored = false;
    ZVDB::sharedDb()->inSyncMainDatabase(
        [&](MSDatabase* db) { stored = ZVDBTable::insertDistanceRecordToDataBase(db, *record); });
    // A failed insert is only logged; the record is still handed over and its screen opened.
    if (!stored) MSLOG_WARNING("the test record was not stored");
    ZVRunModel::shareRunModelWithModel(record);
    if (auto nav = navigationController()) {
        if (auto screen = ui::ScreenFactory::create("ZVRideRunRecordViewController"))
            nav->pushViewController(screen, true);
    }
}
