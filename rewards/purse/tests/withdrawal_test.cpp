// Withdrawals through the purse, the style choice and the form against the
// stand-in server, which keeps the balances: typed cash read exactly in fen,
// the amount sent the one shown, one answer taken by the form that asked,
// and the balances equal to the fen on both sides after each.
#include "api/kit/zv_api_request.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/settings.h"
#include "rewards/purse/tests/lost_answer_relay.h"
#include "rewards/purse/tests/purse_fixture.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "shell/base/zv_request_tickets.h"

namespace {

using pursetest::PurseTest;
namespace ui = platform::ui;
using Form = ZVDrawRewardViewController;
using Success = ZVDrawRewardSuccessViewController;

constexpr double kPaidAt = 1767225600;

class WithdrawalTest : public PurseTest {
protected:
    void SetUp() override {
        PurseTest::SetUp();
        ASSERT_GT(appServer().addWalletDeal(uid_, 5000, 0, "红包", kPaidAt), 0);
        ASSERT_GT(appServer().addWalletDeal(uid_, 20000000, 1, "现金奖励", kPaidAt + 60), 0);
        // Withdrawals need a bound phone: the account was registered with one.
        ASSERT_EQ(UserModel::shareUserModel()->phone, phone_);
    }
    std::shared_ptr<ZVWalletMgr> wallet() { return ZVUserInstance::walletMgr(); }
    // Taps withdraw and waits for the form's answer (the success page or an alert).
    void withdraw(Form& form) {
        ASSERT_TRUE(driver->tap(form.drawRewardBtn));
        runUntilTrue([&] { return !form.awaitingAnswer(); });
        advance(1);
        driver->settle();
    }
    // From the success page back where the withdrawal began.
    ZVPurseViewController* leaveSuccessPage() {
        auto* success = awaitTop<Success>();
        EXPECT_TRUE(success);
        if (!success) return nullptr;
        EXPECT_TRUE(driver->tap(success->confirmBtn));
        return purseLoaded();
    }
    void typeAlipayAccount(Form& form) {
        enter(form.alipayAccountTF, "runner@example.com");
        enter(form.ensureAlipayAccountTF, "runner@example.com");
        enter(form.alipayNameTF, "张小跑");
    }
};

TEST_F(WithdrawalTest, TypedCashIsWithdrawnToAlipayExactlyToTheFen) {
    auto* purse = openPurse();
    ASSERT_TRUE(purse);
    EXPECT_EQ(purse->totalCashLabel->text(), "200000.00");
    auto* form = openForm(*purse, 1, 1);
    ASSERT_TRUE(form);
    // The whole cash balance is offered first.
    EXPECT_EQ(form->alipayCashTF->text(), "200000.00");
    EXPECT_FALSE(driver->isVisible(form->phoneBackView.get()));
    EXPECT_TRUE(driver->isVisible(form->alipayBackView.get()));
    typeAlipayAccount(*form);
    snapshot("withdrawal-form-alipay-cash");
    // A button gives the amount it reads, into the field.
    ASSERT_TRUE(driver->tap(form->sBtn));
    EXPECT_EQ(form->sBtn->currentTitle(), "20元");
    EXPECT_EQ(form->alipayCashTF->text(), "20.00");
    EXPECT_EQ(form->selectMoney, 2000);

    struct Case {
        const char* typed;
        std::optional<std::int64_t> fen;  // withdrawn; none: the button stays off
        bool belowMinimum = false;
    } cases[] = {
        {"1.05", 105},           {"0.53", 53, true},   {"2.10", 210},           {"167772.16", 16777216},
        {"1e3", std::nullopt},   {"-1", std::nullopt}, {"0.001", std::nullopt}, {"１０", std::nullopt},
        {"12abc", std::nullopt}, {" 3 ", 300},
    };
    std::int64_t cash = 20000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        enter(form->alipayCashTF, c.typed);
        EXPECT_EQ(form->drawRewardBtn->enabled(), c.fen.has_value());
        if (!c.fen) continue;
        EXPECT_EQ(form->selectMoney, *c.fen);
        const std::size_t sent = served("/sport/apply_draw_reward");
        withdraw(*form);
        if (c.belowMinimum) {
            auto alert = driver->topAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message, "提现金额不能小于1元。");
            driver->answerAlert("确认");
            EXPECT_EQ(served("/sport/apply_draw_reward"), sent);
            continue;
        }
        cash -= *c.fen;
        EXPECT_EQ(serverBalance(1), cash);
        EXPECT_EQ(wallet()->totalCash, cash);
        purse = leaveSuccessPage();
        ASSERT_TRUE(purse);
        EXPECT_EQ(purse->totalCashLabel->text(), ZVRedPacketLook::yuan(cash));
        // The bill starts with the withdrawal just made.
        ASSERT_FALSE(purse->deals().deals().empty());
        EXPECT_EQ(purse->deals().deals().front()->reward, -*c.fen);
        form = openForm(*purse, 1, 1);
        ASSERT_TRUE(form);
    }
    EXPECT_EQ(serverBalance(0), 5000);
    const Json paid = appServer().rows("withdrawals");
    ASSERT_EQ(paid.size(), 4u);
    EXPECT_EQ(paid[2]["reward"], 16777216);
    EXPECT_EQ(paid[2]["account"], "runner@example.com");
    EXPECT_EQ(paid[2]["realname"], "张小跑");
    // The payout account and its holder never reach the log.
    const std::string log = logText();
    EXPECT_EQ(log.find("runner@example.com"), std::string::npos);
    EXPECT_EQ(log.find("张小跑"), std::string::npos);
}

