// State changes, URLs from other apps and quick actions after the real launch.
#include "shell/app/tests/app_launch_test_support.h"

#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "account/session/zv_account_manager.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/signin/qq_kit.h"
#include "platform/signin/signin_drivers.h"
#include "platform/ui/alert.h"
#include "platform/widgets/hud.h"
#include "shell/hud/loading_view_manager.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

namespace {

using platform::Application;
using platform::UserDefaults;

// With a real recording: records/home/tests/app_termination_test.cpp.
TEST_F(AppLaunchTest, ComingBackClearsTheBadgeAndTerminationTellsTheExtensionsNoRunGoesOn) {
    launch();
    auto& app = Application::shared();
    // What a recording screen left for the widget and the watch.
    UserDefaults::appGroup().setString(ZVAppDelegate::kRunStateKey, "run");
    app.enterBackground();
    app.iconBadgeNumber = 3;
    // Coming back clears the badge but must leave the run state at "run", since a recording may go
    // on across a trip to the background. Termination is what turns it into "stop".
    app.enterForeground();
    EXPECT_EQ(app.iconBadgeNumber, 0);
    EXPECT_EQ(UserDefaults::appGroup().stringForKey(ZVAppDelegate::kRunStateKey), "run");
    app.terminate();
    EXPECT_EQ(UserDefaults::appGroup().stringForKey(ZVAppDelegate::kRunStateKey), "stop");
}

TEST_F(AppLaunchTest, BecomingActiveTellsWhetherBackgroundRefreshIsAvailable) {
    launch();
    std::vector<std::string> seen;
    // Observing starts after launch(), so nothing posted during the launch gets into the list.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "ShowBackgroundRefreshStatus",
        [&](const platform::Notification& n) { seen.push_back(std::any_cast<std::string>(n.object)); });
    auto& app = Application::shared();
    app.setBackgroundRefreshStatus(platform::BackgroundRefreshStatus::Denied);
    app.enterBackground();
    app.enterForeground();
    app.setBackgroundRefreshStatus(platform::BackgroundRefreshStatus::Available);
    // The first round went through the background and this one only loses and regains activity.
    // Each must post exactly once, giving "NO" and then "YES"; changing the status alone posts
    // nothing.
    app.resignActive();
    app.becomeActive();
    // The observer writes to a local vector by reference, so it has to be removed before the test
    // returns.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(seen, (std::vector<std::string>{"NO", "YES"}));
}

TEST_F(AppLaunchTest, RequestFailuresTheKitHandlesShowTheirMessage) {
    launch();
    const std::pair<const char*, const char*> cases[] = {
        {"ms_http_net_error_notify", "NETWORK_ERROR"},
        {"ms_http_server_error_notify", "SERVER_ERROR"},
        {"ms_http_net_canceled_notify", "NETWORK_CANCEL"},
    };
    // Each notification name is paired with the key of the text it should show, and the name is
    // added to the failure message.
    for (const auto& [name, key] : cases) {
        platform::NotificationCenter::defaultCenter().post(name);
        // The HUD is read straight after the post, with no turn of the run loop between, so the
        // handler has to show it during the post.
        auto hud = LoadingViewManager::sharedInstance().HUD();
        ASSERT_TRUE(hud) << name;
        EXPECT_EQ(hud->labelText(), MSLocalizable::shared().localizedStringForKey(key)) << name;
        advance(2);
    }
    // An expired session is treated differently from the three failures above: it raises an alert
    // with a title and a message, not a HUD.
    platform::NotificationCenter::defaultCenter().post("ms_http_token_timeout_notify");
    auto alerts = platform::ui::AlertView::shown();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title, "登录超时");
    EXPECT_EQ(alerts[0]->message, "您的登录已失效，请重新登录");
    // Closes the alert without animation, so it does not stay in the shared list of shown alerts.
    alerts[0]->dismissWithClickedButtonIndex(0, false);
}

// The source is the bundle id of the sending app. It matters as much as the URL: the same payment
// URL is accepted from one sender and refused from another.
struct UrlCase {
    const char* url;
    const char* source;
    bool handled;
};

