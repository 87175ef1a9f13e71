// The red-packet popup against the stand-in server, opened where its users
// meet it: the record screen after a share, the home tab for a red packet
// the server announces (the new user's roulette among them), and the list of
// red packets not drawn; each draw paid into the server's wallet once.
#include <cmath>

#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/util/ms_app_kit.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "records/home/zv_footprint_view_controller.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "records/share/zv_record_share.h"
#include "rewards/redpacket/tests/red_packet_fixture.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

#include "platform/runtime/settings.h"
#include "platform/testserver/api_server.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;
using Popup = ZVRewardViewController;

// The Json object of the last such notification, when it carried one.
std::optional<Json> lastJson(const platform::NotificationRecorder& rec, const std::string& name) {
    const auto posted = rec.named(name);
    if (posted.empty()) return std::nullopt;
    const auto* j = std::any_cast<Json>(&posted.back().object);
    return j ? std::optional<Json>(*j) : std::nullopt;
}

class RewardPopupTest : public redpackettest::RedPacketTest {
protected:
    void TearDown() override {
        sh::SocialShareKit::shared().reset();
        RedPacketTest::TearDown();
    }
    std::string uidText() const { return std::to_string(uid_); }

    // An uploaded run of today on the device, opened on the record screen as
    // the recording screen opens it, over a plain screen.
    std::shared_ptr<ZVRideRunRecordViewController> openTodaysRecord() {
        auto r = std::make_shared<ZVRunModel>();
        std::optional<std::int64_t> id;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { id = ZVDBTable::localSportIDForNewSportDb(db); });
        const double start = platform::now() - 1200;
        r->localRunnerID = static_cast<double>(*id);
        r->runnerID = 90001;
        r->userID = static_cast<double>(uid_);
        r->kindID = 0;
        r->time = start;
        r->costTime = 900;
        r->distance = 3000;
        r->avgPace = 300;
        r->avgSpeed = 3.3;
        r->status = 0;
        r->locationSdk = -1;
        r->localStatus = 1;
        r->isUp = true;
        r->detail = "[]";
        r->runSource = "normal";
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { ZVDBTable::insertDistanceRecordToDataBase(db, *r); });
        driver = std::make_unique<ui::UiTestDriver>();
        nav_ = driver->openInNavigation(std::make_shared<ui::ViewController>());
        ZVRunModel::shareRunModelWithModel(r);
        auto screen = std::dynamic_pointer_cast<ZVRideRunRecordViewController>(
            ui::ScreenFactory::create("ZVRideRunRecordViewController"));
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        nav_->pushViewController(screen, true);
        driver->settle();
        return screen;
    }
    // "···", then "发送给好友": the row of friends' apps.
    void openFriendsRow() {
        ASSERT_TRUE(driver->tapButton("···"));
        advance(0.5);
        ASSERT_TRUE(driver->tapButton(MSLocalizedString("ZVMaRunRecordViewController.sendToFriendBtn.title")));
        advance(1);
        driver->settle();
    }
    // The home tab in a navigation screen, as the tab bar shows it.
    std::shared_ptr<ZVFootprintViewController> openHome() {
        driver = std::make_unique<ui::UiTestDriver>();
        auto home = std::dynamic_pointer_cast<ZVFootprintViewController>(
            ui::ScreenFactory::create("ZVFootprintViewController"));
        EXPECT_TRUE(home);
        if (!home) return nullptr;
        nav_ = driver->openInNavigation(home);
        return home;
    }

    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(RewardPopupTest, TheRecordScreenOpensTheShareRedPacketOnlyAfterAShareThatWentOut) {
    ASSERT_TRUE(appServer().setPrizes("share", prizesWinning(2, 1, 1234)));
    platform::Application::shared().installApp("weixin");
    auto screen = openTodaysRecord();
    ASSERT_TRUE(screen);
    // The server says today's share red packet is still to be drawn.
    ASSERT_TRUE(runUntilTrue([&] { return screen->isShareReward; }));
    EXPECT_TRUE(runUntilAnswered());
    const std::size_t checks = served("/sport/draw_share_reward");
    EXPECT_EQ(screen->shareBtn->currentTitle(), MSLocalizedString("common.share.mustGetReward.title"));

    // A share the other app refused opens nothing.
    openFriendsRow();
    EXPECT_TRUE(driver->isVisible(screen->share->shareToWechatView.get()));
    sh::SocialShareKit::shared().answerNextSendWith(sh::kResponseFailed);
    ASSERT_TRUE(driver->tap(screen->share->shareToWechatView));
    advance(2);
    driver->settle();
    EXPECT_FALSE(nav_->presentedViewController());
    EXPECT_EQ(served("/sport/draw_share_reward"), checks);  // no draw asked for

    // A share that went out opens the popup on its red packet.
    openFriendsRow();
    ASSERT_TRUE(driver->tap(screen->share->shareToWechatView));
    auto popup = shownPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->rewardType, Popup::kShareReward);
    EXPECT_EQ(popup->drawRewardBackView->alpha(), 1);
    EXPECT_TRUE(driver->isVisible(popup->drawRewardLabel.get()));
    EXPECT_EQ(popup->drawRewardLabel->text(), "分享了运动记录\n获得红包一个");
    snapshot("red-packet-share-closed");

    platform::NotificationRecorder rec(
        {"NTF_MGR_DRAW_SHARE_REWARD_FINISH", "NTF_MGR_DRAW_REWARD_FINISH", "NTF_ZV_REWARD_AFTER"});
    ASSERT_TRUE(drawAnswered(popup->drawRewardBtn, 1));
    EXPECT_EQ(wallet(), Json::array({1234}));
    // The opened red packet: 12.34 yuan, big enough to ask for a rating.
    EXPECT_EQ(popup->rewardOpenBackView->alpha(), 1);
    EXPECT_EQ(popup->drawRewardBackView->alpha(), 0);
    EXPECT_TRUE(driver->isVisible(popup->rewardContentLabel.get()));
    EXPECT_EQ(popup->rewardContentLabel->text(), "12.34");
    EXPECT_EQ(popup->yuanLabel->text(), MSLocalizedString("ZVRewardViewController.yuanLabel.text"));
    EXPECT_TRUE(driver->isVisible(popup->reAfterPraiseLabel.get()));
    EXPECT_FALSE(driver->isVisible(popup->reAfterTitle.get()));
    EXPECT_EQ(popup->rewardOpenAfterBtn->currentTitle(), MSLocalizedString("common.praiseApp.msg"));
    snapshot("red-packet-share-opened");
    EXPECT_EQ(rec.count("NTF_MGR_DRAW_SHARE_REWARD_FINISH"), 1u);
    EXPECT_EQ(rec.count("NTF_MGR_DRAW_REWARD_FINISH"), 1u);
    // The day is settled; the share path writes no first-reward mark.
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("last_share_reward_time_" + uidText()),
              std::to_string(TimeConversion::getDayNumWithSecond(platform::now())));
    EXPECT_FALSE(defaults.contains("is_get_first_reward_" + uidText()));
    // The record screen no longer asks for the share red packet.
    EXPECT_FALSE(screen->isShareReward);
    EXPECT_EQ(screen->shareBtn->currentTitle(), MSLocalizedString("common.share.title"));

    // Closed with the cross: no follow-up is handed over.
    ASSERT_TRUE(driver->tap(popup->openCloseBtn));
    advance(1);
    driver->settle();
    EXPECT_FALSE(nav_->presentedViewController());
    ASSERT_EQ(rec.count("NTF_ZV_REWARD_AFTER"), 1u);
    EXPECT_FALSE(rec.named("NTF_ZV_REWARD_AFTER").back().object.has_value());

    // A second draw of the day is refused by the server, and paid nothing.
    ASSERT_TRUE(await("NTF_HTTP_DRAW_SHARE_REWARD", [&] {
        ZVUserInstance::sportMgr()->drawShareRewardOfMid(5, ZVDataSolver::drawShareRewardByUserID(uidText(), 2));
    }));
    EXPECT_EQ(wallet(), Json::array({1234}));
}

