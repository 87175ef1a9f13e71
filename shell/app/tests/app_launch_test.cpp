// The launch on the device's manual clock: its order, the first screen, the
// counters, the one-shots and the services it wires.
#include "shell/app/tests/app_launch_test_support.h"

#include <map>
#include <utility>

#include "account/session/zv_sign_in_session.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_online_config.h"
#include "platform/analytics/analytics.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/secure_store.h"

namespace {

using platform::UserDefaults;

// What the launch has done so far, as the platform and the device see it.
struct LaunchSeen {
    // The defaults describe a device on which no step has run yet, so a snapshot taken before the
    // launch must equal LaunchSeen{}.
    bool window = false, keyWindow = false, installDate = false, locationManager = false;
    bool push = false, analytics = false, feedback = false;
    std::int64_t opens = 0;
    size_t quickActions = 0;
    std::string root;
    // The defaulted comparison covers each field, so a field added above joins the check against
    // the empty snapshot by itself. The printer below has to be extended by hand.
    bool operator==(const LaunchSeen&) const = default;
};

// The test framework finds this operator through the argument's type, so a failed comparison
// prints readable values instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const LaunchSeen& s) {
    return os << "window " << s.window << " key " << s.keyWindow << " install date " << s.installDate
              << " location manager " << s.locationManager << " push " << s.push << " analytics " << s.analytics
              << " feedback " << s.feedback << " opens " << s.opens << " quick actions " << s.quickActions << " root '"
              << s.root << "'";
}

