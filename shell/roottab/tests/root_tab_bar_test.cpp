// The root tab bar as the user meets it: its four items, taps, the first tab
// chosen from the online configuration, deep link and quick action, the
// three screen notifications, the red dot from chat and the inbox, and the
// picture of the bar.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

namespace {

using platform::Color;
using platform::NotificationCenter;
using platform::UserDefaults;
using platform::testing::Answer;
namespace ui = platform::ui;

// Title colours of the highlighted item and of the other three; expectHighlighted tells the items
// apart by them.
const Color kSelectedTitle = Color::rgb255(64, 187, 255);
const Color kPlainTitle = Color::rgb255(80, 86, 99);

// Gives each test a fresh bar setup against a local API server, with the hubs wired and a driver
// that opens screens and taps them.
class RootTabBarTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        // Wiring comes first because it registers the real tab screens; if the home screen were
        // unregistered before it, the wiring would put it back.
        ZVWireHubs();
        // The bar with placeholder tabs: the home tab's own screen (which
        // opens the sign-in while signed out) has tests of its own.
        ui::ScreenFactory::unregisterClass("ZVFootprintViewController");
        // Sends the app's requests to the test server, where the tests can script answers and
        // count requests.
        platform::Settings::shared().set("api.host", baseUrl());
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVRootTabBarController::registerScreen();
        driver_ = std::make_unique<ui::UiTestDriver>();
    }
    void TearDown() override {
        // The driver goes first, so the screens it keeps open are released before the shared state
        // they use is reset.
        driver_.reset();
        ZVTools::resetForTesting();
        ZVResetAppForTesting();
        ui::ScreenFactory::unregisterClass(ZVRootTabBarController::kClassName);
        ApiServerTest::TearDown();
    }
    // A new root as every change of the main screen makes it.
    std::shared_ptr<ZVRootTabBarController> openRoot() {
        auto root = std::dynamic_pointer_cast<ZVRootTabBarController>(
            ui::ScreenFactory::create(ZVRootTabBarController::kClassName));
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. The cast gives null if the factory made another class.
        EXPECT_TRUE(root);
        driver_->open(root);
        driver_->settle();
        return root;
    }
    // Each tab is a navigation controller, so the visible screen is the top of the selected one's
    // stack. An empty string means there is no such controller or its stack is empty.
    static std::string shownTab(ZVRootTabBarController& root) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root.selectedViewController());
        return nav && nav->topViewController() ? nav->topViewController()->className() : "";
    }
    // Checks all the titles, not just the chosen one, so a highlight left on the previous item
    // fails too. The selected index and the remembered last index must both agree with it.
    static void expectHighlighted(ZVRootTabBarController& root, int index) {
        for (int i = 0; i < ZVRootTabBarController::kTabCount; ++i) {
            EXPECT_EQ(root.itemTitle(i)->textColor, i == index ? kSelectedTitle : kPlainTitle) << i;
        }
        EXPECT_EQ(root.selectedIndex(), index);
        EXPECT_EQ(root.lastSelectIndex(), index);
    }
    std::unique_ptr<ui::UiTestDriver> driver_;
};

TEST_F(RootTabBarTest, FourTabsUnderTheAppsOwnBarAndTapsSwitchThem) {
    auto root = openRoot();
    ASSERT_EQ(root->viewControllers().size(), 4u);
    EXPECT_TRUE(root->isTabBarHidden());  // the platform's bar stays hidden
    auto bar = root->tabBarView();
    ASSERT_TRUE(bar);
    // The screen is 320 by 568 points and the bar 50 high, so its top is at 518.
    EXPECT_EQ(bar->frame(), platform::Rect::make(0, 568 - 50, 320, 50));
    EXPECT_EQ(bar->backgroundColor(), Color::rgb255(21, 28, 47));
    const char* titles[] = {"首页", "发现", "圈子", "我"};  // the device speaks zh-Hans
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(root->itemTitle(i)->text(), titles[i]);
        // Four items share the 320 points, 80 each: they start at 0, 80, 160 and 240.
        EXPECT_EQ(root->item(i)->frame(), platform::Rect::make(80.0 * i, 0, 80, 50));
        EXPECT_TRUE(root->itemImage(i)->image) << i;
    }
    // An index past the last item gives null.
    EXPECT_EQ(root->item(4), nullptr);

    // Nothing configured: the home tab, item 0 highlighted.
    expectHighlighted(*root, 0);
    EXPECT_EQ(shownTab(*root), "ZVFootprintViewController");
    const char* classes[] = {"ZVFootprintViewController", "ZVDiscoverViewController", "ZVCircleVC",
                             "ZVMeViewController"};
    // The order starts away from the selected home tab and ends on it, so every tap is a real
    // change of tab.
    for (int i : {2, 3, 1, 0}) {
        ASSERT_TRUE(driver_->tap(root->item(i))) << i;
        driver_->settle();
        expectHighlighted(*root, i);
        EXPECT_EQ(shownTab(*root), classes[i]);
        EXPECT_TRUE(root->selectedViewController()->isViewAppeared());
    }
    // The selected picture follows the highlight.
    driver_->tap(root->item(3));
    EXPECT_NE(root->itemImage(3)->image.get(), root->itemImage(0)->image.get());
}