// The home tab presents an announced roulette packet; the start control
// sends the draw, the highlight runs on the manual clock and stops on the
// prize the server chose, or, when that prize has no cell, the amount shows.
TEST_F(RewardPopupTest, TheHomeTabsRouletteStopsOnThePrizeTheServerChose) {
    struct Case {
        std::size_t winner;
        std::int64_t fen;
        bool onCell;
    } cases[] = {{5, 588, true}, {8, 88, false}};
    std::size_t paid = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.winner);
        ASSERT_TRUE(appServer().setPrizes("11", prizesWinning(9, c.winner, c.fen)));
        ASSERT_GT(appServer().addRedPacket(uid_, {{"re_type", 11},
                                                  {"re_after", 23},
                                                  {"re_after_title", "再跑一次"},
                                                  {"guide_info", {{"title", "明天继续"}, {"but", "去看看"}}}}),
                  0);
        auto home = openHome();
        ASSERT_TRUE(home);
        auto popup = shownPopup();
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->selectRewardBackView->alpha(), 1);
        EXPECT_EQ(popup->drawRewardBackView->alpha(), 0);
        auto roulette = popup->chooseRewardView;
        ASSERT_TRUE(roulette);
        // Eight prizes around the start control; the ninth text stands nowhere.
        EXPECT_TRUE(driver->findViewByText("prize 7"));
        EXPECT_FALSE(driver->findViewByText("prize 8"));
        EXPECT_TRUE(driver->isVisible(roulette->startBtn.get()));
        if (c.onCell) snapshot("red-packet-roulette");

        const std::size_t asked = served("/sport/draw_new_reward");
        ASSERT_TRUE(driver->tap(roulette->startBtn));
        EXPECT_FALSE(roulette->startBtn->enabled());
        EXPECT_FALSE(driver->tap(roulette->startBtn));  // pressed once only
        EXPECT_TRUE(roulette->isTurning());
        ASSERT_TRUE(runUntilTrue([&] { return wallet().size() == paid + 1; }));
        runUntilTrue([&] { return roulette->isSelectFinish || !roulette->isTurning(); });
        ++paid;
        EXPECT_EQ(served("/sport/draw_new_reward"), asked + 1);
        if (c.onCell) {
            // Three more rounds past the prize, then the fourth landing stops it.
            int steps = 0;
            while (roulette->isTurning() && steps < 100) {
                advance(0.1);
                ++steps;
            }
            EXPECT_FALSE(roulette->isTurning());
            EXPECT_GE(steps, 24);
            EXPECT_LE(steps, 32);
            EXPECT_EQ(roulette->highlightedIndex(), 5);
            EXPECT_EQ(roulette->rewardViewArray[5]->backgroundColor(), ZVNewUserRewardView::cellColor(true));
            snapshot("red-packet-roulette-stopped");
        } else {
            EXPECT_FALSE(roulette->isTurning());
        }
        // The opened panel follows half a second after the stop.
        EXPECT_EQ(popup->rewardOpenBackView->alpha(), 0);
        advance(0.5);
        advance(0.3);
        advance(0.3);
        driver->settle();
        EXPECT_EQ(popup->rewardOpenBackView->alpha(), 1);
        EXPECT_EQ(popup->selectRewardBackView->alpha(), 0);
        if (c.onCell) {
            EXPECT_TRUE(driver->isVisible(popup->rewardOpenLabel.get()));
            EXPECT_EQ(popup->rewardOpenLabel->text(), "prize 5");
            snapshot("red-packet-roulette-prize");
            EXPECT_FALSE(driver->isVisible(popup->rewardMoneyView.get()));
        } else {
            EXPECT_FALSE(driver->isVisible(popup->rewardOpenLabel.get()));
            EXPECT_TRUE(driver->isVisible(popup->rewardContentLabel.get()));
            EXPECT_EQ(popup->rewardContentLabel->text(), "0.88");
        }
        // The guide the server handed out words the follow-up.
        EXPECT_EQ(popup->reAfterTitle->text(), "明天继续");
        EXPECT_EQ(popup->rewardOpenAfterBtn->currentTitle(), "去看看");
        EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("is_get_first_reward_" + uidText()));

        platform::NotificationRecorder rec({"NTF_ZV_REWARD_AFTER"});
        ASSERT_TRUE(driver->tap(popup->rewardOpenAfterBtn));
        advance(1);
        driver->settle();
        EXPECT_FALSE(nav_->presentedViewController());
        ASSERT_EQ(rec.count("NTF_ZV_REWARD_AFTER"), 1u);
        const auto guide = lastJson(rec, "NTF_ZV_REWARD_AFTER");
        ASSERT_TRUE(guide);
        EXPECT_EQ(guide->value("but", ""), "去看看");
        driver.reset();
        runUntilIdle();
    }
    EXPECT_EQ(wallet(), Json::array({588, 88}));
}