TEST_F(AppLaunchTest, StepsRunInTheirOrderAndTheFirstLaunchShowsTheGuide) {
    // These singletons outlive a test. The first snapshot must equal an empty LaunchSeen, which
    // needs both kits stopped and no quick actions left before the launch begins.
    platform::analytics::Analytics::shared().reset();
    platform::analytics::Feedback::shared().reset();
    platform::Application::shared().shortcutItems.clear();
    // Takes a snapshot at the moment of the call. It reads through delegate_, which launch() fills
    // before the application starts, so it may run only from the hooks below or later, not before
    // launch().
    auto seen = [this] {
        LaunchSeen s;
        // The early snapshots come before the window step, so the window may still be null, and a
        // window may have no root yet. Both read as false or an empty root.
        const auto& w = delegate_->window();
        s.window = w != nullptr;
        s.keyWindow = w && w->isKeyWindow();
        s.root = w && w->rootViewController() ? w->rootViewController()->className() : "";
        s.installDate = UserDefaults::standard().contains(ZVAppDelegate::kInstallDateKey);
        s.opens = UserDefaults::standard().integerForKey(ZVAppDelegate::kOpenNumKey);
        s.locationManager = delegate_->locationManager() != nullptr;
        s.push = platform::push::CloudPush::shared().started();
        s.analytics = platform::analytics::Analytics::shared().started();
        s.feedback = platform::analytics::Feedback::shared().started();
        s.quickActions = platform::Application::shared().shortcutItems.size();
        return s;
    };
    // The wiring's own services, watched: the wiring comes before anything
    // else, the messaging start after everything else.
    std::vector<LaunchSeen> atServices;
    // And after each step: what it has done, so a step's work moved past
    // another's shows.
    std::vector<std::pair<std::string, LaunchSeen>> atSteps;
    // Takes the real wiring and wraps two of its functions. Each wrapper copies the original
    // function into its own capture before the assignment replaces it, so the launch still does
    // the real work.
    ZVAppLaunchServices services = ZVAppLaunchWiring();
    services.wireApp = [this, wire = services.wireApp, &atServices, &atSteps, seen] {
        // Taken before the wrapped call, so the snapshot shows the device as the launch found it.
        atServices.push_back(seen());
        // The observer can't be set earlier, as the delegate is made inside launch(). This hook is
        // the first point where the test holds it.
        delegate_->setLaunchStepObserver(
            [&atSteps, seen](const std::string& step) { atSteps.emplace_back(step, seen()); });
        wire();
    };
    // The snapshot again comes before the real call, so it holds what the launch had finished by
    // the time messaging starts, and nothing that messaging itself does.
    services.startMessaging = [start = services.startMessaging, &atServices, seen](const Json& options) {
        atServices.push_back(seen());
        start(options);
    };
    launch(Json::object(), std::move(services));
    // Each hook ran exactly once. A repeated or skipped call would change the size, and the two
    // indexed reads below depend on it.
    ASSERT_EQ(atServices.size(), 2u);
    // Nothing ran ahead of the wiring: no window, no counter, no started kit and an empty root.
    EXPECT_EQ(atServices[0], LaunchSeen{});
    const LaunchSeen last = atServices[1];
    EXPECT_TRUE(last.window && last.keyWindow && last.installDate && last.locationManager) << last;
    EXPECT_TRUE(last.push && last.analytics && last.feedback) << last;
    EXPECT_EQ(last.opens, 1) << last;
    EXPECT_GT(last.quickActions, 0u) << last;
    EXPECT_EQ(last.root, ZVAppDelegate::kGuideClass) << last;
    // The names and their order are both compared, so a step added to the launch, dropped from it
    // or moved needs a change here. The Facebook step comes after messaging and is therefore not
    // covered by the last snapshot.
    const std::vector<std::string> want = {
        "wiring",  "defaults",      "logger", "language",  "migration",        "window",
        "http",    "quick-actions", "push",   "analytics", "location-manager", "vendor-kits",
        "city-db", "first-screen",  "timers", "messaging", "facebook"};
    EXPECT_EQ(delegate_->launchSteps(), want);
    // The step after which each piece of the launch is first seen.
    std::map<std::string, std::string> firstSeen;
    // Walks the snapshots in step order and records for each fact the first step after which it
    // holds. A window seen after "window" is seen again after "http" and the later steps, but the
    // entry stays at "window".
    for (const auto& [step, s] : atSteps) {
        // Each fact is a yes or no question on the snapshot. The open count must be exactly 1, so
        // a launch that counted twice within one step would leave "opens" out of the map.
        const std::pair<const char*, bool> facts[] = {{"window", s.window},
                                                      {"key window", s.keyWindow},
                                                      {"install date", s.installDate},
                                                      {"opens", s.opens == 1},
                                                      {"quick actions", s.quickActions > 0},
                                                      {"push", s.push},
                                                      {"analytics", s.analytics},
                                                      {"location manager", s.locationManager},
                                                      {"feedback", s.feedback},
                                                      {"guide", s.root == ZVAppDelegate::kGuideClass}};
        // emplace does nothing when the key is already there, which is what keeps the earliest
        // step. An assignment through operator[] would leave the last step instead.
        for (const auto& [fact, now] : facts)
            if (now) firstSeen.emplace(fact, step);
    }
    // A fact that never came true is missing from the map, so the comparison fails for that as
    // well as for a wrong step. The window exists from "window" on but becomes key only by
    // "timers", after the first screen has been set as its root.
    const std::map<std::string, std::string> wantFirst = {{"window", "window"},
                                                          {"install date", "http"},
                                                          {"opens", "http"},
                                                          {"quick actions", "quick-actions"},
                                                          {"push", "push"},
                                                          {"analytics", "analytics"},
                                                          {"location manager", "location-manager"},
                                                          {"feedback", "vendor-kits"},
                                                          {"guide", "first-screen"},
                                                          {"key window", "timers"}};
    EXPECT_EQ(firstSeen, wantFirst);
    // Asked again after launch() has run the loop until idle, so work queued by the steps has not
    // replaced the guide.
    EXPECT_EQ(rootClass(), ZVAppDelegate::kGuideClass);
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.integerForKey(ZVAppDelegate::kOpenNumKey), 1);
    EXPECT_TRUE(d.contains(ZVAppDelegate::kInstallDateKey));
    EXPECT_TRUE(d.boolForKey(ZVAppDelegate::kVoiceBroadcastKey));
    // Step counting is the user's choice: nothing stored until it is made.
    EXPECT_FALSE(d.contains(ZVAppDelegate::kAutoPedometerKey));
    // The guide comes first: no location fix yet.
    EXPECT_FALSE(delegate_->locationManager()->isUpdatingLocation());
    // The manager is already configured although it isn't running, so a later start uses these
    // values.
    EXPECT_EQ(delegate_->locationManager()->desiredAccuracy, platform::location::kAccuracyHundredMeters);
    EXPECT_EQ(delegate_->locationManager()->distanceFilter, 1000);
    // What `zelvo screenshot` renders is the launch's window.
    EXPECT_EQ(platform::render::currentScreenWindow(), &window());
}

