// The QQ-health screen and the WeChat rank on the launched app, with the
// URLs QQ and WeChat open back into it.
#include "shell/app/tests/app_launch_test_support.h"

#include "account/manager/zv_qq_mgr.h"
#include "foundation/hubs/zv_online_config.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/locale.h"
#include "platform/signin/signin_drivers.h"
#include "platform/signin/wechat_kit.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/ui_test_driver.h"
#include "records/health/zv_sync_qq_health_view_controller.h"
#include "records/health/zv_wechat_helper.h"
#include "shell/web/zv_web_view_controller.h"

namespace {

using platform::Application;
using platform::UserDefaults;
using platform::testing::Answer;

// Adds two helpers to the launch fixture: one sets the online configuration, the other opens the
// QQ-health screen on a bare stack. Tests that need the whole app call launch() themselves; the
// others only wire the hubs.
class QQWechatEntriesTest : public AppLaunchTest {
protected:
    // The WeChat kit is shared by the whole process and remembers its last profile request, so it
    // is reset before the base class takes the app down.
    void TearDown() override {
        platform::signin::WechatKit::shared().reset();
        platform::ui::ScreenFactory::unregisterClass(ZVSyncQQHealthViewController::kClassName);
        AppLaunchTest::TearDown();
    }
    // Replaces the whole dictionary, so an empty object also removes what an earlier case had set.
    static void setOnline(const Json& dic) {
        UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, dic);
    }
    // Pushes the screen over an empty controller, which lets the back button pop. The flag goes in
    // as a creation parameter, so it is set before the view loads. The window belongs to the
    // driver, so the caller keeps the driver alive while it uses the screen.
    static std::shared_ptr<ZVSyncQQHealthViewController> openQQHealth(platform::ui::UiTestDriver& driver,
                                                                      bool fromSignIn = false) {
        auto screen = std::dynamic_pointer_cast<ZVSyncQQHealthViewController>(platform::ui::ScreenFactory::create(
            ZVSyncQQHealthViewController::kClassName, {{"bNotLuanchPushNotify", fromSignIn}}));
        auto nav = driver.openInNavigation(std::make_shared<platform::ui::ViewController>());
        nav->pushViewController(screen, false);
        driver.settle();
        return screen;
    }
};