TEST_F(WithdrawalTest, RedPacketMoneyToPhoneCreditAndCashToQQAsShown) {
    auto* purse = openPurse();
    ASSERT_TRUE(purse);
    EXPECT_EQ(purse->totalReward->text(), "50.00");
    auto* form = openForm(*purse, 0, 0);
    ASSERT_TRUE(form);
    EXPECT_FALSE(driver->isVisible(form->alipayCashBackView.get()));
    EXPECT_EQ(form->sBtn->currentTitle(), "10元");
    enter(form->phoneTF, "13912345678");
    enter(form->ensureTF, "1391234567");
    EXPECT_FALSE(form->drawRewardBtn->enabled());
    ASSERT_TRUE(driver->tap(form->mBtn));
    EXPECT_FALSE(form->drawRewardBtn->enabled()) << "the confirmation differs";
    enter(form->ensureTF, "13912345678");
    EXPECT_TRUE(form->drawRewardBtn->enabled());
    ASSERT_TRUE(driver->tap(form->sBtn));
    snapshot("withdrawal-form-phone");
    withdraw(*form);
    EXPECT_EQ(serverBalance(0), 4000);
    EXPECT_EQ(wallet()->totalRewardNum, 4000);
    EXPECT_EQ(appServer().rows("withdrawals")[0]["account"], "13912345678");
    auto* success = awaitTop<Success>();
    ASSERT_TRUE(success);
    snapshot("withdrawal-success");
    purse = leaveSuccessPage();
    ASSERT_TRUE(purse);
    EXPECT_EQ(purse->totalReward->text(), "40.00");

    // Cash to QQ: the typed amount is the one withdrawn, and an amount button
    // writes its figure into the field.
    form = openForm(*purse, 1, 2);
    ASSERT_TRUE(form);
    EXPECT_TRUE(driver->isVisible(form->alipayCashBackView.get()));
    enter(form->qqNumTF, "80013579");
    enter(form->ensureQQNumTF, "80013579");
    enter(form->alipayCashTF, "3.50");
    EXPECT_EQ(form->selectMoney, 350);
    withdraw(*form);
    EXPECT_EQ(serverBalance(1), 20000000 - 350);
    EXPECT_EQ(wallet()->totalCash, 20000000 - 350);
    purse = leaveSuccessPage();
    ASSERT_TRUE(purse);
    form = openForm(*purse, 1, 2);
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver->tap(form->lBtn));
    EXPECT_EQ(form->alipayCashTF->text(), "50.00");
    withdraw(*form);
    EXPECT_EQ(serverBalance(1), 20000000 - 350 - 5000);
    EXPECT_EQ(serverBalance(0), 4000);
    const Json paid = appServer().rows("withdrawals");
    ASSERT_EQ(paid.size(), 3u);
    EXPECT_EQ(paid[1]["style"], "qq");
    EXPECT_EQ(paid[1]["reward"], 350);
    EXPECT_EQ(paid[2]["reward"], 5000);
    const std::string log = logText();
    EXPECT_EQ(log.find("80013579"), std::string::npos);
    EXPECT_EQ(log.find("13912345678"), std::string::npos);
}

