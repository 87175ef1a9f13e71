// The chat home as the Me tab's messages entry opens it: the conversation
// list inside, the IM client's news passed on, the prompt after a failed
// sign-in.
#include <filesystem>

#include "account/session/zv_account_manager.h"
#include "chat/contacts/apply_view_controller.h"
#include "chat/home/msg_home_view_controller.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/list/chat_list_cell.h"
#include "chat/list/chat_list_view_controller.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/render/render.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/hud.h"
#include "shell/web/zv_web_view_controller.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

class ChatHomeTest : public ChatPeopleTest {
protected:
    // Pushed by its class name over the Me tab, as its messages entry does.
    std::shared_ptr<MsgHomeViewController> open(ui::UiTestDriver& driver) {
        ZVTools::setMainWindow(driver.window().sharedAs<ui::Window>());
        auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
        auto home =
            std::dynamic_pointer_cast<MsgHomeViewController>(ui::ScreenFactory::create("MsgHomeViewController"));
        EXPECT_TRUE(home) << "not registered by the wiring";
        if (!home) return nullptr;
        nav->pushViewController(home, false);
        driver.settle();
        return home;
    }
};

TEST_F(ChatHomeTest, TheHomeShowsTheConversationsAndOpensTheContacts) {
    signInApp();
    auto bob = person("小林");
    ASSERT_TRUE(bob);
    sends(*bob, im::ImMessageBody::makeText("今晚夜跑吗？"));
    ASSERT_TRUE(runUntil([&] { return ZVCacheManager::shareCacheManager()->getUserInfo(Json(bob->name)) != nullptr; }));
    ui::UiTestDriver driver;
    auto home = open(driver);
    ASSERT_TRUE(home && home->chatListVC);
    EXPECT_EQ(home->title(), MSLocalizedString("title.message"));
    auto& list = *home->chatListVC;
    EXPECT_EQ(list.view()->superview(), home->view().get());
    ASSERT_EQ(list.tableView()->numberOfRows(0), 1);
    EXPECT_TRUE(driver.findViewByText("小林"));
    EXPECT_TRUE(driver.findViewByText("今晚夜跑吗？"));
    // No banner at first.
    EXPECT_FALSE(ui::UiTestDriver::isVisible(list.networkStateView().get()));
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "chat_home.png";
    ASSERT_TRUE(platform::render::renderWindow(driver.window(), 2)->writePng(out));

    // The list follows while it shows: a second message counts at once.
    sends(*bob, im::ImMessageBody::makeText("七点见"));
    ASSERT_TRUE(runUntil([&] { return driver.findViewByText("七点见") != nullptr; }));
    auto cell = std::dynamic_pointer_cast<ChatListCell>(list.tableView()->cellForRow(ui::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    EXPECT_EQ(ui::UiTestDriver::textOf(cell->getUnreadLable()), "2");

    ASSERT_TRUE(driver.tap(list.btnContacts));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->topViewController()->className(), "ContactsViewController");
}

TEST_F(ChatHomeTest, AFailedSignInOffersToLogOutOfChat) {
    signInApp();
    ApplyViewController::shareController()->addNewApply(
        Json{{"username", "12345"}, {"applyStyle", 0}, {"applyMessage", "hi"}});
    ui::UiTestDriver driver;
    auto home = open(driver);
    ASSERT_TRUE(home);
    // The IM server refuses a sign-in with a wrong password.
    auto client = im::ImClient::shared();
    client->logoff(false);
    std::optional<bool> signedIn;
    client->asyncLogin(me, "not-the-password", [&](auto info, auto) { signedIn = info.has_value(); });
    ASSERT_TRUE(runUntil([&] { return signedIn.has_value(); }));
    EXPECT_FALSE(*signedIn);
    ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
    EXPECT_EQ(driver.topAlert()->message, MSLocalizedString("reconnection.retry"));
    EXPECT_TRUE(ui::UiTestDriver::isVisible(home->chatListVC->networkStateView().get()));
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("logout")));
    ASSERT_TRUE(runUntil([] { return ApplyViewController::shareController()->dataSource().empty(); }));
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_FALSE(ZVAccountManager::judgeHxLoginStatus());
}

TEST_F(ChatHomeTest, ProfileAnswersAreCachedAndEveryAnswerEndsTheLoadingOverlay) {
    signInApp();
    const auto other = appServer().addUser("路人甲");
    ui::UiTestDriver driver;
    auto home = open(driver);
    ASSERT_TRUE(home);
    home->startLoadingAnimation();
    ASSERT_TRUE(home->pAactivityIndicator && home->pAactivityIndicator->isAnimating());
    home->loadUserInfo(std::to_string(other));
    ASSERT_TRUE(runUntil([&] { return ZVCacheManager::shareCacheManager()->getUserInfo(Json(other)) != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return !home->pAactivityIndicator->isAnimating(); }));
    // The applications screen, when left, tells the home what still waits.
    ApplyViewController::shareController()->addNewApply(Json{{"username", "12345"}, {"applyStyle", 0}});
    platform::NotificationCenter::defaultCenter().post(ApplyViewController::kUntreatedApplyCount);
    EXPECT_EQ(home->untreatedApplyCount, 1u);
}

