/*
 * Drives the shared Application through launch, background, URLs, notifications and network
 * changes, and checks what came of it in two records: the strings a delegate appends to a list,
 * and the notifications a recorder collects. The tests play the system's part themselves: they
 * move the clock, install apps and hand over device tokens. Much of what is asserted is order, so
 * a step added to the life cycle has to be added to the expected lists at its exact place.
 */
#include <gtest/gtest.h>

#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/device_test.h"

namespace platform {
namespace {

// Each callback becomes one string in a common list, so a whole sequence of different calls can be
// compared with a single vector.
struct RecordingDelegate : ApplicationDelegate {
    std::vector<std::string> calls;
    bool didFinishLaunching(const Json& options) override {
        calls.push_back("launch " + options.dump());
        return true;
    }
    void didBecomeActive() override { calls.push_back("active"); }
    void willResignActive() override { calls.push_back("resign"); }
    void didEnterBackground() override { calls.push_back("background"); }
    void willEnterForeground() override { calls.push_back("foreground"); }
    void willTerminate() override { calls.push_back("terminate"); }
    bool openURL(const std::string& url, const std::string& source, const Json&) override {
        calls.push_back("url " + url + " from " + source);
        return url.rfind("wx", 0) == 0;
    }
    void didRegisterForRemoteNotifications(const std::string& token) override { calls.push_back("token " + token); }
    void didFailToRegisterForRemoteNotifications(const std::string& e) override { calls.push_back("fail " + e); }
    void didReceiveLocalNotification(const LocalNotification& n) override { calls.push_back("local " + n.alertBody); }
    void performActionForShortcutItem(const ShortcutItem& item, std::function<void(bool)> done) override {
        calls.push_back("shortcut " + item.type);
        // The completion runs before this method returns, so the caller has its answer at once and
        // nothing needs to keep the function.
        done(true);
    }
};

class ApplicationTest : public testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        delegate_ = std::make_shared<RecordingDelegate>();
        // Application is one object for the whole process, so a new delegate is set before each
        // test. The fixture keeps its own shared pointer to read the recorded calls afterwards.
        Application::shared().setDelegate(delegate_);
    }
    std::shared_ptr<RecordingDelegate> delegate_;
};

// Launching, entering the background and entering the foreground give two entries each in both
// records, and terminating gives one. The memory warning is seen only as a notification, since the
// delegate records no callback for it: eight notifications stand against seven calls.
TEST_F(ApplicationTest, LifeCycleCallsTheDelegateAndPostsInThePlatformOrder) {
    auto& app = Application::shared();
    // The recorder must exist before launch(), or the first two notifications would be missing
    // from the list.
    NotificationRecorder rec;
    EXPECT_TRUE(app.launch({{"k", 1}}));
    EXPECT_EQ(app.state(), ApplicationState::Active);
    app.enterBackground();
    EXPECT_EQ(app.state(), ApplicationState::Background);
    app.enterBackground();  // already there: nothing again
    app.enterForeground();
    EXPECT_EQ(app.state(), ApplicationState::Active);
    app.receiveMemoryWarning();
    app.terminate();
    EXPECT_EQ(rec.names(),
              (std::vector<std::string>{
                  kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
                  kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                  kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification,
                  kApplicationDidReceiveMemoryWarningNotification, kApplicationWillTerminateNotification}));
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"launch {\"k\":1}", "active", "resign", "background",
                                                          "foreground", "active", "terminate"}));
}

TEST_F(ApplicationTest, ALaunchIntoTheBackgroundStaysThere) {
    auto& app = Application::shared();
    // The second argument makes this a launch into the background; the state becomes Active only
    // once enterForeground() is called.
    app.launch({{kLaunchOptionsLocationKey, true}}, true);
    EXPECT_EQ(app.state(), ApplicationState::Background);
    app.enterForeground();
    EXPECT_EQ(app.state(), ApplicationState::Active);
}