TEST_F(AppLaunchTest, ALaterLaunchKeepsTheInstallDateCountsAndShowsTheTabBar) {
    auto& d = UserDefaults::standard();
    // A stored date and a count of 4 stand for earlier launches. The launch must leave the date at
    // 1000 and raise the count to 5.
    d.setDate(ZVAppDelegate::kInstallDateKey, 1000);
    d.setInteger(ZVAppDelegate::kOpenNumKey, 4);
    // Without this mark the launch would show the guide, as the first launch above does, and
    // location updates would not start.
    guideSeen();
    launch();
    EXPECT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);
    EXPECT_EQ(d.integerForKey(ZVAppDelegate::kOpenNumKey), 5);
    EXPECT_EQ(d.dateForKey(ZVAppDelegate::kInstallDateKey), 1000);
    EXPECT_TRUE(delegate_->locationManager()->isUpdatingLocation());
    EXPECT_TRUE(window().isKeyWindow());
}

TEST_F(AppLaunchTest, TheLaunchReportWaitsTwentySeconds) {
    // Stores the profile but no number and digest, so the user is known for the report without a
    // sign-in to the server.
    storeSignIn(false);
    guideSeen();
    // Set before the launch, because the push service starts during it and the report has to carry
    // this id.
    platform::push::CloudPush::shared().setNextChannelId("3000000000000000001");
    launch();
    // The channel goes up once at launch already, then with the report.
    ASSERT_TRUE(waitForPath("/sport/report_launch"));
    // Drops the upload made at launch, so the counts below begin at zero and cover the timed
    // report alone.
    server().clearRequests();

    // The clock stands at 19.9 s here and at 20.1 s after the second advance, so the two checks
    // close in on the 20 s mark from both sides. Running until idle in between gives a report
    // fired too early the chance to reach the server.
    advance(19.9);
    runUntilIdle();
    EXPECT_EQ(server().requestCount("/sport/report_launch"), 0u);
    advance(0.2);
    ASSERT_TRUE(waitForPath("/sport/report_launch"));
    auto report = server().lastRequestTo("/sport/report_launch");
    EXPECT_EQ(report->field("user_id"), std::to_string(kUserId));
    EXPECT_EQ(report->field("notify_type"), "3");
    EXPECT_EQ(report->field("bd_channelid"), "3000000000000000001");
    EXPECT_EQ(platform::push::CloudPush::shared().tags(), std::set<std::string>{"Mytag"});
    // The clock is now at 140.1 s, far enough for a repeating 20 s timer to have fired several
    // more times. The count must still be 1.
    advance(120);  // a one-shot
    EXPECT_EQ(server().requestCount("/sport/report_launch"), 1u);
}

// The launch's sign-in with the stored account: a server that cannot be
// reached keeps the user signed in; a refusal signs out through the one
// sign-out, which makes the guest.
TEST_F(AppLaunchTest, ALaunchSignInThatCannotReachTheServerKeepsTheUserSignedIn) {
    auto& d = UserDefaults::standard();
    // Without this flag the launch counts as the first one after an update and clears the stored
    // sign-in before it could be tried.
    ranThisVersion();
    d.setString("islogin", "yes");
    d.setInteger("user_id", kUserId);
    ZVTools::saveLoginAccount("13800000000", "0123456789abcdef0123456789abcdef");
    // Gives the user a session token before the launch. The check on "731_xyy" in the secure store
    // below shows that the failed attempt didn't remove it.
    ZVInHttpKit::setSessionTokenOfUser(kUserId, "T1");
    guideSeen();
    platform::Settings::shared().set("api.host", "http://127.0.0.1:9");  // nothing listens there
    launch();
    // Waits for the attempt to end. Checked earlier, the user would still be signed in simply
    // because the failure had not been handled yet.
    ASSERT_TRUE(runUntilTrue([] { return !ZVSignInSession::autoSignInPending(); }));
    EXPECT_TRUE(ZVTools::isLogin());
    EXPECT_EQ(UserModel::shareUserModel()->userID, kUserId);
    EXPECT_EQ(ZVTools::getLoginAccount(), "13800000000");
    EXPECT_TRUE(platform::SecureStore::shared().contains(std::to_string(kUserId) + "_xyy"));
    EXPECT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);
}