TEST_F(RewardPopupTest, AFailedRouletteDrawStopsTheTurningAndStartTurnsAfresh) {
    ASSERT_TRUE(appServer().setPrizes("11", prizesWinning(9, 2, 58)));
    Json announced;
    ASSERT_GT(appServer().addRedPacket(uid_, {{"re_type", 11}}), 0);
    driver = std::make_unique<ui::UiTestDriver>();
    auto host = std::make_shared<ui::ViewController>();
    driver->open(host);
    // As the home tab does with the daily aim's first new red packet.
    auto aim = await("NTF_HTTP_GET_USER_RUN_AIM_V2", [&] {
        ZVUserInstance::sportMgr()->getUserRunAimV2OfMid(7, ZVDataSolver::getUserAllAimWithUserID(Json(uid_)));
    });
    ASSERT_TRUE(aim && aim->success);
    announced = aim->data["new_rewards"][0];
    ZVControllerAnimationMgr::presentWithDownSpring(
        *host, ui::ScreenFactory::create(Popup::kClassName, {{"rewardsDic", std::any(announced)}}));
    auto popup = shownPopup();
    ASSERT_TRUE(popup);
    auto roulette = popup->chooseRewardView;
    ASSERT_TRUE(roulette);

    // The server is gone: the draw fails, the turning stops at the next step.
    appServer().stop();
    ASSERT_TRUE(driver->tap(roulette->startBtn));
    ASSERT_TRUE(runUntilTrue([&] { return roulette->isSelectFail; }));
    advance(0.1);
    EXPECT_FALSE(roulette->isTurning());
    EXPECT_TRUE(roulette->startBtn->enabled());
    for (const auto& cell : roulette->rewardViewArray)
        EXPECT_EQ(cell->backgroundColor(), ZVNewUserRewardView::cellColor(false));
    // Half a second later the choice panel says the draw failed.
    EXPECT_EQ(popup->chooseRewardFailLabel->alpha(), 0);
    advance(0.5);
    advance(0.3);
    EXPECT_DOUBLE_EQ(popup->chooseRewardFailLabel->alpha(), 0.8);
    EXPECT_EQ(popup->rewardOpenBackView->alpha(), 0);
    EXPECT_TRUE(wallet().empty());

    // Back again: start turns afresh and the prize is paid.
    restartServer();
    ASSERT_TRUE(driver->tap(roulette->startBtn));
    EXPECT_TRUE(roulette->isTurning());
    ASSERT_TRUE(runUntilTrue([&] { return roulette->isSelectFinish; }));
    for (int i = 0; i < 100 && roulette->isTurning(); ++i) advance(0.1);
    EXPECT_EQ(roulette->highlightedIndex(), 2);
    EXPECT_EQ(wallet(), Json::array({58}));
}