// The two roads into chat while messaging is not signed in yet: the Me
// tab's chat entry and a web page's "chat". One tap on the entry signs in
// under the progress box, reporting the read time, and opens the chat home.
class ChatRoadsTest : public ChatPeopleTest {};

TEST_F(ChatRoadsTest, OneTapOnTheMeTabsChatEntrySignsInAndOpensTheChatHome) {
    ASSERT_FALSE(ZVAccountManager::judgeHxLoginStatus());
    ui::UiTestDriver driver;
    ZVTools::setMainWindow(driver.window().sharedAs<ui::Window>());
    auto nav = driver.openInNavigation(ui::ScreenFactory::create("ZVMeViewController"));
    driver.settle();
    ui::Label* entry = nullptr;
    for (auto* label : driver.findAll<ui::Label>())
        if (label->text() == MSLocalizedString("common.me.chat.text")) entry = label;
    ASSERT_TRUE(entry) << "no chat entry on the Me tab";
    // The entry is the column's last: the user scrolls down to it.
    for (auto* scroll : driver.findAll<ui::ScrollView>())
        if (entry->isDescendantOf(scroll))
            scroll->scrollRectToVisible(entry->superview()->convertRectToView(entry->superview()->bounds(), scroll),
                                        false);
    driver.settle();
    ASSERT_TRUE(driver.tap(entry->superview())) << ui::UiTestDriver::frameInWindow(entry).y();
    EXPECT_TRUE(platform::widgets::ProgressHUD::HUDForView(nav->viewControllers().front()->view().get()))
        << "no progress while messaging signs in";
    ASSERT_TRUE(runUntil(
        [&] {
            driver.settle();
            return nav->topViewController()->className() == std::string("MsgHomeViewController");
        },
        15))
        << "one tap did not open the chat home";
    EXPECT_EQ(requests("/huanxing/report_hx_flag"), 1);
    EXPECT_EQ(requests("/huanxing/get_hx_flag"), 0);
    EXPECT_TRUE(ZVAccountManager::judgeHxLoginStatus());
    EXPECT_TRUE(im::ImClient::shared()->isLoggedIn());
    EXPECT_FALSE(platform::widgets::ProgressHUD::HUDForView(nav->viewControllers().front()->view().get()));
}

// A page's chat asks the flag the rest of the app reads, not the IM client,
// and signs in by the same chain, reporting the read time.
TEST_F(ChatRoadsTest, AWebPagesChatSignsInByTheReportingChain) {
    EXPECT_FALSE(ZVWebBridgeFeatures::imSignedIn());
    std::optional<bool> signedIn;
    ZVWebBridgeFeatures::imSignIn([&](bool ok) { signedIn = ok; });
    ASSERT_TRUE(runUntil([&] { return signedIn.has_value(); }, 15));
    EXPECT_TRUE(*signedIn);
    EXPECT_EQ(requests("/huanxing/report_hx_flag"), 1);
    EXPECT_TRUE(ZVWebBridgeFeatures::imSignedIn());
    // The app's own sign-out clears the flag: the page's chat signs in again.
    ZVAccountManager::saveHxLoginStatus(false);
    EXPECT_FALSE(ZVWebBridgeFeatures::imSignedIn());
}

}  // namespace

namespace {

TEST_F(ChatHomeTest, BackToTheListGoesOverWhatTheHomeOpenedAndTheTabItemLooks) {
    signInApp();
    ui::UiTestDriver driver;
    auto home = open(driver);
    ASSERT_TRUE(home && home->chatListVC);
    auto* nav = driver.topNavigation();
    ASSERT_TRUE(nav);
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver.settle();
    home->jumpToChatList();
    driver.settle();
    EXPECT_EQ(nav->topViewController().get(), home.get());
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the screen under the home stays";

    ui::TabBarItem item;
    MsgHomeViewController::selectedTapTabBarItems(item);
    MsgHomeViewController::unSelectedTapTabBarItems(item);
    const auto& selected = item.titleTextAttributes.at(ui::ControlStateSelected);
    const auto& normal = item.titleTextAttributes.at(ui::ControlStateNormal);
    EXPECT_EQ(selected.font->size, 14);
    EXPECT_EQ(normal.font->size, 14);
    EXPECT_EQ(*selected.color, platform::Color::rgb(0.393, 0.553, 1.0));
    EXPECT_EQ(*normal.color, platform::Color::white());
}

}  // namespace
