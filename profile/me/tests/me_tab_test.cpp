// The Me tab as the user reaches it: the fourth item of the root tab bar,
// against the stand-in app server on 127.0.0.1, signed in and signed out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/session/zv_account_manager.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/application.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/hud.h"
#include "profile/me/zv_me_view_controller.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "shell/login/zv_login_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace {

namespace ui = platform::ui;

// Runs the real tab bar in a test window against the server of the base fixture. A test signs in
// or sets up a signed-out user first, then opens the tabs, because the screens read that state as
// they come up.
class MeTabTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        ZVWireApp();
    }
    void TearDown() override {
        // The window and the tab bar are let go first, so that work they left queued runs out
        // while the server still stands. The open dictionary sits in a shared object and would
        // otherwise reach the next test's screens.
        driver_.reset();
        root_.reset();
        runUntilIdle();
        ZVTools::shareTool().setOpenDic(nullptr);
        RecordsServerTest::TearDown();
    }
    // Being signed in takes both: the user id in the app instance and the "yes" in the user
    // defaults.
    void signIn(std::int64_t uid) {
        ZVAppInstance::setLoginState(uid);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
    }
    // Opens the tab bar in the window and taps its fourth item.
    std::shared_ptr<ZVMeViewController> openMeTab() {
        openRoot();
        return tapMe();
    }
    void openRoot() {
        driver_ = std::make_unique<ui::UiTestDriver>();
        root_ = std::dynamic_pointer_cast<ZVRootTabBarController>(
            ui::ScreenFactory::create(ZVRootTabBarController::kClassName));
        ASSERT_TRUE(root_);
        driver_->open(root_);
        settle();
    }
    std::shared_ptr<ZVMeViewController> tapMe() {
        // Counted before the tap, so that only requests the tap causes end the wait below. With
        // one binding request already served, the wait needs a second.
        const auto counts = served("/sport/get_user_num"), binds = served("/bind/get_bind");
        EXPECT_TRUE(driver_->tap(root_->item(3)));
        auto me = std::dynamic_pointer_cast<ZVMeViewController>(root_->meVC);
        EXPECT_TRUE(me);
        EXPECT_TRUE(root_->selectedViewController()->isViewAppeared());
        // The bindings are asked at every appearance; the counts when the profile has a user id.
        EXPECT_TRUE(runUntilTrue([&] {
            return served("/bind/get_bind") > binds &&
                   (!me->user->userID.is_number() || served("/sport/get_user_num") > counts);
        }));
        settle();
        return me;
    }
    // Every answer in and its work done, then the screens laid out.
    void settle() {
        // The answers come first because they change labels and frames that the layout then has to
        // take in.
        EXPECT_TRUE(runUntilQuiet()) << "requests still in flight";
        driver_->settle();
    }
    // The class name of the top screen on the selected tab's stack, or "" when that tab has no
    // navigation stack or an empty one.
    std::string shownScreen() const {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root_->selectedViewController());
        return nav && nav->topViewController() ? nav->topViewController()->className() : "";
    }

    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ZVRootTabBarController> root_;
};

