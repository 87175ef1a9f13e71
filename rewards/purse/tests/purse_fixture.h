#pragma once
// The wallet screens' fixture: the wallet's (the app wired, the stand-in
// server, a user registered with a phone number and signed in) with a test
// window, the screens reached as the user reaches them, and pictures.
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/log/ms_log.h"
#include "platform/render/render.h"
#include "platform/runtime/files.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "rewards/purse/zv_draw_reward_view_controller.h"
#include "rewards/purse/zv_draw_style_view_controller.h"
#include "rewards/purse/zv_purse_view_controller.h"
#include "rewards/redpacket/zv_red_packet_look.h"
#include "rewards/wallet/tests/wallet_fixture.h"

namespace pursetest {

namespace ui = platform::ui;

class PurseTest : public wallettest::WalletTest {
protected:
    void SetUp() override {
        WalletTest::SetUp();
        // The day's log file is written, so logText() reads what was logged.
        MSLog::logIntial();
    }
    void TearDown() override {
        driver.reset();
        WalletTest::TearDown();
    }

    template <class Screen>
    Screen* top() {
        return driver ? dynamic_cast<Screen*>(driver->topScreen()) : nullptr;
    }
    template <class Screen>
    Screen* awaitTop(double timeout = 10) {
        runUntilTrue([&] { return top<Screen>() != nullptr; }, timeout);
        advance(1);
        driver->settle();
        return top<Screen>();
    }
    // The purse as the Me page opens it, once its totals and first page are in.
    ZVPurseViewController* openPurse() {
        driver = std::make_unique<ui::UiTestDriver>();
        auto purse = ui::ScreenFactory::create("ZVPurseViewController");
        EXPECT_TRUE(purse);
        if (!purse) return nullptr;
        driver->openInNavigation(purse);
        return purseLoaded();
    }
    // The purse on top with the server's totals and first page shown.
    ZVPurseViewController* purseLoaded() {
        auto* purse = awaitTop<ZVPurseViewController>();
        if (!purse) return nullptr;
        runUntilTrue([&] { return !purse->totalReward->text().empty() && purse->deals().totalCnt().has_value(); });
        advance(1);
        driver->settle();
        return purse;
    }
    // From the purse's withdraw button of the money type through the style
    // choice's entry of the payout style to its form.
    ZVDrawRewardViewController* openForm(ZVPurseViewController& purse, int moneyType, int drawStyle) {
        EXPECT_TRUE(driver->tap(moneyType == 1 ? purse.applyDrawCashBtn : purse.applyDrawRewardBtn));
        auto* style = awaitTop<ZVDrawStyleViewController>();
        if (!style) return nullptr;
        EXPECT_TRUE(driver->tap(drawStyle == 0 ? style->photoBtn : drawStyle == 1 ? style->alipayBtn : style->qqBtn));
        return awaitTop<ZVDrawRewardViewController>();
    }
    // Types a text into a field as the user does, then leaves the field.
    void enter(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        driver->clear(field.get());
        field->setText("");
        driver->type(field.get(), text);
        driver->pressReturn(field.get());
        driver->settle();
    }

    void snapshot(const std::string& name) {
        auto picture = platform::render::renderWindow(driver->window());
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->writePng(std::filesystem::path(platform::testing::testOutputDir()) / (name + ".png")));
    }
    // The day's log as written so far.
    std::string logText() {
        MSLog::flush();
        return platform::files::read(MSLog::currentLogFilePath()).value_or("");
    }

    std::unique_ptr<ui::UiTestDriver> driver;
};

}  // namespace pursetest