TEST_F(AppLaunchTest, UrlsByTheirBeginning) {
    guideSeen();
    launch();
    const UrlCase cases[] = {
        {"todayExtension://open", "com.zelvo.app.today", true},
        {"watchExtenstion://?action=drawReward", "com.zelvo.app.watchkitextension", true},
        {"abc", "com.example", false},                                      // too short: the share kit's, none here
        {"https://www.zelvo.cn/x", "com.apple.mobilesafari", false},        // any other scheme
        {"alipayzelvo://safepay/?result=9000", "com.example.fake", false},  // not from the payment app
        {"alipayzelvo://safepay/?result=9000", ZVAppDelegate::kAlipaySourceApp, true},
    };
    // One launch serves all rows, so they run in order on the same app, and a failure names both
    // the URL and its sender.
    for (const auto& c : cases)
        EXPECT_EQ(Application::shared().deliverOpenURL(c.url, c.source), c.handled) << c.url << " from " << c.source;
}

TEST_F(AppLaunchTest, ADeepLinkReplacesTheTabBarUnlessARecordingIsUnderWay) {
    guideSeen();
    launch();
    // Holding the old controller keeps it alive, so the new one cannot get the same address and be
    // taken for it.
    auto before = window().rootViewController();
    EXPECT_TRUE(
        Application::shared().deliverOpenURL("zelvoRid://open?app_key_open_to_tab=3", "com.apple.mobilesafari"));
    EXPECT_NE(window().rootViewController(), before);
    EXPECT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);
    // The new tab bar opens the link's tab (the third); the page screen of
    // that tab takes the link (it names no page) and clears it.
    auto tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(window().rootViewController());
    ASSERT_TRUE(tabs);
    // The link counts tabs from one and the controller from zero, so 3 in the link is index 2
    // here.
    EXPECT_EQ(tabs->selectedIndex(), 2);
    EXPECT_TRUE(ZVTools::shareTool().openDic.is_null());

    // Without "?": an empty dictionary, still a new tab bar.
    before = window().rootViewController();
    EXPECT_TRUE(Application::shared().deliverOpenURL("zelvoRid://open", "com.apple.mobilesafari"));
    // An empty object differs from null: null means the link was taken and cleared, as above,
    // while this link is still stored.
    EXPECT_EQ(ZVTools::shareTool().openDic, Json::object());
    EXPECT_NE(window().rootViewController(), before);

    // During a recording the URL still counts as handled, but the root stays and the link is not
    // stored. openDic keeps the empty object of the previous step instead of the link's tab 1.
    ZVSportTool::shareSportTool()->setIsSportRecording(true);
    before = window().rootViewController();
    EXPECT_TRUE(
        Application::shared().deliverOpenURL("zelvoRid://open?app_key_open_to_tab=1", "com.apple.mobilesafari"));
    EXPECT_EQ(window().rootViewController(), before);
    EXPECT_EQ(ZVTools::shareTool().openDic, Json::object());
}

TEST_F(AppLaunchTest, QQSignInDataIsTakenOnlyFromQQAndNeverLogged) {
    launch();
    // QQ has to look installed before the sign-in starts, and the assertion below makes sure that
    // a request is really waiting for its return.
    platform::signin::QQDriver::installApp();
    auto qq = ZVUserInstance::qqMgr();
    qq->QQLogin([](const std::shared_ptr<MSBaseResult>&) {});
    // Marks the expected return as a sign-in. The marker must survive a refused URL and be gone
    // after an accepted one.
    UserDefaults::standard().setString(ZVQQMgr::kCallbackTypeKey, "qq_login");
    ASSERT_TRUE(platform::signin::QQDriver::hasPending());
    // The open id and the token are distinctive texts, so the search through the log below cannot
    // match something else.
    const std::string url = platform::signin::QQDriver::succeedUrl("OPENID5150", "TOKEN8a7b6c");

    // Another app that knows the scheme cannot sign the user in.
    EXPECT_FALSE(Application::shared().deliverOpenURL(url, "com.example.fake"));
    EXPECT_TRUE(platform::signin::QQDriver::hasPending());
    EXPECT_EQ(UserDefaults::standard().stringForKey(ZVQQMgr::kCallbackTypeKey), "qq_login");

    EXPECT_TRUE(Application::shared().deliverOpenURL(url, ZVAppDelegate::kQQSourceApp));
    EXPECT_FALSE(platform::signin::QQDriver::hasPending());
    EXPECT_FALSE(UserDefaults::standard().contains(ZVQQMgr::kCallbackTypeKey));

    // Writes out buffered lines before the file is read, so the search covers what was logged for
    // both deliveries.
    MSLog::flush();
    const std::string log = platform::files::read(MSLog::currentLogFilePath()).value_or("");
    // Shows that the log does have an entry about the URL. Without it, the two searches for
    // secrets would also pass on an empty or missing file.
    EXPECT_NE(log.find("sourceApplicationurlStr"), std::string::npos);
    EXPECT_EQ(log.find("TOKEN8a7b6c"), std::string::npos);
    EXPECT_EQ(log.find("OPENID5150"), std::string::npos);
}

