/*
 * Drives the shared SocialShareKit through its icon panel, direct posts and returned URLs, and
 * ComposeSheet through its own buttons, on a simulated device where apps are "installed" by name.
 * The fixture registers WeChat, QQ and Sina ids, and the share tests catch the kit's answer in an
 * optional that the callback fills. That answer is then checked against kit().sent(), the list of
 * shares that really went out, and in places against the files written for them. Because the kit
 * is one object for the whole process, the fixture resets it on both sides of a test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/graphics/image.h"
#include "platform/runtime/application.h"
#include "platform/socialshare/compose_sheet.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/device_test.h"
#include "platform/testing/small_disk.h"
#include "platform/ui/alert.h"
#include "platform/ui/view.h"

namespace {

namespace sh = platform::share;

class SocialShareKitTest : public platform::testing::DeviceTest {
protected:
    // The reset has to come before the three registrations, since it drops registrations too; the
    // last test in the file relies on that. The ids given here are the ones the URL schemes in
    // that test are built from.
    void SetUp() override {
        DeviceTest::SetUp();
        sh::SocialShareKit::shared().reset();
        sh::ComposeSheet::reset();
        kit().setWXAppId("wx0123456789abcdef", "secret", "https://example.invalid/app");
        kit().setQQWithAppId("1234567890", "key", "");
        kit().openNewSinaSSO("1234567890", "secret", "");
        view = std::make_shared<platform::ui::View>();
    }
    // Shown sheets are held statically, like the kit, so a panel left open by one test would
    // otherwise still be topSheet() in the next.
    void TearDown() override {
        platform::ui::ActionSheet::resetShown();
        sh::SocialShareKit::shared().reset();
        DeviceTest::TearDown();
    }
    sh::SocialShareKit& kit() { return sh::SocialShareKit::shared(); }
    std::shared_ptr<platform::ui::View> view;
};

TEST_F(SocialShareKitTest, PanelOffersTheTargetsNotHiddenAndSendsTheChosenOne) {
    // Hiding is set before the panel is presented. Five targets are asked for below and two of
    // them are hidden, so three are offered, in the order of the request.
    kit().hiddenPlatforms({sh::kQQ, sh::kQzone});
    kit().wxMessageType = sh::WechatMessage::Image;
    // The title belongs to one target's data, while the text comes from the panel call. The
    // successful send below must combine the two.
    kit().data(sh::kWechatTimeline).title = "moments title";
    auto picture = platform::gfx::Image::filled({40, 30}, platform::Color::rgb255(200, 30, 30));
    std::optional<sh::ShareResponse> got;
    kit().presentSnsIconSheetView(view.get(), "key", "the text", picture,
                                  {sh::kWechatSession, sh::kWechatTimeline, sh::kQQ, sh::kQzone, sh::kSina},
                                  [&](const sh::ShareResponse& r) { got = r; });
    EXPECT_EQ(kit().offeredTargets(), (std::vector<std::string>{sh::kWechatSession, sh::kWechatTimeline, sh::kSina}));
    auto panel = platform::ui::ActionSheet::topSheet();
    ASSERT_TRUE(panel);
    // WeChat is not on this device: the send fails and says so.
    ASSERT_TRUE(panel->tapButton("微信朋友圈"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->responseCode, sh::kResponseNotInstalled);
    EXPECT_EQ(got->targetName(), sh::kWechatTimeline);
    // A refused send leaves no record, which is why the later size check expects 1 and not 2.
    EXPECT_TRUE(kit().sent().empty());

    platform::Application::shared().installApp("weixin");
    // Emptied so that the answer to the first tap cannot satisfy the ASSERT_TRUE(got) after the
    // second one.
    got.reset();
    kit().presentSnsIconSheetView(view.get(), "key", "the text", picture, {sh::kWechatTimeline, sh::kSina},
                                  [&](const sh::ShareResponse& r) { got = r; });
    ASSERT_TRUE(platform::ui::ActionSheet::topSheet()->tapButton("微信朋友圈"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->responseCode, sh::kResponseSuccess);
    ASSERT_EQ(kit().sent().size(), 1u);
    const auto& s = kit().sent()[0];
    EXPECT_EQ(s.title, "moments title");
    EXPECT_EQ(s.text, "the text");
    // This follows from wxMessageType, set to Image at the top of the test.
    EXPECT_EQ(s.messageKind, "image");
    // Reading the file back proves that a decodable picture was written: the source was 40 by 30,
    // so the width must still be 40.
    auto back = platform::gfx::Image::fromFile(s.picture);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 40);
    nlohmann::json note;
    // The note lies beside the picture and is named by a running number and the target. It carries
    // 001 although this was the second attempt.
    std::ifstream(s.picture.parent_path() / "001-wxtimeline.json") >> note;
    EXPECT_EQ(note["text"], "the text");
}

TEST_F(SocialShareKitTest, CancelAndRefusalAreNotSuccess) {
    std::optional<sh::ShareResponse> got;
    // Neither text nor picture is given, so this also shows that the panel opens and can be
    // cancelled with an empty share.
    kit().presentSnsIconSheetView(view.get(), "key", "", nullptr, {sh::kSina},
                                  [&](const sh::ShareResponse& r) { got = r; });
    ASSERT_TRUE(platform::ui::ActionSheet::topSheet()->tapButton("取消"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->responseCode, sh::kResponseCancel);

    // The prepared answer holds for one send: the first post below fails with it, and the next one
    // succeeds with no further setup.
    kit().answerNextSendWith(sh::kResponseFailed);
    kit().postSNSWithTypes({sh::kSina}, "x", nullptr, "", [&](const sh::ShareResponse& r) { got = r; });
    // got is not reset in this test, yet a callback that never ran would be noticed: the value
    // left over is Cancel here and Failed at the next check, and neither equals the code expected.
    EXPECT_EQ(got->responseCode, sh::kResponseFailed);
    kit().postSNSWithTypes({sh::kSina}, "x", nullptr, "https://a.invalid/p",
                           [&](const sh::ShareResponse& r) { got = r; });
    EXPECT_EQ(got->responseCode, sh::kResponseSuccess);
    // Of three attempts, the cancelled and the failed one leave nothing, so entry 0 is the post
    // with the link.
    ASSERT_EQ(kit().sent().size(), 1u);
    EXPECT_EQ(kit().sent()[0].url, "https://a.invalid/p");
}

TEST_F(SocialShareKitTest, AShareThatCannotBeWrittenOnAFullDiskIsAFailure) {
    platform::testing::SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << disk.error();
    // The outbox is moved to the small disk before the disk is filled. The directory walk further
    // down throws if this folder does not exist.
    kit().setOutboxPath(disk.path() / "outbox");
    // With the app present, a WeChat send gets past the "not installed" answer, so the failures
    // below come from the writing.
    platform::Application::shared().installApp("weixin");
    auto picture = platform::gfx::Image::filled({320, 240}, platform::Color::rgb255(30, 140, 220));
    std::optional<sh::ShareResponse> got;
    ASSERT_TRUE(disk.fill());
    // A picture, a text alone, a picture through the panel, a compose sheet.
    kit().postSNSWithTypes({sh::kSina}, "a ride", picture, "", [&](const sh::ShareResponse& r) { got = r; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->responseCode, sh::kResponseFailed);
    got.reset();
    kit().postSNSWithTypes({sh::kWechatSession}, "a ride", nullptr, "", [&](const sh::ShareResponse& r) { got = r; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->responseCode, sh::kResponseFailed);
    got.reset();
    kit().presentSnsIconSheetView(view.get(), "key", "a ride", picture, {sh::kWechatTimeline},
                                  [&](const sh::ShareResponse& r) { got = r; });
    ASSERT_TRUE(platform::ui::ActionSheet::topSheet());
    // The button is found through displayName, so the tap follows the kit's own label for the
    // target.
    ASSERT_TRUE(platform::ui::ActionSheet::topSheet()->tapButton(sh::SocialShareKit::displayName(sh::kWechatTimeline)));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->responseCode, sh::kResponseFailed);
    platform::Application::shared().installApp("twitter");
    auto sheet = sh::ComposeSheet::composeViewControllerForServiceType(sh::kServiceTwitter);
    ASSERT_TRUE(sheet);
    std::optional<sh::ComposeSheet::Result> composed;
    sheet->completionHandler = [&](sh::ComposeSheet::Result r) { composed = r; };
    sheet->setInitialText("a ride");
    sheet->present();
    sheet->send();
    // An empty optional equals no result, so this also fails if the completion handler was never
    // called.
    EXPECT_EQ(composed, sh::ComposeSheet::Result::Cancelled);
    // Covers the four attempts together: two posts, one panel share and one compose sheet.
    EXPECT_TRUE(kit().sent().empty());
    // Nothing half written is left behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(disk.path() / "outbox"))
        EXPECT_TRUE(entry.is_directory()) << entry.path();

    // With room again the same share goes.
    disk.makeRoom();
    // got still holds Failed from the panel attempt, so Success can only come from this call.
    kit().postSNSWithTypes({sh::kSina}, "a ride", picture, "", [&](const sh::ShareResponse& r) { got = r; });
    EXPECT_EQ(got->responseCode, sh::kResponseSuccess);
    ASSERT_EQ(kit().sent().size(), 1u);
    EXPECT_TRUE(platform::gfx::Image::fromFile(kit().sent()[0].picture));
}

TEST_F(SocialShareKitTest, ComposeSheetOnlyWithTheServiceAppAndAnswersDoneOrCancelled) {
    // Without the service's app no sheet is made, and callers must test the returned pointer
    // before using it.
    EXPECT_FALSE(sh::ComposeSheet::composeViewControllerForServiceType(sh::kServiceTwitter));
    platform::Application::shared().installApp("twitter");
    auto sheet = sh::ComposeSheet::composeViewControllerForServiceType(sh::kServiceTwitter);
    ASSERT_TRUE(sheet);
    // A vector rather than an optional, so that a handler called twice for one ending, or in the
    // wrong order, would show.
    std::vector<sh::ComposeSheet::Result> results;
    sheet->completionHandler = [&](sh::ComposeSheet::Result r) { results.push_back(r); };
    sheet->setInitialText("title");
    sheet->present();
    EXPECT_EQ(sh::ComposeSheet::top(), sheet);
    sheet->cancel();
    // The same sheet is shown again after a cancel. Its completion handler is still in place and
    // receives the second result.
    sheet->present();
    sheet->send();
    EXPECT_EQ(results, (std::vector<sh::ComposeSheet::Result>{sh::ComposeSheet::Result::Cancelled,
                                                              sh::ComposeSheet::Result::Done}));
    EXPECT_FALSE(sh::ComposeSheet::top());
}

}  // namespace

// The apps come back with their own schemes; 1234567890 is 0x499602D2.
TEST_F(SocialShareKitTest, OnlyTheRegisteredTargetsReturnsAreTheKits) {
    // The refused entries include near misses: the WeChat id with its last letter changed, the QQ
    // number one digit short, and the hexadecimal form one too high. QQ and Sina share the number
    // 1234567890 here, so the prefix before it tells their returns apart.
    const std::pair<const char*, bool> cases[] = {
        {"wx0123456789abcdef://platformId=wechat", true},
        {"tencent1234567890://response_from_qq?source=qq", true},
        {"QQ499602D2://response_from_qq?error=0", true},
        {"wb1234567890://response?id=1", true},
        {"wx0123456789abcdeg://platformId=wechat", false},
        {"tencent123456789://x", false},
        {"QQ499602D3://x", false},
        {"zelvoRid://?a=b", false},
        {"no scheme at all", false},
        {":", false},
    };
    for (const auto& [url, handled] : cases) EXPECT_EQ(kit().handleOpenURL(url), handled) << url;
    // Accepted URLs are kept whole and in order of arrival; the six refused ones leave no trace.
    EXPECT_EQ(kit().returns(),
              (std::vector<std::string>{"wx0123456789abcdef://platformId=wechat",
                                        "tencent1234567890://response_from_qq?source=qq",
                                        "QQ499602D2://response_from_qq?error=0", "wb1234567890://response?id=1"}));
    // Without a registration nothing comes back to the kit.
    kit().reset();
    // This is the first URL of the table, accepted a moment ago, so the lost registration alone
    // makes the difference.
    EXPECT_FALSE(kit().handleOpenURL("wx0123456789abcdef://platformId=wechat"));
}
