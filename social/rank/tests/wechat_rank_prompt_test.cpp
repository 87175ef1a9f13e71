// The WeChat rank prompt on the home tab, as the user meets it in the root
// tab bar: shown while WeChat is on the phone and the user has neither
// opened the rank nor closed the prompt, its open control going to WeChat's
// sport rank, its close control putting it away for good.
#include "foundation/lang/ms_localizable.h"
#include "platform/analytics/analytics.h"
#include "platform/runtime/application.h"
#include "platform/signin/wechat_kit.h"
#include "records/health/zv_wechat_helper.h"
#include "records/home/zv_footprint_view_controller.h"
#include "social/circle/tests/social_test_support.h"
#include "social/rank/zv_wechat_rank_view.h"

namespace {

namespace ui = platform::ui;

class WechatRankPromptTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        platform::Application::shared().installApp("weixin");
        platform::analytics::Analytics::shared().clearEvents();
        platform::signin::WechatKit::shared().reset();
    }
    void TearDown() override {
        home_.reset();
        platform::signin::WechatKit::shared().reset();
        MSLocalizable::shared().setLanguage("zh-Hans");
        SocialTest::TearDown();
    }

    // The root tab bar in the window, its home tab in front.
    std::shared_ptr<ZVFootprintViewController> showHome() {
        openRoot();
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root_->selectedViewController());
        home_ = nav ? std::dynamic_pointer_cast<ZVFootprintViewController>(nav->viewControllers().front()) : nullptr;
        EXPECT_TRUE(home_);
        return home_;
    }
    std::shared_ptr<ZVWechatRankView> prompt() const {
        return home_ ? std::dynamic_pointer_cast<ZVWechatRankView>(home_->wechatRankView) : nullptr;
    }
    bool promptShows() const {
        auto p = prompt();
        return p && ui::UiTestDriver::isVisible(p->openBtn.get());
    }
    // Another tab, then the home tab again.
    void comeBackHome() {
        ASSERT_TRUE(driver_->tap(root_->item(3)));
        settle();
        ASSERT_TRUE(driver_->tap(root_->item(0)));
        settle();
    }
    std::size_t wechatRankEvents() const {
        return platform::analytics::Analytics::shared().eventsNamed(ZVWechatRankView::kEventName).size();
    }

    std::shared_ptr<ZVFootprintViewController> home_;
};

TEST_F(WechatRankPromptTest, TheHomeTabShowsThePromptUntilTheUserClosesIt) {
    const std::int64_t uid = signUpAndIn("13800006201");
    auto home = showHome();
    ASSERT_TRUE(home);
    ASSERT_TRUE(promptShows());
    auto p = prompt();
    // Over the whole tab, its card in the middle, the texts the user reads.
    EXPECT_EQ(p->superview(), home->view().get());
    EXPECT_EQ(home->view()->subviews().back(), home->wechatRankView);
    EXPECT_EQ(p->frame(), home->view()->bounds());
    EXPECT_EQ(p->imageBackView->center(),
              (platform::Point{home->view()->bounds().size.width / 2, home->view()->bounds().size.height / 2}));
    for (const char* text : {"微信运动排行榜", "去微信看排名"})
        EXPECT_TRUE(ui::UiTestDriver::isVisible(driver_->findViewByText(text))) << text;
    screenshot("wechat-rank-prompt");

    ASSERT_TRUE(driver_->tap(p->closeBtn));
    settle();
    EXPECT_FALSE(promptShows());
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(ZVFootprintViewController::kWechatRankClosedKeyPrefix +
                                                              std::to_string(uid)));
    // Closing opens nothing and counts no opening.
    EXPECT_FALSE(platform::signin::WechatKit::shared().lastBizProfileRequest());
    EXPECT_EQ(wechatRankEvents(), 0u);
    screenshot("wechat-rank-closed");

    // Neither the next showing of the tab nor a new tab bar brings it back.
    comeBackHome();
    EXPECT_FALSE(promptShows());
    showHome();
    EXPECT_FALSE(promptShows());
}

TEST_F(WechatRankPromptTest, OpenGoesToWechatsSportRankOnce) {
    const std::int64_t uid = signUpAndIn("13800006202");
    auto home = showHome();
    ASSERT_TRUE(home);
    ASSERT_TRUE(promptShows());

    ASSERT_TRUE(driver_->tap(prompt()->openBtn));
    settle();
    EXPECT_FALSE(promptShows());
    auto events = platform::analytics::Analytics::shared().eventsNamed(ZVWechatRankView::kEventName);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].attributes, (Json{{"open", "onclick"}}));
    // WeChat is asked for the official account's profile, for this user.
    auto& kit = platform::signin::WechatKit::shared();
    ASSERT_TRUE(kit.lastBizProfileRequest());
    EXPECT_EQ(kit.lastBizProfileRequest()->username,
              platform::Settings::shared().text(ZVWechatHelper::kAccountSetting));
    EXPECT_EQ(kit.appId(), platform::Settings::shared().text("wechat.app_id"));
    EXPECT_EQ(ZVWechatHelper::shareHelper().delegate(), home);
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(ZVWechatHelper::shownKeyForUser(std::to_string(uid))));

    comeBackHome();
    EXPECT_FALSE(promptShows());
    EXPECT_EQ(wechatRankEvents(), 1u);
}

TEST_F(WechatRankPromptTest, NoPromptWithoutWechatInEnglishOrOnceTheRankWasOpened) {
    const std::int64_t uid = signUpAndIn("13800006203");
    auto& app = platform::Application::shared();
    auto& defaults = platform::UserDefaults::standard();
    const std::string opened = ZVWechatHelper::shownKeyForUser(std::to_string(uid));
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"WeChat not on the phone", [&] { app.uninstallApp("weixin"); }},
        {"English", [&] { MSLocalizable::shared().setLanguage("en"); }},
        {"the rank opened from the Me tab", [&] { defaults.setBool(opened, true); }},
    };
    for (const auto& [name, condition] : cases) {
        condition();
        showHome();
        EXPECT_FALSE(promptShows()) << name;
        // Everything as before: the prompt comes.
        app.installApp("weixin");
        MSLocalizable::shared().setLanguage("zh-Hans");
        defaults.remove(opened);
        showHome();
        EXPECT_TRUE(promptShows()) << name;
    }
}

TEST_F(WechatRankPromptTest, APromptWithoutDelegateOnlyCountsTheOpening) {
    auto view = ZVWechatRankView::loadFromNib();
    auto p = std::dynamic_pointer_cast<ZVWechatRankView>(view);
    ASSERT_TRUE(p);
    auto host = std::make_shared<ui::ViewController>();
    driver_->open(host);
    p->setFrame(host->view()->bounds());
    host->view()->addSubview(p);
    settle();

    ASSERT_TRUE(driver_->tap(p->openBtn));
    ASSERT_TRUE(driver_->tap(p->closeBtn));
    settle();
    EXPECT_EQ(wechatRankEvents(), 1u);
    EXPECT_FALSE(platform::signin::WechatKit::shared().lastBizProfileRequest());
    EXPECT_TRUE(ui::UiTestDriver::isVisible(p->openBtn.get()));
}

}  // namespace
