// The watermark share screen as the photo editors open it, against the
// stand-in app server on 127.0.0.1: the picture shared to the chosen target,
// the share red packet asked after a share that went out, and a share that
// did not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/legacy/zv_form_data_request.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/image.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testserver/api_server.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "rewards/redpacket/zv_draw_reward_view.h"
#include "sharing/watermark/zv_watermark_share_view_controller.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;

// Opens the real share screen for one signed-up user. A test calls open() with a record, then
// share() with a target, and checks the screen, the kit's list of sent messages and the requests
// the server counted.
class WatermarkShareTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        // The kit is one shared object, so messages sent by an earlier test have to go before a
        // test can expect an empty list.
        sh::SocialShareKit::shared().reset();
        ZVWireApp();
        // Both apps count as installed, so the WeChat and QQ targets are not ruled out for want of
        // their app.
        platform::Application::shared().installApp("weixin");
        platform::Application::shared().installApp("mqq");
        uid_ = signUp("13800000723");
        picture_ = platform::gfx::Image::filled({300, 400}, platform::Color::rgb255(90, 140, 200));
    }
    void TearDown() override {
        // Driver and screen go first and their pending work is drained while the base fixture is
        // still up.
        driver_.reset();
        screen_.reset();
        runUntilIdle();
        RecordsServerTest::TearDown();
    }
    // `endedAgo` is in seconds. The record lasts 1800 seconds, so its start is put that much
    // earlier: 60 means it began 1860 seconds ago and ended a minute ago, which makes it today's,
    // while 2 * 86400 makes it an old one.
    void open(double kind, double distance, double endedAgo) {
        auto run =
            std::make_shared<ZVRunModel>(record(uid_, -4, kind, distance, 1800, platform::now() - endedAgo - 1800));
        run->caloric = 300;
        driver_ = std::make_unique<ui::UiTestDriver>();
        // Made by class name with its values in a map, so the test also covers the screen's
        // registration; an unknown name or another type gives null and stops at the assertion.
        screen_ = std::dynamic_pointer_cast<ZVWatermarkShareViewController>(ui::ScreenFactory::create(
            ZVWatermarkShareViewController::kClassName, {{"shareImage", picture_}, {"runnerModel", run}}));
        ASSERT_TRUE(screen_);
        driver_->openInNavigation(screen_);
        advance(1);
        driver_->settle();
        ASSERT_TRUE(screen_->isAdaptView);
    }
    // Shares to the target and waits for what the screen says.
    std::string share(const char* target) {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(driver_->tap(driver_->findViewByAccessibilityIdentifier(target)));
        EXPECT_TRUE(driver_->tap(screen_->shareBtn));
        // Ends at the first non-empty message, so a message still showing from an earlier share
        // would be taken for the new one.
        runUntilTrue([&] {
            runUntilIdle();
            return screen_->shortMsgLabel() && !screen_->shortMsgLabel()->text().empty();
        });
        return screen_->shortMsgLabel() ? screen_->shortMsgLabel()->text() : std::string();
    }

    std::int64_t uid_ = 0;
    std::shared_ptr<platform::gfx::Image> picture_;
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ZVWatermarkShareViewController> screen_;
};

TEST_F(WatermarkShareTest, TheShownPictureIsWhatGoesOutAsAnImageMessage) {
    open(0, 5200, 2 * 86400);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen_->mTitleLabel.get()), "分享照片");
    EXPECT_EQ(screen_->watermarkImageView->image, picture_);
    // The test picture is 300 by 400, so a view that keeps its shape is 4/3 as high as wide.
    EXPECT_NEAR(screen_->watermarkImageView->height(), screen_->watermarkImageView->width() * 4 / 3, 0.5);
    EXPECT_EQ(screen_->waitView->alpha(), 0);

    EXPECT_EQ(share(sh::kQzone), "分享成功");
    const auto& sent = sh::SocialShareKit::shared().sent().back();
    EXPECT_EQ(sent.target, sh::kQzone);
    EXPECT_EQ(sent.messageKind, "image");
    EXPECT_EQ(sent.title, "Zelvo骑行");
    EXPECT_EQ(sent.text, "");
    // QQ zone needs a link: without a topic's, the app's download page.
    EXPECT_EQ(sent.url, platform::Settings::shared().text("share.download_url"));
    // The kit records the picture as a file path; reading it back shows that it went out at full
    // pixel width.
    auto out = platform::gfx::Image::fromFile(sent.picture);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), picture_->pixelWidth());
    // The record is two days old, yet a share that went out still asks once for the red packet.
    EXPECT_EQ(served("/sport/draw_share_reward"), 1u);

    // Weibo carries the record in its text.
    advance(2);
    // The two seconds above give the first message time to go, since share() stops at any text it
    // finds.
    share(sh::kSina);
    // 5200 metres read as 5.20 and the 300 set in open() as 300.0.
    EXPECT_EQ(sh::SocialShareKit::shared().sent().back().text,
              "我刚刚完成了5.20公里，消耗300.0千卡，来Zelvo和我一起运动吧！");
}

