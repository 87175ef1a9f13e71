// The table-driven Me screen as the user reaches it: the fourth tab of the
// root tab bar where the deployment asks for it, against the stand-in app
// server on 127.0.0.1, in both languages, signed in and signed out.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "account/session/zv_account_manager.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/models/zv_fb_config.h"
#include "foundation/models/zv_me_cell_model.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/views/ms_round_view.h"
#include "foundation/views/ms_touch_view.h"
#include "platform/analytics/analytics.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/facebook_app_invite.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/hud.h"
#include "profile/metable/zv_m_me_view_controller.h"
#include "profile/metable/zv_me_cells.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/web/zv_web_view_controller.h"

namespace {

namespace ui = platform::ui;
using platform::signin::FBAppInviteDialog;

class MeTableTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        platform::Settings::shared().set(ZVRootTabBarController::kTableMeSetting, true);
        platform::Settings::shared().set("web.mall_base_url", serverUrl());
        ZVWireApp();
        platform::analytics::Analytics::shared().reset();
        // Signed out, the home tab covers itself with the sign-in screen: the
        // app opens on the Me tab (the online first tab).
        platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, {{"tabbar_select_index", 3}});
    }
    void TearDown() override {
        // Signed out, so the next test's user (the same first id on a fresh
        // server) is fetched anew.
        ZVAppInstance::removeLogin();
        driver_.reset();
        root_.reset();
        runUntilIdle();
        ZVTools::shareTool().setOpenDic(nullptr);
        FBAppInviteDialog::resetPending();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
        RecordsServerTest::TearDown();
    }
    std::int64_t signedInUser(const std::string& phone) {
        const std::int64_t uid = signUp(phone);
        ZVAppInstance::setLoginState(uid);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
        EXPECT_TRUE(runUntilTrue([] { return ZVUserInstance::getAccount() != nullptr; }));
        return uid;
    }
    // The tab bar in the window, its fourth item tapped.
    std::shared_ptr<ZVMMeViewController> openMe(const std::string& lang = "zh-Hans") {
        MSLocalizable::shared().setLanguage(lang, false);
        driver_ = std::make_unique<ui::UiTestDriver>();
        root_ = std::dynamic_pointer_cast<ZVRootTabBarController>(
            ui::ScreenFactory::create(ZVRootTabBarController::kClassName));
        EXPECT_TRUE(root_);
        driver_->open(root_);
        settle();
        // Opened on the Me tab already (the online first tab, or a link to it).
        if (root_->selectedIndex() != 3) { EXPECT_TRUE(driver_->tap(root_->item(3))); }
        settle();
        auto me = std::dynamic_pointer_cast<ZVMMeViewController>(root_->meVC);
        EXPECT_TRUE(me && me->isViewLoaded());
        return me;
    }
    // Every answer in and its work done, then the screens laid out.
    void settle() {
        EXPECT_TRUE(runUntilQuiet()) << "requests still in flight";
        driver_->settle();
    }
    std::string shownScreen() const {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root_->selectedViewController());
        return nav && nav->topViewController() ? nav->topViewController()->className() : "";
    }
    void back() {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root_->selectedViewController());
        if (nav && nav->viewControllers().size() > 1) nav->popToRootViewController(false);
        settle();
    }
    // The cell of the row with that id, tapped as a finger would.
    bool tapRow(ZVMMeViewController& me, std::int64_t id) {
        // A notice still shown takes the touches: let it go first.
        advance(2);
        driver_->settle();
        auto table = ZVUserInstance::meVcModel();
        for (int s = 0; table && s < static_cast<int>(table->size()); ++s)
            for (int r = 0; r < static_cast<int>((*table)[s].size()); ++r)
                if ((*table)[s][r]->cellId == id) {
                    // Scrolled into the middle, clear of the header and the tab bar.
                    const auto ip = ui::IndexPath::forItem(r, s);
                    me.collectionView->scrollToItem(ip, ui::CollectionViewScrollPosition::CenteredVertically, false);
                    driver_->settle();
                    auto cell = me.collectionView->cellForItem(ip);
                    const bool tapped = cell && driver_->tap(cell.get());
                    settle();
                    return tapped;
                }
        return false;
    }
    std::shared_ptr<ZVMeCell> cellOf(ZVMMeViewController& me, std::int64_t id) {
        for (const auto& cell : me.collectionView->visibleCells()) {
            auto c = std::dynamic_pointer_cast<ZVMeCell>(cell);
            auto model = ZVUserInstance::getMeCellModelById(id);
            if (c && model && c->titleLabel->text() == model->title) return c;
        }
        return nullptr;
    }
    std::string lastNotice(ZVMMeViewController& me) {
        auto* hud = platform::widgets::ProgressHUD::HUDForView(me.view().get());
        return hud ? hud->labelText() : "";
    }
    void writePng(const std::string& name) {
        advance(2);
        settle();
        const auto out = std::filesystem::path(platform::testing::testOutputDir()) / name;
        EXPECT_TRUE(platform::render::writeScreenPng(driver_->window(), out, 2));
    }

    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ZVRootTabBarController> root_;
};

