// The medal hall, the medal detail and the medal unlocked popup against the
// stand-in server: a run uploaded earns its medals, the hall lists them on
// its pages, a collect shows the popup, a share goes out with the medal card
// and asks for the day's share red packet once.
#include "rewards/redpacket/tests/red_packet_fixture.h"

#include <algorithm>
#include <chrono>

#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "records/weekreport/zv_health_week.h"
#include "rewards/medal/zv_user_honor_view_controller.h"
#include "sharing/medal/zv_draw_medal_view_controller.h"
#include "sharing/medal/zv_medal_view_controller.h"
#include "sharing/medalcard/zv_medal_share_mgr.h"

#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;
using Hall = ZVUserHonorViewController;

class MedalScreensTest : public redpackettest::RedPacketTest {
protected:
    void SetUp() override {
        RedPacketTest::SetUp();
        driver = std::make_unique<ui::UiTestDriver>();
    }
    // A run of that many metres, an hour ago, uploaded as the record screens do.
    void uploadRun(double metres) {
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        auto answer = await("NTF_HTTP_REPORT_RUNNER_INFO", [&] {
            ZVUserInstance::sportMgr()->reportRunnerInfoOfMid(1, Json{{"user_id", std::to_string(uid_)},
                                                                      {"kind_id", "0"},
                                                                      {"distance", std::to_string(metres)},
                                                                      {"cost_time", "1800"},
                                                                      {"time", std::to_string(now - 3600)},
                                                                      {"runner_id", "-2"}});
        });
        ASSERT_TRUE(answer && answer->success);
    }
    std::shared_ptr<Hall> openHall() {
        auto hall = std::dynamic_pointer_cast<Hall>(ui::ScreenFactory::create(Hall::kClassName));
        EXPECT_TRUE(hall);
        if (!hall) return nullptr;
        driver->openInNavigation(hall);
        EXPECT_TRUE(runUntilTrue([&] { return hall->honorArray.size() == 30; }));
        driver->settle();
        return hall;
    }
    static std::vector<std::string> keys(const ZVHonorList& list) {
        std::vector<std::string> out;
        for (const auto& m : list) out.push_back(m->key.value_or(""));
        return out;
    }
    template <class T>
    std::shared_ptr<T> topScreenAs() {
        std::shared_ptr<T> screen;
        runUntilTrue([&] {
            auto* top = driver->topScreen();
            screen = top ? std::dynamic_pointer_cast<T>(top->sharedController()) : nullptr;
            return screen != nullptr;
        });
        advance(2);
        driver->settle();
        return screen;
    }
    // The collect button under the earned medal at that place.
    static ui::Button* collectButton(Hall& hall, std::size_t index) {
        const auto& cells = hall.noGetContentView->subviews();
        for (const auto& cell : cells)
            for (const auto& v : cell->subviews())
                if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->tag == 200 + static_cast<int>(index))
                    return b;
        return nullptr;
    }
    static std::shared_ptr<ui::ImageView> pictureTagged(ui::View& page, int tag) {
        for (const auto& v : page.subviews())
            if (v->tag == tag) return std::dynamic_pointer_cast<ui::ImageView>(v);
        return nullptr;
    }
};