TEST_F(WatermarkShareTest, ARefusedCheckForTodaysRecordSettlesTheDay) {
    // Today's red packet has been drawn already.
    auto drawn = await("NTF_HTTP_DRAW_SHARE_REWARD", [&] {
        ZVUserInstance::sportMgr()->drawShareRewardOfMid(2, ZVDataSolver::drawShareRewardByUserID(Json(uid_), 2));
    });
    ASSERT_TRUE(drawn && drawn->success);
    open(0, 5200, 60);
    const std::string key = "last_share_reward_time_" + std::to_string(uid_);
    // The draw above did not write the key itself, so the value found after the share comes from
    // the screen's own check.
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(key));
    EXPECT_EQ(share(sh::kWechatSession), "分享成功");
    EXPECT_EQ(screen_->shareReward, 0);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen_->shareBtn.get()), "分享");
    // The day is stored as the decimal text of numberFromDate().
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(key).value_or(""),
              std::to_string(TimeConversion::numberFromDate(platform::now())));
}

TEST_F(WatermarkShareTest, AShareThatDidNotGoOutAsksNothing) {
    open(3, 30000, 86400 * 2);
    // Set before the share, as it applies to the next send. No message is recorded and the red
    // packet is not asked for.
    sh::SocialShareKit::shared().answerNextSendWith(sh::kResponseCancel);
    EXPECT_EQ(share(sh::kWechatTimeline), "分享失败");
    EXPECT_FALSE(screen_->isShareOK);
    EXPECT_EQ(served("/sport/draw_share_reward"), 0u);
    EXPECT_TRUE(sh::SocialShareKit::shared().sent().empty());
}

TEST_F(WatermarkShareTest, TodaysShareWithTheRedPacketWaitingOpensItsPopup) {
    open(4, 1000, 60);  // a walk of 1000 steps: enough for the red packet
    share(sh::kWechatSession);
    // The popup follows the success message that share() waits for, so the test keeps running the
    // loop until the reward screen is on top.
    ASSERT_TRUE(runUntilTrue([&] {
        runUntilIdle();
        driver_->settle();
        return driver_->topScreen() && driver_->topScreen()->className() == "ZVRewardViewController";
    }));
    EXPECT_EQ(screen_->shareReward, 1);
    EXPECT_EQ(std::any_cast<int>(driver_->topScreen()->value("rewardType")), 2);
}

// One step below the limit used in the test above. shareReward is still 1, so the packet is
// waiting and just the popup is withheld.
TEST_F(WatermarkShareTest, AWalkUnderAThousandStepsGetsNoPopup) {
    open(4, 999, 60);
    EXPECT_EQ(share(sh::kWechatSession), "分享成功");
    EXPECT_EQ(screen_->shareReward, 1);
    EXPECT_EQ(driver_->topScreen(), screen_.get());
}