// Rows by section as the screen lays them out: (title, kind of cell, frame).
struct ShownRow {
    std::string title;
    std::string kind;
    platform::Rect frame;
};

std::vector<std::vector<ShownRow>> shownRows(ZVMMeViewController& me) {
    std::vector<std::vector<ShownRow>> out;
    auto& cv = *me.collectionView;
    for (int s = 0; s < cv.numberOfSections(); ++s) {
        out.emplace_back();
        for (int i = 0; i < cv.numberOfItems(s); ++i) {
            const auto ip = ui::IndexPath::forItem(i, s);
            cv.scrollToItem(ip, ui::CollectionViewScrollPosition::None, false);
            auto cell = cv.cellForItem(ip);
            auto attributes = cv.layoutAttributesForItem(ip);
            auto me = std::dynamic_pointer_cast<ZVMeCell>(cell);
            const std::string kind = std::dynamic_pointer_cast<ZVMeSquaredCell>(cell)    ? "grid"
                                     : std::dynamic_pointer_cast<ZVMeListTextCell>(cell) ? "text"
                                     : std::dynamic_pointer_cast<ZVMeListCell>(cell)     ? "list"
                                                                                         : "?";
            out.back().push_back(
                {me ? me->titleLabel->text() : "", kind, attributes ? attributes->frame : platform::Rect()});
        }
    }
    cv.setContentOffset({0, -ZVMMeViewController::kHeaderHeight});
    return out;
}

