/*
 * Checks what leaves the app when a picture is shared, through the helper's target panel and
 * through the share manager's action sheet. A test opens a share, taps a button on the topmost
 * sheet, then reads two records: the messages the kit holds in sent() and the finish notifications
 * caught by the recorder. Kit, compose sheet, language and installed apps are shared by the whole
 * process, so the fixture resets the share state around each test. The link flag test is the
 * exception: it only compares strings.
 */
#include <gtest/gtest.h>

#include <any>
#include <optional>

#include "api/kit/ms_base_result.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/image.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/compose_sheet.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/device_test.h"
#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"
#include "sharing/share/zv_share_mgr.h"
#include "sharing/share/zv_umeng_helper.h"

namespace {

namespace sh = platform::share;
using platform::Application;

class ShareEntryTest : public platform::testing::DeviceTest {
protected:
    // The hubs are wired and the kit emptied before the helper sets itself up, so the reset can't
    // wipe what the two init calls register. The recorder comes last and listens to both finish
    // notifications, the helper's and the manager's.
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireHubs();
        sh::SocialShareKit::shared().reset();
        sh::ComposeSheet::reset();
        ZVUmengHelper::sharedInstance().initUmengInfo();
        ZVUmengHelper::sharedInstance().initSocialShareInfo();
        screen = std::make_shared<platform::ui::ViewController>();
        screen->view();
        picture = platform::gfx::Image::filled({300, 200}, platform::Color::rgb255(20, 120, 220));
        finish = std::make_unique<platform::NotificationRecorder>(
            std::vector<std::string>{NTF_UM_SHARE_FINISH, NTF_MGR_SHARE_FINISH});
    }
    // Undoes what single tests change: the web callback, which captures a local of its test and
    // must not outlive it, and the language, which one test switches to English.
    void TearDown() override {
        finish.reset();
        platform::ui::ActionSheet::resetShown();
        sh::SocialShareKit::shared().reset();
        sh::ComposeSheet::reset();
        ZVUmengHelper::webShareFinished() = nullptr;
        MSLocalizable::shared().setLanguage("zh-Hans");
        DeviceTest::TearDown();
    }
    sh::SocialShareKit& kit() { return sh::SocialShareKit::shared(); }
    // With these two apps present the Chinese panel offers all six targets; without them only Sina
    // and Tencent remain.
    void installAll() {
        Application::shared().installApp("weixin");
        Application::shared().installApp("mqq");
    }
    // Chooses a target on the panel on screen; the response it posted.
    sh::ShareResponse choose(const std::string& target) {
        auto panel = platform::ui::ActionSheet::topSheet();
        EXPECT_TRUE(panel);
        if (panel) {
            // The titles are joined only for the failure message, so a missing button shows what
            // the panel did offer.
            std::string titles;
            for (int i = 0; i < panel->numberOfButtons(); ++i) titles += panel->buttonTitleAtIndex(i) + ",";
            EXPECT_TRUE(panel->tapButton(sh::SocialShareKit::displayName(target))) << titles;
        }
        EXPECT_FALSE(finish->all().empty());
        // The cast fits the helper's notification, which carries a ShareResponse by value. The
        // manager posts a shared MSBaseResult instead, and reading that here would throw
        // std::bad_any_cast.
        return std::any_cast<sh::ShareResponse>(finish->all().back().object);
    }
    std::shared_ptr<platform::ui::ViewController> screen;
    std::shared_ptr<platform::gfx::Image> picture;
    std::unique_ptr<platform::NotificationRecorder> finish;
};

TEST_F(ShareEntryTest, PictureShareWithoutLinkSendsPictureMessagesToEveryTarget) {
    installAll();
    auto& helper = ZVUmengHelper::sharedInstance();
    const std::vector<std::string> targets = {sh::kWechatSession, sh::kWechatTimeline, sh::kQQ,
                                              sh::kQzone,         sh::kSina,           sh::kTencent};
    for (const auto& target : targets) {
        helper.socialShareInfoByScreenShot(screen, picture, "ran 5.00 km", "");
        // Compares the order as well as the set, so the list above must follow the panel's order.
        EXPECT_EQ(kit().offeredTargets(), targets);
        auto r = choose(target);
        EXPECT_EQ(r.responseCode, sh::kResponseSuccess) << target;
        EXPECT_EQ(r.targetName(), target);
        const auto& sent = kit().sent().back();
        EXPECT_EQ(sent.target, target);
        EXPECT_NE(sent.text.find("ran 5.00 km"), std::string::npos) << target;
        ASSERT_FALSE(sent.picture.empty()) << target;
        auto back = platform::gfx::Image::fromFile(sent.picture);
        ASSERT_TRUE(back) << target;
        // The picture made in SetUp is 300 x 200, so a width of 300 shows it was sent without
        // being scaled down.
        EXPECT_EQ(back->pixelWidth(), 300) << target;
        if (target == sh::kWechatSession || target == sh::kWechatTimeline || target == sh::kQQ) {
            EXPECT_EQ(sent.messageKind, "image") << target;
            EXPECT_EQ(sent.url, "") << target;
        }
        // QQ zone carries a link even when the caller gives none: the empty link is replaced by
        // the download page.
        if (target == sh::kQzone) { EXPECT_EQ(sent.url, "https://www.zelvo.example/download"); }
    }
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("wx_callback_type"), "um_share");
}

