// Pushes after the real launch: at a cold start, while running in front, in
// the background, and the router's table of "notify_type".
#include "shell/app/tests/app_launch_test_support.h"

#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/login/zv_login_view_controller.h"

namespace {

using platform::Application;
using platform::UserDefaults;

// Sends push payloads through the launched app and checks which screen, local notification or
// stored token results. This helper marks a payload with the source "baidu", and most of the tests
// pass it in as launch options, as a remote push or as the user info of a local notification. The
// push handler's opened() count and the window's root controller then tell whether the router
// acted, and whether it did so just once. Stored sign-in state and server answers must be in place
// before launch(), because the launch reads them.
Json baidu(Json fields) {
    fields["source"] = "baidu";
    return fields;
}

// One row of the routing table. The screen is compared only when shown is true; otherwise the root
// must be the plain tab bar.
struct RouteCase {
    Json payload;
    bool shown;
    const char* screen;  // first screen of the new root stack ("" when none)
};

// Rows cover valid, missing, zero and negative ids as well as unknown types. An id is accepted as
// the number 12 or the text "12", while 0 and -3 open nothing.
TEST_F(AppLaunchTest, EveryNotifyTypeAtAColdStart) {
    const RouteCase cases[] = {
        {baidu({{"notify_type", "friend_apply"}, {"user_id", 12}}), true, "ZVNewFriendsViewController"},
        {baidu({{"notify_type", "friend_apply"}, {"user_id", "12"}}), true, "ZVNewFriendsViewController"},
        {baidu({{"notify_type", "friend_apply"}, {"user_id", 0}}), false, ""},
        {baidu({{"notify_type", "friend_apply"}, {"user_id", -3}}), false, ""},
        {baidu({{"notify_type", "friend_apply"}}), false, ""},
        {baidu({{"notify_type", "friend_verify"}, {"user_id", 12}}), true, "ZVFriendContactsViewController"},
        {baidu({{"notify_type", "new_message"}, {"from_user_id", 44}}), true, "ZVSendMessageViewController"},
        {baidu({{"notify_type", "new_message"}}), false, ""},
        {baidu({{"notify_type", "system_notify"}, {"url", "http://localhost/n/1"}}), true, "ZVWebViewController"},
        {baidu({{"notify_type", "system_notify"}, {"url", "not a url"}}), false, ""},
        {baidu({{"notify_type", "activity_invite"}, {"activity_id", 3}}), false, ""},
        {baidu({{"notify_type", "new_discussion"}}), false, ""},
        {baidu({{"notify_type", "web_notify"}}), false, ""},
        {baidu({{"notify_type", "photo_upload"}, {"photo_id", 9}}), false, ""},
        {baidu({{"notify_type", "   \n"}}), false, ""},
        {baidu({{"notify_type", "no_such_type"}}), false, ""},
        // The app's own pushes carry their fields inside deze/custom_content.
        {{{"aps", {{"alert", "hi"}}},
          {"deze", {{"custom_content", {{"notify_type", "friend_verify"}, {"user_id", 5}}}}}},
         true,
         "ZVFriendContactsViewController"},
        {{{"aps", {{"alert", "hi"}}}, {"deze", Json::object()}}, false, ""},
        // A chat push.
        {{{"f", "hx_anna"}, {"t", "hx_me"}, {"m", "id1"}, {"g", "group7"}}, true, "ChatViewController"},
    };
    for (const auto& c : cases) {
        // Adds the payload to each failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.payload.dump());
        // Each row needs its own cold start. The first TearDown closes the SetUp that the test
        // framework ran, and the last SetUp is closed by the framework's own TearDown, so the
        // calls stay paired.
        TearDown();
        SetUp();
        storeSignIn(false);
        guideSeen();
        launch({{platform::kLaunchOptionsRemoteNotificationKey, c.payload}});
        if (c.shown) {
            EXPECT_EQ(rootStackClass(), c.screen);
            // Exactly one opening is expected, so a screen that was opened twice fails even though
            // the root looks right.
            EXPECT_EQ(ZVPushServiceHandler::sharedInstance().opened(), 1);
        } else {
            EXPECT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);
        }
    }
}

