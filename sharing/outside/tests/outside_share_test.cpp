// The outside-share screen as the record screen opens it, against the
// stand-in app server on 127.0.0.1: a mood and a note kept with the record
// (its row and the server's copy), and a share through the cloud storage,
// the watermark dynamic and the share kit.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/compose_sheet.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "sharing/outside/zv_outside_share_view_controller.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;

// Each test starts with one run that both the device database and the server know. The screen is
// handed run_ itself, not a copy, so a feeling the screen writes can be read back through
// run_->feeling without asking the screen.
class OutsideShareTest : public recordstest::RecordsServerTest {
protected:
    // The base fixture goes first, since signing up and uploading need its server. The share kit
    // is one shared object, so it is reset here, or sends and prepared answers of an earlier test
    // would be counted in this one.
    void SetUp() override {
        RecordsServerTest::SetUp();
        sh::SocialShareKit::shared().reset();
        ZVWireApp();
        // The phone has WeChat and QQ.
        platform::Application::shared().installApp("weixin");
        platform::Application::shared().installApp("mqq");
        uid_ = signUp("13800000721");
        // A run of today, stored on the device and uploaded.
        ZVRunModel run = record(uid_, -7, 0, 5230, 1620, platform::now() - 3600);
        // The share test finds these figures again in the posted text: 5230 becomes 5.23 and 318
        // becomes 318.0.
        run.caloric = 318;
        storeOnDevice(run);
        auto up = await("NTF_HTTP_REPORT_RUNNER_INFO", [&] {
            ZVUserInstance::sportMgr()->reportRunnerInfoOfMid(6, ZVDataSolver::reportRunnerInfoWithRunnerModel(run));
        });
        // Without a successful upload there is no server id, and the lookups by id below would
        // have nothing to match.
        ASSERT_TRUE(up && up->success);
        // serverFeeling finds the row by this id, while rowFeeling goes by the local id, so both
        // must be in the model before it is shared.
        run.runnerID = up->data["runner_id"].get<double>();
        run.isUp = true;
        run_ = std::make_shared<ZVRunModel>(run);
        picture_ = sharePicture();
    }
    // The driver, the screen and the navigation go before the base fixture, and the idle run lets
    // work they have queued finish while the server and the database are still up.
    void TearDown() override {
        driver_.reset();
        screen_.reset();
        nav_.reset();
        runUntilIdle();
        RecordsServerTest::TearDown();
    }

    // What the record screen composes: a map-like picture with a figure band.
    static std::shared_ptr<platform::gfx::Image> sharePicture() {
        // At scale 1 this gives 375 x 520 pixels, the size the share test compares with the JPEG
        // in the storage.
        platform::gfx::Context ctx({375, 520}, 1, true);
        ctx.fillAll(platform::Color::rgb255(200, 215, 190));
        ctx.setStrokeColor(platform::Color::rgb255(28, 192, 25));
        ctx.setLineWidth(5);
        ctx.beginPath();
        ctx.moveTo({40, 60});
        ctx.lineTo({300, 180});
        ctx.lineTo({120, 360});
        ctx.strokePath();
        ctx.fillRect(platform::Rect::make(0, 420, 375, 100), platform::Color::rgb255(21, 28, 47));
        ctx.drawText("5.23 公里   27:00   5'09\"", platform::Rect::make(20, 455, 335, 30),
                     platform::Font::boldSystemFont(20), platform::Color::white());
        return ctx.image();
    }

