// The circle tab as the user reaches it: the third item of the root tab bar,
// its page served by the stand-in app server, its reloads, the chat nudge,
// the pending jump home, the create-circle page and a memory warning.
#include "social/circle/tests/social_test_support.h"

#include "foundation/user/user_model.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/view_controller.h"
#include "social/circle/zv_circle_vc.h"
#include "social/circle/zv_discover_view_controller.h"

namespace {

namespace ui = platform::ui;

class CircleTabTest : public SocialTest {
protected:
    platform::webview::WebView& pageOf(ZVCircleVC& circle) { return *circle.webVC->myWebView; }
};

TEST_F(CircleTabTest, TheFirstShowLoadsTheUsersCirclePageOnceUnderTheTabsBar) {
    const std::int64_t uid = signUpAndIn("13800005901");
    const std::int64_t friendId = appServer().addUser("Lin");
    ASSERT_TRUE(appServer().addFollow(uid, friendId));
    ASSERT_GT(appServer().addPost(friendId, "Morning loop"), 0);
    platform::NotificationRecorder nudges({ZVCircleVC::kLoginHxNotification});

    openRoot();
    // The bar's second and third tabs are the social screens themselves.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVDiscoverViewController>(root_->discoverVC));
    auto circle = tapTab<ZVCircleVC>(2);
    ASSERT_TRUE(circle);
    ASSERT_TRUE(settleWeb(pageOf(*circle)));

    EXPECT_EQ(fetched("/h5/main"), 1u);
    EXPECT_EQ(nudges.count(ZVCircleVC::kLoginHxNotification), 1u);
    const std::string main = pagesUrl("main?nearby_test=yes&rank=yes&is_coach=true&user_id=" + std::to_string(uid));
    EXPECT_EQ(circle->webVC->url, main);
    EXPECT_EQ(pageOf(*circle).request().url.rfind(main + "&v=", 0), 0u) << pageOf(*circle).request().url;
    auto page = pageOf(*circle).page();
    EXPECT_EQ(page->title, "Circles");
    EXPECT_NE(page->text.find("circle: 1 following, 0 fans."), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("Morning loop by Lin"), std::string::npos) << page->text;
    // The page sits between the tab's bar (in front) and the app's tab bar.
    EXPECT_EQ(pageOf(*circle).frame(), platform::Rect::make(0, 64, 320, 568 - 114));
    EXPECT_EQ(circle->view()->subviews().back(), circle->navigationView);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(driver_->findViewByText("圈子")));
    EXPECT_TRUE(ui::UiTestDriver::isVisible(circle->createTeamBtn.get()));
    screenshot("circle-tab");

    // Shown again: the page stays as it is; the chat nudge comes again while chat is off.
    ASSERT_TRUE(driver_->tap(root_->item(1)));
    settle();
    ASSERT_TRUE(driver_->tap(root_->item(2)));
    settle();
    EXPECT_EQ(fetched("/h5/main"), 1u);
    EXPECT_EQ(nudges.count(ZVCircleVC::kLoginHxNotification), 2u);
}

// On a busy device the web screen's first page can be in before the tab's
// first appearance step ends: that page is the first show's load.
TEST_F(CircleTabTest, AFirstPageInBeforeTheFirstAppearanceEndsIsNotLoadedAgain) {
    signUpAndIn("13800005904");
    openRoot();
    // The nudge goes out within the first appearance step, after the web
    // screen has started its load; the answer is let in there.
    bool answered = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    struct Unobserve {
        platform::NotificationCenter& center;
        const void* owner;
        ~Unobserve() { center.removeObserver(owner); }
    } unobserve{center, this};
    center.addObserver(this, ZVCircleVC::kLoginHxNotification, [&](const platform::Notification&) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root_->selectedViewController());
        auto circle = nav ? std::dynamic_pointer_cast<ZVCircleVC>(nav->viewControllers().front()) : nullptr;
        if (answered || !circle || !circle->webVC || !circle->webVC->myWebView) return;
        auto& web = pageOf(*circle);
        answered = web.isLoading() && runUntilTrue([&] { return web.page() && !web.isLoading(); });
    });
    auto circle = tapTab<ZVCircleVC>(2);
    ASSERT_TRUE(circle);
    ASSERT_TRUE(settleWeb(pageOf(*circle)));
    ASSERT_TRUE(answered);
    EXPECT_EQ(fetched("/h5/main"), 1u);
    EXPECT_FALSE(pageOf(*circle).isLoading());
}

