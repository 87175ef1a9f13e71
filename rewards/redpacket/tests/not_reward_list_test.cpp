// The red packets not drawn yet: reached from the home tab's entry, listed
// from the server, each drawn through the popup, the list asked again after
// every draw; the list is the signed-in user's alone.
#include <chrono>

#include "account/session/zv_sign_out.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/table_view.h"
#include "records/home/zv_footprint_view_controller.h"
#include "rewards/redpacket/tests/red_packet_fixture.h"
#include "rewards/redpacket/zv_user_not_reward_view_controller.h"
#include "rewards/wallet/zv_not_reward_model.h"
#include "rewards/wallet/zv_wallet_mgr.h"

namespace {

namespace ui = platform::ui;
using List = ZVUserNotRewardViewController;
using Cell = ZVUserNotRewardCell;

class NotRewardListTest : public redpackettest::RedPacketTest {
protected:
    std::shared_ptr<List> shownList() {
        std::shared_ptr<List> list;
        runUntilTrue([&] {
            auto* top = driver->topScreen();
            list = top ? std::dynamic_pointer_cast<List>(top->sharedController()) : nullptr;
            return list != nullptr;
        });
        driver->settle();
        return list;
    }
    // The visible cell of a row, with the texts it shows.
    std::shared_ptr<Cell> row(const std::shared_ptr<List>& list, int r) {
        return std::dynamic_pointer_cast<Cell>(list->rewardTabelView->cellForRow(ui::IndexPath::forRow(r, 0)));
    }
    int rows(const std::shared_ptr<List>& list) { return list->rewardTabelView->numberOfRows(0); }
};

TEST_F(NotRewardListTest, TheHomeEntryListsEachRedPacketAndTheListShrinksAfterEachDraw) {
    ASSERT_TRUE(appServer().setPrizes("3", prizesWinning(1, 0, 66)));
    ASSERT_GT(
        appServer().addRedPacket(uid_, {{"re_type", 3}, {"re_group_run_id", 41}, {"type", "day"}, {"distance", 12345}}),
        0);
    ASSERT_GT(appServer().addRedPacket(
                  uid_, {{"re_type", 3}, {"re_group_run_id", 42}, {"type", "yinhua"}, {"yinhua_cnt", 6}}),
              0);
    ASSERT_GT(
        appServer().addRedPacket(
            uid_, {{"re_type", 3}, {"re_group_run_id", 43}, {"type", "team"}, {"name", "Alpha"}, {"distance", 8000}}),
        0);
    driver = std::make_unique<ui::UiTestDriver>();
    auto home =
        std::dynamic_pointer_cast<ZVFootprintViewController>(ui::ScreenFactory::create("ZVFootprintViewController"));
    ASSERT_TRUE(home);
    driver->openInNavigation(home);
    // The home tab shows its entry while red packets wait.
    ASSERT_TRUE(runUntilTrue([&] { return !home->notRewardView->isHidden(); }));
    driver->settle();
    ASSERT_TRUE(driver->tap(home->notRewardView));
    auto list = shownList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(runUntilTrue([&] { return rows(list) == 3; }));
    driver->settle();
    EXPECT_FALSE(driver->isVisible(list->noNotRewardTitle.get()));

    // The server dates the achievements by its own clock.
    const double serverNow = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string day = TimeConversion::getMonthDayWithSecond(serverNow);
    struct Expect {
        std::string title, before, number, after;
    } expected[] = {{day + " 每日挑战成功", "骑行", "12.3", "公里"},
                    {day + " 团队印花赛成功", "获得", "6", "个印花"},
                    {day + " 完成Alpha团队挑战赛", "骑行", "8.0", "公里"}};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        auto cell = row(list, r);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->rewardTitle->text(), expected[r].title);
        EXPECT_EQ(cell->contentBeforeLabel->text(), expected[r].before);
        EXPECT_EQ(cell->contentNumberLabel->text(), expected[r].number);
        EXPECT_EQ(cell->contentAfterLabel->text(), expected[r].after);
        EXPECT_TRUE(driver->isVisible(cell->drawRewardBtn.get()));
        // The figure reads after its word on one line.
        EXPECT_GT(cell->contentNumberLabel->frame().minX(), cell->contentBeforeLabel->frame().maxX());
    }

    snapshot("red-packets-not-drawn");
    // The stamp contest's draw button opens the popup on that red packet.
    ASSERT_TRUE(driver->tap(row(list, 1)->drawRewardBtn));
    auto popup = [&] {
        std::shared_ptr<ZVRewardViewController> p;
        runUntilTrue([&] {
            auto* top = driver->topScreen();
            p = top ? std::dynamic_pointer_cast<ZVRewardViewController>(top->sharedController()) : nullptr;
            return p != nullptr;
        });
        advance(2);
        driver->settle();
        return p;
    }();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->rewardType, ZVRewardViewController::kNotDrawnReward);
    EXPECT_EQ(popup->drawRewardLabel->text(), "完成了印花挑战赛\n获得红包一个");
    snapshot("red-packet-from-the-list");
    ASSERT_TRUE(drawAnswered(popup->drawRewardBtn, 1));
    EXPECT_EQ(popup->rewardContentLabel->text(), "0.66");
    EXPECT_EQ(popup->rewardOpenAfterBtn->currentTitle(), MSLocalizedString("common.toComplete"));
    // The list under the popup is asked again and loses the drawn packet.
    ASSERT_TRUE(runUntilTrue([&] { return rows(list) == 2; }));
    EXPECT_EQ(row(list, 1)->contentNumberLabel->text(), "8.0");
    ASSERT_TRUE(driver->tap(popup->rewardOpenAfterBtn));
    advance(1);
    driver->settle();
    EXPECT_EQ(driver->topScreen(), list.get());
    EXPECT_EQ(wallet(), Json::array({66}));

    // The other two, then the empty list says where the money went.
    for (int left = 2; left > 0; --left) {
        ASSERT_TRUE(driver->tap(row(list, 0)->drawRewardBtn));
        advance(2);
        driver->settle();
        auto* top = driver->topScreen();
        auto next = top ? std::dynamic_pointer_cast<ZVRewardViewController>(top->sharedController()) : nullptr;
        ASSERT_TRUE(next);
        ASSERT_TRUE(drawAnswered(next->drawRewardBtn, static_cast<std::size_t>(4 - left)));
        ASSERT_TRUE(driver->tap(next->openCloseBtn));
        advance(1);
        driver->settle();
        ASSERT_TRUE(runUntilTrue([&] { return rows(list) == left - 1; }));
    }
    driver->settle();
    EXPECT_TRUE(driver->isVisible(list->noNotRewardTitle.get()));
    EXPECT_EQ(list->noNotRewardTitle->text(), "红包已领取完毕\n请到钱包中查看");
    snapshot("red-packets-all-drawn");
    EXPECT_EQ(wallet(), Json::array({66, 66, 66}));

    // Back to the home tab, whose entry is gone.
    ASSERT_TRUE(driver->tap(list->backBtn));
    driver->settle();
    EXPECT_EQ(driver->topScreen(), home.get());
    EXPECT_TRUE(runUntilTrue([&] { return home->notRewardView->isHidden(); }));
}

