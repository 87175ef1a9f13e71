#pragma once
// A fixture for screens of a signed-in user against the stand-in app server:
// the app wired as at launch, the server on 127.0.0.1 and a user of its own
// registered by SMS code and signed in as the registration screens do (the
// stored account fetched).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "account/manager/zv_account_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/ms_url_cache.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/zv_db.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/crypto.h"
#include "platform/ui/alert.h"

namespace accounttest {

class RegisteredUserTest : public platform::testing::AppServerTest {
protected:
    // Each test's user has a number of its own: `phonePrefix` and three digits.
    explicit RegisteredUserTest(std::string phonePrefix) : phonePrefix_(std::move(phonePrefix)) {}

    void SetUp() override {
        AppServerTest::SetUp();
        ZVWireApp();
        // Managers made by an earlier test in this process start again.
        ZVUserInstance::resetForTesting();
        ZVAccountMgr::resetForTesting();
        MSURLCache::initURLCache();
        UserModel::shareUserModel()->clear();
        phone_ = phonePrefix_ + std::to_string(100 + nextPhone_++);
        uid_ = signUp(phone_);
        ASSERT_GT(uid_, 0);
    }
    void TearDown() override {
        runUntilIdle();
        platform::ui::AlertView::resetShown();
        ZVResetAppForTesting();
        ZVDB::resetShared();
        UserModel::shareUserModel()->clear();
        ZVAccountMgr::resetForTesting();
        ZVSportTool::resetSharedForTesting();
        platform::net::UrlCache::setShared(nullptr);
        AppServerTest::TearDown();
    }

    std::shared_ptr<MSBaseResult> await(const std::string& notification, const std::function<void()>& call) {
        auto result = MSAwaitResult(notification, call);
        EXPECT_TRUE(result) << notification;
        return result;
    }

    // Registers the number and signs in as the registration screens do; the
    // stored account is the new user's. 0 when the server refused.
    std::int64_t signUp(const std::string& phone) {
        auto sport = ZVUserInstance::sportMgr();
        const std::string digest = platform::crypto::md5Hex("registered-" + phone);
        EXPECT_TRUE(await("NTF_HTTP_SEND_PHONE_VERIFY_CODE", [&] {
                        sport->sendPhoneVerifyCodeOfMid(1, ZVDataSolver::sendPhoneVerifyCode(phone));
                    })->success);
        const auto code = appServer().smsCode(phone).value_or("");
        EXPECT_TRUE(await("NTF_HTTP_CHECK_PHONE_VERIFY_CODE", [&] {
                        sport->checkPhoneVerifyCodeOfMid(1, ZVDataSolver::checkPhone(phone, code, false));
                    })->success);
        auto made =
            await("NTF_HTTP_REGISTER", [&] { sport->registerOfMid(1, ZVDataSolver::regist(phone, digest, nullptr)); });
        if (!made || !made->success) return 0;
        EXPECT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Registration, made->data, {phone, digest}));
        const std::int64_t uid = made->data["user_id"];
        EXPECT_TRUE(runUntilTrue([] { return ZVUserInstance::getAccount() != nullptr; }));
        return uid;
    }

    std::int64_t uid_ = 0;
    std::string phone_;
    static inline int nextPhone_ = 0;

private:
    std::string phonePrefix_;
};

}  // namespace accounttest