TEST_F(ShareEntryTest, LinkShareSendsWebMessagesAndWeiboGetsTextThenLink) {
    installAll();
    auto& helper = ZVUmengHelper::sharedInstance();
    const std::string link = "https://m.zelvo.example/trend?is_share=true";
    struct Case {
        const char* target;
        const char* kind;
        const char* title;
        const char* text;
        const char* url;
    };
    // The table borrows link's characters through c_str(), so link must stay alive and unchanged
    // while the loop runs. Its order matters too, because the thumbnail check below picks a
    // message by position.
    const Case cases[] = {
        {sh::kWechatSession, "web", "Weekly", "my week", link.c_str()},
        {sh::kWechatTimeline, "web", "my week", "my week", link.c_str()},  // moments: the text is the title
        {sh::kQQ, "news", "Weekly", "my week", link.c_str()},
        {sh::kQzone, "image", "Weekly", "my week", link.c_str()},
        {sh::kSina, "image", "Weekly", "my weekhttps://m.zelvo.example/trend?is_share=true", ""},
        {sh::kTencent, "image", "Weekly", "my weekhttps://m.zelvo.example/trend?is_share=true", ""},
    };
    for (const auto& c : cases) {
        helper.socialShareInfoByScreenShot(screen, picture, "Weekly", "my week", link, 0);
        choose(c.target);
        const auto& s = kit().sent().back();
        EXPECT_EQ(s.messageKind, c.kind) << c.target;
        EXPECT_EQ(s.title, c.title) << c.target;
        EXPECT_EQ(s.text, c.text) << c.target;
        EXPECT_EQ(s.url, c.url) << c.target;
    }
    // The QQ zone picture is the 100 x 100 square thumbnail.
    auto thumb = platform::gfx::Image::fromFile(kit().sent()[3].picture);
    // Index 3 is the fourth case, QQ zone: SetUp emptied the kit and each case sends once. The
    // source is 300 x 200, so equal sides prove that the picture was reshaped and not passed
    // through.
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size().width, thumb->size().height);
}

TEST_F(ShareEntryTest, TypeOneSendsPicturesEvenWithALinkButQzoneGetsTheLink) {
    installAll();
    // The final 1 is the type. With 0 the same WeChat target gets a "web" message, as the test
    // above shows; here it gets an "image" despite the link. The empty title is filled with the
    // default one checked below.
    ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(screen, picture, "", "", "https://a.example/r", 1);
    choose(sh::kWechatSession);
    EXPECT_EQ(kit().sent().back().messageKind, "image");
    EXPECT_EQ(kit().sent().back().title, "Zelvo骑行");
    // Reads what was prepared for QQ zone although WeChat was tapped: the data of a target is set
    // when the panel opens, not when it is chosen.
    EXPECT_EQ(kit().data(sh::kQzone).url, "https://a.example/r");
}

TEST_F(ShareEntryTest, MissingAppsAreHiddenInChineseAndNotCheckedInOtherLanguages) {
    // installAll() is left out on purpose, so the WeChat and QQ targets have no app behind them.
    ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(screen, picture, "t", "");
    EXPECT_EQ(kit().offeredTargets(), (std::vector<std::string>{sh::kSina, sh::kTencent}));
    choose(sh::kSina);
    MSLocalizable::shared().setLanguage("en");
    ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(screen, picture, "t", "");
    EXPECT_EQ(kit().offeredTargets(), (std::vector<std::string>{sh::kFacebook, sh::kTwitter, sh::kInstagram}));
}