TEST_F(WithdrawalTest, OneAnswerIsTakenOnceByTheFormThatAsked) {
    auto* purse = openPurse();
    ASSERT_TRUE(purse);
    // The phone form is made and stays alive with the style choice.
    auto* phoneForm = openForm(*purse, 0, 0);
    ASSERT_TRUE(phoneForm);
    enter(phoneForm->phoneTF, "13912345678");
    enter(phoneForm->ensureTF, "13912345678");
    ASSERT_TRUE(driver->tap(phoneForm->lBtn));
    driver->tapBack(false);
    auto* style = awaitTop<ZVDrawStyleViewController>();
    ASSERT_TRUE(style);
    ASSERT_TRUE(driver->tap(style->alipayBtn));
    auto* form = awaitTop<Form>();
    ASSERT_TRUE(form);
    ASSERT_NE(form, phoneForm);
    typeAlipayAccount(*form);
    ASSERT_TRUE(driver->tap(form->sBtn));
    EXPECT_EQ(form->selectMoney, 2000);
    withdraw(*form);
    runUntilIdle();
    EXPECT_EQ(serverBalance(0), 3000);
    EXPECT_EQ(wallet()->totalRewardNum, 3000) << "lowered once";
    std::size_t pages = 0;
    for (const auto& vc : driver->topNavigation()->viewControllers())
        if (dynamic_cast<Success*>(vc.get())) ++pages;
    EXPECT_EQ(pages, 1u);
    EXPECT_FALSE(phoneForm->awaitingAnswer());

    // The server refuses more than its balance, whatever the app believed.
    purse = leaveSuccessPage();
    ASSERT_TRUE(purse);
    ASSERT_GT(appServer().addWalletDeal(uid_, -2500, 0, "另一台设备提现", kPaidAt + 120), 0);
    form = openForm(*purse, 0, 1);
    ASSERT_TRUE(form);
    wallet()->totalRewardNum = 3000;  // as loaded before the other device's withdrawal
    ASSERT_TRUE(driver->tap(form->sBtn));
    withdraw(*form);
    auto alert = driver->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "余额不足");
    driver->answerAlert(0);
    EXPECT_EQ(serverBalance(0), 500);
    EXPECT_TRUE(driver->isVisible(form->drawRewardBtn.get()));
    EXPECT_EQ(form->alipayAccountTF->text(), "runner@example.com") << "the entries stay";
}

TEST_F(WithdrawalTest, TheAmountStartsAgainWhenTheMoneyTypeChanges) {
    auto* purse = openPurse();
    ASSERT_TRUE(purse);
    auto* form = openForm(*purse, 0, 0);
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver->tap(form->lBtn));
    EXPECT_EQ(form->selectMoney, 5000);
    driver->tapBack(false);
    advance(1);
    driver->tapBack(false);
    purse = purseLoaded();
    ASSERT_TRUE(purse);
    auto* cashForm = openForm(*purse, 1, 0);
    ASSERT_EQ(cashForm, form) << "the style choice keeps its form";
    // The red-packet amount chosen before is gone: the cash offered is the balance.
    EXPECT_EQ(form->selectMoney, 20000000);
    EXPECT_EQ(form->alipayCashTF->text(), "200000.00");
    EXPECT_EQ(form->lBtn->backgroundColor(), form->sBtn->backgroundColor());
}