TEST_F(MedalScreensTest, TheHallShowsTheEarnedMedalsToCollectAndACollectShowsTheUnlockedPopup) {
    uploadRun(5200);
    auto hall = openHall();
    ASSERT_TRUE(hall);
    // The page of the medals not owned is the one shown first.
    EXPECT_EQ(hall->backSV->contentOffset().x, hall->screenWidth);
    EXPECT_EQ(hall->honorSC->selectedSegmentIndex(), 1);
    EXPECT_TRUE(hall->honorHasGetArray.empty());
    const auto earned = keys(hall->honorCanGetArray);
    EXPECT_EQ(earned, (std::vector<std::string>{"day_run_2000", "day_run_5000"}));
    EXPECT_EQ(hall->honorInGetArray.size(), 28u);
    // Three medals a row on a 320-point screen; the in-progress medals take
    // the free place of the earned row first, then the rows below.
    ASSERT_EQ(Hall::columnsFor(hall->screenWidth), 3);
    auto third = pictureTagged(*hall->noGetContentView, 300);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->frame().origin.x, 2 * hall->screenWidth / 3);
    EXPECT_EQ(third->frame().origin.y, 0);
    auto fourth = pictureTagged(*hall->noGetContentView, 301);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->frame().origin.y, Hall::kRowPitch + 10);
    snapshot("medal-hall");

    ASSERT_TRUE(driver->tap(collectButton(*hall, 1)));
    auto popup = topScreenAs<ZVDrawMedalViewController>();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->model);
    EXPECT_EQ(popup->model->key, "day_run_5000");
    EXPECT_TRUE(popup->model->isOwned());
    EXPECT_TRUE(ui::UiTestDriver::isVisible(popup->congratulationsLabel.get()));
    EXPECT_EQ(popup->congratulationsLabel->text(),
              MSLocalizedString("ZVDrawMedalViewController.congratulationsLabel.text"));
    EXPECT_EQ(popup->shareBtn->titleForState(ui::ControlStateNormal).value_or(""),
              MSLocalizedString("common.share.mustGetReward.title"));
    snapshot("medal-unlocked");
    // The server keeps the medal collected; the hall shows it owned.
    ASSERT_EQ(appServer().rows("honors").size(), 1u);
    EXPECT_EQ(keys(hall->honorHasGetArray), std::vector<std::string>{"day_run_5000"});
    EXPECT_EQ(keys(hall->honorCanGetArray), std::vector<std::string>{"day_run_2000"});

    ASSERT_TRUE(driver->tap(popup->closeBtn));
    advance(2);
    driver->settle();
    EXPECT_EQ(driver->topScreen()->sharedController(), hall);
    // A reload (a pull, another screen's collect) asks the server again.
    platform::NotificationCenter::defaultCenter().post(Hall::kReloadNotification);
    ASSERT_TRUE(
        runUntilTrue([&] { return hall->honorHasGetArray.size() == 1 && hall->honorHasGetArray[0] != popup->model; }));
    EXPECT_EQ(hall->honorHasGetArray[0]->key, "day_run_5000");
}

TEST_F(MedalScreensTest, TheHallKeptByTheMeTabShowsTheMedalsOfTheUserSignedInNow) {
    uploadRun(5200);
    auto hall = openHall();
    ASSERT_TRUE(hall);
    ASSERT_EQ(hall->honorCanGetArray.size(), 2u);
    // Another screen covers the hall while another user signs in.
    auto* stack = hall->navigationController();
    ASSERT_TRUE(stack);
    stack->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    const auto other = signUp("13900000" + std::to_string(700 + nextPhone_++));
    ASSERT_GT(other, 0);
    ASSERT_TRUE(runUntilTrue([&] { return UserModel::shareUserModel()->userID == other; }));
    ASSERT_TRUE(driver->tapBack(false));
    driver->settle();
    // The hall asks again: the new user has earned nothing.
    ASSERT_TRUE(runUntilTrue([&] { return hall->honorCanGetArray.empty() && hall->honorArray.size() == 30; }));
    EXPECT_EQ(hall->honorInGetArray.size(), 30u);
    EXPECT_EQ(collectButton(*hall, 0), nullptr);
}