    // Creates the screen by class name and property names, the way callers do, so a renamed
    // property shows up here. The flag decides whether a share may end in the red packet. A second
    // call in one test replaces the driver, the screen and the navigation.
    void open(bool today = true) {
        driver_ = std::make_unique<ui::UiTestDriver>();
        auto screen =
            ui::ScreenFactory::create(ZVOutsideShareViewController::kClassName,
                                      {{"isTodayRecord", today}, {"mapImage", picture_}, {"runnerModel", run_}});
        screen_ = std::dynamic_pointer_cast<ZVOutsideShareViewController>(screen);
        // A fatal assertion leaves only this helper; the calling test goes on after it.
        ASSERT_TRUE(screen_);
        nav_ = driver_->openInNavigation(screen_);
        settle();
    }
    // Four steps of 0.5 move the clock by 2 in all, well past the 0.3 the mood panel takes to
    // fade. Running idle after each step lets work queued by one step run before the next.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            advance(0.5);
            runUntilIdle();
        }
        driver_->settle();
    }
    // Reads the column straight from the table, past the model, so it shows what was really
    // written. No row with the local id gives nullopt.
    std::optional<std::string> rowFeeling() {
        std::optional<std::string> feeling;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            auto rs =
                db->executeQuery("SELECT Feeling FROM RunnerTable WHERE LocalRunnerID = ?", {run_->localRunnerID});
            if (rs.next()) feeling = rs.stringForColumnIndex(0);
        });
        return feeling;
    }
    // An empty result stands for a missing row as well as for a feeling that is not a string. The
    // model keeps the id as a double, hence the cast before the comparison.
    std::string serverFeeling() {
        for (const auto& r : appServer().rows("records"))
            if (r["runner_id"] == static_cast<std::int64_t>(*run_->runnerID) && r["feeling"].is_string())
                return r["feeling"];
        return {};
    }
    // The key is the tile's picture name, not the name stored in the record: "cool" here ends up
    // as "sunglasses" in the feeling. The alpha checks before and after make sure that the panel
    // opened and that the tap on the tile closed it.
    void pickMood(const std::string& moodKey) {
        ASSERT_TRUE(driver_->tap(screen_->selectEmojiImageView));
        settle();
        ASSERT_EQ(screen_->emojiSelectView->alpha(), 1);
        ASSERT_TRUE(driver_->tap(driver_->findViewByAccessibilityIdentifier(moodKey)));
        settle();
        EXPECT_EQ(screen_->emojiSelectView->alpha(), 0);
    }
    // False when the window could not be rendered or the file could not be written.
    bool writeScreen(const std::string& name) {
        auto shot = platform::render::renderWindow(driver_->window(), 1);
        return shot && shot->writePng(std::filesystem::path(platform::testing::testOutputDir()) / name);
    }
    // Waits for the answer of the record change the screen sends.
    bool awaitServerFeeling(const std::string& feeling) {
        // The change is answered later than the call that sends it, so the server's row is polled
        // until it holds the expected text.
        return runUntilTrue([&] { return serverFeeling() == feeling; });
    }

    std::int64_t uid_ = 0;
    std::shared_ptr<ZVRunModel> run_;
    std::shared_ptr<platform::gfx::Image> picture_;
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ZVOutsideShareViewController> screen_;
    std::shared_ptr<ui::NavigationController> nav_;
};