TEST_F(ApplicationTest, UrlsOpenOnlyWhereSomethingAnswersAndAreRecorded) {
    auto& app = Application::shared();
    struct Case {
        const char* url;
        bool opens;
    } before[] = {{"https://example.com/a", true},
                  {"prefs:root=LOCATION_SERVICES", true},
                  {"itms-apps://itunes.apple.com/app/id1", true},
                  {"mqq://", false},
                  {"mqqapi://forward/url?x=1", false},
                  {"no scheme", false}};
    for (const auto& c : before) EXPECT_EQ(app.openURL(c.url), c.opens) << c.url;
    app.installApp("mqq");
    app.installApp("mqqapi");
    EXPECT_TRUE(app.canOpenURL("MQQ://"));
    EXPECT_TRUE(app.openURL("mqqapi://forward/url?x=1"));
    // Only successful opens are recorded: three of the first six attempts plus the one after
    // installing. The canOpenURL() question leaves no entry.
    EXPECT_EQ(app.openedURLs(),
              (std::vector<std::string>{"https://example.com/a", "prefs:root=LOCATION_SERVICES",
                                        "itms-apps://itunes.apple.com/app/id1", "mqqapi://forward/url?x=1"}));
    app.uninstallApp("mqq");
    EXPECT_FALSE(app.canOpenURL("mqq://"));
    // This is the opposite direction, an address coming in from another app. The result is the
    // delegate's own answer, and with no source given the delegate receives an empty one, hence
    // the record ending in "from ".
    EXPECT_TRUE(app.deliverOpenURL("wx123://pay", "com.tencent.xin"));
    EXPECT_FALSE(app.deliverOpenURL("other://x"));
    EXPECT_EQ(delegate_->calls.back(), "url other://x from ");
}

TEST_F(ApplicationTest, NotificationsQuickActionsAndRemoteRegistration) {
    auto& app = Application::shared();
    app.launch();
    app.scheduleLocalNotification({now() + 60, "later", "", "default", 0, nullptr, ""});
    app.scheduleLocalNotification({now() + 5, "soon", "", "default", 0, Json{{"id", 1}}, "mine"});
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 2u);
    EXPECT_EQ(app.deliverDueLocalNotifications(), 0u);
    // At the starting time neither notification is due, so the first delivery counts 0. Ten
    // seconds on, the one set for 5 seconds has come due and the one set for 60 has not, so
    // exactly one is delivered.
    clock_->set(now() + 10);
    EXPECT_EQ(app.deliverDueLocalNotifications(), 1u);
    EXPECT_EQ(delegate_->calls.back(), "local soon");
    app.cancelAllLocalNotifications();
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());

    app.shortcutItems = {{"com.zelvo.run", "跑步", "", "shortcut_run", nullptr}};
    EXPECT_TRUE(app.chooseShortcutItem(app.shortcutItems[0]));
    EXPECT_EQ(delegate_->calls.back(), "shortcut com.zelvo.run");

    // Registration takes two steps: the request alone is only noted, and the app counts as
    // registered once a token arrives. A failure in between reaches the delegate and does not
    // prevent a later token from registering the app.
    app.registerForRemoteNotifications();
    EXPECT_TRUE(app.remoteRegistrationRequested());
    EXPECT_FALSE(app.isRegisteredForRemoteNotifications());
    app.failRemoteRegistration("no entitlement");
    EXPECT_EQ(delegate_->calls.back(), "fail no entitlement");
    app.deliverDeviceToken("\x01\x02");
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    EXPECT_EQ(app.deviceToken(), "\x01\x02");
}

// Three status calls give two notifications, because setting the status it already has posts
// nothing.
TEST_F(ApplicationTest, ReachabilityChangesArePostedOnce) {
    auto& app = Application::shared();
    NotificationRecorder rec({kReachabilityChangedNotification});
    EXPECT_TRUE(app.wifiReachable());
    app.setNetworkStatus(NetworkStatus::ViaWWAN);
    app.setNetworkStatus(NetworkStatus::ViaWWAN);
    app.setNetworkStatus(NetworkStatus::NotReachable);
    // ASSERT guards the indexing below. The recorder listens to this one name, so entry 0 is the
    // change to WWAN, where the internet is reachable and wifi is not.
    ASSERT_EQ(rec.count(kReachabilityChangedNotification), 2u);
    EXPECT_EQ(rec.all()[0].userInfo, (Json{{"status", "wwan"}, {"internet", true}, {"wifi", false}}));
    EXPECT_FALSE(app.internetReachable());
    app.setBackgroundRefreshStatus(BackgroundRefreshStatus::Denied);
    EXPECT_EQ(app.backgroundRefreshStatus(), BackgroundRefreshStatus::Denied);
    app.reset();
    EXPECT_EQ(app.backgroundRefreshStatus(), BackgroundRefreshStatus::Available);
    EXPECT_FALSE(app.launched());
}

}  // namespace
}  // namespace platform