TEST_F(RootTabBarTest, ATabNobodyRegisteredGetsAPlaceholderOfItsName) {
    // The wiring registers the real tab screens (their own tests open them
    // through this bar); without one the tab still shows, empty.
    ui::ScreenFactory::unregisterClass("ZVCircleVC");
    // Opened only after the class is unregistered, because the root creates its tab screens from
    // the factory.
    auto root = openRoot();
    ASSERT_TRUE(root->circleVC);
    EXPECT_EQ(root->circleVC->className(), "ZVCircleVC");
    ASSERT_TRUE(driver_->tap(root->item(2)));
    driver_->settle();
    EXPECT_EQ(shownTab(*root), "ZVCircleVC");
    EXPECT_TRUE(root->circleVC->isViewAppeared());
}

TEST_F(RootTabBarTest, FirstTabComesFromOnlineValueDeepLinkAndQuickAction) {
    // Online values count tabs from 0 and are clamped to 0..3, so 9 gives 3 and -4 gives 0. Deep
    // links count from 1: 4 selects index 3 and "2" selects index 1, while 0 and 7 lie outside
    // 1..4 and leave the online value 2 in force. A pending quick action, itself counted from 0,
    // beats both.
    struct Case {
        const char* name;
        Json online;     // "tabbar_select_index", null for none
        Json openToTab;  // "app_key_open_to_tab", null for none
        int goTab;       // pending quick-action tab, -1 none
        int expected;
    } cases[] = {
        {"online 2", 2, nullptr, -1, 2},
        {"online as text", "1", nullptr, -1, 1},
        {"online beyond the tabs is clamped", 9, nullptr, -1, 3},
        {"online below the tabs is clamped", -4, nullptr, -1, 0},
        {"deep link 4 is the me tab", 1, 4, -1, 3},
        {"deep link as text", nullptr, "2", -1, 1},
        {"deep link 7 keeps the online value", 2, 7, -1, 2},
        {"deep link 0 keeps the online value", 2, 0, -1, 2},
        {"quick action wins over the deep link", nullptr, 4, 1, 1},
    };
    // Every pass writes all three sources, including the absent ones, so nothing carries over from
    // the case before. It also opens a new root, since an instance chooses its first tab only
    // once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json online = Json::object();
        if (!c.online.is_null()) online["tabbar_select_index"] = c.online;
        UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, online);
        ZVTools::shareTool().openDic = c.openToTab.is_null() ? Json() : Json{{"app_key_open_to_tab", c.openToTab}};
        ZVAppInstance::shortCutMgr()->goTab = c.goTab;
        auto root = openRoot();
        expectHighlighted(*root, c.expected);
        // Choosing the first tab uses up the pending quick action; the last case starts with 1 and
        // must end with -1, or the next root would jump to that tab as well.
        EXPECT_EQ(ZVAppInstance::shortCutMgr()->goTab, -1);
    }
}

TEST_F(RootTabBarTest, FirstTabIsChosenOncePerInstance) {
    auto root = openRoot();
    ASSERT_TRUE(root->isLoadSelectIndex());
    // The user moves to tab 2, which differs both from the first tab and from the pending tab 3
    // set below, so each possible mistake would show.
    driver_->tap(root->item(2));
    // Covered by another screen and shown again: the user's tab stays.
    ZVAppInstance::shortCutMgr()->goTab = 3;
    auto cover = std::make_shared<ZVBaseViewController>();
    // Presenting and dismissing a cover makes the root appear a second time, the moment at which
    // the choice could wrongly be made again.
    root->presentViewController(cover, false);
    driver_->settle();
    cover->dismissViewController(false);
    driver_->settle();
    expectHighlighted(*root, 2);
    // Still 3: the old root neither followed the pending tab nor used it up, which leaves it for
    // the next root.
    EXPECT_EQ(ZVAppInstance::shortCutMgr()->goTab, 3);
    // A new root takes the pending tab.
    auto next = openRoot();
    expectHighlighted(*next, 3);
}