// Follows one feeling through its life: a note alone, a mood with the built-in sentence, a mood
// with an online sentence, an unchanged mood, a note with colons, and at last a second screen that
// reads it all back.
TEST_F(OutsideShareTest, AMoodAndANoteAreKeptInTheRecordsRowAndOnTheServer) {
    open();
    EXPECT_EQ(ui::UiTestDriver::textOf(screen_->mTitleLabel.get()), "分享运动记录");
    EXPECT_EQ(screen_->runInfoImageView->image, picture_);
    // No mood yet, so none is stored with a note written first.
    ASSERT_TRUE(driver_->type(screen_->noteTV.get(), "雨后的江边"));
    // Typing alone stores nothing; the save comes when editing ends.
    screen_->noteTV->resignFirstResponder();
    // With no mood chosen the name between the two colons is empty, which leaves "::" ahead of the
    // note.
    EXPECT_EQ(run_->feeling.value_or(""), "::雨后的江边");
    EXPECT_EQ(rowFeeling().value_or(""), "::雨后的江边");
    EXPECT_TRUE(awaitServerFeeling("::雨后的江边"));

    // A mood: the note becomes the mood's sentence, stored in both places.
    pickMood("cool");
    // No online sentences are set yet, so the built-in sentence for the mood is used, and it
    // replaces the note typed before.
    EXPECT_EQ(screen_->noteTV->text(), "今天感觉很酷");
    EXPECT_EQ(screen_->chooseEmojiName, "sunglasses");
    EXPECT_EQ(screen_->selectEmojiImageView->alpha(), 1);
    EXPECT_EQ(rowFeeling().value_or(""), ":sunglasses:今天感觉很酷");
    EXPECT_TRUE(awaitServerFeeling(":sunglasses:今天感觉很酷"));
    ASSERT_TRUE(writeScreen("outside-share-mood.png"));

    // The online mood sentences of the sport replace it, one at random.
    platform::UserDefaults::standard().setDictionary(
        ZVOnlineConfig::kDefaultsKey,
        {{"mood",
          Json{{"data", Json::array({Json::array(), Json::array(), Json::array({{{"mood", "风很轻"}}})})}}.dump()}});
    // "easy" has index 2, and the lists above are empty at 0 and 1 with a single sentence at 2.
    // The random choice can therefore only give that one.
    pickMood("easy");
    EXPECT_EQ(screen_->noteTV->text(), "风很轻");
    EXPECT_TRUE(awaitServerFeeling(":relieved:风很轻"));
    // The same mood again gives the same feeling: nothing more is sent
    // (three changes so far: the note, "cool", "easy").
    ASSERT_TRUE(runUntilTrue([&] { return served("/sport/modify_runner_info") == 3; }));
    // The list holds one sentence, so mood and note come out as they were and the save stops at
    // its comparison.
    pickMood("easy");
    settle();
    // Waits until open requests are answered, so that a fourth change, had one been sent, would be
    // in the count.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(served("/sport/modify_runner_info"), 3u);

    // A note with colons in it comes back whole, with its mood.
    ASSERT_TRUE(driver_->type(screen_->noteTV.get(), " 配速: 5'09\""));
    screen_->noteTV->resignFirstResponder();
    // The typed text was added behind the sentence, and the stored string now holds three colons;
    // only the first two separate mood and note.
    EXPECT_EQ(rowFeeling().value_or(""), ":relieved:风很轻 配速: 5'09\"");
    EXPECT_TRUE(awaitServerFeeling(":relieved:风很轻 配速: 5'09\""));
    driver_->tapBack();
    settle();
    // A new screen on the same record has nothing from the old one but the model, so what it shows
    // must come from the stored feeling.
    auto again = ui::ScreenFactory::create(ZVOutsideShareViewController::kClassName,
                                           {{"isTodayRecord", true}, {"mapImage", picture_}, {"runnerModel", run_}});
    screen_ = std::dynamic_pointer_cast<ZVOutsideShareViewController>(again);
    nav_->pushViewController(screen_, false);
    settle();
    EXPECT_EQ(screen_->noteTV->text(), "风很轻 配速: 5'09\"");
    // "relieved" is the third stored name, index 2, the same place as the "easy" tile.
    EXPECT_EQ(screen_->chooseEmojiIndex, 2);
    EXPECT_EQ(screen_->chooseEmojiName, "relieved");
}

// Covers a mood with a note, a mood without one, a note with colons of its own, and plain text
// with no mood at all.
TEST_F(OutsideShareTest, FeelingsSplitAtTheirFirstTwoColonsOnly) {
    struct Case {
        std::string stored, mood, note;
        int index;
    };
    // In ":smile:配速: ..." the second colon is at position 6, so the mood is the five characters
    // from position 1 and the note starts at 7. The last case has a colon too, but does not start
    // with one, so all of it is the note and the index stays 0.
    const Case cases[] = {
        {":relieved:江边", "relieved", "江边", 2},
        {":laughing:", "laughing", "", 7},
        {":smile:配速: 5'09\" 心率: 150", "smile", "配速: 5'09\" 心率: 150", 5},
        {"没有心情的一句话: 好累", "", "没有心情的一句话: 好累", 0},
    };
    for (const auto& c : cases) {
        // Set before open, because the screen reads the feeling as it appears.
        run_->feeling = c.stored;
        open();
        EXPECT_EQ(screen_->noteTV->text(), c.note) << c.stored;
        EXPECT_EQ(screen_->chooseEmojiName, c.mood) << c.stored;
        EXPECT_EQ(screen_->chooseEmojiIndex, c.index) << c.stored;
        // 0.45 is the dimmed look of the mood picture while no mood is chosen.
        EXPECT_EQ(screen_->selectEmojiImageView->alpha(), c.mood.empty() ? 0.45 : 1.0) << c.stored;
    }
    // The panel shows the last record's mood marked; a tap beside it closes it.
    ASSERT_TRUE(driver_->tap(screen_->selectEmojiImageView));
    settle();
    ASSERT_TRUE(writeScreen("outside-share-moods.png"));
    // This point near the corner lies outside the centred 260 x 170 box, so the tap lands on the
    // dimmed cover.
    ASSERT_TRUE(driver_->tapAt({5, 5}));
    settle();
    EXPECT_EQ(screen_->emojiSelectView->alpha(), 0);
}

