// A derived screen driven through push, cover, uncover and pop.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/app/zv_push_service_handler.h"
#include "shell/base/tests/probe_screens.h"

using platform::NotificationCenter;
using platform::NotificationRecorder;
namespace ui = platform::ui;

namespace {

class BaseScreenLifecycleTest : public platform::testing::DeviceTest {
protected:
    void post(const char* name) { NotificationCenter::defaultCenter().post(name); }
    // What the screen received of one post of each notification.
    std::pair<int, int> deliveries(ProbeScreen& s) {
        // The result is the difference from the counts before the posts, so earlier deliveries
        // don't matter and a doubled subscription would show as 2. Both counts are read right
        // after the posts, so a delivery has to happen within post() to be seen.
        int h = s.httpSeen, m = s.mgrSeen;
        post(kProbeHttpNtf);
        post(kProbeMgrNtf);
        return {s.httpSeen - h, s.mgrSeen - m};
    }
    // Keeps the order of posting, which the mode tests depend on. Each value is dereferenced
    // directly, so a post under this name has to carry a string.
    std::vector<std::string> tabObjects(const NotificationRecorder& rec) {
        std::vector<std::string> out;
        for (auto& n : rec.named(kHiddenTabBarViewNotification)) out.push_back(*n.valueAs<std::string>());
        return out;
    }
};

TEST_F(BaseScreenLifecycleTest, ResultSubscriptionsOutliveCoveringManagerOnesDoNot) {
    ui::UiTestDriver driver;
    auto root = std::make_shared<ProbeScreen>();
    auto nav = driver.openInNavigation(root);
    auto probe = std::make_shared<ProbeScreen>();
    // Watches the screen's lifetime without extending it, for the check after the last pop.
    std::weak_ptr<ProbeScreen> weakProbe = probe;

    // Pushed: visible, takes both.
    nav->pushViewController(probe, true);
    driver.settle();
    EXPECT_TRUE(probe->isViewAppear);
    EXPECT_EQ(deliveries(*probe), std::make_pair(1, 1));
    // The root, covered by it, still takes its results only.
    EXPECT_FALSE(root->isViewAppear);
    // The 0 shows that being covered ended the root's manager subscription, while the 1 shows that
    // its result subscription stayed.
    EXPECT_EQ(deliveries(*root), std::make_pair(1, 0));

    // Covered by another screen.
    nav->pushViewController(std::make_shared<ui::ViewController>(), true);
    driver.settle();
    EXPECT_FALSE(probe->isViewAppear);
    EXPECT_EQ(deliveries(*probe), std::make_pair(1, 0));

    // Uncovered: both again, each once (renewing does not subscribe twice).
    nav->popViewController(true);
    driver.settle();
    EXPECT_TRUE(probe->isViewAppear);
    EXPECT_EQ(deliveries(*probe), std::make_pair(1, 1));

    // Popped and dropped: freed, and it left every notification.
    nav->popViewController(true);
    driver.settle();
    // Drops the test's own reference. The weak pointer can expire only if neither the navigation
    // stack nor a subscription still holds the screen.
    probe.reset();
    EXPECT_TRUE(weakProbe.expired());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(kProbeHttpNtf), 1u);  // the root's
    EXPECT_EQ(deliveries(*root), std::make_pair(1, 1));
}