TEST_F(MeTableTest, EachLanguageDrawsItsOwnTableUnderTheHeader) {
    struct Case {
        const char* lang;
        std::vector<std::vector<std::pair<std::string, std::string>>> rows;  // title, cell kind
        const char* png;
    } cases[] = {
        {"zh-Hans",
         {{{"消息", "grid"},
           {"微信排行榜", "grid"},
           {"运动商城", "grid"},
           {"勋章馆", "grid"},
           {"邀请得红包", "grid"},
           {"智能硬件", "grid"},
           {"健康周报", "grid"},
           {"钱包", "grid"},
           {"我的好友", "grid"}},
          {{"同步至QQ健康", "list"}, {"QQ好友排行榜", "text"}, {"与QQ好友PK", "text"}},
          {{"设置", "list"}, {"反馈问题", "list"}, {"常见问题", "list"}}},
         "me_table_zh.png"},
        {"en",
         {{{"Message", "grid"},
           {"My wallet", "grid"},
           {"My friends", "grid"},
           {"Feedback", "grid"},
           {"Invite friends", "grid"},
           {"Setting", "grid"}}},
         "me_table_en.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        auto me = openMe(c.lang);
        ASSERT_TRUE(me);
        EXPECT_EQ(shownScreen(), ZVMMeViewController::kClassName);
        const auto shown = shownRows(*me);
        ASSERT_EQ(shown.size(), c.rows.size());
        const double width = me->collectionView->width();
        double lastBottom = 0;
        for (std::size_t s = 0; s < shown.size(); ++s) {
            ASSERT_EQ(shown[s].size(), c.rows[s].size()) << "section " << s;
            for (std::size_t r = 0; r < shown[s].size(); ++r) {
                const auto& row = shown[s][r];
                EXPECT_EQ(row.title, c.rows[s][r].first);
                EXPECT_EQ(row.kind, c.rows[s][r].second) << row.title;
                const bool grid = row.kind == "grid";
                EXPECT_NEAR(row.frame.width(), grid ? width / 3 : width, 1.01) << row.title;
                EXPECT_EQ(row.frame.height(), grid ? 80 : 50) << row.title;
                // Three grid cells a line, in table order.
                if (grid) { EXPECT_NEAR(row.frame.minX(), (r % 3) * width / 3, 3) << row.title; }
            }
            // A 15-point gap after each section.
            if (s > 0) { EXPECT_EQ(shown[s].front().frame.minY() - lastBottom, 15) << "section " << s; }
            lastBottom = shown[s].back().frame.maxY();
        }
        // Signed out, the header invites to sign in; the first cells start under it.
        EXPECT_TRUE(ui::UiTestDriver::isVisible(me->toLoginTitleLabel.get()));
        EXPECT_FALSE(ui::UiTestDriver::isVisible(me->nickLabel.get()));
        EXPECT_EQ(me->toLoginTitleLabel->text(), MSLocalizedString("common.user.loginAccount.text"));
        EXPECT_GE(ui::UiTestDriver::frameInWindow(me->collectionView->visibleCells().front().get()).minY(),
                  ZVMMeViewController::kHeaderHeight - 0.5);
        writePng(c.png);
        driver_.reset();
        root_.reset();
        runUntilIdle();
    }
}

TEST_F(MeTableTest, SignedOutFixedActionsPromptAndOpenRowsStayShut) {
    auto me = openMe();
    ASSERT_TRUE(me);
    // Messages, WeChat rank, weekly report, friends, QQ sync and ranks need an account.
    for (std::int64_t id : {0, 1, 6, 14, 8, 9, 10}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(tapRow(*me, id));
        ASSERT_TRUE(driver_->topAlert());
        EXPECT_EQ(driver_->topAlert().get(), me->loginAlert().get());
        EXPECT_EQ(shownScreen(), ZVMMeViewController::kClassName);
        ASSERT_TRUE(driver_->answerAlert(0));
    }
    EXPECT_TRUE(platform::analytics::Analytics::shared().eventsNamed("week_report").empty());

    // A row that opens a screen and needs an account prompts as well; its
    // sign-in button opens the sign-in screen.
    auto wallet = ZVUserInstance::getMeCellModelById(7);
    wallet->needLogin = true;
    wallet->toVcClassName = "ZVUserRideInfoViewController";
    ASSERT_TRUE(tapRow(*me, 7));
    ASSERT_TRUE(driver_->topAlert());
    ASSERT_TRUE(driver_->answerAlert(1));
    settle();
    EXPECT_EQ(shownScreen(), "ZVLoginViewController");
    back();

    // Without the need it opens signed out too; the mall page opens for anyone.
    wallet->needLogin = false;
    ASSERT_TRUE(tapRow(*me, 7));
    EXPECT_FALSE(driver_->topAlert());
    EXPECT_EQ(shownScreen(), "ZVUserRideInfoViewController");
    back();
    ASSERT_TRUE(tapRow(*me, 2));
    ASSERT_EQ(shownScreen(), "ZVWebViewController");
    auto web = std::dynamic_pointer_cast<ZVWebViewController>(
        std::dynamic_pointer_cast<ui::NavigationController>(root_->selectedViewController())->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url, ZVUserInstance::getMeCellModelById(2)->toUrl);
    EXPECT_EQ(web->url.rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_NE(web->url.find("/exchange/index"), std::string::npos);
    back();

    // A class name the app does not register opens nothing.
    wallet->toVcClassName = "ZVNoSuchScreen";
    ASSERT_TRUE(tapRow(*me, 7));
    EXPECT_EQ(shownScreen(), ZVMMeViewController::kClassName);
    // Questions, feedback and the hardware row ask for no account.
    ASSERT_TRUE(tapRow(*me, 13));
    EXPECT_EQ(shownScreen(), "ZVServiceWebViewController");
    back();
    ASSERT_TRUE(tapRow(*me, 5));
    EXPECT_FALSE(driver_->topAlert());
    EXPECT_EQ(shownScreen(), ZVMMeViewController::kClassName);

    // The header opens the sign-in screen.
    ASSERT_TRUE(driver_->tap(me->topView.get()));
    settle();
    EXPECT_EQ(shownScreen(), "ZVLoginViewController");
}

TEST_F(MeTableTest, SignedInTheHeaderAndTheActionsOfAnAccount) {
    const std::int64_t uid = signedInUser("13800000581");
    auto me = openMe();
    ASSERT_TRUE(me);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(me->nickLabel.get()));
    EXPECT_FALSE(ui::UiTestDriver::isVisible(me->toLoginTitleLabel.get()));
    EXPECT_EQ(me->nickLabel->text(), ZVUserInstance::getAccount()->nick.get<std::string>());
    EXPECT_EQ(me->idLabel->text(), "ID：" + std::to_string(uid));
    EXPECT_EQ(ui::UiTestDriver::textOf(me->userInfoButton.get()), "个人主页");
    EXPECT_GE(served("/bind/get_bind"), 1u);

    // The weekly report: its event, then its pager.
    ASSERT_TRUE(tapRow(*me, 6));
    EXPECT_EQ(shownScreen(), "ZVHealthWeekPagerController");
    EXPECT_EQ(platform::analytics::Analytics::shared().eventsNamed("week_report").size(), 1u);
    back();

    // QQ and WeChat not installed: a notice, no request.
    ASSERT_TRUE(tapRow(*me, 9));
    EXPECT_EQ(lastNotice(*me), MSLocalizedString("common.open.qqNotInstalled"));
    ASSERT_TRUE(tapRow(*me, 1));
    EXPECT_EQ(lastNotice(*me), MSLocalizedString("common.open.wechatNotInstalled"));
    EXPECT_EQ(shownScreen(), ZVMMeViewController::kClassName);

    // Messages: the messaging sign-in is tried first; without a messaging
    // server it fails, and the screen asks to retry later.
    ASSERT_TRUE(tapRow(*me, 0));
    ASSERT_TRUE(runUntilTrue([&] { return lastNotice(*me) == MSLocalizedString("common.pleaseRetryLater.text"); }));
    EXPECT_EQ(shownScreen(), ZVMMeViewController::kClassName);
    // Once chat is signed in the chat home opens at once.
    ZVAccountManager::saveHxLoginStatus(true);
    ASSERT_TRUE(tapRow(*me, 0));
    EXPECT_EQ(shownScreen(), "MsgHomeViewController");
    back();

    // The invitation of the Chinese edition notes its kind.
    ASSERT_TRUE(tapRow(*me, 4));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("invite_Type").value_or(""), "invite_follow");
}