// Follows the whole chain once to success, checking what each stage left on the server and in the
// kit, then once more with a cancelled send.
TEST_F(OutsideShareTest, ShareUploadsThePictureAndPostsTheServersLinkToTheChosenTarget) {
    run_->feeling = ":smile:江边十公里";
    // Not a record of today, so the share ends in the short success message and never in the red
    // packet.
    open(false);
    ASSERT_TRUE(driver_->tap(driver_->findViewByAccessibilityIdentifier(sh::kQQ)));
    EXPECT_EQ(screen_->chooseShareIndex, 2);
    ASSERT_TRUE(driver_->tap(screen_->shareBtn));
    // The tap only schedules the share; the upload cannot begin before this delay has passed.
    advance(ZVOutsideShareViewController::kShareDelay);
    ASSERT_TRUE(runUntilTrue([&] { return !sh::SocialShareKit::shared().sent().empty(); }));
    settle();

    // The picture reached the storage as the JPEG of the share picture.
    const Json photos = appServer().rows("photos");
    // Fatal, because the lines below index the first row.
    ASSERT_EQ(photos.size(), 1u);
    auto stored =
        platform::gfx::Image::fromFile(appServer().dataDir() + "/files/" + photos[0]["file_key"].get<std::string>());
    ASSERT_TRUE(stored);
    // Only the size is compared: JPEG does not keep colours exactly.
    EXPECT_EQ(stored->pixelWidth(), picture_->pixelWidth());
    EXPECT_EQ(stored->pixelHeight(), picture_->pixelHeight());
    EXPECT_EQ(photos[0]["mime"], "image/jpeg");
    // No picture file is left behind on the device.
    for (const auto& f : std::filesystem::directory_iterator(platform::Sandbox::shared().tmpPath()))
        EXPECT_EQ(f.path().filename().string().find("zelvo_outside"), std::string::npos) << f.path();

    // The dynamic carries the feeling; its link went out with the share flag.
    const Json dynamics = appServer().rows("dynamics");
    ASSERT_EQ(dynamics.size(), 1u);
    EXPECT_EQ(dynamics[0]["content"], ":smile:江边十公里");
    EXPECT_EQ(dynamics[0]["dynamic_type"], "shuiyin");
    const auto& sent = sh::SocialShareKit::shared().sent().back();
    EXPECT_EQ(sent.target, sh::kQQ);
    EXPECT_EQ(sent.url, serverUrl("/share/dynamic?s=" + dynamics[0]["slug"].get<std::string>() + "&is_share=true"));
    EXPECT_EQ(sent.title, "Zelvo骑行");
    // The note without its mood, the word for running, 5230 / 1000 as kilometres, and the
    // calories.
    EXPECT_EQ(sent.text, "江边十公里 我刚刚跑步了5.23公里，消耗318.0千卡，来Zelvo和我一起运动吧！");
    auto thumb = platform::gfx::Image::fromFile(sent.picture);
    ASSERT_TRUE(thumb);
    // QQ gets the small thumbnail, not the 375 pixel wide share picture.
    EXPECT_EQ(thumb->pixelWidth(), 200);
    // A record of another day: done once the kit says it went out.
    EXPECT_EQ(ui::UiTestDriver::textOf(screen_->shortMsgLabel().get()), "分享成功");
    EXPECT_FALSE(screen_->loadingTimer());

    // Backing out at the target: no success, and a new upload and dynamic
    // for every tap.
    sh::SocialShareKit::shared().answerNextSendWith(sh::kResponseCancel);
    advance(2);
    ASSERT_TRUE(driver_->tap(screen_->shareBtn));
    advance(ZVOutsideShareViewController::kShareDelay);
    // The second dynamic shows that the tap went through the upload again instead of reusing the
    // first link.
    ASSERT_TRUE(runUntilTrue([&] { return appServer().rows("dynamics").size() == 2; }));
    EXPECT_TRUE(runUntilTrue([&] {
        runUntilIdle();
        return screen_->shortMsgLabel() && ui::UiTestDriver::textOf(screen_->shortMsgLabel().get()) == "分享失败";
    }));
    EXPECT_EQ(appServer().rows("photos").size(), 2u);
    // The cancelled send does not join the kit's list, so the first one is still the only entry.
    EXPECT_EQ(sh::SocialShareKit::shared().sent().size(), 1u);
}