// Only the server's word that none is waiting settles today's share red
// packet: a check whose session had expired, or that never reached the
// server, leaves it open for the other share screens.
TEST_F(WatermarkShareTest, OnlyARefusalOfTheCheckSettlesTheDay) {
    const std::string key = "last_share_reward_time_" + std::to_string(uid_);
    const std::string today = std::to_string(TimeConversion::numberFromDate(platform::now()));
    // Started and stopped at once to obtain an address at which nothing answers.
    platform::testing::ApiServer gone;
    ASSERT_TRUE(gone.start());
    const std::string goneUrl = gone.baseUrl();
    gone.stop();
    const std::string realHost = platform::Settings::shared().text("api.host");
    // Kept so that each round can put the valid session back after a case has replaced it.
    const std::string session = platform::SecureStore::shared().get(std::to_string(uid_) + "_xyy").value_or("");
    ASSERT_FALSE(session.empty());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool settled;
        std::int64_t code;  // the check's outcome
    } cases[] = {
        {"the session expired",
         [&] {
             platform::SecureStore::shared().set(std::to_string(uid_) + "_xyy", "0123456789abcdef0123456789abcdef");
         },
         false, 4004},
        {"no answer", [&] { platform::Settings::shared().set("api.host", goneUrl); }, false, 9898},
        {"none waiting today",
         [&] {
             auto drawn = await("NTF_HTTP_DRAW_SHARE_REWARD", [&] {
                 ZVUserInstance::sportMgr()->drawShareRewardOfMid(2,
                                                                  ZVDataSolver::drawShareRewardByUserID(Json(uid_), 2));
             });
             ASSERT_TRUE(drawn && drawn->success);
         },
         true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Day mark, session and host are restored before arrange() changes one of them, so a case
        // does not inherit the state of the one before. The last case needs the real host and
        // session for its own draw.
        platform::UserDefaults::standard().remove(key);
        platform::SecureStore::shared().set(std::to_string(uid_) + "_xyy", session);
        platform::Settings::shared().set("api.host", realHost);
        c.arrange();
        open(0, 5200, 60);
        const std::size_t asked = served("/sport/draw_share_reward");
        // Starts listening after arrange() and open(), so the draw made while arranging the last
        // case is not mistaken for the screen's check.
        platform::NotificationRecorder checks({"NTF_HTTP_DRAW_SHARE_REWARD"});
        // The share reports success in all three cases; how the check ends does not change that
        // message.
        EXPECT_EQ(share(sh::kWechatSession), "分享成功");
        ASSERT_FALSE(checks.named("NTF_HTTP_DRAW_SHARE_REWARD").empty());
        auto answered = checks.named("NTF_HTTP_DRAW_SHARE_REWARD").back().objectAs<MSBaseResult>();
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->httpError(), c.code);
        EXPECT_EQ(screen_->shareReward, 0);
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(key).has_value(), c.settled);
        if (c.settled) {
            EXPECT_EQ(platform::UserDefaults::standard().stringForKey(key).value_or(""), today);
            EXPECT_EQ(ui::UiTestDriver::textOf(screen_->shareBtn.get()), MSLocalizedString("common.share.title"));
        }
        // Not a strict increase: in the case without an answer the check never reaches this server
        // and the count stays the same.
        EXPECT_GE(served("/sport/draw_share_reward"), asked);
        driver_.reset();
        screen_.reset();
        runUntilIdle();
    }
}