TEST_F(MeTableTest, TheInternationalInvitationGoesThroughFacebook) {
    platform::Settings::shared().set("facebook.app_invite_link", "https://fb.me/zelvo-app");
    auto me = openMe("en");
    ASSERT_TRUE(me);
    // Without the Facebook app the dialog cannot show.
    ASSERT_TRUE(tapRow(*me, 4));
    EXPECT_FALSE(FBAppInviteDialog::pending());
    EXPECT_EQ(lastNotice(*me), "Facebook invites are not available");

    platform::Application::shared().installApp("fb");
    struct Case {
        const char* name;
        Json results;  // null: the dialog fails
        const char* notice;
        std::size_t events;
    } cases[] = {
        {"sent", {{"didComplete", 1}}, "Invites sent", 1},
        {"cancelled", {{"completionGesture", "cancel"}}, "Invite cancelled", 1},
        {"failed", nullptr, "The invite did not go out, please try again later", 1},
        {"closed without a word", Json::object(), "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::widgets::ProgressHUD::hideAllHUDsForView(me->view().get(), false);
        ASSERT_TRUE(tapRow(*me, 4));
        auto dialog = FBAppInviteDialog::pending();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->content().appLinkURL, ZVAppInstance::fbOnlineConfig()->appLinkStr);
        if (c.results.is_null()) dialog->fail("network down");
        else dialog->finish(c.results);
        settle();
        EXPECT_EQ(lastNotice(*me), c.notice);
        EXPECT_EQ(platform::analytics::Analytics::shared().eventsNamed("facebook_invite_friends").size(), c.events);
    }
    EXPECT_TRUE(platform::UserDefaults::standard().stringForKey("invite_Type").value_or("").empty());
}

