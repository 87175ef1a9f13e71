// The wallet manager against the stand-in server: totals, deal pages that
// neither repeat nor skip while deals arrive, days by full date, and a
// wallet that belongs to the signed-in user only.
#include <set>

#include "account/session/zv_sign_out.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/notification_center.h"
#include "rewards/wallet/tests/wallet_fixture.h"
#include "rewards/wallet/zv_not_reward_model.h"
#include "rewards/wallet/zv_wallet_mgr.h"

namespace {

using wallettest::WalletTest;

constexpr double kDay = 86400;
constexpr double kStart = 1767225600;  // 2026-01-01 00:00 UTC, 08:00 in the device's zone

class WalletMgrTest : public WalletTest {
protected:
    std::shared_ptr<ZVWalletMgr> mgr() { return ZVUserInstance::walletMgr(); }
    // Waits until the manager holds `n` deals (or gives up).
    bool holds(std::size_t n) {
        return runUntilTrue([&] { return mgr()->rewardDetailArray().size() == n; });
    }
};

TEST_F(WalletMgrTest, PagesPastSixtyWithoutRepeatsWhileNewDealsArrive) {
    // 65 deals, one an hour, the newest first on the server.
    for (int i = 0; i < 65; ++i)
        ASSERT_GT(appServer().addWalletDeal(uid_, 10 + i, 0, "deal " + std::to_string(i), kStart + 3600.0 * i), 0);
    ASSERT_GT(appServer().addWalletDeal(uid_, 500, 1, "cash", kStart - 10), 0);
    platform::NotificationRecorder posts({ZVWalletMgr::kTotalsStored, ZVWalletMgr::kDaysRebuilt});
    mgr()->getWalletInfo();
    ASSERT_TRUE(holds(20));
    EXPECT_EQ(mgr()->totalRewardNum, 65 * 10 + 64 * 65 / 2);
    EXPECT_EQ(mgr()->totalCash, 500);
    EXPECT_EQ(mgr()->totalDetailCnt(), 66);
    EXPECT_EQ(posts.count(ZVWalletMgr::kTotalsStored), 1u);

    // Deals that arrive between pages come first on the server and would
    // shift every later page by their number.
    for (std::size_t page = 1; page <= 3; ++page) {
        ASSERT_GT(appServer().addWalletDeal(uid_, 1, 0, "late", kStart + 400000.0 + page), 0);
        mgr()->getWalletInfo();
        ASSERT_TRUE(holds(std::min<std::size_t>(20 * (page + 1), 66))) << page;
    }
    const auto& deals = mgr()->rewardDetailArray();
    std::set<std::int64_t> ids;
    for (std::size_t i = 0; i < deals.size(); ++i) {
        ASSERT_TRUE(deals[i]->dealId);
        EXPECT_TRUE(ids.insert(*deals[i]->dealId).second) << "deal " << *deals[i]->dealId << " twice";
        if (i > 0) { EXPECT_LE(*deals[i]->time, *deals[i - 1]->time); }
    }
    EXPECT_EQ(deals.front()->title, "deal 64");
    EXPECT_EQ(deals[64]->title, "deal 0");
    EXPECT_EQ(deals.back()->title, "cash");

    // Everything of the list as loaded is held; asking again sends nothing.
    runUntilIdle();
    const std::size_t pagesServed = served("/sport/get_user_reward_detail");
    EXPECT_EQ(pagesServed, 4u);
    mgr()->getWalletInfo();
    mgr()->getRewardDetail();
    runUntilIdle();
    EXPECT_EQ(served("/sport/get_user_reward_detail"), pagesServed);

    // A clear starts again with the totals, which now count the late deals.
    mgr()->clearWalletInfo();
    EXPECT_TRUE(mgr()->rewardDetailArray().empty());
    EXPECT_FALSE(mgr()->totalRewardNum);
    mgr()->getWalletInfo();
    ASSERT_TRUE(holds(20));
    EXPECT_EQ(mgr()->totalRewardNum, 65 * 10 + 64 * 65 / 2 + 3);
    EXPECT_EQ(mgr()->rewardDetailArray().front()->title, "late");
}

TEST_F(WalletMgrTest, DaysAreWholeDatesYearIncluded) {
    // Three deals on 3 May, one on 2 May, one on 3 May a year earlier.
    const double may3 = 1777766400 + 3600;  // 2026-05-03 08:00 +8
    ASSERT_GT(appServer().addWalletDeal(uid_, 10, 0, "a", may3 + 300), 0);
    ASSERT_GT(appServer().addWalletDeal(uid_, 20, 0, "b", may3 + 200), 0);
    ASSERT_GT(appServer().addWalletDeal(uid_, 30, 0, "c", may3 + 100), 0);
    ASSERT_GT(appServer().addWalletDeal(uid_, 40, 0, "d", may3 - kDay), 0);
    ASSERT_GT(appServer().addWalletDeal(uid_, 50, 0, "e", may3 - 365 * kDay), 0);
    mgr()->getWalletInfo();
    ASSERT_TRUE(holds(5));
    const auto& days = mgr()->rewardDetailDayArray();
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].size(), 3u);
    EXPECT_EQ(days[1].size(), 1u);
    ASSERT_EQ(days[2].size(), 1u);
    EXPECT_EQ(days[2][0]->title, "e");
    // The same day's text a year apart, but two days.
    EXPECT_EQ(days[0][0]->monthDay, days[2][0]->monthDay);
    EXPECT_EQ(days[0][0]->monthDay, TimeConversion::getMonthDayWithSecond(may3));
}