TEST_F(AppLaunchTest, ALaunchSignInTheServerRefusesSignsOut) {
    auto& d = UserDefaults::standard();
    ranThisVersion();
    d.setString("islogin", "yes");
    ZVTools::saveLoginAccount("13800000000", "0123456789abcdef0123456789abcdef");
    guideSeen();
    // An answer with a code other than 0 is a refusal, unlike the missing answer in the test
    // above, and only the refusal may end the sign-in.
    server().answer("/sport/login", platform::testing::Answer::json({{"code", 1}, {"msg", "wrong password"}}));
    // The sign-out asks for a device user next, so that request needs an answer too. It is
    // prepared before the launch because both requests follow from it without a pause.
    server().answer("/sport/get_user_id_by_device", platform::testing::Answer::json({{"code", 0}, {"user_id", 88}}));
    launch();
    ASSERT_TRUE(runUntilTrue([] { return !ZVSignInSession::autoSignInPending(); }));
    EXPECT_EQ(d.stringForKey("islogin"), "no");
    EXPECT_FALSE(ZVAppInstance::hasLogin());
    // The stored digest is gone as well, so it is not there for another automatic attempt.
    EXPECT_TRUE(ZVTools::isEmpty(ZVTools::getLoginPassword()));
    // The sign-out's own path: the device user after it.
    EXPECT_TRUE(waitForPath("/sport/get_user_id_by_device"));
}

// The first start after an update from an older version does not carry its
// sign-in over; the old id is kept for the report and nothing signs in.
TEST_F(AppLaunchTest, TheFirstStartAfterAnUpdateClearsTheOlderSignIn) {
    // ranThisVersion() is left out on purpose: the missing flag is what makes this launch the
    // first after an update, although the sign-in, the account and the guide mark are all stored.
    auto& d = UserDefaults::standard();
    d.setString("islogin", "yes");
    ZVAppInstance::setLoginState(Json(kUserId));
    ZVTools::saveLoginAccount("13800000000", "0123456789abcdef0123456789abcdef");
    guideSeen();
    launch();
    // Lets outstanding requests finish first, so the zero count of sign-ins below isn't just a
    // count taken too early.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(d.integerForKey(ZVAppDelegate::kOldUserIdKey), kUserId);
    // The launch sets the same flag that ranThisVersion() writes, so the next start is treated as
    // a normal one and keeps its sign-in.
    EXPECT_TRUE(d.boolForKey(ZVAppDelegate::kUpdateFirstOpenedKey));
    EXPECT_EQ(d.stringForKey("islogin"), "no");
    EXPECT_EQ(server().requestCount("/sport/login"), 0u);
    EXPECT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);
}

TEST_F(AppLaunchTest, NoLaunchReportWithoutAUser) {
    launch();
    // 25 s is past the report's 20 s delay, so the timer has had its turn and the missing request
    // is due to the missing user.
    advance(25);
    runUntilIdle();
    EXPECT_EQ(server().requestCount("/sport/report_launch"), 0u);
}

TEST_F(AppLaunchTest, TheLaunchRestoresTheSignInAndSendsTheStoredPushToken) {
    // The profile alone is enough to restore the user. No number and digest are stored, so the id
    // can't come from a new sign-in.
    storeSignIn(false);
    UserDefaults::standard().setString(ZVTools::kPushTokenKey, "a1b2c3");
    launch();
    EXPECT_TRUE(ZVAppInstance::hasUserId());
    EXPECT_EQ(UserModel::shareUserModel()->userID, kUserId);
    ASSERT_TRUE(waitForPath("/sport/pusher_index_ios"));
    auto sent = server().lastRequestTo("/sport/pusher_index_ios");
    EXPECT_EQ(sent->field("device_token"), "a1b2c3");
    // The token goes up with the restored user's id, so the restore has to come before the upload.
    EXPECT_EQ(sent->field("user_id"), std::to_string(kUserId));
}

// A stored number and digest without a stored profile: the launch signs in
// again once, and the answer leaves the app signed in on the tab bar.
TEST_F(AppLaunchTest, AStoredAccountWithoutProfileSignsInOnceAtLaunch) {
    auto& d = UserDefaults::standard();
    ranThisVersion();
    // Marked as signed in, but with no "myusermodel" entry as storeSignIn() would write. That gap
    // is what sends the launch to the server.
    d.setString("islogin", "yes");
    ZVTools::saveLoginAccount("13800000000", "0123456789abcdef0123456789abcdef");
    guideSeen();
    server().answer("/sport/login",
                    platform::testing::Answer::json({{"code", 0}, {"user_id", kUserId}, {"xyy", "T7"}}));
    launch();
    ASSERT_TRUE(waitForPath("/sport/login"));
    // The request's arrival isn't enough: the app counts as signed in only once the answer has
    // been handled.
    ASSERT_TRUE(runUntilTrue([] { return ZVAppInstance::hasLogin(); }));
    EXPECT_TRUE(runUntilAnswered());  // a second sign-in would be in flight
    EXPECT_EQ(server().requestCount("/sport/login"), 1u);
    EXPECT_EQ(ZVAppInstance::userId(), kUserId);
    EXPECT_EQ(rootClass(), ZVAppDelegate::kRootTabBarClass);
}