TEST_F(MedalScreensTest, TheDetailStepsThroughTheHallsOrderShowsProgressAndCollects) {
    uploadRun(5200);
    auto hall = openHall();
    ASSERT_TRUE(hall);
    // The 10 km run, in progress, after the two earned medals.
    const auto inProgress = keys(hall->honorInGetArray);
    const auto at = std::find(inProgress.begin(), inProgress.end(), "day_run_10000") - inProgress.begin();
    ASSERT_LT(at, static_cast<long>(inProgress.size()));
    auto picture = pictureTagged(*hall->noGetContentView, 300 + static_cast<int>(at));
    ASSERT_TRUE(picture);
    ASSERT_TRUE(driver->tap(picture));
    auto detail = topScreenAs<ZVMedalViewController>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->showIndex, 2 + at);
    ASSERT_EQ(detail->honorModel->key, "day_run_10000");
    EXPECT_EQ(detail->progressBackView->frame().size.height, ZVMedalViewController::kProgressHeight);
    EXPECT_EQ(detail->progressCurCnt->text(), "5200");
    EXPECT_EQ(detail->progressTotalCnt->text(), "10000");
    EXPECT_NEAR(detail->progressView->progress(), 0.52, 1e-6);
    EXPECT_FALSE(ui::UiTestDriver::isVisible(detail->shareBtn.get()));
    EXPECT_EQ(detail->medalName->text(), detail->honorModel->title.value_or("?"));
    snapshot("medal-detail-progress");

    // Back to the first medal of the order: no previous step there.
    while (detail->showIndex > 0) ASSERT_TRUE(driver->tap(detail->lastMedalBtn));
    EXPECT_EQ(detail->showIndex, 0);
    EXPECT_FALSE(ui::UiTestDriver::isVisible(detail->lastMedalBtn.get()));
    EXPECT_TRUE(ui::UiTestDriver::isVisible(detail->nextMedalBtn.get()));
    ASSERT_TRUE(driver->tap(detail->nextMedalBtn));
    ASSERT_EQ(detail->honorModel->key, "day_run_5000");
    EXPECT_EQ(detail->progressBackView->frame().size.height, 0);
    EXPECT_EQ(detail->shareBtn->titleForState(ui::ControlStateNormal).value_or(""),
              MSLocalizedString("common.getMedal.text"));

    // Collect it here: the popup, then the medal owned with its share
    // button, and the hall under the detail reloaded with it owned.
    ASSERT_TRUE(driver->tap(detail->shareBtn));
    auto popup = topScreenAs<ZVDrawMedalViewController>();
    ASSERT_TRUE(popup && popup->model);
    EXPECT_EQ(popup->model->key, "day_run_5000");
    ASSERT_TRUE(runUntilTrue([&] { return keys(hall->honorHasGetArray) == std::vector<std::string>{"day_run_5000"}; }));
    EXPECT_TRUE(detail->honorModel->isOwned());
    EXPECT_TRUE(ui::UiTestDriver::isVisible(detail->shareBtn.get()) || detail->presentedViewController());
    EXPECT_EQ(detail->shareBtn->titleForState(ui::ControlStateNormal).value_or(""),
              MSLocalizedString("common.share.mustGetReward.title"));
    // The reloaded order puts the owned medal first: the steps follow it
    // there, so the next medal is the one after it in the new order.
    ASSERT_EQ((*detail->honorArray)[0]->key, "day_run_5000");
    ASSERT_TRUE(driver->tap(popup->closeBtn));
    advance(2);
    driver->settle();
    ASSERT_TRUE(driver->tap(detail->nextMedalBtn));
    EXPECT_EQ(detail->showIndex, 1);
    EXPECT_EQ(detail->honorModel, (*detail->honorArray)[1]);
    ASSERT_TRUE(driver->tap(detail->lastMedalBtn));
    EXPECT_EQ(detail->honorModel->key, "day_run_5000");
    EXPECT_FALSE(ui::UiTestDriver::isVisible(detail->lastMedalBtn.get()));
    snapshot("medal-detail-owned");
}

TEST_F(MedalScreensTest, ASharedMedalAsksForTheDaysRedPacketOnlyAfterAShareThatWentOut) {
    auto medal = ZVHonorModel::initWithDic({{"key", "day_run_5000"}, {"status", 1}, {"title", "跑步5公里"}});
    auto popup = std::dynamic_pointer_cast<ZVDrawMedalViewController>(
        ui::ScreenFactory::create(ZVDrawMedalViewController::kClassName, {{"model", std::any(medal)}}));
    ASSERT_TRUE(popup);
    driver->open(popup);
    driver->settle();
    ASSERT_TRUE(popup->medalImageView->image);

    // A card made for the detail is not the popup's.
    auto card = std::make_shared<ZVMedalShareImage>();
    card->shareImage = popup->medalImageView->image;
    card->source = ZVMedalViewController::kClassName;
    platform::NotificationCenter::defaultCenter().post(ZVMedalShareMgr::kShareImageNotification, card);
    EXPECT_FALSE(ui::ActionSheet::topSheet());

    // Its own card opens the share panel; a share that fails asks for nothing.
    const auto asked = served("/sport/draw_share_reward");
    ASSERT_TRUE(driver->tap(popup->shareBtn));
    ASSERT_TRUE(runUntilTrue([] { return ui::ActionSheet::topSheet() != nullptr; }));
    sh::SocialShareKit::shared().answerNextSendWith(sh::kResponseFailed);
    ASSERT_TRUE(ui::ActionSheet::topSheet()->tapButton(sh::SocialShareKit::displayName(sh::kSina)));
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(served("/sport/draw_share_reward"), asked);
    ASSERT_TRUE(popup->shortMsgLabel());
    EXPECT_EQ(popup->shortMsgLabel()->text(), MSLocalizedString("common.share.fail.text"));
    advance(2);

    // A share that goes out finds the day's red packet: the red-packet popup over this one.
    ASSERT_TRUE(driver->tap(popup->shareBtn));
    ASSERT_TRUE(runUntilTrue([] { return ui::ActionSheet::topSheet() != nullptr; }));
    ASSERT_TRUE(ui::ActionSheet::topSheet()->tapButton(sh::SocialShareKit::displayName(sh::kSina)));
    auto reward = shownPopup();
    ASSERT_TRUE(reward);
    // What went out is the medal card, at full resolution.
    ASSERT_FALSE(sh::SocialShareKit::shared().sent().empty());
    auto sent = platform::gfx::Image::fromFile(sh::SocialShareKit::shared().sent().back().picture);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->pixelWidth(), 640);
    EXPECT_EQ(sent->pixelHeight(), 1136);
    EXPECT_EQ(reward->rewardType, ZVRewardViewController::kShareReward);
    EXPECT_EQ(reward->shareSouce, "勋章");
    EXPECT_EQ(reward->rewardsDic.value("re_title", ""), "分享了勋章\n获得红包一个");
    EXPECT_EQ(served("/sport/draw_share_reward"), asked + 1);
}

