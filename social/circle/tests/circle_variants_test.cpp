// The two further circle frames with a message entry, opened as their own
// screens: the page under a bar with the unread badge, and the page as the
// one page of a pager; signed out their message entry asks for a sign-in.
#include "social/circle/tests/social_test_support.h"

#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/analytics/analytics.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert.h"
#include "social/circle/zv_circle_variants.h"
#include "social/circle/zv_circle_vc.h"

namespace {

namespace ui = platform::ui;

class CircleVariantsTest : public SocialTest {
protected:
    std::string mainOf(std::int64_t uid) {
        return pagesUrl("main?nearby_test=yes&rank=yes&is_coach=true&user_id=" + std::to_string(uid));
    }
    // Signed out, the message entry's prompt; its second button opens the sign-in.
    void expectSignInPrompt(const std::function<void()>& tapMessages, const std::string& message) {
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "no");
        platform::analytics::Analytics::shared().clearEvents();
        tapMessages();
        settle();
        auto alert = driver_->topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message, message);
        ASSERT_TRUE(driver_->answerAlert(1));
        settle();
        ASSERT_TRUE(nav_);
        EXPECT_EQ(nav_->topViewController()->className(), MSLocalizedString("vc.login"));
        EXPECT_EQ(platform::analytics::Analytics::shared().eventsNamed("dialogLogin").size(), 1u);
    }
    // The frame as the root of its own stack, as a tab's screen is.
    void open(const std::shared_ptr<ui::ViewController>& screen) {
        nav_ = driver_->openInNavigation(screen);
        settle();
    }
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(CircleVariantsTest, UnderABarThePageIsMadeOnceWithTheBadgeAndTheMessageEntry) {
    const std::int64_t uid = signUpAndIn("13800005931");
    platform::UserDefaults::standard().setBool(ZVRootTabBarController::kUnreadMessageKey, true);
    platform::NotificationRecorder posted({ZVCircleVC::kLoginHxNotification});
    auto circle = std::make_shared<ZVNewCircleViewController>();
    open(circle);
    ASSERT_TRUE(circle->circleWebVC);
    ASSERT_TRUE(settleWeb(*circle->circleWebVC->myWebView));
    EXPECT_EQ(circle->circleWebVC->url, mainOf(uid));
    EXPECT_EQ(circle->circleWebVC->view()->frame(), platform::Rect::make(0, 0, 320, 568 - 50));
    EXPECT_EQ(circle->circleWebVC->view()->superview(), circle->webBackView.get());
    EXPECT_EQ(circle->circleWebVC->myWebView->page()->title, "Circles");
    EXPECT_FALSE(circle->unreadMsgView->isHidden());
    EXPECT_EQ(posted.count(ZVCircleVC::kLoginHxNotification), 1u);

    // Shown again as another user: the same page screen, its address of the first moment.
    const auto page = circle->circleWebVC;
    const std::int64_t other = appServer().addUser("other");
    UserModel::shareUserModel()->userID = other;
    platform::UserDefaults::standard().setBool(ZVRootTabBarController::kUnreadMessageKey, false);
    nav_->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    nav_->popViewController(false);
    settle();
    EXPECT_EQ(circle->circleWebVC, page);
    EXPECT_EQ(page->url, mainOf(uid));
    EXPECT_TRUE(circle->unreadMsgView->isHidden());
    EXPECT_EQ(posted.count(ZVCircleVC::kLoginHxNotification), 2u);

    expectSignInPrompt([&] { driver_->tap(circle->btnMsg); }, "没有登录不能使用该功能，立即注册登录使用？");
}

TEST_F(CircleVariantsTest, AsThePagersOnePageTheCircleShowsWithoutAStrip) {
    const std::int64_t uid = signUpAndIn("13800005932");
    auto pager = std::make_shared<ZVCircleMainViewController>();
    open(pager);
    EXPECT_FALSE(pager->isViewTab);
    EXPECT_EQ(pager->view()->backgroundColor(), platform::Color::rgb255(245, 245, 245));
    EXPECT_DOUBLE_EQ(pager->tabHeight(), 49);
    EXPECT_DOUBLE_EQ(pager->tabWidth(), 96);
    EXPECT_EQ(pager->indicatorColor(), platform::Color::rgb255(255, 0, 0, 0.64));
    auto content = pager->contentViewControllerForTabAtIndex(*pager, 0);
    ASSERT_TRUE(content && *content);
    auto page = std::dynamic_pointer_cast<ZVWebViewController>(*content);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isPageView);
    EXPECT_EQ(page->url, mainOf(uid));
    // Asked again, the pager gets a new page screen.
    EXPECT_NE(*pager->contentViewControllerForTabAtIndex(*pager, 0), *content);

    expectSignInPrompt([&] { pager->onMsgClick(); }, MSLocalizedString("ZVBaseViewController.shouldLogin.msg"));
}

}  // namespace
