// The sign-in methods against the stand-in of the app's server: the device
// user, registration by SMS code, the phone sign-in, the next launch's
// automatic sign-in with the kept digest, and a refused one.
#include <gtest/gtest.h>

#include "account/manager/zv_account_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"

namespace {

// Both tests use this number, and the second needs it unregistered although the first registers
// it, so the accounts on the server must not outlive a test.
constexpr const char* kSessionPhone = "13700000000";

// Runs the sign-in code against the test server. The tests trigger a call of the sport manager,
// wait for the notification that carries its result, and hand the data to ZVSignInSession, as the
// app does in its own flow.
class SessionOnTheServer : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        ZVWireHubs();
        ZVAccountMgr::resetForTesting();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        UserModel::shareUserModel()->clear();
        platform::Device::current().advertisingIdentifier = "0E5A3C1B-7D2F-4E6A-9B8C-1F2E3D4C5B6A";
        // The server and the stored account both get this digest and not the password, so the same
        // value has to serve for registration and for later sign-ins.
        digest_ = platform::crypto::md5Hex("long way home");
    }
    void TearDown() override {
        ZVAccountMgr::resetForTesting();
        ZVResetAppForTesting();
        AppServerTest::TearDown();
    }
    // A missing answer fails the test with the name of the notification, but null is still
    // returned, so a caller that goes on must check for it.
    std::shared_ptr<MSBaseResult> await(const std::string& notification, const std::function<void()>& call) {
        auto result = MSAwaitResult(notification, call);
        EXPECT_TRUE(result) << notification;
        return result;
    }
    // The server's judgement of a session token.
    int tokenCode(std::int64_t uid) {
        // Gives 0 for a token the server accepts, the error's code for one it refuses (4004 for an
        // unknown session), and -1 when no answer came.
        auto checked =
            await("NTF_HTTP_CHECK_XYY", [&] { sport_.checkXyyOfMid(1, ZVDataSolver::checkXyyWithUserId(Json(uid))); });
        if (!checked) return -1;
        return checked->success ? 0 : static_cast<int>(checked->httpError());
    }
    std::string digest_;
    ZVSportMgr sport_;
};

TEST_F(SessionOnTheServer, DeviceUserThenRegistrationThenTheNextLaunchSignsInAgain) {
    // A fresh installation is the server's device user.
    EXPECT_EQ(ZVSignInSession::restoreAtLaunch(), ZVSignInSession::LaunchOutcome::DeviceUser);
    auto device = await("NTF_HTTP_GET_USER_ID_BY_DEVICE",
                        [&] { sport_.getUserIdByDeviceOfMid(3, ZVDataSolver::getUserIdByDeviceWith()); });
    ASSERT_TRUE(device && device->success);
    ASSERT_TRUE(device->data.is_object() && device->data.contains("user_id"));
    // An id that cannot be read becomes 0 and fails the check below.
    const std::int64_t deviceUser = ZVUserIdFromJson(device->data["user_id"]).value_or(0);
    EXPECT_GT(deviceUser, 0);

    // Registration by the code texted to the number.
    ASSERT_TRUE(await("NTF_HTTP_SEND_PHONE_VERIFY_CODE", [&] {
                    sport_.sendPhoneVerifyCodeOfMid(1, ZVDataSolver::sendPhoneVerifyCode(kSessionPhone));
                })->success);
    // The test server hands out the code it would have texted, which stands for the user reading
    // the message.
    const auto code = appServer().smsCode(kSessionPhone);
    ASSERT_TRUE(code);
    ASSERT_TRUE(await("NTF_HTTP_CHECK_PHONE_VERIFY_CODE", [&] {
                    sport_.checkPhoneVerifyCodeOfMid(1, ZVDataSolver::checkPhone(kSessionPhone, *code, false));
                })->success);
    auto made = await("NTF_HTTP_REGISTER",
                      [&] { sport_.registerOfMid(1, ZVDataSolver::regist(kSessionPhone, digest_, nullptr)); });
    ASSERT_TRUE(made && made->success);
    ASSERT_TRUE(ZVSignInSession::signIn(ZVSignInSession::Method::Registration, made->data, {kSessionPhone, digest_}));
    const std::int64_t uid = made->data["user_id"];
    // Registration makes a new user and does not turn the device user into one.
    EXPECT_NE(uid, deviceUser);
    EXPECT_EQ(ZVAppInstance::userId(), uid);
    EXPECT_EQ(tokenCode(uid), 0);
    EXPECT_EQ(ZVTools::getLoginAccount(), kSessionPhone);

    // The next launch without a kept profile signs in with the kept digest.
    platform::UserDefaults::standard().remove("myusermodel");
    UserModel::shareUserModel()->clear();
    // With the profile gone and the token emptied, what is left is the number and the digest. A
    // token check that gives 0 further down therefore proves that a real sign-in took place.
    ZVInHttpKit::setSessionTokenOfUser(uid, "");
    bool signedIn = false;
    // Kept apart from signedIn, so that a refusal can be told from an answer that never came.
    bool answered = false;
    EXPECT_EQ(ZVSignInSession::restoreAtLaunch([&](bool ok) {
                  signedIn = ok;
                  answered = true;
              }),
              ZVSignInSession::LaunchOutcome::AutoSignInSent);
    ASSERT_TRUE(runUntilTrue([&] { return answered; }));
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(ZVInHttpKit::signedInUserId(), uid);
    ASSERT_TRUE(ZVInHttpKit::sessionTokenOfUser(uid));
    EXPECT_EQ(tokenCode(uid), 0);

    // A session the server no longer knows is the kits' 4004.
    ZVInHttpKit::setSessionTokenOfUser(uid, "00000000000000000000000000000000");
    // The user id is the same as in the check before; only the token was changed, so the refusal
    // is about the token.
    EXPECT_EQ(tokenCode(uid), 4004);
}

TEST_F(SessionOnTheServer, AnAutomaticSignInWithAStaleDigestIsRefused) {
    // The flag and the stored account are set by hand, without a profile, which is the state that
    // makes the launch send an automatic sign-in.
    platform::UserDefaults::standard().setString("islogin", "yes");
    ZVTools::saveLoginAccount(kSessionPhone, digest_);  // never registered on this server
    bool answered = false;
    // Starts as true, so the false expected below can only come from the callback.
    bool signedIn = true;
    EXPECT_EQ(ZVSignInSession::restoreAtLaunch([&](bool ok) {
                  signedIn = ok;
                  answered = true;
              }),
              ZVSignInSession::LaunchOutcome::AutoSignInSent);
    ASSERT_TRUE(runUntilTrue([&] { return answered; }));
    EXPECT_FALSE(signedIn);
    // The flag was "yes" at the start, so the refused sign-in itself must have turned it to "no".
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("islogin"), "no");
    // Signed out through the one sign-out: at most the guest remains.
    EXPECT_FALSE(ZVAppInstance::hasLogin());
}

}  // namespace