TEST_F(MedalScreensTest, ADayWithoutARedPacketIsSettledAndThenSharesAskNothing) {
    auto medal = ZVHonorModel::initWithDic({{"key", "day_run_5000"}, {"status", 1}});
    auto list = std::make_shared<ZVHonorList>(ZVHonorList{medal});
    auto detail = std::dynamic_pointer_cast<ZVMedalViewController>(
        ui::ScreenFactory::create(ZVMedalViewController::kClassName,
                                  {{"honorModel", std::any(medal)}, {"honorArray", std::any(list)}, {"showIndex", 0}}));
    ASSERT_TRUE(detail);
    driver->openInNavigation(detail);
    driver->settle();
    // A list of one: neither step.
    EXPECT_FALSE(ui::UiTestDriver::isVisible(detail->lastMedalBtn.get()));
    EXPECT_FALSE(ui::UiTestDriver::isVisible(detail->nextMedalBtn.get()));
    // Today's share red packet is taken already: the server says none.
    ASSERT_TRUE(await("NTF_HTTP_DRAW_SHARE_REWARD", [&] {
                    ZVUserInstance::sportMgr()->drawShareRewardOfMid(
                        50, ZVDataSolver::drawShareRewardByUserID(std::to_string(uid_), 2));
                })->success);
    const auto asked = served("/sport/draw_share_reward");
    ASSERT_TRUE(driver->tap(detail->shareBtn));
    ASSERT_TRUE(runUntilTrue([] { return ui::ActionSheet::topSheet() != nullptr; }));
    ASSERT_TRUE(ui::ActionSheet::topSheet()->tapButton(sh::SocialShareKit::displayName(sh::kSina)));
    ASSERT_TRUE(runUntilTrue([&] {
        return platform::UserDefaults::standard().stringForKey(ZVHealthWeekTexts::rewardDayKey()).has_value();
    }));
    EXPECT_EQ(served("/sport/draw_share_reward"), asked + 1);
    ASSERT_TRUE(detail->shortMsgLabel());
    EXPECT_EQ(detail->shortMsgLabel()->text(), "分享成功");
    EXPECT_EQ(detail->shareReward, 0);
    // Settled: the button says so at the next display, and a share asks nothing.
    detail->showMedalWithIndex(0);
    EXPECT_EQ(detail->shareBtn->titleForState(ui::ControlStateNormal).value_or(""),
              MSLocalizedString("common.share.noicon.title"));
    advance(2);
    ASSERT_TRUE(driver->tap(detail->shareBtn));
    ASSERT_TRUE(runUntilTrue([] { return ui::ActionSheet::topSheet() != nullptr; }));
    ASSERT_TRUE(ui::ActionSheet::topSheet()->tapButton(sh::SocialShareKit::displayName(sh::kSina)));
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(served("/sport/draw_share_reward"), asked + 1);
    EXPECT_EQ(detail->shortMsgLabel()->text(), MSLocalizedString("common.share.success.text"));
}