TEST_F(AppLaunchTest, ChatPushesAreNormalisedForTheRouter) {
    // With a group in "g", the group id replaces the sender: "from" becomes "g1" rather than "a",
    // and message_type is 1. The nickname inside "ext" becomes chat_title.
    EXPECT_EQ(ZVAppDelegate::normalizedLaunchPush(
                  {{"f", "a"}, {"t", "b"}, {"m", "x"}, {"g", "g1"}, {"ext", {{"chat_attr_user_nick", "Ann"}}}}),
              (Json{{"source", "huanxin"},
                    {"notify_type", "hx_message_notify"},
                    {"from", "g1"},
                    {"message_type", 1},
                    {"chat_title", "Ann"}}));
    // Without "g" the sender "a" is kept and message_type is 0. With no "ext" there is no
    // chat_title key at all, as the whole object is compared.
    EXPECT_EQ(ZVAppDelegate::normalizedLaunchPush({{"f", "a"}, {"t", "b"}, {"m", "x"}}),
              (Json{{"source", "huanxin"}, {"notify_type", "hx_message_notify"}, {"from", "a"}, {"message_type", 0}}));
    // Without "m" it is no chat push.
    EXPECT_EQ(ZVAppDelegate::normalizedLaunchPush(
                  {{"f", "a"}, {"t", "b"}, {"deze", {{"custom_content", {{"notify_type", "web_notify"}}}}}}),
              (Json{{"notify_type", "web_notify"}}));
}

TEST_F(AppLaunchTest, AColdStartPushOpensItsScreenOnceAcrossTheSessionRefresh) {
    storeSignIn(true);
    guideSeen();
    UserDefaults::standard().setString(ZVTools::kPushTokenKey, "feed01");
    // The answer must be registered before launch(), which starts the session refresh by itself.
    server().answer("/sport/login",
                    platform::testing::Answer::json({{"code", 0}, {"user_id", kUserId}, {"xyy", "T1"}}));
    launch(
        {{platform::kLaunchOptionsRemoteNotificationKey, baidu({{"notify_type", "friend_apply"}, {"user_id", 12}})}});
    // Keeping the controller itself lets the later check notice a rebuilt stack. Comparing class
    // names would miss a second stack showing the same screen.
    auto first = window().rootViewController();
    EXPECT_EQ(rootStackClass(), "ZVNewFriendsViewController");
    // The push service hears the push was opened, as it came.
    EXPECT_EQ(platform::push::CloudPush::shared().handledNotifications(),
              std::vector<Json>{baidu({{"notify_type", "friend_apply"}, {"user_id", 12}})});
    // The id from the payload must have reached the handler, not just the type that picks the
    // screen.
    EXPECT_EQ(ZVPushServiceHandler::sharedInstance().friendUserId(), 12);

    // The refreshed session and the token registration open nothing more.
    ASSERT_TRUE(waitForPath("/sport/login"));
    // Waits for at least one registration, so the checks below run after both the refresh and the
    // registration have had their chance to open something.
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/sport/pusher_index_ios") >= 1; }));
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(window().rootViewController(), first);
    EXPECT_EQ(ZVPushServiceHandler::sharedInstance().opened(), 1);
    EXPECT_EQ(UserDefaults::standard().integerForKey("user_id"), kUserId);
}