TEST_F(RootTabBarTest, HiddenTabBarViewSlidesTheBarOutAndBack) {
    auto root = openRoot();
    auto& animator = ui::Animator::shared();
    // Animations from opening are finished first, so that the last running one after each post is
    // the bar's slide.
    animator.finishAll();
    auto bar = root->tabBarView();
    const double height = root->view()->height();
    // The notification takes "YES" and "NO" as text as well as a bool. Hidden puts the bar's top
    // at the view's full height, just below the visible area; shown puts it 50 points higher.
    struct Step {
        std::any object;
        double y;
    } steps[] = {{std::string("YES"), height}, {std::string("NO"), height - 50}, {true, height}, {false, height - 50}};
    for (auto& s : steps) {
        NotificationCenter::defaultCenter().post(ZVRootTabBarController::kHiddenTabBarView, s.object);
        auto running = animator.running();
        ASSERT_FALSE(running.empty());
        EXPECT_DOUBLE_EQ(running.back().duration, 0.24);
        EXPECT_TRUE(running.back().touches(bar.get()));
        // The end position is checked only after the animation is completed, so the test does not
        // wait out the 0.24 seconds.
        animator.finishAll();
        EXPECT_EQ(bar->frame(), platform::Rect::make(0, s.y, 320, 50));
        EXPECT_TRUE(root->isTabBarHidden());
    }
    // A screen's navigation mode drives it: navigation-bar-only hides the bar.
    auto screen = std::make_shared<ZVBaseViewController>();
    screen->showModel = ZVBaseViewController::kShowNavOnly;
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root->selectedViewController());
    nav->pushViewController(screen, false);
    driver_->settle();
    animator.finishAll();
    EXPECT_EQ(bar->y(), height);
    // Going back to the tab's first screen must bring the bar up again without anyone posting the
    // notification here.
    nav->popViewController(false);
    driver_->settle();
    animator.finishAll();
    EXPECT_EQ(bar->y(), height - 50);
}

TEST_F(RootTabBarTest, ChooseIndexSelectsTheTabAndKeepsToTheFour) {
    auto root = openRoot();
    // The index may come as int, long long, text or Json. Values outside the four tabs are
    // clamped: 7 selects 3 and -2 selects 0.
    struct Case {
        std::any object;
        int expected;
    } cases[] = {{2, 2}, {3LL, 3}, {std::string("1"), 1}, {Json(0), 0}, {7, 3}, {-2, 0}, {std::string("x"), 0}};
    for (auto& c : cases) {
        NotificationCenter::defaultCenter().post(ZVRootTabBarController::kChooseIndex, c.object);
        driver_->settle();
        expectHighlighted(*root, c.expected);
    }
}

TEST_F(RootTabBarTest, RedDotFollowsChatAndTheInbox) {
    // Set before the root opens, because the inbox sync made on load needs a user id;
    // NoUserIdNoInboxSync covers the other case.
    ZVAppInstance::setUserId(Json(731));
    // The inbox has two unread messages; the bar's load syncs it.
    server().answer(
        "/message/user_msgs",
        Answer::json(
            {{"code", 0},
             {"has_more", false},
             {"msgs", Json::array({{{"id", 1}, {"time", 1767225600}, {"title", "a"}, {"msg", "m"}, {"status", 0}},
                                   {{"id", 2}, {"time", 1767225700}, {"title", "b"}, {"msg", "m"}, {"status", 0}}})}}));
    auto root = openRoot();
    auto dot = root->messageBadge();
    ASSERT_TRUE(dot);
    // The frame is relative to the me item, which is the dot's superview, so on the bar the dot
    // starts at x 240 + 45 = 285.
    EXPECT_EQ(dot->frame(), platform::Rect::make(45, 5, 8, 8));
    EXPECT_EQ(dot->superview(), root->item(3));
    // The sync answers over HTTP, so the dot appears some time after the root is open. Both
    // messages have status 0 and count as unread, which gives 2.
    ASSERT_TRUE(runUntilTrue([&] { return !dot->isHidden(); }));
    EXPECT_EQ(ZVUserInstance::userMsgMgr()->unReadCount(), 2);
    EXPECT_EQ(server().requestCount("/message/user_msgs"), 1u);

    auto& center = NotificationCenter::defaultCenter();
    auto& d = UserDefaults::standard();
    // Chat has nothing unread, the inbox still has: the dot stays.
    center.post(ZVRootTabBarController::kMessageStatus, std::string("NO"));
    EXPECT_FALSE(dot->isHidden());
    EXPECT_FALSE(d.boolForKey(ZVRootTabBarController::kUnreadMessageKey));
    // The inbox read: only chat could keep it.
    server().answer("/message/mark_msg_read", Answer::json({{"code", 0}}));
    ZVUserInstance::userMsgMgr()->markRead();
    ASSERT_TRUE(runUntilTrue([&] { return dot->isHidden(); }));
    center.post(ZVRootTabBarController::kMessageStatus, std::string("YES"));
    EXPECT_FALSE(dot->isHidden());
    EXPECT_TRUE(d.boolForKey(ZVRootTabBarController::kUnreadMessageKey));
    // An inbox count of 0 does not hide chat's unread messages.
    center.post(ZVUserMsgMgr::kUnreadCountNotification);
    EXPECT_FALSE(dot->isHidden());
    center.post(ZVRootTabBarController::kMessageStatus, std::string("NO"));
    EXPECT_TRUE(dot->isHidden());
}