TEST_F(MedalScreensTest, AnInProgressMedalWithoutATotalShowsNoProgress) {
    auto medal =
        ZVHonorModel::initWithDic({{"key", "day_run_5000"}, {"status", 2}, {"curCount", 3}, {"totalCount", 0}});
    auto detail = std::dynamic_pointer_cast<ZVMedalViewController>(
        ui::ScreenFactory::create(ZVMedalViewController::kClassName,
                                  {{"honorModel", std::any(medal)},
                                   {"honorArray", std::any(std::make_shared<ZVHonorList>(ZVHonorList{medal}))}}));
    ASSERT_TRUE(detail);
    driver->openInNavigation(detail);
    driver->settle();
    EXPECT_EQ(detail->progressView->progress(), 0);
    EXPECT_EQ(detail->progressCurCnt->text(), "3");
    // A medal of no known status is in progress, never to collect.
    auto odd =
        ZVHonorModel::initWithDic({{"key", "day_run_2000"}, {"status", "x"}, {"curCount", 3}, {"totalCount", 7}});
    detail->showMedalWithHonorModel(odd);
    EXPECT_FALSE(ui::UiTestDriver::isVisible(detail->shareBtn.get()));
    EXPECT_NEAR(detail->progressView->progress(), 3.0 / 7, 1e-6);
    EXPECT_EQ(detail->progressTotalCnt->text(), "7");
}

// Only the server's word that none is waiting settles the day: a check whose
// session had expired, or that never reached the server, leaves the share
// red packet open, and the next share asks again.
TEST_F(MedalScreensTest, ACheckWithoutTheServersAnswerSettlesNothing) {
    auto medal = ZVHonorModel::initWithDic({{"key", "day_run_5000"}, {"status", 1}});
    auto list = std::make_shared<ZVHonorList>(ZVHonorList{medal});
    platform::testing::ApiServer gone;
    ASSERT_TRUE(gone.start());
    const std::string goneUrl = gone.baseUrl();
    gone.stop();
    const std::string realHost = platform::Settings::shared().text("api.host");
    const std::string tokenName = std::to_string(uid_) + "_xyy";
    const std::string session = platform::SecureStore::shared().get(tokenName).value_or("");
    ASSERT_FALSE(session.empty());
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"the session expired",
         [&] { platform::SecureStore::shared().set(tokenName, "0123456789abcdef0123456789abcdef"); }},
        {"no answer", [&] { platform::Settings::shared().set("api.host", goneUrl); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver = std::make_unique<ui::UiTestDriver>();
        auto detail = std::dynamic_pointer_cast<ZVMedalViewController>(ui::ScreenFactory::create(
            ZVMedalViewController::kClassName,
            {{"honorModel", std::any(medal)}, {"honorArray", std::any(list)}, {"showIndex", 0}}));
        ASSERT_TRUE(detail);
        driver->openInNavigation(detail);
        driver->settle();
        c.arrange();
        ASSERT_TRUE(driver->tap(detail->shareBtn));
        ASSERT_TRUE(runUntilTrue([] { return ui::ActionSheet::topSheet() != nullptr; }));
        ASSERT_TRUE(ui::ActionSheet::topSheet()->tapButton(sh::SocialShareKit::displayName(sh::kSina)));
        ASSERT_TRUE(runUntilTrue([&] { return detail->shortMsgLabel() && !detail->shortMsgLabel()->text().empty(); }));
        runUntilIdle();
        EXPECT_EQ(detail->shareReward, 0);
        EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(ZVHealthWeekTexts::rewardDayKey()));
        platform::SecureStore::shared().set(tokenName, session);
        platform::Settings::shared().set("api.host", realHost);
        driver.reset();
        runUntilIdle();
    }
    // The day is still open: a share that reaches the server finds the red packet.
    const auto asked = served("/sport/draw_share_reward");
    driver = std::make_unique<ui::UiTestDriver>();
    auto detail = std::dynamic_pointer_cast<ZVMedalViewController>(
        ui::ScreenFactory::create(ZVMedalViewController::kClassName,
                                  {{"honorModel", std::any(medal)}, {"honorArray", std::any(list)}, {"showIndex", 0}}));
    ASSERT_TRUE(detail);
    driver->openInNavigation(detail);
    driver->settle();
    ASSERT_TRUE(driver->tap(detail->shareBtn));
    ASSERT_TRUE(runUntilTrue([] { return ui::ActionSheet::topSheet() != nullptr; }));
    ASSERT_TRUE(ui::ActionSheet::topSheet()->tapButton(sh::SocialShareKit::displayName(sh::kSina)));
    ASSERT_TRUE(shownPopup());
    EXPECT_EQ(served("/sport/draw_share_reward"), asked + 1);
}

}  // namespace