// Signed out, a push asks for the sign-in first; once the user has signed
// in on that screen, the router opens the push's screen over the home tab.
TEST_F(AppLaunchTest, AColdStartPushWhileSignedOutAsksForTheSignInFirst) {
    // No sign-in is stored, which is what sends this launch to the sign-in screen instead of the
    // message screen.
    guideSeen();
    server().answer("/sport/login",
                    platform::testing::Answer::json({{"code", 0}, {"user_id", kUserId}, {"xyy", "T1"}}));
    launch({{platform::kLaunchOptionsRemoteNotificationKey,
             baidu({{"notify_type", "new_message"}, {"from_user_id", 44}})}});
    ASSERT_EQ(rootStackClass(), "ZVLoginViewController");
    // The push is held back, not used up: the count stays 0 here and reaches 1 after the sign-in
    // below.
    EXPECT_EQ(ZVPushServiceHandler::sharedInstance().opened(), 0);
    auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(window().rootViewController());
    auto login = std::dynamic_pointer_cast<ZVLoginViewController>(nav->viewControllers().front());
    ASSERT_TRUE(login);
    // From here the test acts as the user, typing into the fields of the real screen, so the
    // sign-in takes the same way as a tap on a device.
    platform::ui::UiTestDriver driver(delegate_->window());
    driver.settle();
    ASSERT_TRUE(driver.tap(login->userPhone.lock()));
    driver.type(login->userPhone.lock().get(), "13800000000");
    driver.type(login->userPasswd.lock().get(), "secret1");
    ASSERT_TRUE(driver.tap(login->loginBtn.lock()));
    // The sign-in goes through the server, so the held push opens some time after the tap and has
    // to be waited for.
    ASSERT_TRUE(runUntilTrue([&] { return ZVPushServiceHandler::sharedInstance().opened() == 1; }));
    // Unlike a cold start with a stored user, the root stays the tab bar and the push's screen
    // lies on top of it.
    EXPECT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);
    auto* top = driver.topScreen();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->className(), "ZVSendMessageViewController");
    // One request shows that opening the held push did not start another sign-in.
    EXPECT_EQ(server().requestCount("/sport/login"), 1u);
}

// A push at a launch that signs in with the stored account waits for that
// sign-in: no sign-in screen, no second sign-in, the screen once.
TEST_F(AppLaunchTest, AColdStartPushDuringTheLaunchSignInWaitsForIt) {
    auto& d = UserDefaults::standard();
    // Together these stored values describe a user who signed in earlier and whose account the
    // launch can use by itself: this version has run, "islogin" is "yes" and an account is saved.
    ranThisVersion();
    d.setString("islogin", "yes");
    ZVTools::saveLoginAccount("13800000000", "0123456789abcdef0123456789abcdef");
    guideSeen();
    // The delay of 0.2 s keeps the sign-in unfinished when launch() returns, so the check right
    // after it sees the push while it is still waiting.
    server().answer("/sport/login",
                    platform::testing::Answer::json({{"code", 0}, {"user_id", kUserId}, {"xyy", "T1"}}).withDelay(0.2));
    launch(
        {{platform::kLaunchOptionsRemoteNotificationKey, baidu({{"notify_type", "friend_apply"}, {"user_id", 12}})}});
    EXPECT_NE(rootStackClass(), "ZVLoginViewController");
    // The push must open by itself once the delayed answer arrives; the test touches no control in
    // between.
    ASSERT_TRUE(runUntilTrue([] { return ZVPushServiceHandler::sharedInstance().opened() == 1; }));
    EXPECT_EQ(rootStackClass(), "ZVNewFriendsViewController");
    EXPECT_TRUE(runUntilAnswered());  // a second sign-in would be in flight
    EXPECT_EQ(server().requestCount("/sport/login"), 1u);
    EXPECT_EQ(ZVPushServiceHandler::sharedInstance().opened(), 1);
    // The user id must come from the sign-in answer, as nothing in this test stored one.
    EXPECT_EQ(ZVAppInstance::userId(), kUserId);
}

