// The purse (Chinese) and the wallet (other languages) as the Me tab opens
// them: totals, the bill by day paged on a pull, the partner panel, the
// wallet's balance card and bill, the style choice's entries.
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/user_defaults.h"
#include "platform/widgets/refresh.h"
#include "profile/me/zv_me_view_controller.h"
#include "rewards/purse/tests/purse_fixture.h"
#include "rewards/purse/zv_purse_cells.h"
#include "rewards/purse/zv_wallet_view_controller.h"
#include "rewards/wallet/zv_wallet_mgr.h"

#include "platform/runtime/settings.h"
#include "platform/testserver/api_server.h"

namespace {

using pursetest::PurseTest;
namespace ui = platform::ui;

constexpr double kHour = 3600;
constexpr double kFirstDeal = 1767225600;  // 2026-01-01 08:00 in the device's zone

class PurseScreensTest : public PurseTest {
protected:
    // Deals of `perDay` a day over `days` days, newest last added.
    void payDeals(int days, int perDay) {
        // Day d pays 100 + d fen per deal, so an amount tells which day a row belongs to: 1.12元
        // can only come from day 12. Deals within a day are an hour apart from 08:00, so two a day
        // stay on one calendar date.
        for (int d = 0; d < days; ++d)
            for (int i = 0; i < perDay; ++i)
                ASSERT_GT(
                    appServer().addWalletDeal(uid_, 100 + d, 0, "红包 " + std::to_string(d) + "-" + std::to_string(i),
                                              kFirstDeal + 24 * kHour * d + kHour * i),
                    0);
    }
    // Gives null when the row holds a cell of another class, so callers assert the result before
    // reading it. The shared pointer keeps the cell alive while its labels are examined.
    std::shared_ptr<ZVPurseCell> dayCell(ui::TableView& table, int row, int section = 0) {
        return std::dynamic_pointer_cast<ZVPurseCell>(table.cellForRow(ui::IndexPath::forRow(row, section)));
    }
};

// Follows one bill through both pages. The expected figures come from the deals added first: 26
// red-packet deals over 13 days, one withdrawal on a fourteenth day and one cash reward.
TEST_F(PurseScreensTest, TheMeTabOpensThePurseWithTotalsAndTheBillPagedByDay) {
    payDeals(13, 2);  // 26 deals: two pages
    // A withdrawal is a deal with a negative amount. Dated a day after the last payment, it must
    // head the bill as a day of its own.
    ASSERT_GT(appServer().addWalletDeal(uid_, -1000, 0, "提现到支付宝", kFirstDeal + 24 * kHour * 13), 0);
    // Type 1 is cash, so these 1234 fen count in the cash total and not in the red-packet total.
    // Ten seconds before the first deal is 07:59:50 on the same date, so this deal adds no further
    // day row.
    ASSERT_GT(appServer().addWalletDeal(uid_, 1234, 1, "现金奖励", kFirstDeal - 10), 0);
    driver = std::make_unique<ui::UiTestDriver>();
    auto me = std::make_shared<ZVMeViewController>();
    driver->openInNavigation(me);
    advance(1);
    driver->settle();
    auto* entry = driver->findViewByText(MSLocalizedString("ZVMeViewController.walletTitleLabel.text"));
    ASSERT_TRUE(entry);
    // The label found by its text may sit inside the view that takes the tap, so its container is
    // tapped when it has one.
    ASSERT_TRUE(driver->tap(entry->superview() ? entry->superview() : entry));
    auto* purse = purseLoaded();
    ASSERT_TRUE(purse);
    // 13 days of two deals give 2600 fen, the rising day part adds 2 * 78 = 156, and the
    // withdrawal takes 1000, which leaves 1756 fen, shown as 17.56.
    EXPECT_EQ(purse->totalReward->text(), ZVRedPacketLook::yuan(13 * 2 * 100 + 2 * (12 * 13 / 2) - 1000));
    EXPECT_EQ(purse->totalCashLabel->text(), "12.34");
    EXPECT_EQ(ZVUserInstance::walletMgr()->totalCash, 1234);
    EXPECT_FALSE(driver->isVisible(purse->jrqBackView.get()));
    EXPECT_EQ(purse->headerView->frame().height(), ZVPurseViewController::kHeaderHeight);

    // The first page: the withdrawal's day, then ten days of two deals, the
    // tenth day's earlier deal waiting for the next page.
    auto& table = *purse->rewardDetailTV;
    // One row for the withdrawal and ten for the days after it in the list, days 12 down to 3.
    // Rows count days, not deals.
    ASSERT_EQ(table.numberOfRows(0), 11);
    auto newest = dayCell(table, 0);
    ASSERT_TRUE(newest);
    ASSERT_EQ(newest->detailViews().size(), 1u);
    EXPECT_EQ(newest->detailViews()[0]->reward->text(), "-10.00元");
    EXPECT_EQ(newest->detailViews()[0]->reward->textColor, platform::Color::rgb255(28, 192, 25));
    // Row 1 is day 12, the newest day with payments: 100 + 12 = 112 fen for each of its two deals.
    auto twoDeals = dayCell(table, 1);
    ASSERT_TRUE(twoDeals);
    EXPECT_EQ(twoDeals->frame().height(), 80);
    ASSERT_EQ(twoDeals->detailViews().size(), 2u);
    EXPECT_EQ(twoDeals->detailViews()[1]->frame().y(), 35);
    EXPECT_EQ(twoDeals->detailViews()[0]->reward->text(), "1.12元");
    // Each day's date heads its first deal, not its last.
    EXPECT_LT(twoDeals->dateLabel->frame().maxY(), twoDeals->detailViews()[0]->frame().midY());
    EXPECT_LT(twoDeals->dateLabel->frame().maxY(), twoDeals->detailViews()[1]->frame().y());
    EXPECT_EQ(twoDeals->detailViews()[0]->reward->textColor, platform::Color::rgb255(255, 121, 0));
    snapshot("purse");

    // A pull past the end brings the rest: the split day joins up, nothing twice.
    auto* footer = platform::widgets::LoadMoreFooter::of(table);
    ASSERT_TRUE(footer);
    footer->simulatePullUp();
    // 26 payments, the withdrawal and the cash reward make 28. A deal delivered by both pages and
    // kept twice would push the count past this.
    ASSERT_TRUE(runUntilTrue([&] { return purse->deals().deals().size() == 28; }));
    advance(2);
    driver->settle();
    // Fourteen days in all: the day cut by the page boundary is still one row, and the cash reward
    // shares the row of the first day.
    EXPECT_EQ(table.numberOfRows(0), 14);
    EXPECT_FALSE(footer->isRefreshing()) << "the pull ends by itself";
    // The request count is taken before the second pull, and the queue is run until idle
    // afterwards, so a request sent late would still be counted.
    const std::size_t pages = served("/sport/get_user_reward_detail");
    footer->simulatePullUp();
    advance(2);
    runUntilIdle();
    EXPECT_EQ(served("/sport/get_user_reward_detail"), pages) << "everything is held";
}

TEST_F(PurseScreensTest, ThePartnerPanelShowsOnlyWhenTheOnlineConfigurationSaysYES) {
    // The value is compared exactly: lower-case "yes" does not show the panel. A null stands for a
    // configuration without the key.
    struct Case {
        Json value;
        bool shown;
    } cases[] = {{"YES", true}, {"yes", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        Json config = Json::object();
        if (!c.value.is_null()) config["is_jrq_show"] = c.value;
        // The configuration is stored before the purse is opened, because the panel and the header
        // height are checked on a screen built under it.
        platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, config);
        auto* purse = openPurse();
        ASSERT_TRUE(purse);
        EXPECT_EQ(driver->isVisible(purse->jrqBackView.get()), c.shown);
        EXPECT_EQ(purse->headerView->frame().height(),
                  c.shown ? ZVPurseViewController::kHeaderWithPartnerHeight : ZVPurseViewController::kHeaderHeight);
        // With no deals the bill has no rows.
        EXPECT_EQ(purse->rewardDetailTV->numberOfRows(0), 0);
        if (c.shown) snapshot("purse-partner");
        // Drops this case's window and screen, so the next case builds its purse afresh under its
        // own configuration.
        driver.reset();
    }
}

TEST_F(PurseScreensTest, OutsideChineseTheMeTabOpensTheWalletCardAndBill) {
    payDeals(2, 2);
    // The language is switched before the Me screen is built, since the same entry leads to the
    // purse in Chinese and to the wallet otherwise.
    MSLocalizable::shared().setLanguage("en", false);
    driver = std::make_unique<ui::UiTestDriver>();
    auto me = std::make_shared<ZVMeViewController>();
    driver->openInNavigation(me);
    advance(1);
    driver->settle();
    me->myPurseClick();
    auto* wallet = awaitTop<ZVWalletViewController>();
    ASSERT_TRUE(wallet);
    auto& table = *wallet->tableView;
    // Section 0 holds the balance card and section 1 the bill, with one row for each of the two
    // days paid.
    ASSERT_TRUE(runUntilTrue([&] { return table.numberOfRows(1) == 2; }));
    advance(1);
    driver->settle();
    auto card = std::dynamic_pointer_cast<ZVBalanceCell>(table.cellForRow(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(card);
    // Two deals of 100 fen and two of 101 make 402 fen.
    EXPECT_EQ(card->balanceLabel->text(), "4.02");
    EXPECT_EQ(wallet->heightForFooter(table, 1), 0);
    snapshot("wallet");
    // The card's withdraw opens the style choice outside Chinese: no phone
    // credit, no mall, Alipay first.
    table.reloadData();
    driver->settle();
    // The card is fetched again because the reload may have put another cell in the row. A
    // withdraw action added a second time on reuse would open two style screens.
    card = std::dynamic_pointer_cast<ZVBalanceCell>(table.cellForRow(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(driver->tap(card->withdrawButton));
    auto* style = awaitTop<ZVDrawStyleViewController>();
    ASSERT_TRUE(style) << "one withdraw action, however often the card is reused";
    // Me, the wallet and a single style choice. A doubled action would leave four screens here.
    EXPECT_EQ(driver->topNavigation()->viewControllers().size(), 3u);
    EXPECT_FALSE(driver->isVisible(style->photoBtn.get()));
    EXPECT_FALSE(driver->isVisible(style->mallView.get()));
    EXPECT_EQ(style->alipayBtn->frame().y(), 64);
    snapshot("withdrawal-style-en");
    MSLocalizable::shared().setLanguage("zh-Hans", false);
}

TEST_F(PurseScreensTest, WithoutABoundPhoneEveryPayoutAsksToBindOne) {
    // The phone is cleared in the shared user model before the purse opens, as the account
    // registered by the fixture has one.
    UserModel::shareUserModel()->phone = "";
    auto* purse = openPurse();
    ASSERT_TRUE(purse);
    ASSERT_TRUE(driver->tap(purse->applyDrawRewardBtn));
    auto* style = awaitTop<ZVDrawStyleViewController>();
    ASSERT_TRUE(style);
    EXPECT_TRUE(driver->isVisible(style->mallView.get()));
    snapshot("withdrawal-style");
    // The alert is answered before the next entry is tapped, and the same style screen must still
    // be on top, which shows that no form was opened behind the alert.
    for (const auto& entry : {style->photoBtn, style->alipayBtn, style->qqBtn}) {
        ASSERT_TRUE(driver->tap(entry));
        auto alert = driver->topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message, MSLocalizedString("wallet.withdrawNeedCheckPhoneNum.msg"));
        driver->answerAlert(0);
        EXPECT_EQ(top<ZVDrawStyleViewController>(), style);
    }
}

// A server that words its amounts otherwise: whole fen as a number or as
// digits is read exactly; anything else is refused, said and logged, and
// never shown as 0.00.
TEST_F(PurseScreensTest, AmountsTheServerSendsInAnotherFormAreNotShownAsZero) {
    // This second server replaces the usual one only after the fixture has signed the user in, so
    // it needs answers for just the two purse requests.
    platform::testing::ApiServer odd;
    ASSERT_TRUE(odd.start());
    platform::Settings::shared().set("api.host", odd.baseUrl());
    // A real 0 must read "0.00" while an unreadable amount reads "--". In the rows marked as
    // refused at least one of the two totals is bad, so the message can be checked before the bill
    // has loaded.
    struct Case {
        Json red, cash, deal;
        const char* redShown;
        const char* cashShown;
        const char* dealShown;
        bool refused;
    } cases[] = {
        {1529, "1529", -500, "15.29", "15.29", "-5.00元", false},
        {15.29, 0, "1529", "--", "0.00", "15.29元", true},
        {1529, "15.29", 12.7, "15.29", "--", "--", true},
        {nullptr, 1, "0.29", "--", "0.01", "--", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.red.dump() + " " + c.cash.dump() + " " + c.deal.dump());
        Json totals = {{"code", 0}, {"total_cash", c.cash}};
        // A null leaves the key out of the answer altogether, which is logged as missing rather
        // than as refused.
        if (!c.red.is_null()) totals["total_reward"] = c.red;
        odd.answer("/sport/get_user_reward", platform::testing::Answer::json(totals));
        odd.answer(
            "/sport/get_user_reward_detail",
            platform::testing::Answer::json(
                {{"code", 0},
                 {"cnt", 1},
                 {"infos",
                  Json::array(
                      {{{"id", 7}, {"reward", c.deal}, {"type", 0}, {"time", kFirstDeal}, {"title", "红包"}}})}}));
        driver = std::make_unique<ui::UiTestDriver>();
        auto screen = ui::ScreenFactory::create("ZVPurseViewController");
        ASSERT_TRUE(screen);
        driver->openInNavigation(screen);
        auto* purse = dynamic_cast<ZVPurseViewController*>(screen.get());
        ASSERT_TRUE(purse);
        // Waits for the totals alone and does not advance the clock further, since the short
        // message would be gone by the time the bill is in.
        ASSERT_TRUE(runUntilTrue([&] { return !purse->totalReward->text().empty(); }));
        // Said at once, for its second.
        const bool said = purse->shortMsgLabel() && purse->shortMsgLabel()->superview() &&
                          purse->shortMsgLabel()->text() == MSLocalizedString("common.money.unreadable.msg");
        EXPECT_EQ(said, c.refused);
        ASSERT_TRUE(runUntilTrue([&] { return purse->deals().totalCnt().has_value(); }));
        advance(1);
        driver->settle();
        EXPECT_EQ(purse->totalReward->text(), c.redShown);
        EXPECT_EQ(purse->totalCashLabel->text(), c.cashShown);
        auto day = dayCell(*purse->rewardDetailTV, 0);
        ASSERT_TRUE(day);
        ASSERT_EQ(day->detailViews().size(), 1u);
        EXPECT_EQ(day->detailViews()[0]->reward->text(), c.dealShown);
        driver.reset();
        // Lets outstanding work finish before the answers are replaced, so nothing from this case
        // reaches the next one.
        runUntilIdle();
    }
    // The log is read once for all the cases. A refused text is logged in quotes and a refused
    // number without, which tells the two forms of 15.29 apart.
    const std::string log = logText();
    EXPECT_NE(log.find("purse totals: the amount total_reward is refused (not whole fen): 15.29"), std::string::npos);
    EXPECT_NE(log.find("purse totals: the amount total_cash is refused (a text that is not whole fen): \"15.29\""),
              std::string::npos);
    EXPECT_NE(log.find("purse totals: the amount total_reward is missing"), std::string::npos);
    EXPECT_NE(log.find("wallet deal: the amount reward is refused (not whole fen): 12.7"), std::string::npos);
}

}  // namespace