TEST_F(OutsideShareTest, WithoutAnUploadTokenTheAlertShowsAndTheScreenStaysUsable) {
    open();
    // A user the server does not know gets no upload token.
    UserModel::shareUserModel()->userID = uid_ + 1000;
    // The user is looked up when the share starts, so the id changed after opening is the one that
    // asks for the token.
    ASSERT_TRUE(driver_->tap(screen_->shareBtn));
    advance(ZVOutsideShareViewController::kShareDelay);
    ASSERT_TRUE(runUntilTrue([&] { return driver_->topAlert() != nullptr; }));
    EXPECT_EQ(driver_->topAlert()->title, "请稍后重试");
    EXPECT_EQ(driver_->topAlert()->message, "网络不可用，请稍后再试");
    EXPECT_TRUE(appServer().rows("photos").empty());
    ASSERT_TRUE(driver_->answerAlert(0));

    // With the right user back, the same screen shares again without being reopened. No target was
    // tapped, so index 0 applies, the WeChat timeline.
    UserModel::shareUserModel()->userID = uid_;
    ASSERT_TRUE(driver_->tap(screen_->shareBtn));
    advance(ZVOutsideShareViewController::kShareDelay);
    ASSERT_TRUE(runUntilTrue([&] { return !sh::SocialShareKit::shared().sent().empty(); }));
    EXPECT_EQ(sh::SocialShareKit::shared().sent().back().target, sh::kWechatTimeline);
}

TEST_F(OutsideShareTest, OutsideChineseTheShareSheetTakesTheShareWithoutTargets) {
    // The language has to be set before open: the screen decides while building its views whether
    // to show the row of targets.
    MSLocalizable::shared().setLanguage("en");
    platform::Application::shared().installApp("twitter");
    sh::ComposeSheet::reset();
    open(false);
    EXPECT_TRUE(screen_->shareBackView->isHidden());
    EXPECT_EQ(ui::UiTestDriver::textOf(screen_->shareBtn.get()), "Share");
    ASSERT_TRUE(driver_->tap(screen_->shareBtn));
    advance(ZVOutsideShareViewController::kShareDelay);
    ASSERT_TRUE(runUntilTrue([&] {
        runUntilIdle();
        return driver_->topSheet() != nullptr;
    }));
    EXPECT_EQ(driver_->topSheet()->title, "share to");
    ASSERT_TRUE(driver_->answerSheet("Twitter"));
    auto compose = sh::ComposeSheet::top();
    ASSERT_TRUE(compose);
    // The server's link with the share flag; the title is the sheet's text.
    const Json dynamics = appServer().rows("dynamics");
    ASSERT_EQ(dynamics.size(), 1u);
    EXPECT_EQ(compose->url(),
              serverUrl("/share/dynamic?s=" + dynamics[0]["slug"].get<std::string>() + "&is_share=true"));
    // Cancelling comes back through the share manager's result, not the kit's callback, and must
    // still end in the failure text.
    compose->cancel();
    runUntilIdle();
    EXPECT_EQ(ui::UiTestDriver::textOf(screen_->shortMsgLabel().get()), MSLocalizedString("common.share.fail.text"));
    // The language is shared by the tests in this process, and the others compare Chinese texts.
    MSLocalizable::shared().setLanguage("zh-Hans");
}

// The record is of today and not a walk, so no least distance applies and the reward value in the
// server's answer decides.
TEST_F(OutsideShareTest, TodaysShareOpensTheRedPacketWhileTheServerSaysOneWaits) {
    open(true);
    ASSERT_TRUE(driver_->tap(screen_->shareBtn));
    advance(ZVOutsideShareViewController::kShareDelay);
    // The popup is presented with an animation, so the driver is settled on each round before the
    // top screen is looked at.
    ASSERT_TRUE(runUntilTrue([&] {
        runUntilIdle();
        driver_->settle();
        return driver_->topScreen() && driver_->topScreen()->className() == "ZVRewardViewController";
    }));
    auto* popup = driver_->topScreen();
    // These casts throw unless the value has exactly this type, so they pin down the types as well
    // as the property names the popup is given.
    const Json rewards = std::any_cast<Json>(popup->value("rewardsDic"));
    EXPECT_EQ(rewards["re_title"], "分享了运动记录\n获得红包一个");
    EXPECT_EQ(std::any_cast<std::string>(popup->value("shareSouce")), "运动");
    EXPECT_EQ(std::any_cast<int>(popup->value("rewardType")), 2);
}

}  // namespace