TEST_F(AppLaunchTest, TheLaunchWiresTheSharedServices) {
    // Clears the shared cache and stops the monitoring before the launch, so a cache found
    // afterwards was put there by the launch and not by an earlier test.
    platform::net::UrlCache::setShared(nullptr);
    MSAFHttpKit::stopMonitoringNetwork();
    // Has to be set before the launch, which passes the setting on to the URL hub.
    platform::Settings::shared().set("api.group_run_china_host", "http://127.0.0.1:9");
    launch();
    EXPECT_NE(platform::net::UrlCache::shared(), nullptr);
    EXPECT_EQ(ZVURL::groupRunHost(), "http://127.0.0.1:9");
    EXPECT_TRUE(platform::push::CloudPush::shared().started());
    EXPECT_EQ(platform::push::CloudPush::shared().apiKey(), platform::Settings::shared().text("push.baidu_api_key"));
    const std::string analyticsKey = platform::Settings::shared().text("analytics.app_key");
    // An empty key would make the comparisons below hold even if no kit had been given one.
    EXPECT_FALSE(analyticsKey.empty());
    EXPECT_EQ(platform::analytics::Analytics::shared().appKey(), analyticsKey);
    EXPECT_EQ(platform::analytics::OnlineParams::shared().appKey(), analyticsKey);
    EXPECT_EQ(platform::analytics::Feedback::shared().appKey(), analyticsKey);
    EXPECT_EQ(platform::analytics::SecondAnalytics::shared().appKey(),
              platform::Settings::shared().text("analytics.second_app_key"));
    // The quick actions are the idle set, and follow the recorder at once.
    EXPECT_EQ(platform::Application::shared().shortcutItems.size(), 4u);
    // No loop runs between the change and the check, so the list must shrink from 4 to 1 within
    // the setter's own call.
    ZVSportTool::shareSportTool()->setIsSportRecording(true);
    EXPECT_EQ(platform::Application::shared().shortcutItems.size(), 1u);
}

TEST_F(AppLaunchTest, TheOnlineConfigurationKeepsTheSigningSecretOutOfTheDefaults) {
    launch();
    auto& d = UserDefaults::standard();
    // A value left by an earlier configuration. The new one doesn't carry the key, so the callback
    // must remove it instead of leaving the old value in force.
    d.setString("big_reward", "old");
    // One key of each kind: the secret must go to the secure store alone, the other into the
    // defaults under its own name.
    delegate_->onlineConfigCallBack({{"hmac_sha1", "s3cret"}, {"filter_url", "a.cn"}});
    auto cached = d.dictionaryForKey(ZVOnlineConfig::kDefaultsKey);
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->contains("hmac_sha1"));
    EXPECT_EQ(d.stringForKey("filter_url"), "a.cn");
    EXPECT_FALSE(d.contains("big_reward"));
    EXPECT_EQ(platform::SecureStore::shared().get("hmac_sha1"), "s3cret");
}

}  // namespace

TEST_F(AppLaunchTest, TheSignInScreenOfTheLanguageCanBeMadeTheRoot) {
    guideSeen();
    launch();
    struct Case {
        const char* language;
        const char* screen;
    };
    // Both languages run on the same launched app, so the second round also shows that an existing
    // sign-in root is replaced.
    for (const Case& c : {Case{"zh-Hans", "ZVLoginViewController"}, Case{"en", "ZVMLoginViewController"}}) {
        MSLocalizable::shared().setLanguage(c.language, false);
        delegate_->gotoLoginController();
        // The root is read only after the loop is idle, so a change that is queued rather than
        // made at once is counted too.
        runUntilIdle();
        EXPECT_EQ(rootClass(), "NavigationController") << c.language;
        EXPECT_EQ(rootStackClass(), c.screen) << c.language;
        auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(window().rootViewController());
        ASSERT_TRUE(nav);
        // any_cast throws unless the stored value has exactly this shared pointer type, so the
        // screen must be given the window as a shared_ptr and not as a raw pointer.
        auto given =
            std::any_cast<std::shared_ptr<platform::ui::Window>>(nav->viewControllers()[0]->value("appWindow"));
        EXPECT_EQ(given, delegate_->window()) << c.language;
    }
}
