#pragma once
// A device with the app wired as at launch and the stand-in app server: a
// user registered by SMS code and signed in through the sport manager, with
// helpers to upload records to the server and to store them on the device.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "api/kit/ms_base_result.h"
#include "api/kit/ms_url_cache.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert.h"

namespace recordstest {

class RecordsServerTest : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        ZVWireHubs();
        // As the launch does: the kit's answer caches live in the shared URL cache.
        MSURLCache::initURLCache();
        UserModel::shareUserModel()->clear();
    }
    void TearDown() override {
        runUntilIdle();
        ZVResetAppForTesting();
        platform::net::UrlCache::setShared(nullptr);
        AppServerTest::TearDown();
    }

    // Runs the main loop until the app is quiet: every answer handled, the
    // database's queue done, nothing posted left (the device's clock stays).
    bool runUntilQuiet(double timeout = 10) {
        return runUntilAnswered(timeout, [] { ZVDB::sharedDb()->waitIdle(); });
    }

    // Runs the call and waits for its result notification.
    std::shared_ptr<MSBaseResult> await(const std::string& notification, const std::function<void()>& call) {
        auto result = MSAwaitResult(notification, call);
        EXPECT_TRUE(result) << notification;
        return result;
    }

    // Registers the number and signs in; the shared profile is that user's.
    std::int64_t signUp(const std::string& phone) {
        auto sport = ZVUserInstance::sportMgr();
        const std::string digest = platform::crypto::md5Hex("week-" + phone);
        EXPECT_TRUE(await("NTF_HTTP_SEND_PHONE_VERIFY_CODE", [&] {
                        sport->sendPhoneVerifyCodeOfMid(1, ZVDataSolver::sendPhoneVerifyCode(phone));
                    })->success);
        const auto code = appServer().smsCode(phone).value_or("");
        EXPECT_TRUE(await("NTF_HTTP_CHECK_PHONE_VERIFY_CODE", [&] {
                        sport->checkPhoneVerifyCodeOfMid(1, ZVDataSolver::checkPhone(phone, code, false));
                    })->success);
        EXPECT_TRUE(await("NTF_HTTP_REGISTER", [&] {
                        sport->registerOfMid(1, ZVDataSolver::regist(phone, digest, nullptr));
                    })->success);
        auto in =
            await("NTF_HTTP_LOGIN", [&] { sport->loginOfMid(2, ZVDataSolver::login(phone, digest, 121.47, 31.23)); });
        EXPECT_TRUE(in && in->success);
        if (!in || !in->success) return 0;
        const std::int64_t uid = in->data["user_id"];
        UserModel::shareUserModel()->userID = uid;
        return uid;
    }

    static ZVRunModel record(std::int64_t uid, double localId, double kind, double distance, double cost, double time) {
        ZVRunModel m;
        m.userID = static_cast<double>(uid);
        m.runnerID = localId;
        m.localRunnerID = localId;
        m.kindID = kind;
        m.distance = distance;
        m.costTime = cost;
        m.time = time;
        m.caloric = distance / 20;
        m.isUp = false;
        m.localStatus = 1;
        return m;
    }
    void uploadToServer(const ZVRunModel& run) {
        auto up = await("NTF_HTTP_REPORT_RUNNER_INFO", [&] {
            ZVUserInstance::sportMgr()->reportRunnerInfoOfMid(6, ZVDataSolver::reportRunnerInfoWithRunnerModel(run));
        });
        EXPECT_TRUE(up && up->success);
    }
    void storeOnDevice(const ZVRunModel& run) {
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { ZVDBTable::insertDistanceRecordToDataBase(db, run); });
    }
};

}  // namespace recordstest