// What the opened panel says for each kind and amount, opened as each
// opener opens the popup; the server pays each amount once.
TEST_F(RewardPopupTest, TheOpenedPanelFollowsTheKindAndTheAmount) {
    struct Case {
        const char* name;
        int rewardType;
        Json description;
        std::string source;
        const char* prizeKind;
        std::int64_t fen;
        std::string drawText, amount, followUp;
        bool big;
    } cases[] = {
        {"a ride goal of 79 fen",
         Popup::kNewReward,
         {{"re_type", 1}, {"re_kind_id", 3}, {"re_after", 25}},
         "",
         "1",
         79,
         "完成了每日骑行目标\n获得红包一个",
         "0.79",
         MSLocalizedString("ZVFootprintViewController.checkTodaySport.title"),
         false},
        {"a run goal of exactly the threshold",
         Popup::kNewReward,
         {{"re_type", 1}, {"re_kind_id", 0}},
         "",
         "1",
         80,
         "完成了每日跑步目标\n获得红包一个",
         "0.80",
         MSLocalizedString("common.praiseApp.msg"),
         true},
        {"a step goal of 5 fen",
         Popup::kNewReward,
         {{"re_type", 1}, {"re_kind_id", 4}, {"re_after", 22}},
         "",
         "1",
         5,
         "完成了每日计步目标\n获得红包一个",
         "0.05",
         MSLocalizedString("common.toStepCount"),
         false},
        {"a challenge from the list",
         Popup::kNotDrawnReward,
         {{"re_type", 3}, {"re_group_run_id", 41}, {"re_title", "ignored"}, {"type", "day"}},
         "每日挑战赛",
         "3",
         500,
         "完成了每日挑战赛\n获得红包一个",
         "5.00",
         MSLocalizedString("common.praiseApp.msg"),
         true},
    };
    std::size_t paid = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(appServer().setPrizes(c.prizeKind, prizesWinning(1, 0, c.fen)));
        ASSERT_GT(appServer().addRedPacket(uid_, c.description), 0);
        Json rewards = c.description;
        rewards.erase("type");
        driver = std::make_unique<ui::UiTestDriver>();
        auto host = std::make_shared<ui::ViewController>();
        driver->open(host);
        ZVControllerAnimationMgr::presentWithDownSpring(
            *host, ui::ScreenFactory::create(Popup::kClassName, {{"rewardsDic", std::any(rewards)},
                                                                 {"rewardType", std::any(c.rewardType)},
                                                                 {"shareSouce", std::any(c.source)}}));
        auto popup = shownPopup();
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->drawRewardLabel->text(), c.drawText);
        platform::NotificationRecorder rec({"NTF_ZV_REWARD_AFTER"});
        ASSERT_TRUE(drawAnswered(popup->drawRewardBtn, ++paid));
        EXPECT_EQ(popup->rewardContentLabel->text(), c.amount);
        EXPECT_EQ(popup->rewardOpenAfterBtn->currentTitle(), c.followUp);
        EXPECT_EQ(driver->isVisible(popup->reAfterPraiseLabel.get()), c.big);
        EXPECT_EQ(popup->isBigReward, c.big);
        const std::size_t opened = platform::Application::shared().openedURLs().size();
        if (c.big && c.rewardType == Popup::kNewReward) {
            // The rating link goes to the home screen through the follow-up.
            ASSERT_TRUE(driver->tap(popup->rewardOpenAfterBtn));
            advance(1);
            const auto guide = lastJson(rec, "NTF_ZV_REWARD_AFTER");
            ASSERT_TRUE(guide);
            ASSERT_TRUE(guide->is_object()) << guide->dump();
            const std::string param = guide->value("param", "");
            EXPECT_NE(param.find("app_key_open_to_tab=0"), std::string::npos);
            EXPECT_NE(param.find("app_key_open_to_tab_param=appstore"), std::string::npos);
            EXPECT_EQ(platform::Application::shared().openedURLs().size(), opened);
        } else {
            ASSERT_TRUE(driver->tap(popup->openCloseBtn));
            advance(1);
            ASSERT_EQ(rec.count("NTF_ZV_REWARD_AFTER"), 1u);
            EXPECT_FALSE(rec.named("NTF_ZV_REWARD_AFTER").back().object.has_value());
            // A big packet from the list opens the store page however it is closed.
            const bool store = c.big && c.rewardType == Popup::kNotDrawnReward;
            ASSERT_EQ(platform::Application::shared().openedURLs().size(), opened + (store ? 1 : 0));
            if (store) { EXPECT_EQ(platform::Application::shared().openedURLs().back(), MSAppKit::ownAppStoreURL()); }
        }
        EXPECT_FALSE(driver->topScreen() == popup.get());
        driver.reset();
        runUntilIdle();
    }
    EXPECT_EQ(wallet(), Json::array({79, 80, 5, 500}));
}

