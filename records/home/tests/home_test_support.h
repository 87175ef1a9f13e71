/*
 * Puts the app into a known state before each test and takes it apart afterwards. SetUp stops the
 * clock at a fixed noon, points the API host at the local server, enters one user in the login
 * state, the defaults, the user model and the run manager, and scripts the answers. A test may
 * then replace an answer or seed rides with storeRide, call openHome, and look at the requests,
 * the views or storedRides. The screen pointers are empty until openHome has run, so settle, which
 * uses the driver, can't be called before it.
 */
#pragma once
// The home tab's test fixture: the app wired, a signed-in user, the stand-in
// API server answering the home screen's requests, and the tab opened in a
// navigation screen of a test window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "recording/recorder/zv_run_mgr.h"
#include "records/home/zv_footprint_view_controller.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

namespace home_test {

using platform::testing::Answer;
constexpr std::int64_t kHomeUser = 4242;
// 2026-01-01 12:00 in the device's +8 h zone.
constexpr double kHomeNoon = 1767225600.0 + 4 * 3600;

// Entries in extra are written over the ride row last, so a test can add a key or replace a
// default such as status. The ride sits between the rows of two other kinds, so code that takes
// the first or last row instead of matching kind_id 3 gets the wrong figures.
inline Json aimAnswer(double today, double aim, Json extra = Json::object()) {
    Json ride = {{"kind_id", 3},         {"today_distance", today}, {"aim_distance", aim},
                 {"aim_add_percent", 5}, {"today_reward", 1},       {"reward", 0},
                 {"status", 0}};
    for (auto& [k, v] : extra.items()) ride[k] = v;
    return {{"code", 0}, {"day_infos", Json::array({{{"kind_id", 0}, {"today_distance", 0}}, ride, {{"kind_id", 4}}})}};
}

class HomeTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        clock_->set(kHomeNoon);
        ZVWireHubs();
        platform::Settings::shared().set("api.host", baseUrl());
        ZVAppInstance::setLoginState(kHomeUser);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
        UserModel::shareUserModel()->userID = kHomeUser;
        ZVRunMgrServices services;
        services.userId = [] { return static_cast<double>(kHomeUser); };
        services.hasUserId = [] { return true; };
        ZVRunMgr::setServices(std::move(services));
        // A request without a scripted answer gets code 1, a refusal, so a test can't pass on an
        // accidental success.
        server().setDefaultAnswer(Answer::json({{"code", 1}, {"msg", "no"}}));
        server().answer("/sport/get_weather",
                        Answer::json({{"code", 0}, {"temp", "21"}, {"pm25", "35"}, {"weather_icon", ""}}));
        // These are the same distances as ZVAimModel::defaultAim. A test that must tell the answer
        // from the default has to script others.
        server().answer("/sport/get_user_run_aim_v2", Answer::json(aimAnswer(0, 2000)));
        server().answer("/sport/get_runner_info",
                        Answer::json({{"code", 0}, {"total_cnt", 0}, {"infos", Json::array()}}));
        server().answer("/sport/get_user_not_reward", Answer::json({{"code", 0}, {"cnt", 0}}));
        server().answer("/sport/report", Answer::json({{"code", 0}}));
    }
    // The window and the screen go first, and the run loop is drained while the server, the hubs
    // and the run manager's services still exist, because pending callbacks may use them. The base
    // class comes last.
    void TearDown() override {
        driver.reset();
        home.reset();
        runUntilIdle();
        ZVRunMgr::setServices({});
        ZVAppInstance::shortCutMgr()->resetGoWhere();
        ZVResetAppForTesting();
        ApiServerTest::TearDown();
    }

    // Lets answers, database jobs and their completions run, until none is left.
    void settle() {
        EXPECT_TRUE(runUntilAnswered(10, [] { ZVDB::sharedDb()->waitIdle(); })) << "requests still in flight";
        driver->settle();
    }
    // Opens the home tab and waits for the aim answer.
    void openHome() {
        driver = std::make_unique<platform::ui::UiTestDriver>();
        home = std::make_shared<ZVFootprintViewController>();
        nav = driver->openInNavigation(home);
        // This wait ends when the aim request has reached the server. Its answer, and the work
        // that follows from it, are handled by settle.
        EXPECT_TRUE(runUntil([&] { return !server().requestsTo("/sport/get_user_run_aim_v2").empty(); }));
        settle();
    }
    // Stores a half-hour ride of the test user directly in the database, without a request. up
    // sets the uploaded flag, and an omitted feeling stays empty.
    void storeRide(double localId, double runnerId, double time, double distance, bool up,
                   std::optional<std::string> feeling = std::nullopt) {
        ZVRunModel m;
        m.userID = kHomeUser;
        m.localRunnerID = localId;
        m.runnerID = runnerId;
        m.time = time;
        m.distance = distance;
        m.costTime = 1800;
        m.kindID = 3;
        m.isUp = up;
        m.localStatus = 1;
        m.feeling = feeling;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { ZVDBTable::insertDistanceRecordToDataBase(db, m); });
    }
    ZVRunModelList storedRides() {
        ZVRunModelList out;
        // out is filled inside the block and returned right after it, which relies on the block
        // having finished when the call returns.
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            out = ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(db, static_cast<double>(kHomeUser));
        });
        return out;
    }

    std::unique_ptr<platform::ui::UiTestDriver> driver;
    std::shared_ptr<ZVFootprintViewController> home;
    std::shared_ptr<platform::ui::NavigationController> nav;
};

}  // namespace home_test