TEST_F(QQWechatEntriesTest, TheQQHealthPageOpensThroughQQsForwardLinkOrInTheBrowser) {
    ZVWireHubs();
    struct Case {
        const char* name;
        Json online;
        bool qqInstalled;
        std::string opened;
    };
    // What follows this prefix is the page's address, first in Base64 and then percent-encoded.
    // The built-in address has 23 bytes, two more than a multiple of three, so its text ends in
    // one = sign, written %3D; the online one has 28 bytes and ends in two.
    const std::string forward = "mqqapi://forward/url?src_type=web&version=1&url_prefix=";
    // The cases cross the page's source with QQ being installed or not. An online value that is
    // not a string, such as the 7 in the last case, counts as no value and gives the built-in
    // page.
    const std::vector<Case> cases = {
        // The Base64 text's + and = signs travel percent-encoded.
        {"online page, QQ",
         {{"qq_health_url", "https://h5.qq.com/run?t=ab~~"}},
         true,
         forward + "aHR0cHM6Ly9oNS5xcS5jb20vcnVuP3Q9YWJ%2Bfg%3D%3D"},
        {"built-in page, QQ", Json::object(), true, forward + "aHR0cHM6Ly95dW5kb25nLnFxLmNvbS8%3D"},
        {"online page, no QQ",
         {{"qq_health_url", "https://h5.qq.com/run?t=ab~~"}},
         false,
         "https://h5.qq.com/run?t=ab~~"},
        {"built-in page, no QQ", {{"qq_health_url", 7}}, false, "https://yundong.qq.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOnline(c.online);
        if (c.qqInstalled) platform::signin::QQDriver::installApp();
        else platform::signin::QQDriver::uninstallApp();
        // The list of opened addresses belongs to the shared application, so it is emptied to let
        // each case expect exactly one entry.
        Application::shared().clearOpenedURLs();
        // A new driver for each case builds the screen again under that case's configuration.
        platform::ui::UiTestDriver driver;
        auto screen = openQQHealth(driver);
        ASSERT_TRUE(driver.tap(screen->checkInQQBtn));
        ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
        EXPECT_EQ(Application::shared().openedURLs()[0], c.opened);
        // The forward link carries the page's address.
        if (c.qqInstalled) {
            // Undoes the two encodings in reverse order, percent signs first and Base64 second,
            // and compares the result with the address the screen itself works out.
            const std::string encoded = c.opened.substr(forward.size());
            EXPECT_EQ(platform::crypto::base64Decode(*platform::crypto::percentDecode(encoded)),
                      ZVSyncQQHealthViewController::qqHealthPageUrl());
        }
        // Synchronising and changing the binding do nothing.
        ASSERT_TRUE(driver.tap(screen->syncBtn));
        ASSERT_TRUE(driver.tap(screen->changeBindBtn));
        EXPECT_EQ(Application::shared().openedURLs().size(), 1u);
    }
}

TEST_F(QQWechatEntriesTest, TheLastSyncTimeReadsOnA24HourClock) {
    ZVWireHubs();
    UserModel::shareUserModel()->nick = "Lan";
    {
        // The inner scope ends the first driver and its screen before a second one is opened below
        // with a stored date.
        platform::ui::UiTestDriver driver;
        auto screen = openQQHealth(driver);
        // No sync date is stored yet, so the label shows the "not synchronised" text instead of a
        // time.
        EXPECT_EQ(screen->lastSyncTime->text(), MSLocalizedString("common.notSync"));
        EXPECT_EQ(screen->qqNickname->text(), "Lan");
        // Opened from the Me screens: no success panel, back pops.
        EXPECT_EQ(screen->bindSuccessView->alpha(), 0);
        ASSERT_TRUE(driver.tap(screen->backBtn));
        driver.settle();
        EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 1u);
    }
    // 15:04:05 in the phone's zone (+8 h).
    const double afternoon = platform::DateFormatter("yyyy-MM-dd HH:mm:ss").parse("2025-03-09 15:04:05").value();
    // Stored before the second screen is opened, as the label is checked without any further
    // refresh.
    UserDefaults::standard().setDate(ZVSyncQQHealthViewController::kLastSyncDateKey, afternoon);
    platform::ui::UiTestDriver driver;
    auto screen = openQQHealth(driver);
    EXPECT_EQ(screen->lastSyncTime->text(), "2025-03-09 15:04:05");
    const auto shot = platform::render::renderWindow(driver.window());
    ASSERT_TRUE(shot);
    shot->writePng(std::string(platform::testing::testOutputDir()) + "/qq_health_screen.png");
}