TEST_F(MeTabTest, SignedInTheHeaderAndCountsComeFromTheServer) {
    const std::int64_t uid = signUp("13800000501");
    signIn(uid);
    // Two users follow this one and it follows one of them back, so the header must show 1
    // followed, 2 fans and 0 posts: three different figures, which would reveal a mix-up.
    const std::int64_t fanA = appServer().addUser("fan a"), fanB = appServer().addUser("fan b");
    ASSERT_TRUE(appServer().addFollow(fanA, uid));
    ASSERT_TRUE(appServer().addFollow(fanB, uid));
    ASSERT_TRUE(appServer().addFollow(uid, fanA));

    auto me = openMeTab();
    // The profile and the counts come from separate requests, so the wait covers both: the profile
    // by its request, the fans by the label they end up in.
    ASSERT_TRUE(
        runUntilTrue([&] { return served("/sport/get_user_info") > 0 && me->followedNumLabel->text() == "2"; }));
    settle();
    EXPECT_EQ(shownScreen(), ZVMeViewController::kClassName);
    EXPECT_EQ(me->accountLabel->text(), "ID：" + std::to_string(uid));
    EXPECT_EQ(me->nameLabel->text(), me->user->nick.get<std::string>());
    EXPECT_FALSE(me->nameLabel->text().empty());
    // Each count over its own caption.
    EXPECT_EQ(driver_->figureOver(MSLocalizedString("ZVMeViewController.followTitleLabel.text")), "1");
    EXPECT_EQ(driver_->figureOver(MSLocalizedString("ZVMeViewController.followedTitleLabel.text")), "2");
    EXPECT_EQ(driver_->figureOver(MSLocalizedString("ZVMeViewController.dynamicTitleLabel.text")), "0");
    // Both fans are new to this user, so the badge starts at the full fan count.
    EXPECT_FALSE(me->followedNewNumLabel->isHidden());
    EXPECT_EQ(me->followedNewNumLabel->text(), "2");
    EXPECT_TRUE(me->setBadge->isHidden());
    EXPECT_TRUE(me->unReadMsgLabel->isHidden());
    for (const char* title : {"钱包", "运动商城", "健康周报", "骑行统计", "设置", "常见问题", "动态", "关注", "粉丝"})
        EXPECT_TRUE(driver_->findViewByText(title)) << title;

    // Shown again (from the home tab): the fans seen, the badge goes.
    ASSERT_TRUE(driver_->tap(root_->item(0)));
    settle();
    // Read while the home tab is showing, so that the next wait can only be met by the request of
    // the second appearance.
    const auto counts = served("/sport/get_user_num");
    ASSERT_TRUE(driver_->tap(root_->item(3)));
    ASSERT_TRUE(runUntilTrue([&] { return served("/sport/get_user_num") > counts; }));
    // A served request does not mean that its answer has reached the label yet, hence a second
    // wait on the badge itself. The fan count stays at 2, as only the badge is cleared.
    ASSERT_TRUE(runUntilTrue([&] { return me->followedNewNumLabel->isHidden(); }));
    EXPECT_EQ(me->followedNumLabel->text(), "2");

    // An entry opens its screen on the tab's own stack.
    ASSERT_TRUE(driver_->tap(me->entryTitled("骑行统计")));
    settle();
    EXPECT_EQ(shownScreen(), "ZVUserRideInfoViewController");
}