TEST_F(WalletMgrTest, AnEmptyWalletAnnouncesItsEmptyDaysAndAsksNoFurther) {
    platform::NotificationRecorder posts({ZVWalletMgr::kDaysRebuilt});
    mgr()->getWalletInfo();
    ASSERT_TRUE(runUntilTrue([&] { return posts.count(ZVWalletMgr::kDaysRebuilt) == 1; }));
    EXPECT_TRUE(mgr()->rewardDetailDayArray().empty());
    EXPECT_EQ(mgr()->totalRewardNum, 0);
    EXPECT_EQ(mgr()->totalDetailCnt(), 0);
    runUntilIdle();
    const std::size_t pages = served("/sport/get_user_reward_detail");
    mgr()->getRewardDetail();
    runUntilIdle();
    EXPECT_EQ(served("/sport/get_user_reward_detail"), pages);
}

TEST_F(WalletMgrTest, SignOutForgetsTheWallet) {
    ASSERT_GT(appServer().addWalletDeal(uid_, 1234, 0, "packet", kStart), 0);
    ASSERT_GT(
        appServer().addRedPacket(uid_, {{"re_type", 3}, {"re_group_run_id", 7}, {"type", "day"}, {"distance", 5000}}),
        0);
    mgr()->getWalletInfo();
    ASSERT_TRUE(holds(1));
    mgr()->getUserNotRewardWithType("get", nullptr, -1);
    ASSERT_TRUE(runUntilTrue([&] { return mgr()->notRewardArray().size() == 1; }));
    ASSERT_EQ(mgr()->totalRewardNum, 1234);

    // An answer still under way at the sign-out changes nothing afterwards.
    mgr()->clearWalletInfo();
    mgr()->getWalletInfo();
    bool done = false;
    ZVSignOut::signOut(ZVSignOut::Cause::Binding, [&](bool, std::optional<std::int64_t>) { done = true; });
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    runUntilIdle();
    EXPECT_FALSE(mgr()->totalRewardNum);
    EXPECT_FALSE(mgr()->totalCash);
    EXPECT_FALSE(mgr()->isGetTotal);
    EXPECT_TRUE(mgr()->rewardDetailArray().empty());
    EXPECT_TRUE(mgr()->notRewardArray().empty());
    // Nothing is asked for without a signed-in user.
    mgr()->getWalletInfo();
    runUntilIdle();
    EXPECT_FALSE(mgr()->totalRewardNum);
}

}  // namespace