// The step-counting setting is written on leaving only if the user has no stored choice and the
// online configuration says "YES". A stored "no" survives, and without the online "YES" the key
// stays absent.
TEST_F(QQWechatEntriesTest, LeavingSwitchesStepCountingOnOnlyForUsersWhoNeverChose) {
    ZVWireHubs();
    // An empty optional means that the key is absent, both for the user's earlier choice and for
    // the expected result.
    struct Case {
        std::optional<std::string> chosen;
        Json online;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {std::nullopt, {{"is_auto_pedometer_open", "YES"}}, "yes"},
        {"no", {{"is_auto_pedometer_open", "YES"}}, "no"},
        {std::nullopt, {{"is_auto_pedometer_open", "NO"}}, std::nullopt},
        {std::nullopt, Json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto& d = UserDefaults::standard();
        // The first case leaves "yes" behind, which would count as the user's choice in the cases
        // after it.
        d.remove(ZVSyncQQHealthViewController::kAutoPedometerKey);
        if (c.chosen) d.setString(ZVSyncQQHealthViewController::kAutoPedometerKey, *c.chosen);
        setOnline(c.online);
        platform::ui::UiTestDriver driver;
        auto screen = openQQHealth(driver);
        // Opening the screen is not enough; going back is the step under test.
        ASSERT_TRUE(driver.tap(screen->backBtn));
        driver.settle();
        EXPECT_EQ(d.stringForKey(ZVSyncQQHealthViewController::kAutoPedometerKey), c.after) << c.online.dump();
    }
}

// Follows a user unknown to the server from QQ's first link to the finished registration. The
// server's answers are prepared before the first link arrives, because each reply leads the app to
// its next request.
TEST_F(QQWechatEntriesTest, ANewQQUserFromQQHealthLandsOnTheScreenAsTheWindowRoot) {
    guideSeen();
    launch();
    // Sends the profile request meant for QQ's own server to the test server, where the nickname
    // is answered below.
    platform::Settings::shared().set("qq.open_api_host", baseUrl());
    platform::signin::QQDriver::installApp();
    // Code 2 tells the app that this QQ user has no account, which leads it to register one
    // instead of signing in.
    server().answer("/sport/get_user_id_by_openid", Answer::json({{"code", 2}, {"msg", "no user"}}));
    server().answer("/user/get_simple_userinfo", Answer::json({{"ret", 0}, {"nickname", "Lan"}, {"gender", "女"}}));
    // The new account's number, 800, has to come back as the signed-in user at the end of the
    // flow.
    server().answer("/sport/qq_register", Answer::json({{"code", 0}, {"user_id", 800}, {"xyy", "T800"}}));
    server().answer("/sport/get_user_info",
                    Answer::json({{"code", 0}, {"info", Json::array({{{"user_id", 800}, {"nick", "Lan"}}})}}));
    // Built from the configured app id, so the links match the scheme the app expects.
    const std::string scheme = "tencent" + ZVQQMgr::qqAppId() + "://";
    // QQ health opens the app with the QQ user; signed out, the app asks QQ
    // to sign in, and QQ comes back.
    ASSERT_TRUE(Application::shared().deliverOpenURL(scheme + "openid%3DNEWQ%26accesstoken%3DNEWT%26type%3Drun",
                                                     ZVAppDelegate::kQQSourceApp));
    // Gives the app time to ask QQ for the sign-in; the next link is QQ's reply to that request.
    advance(1);
    ASSERT_TRUE(Application::shared().deliverOpenURL(scheme + "qzapp", ZVAppDelegate::kQQSourceApp));
    ASSERT_TRUE(runUntilTrue([&] { return rootStackClass() == ZVSyncQQHealthViewController::kClassName; }));
    // The screen is the first controller of the root stack, with nothing beneath it, so back
    // cannot simply pop here.
    auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(window().rootViewController());
    auto screen = std::dynamic_pointer_cast<ZVSyncQQHealthViewController>(nav->viewControllers()[0]);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->bNotLuanchPushNotify);
    // Asking for the view loads it, which makes sure the labels exist before they are read.
    screen->view();
    runUntilIdle();
    EXPECT_EQ(screen->qqNickname->text(), "Lan");
    // After a sign-in the success panel is fully visible, whereas it starts at 0 when the screen
    // is opened from the Me screens.
    EXPECT_EQ(screen->bindSuccessView->alpha(), 1);
    EXPECT_EQ(ZVAppInstance::userId(), 800);
    window().layoutIfNeeded();
    const auto shot = platform::render::renderWindow(window());
    ASSERT_TRUE(shot);
    shot->writePng(std::string(platform::testing::testOutputDir()) + "/qq_health_after_sign_in.png");

    // Staying fades the panel out; back puts the tab bar in place.
    screen->stayZelvoBtn->sendActionsForControlEvents(platform::ui::ControlEventTouchUpInside);
    // Moves the clock past the fade, so that the panel's final value is read.
    advance(0.3);
    EXPECT_EQ(screen->bindSuccessView->alpha(), 0);
    EXPECT_EQ(rootStackClass(), ZVSyncQQHealthViewController::kClassName);
    screen->backBtn->sendActionsForControlEvents(platform::ui::ControlEventTouchUpInside);
    EXPECT_EQ(rootClass(), "ZVRootTabBarController");
}