TEST_F(BaseScreenLifecycleTest, NavigationModesSetTheBarAndTellTheTabBar) {
    struct Case {
        int mode;
        bool barHiddenBefore;
        bool barHiddenAfter;
        std::vector<std::string> posted;
    };
    // For modes 1 to 4 the bar starts in the opposite state, so a mode that did nothing would
    // fail. Mode 5 leaves the bar alone and posts nothing, which takes both starting states to
    // prove. The posted text doesn't follow the bar: modes 1 and 3 both show it, yet one posts
    // "YES" and the other "NO".
    const Case cases[] = {
        {1, true, false, {"YES"}}, {2, false, true, {"NO"}}, {3, true, false, {"NO"}},
        {4, false, true, {"YES"}}, {5, false, false, {}},    {5, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ui::UiTestDriver driver;
        // The root is a plain view controller, so the tab bar posts recorded below come from the
        // probe alone.
        auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
        nav->setNavigationBarHidden(c.barHiddenBefore);
        NotificationRecorder rec({kHiddenTabBarViewNotification});
        nav->pushViewController(std::make_shared<ProbeScreen>(c.mode), false);
        driver.settle();
        EXPECT_EQ(nav->isNavigationBarHidden(), c.barHiddenAfter);
        EXPECT_EQ(tabObjects(rec), c.posted);
    }
}

TEST_F(BaseScreenLifecycleTest, CoveredScreenAppliesItsModeBeforeTheNewOne) {
    struct Case {
        int lower, upper;
        std::vector<std::string> posted;
        bool barHidden;
    };
    // The first post comes from the lower screen as it is covered, the second from the upper one
    // as it appears. With 4 under 1, mode 4 hides the bar and posts "YES", then mode 1 posts "YES"
    // and shows the bar again, so it ends visible. With 2 under 5 there is a single "NO", and the
    // bar stays hidden because mode 5 doesn't change it.
    const Case cases[] = {
        {4, 1, {"YES", "YES"}, false},
        {4, 3, {"YES", "NO"}, false},
        {1, 4, {"YES", "YES"}, true},
        {2, 5, {"NO"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lower) + " under " + std::to_string(c.upper));
        ui::UiTestDriver driver;
        auto nav = driver.openInNavigation(std::make_shared<ProbeScreen>(c.lower));
        // Recording starts once the lower screen is open, which keeps the posts of its first
        // appearance out of the expected lists.
        NotificationRecorder rec({kHiddenTabBarViewNotification});
        nav->pushViewController(std::make_shared<ProbeScreen>(c.upper), true);
        driver.settle();
        EXPECT_EQ(tabObjects(rec), c.posted);
        EXPECT_EQ(nav->isNavigationBarHidden(), c.barHidden);
    }
}

TEST_F(BaseScreenLifecycleTest, SignInStateIsReadAtEveryAppearance) {
    ui::UiTestDriver driver;
    auto probe = std::make_shared<ProbeScreen>();
    auto nav = driver.openInNavigation(probe);
    EXPECT_FALSE(probe->isLogin);
    bool previous = false;
    // Only the exact text "yes" counts as signed in: "YES" gives false. The second "yes" shows
    // that the state can turn true again after having been false, and the empty entry stands for a
    // missing key.
    for (auto [value, expected] : {std::pair{"yes", true}, {"no", false}, {"YES", false}, {"yes", true}, {"", false}}) {
        SCOPED_TRACE(value);
        if (*value) platform::UserDefaults::standard().setString("islogin", value);
        else platform::UserDefaults::standard().remove("islogin");
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        // The setting has already changed here, but the screen must still hold the old value. In
        // the first round "yes" is stored while isLogin stays false, and it turns true only when
        // the pop brings the screen back.
        EXPECT_EQ(probe->isLogin, previous) << "read while covered";
        nav->popViewController(false);
        EXPECT_EQ(probe->isLogin, expected);
        previous = expected;
    }
}

TEST_F(BaseScreenLifecycleTest, LanguageChangeReappliesTextsOfVisibleAndCoveredScreens) {
    ui::UiTestDriver driver;
    auto lower = std::make_shared<ProbeScreen>();
    auto nav = driver.openInNavigation(lower);
    auto upper = std::make_shared<ProbeScreen>();
    nav->pushViewController(upper, false);
    EXPECT_EQ(lower->langInits, 1);
    EXPECT_EQ(upper->langInits, 1);
    // Copied before the switch, since the prompt's message is replaced when the language changes.
    const std::string zhMsg = lower->loginAlertView->message;

    // The change reaches both screens before this call returns, as the counters are read straight
    // after it. The covered screen is included, so it needs no further appearance to show the new
    // texts.
    MSLocalizable::shared().setLanguage("en", true);
    EXPECT_EQ(lower->langInits, 2);
    EXPECT_EQ(upper->langInits, 2);
    EXPECT_NE(lower->loginAlertView->message, zhMsg);
    EXPECT_EQ(lower->loginAlertView->message, MSLocalizedString("ZVBaseViewController.shouldLogin.msg"));
    EXPECT_EQ(upper->expiresAlert()->buttonTitleAtIndex(1), MSLocalizedString("common.reLogin.title"));
    // Leaves the shared localizer on zh-Hans, so that "en" isn't carried over to code running
    // later in this process.
    MSLocalizable::shared().setLanguage("zh-Hans", false);
}

TEST_F(BaseScreenLifecycleTest, MemoryWarningReleasesOnlyAnOffScreenView) {
    ui::UiTestDriver driver;
    auto lower = std::make_shared<ProbeScreen>();
    auto nav = driver.openInNavigation(lower);
    auto upper = std::make_shared<ProbeScreen>();
    nav->pushViewController(upper, false);
    // A view without a window is the condition for releasing it; were the lower view still
    // attached, the warning would have to spare it and the checks below would mean nothing.
    ASSERT_EQ(lower->view()->window(), nullptr);

    ui::ViewController::simulateMemoryWarning();
    EXPECT_FALSE(lower->isViewLoaded());
    EXPECT_TRUE(lower->isViewDidUnload);
    EXPECT_TRUE(upper->isViewLoaded());
    EXPECT_FALSE(upper->isViewDidUnload);

    // Back on screen it is built again, overlay and prompts included.
    nav->popViewController(false);
    EXPECT_TRUE(lower->isViewLoaded());
    ASSERT_TRUE(lower->pLoadingBg);
    // The overlay must hang in the rebuilt view. One left over from the released view would exist
    // but never be seen.
    EXPECT_EQ(lower->pLoadingBg->superview(), lower->view().get());
    lower->startLoadingAnimation();
    EXPECT_TRUE(lower->pAactivityIndicator->isAnimating());
}

// Screens that take pushes register with the router while they are on top.
TEST_F(BaseScreenLifecycleTest, PushDelegateFollowsTheScreenOnTop) {
    // Comes before any screen opens, because the screens register with the router as they appear.
    ZVWireApp();
    auto& router = ZVPushServiceHandler::sharedInstance();
    ui::UiTestDriver driver;
    auto taker = std::make_shared<ProbeScreen>();
    taker->notifyReceive = ZVBaseViewController::kNotifyReceiveSelf;
    auto nav = driver.openInNavigation(taker);
    EXPECT_EQ(router.pushServiceDelegate(), taker);
    EXPECT_FALSE(taker->didReceivePushInfo(Json{{"notify_type", 1}}));
    EXPECT_EQ(taker->didReceivePushObject(), taker);

    // This probe keeps its default notifyReceive and doesn't register. The local `taker` still
    // owns the first screen, so the null delegate comes from its deregistration and not from the
    // router's weak pointer expiring.
    nav->pushViewController(std::make_shared<ProbeScreen>(), false);
    EXPECT_EQ(router.pushServiceDelegate(), nullptr);
    // The router is one per process, so its state is cleared for whatever runs next.
    ZVPushServiceHandler::resetForTesting();
}

}  // namespace