TEST_F(AppLaunchTest, APushOpenedWhileRunningGoesOntoTheCurrentStack) {
    storeSignIn(false);
    guideSeen();
    launch();
    // A bare stack of one controller replaces the tab bar, so the effect of the push can be
    // counted: one screen before, two after.
    auto home = std::make_shared<platform::ui::ViewController>();
    auto nav = std::make_shared<platform::ui::NavigationController>(home);
    window().setRootViewController(nav);
    platform::LocalNotification n;
    n.userInfo = baidu({{"notify_type", "friend_verify"}, {"user_id", 12}});
    delegate_->didReceiveLocalNotification(n);
    // The root must be the same object as before. A running app gets the screen pushed, where a
    // cold start replaces the root.
    EXPECT_EQ(window().rootViewController(), nav);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->className(), "ZVFriendContactsViewController");
    EXPECT_EQ(platform::push::CloudPush::shared().handledNotifications(), std::vector<Json>{n.userInfo});

    // While recording a push opens nothing.
    ZVSportTool::shareSportTool()->setIsSportRecording(true);
    // The same notification is delivered again, so the recording flag is the one thing that
    // differs from the delivery that worked.
    delegate_->didReceiveLocalNotification(n);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(AppLaunchTest, BackgroundPushesBecomeLocalNotificationsActiveOnesOnlyRefreshTheInbox) {
    storeSignIn(false);
    guideSeen();
    launch();
    auto& app = Application::shared();
    // Forgets the requests of the launch, so the wait for the inbox below can be met only by one
    // that follows the push.
    server().clearRequests();
    app.deliverRemoteNotification(baidu({{"notify_type", "friend_apply"}, {"user_id", 12}}));
    // In front, the push leaves no local notification and refreshes the inbox instead.
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    EXPECT_TRUE(waitForPath("/message/user_msgs"));

    // The same payload now arrives in the background. Three pushes follow, and their order gives
    // the indexes 0, 1 and 2 that are read below.
    app.enterBackground();
    app.deliverRemoteNotification(baidu({{"notify_type", "friend_apply"}, {"user_id", 12}}));
    app.deliverRemoteNotification({{"aps", {{"alert", "New friend"}}}, {"deze", Json::object()}});
    // An alert with a title gives its body.
    app.deliverRemoteNotification(
        {{"aps", {{"alert", {{"title", "Zelvo"}, {"body", "Ann follows you"}}}}}, {"deze", Json::object()}});
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(app.scheduledLocalNotifications().size(), 3u);
    EXPECT_EQ(app.scheduledLocalNotifications()[2].alertBody, "Ann follows you");
    // The first push has no "aps" alert, so its text falls back to the localised app name. The
    // second has a plain text alert, which is used as it is.
    EXPECT_EQ(app.scheduledLocalNotifications()[0].alertBody,
              MSLocalizable::shared().localizedStringForKey("common.appName1"));
    EXPECT_EQ(app.scheduledLocalNotifications()[1].alertBody, "New friend");
    EXPECT_EQ(app.scheduledLocalNotifications()[0].soundName, "default");

    // While recording nothing is re-posted.
    ZVSportTool::shareSportTool()->setIsSportRecording(true);
    app.deliverRemoteNotification(baidu({{"notify_type", "friend_apply"}, {"user_id", 12}}));
    // Still the three from before: the push during a recording added none.
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 3u);
}

TEST_F(AppLaunchTest, OpeningAnyLocalNotificationClearsTheBadge) {
    launch();
    Application::shared().iconBadgeNumber = 4;
    // The notification carries no payload, so the badge must be cleared even when there is nothing
    // to route.
    delegate_->didReceiveLocalNotification(platform::LocalNotification{});
    EXPECT_EQ(Application::shared().iconBadgeNumber, 0);
}

TEST_F(AppLaunchTest, TheDeviceTokenIsKeptAndTheChannelBound) {
    launch();
    // The token comes in its printed form. Dropping the angle brackets and the space turns "<a1b2
    // c3d4>" into "a1b2c3d4", which both the defaults and the push service must hold.
    Application::shared().deliverDeviceToken("<a1b2 c3d4>");
    EXPECT_EQ(UserDefaults::standard().stringForKey(ZVTools::kPushTokenKey), "a1b2c3d4");
    EXPECT_EQ(platform::push::CloudPush::shared().deviceToken(), "a1b2c3d4");
    // The channel id arrives later than the token, so the test runs the loop until it is no longer
    // empty.
    ASSERT_TRUE(runUntilTrue([] { return !platform::push::CloudPush::shared().channelId().empty(); }));
}

}  // namespace