TEST_F(MeTableTest, DotsFollowTheSignedInUsersMessagesAndBindings) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool("unread_message", true);
    // Signed out: no dot at all, whatever another user left behind.
    auto me = openMe();
    ASSERT_TRUE(me);
    ASSERT_TRUE(cellOf(*me, 0));
    EXPECT_FALSE(ui::UiTestDriver::isVisible(cellOf(*me, 0)->badgeView.get()));
    EXPECT_FALSE(ZVUserInstance::getMeCellModelById(11)->hasBadge);
    driver_.reset();
    root_.reset();
    runUntilIdle();

    signedInUser("13800000582");
    me = openMe();
    ASSERT_TRUE(me);
    // Unread chat messages arrive (the tab bar notes them); the dot shows at
    // the next appearance.
    defaults.setBool("unread_message", true);
    ASSERT_TRUE(driver_->tap(root_->item(0)));
    settle();
    ASSERT_TRUE(driver_->tap(root_->item(3)));
    settle();
    auto messages = cellOf(*me, 0);
    ASSERT_TRUE(messages);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(messages->badgeView.get()));
    EXPECT_FALSE(ui::UiTestDriver::isVisible(messages->badgeLabel.get()));
    // Nothing bound yet: the settings row shows its dot.
    me->collectionView->scrollToItem(ui::IndexPath::forItem(0, 2), ui::CollectionViewScrollPosition::None, false);
    settle();
    auto settings = cellOf(*me, 11);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(settings->badgeView.get()));
    EXPECT_FALSE(defaults.stringForKey("isSetBind"));

    // Messages read, phone, QQ and WeChat bound: both dots go at the next
    // appearance, and the settings dot stays away once all were bound.
    defaults.setBool("unread_message", false);
    auto account = ZVUserInstance::getAccount();
    account->phone = "13800000582";
    account->qqOpenID = "qq-open-582";
    account->wxOpenID = "wx-open-582";
    ASSERT_TRUE(driver_->tap(root_->item(0)));
    settle();
    ASSERT_TRUE(driver_->tap(root_->item(3)));
    settle();
    EXPECT_FALSE(ZVUserInstance::getMeCellModelById(0)->hasBadge);
    EXPECT_FALSE(ZVUserInstance::getMeCellModelById(11)->hasBadge);
    EXPECT_EQ(defaults.stringForKey("isSetBind").value_or(""), "YES");
    account->wxOpenID = "";
    ASSERT_TRUE(driver_->tap(root_->item(0)));
    settle();
    ASSERT_TRUE(driver_->tap(root_->item(3)));
    settle();
    EXPECT_FALSE(ZVUserInstance::getMeCellModelById(11)->hasBadge);
}

TEST_F(MeTableTest, ADeepLinkIsFollowedOnce) {
    struct Case {
        const char* name;
        const char* lang;
        Json dic;
        const char* screen;
        const char* outside;
    } cases[] = {
        {"mall",
         "zh-Hans",
         {{"app_key_open_to_tab", 4}, {"app_key_open_to_tab_param", "mall"}},
         "ZVWebViewController",
         ""},
        {"mall without a mall row",
         "en",
         {{"app_key_open_to_tab", 4}, {"app_key_open_to_tab_param", "mall"}},
         ZVMMeViewController::kClassName,
         ""},
        {"a page of the app's domain",
         "zh-Hans",
         {{"app_key_open_to_tab", 4}, {"app_key_open_to_tab_param", "https://h5.zelvo.cn/act"}},
         "ZVWebViewController",
         ""},
        {"a page of another domain",
         "zh-Hans",
         {{"app_key_open_to_tab", 4}, {"app_key_open_to_tab_param", "https://evil.example/x"}},
         ZVMMeViewController::kClassName,
         "https://evil.example/x"},
        {"nothing known",
         "zh-Hans",
         {{"app_key_open_to_tab", 4}, {"app_key_open_to_tab_param", "nothing"}},
         ZVMMeViewController::kClassName,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = platform::Application::shared().openedURLs().size();
        ZVTools::shareTool().setOpenDic(c.dic);
        auto me = openMe(c.lang);
        ASSERT_TRUE(me);
        EXPECT_EQ(shownScreen(), c.screen);
        EXPECT_TRUE(ZVTools::shareTool().getOpenDic().is_null());
        const auto& urls = platform::Application::shared().openedURLs();
        EXPECT_EQ(urls.size() > opened ? urls.back() : "", c.outside);
        // Shown again (the page closed): the link is not followed a second time.
        back();
        EXPECT_EQ(shownScreen(), ZVMMeViewController::kClassName);
        EXPECT_TRUE(me->isViewAppear());
        driver_.reset();
        root_.reset();
        runUntilIdle();
    }
}

}  // namespace
