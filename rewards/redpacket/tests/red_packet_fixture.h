#pragma once
// The red-packet screens' fixture: the app wired as at launch, the stand-in
// app server on 127.0.0.1 with a user registered by SMS code and signed in
// (the stored account fetched), and a test window.
#include <gtest/gtest.h>

#include <filesystem>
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
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/alert.h"
#include "platform/ui/ui_test_driver.h"
#include "rewards/redpacket/zv_reward_view_controller.h"

namespace redpackettest {

class RedPacketTest : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        ZVWireApp();
        // Managers made by an earlier test in this process start again.
        ZVUserInstance::resetForTesting();
        ZVAccountMgr::resetForTesting();
        MSURLCache::initURLCache();
        UserModel::shareUserModel()->clear();
        drawsFinished_ =
            std::make_unique<platform::NotificationRecorder>(std::vector<std::string>{"NTF_MGR_DRAW_REWARD_FINISH"});
        uid_ = signUp("13800000" + std::to_string(100 + nextPhone_++));
        ASSERT_GT(uid_, 0);
    }
    void TearDown() override {
        driver.reset();
        drawsFinished_.reset();
        runUntilIdle();
        platform::ui::AlertView::resetShown();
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
    // stored account is the new user's.
    std::int64_t signUp(const std::string& phone) {
        auto sport = ZVUserInstance::sportMgr();
        const std::string digest = platform::crypto::md5Hex("packet-" + phone);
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

    // The amounts paid into the user's wallet on the server, in fen.
    Json wallet() {
        Json out = Json::array();
        for (const Json& d : appServer().rows("wallet_deals"))
            if (d["user_id"] == uid_) out.push_back(d["reward"]);
        return out;
    }
    // How many posts to the path the server has answered (from its log).
    std::size_t served(const std::string& path) {
        const auto log = platform::files::read(appServer().dataDir() + "/server.log").value_or("");
        const std::string needle = "POST " + path + " ";
        std::size_t n = 0;
        for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
        return n;
    }
    // A prize table in which only `winner` can come up; prize i is "prize i"
    // worth `fen` for the winner.
    static Json prizesWinning(std::size_t count, std::size_t winner, std::int64_t fen) {
        Json rows = Json::array();
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back({{"title", "prize " + std::to_string(i)},
                            {"amount", i == winner ? fen : 1},
                            {"weight", i == winner ? 1 : 0}});
        return rows;
    }

    // The popup the window shows on top, once its drop-in has ended.
    std::shared_ptr<ZVRewardViewController> shownPopup() {
        std::shared_ptr<ZVRewardViewController> popup;
        runUntilTrue([&] {
            auto* top = driver->topScreen();
            popup = top ? std::dynamic_pointer_cast<ZVRewardViewController>(top->sharedController()) : nullptr;
            return popup != nullptr;
        });
        advance(2);
        driver->settle();
        return popup;
    }
    // Taps the popup's draw button, waits until the server paid the draw and
    // the popup took its answer, then lets the fades run. The answers are
    // counted before the tap: the answer may come in while the tap settles.
    bool drawAnswered(const std::shared_ptr<platform::ui::Button>& drawButton, std::size_t walletSize) {
        const std::size_t finished = drawsFinished_->count("NTF_MGR_DRAW_REWARD_FINISH");
        if (!driver->tap(drawButton)) return false;
        const bool paid = runUntilTrue([&] { return wallet().size() == walletSize; });
        const bool answered =
            runUntilTrue([&] { return drawsFinished_->count("NTF_MGR_DRAW_REWARD_FINISH") > finished; });
        EXPECT_TRUE(paid) << "wallet " << wallet().dump() << ", expected " << walletSize << " deals";
        EXPECT_TRUE(answered) << "no draw answer after the tap";
        advance(1);
        driver->settle();
        return paid && answered;
    }

    // The window as the user sees it, written for a look.
    void snapshot(const std::string& name) {
        auto picture = platform::render::renderWindow(driver->window());
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->writePng(std::filesystem::path(platform::testing::testOutputDir()) / (name + ".png")));
    }

    std::int64_t uid_ = 0;
    std::unique_ptr<platform::ui::UiTestDriver> driver;
    std::unique_ptr<platform::NotificationRecorder> drawsFinished_;
    static inline int nextPhone_ = 0;
};

}  // namespace redpackettest