TEST_F(AppLaunchTest, AQQHealthReturnHandsTheOpenIdToTheAccountManagerOnlyFromQQ) {
    launch();
    // This URL uses QQ's scheme but is no answer to a sign-in: none was started here, and it
    // carries its own "type=run".
    const std::string url = "tencent" + ZVQQMgr::qqAppId() + "://openid=HEALTH77&accesstoken=TKN&type=run";
    EXPECT_FALSE(Application::shared().deliverOpenURL(url, "com.example.fake"));
    // The refused URL must leave no open id behind, so the value checked at the end can come only
    // from the delivery by QQ.
    EXPECT_TRUE(ZVAccountManager::shareAccountManager()->qqOpenID.empty());
    EXPECT_TRUE(Application::shared().deliverOpenURL(url, ZVAppDelegate::kQQSourceApp));
    EXPECT_EQ(ZVAccountManager::shareAccountManager()->qqOpenID, "HEALTH77");
}

TEST_F(AppLaunchTest, WechatSignInReturnsAreTakenOnlyFromWechat) {
    launch();
    Application::shared().installApp("weixin");
    // The callback sets this by reference, and it stays false until the return is really accepted.
    bool answered = false;
    ZVUserInstance::wechatMgr()->wechatLogin([&](const std::shared_ptr<MSBaseResult>&) { answered = true; });
    const std::string url = platform::signin::WechatDriver::succeedUrl("CODE42");
    EXPECT_FALSE(Application::shared().deliverOpenURL(url, "com.example.fake"));
    EXPECT_FALSE(answered);
    // The same URL now arrives through the WeChat driver and completes the sign-in, which shows
    // that the refusal had not ended the waiting request.
    EXPECT_TRUE(platform::signin::WechatDriver::deliver(url));
    EXPECT_TRUE(answered);
}

TEST_F(AppLaunchTest, AQuickActionNeedsAUserAndNoRecording) {
    guideSeen();
    launch();
    // One item is chosen three times, with no user, with a user and during a recording, so the
    // result depends on the state alone.
    platform::ShortcutItem run;
    run.type = ZVShortCutMgr::kOutdoorRunType;
    auto before = window().rootViewController();
    // Checks the precondition. If the launch had left a user id, the first choice would test the
    // wrong case.
    ASSERT_FALSE(ZVAppInstance::hasUserId()) << UserModel::shareUserModel()->userID.dump();
    Application::shared().chooseShortcutItem(run);  // no user id
    EXPECT_EQ(window().rootViewController(), before);

    // Sets just the user id on the shared model, without a sign-in, to show that the id is the
    // missing condition.
    UserModel::shareUserModel()->userID = kUserId;
    Application::shared().chooseShortcutItem(run);
    EXPECT_NE(window().rootViewController(), before);
    EXPECT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);

    ZVSportTool::shareSportTool()->setIsSportRecording(true);
    // The accepted choice replaced the root, so the reference has to be taken again before testing
    // the recording.
    before = window().rootViewController();
    Application::shared().chooseShortcutItem(run);
    EXPECT_EQ(window().rootViewController(), before);
}

TEST_F(AppLaunchTest, ALaunchFromAQuickActionKeepsTheInstalledItems) {
    guideSeen();
    storeSignIn(false);
    // The item is installed before the launch and has a type of its own, so a list rebuilt by the
    // launch would show as another count or another type.
    Application::shared().shortcutItems = {platform::ShortcutItem{"kept", "Kept", "", "", nullptr}};
    launch({{platform::kLaunchOptionsShortcutItemKey, {{"type", ZVShortCutMgr::kOutdoorRunType}}}});
    ASSERT_EQ(Application::shared().shortcutItems.size(), 1u);
    EXPECT_EQ(Application::shared().shortcutItems[0].type, "kept");
}

}  // namespace