// Puts the screen at the window's root by hand, in the state a sign-in would leave, so no server
// answers are needed.
TEST_F(QQWechatEntriesTest, ReturningToQQHealthOpensThePageAndPutsTheTabBarInPlace) {
    guideSeen();
    launch();
    platform::signin::QQDriver::installApp();
    auto screen = std::dynamic_pointer_cast<ZVSyncQQHealthViewController>(platform::ui::ScreenFactory::create(
        ZVSyncQQHealthViewController::kClassName, {{"bNotLuanchPushNotify", true}}));
    ASSERT_TRUE(screen);
    window().setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
    runUntilIdle();
    EXPECT_EQ(screen->bindSuccessView->alpha(), 1);
    Application::shared().clearOpenedURLs();
    screen->backToQQBtn->sendActionsForControlEvents(platform::ui::ControlEventTouchUpInside);
    ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
    // Searching from position 0 and expecting 0 means "starts with". The exact address is left to
    // the test of the check-in button.
    EXPECT_EQ(Application::shared().openedURLs()[0].rfind("mqqapi://forward/url?", 0), 0u);
    // The root changes at once, so the tab bar is already there when the user comes back from QQ.
    EXPECT_EQ(rootClass(), "ZVRootTabBarController");
}

TEST_F(QQWechatEntriesTest, TheWechatRankMarksTheUserAndOpensTheOfficialAccount) {
    guideSeen();
    launch();
    // The shown flag is stored per user id, so each step below uses an id of its own: 731 without
    // WeChat, 732 with it, and 733 as one that never opened the rank.
    UserModel::shareUserModel()->userID = 731;
    auto web = std::make_shared<ZVWebViewController>();
    // The app id is taken from the settings, so the expected link follows the configuration; the
    // account name and profile type are fixed.
    const std::string wanted = "weixin://app/" + platform::Settings::shared().text("wechat.app_id") +
                               "/jumpToBizProfile/?username=gh_5c2e8a7f41d3&profile_type=0";
    // Without WeChat the flag is set all the same and nothing leaves.
    Application::shared().clearOpenedURLs();
    web->openWechatRank();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(ZVWechatHelper::shownKeyForUser("731")));
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    EXPECT_EQ(ZVWechatHelper::shareHelper().delegate(), web);

    // From here on WeChat's scheme can be opened, so the same call now has to send the link as
    // well as set the flag.
    Application::shared().installApp("weixin");
    UserModel::shareUserModel()->userID = 732;
    web->openWechatRank();
    ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(Application::shared().openedURLs()[0], wanted);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(ZVWechatHelper::shownKeyForUser("732")));
    // Checks that the key is absent, because reading it as a boolean could not tell a missing flag
    // from a stored false.
    EXPECT_FALSE(UserDefaults::standard().contains(ZVWechatHelper::shownKeyForUser("733")));
    const auto sent = platform::signin::WechatKit::shared().lastBizProfileRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->profileType, 0);

    // WeChat's return from the profile signs nobody in and changes nothing:
    // no sign-in is awaited, so the share kit takes it as a WeChat return.
    const size_t requests = server().requests().size();
    const std::string back = platform::signin::WechatKit::shared().bizProfileCallbackUrl();
    EXPECT_TRUE(Application::shared().deliverOpenURL(back, ZVAppDelegate::kWechatSourceApp));
    ASSERT_FALSE(platform::share::SocialShareKit::shared().returns().empty());
    EXPECT_EQ(platform::share::SocialShareKit::shared().returns().back(), back);
    runUntilIdle();
    EXPECT_EQ(server().requests().size(), requests);
    // The id is still the one for nobody signed in. Setting userID on the user model above did not
    // sign a user in, and neither did WeChat's return.
    EXPECT_EQ(ZVAppInstance::userId(), -99);
}

}  // namespace