TEST_F(RootTabBarTest, NoUserIdNoInboxSync) {
    auto root = openRoot();
    // Requests get their time to finish before the count is read; checked at once, a sync that was
    // merely late would pass as none.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(server().requestCount("/message/user_msgs"), 0u);
    EXPECT_TRUE(root->messageBadge()->isHidden());
}

TEST_F(RootTabBarTest, AReplacedRootAndItsScreensHearNothingMore) {
    auto root = openRoot();
    // Weak pointers let the test see whether the old root and its home screen are really
    // destroyed, without keeping them alive.
    std::weak_ptr<ZVRootTabBarController> weakRoot = root;
    std::weak_ptr<ui::ViewController> weakHome = root->footprintVC;
    // The test's own reference has to go before the next root is opened, or it alone would keep
    // the old one from expiring.
    root.reset();
    auto next = openRoot();
    driver_->settle();
    EXPECT_TRUE(weakRoot.expired());
    EXPECT_TRUE(weakHome.expired());
    auto& center = NotificationCenter::defaultCenter();
    // These posts would also run any observer the old root had left behind; only the new root may
    // react.
    center.post(ZVRootTabBarController::kChooseIndex, 2);
    center.post(ZVRootTabBarController::kMessageStatus, std::string("YES"));
    expectHighlighted(*next, 2);
    EXPECT_FALSE(next->messageBadge()->isHidden());
}

TEST_F(RootTabBarTest, DidBecomeActiveHidesThePlatformBarAgain) {
    auto root = openRoot();
    // The platform's bar is shown first, since it is hidden from the start and the notification
    // would otherwise have nothing to change.
    root->setTabBarHidden(false);
    NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(root->isTabBarHidden());
}

TEST_F(RootTabBarTest, TheBarRendersToAPicture) {
    auto root = openRoot();
    // Another tab than the me tab is selected, so the dot is drawn on an item that is not
    // highlighted.
    driver_->tap(root->item(1));
    NotificationCenter::defaultCenter().post(ZVRootTabBarController::kMessageStatus, std::string("YES"));
    // Running animations are completed before drawing, so the picture does not catch the bar
    // halfway.
    ui::Animator::shared().finishAll();
    driver_->settle();
    const std::filesystem::path out = std::filesystem::path(platform::testing::testOutputDir()) / "root_tab_bar.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver_->window(), out));
    auto image = platform::gfx::Image::fromFile(out);
    ASSERT_TRUE(image);
    // The bar's colour at the bottom left, the dot's red on the me item.
    auto bar = image->pixelAt(2, image->pixelHeight() - 2);
    EXPECT_NEAR(bar.r, 21, 2);
    EXPECT_NEAR(bar.b, 47, 2);
    // Turns points into pixels: a picture 640 pixels wide gives 2.
    const double s = image->pixelWidth() / 320.0;
    // The dot's centre in points: x is 240 for the me item, 45 for the dot and 4 for half its
    // width, 289; y is 518 + 5 + 4 = 527. At a scale of 2 that is pixel 578, 1054.
    auto dot = image->pixelAt(int((240 + 45 + 4) * s), int((568 - 50 + 5 + 4) * s));
    EXPECT_NEAR(dot.r, 255, 3);
    EXPECT_NEAR(dot.g, 57, 3);
}

}  // namespace