TEST_F(MeTabTest, SignedOutTheHeaderInvitesToSignInAndEntriesAskForIt) {
    // The anonymous device user: an id, no sign-in.
    const std::int64_t device = appServer().addUser("device");
    ZVAppInstance::setUserId(Json(device));
    platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "no");
    // The shared profile carries the device id as a number, which is what lets the counts be asked
    // for without a sign-in.
    UserModel::shareUserModel()->userID = device;

    // Signed out, the home tab covers itself with the sign-in screen: this
    // user's app opens on the Me tab (the online first tab), and comes back
    // to it from the discover tab.
    platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, {{"tabbar_select_index", 3}});
    openRoot();
    ASSERT_EQ(shownScreen(), ZVMeViewController::kClassName);
    // The first appearance asks once for the bindings and once for the counts; leaving and coming
    // back makes the counts 2 below. The profile itself is not requested at either appearance.
    ASSERT_TRUE(runUntilTrue([&] { return served("/bind/get_bind") == 1 && served("/sport/get_user_num") == 1; }));
    ASSERT_TRUE(driver_->tap(root_->item(1)));
    settle();
    auto me = tapMe();
    EXPECT_EQ(served("/sport/get_user_num"), 2u);
    EXPECT_EQ(served("/sport/get_user_info"), 0u);
    EXPECT_EQ(me->nameLabel->text(), "登录/注册");
    EXPECT_EQ(me->accountLabel->text(), "登录后可同步记录、关注好友");
    for (const auto& l : {me->myTrendNumLabel, me->followNumLabel, me->followedNumLabel}) EXPECT_EQ(l->text(), "0");
    EXPECT_TRUE(me->followedNewNumLabel->isHidden());

    // Entries that need an account show the sign-in prompt, and leave the tab as it is.
    for (const char* title : {"关注", "粉丝", "健康周报"}) {
        SCOPED_TRACE(title);
        auto* entry = driver_->findViewByText(title);
        ASSERT_TRUE(entry);
        // The title is a label inside its row, so the tap goes to the view around it, and to the
        // title itself only if it has none.
        ASSERT_TRUE(driver_->tap(entry->superview() ? entry->superview() : entry));
        settle();
        ASSERT_TRUE(driver_->topAlert());
        // Compared by address: the prompt must be the tab's own alert, not just some alert on top.
        EXPECT_EQ(driver_->topAlert().get(), me->loginAlertView.get());
        EXPECT_EQ(shownScreen(), ZVMeViewController::kClassName);
        // The prompt has to be gone before the next title, or its check for an alert would be met
        // by this one.
        ASSERT_TRUE(driver_->answerAlert(0));
        settle();
    }
    // The weekly report entry was tapped as well, and must not have asked the server for a report
    // without an account.
    EXPECT_EQ(served("/sport/report"), 0u);
    // The header opens the sign-in screen.
    ASSERT_TRUE(driver_->tap(me->nameLabel->superview()));
    settle();
    EXPECT_EQ(shownScreen(), "ZVLoginViewController");
}

TEST_F(MeTabTest, TheChatRowSignsChatInFirstAndOpensTheChatHomeOnceItIs) {
    const std::int64_t uid = signUp("13800000503");
    signIn(uid);
    auto me = openMeTab();
    auto* chatRow = me->entryTitled(MSLocalizedString("common.me.chat.text"));
    ASSERT_TRUE(chatRow);
    // The row is further down the tab: scrolled up into sight.
    const auto row = ui::UiTestDriver::frameInWindow(chatRow), list = ui::UiTestDriver::frameInWindow(me->backSV.get());
    me->backSV->scrollRectToVisible(
        platform::Rect::make(0, row.y() - list.y() + me->backSV->contentOffset().y, row.width(), row.height()), false);
    settle();
    // Tells three states apart: no box at all, a progress box with an empty label, and a box with
    // a message.
    auto shownText = [&] {
        auto* hud = platform::widgets::ProgressHUD::HUDForView(me->view().get());
        return hud ? hud->labelText() : std::string("(no box)");
    };

    // Chat not signed in and no IM server: the sign-in runs under the
    // progress box, fails, and the tab asks to retry later.
    ASSERT_TRUE(driver_->tap(chatRow));
    // Checked before the loop runs again: the box goes up within the tap, ahead of any answer to
    // the sign-in.
    EXPECT_EQ(shownText(), "");
    ASSERT_TRUE(runUntilTrue([&] { return shownText() == MSLocalizedString("common.pleaseRetryLater.text"); }));
    settle();
    EXPECT_EQ(shownScreen(), ZVMeViewController::kClassName);
    // The failed sign-in is reported once. The figure is kept to show that the second tap adds no
    // report.
    const auto reports = served("/huanxing/report_hx_flag");
    EXPECT_EQ(reports, 1u);

    // Chat signed in: the chat home at once, nothing asked.
    advance(2);
    settle();
    ASSERT_EQ(shownText(), "(no box)");
    // With the login flag saved, the row skips the progress box and the sign-in and goes straight
    // to the chat home.
    ZVAccountManager::saveHxLoginStatus(true);
    ASSERT_TRUE(driver_->tap(chatRow));
    settle();
    EXPECT_EQ(shownScreen(), "MsgHomeViewController");
    EXPECT_EQ(served("/huanxing/report_hx_flag"), reports);
}