TEST_F(RewardPopupTest, ARefusedDrawShowsTheServersWordsAndAnOfflineOneThePanelsText) {
    driver = std::make_unique<ui::UiTestDriver>();
    auto host = std::make_shared<ui::ViewController>();
    driver->open(host);
    ZVControllerAnimationMgr::presentWithDownSpring(
        *host, ui::ScreenFactory::create(Popup::kClassName, {{"rewardsDic", std::any(Json{{"re_type", 1}})}}));
    auto popup = shownPopup();
    ASSERT_TRUE(popup);
    platform::NotificationRecorder rec({"NTF_MGR_DRAW_REWARD_FINISH"});
    // No such red packet on the server: its message in an alert.
    ASSERT_TRUE(driver->tap(popup->drawRewardBtn));
    ASSERT_TRUE(runUntilTrue([&] { return driver->topAlert() != nullptr; }));
    EXPECT_EQ(driver->topAlert()->message, "there is no red packet of this kind to draw");
    EXPECT_EQ(popup->drawRewardFailLabel->alpha(), 0);
    EXPECT_EQ(rec.count("NTF_MGR_DRAW_REWARD_FINISH"), 1u);
    ASSERT_TRUE(driver->answerAlert(MSLocalizedString("common.ok")));
    // Offline: the panel's own text, no alert; the packet can be drawn again.
    appServer().stop();
    ASSERT_TRUE(driver->tap(popup->drawRewardBtn));
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_MGR_DRAW_REWARD_FINISH") == 2; }));
    advance(0.3);
    EXPECT_FALSE(driver->topAlert());
    EXPECT_DOUBLE_EQ(popup->drawRewardFailLabel->alpha(), 0.8);
    EXPECT_TRUE(driver->isVisible(popup->drawRewardBtn.get()));
    EXPECT_FALSE(platform::UserDefaults::standard().contains("is_get_first_reward_" + uidText()));
}