TEST_F(WithdrawalTest, BelowTheMinimumOrTheBalanceNothingIsSent) {
    auto* purse = openPurse();
    ASSERT_TRUE(purse);
    auto* form = openForm(*purse, 0, 2);
    ASSERT_TRUE(form);
    enter(form->qqNumTF, "123");
    enter(form->ensureQQNumTF, "123");
    EXPECT_FALSE(form->drawRewardBtn->enabled()) << "no amount chosen";
    ASSERT_TRUE(driver->tap(form->lBtn));
    EXPECT_TRUE(form->drawRewardBtn->enabled());
    const std::size_t sent = served("/sport/apply_draw_reward");
    wallet()->totalRewardNum = 4999;
    withdraw(*form);
    auto alert = driver->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, MSLocalizedString("wallet.balanceNotEnough.msg"));
    driver->answerAlert(0);
    wallet()->totalRewardNum.reset();
    withdraw(*form);
    ASSERT_TRUE(driver->topAlert());
    EXPECT_EQ(driver->topAlert()->message, MSLocalizedString("wallet.balanceNotEnough.msg"));
    driver->answerAlert(0);
    EXPECT_EQ(served("/sport/apply_draw_reward"), sent);
    EXPECT_EQ(serverBalance(0), 5000);
}

// The network dies after the server paid and before its answer arrives; the
// user taps again: the retry goes with the first key and is paid once.
TEST_F(WithdrawalTest, ARetryAfterALostAnswerIsPaidOnce) {
    auto* purse = openPurse();
    ASSERT_TRUE(purse);
    auto* form = openForm(*purse, 1, 1);
    ASSERT_TRUE(form);
    typeAlipayAccount(*form);
    enter(form->alipayCashTF, "5.00");
    pursetest::LostAnswerRelay relay(appServer().port());
    platform::Settings::shared().set("api.host", relay.baseUrl());
    relay.loseAnswersTo("/sport/apply_draw_reward", 1);

    ASSERT_TRUE(driver->tap(form->drawRewardBtn));
    EXPECT_FALSE(form->drawRewardBtn->enabled()) << "no second tap while the first is under way";
    // Another form's answer (its own request number) is not this one's.
    ZVApiRequest::postResult("NTF_HTTP_APPLY_DRAW_REWARD_TO_ALIPAY",
                             MSBaseResult::instanceWith(true, nullptr, Json{{"code", 0}}, ZVRequestTickets::unique()));
    driver->settle();
    EXPECT_TRUE(form->awaitingAnswer());
    EXPECT_FALSE(top<Success>());
    runUntilTrue([&] { return !form->awaitingAnswer(); }, 30);
    advance(1);
    driver->settle();
    EXPECT_EQ(relay.lost(), 1);
    // Paid at the server; the form heard nothing and offers the retry.
    EXPECT_EQ(appServer().rows("withdrawals").size(), 1u);
    EXPECT_EQ(serverBalance(1), 20000000 - 500);
    EXPECT_FALSE(top<Success>());
    EXPECT_FALSE(driver->topAlert());
    ASSERT_TRUE(form->requestKey());
    const std::string key = *form->requestKey();
    EXPECT_TRUE(form->drawRewardBtn->enabled());

    withdraw(*form);
    ASSERT_TRUE(awaitTop<Success>()) << "the retry hears the first answer";
    EXPECT_EQ(appServer().rows("withdrawals").size(), 1u) << "paid once";
    EXPECT_EQ(serverBalance(1), 20000000 - 500);
    EXPECT_EQ(wallet()->totalCash, 20000000 - 500);
    const Json sent = appServer().receivedFields("/sport/apply_draw_reward");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["request_key"], key);
    EXPECT_EQ(sent[1]["request_key"], key);
    EXPECT_FALSE(form->requestKey()) << "answered: the next withdrawal is a new one";

    // The next withdrawal is a new request and is paid.
    purse = leaveSuccessPage();
    ASSERT_TRUE(purse);
    form = openForm(*purse, 1, 1);
    ASSERT_TRUE(form);
    enter(form->alipayCashTF, "5.00");
    withdraw(*form);
    ASSERT_TRUE(awaitTop<Success>());
    EXPECT_EQ(appServer().rows("withdrawals").size(), 2u);
    const Json all = appServer().receivedFields("/sport/apply_draw_reward");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[2]["request_key"], key);
}

}  // namespace
