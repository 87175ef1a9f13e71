// The invite-reward ranking against the stand-in server's invite rewards:
// the rows in rank order, as many as asked for, the badge sized by the rank,
// a row opening the user's page and the rule page kept.
#include <filesystem>

#include "foundation/lang/ms_localizable.h"
#include "platform/render/render.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "rewards/invite/zv_invite_reward_rank_view_controller.h"
#include "rewards/wallet/tests/wallet_fixture.h"
#include "shell/web/zv_web_view_controller.h"

namespace {

namespace ui = platform::ui;
using Rank = ZVInviteRewardRankViewController;

// Each test first seeds rewards with invite(), then lets open() build the screen by class name, as
// another screen would. row() scrolls before it reads, so a test can check any row in any order.
class InviteRankTest : public wallettest::WalletTest {
protected:
    // The driver is dropped before the base teardown, so the window it drives is not left standing
    // over a fixture already taken down.
    void TearDown() override {
        driver.reset();
        WalletTest::TearDown();
    }
    // Inviter i brings i + 1 friends, 125 fen each; inviter 0 is the signed-in user.
    void invite(int inviters) {
        for (int i = 0; i < inviters; ++i) {
            const std::int64_t inviter = i == 0 ? uid_ : appServer().addUser("跑友" + std::to_string(i));
            // f runs from 0 to i, so inviter 10 gets 11 rewards of 125 fen, 1375 in all, and
            // inviter 0 a single one. The totals rise strictly with i, so the ranking has no ties
            // and the inviter added last comes first.
            for (int f = 0; f <= i; ++f)
                ASSERT_TRUE(appServer().addInviteReward(inviter, appServer().addUser("新人"), 125));
        }
    }
    // With no count the property is left unset and the screen falls back on its own default. The
    // result is a plain pointer: the local shared pointer ends here and the driver's navigation
    // keeps the screen.
    Rank* open(std::optional<std::int64_t> rows) {
        driver = std::make_unique<ui::UiTestDriver>();
        std::vector<std::pair<std::string, std::any>> props;
        if (rows) props.emplace_back("rankTotalCnt", std::any(*rows));
        auto screen = ui::ScreenFactory::create(Rank::kClassName, props);
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        driver->openInNavigation(screen);
        auto* rank = dynamic_cast<Rank*>(screen.get());
        // The rows come with an answer that arrives later. An empty ranking would never meet this
        // condition, so invite() has to run before open().
        runUntilTrue([&] { return !rank->inviteRankArray.empty(); });
        advance(1);
        driver->settle();
        return rank;
    }
    // The row's cell, scrolled into view.
    std::shared_ptr<ZVInviteRewardCell> row(Rank& rank, int r) {
        rank.inviteRankTV->scrollToRow(ui::IndexPath::forRow(r, 0), ui::TableViewScrollPosition::Middle, false);
        driver->settle();
        return std::dynamic_pointer_cast<ZVInviteRewardCell>(
            rank.inviteRankTV->cellForRow(ui::IndexPath::forRow(r, 0)));
    }
    std::unique_ptr<ui::UiTestDriver> driver;
};

TEST_F(InviteRankTest, TheRankingListsTheTopInvitersWithTheirRewards) {
    invite(11);
    auto* rank = open(std::nullopt);
    ASSERT_TRUE(rank);
    // Unset by the opener, the count was filled in by the first request; the table still has 11
    // rows because no more inviters exist.
    EXPECT_EQ(rank->rankTotalCnt, Rank::kDefaultRows);
    ASSERT_EQ(rank->inviteRankTV->numberOfRows(0), 11);
    EXPECT_FALSE(rank->rankSinceTimeLabel->text().empty());
    std::filesystem::path out = platform::testing::testOutputDir();
    auto picture = platform::render::renderWindow(driver->window());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->writePng(out / "invite-ranking.png"));
    auto first = row(*rank, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nicknameLabel->text(), "跑友10");
    EXPECT_EQ(first->inviteNumberLabel->text(), "邀请11人");
    // 11 friends at 125 fen make 1375 fen, shown divided by 100.
    EXPECT_EQ(first->rewardLabel->text(), "获得13.75元");
    EXPECT_EQ(first->rankLabel->text(), "1");
    const double W = ui::Screen::bounds().width();
    // One digit gives 12 * 1 + 24 = 36 points.
    EXPECT_EQ(first->rankView->frame().width(), 36);
    EXPECT_EQ(first->rankView->frame().maxX(), W - 16);
    auto tenth = row(*rank, 9);
    ASSERT_TRUE(tenth);
    EXPECT_EQ(tenth->rankLabel->text(), "10");
    // Two digits give 12 * 2 + 24 = 48 points; the right edge has not moved, so the badge grew to
    // the left.
    EXPECT_EQ(tenth->rankView->frame().width(), 48);
    EXPECT_EQ(tenth->rankView->frame().maxX(), W - 16);
    auto last = row(*rank, 10);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->rewardLabel->text(), "获得1.25元");

    // A row opens that user's page; the rule page is made once.
    ASSERT_TRUE(driver->pickRow(rank->inviteRankTV.get(), ui::IndexPath::forRow(10, 0)));
    advance(1);
    driver->settle();
    ASSERT_TRUE(driver->topScreen());
    EXPECT_EQ(driver->topScreen()->className(), "ZVUserInfoViewController");
    // Back on the ranking, which asks again.
    platform::NotificationRecorder answers({"NTF_HTTP_GET_INVITE_TOP"});
    // The recorder already listens at this point, so the answer to the request made on reappearing
    // is counted however soon it comes.
    driver->topNavigation()->popViewController(false);
    ASSERT_TRUE(runUntilTrue([&] { return answers.count("NTF_HTTP_GET_INVITE_TOP") == 1; }));
    advance(1);
    driver->settle();
    EXPECT_EQ(rank->inviteRankTV->numberOfRows(0), 11);
    ASSERT_TRUE(driver->tap(rank->ruleBtn));
    advance(1);
    auto* rule = dynamic_cast<ZVWebViewController*>(driver->topScreen());
    ASSERT_TRUE(rule);
    driver->topNavigation()->popViewController(false);
    // The recorder counts on from the first return, hence 2 and not 1.
    ASSERT_TRUE(runUntilTrue([&] { return answers.count("NTF_HTTP_GET_INVITE_TOP") == 2; }));
    advance(1);
    driver->settle();
    ASSERT_TRUE(driver->tap(rank->ruleBtn));
    advance(1);
    // The same address as before shows that the second tap pushed the kept page and built no new
    // one.
    EXPECT_EQ(driver->topScreen(), rule);
}

TEST_F(InviteRankTest, TheOpenersCountBoundsTheRows) {
    // Five inviters against a count of three, so it is the count that limits the rows.
    invite(5);
    auto* rank = open(3);
    ASSERT_TRUE(rank);
    EXPECT_EQ(rank->inviteRankTV->numberOfRows(0), 3);
    EXPECT_EQ(row(*rank, 2)->rankLabel->text(), "3");
}

}  // namespace