// A draw answered with an amount in another form: whole fen as a number or
// as digits is shown exactly; "0.29" or 12.7 (not whole fen) is not shown as
// 0.00 or 0.12 but refused, with a word to the user.
TEST_F(RewardPopupTest, ADrawAmountInAnotherFormIsShownExactlyOrNotAtAll) {
    platform::testing::ApiServer odd;
    ASSERT_TRUE(odd.start());
    platform::Settings::shared().set("api.host", odd.baseUrl());
    struct Case {
        Json reward;
        const char* shown;
    } cases[] = {{29, "0.29"}, {"29", "0.29"}, {1234, "12.34"}, {"0.29", "--"}, {12.7, "--"}, {nullptr, "--"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reward.dump());
        Json answer = {{"code", 0}};
        if (!c.reward.is_null()) answer["reward"] = c.reward;
        odd.answer("/sport/draw_new_reward", platform::testing::Answer::json(answer));
        driver = std::make_unique<ui::UiTestDriver>();
        auto host = std::make_shared<ui::ViewController>();
        driver->open(host);
        ZVControllerAnimationMgr::presentWithDownSpring(
            *host, ui::ScreenFactory::create(Popup::kClassName,
                                             {{"rewardsDic", std::any(Json{{"re_type", 1}, {"re_kind_id", 0}})},
                                              {"rewardType", std::any(Popup::kNewReward)},
                                              {"shareSouce", std::any(std::string())}}));
        auto popup = shownPopup();
        ASSERT_TRUE(popup);
        const std::size_t finished = drawsFinished_->count("NTF_MGR_DRAW_REWARD_FINISH");
        ASSERT_TRUE(driver->tap(popup->drawRewardBtn));
        ASSERT_TRUE(runUntilTrue([&] { return drawsFinished_->count("NTF_MGR_DRAW_REWARD_FINISH") > finished; }));
        EXPECT_EQ(popup->rewardContentLabel->text(), c.shown);
        const bool refused = std::string(c.shown) == "--";
        const bool said = popup->shortMsgLabel() && popup->shortMsgLabel()->superview() &&
                          popup->shortMsgLabel()->text() == MSLocalizedString("common.money.unreadable.msg");
        EXPECT_EQ(said, refused);
        driver.reset();
        runUntilIdle();
    }
}

}  // namespace
