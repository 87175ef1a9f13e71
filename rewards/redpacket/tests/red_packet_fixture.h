#pragma once
// The red-packet screens' fixture: the app wired as at launch, the stand-in
// app server on 127.0.0.1 with a user registered by SMS code and signed in
// (the stored account fetched), and a test window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "account/session/tests/registered_user_test.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/ui_test_driver.h"
#include "rewards/redpacket/zv_reward_view_controller.h"

namespace redpackettest {

class RedPacketTest : public accounttest::RegisteredUserTest {
protected:
    RedPacketTest() : RegisteredUserTest("13800000") {}
    void SetUp() override {
        RegisteredUserTest::SetUp();
        drawsFinished_ =
            std::make_unique<platform::NotificationRecorder>(std::vector<std::string>{"NTF_MGR_DRAW_REWARD_FINISH"});
    }
    void TearDown() override {
        driver.reset();
        drawsFinished_.reset();
        RegisteredUserTest::TearDown();
    }

    // The amounts paid into the user's wallet on the server, in fen.
    Json wallet() {
        Json out = Json::array();
        for (const Json& d : appServer().rows("wallet_deals"))
            if (d["user_id"] == uid_) out.push_back(d["reward"]);
        return out;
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

    std::unique_ptr<platform::ui::UiTestDriver> driver;
    std::unique_ptr<platform::NotificationRecorder> drawsFinished_;
};

}  // namespace redpackettest