TEST_F(CircleTabTest, PagesAskForTheCircleAtOnceOrAtTheNextShow) {
    signUpAndIn("13800005902");
    openRoot();
    auto circle = tapTab<ZVCircleVC>(2);
    ASSERT_TRUE(settleWeb(pageOf(*circle)));
    auto discover = tapTab<ZVDiscoverViewController>(1);
    auto& discoverPage = *discover->webVC->myWebView;
    ASSERT_TRUE(settleWeb(discoverPage));
    ASSERT_EQ(fetched("/h5/main"), 1u);

    // A link of the discover page opens a page of its own; that page links
    // to the circle: the stack goes back, the circle tab shows, reloaded.
    // (The bridge takes both links itself: the pages do not navigate.)
    EXPECT_FALSE(discoverPage.page()->clickLink(pagesUrl("notice?from=discover")));
    settle();
    auto* pushed = dynamic_cast<ZVWebViewController*>(topScreen());
    ASSERT_TRUE(pushed && pushed != discover->webVC.get());
    ASSERT_TRUE(settleWeb(*pushed->myWebView));
    EXPECT_FALSE(pushed->myWebView->page()->clickLink(pagesUrl("main?from=notice")));
    settle();
    EXPECT_EQ(root_->selectedIndex(), 2);
    EXPECT_EQ(discover->navigationController()->viewControllers().size(), 1u);
    ASSERT_TRUE(runUntilTrue([&] { return fetched("/h5/main") == 2; }));
    ASSERT_TRUE(settleWeb(pageOf(*circle)));

    // "need_refresh" from a page: nothing now, one reload at the next show.
    ASSERT_TRUE(driver_->tap(root_->item(1)));
    settle();
    discoverPage.page()->openAddress(pagesUrl("local_call?local_action=need_refresh"));
    settle();
    EXPECT_EQ(fetched("/h5/main"), 2u);
    ASSERT_TRUE(driver_->tap(root_->item(2)));
    ASSERT_TRUE(settleWeb(pageOf(*circle)));
    EXPECT_EQ(fetched("/h5/main"), 3u);
    ASSERT_TRUE(driver_->tap(root_->item(1)));
    settle();
    ASSERT_TRUE(driver_->tap(root_->item(2)));
    ASSERT_TRUE(settleWeb(pageOf(*circle)));
    EXPECT_EQ(fetched("/h5/main"), 3u);
}

TEST_F(CircleTabTest, AnotherUserAndAMemoryWarningWhileHidden) {
    const std::int64_t first = signUpAndIn("13800005903");
    openRoot();
    auto circle = tapTab<ZVCircleVC>(2);
    ASSERT_TRUE(settleWeb(pageOf(*circle)));
    ASSERT_TRUE(driver_->tap(root_->item(1)));
    settle();

    // Signed in as someone else while the tab is hidden.
    const std::int64_t second = appServer().addUser("second");
    ZVAppInstance::setLoginState(second);
    UserModel::shareUserModel()->userID = second;
    ui::ViewController::simulateMemoryWarning();
    EXPECT_TRUE(circle->webVC->isViewDidUnload);
    EXPECT_FALSE(circle->webVC->isViewLoaded());
    EXPECT_TRUE(circle->isViewLoaded());

    ASSERT_TRUE(driver_->tap(root_->item(2)));
    settle();
    const std::string main = pagesUrl("main?nearby_test=yes&rank=yes&is_coach=true&user_id=" + std::to_string(second));
    EXPECT_EQ(circle->webVC->url, main);
    EXPECT_EQ(circle->webVC->originalUrl, main);
    EXPECT_NE(main.find(std::to_string(second)), std::string::npos);
    EXPECT_EQ(main.find("user_id=" + std::to_string(first)), std::string::npos);
    // The web view is back under the bar, 114 points shorter than the screen, with its page.
    ASSERT_TRUE(circle->webVC->isViewLoaded());
    EXPECT_FALSE(circle->webVC->isViewDidUnload);
    EXPECT_EQ(circle->webVC->view()->superview(), circle->view().get());
    EXPECT_EQ(circle->view()->subviews().back(), circle->navigationView);
    ASSERT_TRUE(settleWeb(pageOf(*circle)));
    EXPECT_EQ(pageOf(*circle).frame(), platform::Rect::make(0, 64, 320, 568 - 114));
    EXPECT_EQ(pageOf(*circle).page()->title, "Circles");
    EXPECT_NE(pageOf(*circle).request().url.find("user_id=" + std::to_string(second)), std::string::npos);
}

TEST_F(CircleTabTest, APendingJumpGoesHomeAndCreateOpensTheCreateCirclePage) {
    const std::int64_t uid = signUpAndIn("13800005904");
    openRoot();
    ASSERT_TRUE(driver_->tap(root_->item(1)));
    settle();
    platform::UserDefaults::standard().setInteger(ZVWebViewController::kJumpKindKey, 0);
    ASSERT_TRUE(driver_->tap(root_->item(2)));
    settle();
    EXPECT_EQ(root_->selectedIndex(), 0);
    EXPECT_EQ(root_->lastSelectIndex(), 0);

    platform::UserDefaults::standard().remove(ZVWebViewController::kJumpKindKey);
    auto circle = tapTab<ZVCircleVC>(2);
    ASSERT_TRUE(circle);
    EXPECT_EQ(root_->selectedIndex(), 2);
    ASSERT_TRUE(driver_->tap(circle->createTeamBtn));
    settle();
    auto* create = dynamic_cast<ZVWebViewController*>(topScreen());
    ASSERT_TRUE(create && create != circle->webVC.get());
    EXPECT_EQ(create->url, pagesUrl("tryCreateCircle?user_id=" + std::to_string(uid)));
    ASSERT_TRUE(settleWeb(*create->myWebView));
    EXPECT_EQ(create->myWebView->page()->title, "Create a circle");
}

}  // namespace