TEST_F(ShareEntryTest, CancelledAndFailedSharesArePostedAsSuch) {
    auto& helper = ZVUmengHelper::sharedInstance();
    int webFinished = 0;
    // Counts calls, to show that the callback runs after a successful share only.
    ZVUmengHelper::webShareFinished() = [&](platform::ui::ViewController&) { ++webFinished; };
    screen->setClassName("ZVWebViewController");

    helper.socialShareInfoByScreenShot(screen, picture, "t", "");
    // Tapped directly, since choose() finds buttons by a target's display name and cancel isn't a
    // target.
    ASSERT_TRUE(platform::ui::ActionSheet::topSheet()->tapButton("取消"));
    EXPECT_EQ(std::any_cast<sh::ShareResponse>(finish->all().back().object).responseCode, sh::kResponseCancel);

    helper.socialShareInfoByScreenShot(screen, picture, "t", "");
    // The answer holds for one send: the third share below succeeds without setting it back.
    kit().answerNextSendWith(sh::kResponseFailed);
    EXPECT_EQ(choose(sh::kSina).responseCode, sh::kResponseFailed);
    EXPECT_EQ(webFinished, 0);

    helper.socialShareInfoByScreenShot(screen, picture, "t", "");
    EXPECT_EQ(choose(sh::kSina).responseCode, sh::kResponseSuccess);
    EXPECT_EQ(webFinished, 1);
    // Three shares give three notifications, one each for cancel, failure and success, while
    // sent() keeps just the successful one.
    EXPECT_EQ(finish->all().size(), 3u);
    EXPECT_EQ(kit().sent().size(), 1u);
}

TEST_F(ShareEntryTest, ShareLinkGetsTheFlagAfterQuestionMarkOrAmpersand) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The flag must stand in the query, so it goes before a fragment: "trend#week" becomes
    // "trend?is_share=true#week". A link that already ends in "?" gets no "&".
    const Case cases[] = {
        {"https://m.zelvo.example/trend", "https://m.zelvo.example/trend?is_share=true"},
        {"https://m.zelvo.example/trend?uid=3", "https://m.zelvo.example/trend?uid=3&is_share=true"},
        {"https://m.zelvo.example/trend?", "https://m.zelvo.example/trend?is_share=true"},
        {"https://m.zelvo.example/trend#week", "https://m.zelvo.example/trend?is_share=true#week"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVUmengHelper::linkWithShareFlag(c.in), c.out) << c.in;
}

TEST_F(ShareEntryTest, ShareManagerAnnouncesComposeSheetOutcomesOnlyWithARequestNumber) {
    Application::shared().installApp("fb");
    Application::shared().installApp("twitter");
    auto mgr = ZVUserInstance::shareMgr();
    ASSERT_TRUE(mgr);
    struct Case {
        long mid;
        int button;
        bool send;
        int posts;
        bool success;
    };
    // Button 0 is Facebook and 1 is Twitter. A request number of -1 means that nobody waits for an
    // answer, so neither sending nor cancelling posts anything.
    const Case cases[] = {
        {101, 0, true, 1, true}, {101, 1, false, 1, false}, {-1, 0, true, 0, false}, {-1, 1, false, 0, false}};
    for (const auto& c : cases) {
        // Clearing per case makes the count below the posts of this case alone.
        finish->clear();
        mgr->socialShareInfoByScreenShot(screen, picture, "the title", "the text", "https://a.example/x", 0, c.mid);
        auto sheet = platform::ui::ActionSheet::topSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title, "share to");
        sheet->tapButton(c.button);
        auto compose = sh::ComposeSheet::top();
        ASSERT_TRUE(compose);
        // The compose sheet starts with the title; "the text" is used only on the Instagram route.
        EXPECT_EQ(compose->initialText(), "the title");
        EXPECT_EQ(compose->url(), "https://a.example/x");
        c.send ? compose->send() : compose->cancel();
        ASSERT_EQ(finish->all().size(), size_t(c.posts)) << c.mid;
        if (c.posts) {
            auto r = std::any_cast<std::shared_ptr<MSBaseResult>>(finish->all().back().object);
            EXPECT_EQ(r->success, c.success);
            // Only the cases with number 101 post, so the constant is enough here.
            EXPECT_EQ(r->mid, 101);
            if (!c.success) { EXPECT_EQ(r->httpError(), ZVShareMgr::kShareCancelledError); }
        }
    }
    // "More" posts the text to Instagram; the cancel button does nothing.
    Application::shared().installApp("instagram");
    mgr->socialShareInfoByScreenShot(screen, picture, "the title", "the text", "", 0, 101);
    platform::ui::ActionSheet::topSheet()->tapButton("More");
    ASSERT_FALSE(kit().sent().empty());
    EXPECT_EQ(kit().sent().back().target, sh::kInstagram);
    EXPECT_EQ(kit().sent().back().text, "the text");
    mgr->socialShareInfoByScreenShot(screen, picture, "the title", "the text", "", 0, 101);
    // The Instagram share above is already in sent(), so the cancel is judged by an unchanged
    // count and not by an empty list.
    const size_t before = kit().sent().size();
    platform::ui::ActionSheet::topSheet()->tapButton(MSLocalizedString("common.cancel"));
    EXPECT_EQ(kit().sent().size(), before);
    EXPECT_FALSE(sh::ComposeSheet::top());
}

}  // namespace
