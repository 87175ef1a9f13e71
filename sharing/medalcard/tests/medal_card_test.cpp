// The medal card against the stand-in server (which has no head picture for
// a new user): a real 640 x 1136 picture, posted once both pictures have
// ended, for the request that asked only.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/widgets/remote_image.h"
#include "rewards/medal/zv_honor_model.h"
#include "sharing/medalcard/zv_medal_share_mgr.h"

namespace {

using Mgr = ZVMedalShareMgr;

class MedalCardTest : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        ZVWireApp();
        auto user = UserModel::shareUserModel();
        user->clear();
        user->userID = appServer().addUser("跑步的小明");
        user->nick = "跑步的小明";
        user->medalNum = 12;
        recorder =
            std::make_unique<platform::NotificationRecorder>(std::vector<std::string>{Mgr::kShareImageNotification});
    }
    void TearDown() override {
        recorder.reset();
        UserModel::shareUserModel()->clear();
        platform::widgets::resetImageLoader();
        AppServerTest::TearDown();
    }
    std::vector<std::shared_ptr<ZVMedalShareImage>> cards() {
        std::vector<std::shared_ptr<ZVMedalShareImage>> out;
        for (const auto& n : recorder->named(Mgr::kShareImageNotification))
            out.push_back(n.objectAs<ZVMedalShareImage>());
        return out;
    }
    std::unique_ptr<platform::NotificationRecorder> recorder;
};

TEST_F(MedalCardTest, TheCardIsAFullResolutionPictureOfTheMedalPostedForItsSource) {
    auto medal = ZVHonorModel::initWithDic({{"key", "day_run_42000"}, {"status", 1}});
    Mgr::shareMgr().shareImageWithModel(medal, "ZVMedalViewController");
    // The medal is local; the head picture is asked of the server, which has
    // none for this user: the card waits for both of its fetches.
    EXPECT_TRUE(cards().empty());
    ASSERT_TRUE(runUntilTrue([&] { return !cards().empty(); }));
    EXPECT_TRUE(runUntilAnswered());
    ASSERT_EQ(cards().size(), 1u);
    const auto card = cards().front();
    ASSERT_TRUE(card && card->shareImage);
    EXPECT_EQ(card->source, "ZVMedalViewController");
    EXPECT_EQ(card->shareImage->pixelWidth(), 640);
    EXPECT_EQ(card->shareImage->pixelHeight(), 1136);
    EXPECT_EQ(Mgr::headUrl(), appServer().baseUrl() + "/sport/get_head?user_id=" +
                                  UserModel::shareUserModel()->userID.dump() + "&size=120");
    // The texts of the card: the nick and the count line.
    bool nick = false, count = false;
    for (const auto& v : Mgr::shareMgr().shareView->subviews())
        if (auto* l = dynamic_cast<platform::ui::Label*>(v.get())) {
            nick = nick || l->text() == "跑步的小明";
            count = count || l->text() == "*已获得12枚勋章*";
        }
    EXPECT_TRUE(nick);
    EXPECT_TRUE(count);
    // The medal stands in the middle; the QR card rests on the bottom edge,
    // centred; what the card leaves free stays transparent.
    const auto& picture = *card->shareImage;
    EXPECT_GT(picture.pixelAt(320, 600).a, 0);
    EXPECT_EQ(picture.pixelAt(320, 1135).a, 255);
    EXPECT_EQ(picture.pixelAt(10, 1135).a, 0);
    EXPECT_EQ(picture.pixelAt(10, 600).a, 0);
    ASSERT_TRUE(picture.writePng(std::filesystem::path(platform::testing::testOutputDir()) / "medal-card.png"));
}

TEST_F(MedalCardTest, ACardNoOneWaitsForAnyMoreIsNeverPosted) {
    // A medal outside the table waits for its download; a new request comes first.
    auto unknown = ZVHonorModel::initWithDic(
        {{"key", "new_kind"}, {"iconUrl", appServer().baseUrl() + "/storage/none.png"}, {"status", 1}});
    Mgr::shareMgr().shareImageWithModel(unknown, "ZVDrawMedalViewController");
    Mgr::shareMgr().shareImageWithModel(ZVHonorModel::initWithDic({{"key", "yinhua_7"}}), "ZVMedalViewController");
    ASSERT_TRUE(runUntilTrue([&] { return !cards().empty(); }));
    EXPECT_TRUE(runUntilAnswered());
    ASSERT_EQ(cards().size(), 1u);
    EXPECT_EQ(cards().front()->source, "ZVMedalViewController");

    // A medal outside the table whose picture fails both fetches is still posted, without it.
    Mgr::shareMgr().shareImageWithModel(unknown, "ZVDrawMedalViewController");
    ASSERT_TRUE(runUntilTrue([&] { return cards().size() == 2; }));
    EXPECT_EQ(cards().back()->source, "ZVDrawMedalViewController");
    EXPECT_EQ(cards().back()->shareImage->pixelAt(320, 600).a, 0);
}

TEST_F(MedalCardTest, TheQrCardIsMergedAtHalfItsSizeOnTheBottomEdge) {
    platform::gfx::Context first({320, 568}, 2, false);
    first.fillRect(platform::Rect::make(0, 0, 320, 568), platform::Color::white());
    platform::gfx::Context second({200, 100}, 1, true);
    second.fillRect(platform::Rect::make(0, 0, 200, 100), platform::Color::black());
    auto merged = Mgr::mergerImage(*first.image(), *second.image());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->pixelWidth(), 640);
    EXPECT_EQ(merged->pixelHeight(), 1136);
    // 100 x 50 points, from x 110 to 210, the last 50 points of the card.
    EXPECT_EQ(merged->pixelAt(2 * 160, 1135).r, 0);
    EXPECT_EQ(merged->pixelAt(2 * 111, 2 * 519).r, 0);
    EXPECT_EQ(merged->pixelAt(2 * 109, 1135).r, 255);
    EXPECT_EQ(merged->pixelAt(2 * 160, 2 * 517).r, 255);
}

}  // namespace