TEST_F(MeTabTest, TheInvitationEntryFollowsTheOnlineSwitch) {
    // A switch that is absent counts as off, so the entry needs an explicit "YES".
    struct Case {
        const char* name;
        Json online;
        bool shown;
    } cases[] = {{"switched on", {{"mevc.inviteFriend.show", "YES"}}, true},
                 {"switched off", {{"mevc.inviteFriend.show", "NO"}}, false},
                 {"absent", Json::object(), false}};
    // Slot 0 holds the settings row's position with the invitation entry shown, slot 1 without it.
    // Both hidden cases write slot 1, and the later one stands.
    double settingsY[2] = {0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the screen is made, since each case builds a new one to pick up its
        // switch.
        platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, c.online);
        ui::UiTestDriver driver;
        auto me = std::make_shared<ZVMeViewController>();
        driver.openInNavigation(me);
        driver.settle();
        EXPECT_EQ(me->inviteFriendView->isHidden(), !c.shown);
        settingsY[c.shown ? 0 : 1] = me->setBackView->frame().y();
        EXPECT_EQ(driver.findViewByText("邀请好友") != nullptr &&
                      ui::UiTestDriver::isVisible(driver.findViewByText("邀请好友")),
                  c.shown);
    }
    // With the entry shown, the settings row sits lower by exactly the shift.
    EXPECT_EQ(settingsY[0] - settingsY[1], ZVMeViewController::kInviteShift);
}

TEST_F(MeTabTest, ADeepLinkOpensItsEntryOnceAndOnlySafePagesInside) {
    const std::int64_t uid = signUp("13800000502");
    signIn(uid);
    // Points the mall at the test server, so that the "mall" case has an address to open.
    platform::Settings::shared().set("web.mall_base_url", serverUrl());
    // A case expects either a screen inside the app or an address handed to the system. Where
    // neither is due, the Me screen stays on top and the outside address is "".
    struct Case {
        const char* name;
        Json dic;
        const char* screen;   // shown afterwards
        const char* outside;  // opened by the system, "" none
    } cases[] = {
        {"mall", {{"app_key_open_to_tab", 3}, {"app_key_open_to_tab_param", "mall"}}, "ZVWebViewController", ""},
        {"a page of the app's domain",
         {{"app_key_open_to_tab", 3}, {"app_key_open_to_tab_param", "https://h5.zelvo.cn/x"}},
         "ZVWebViewController",
         ""},
        {"a page of another domain",
         {{"app_key_open_to_tab", 3}, {"app_key_open_to_tab_param", "https://evil.example/x"}},
         ZVMeViewController::kClassName,
         "https://evil.example/x"},
        {"no such entry",
         {{"app_key_open_to_tab", 3}, {"app_key_open_to_tab_param", "nothing"}},
         ZVMeViewController::kClassName,
         ""},
        {"no tab parameter", {{"other", 1}}, ZVMeViewController::kClassName, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::UiTestDriver driver;
        auto me = std::make_shared<ZVMeViewController>();
        // The list of opened addresses belongs to the shared application and grows from case to
        // case. Its size before the case shows whether this one added to it; otherwise the last
        // entry could be left from the case of the other domain.
        const auto opened = platform::Application::shared().openedURLs().size();
        // Set before the screen opens, because the screen takes the link up as it appears and
        // clears it.
        ZVTools::shareTool().setOpenDic(c.dic);
        auto nav = driver.openInNavigation(me);
        driver.settle();
        EXPECT_EQ(nav->topViewController()->className(), c.screen);
        EXPECT_TRUE(ZVTools::shareTool().getOpenDic().is_null());  // cleared whatever it held
        const auto& urls = platform::Application::shared().openedURLs();
        EXPECT_EQ(urls.size() > opened ? urls.back() : "", c.outside);
    }
}

}  // namespace