TEST_F(NotRewardListTest, TheListBelongsToTheSignedInUserAndGoesAtSignOut) {
    ASSERT_GT(appServer().addRedPacket(
                  uid_, {{"re_type", 3}, {"re_group_run_id", 7}, {"type", "mystery"}, {"distance", 900}}),
              0);
    auto wallet = ZVUserInstance::walletMgr();
    platform::NotificationRecorder rec({"NTF_HTTP_GET_USER_NOT_REWARD"});
    // A check counts and keeps no list.
    wallet->getUserNotRewardWithType("check", nullptr, 1);
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_USER_NOT_REWARD") == 1; }));
    auto counted = rec.named("NTF_HTTP_GET_USER_NOT_REWARD").back().objectAs<MSBaseResult>();
    ASSERT_TRUE(counted && counted->success);
    EXPECT_EQ(counted->data["cnt"], 1);
    EXPECT_TRUE(wallet->notRewardArray().empty());
    // A get stores the list, announces it, then hands on the result.
    wallet->getUserNotRewardWithType("get", nullptr, 2);
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_USER_NOT_REWARD") == 3; }));
    const auto got = rec.named("NTF_HTTP_GET_USER_NOT_REWARD");
    EXPECT_FALSE(got[1].object.has_value());
    EXPECT_EQ(got[2].objectAs<MSBaseResult>()->mid, 2);
    ASSERT_EQ(wallet->notRewardArray().size(), 1u);
    // A type of no known text reads as a daily challenge without figures.
    const auto& entry = *wallet->notRewardArray()[0];
    EXPECT_EQ(entry.type, ZVNotRewardModel::kDailyChallenge);
    EXPECT_FALSE(entry.distance);
    EXPECT_EQ(entry.groupRunID, 7);
    EXPECT_EQ(List::challengeName(entry.type), "每日挑战赛");

    // Signed out: the list is gone, and nothing is asked without an account.
    bool done = false;
    ZVSignOut::signOut(ZVSignOut::Cause::Binding, [&](bool, std::optional<std::int64_t>) { done = true; });
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    EXPECT_TRUE(wallet->notRewardArray().empty());
    const std::size_t asked = served("/sport/get_user_not_reward");
    bool called = false;
    wallet->getUserNotRewardWithType(
        "get", [&](const std::shared_ptr<MSBaseResult>&) { called = true; }, 2);
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_FALSE(called);
    EXPECT_EQ(served("/sport/get_user_not_reward"), asked);
}

}  // namespace