// A red-packet draw view put on the screen draws the share red packet
// through the screen and opens on the amount the server paid.
TEST_F(WatermarkShareTest, ADrawViewOnTheScreenDrawsTheShareRedPacket) {
    // A single prize makes the draw certain. The amount is in hundredths, so 66 appears as 0.66
    // below.
    ASSERT_TRUE(appServer().setPrizes("share", Json::array({{{"title", "share"}, {"amount", 66}, {"weight", 1}}})));
    open(0, 5200, 60);
    auto view = ZVDrawRewardView::loadFromLayout(screen_->view()->bounds());
    // The view is put on the screen by the test, so the links in both directions, delegate and
    // drawRewardView, are set by hand.
    view->delegate = screen_->weakAs<ZVDrawRewardViewDelegate>();
    screen_->view()->addSubview(view);
    screen_->drawRewardView = view;
    const std::string key = "last_share_reward_time_" + std::to_string(uid_);
    ASSERT_TRUE(driver_->tap(view->drawRewardBtn));
    ASSERT_TRUE(runUntilTrue([&] { return view->rewardLabel->text().find("0.66") != std::string::npos; }));
    // The opening has two phases: after 0.3 seconds the closed face is gone, after another 0.3 the
    // open face and the shade are fully there.
    advance(0.3);
    EXPECT_EQ(view->drawRewardBackView->alpha(), 0);
    advance(0.3);
    EXPECT_NEAR(view->shadeBackView->alpha(), 0.3, 1e-9);
    EXPECT_EQ(view->openRewardBackView->alpha(), 1);
    EXPECT_EQ(view->rewardLabel->text(), MSFormatv(MSLocalizedString("drawRewardView.rewardLabel.format"), "0.66"));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(key).value_or(""),
              std::to_string(TimeConversion::numberFromDate(platform::now())));
    const Json sent = appServer().receivedFields("/sport/draw_share_reward");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["operation"], "2");

    // Drawn already: a second draw is refused and the view stays as it is.
    view->removeFromSuperview();
    // Removed so that the refused second draw can be seen not to write it.
    platform::UserDefaults::standard().remove(key);
    auto again = ZVDrawRewardView::loadFromLayout(screen_->view()->bounds());
    again->delegate = screen_->weakAs<ZVDrawRewardViewDelegate>();
    screen_->view()->addSubview(again);
    screen_->drawRewardView = again;
    const std::string closed = again->rewardLabel->text();
    ASSERT_TRUE(driver_->tap(again->drawRewardBtn));
    // The request is awaited at the server because the refusal leaves nothing to watch on the
    // screen. The second advanced afterwards is longer than the whole opening, so a wrongly
    // started one would show.
    ASSERT_TRUE(runUntilTrue([&] { return appServer().receivedFields("/sport/draw_share_reward").size() == 2; }));
    runUntilIdle();
    advance(1);
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(key));
    EXPECT_EQ(again->rewardLabel->text(), closed);
    EXPECT_EQ(again->drawRewardBackView->alpha(), 1);
    EXPECT_FALSE(driver_->topAlert());
}

// The older form-request road of the topic, which nothing on the screen
// starts: a topic answered with code "0" gives the share its link; another
// code shares without it; a failed request only ends the loading overlay.
TEST_F(WatermarkShareTest, TheOlderTopicRoadKeepsTheLinkOfAnAcceptedTopicAndShares) {
    open(0, 5200, 2 * 86400);
    // A server of its own, so the test can script the answer to the topic request.
    platform::testing::ApiServer topics;
    ASSERT_TRUE(topics.start());
    struct Case {
        const char* name;
        Json answer;
        std::string link;
    } cases[] = {
        {"accepted",
         {{"code", "0"}, {"msg", "ok"}, {"share_url", "https://h5.zelvo.cn/topic/9"}},
         "https://h5.zelvo.cn/topic/9?is_share=true"},
        {"refused",
         {{"code", "3"}, {"msg", "no"}, {"share_url", "https://h5.zelvo.cn/topic/10"}},
         platform::Settings::shared().text("share.download_url")},
    };
    // QQ zone is chosen because its link falls back to the download page, which tells a topic
    // without a link apart from one with it.
    ASSERT_TRUE(driver_->tap(driver_->findViewByAccessibilityIdentifier(sh::kQzone)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the link of the accepted topic cannot pass for that of the refused one.
        screen_->shareUrl.clear();
        topics.answer("/circle/add_dynamic_topic", platform::testing::Answer::json(c.answer));
        const std::size_t before = sh::SocialShareKit::shared().sent().size();
        // The request has to be the screen's own topicRequest; the end of this test shows that
        // another one starts no share.
        screen_->topicRequest = ZVFormDataRequest::requestWithURL(topics.baseUrl() + "/circle/add_dynamic_topic");
        screen_->topicRequest->addPostValue(Json(uid_), "user_id");
        screen_->topicRequest->delegate = screen_;
        screen_->topicRequest->startAsynchronous();
        ASSERT_TRUE(runUntilTrue([&] { return sh::SocialShareKit::shared().sent().size() > before; }));
        // The accepted link goes out with is_share=true added to what the server sent.
        EXPECT_EQ(sh::SocialShareKit::shared().sent().back().url, c.link);
    }
    // A request of another object: its answer only passes through.
    auto other = ZVFormDataRequest::requestWithURL(topics.baseUrl() + "/circle/add_dynamic_topic");
    other->delegate = screen_;
    const std::size_t before = sh::SocialShareKit::shared().sent().size();
    other->startAsynchronous();
    // Waits for the answer first, since the count would be unchanged anyway before it arrives.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(sh::SocialShareKit::shared().sent().size(), before);
}

}  // namespace
