// The chat's reactions that the root tab bar hosts, with the app launched
// through its wiring and messages from another phone on the IM server.
#include "chat/im/tests/huanxin_test_support.h"

#include "account/session/zv_account_manager.h"
#include "chat/audio/em_cd_device_manager.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "chat/im/zv_tab_bar_chat.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/analytics/analytics.h"
#include "platform/audio/device_audio.h"
#include "platform/audio/system_sound.h"
#include "platform/im/im_account.h"
#include "platform/im/im_store.h"
#include "platform/runtime/application.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "shell/app/zv_app_delegate.h"

#include <signal.h>

namespace im = platform::im;

namespace {

// Fixture for the tab bar's chat reactions: SetUp() prepares a signed-in phone but starts nothing,
// so a test can watch or change the launch itself. Most tests then call launch(), which starts the
// app and signs a second client in as the other phone. receive() needs that peer, so it comes
// after launch().
class TabBarChatTest : public HuanxinTest {
protected:
    void SetUp() override {
        // The base goes first, as me_ and deviceRoot_ come from it and the lines below use me_.
        HuanxinTest::SetUp();
        platform::audio::resetDeviceAudio();
        EMCDDeviceManager::resetSharedInstance();
        // The tab bar chat is shared by every test in the process. A sound date left by an earlier
        // test could keep the first message here silent.
        ZVTabBarChat::shared()->lastPlaySoundDate.reset();
        // A signed-in user's phone that has seen the guide.
        platform::UserDefaults::standard().setInteger(ZVAppDelegate::kFirstGuideKey, 1);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
        platform::UserDefaults::standard().setBool(ZVAppDelegate::kUpdateFirstOpenedKey, true);
        // The stored profile carries the same id as me_, the id the peer sends to and the
        // other-phone tests sign in with. All these defaults must be in place before the app
        // launches.
        platform::UserDefaults::standard().setDictionary("myusermodel", {{"user_id", me_}, {"nick", "Ann"}});
    }
    void TearDown() override {
        // Undone in reverse: the peer goes while the base still stands, then the application lets
        // go of the delegate before the fixture drops its own reference, and the base ends last.
        peer.reset();
        platform::Application::shared().setDelegate(nullptr);
        delegate_.reset();
        EMCDDeviceManager::resetSharedInstance();
        HuanxinTest::TearDown();
    }
    // The app starts as on the phone; its root tab bar signs in to chat.
    void launch() {
        // The ASSERT macros return from their function without a value, so launch() and receive()
        // have to be void.
        delegate_ = std::make_shared<ZVAppDelegate>(ZVAppLaunchWiring());
        platform::Application::shared().setDelegate(delegate_);
        ASSERT_TRUE(platform::Application::shared().launch());
        // This flag turns true in ZVHuanxinMgr::initEaseInfo(), after the IM sign-in has
        // succeeded, so waiting for it covers the whole sign-in chain and not just the request.
        ASSERT_TRUE(runUntil([] { return ZVAccountManager::judgeHxLoginStatus(); }, 20)) << "chat did not sign in";
        // The peer keeps its store in a directory of its own, apart from the phone's. It gets
        // runUntil so that the main loop keeps turning while it signs in.
        peer = ImPeer::signIn((deviceRoot_ / "peer-im").string(), [&](const auto& done) { return runUntil(done); });
        ASSERT_TRUE(peer);
    }
    // Null before launch() or when the root is another kind of controller. The pointer owns
    // nothing: it is good only while the window keeps its root.
    platform::ui::TabBarController* tabBar() {
        auto root = delegate_ ? delegate_->window()->rootViewController() : nullptr;
        return dynamic_cast<platform::ui::TabBarController*>(root.get());
    }
    // Another message from the other phone, and the app has reacted to it:
    // the store counts it on the client's thread, the badge follows on the
    // main thread in the same turn as the message's sound.
    void receive(const std::string& text) {
        // Taken before sending, since the message may arrive at any moment afterwards. It serves
        // both waits, because the badge shows the unread total: with one unread message before,
        // both must pass 1.
        const int before = im::ImClient::shared()->totalUnreadMessagesCount();
        const auto& app = platform::Application::shared();
        peer->send(std::to_string(me_), {im::ImMessageBody::makeText(text)}, Json{{"chat_attr_user_nick", "Bo"}});
        ASSERT_TRUE(runUntil([&] { return im::ImClient::shared()->totalUnreadMessagesCount() > before; }))
            << "the message did not arrive";
        ASSERT_TRUE(runUntil([&] { return app.iconBadgeNumber > before; })) << "the badge did not follow";
        // The badge can change before the rest of that turn has run, so the loop is emptied before
        // the caller counts sounds or notifications.
        runUntilIdle();
    }
    // A running total since SetUp() reset the audio, so tests compare it with the sum so far. Only
    // the message sound's file counts; other system sounds are passed over.
    static std::size_t soundsPlayed() {
        std::size_t n = 0;
        for (const auto& s : platform::audio::playedSystemSounds())
            if (s.path.find("in.caf") != std::string::npos) ++n;
        return n;
    }

    // Empty until the test launches the app; held here so that tabBar() can reach the window.
    std::shared_ptr<ZVAppDelegate> delegate_;
    std::shared_ptr<ImPeer> peer;
};

TEST_F(TabBarChatTest, MessagesRemindWhileTheBarIsShownCoveredAndInTheBackground) {
    launch();
    // Created after launch(), so it holds only the statuses posted from here on.
    platform::NotificationRecorder status({ZVTabBarChat::kMessageStatus});
    auto& app = platform::Application::shared();

    // The bar on screen: the dot, the badge, one sound and vibration.
    receive("first");
    EXPECT_EQ(app.iconBadgeNumber, 1);
    ASSERT_FALSE(status.named(ZVTabBarChat::kMessageStatus).empty());
    // The status may be posted more than once for a message; the last one is what the tab bar ends
    // up showing.
    EXPECT_EQ(std::any_cast<std::string>(status.named(ZVTabBarChat::kMessageStatus).back().object), "YES");
    EXPECT_EQ(soundsPlayed(), 1u);
    EXPECT_EQ(platform::audio::vibrationCount(), 1);

    // A second one 1 s later rings nothing.
    advance(1);
    receive("second");
    EXPECT_EQ(app.iconBadgeNumber, 2);
    EXPECT_EQ(soundsPlayed(), 1u);

    // Another screen covers the bar: still counted and rung.
    ASSERT_TRUE(tabBar());
    // Pushing onto the selected tab's navigation stack covers the bar without changing the tab or
    // the root controller.
    auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(tabBar()->selectedViewController());
    ASSERT_TRUE(nav);
    nav->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
    runUntilIdle();
    // The third message comes 4 s after the first sound and 3 s after the silent second message,
    // so it rings whichever of the two the gap is measured from.
    advance(3);
    receive("third");
    EXPECT_EQ(app.iconBadgeNumber, 3);
    EXPECT_EQ(soundsPlayed(), 2u);
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());

    // In the background: a local notification that opens the chat.
    app.enterBackground();
    advance(3);
    receive("fourth");
    EXPECT_EQ(app.iconBadgeNumber, 4);
    // The sound count stays at 2: in the background the local notification takes the place of the
    // app's own sound.
    EXPECT_EQ(soundsPlayed(), 2u);
    ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);
    const auto n = app.scheduledLocalNotifications().front();
    EXPECT_EQ(n.userInfo.value("notify_type", ""), "hx_message_notify");
    EXPECT_EQ(n.userInfo.value("from", ""), peer->name);
    // The fallback is -1 because 0 is the expected value: a missing key must fail the check, not
    // pass as 0.
    EXPECT_EQ(n.userInfo.value("message_type", -1), 0);
    // The title is the nickname that receive() attached to the message, not the sender's id.
    EXPECT_EQ(n.userInfo.value("chat_title", ""), "Bo");
    // Tapped: the push router takes its chat road (the chat screen itself
    // is made by class name once the chat screens are in the app).
    app.enterForeground();
    app.deliverDueLocalNotifications();
    runUntilIdle();
    // The event is the visible trace that the router took the notification, and exactly one shows
    // that it was not handled twice.
    EXPECT_EQ(platform::analytics::Analytics::shared().eventsNamed("hx_message_notify").size(), 1u);

    // Read everything: the dot goes and the badge clears.
    for (const auto& c : im::ImClient::shared()->conversations()) c->markAllMessagesAsRead(true);
    ZVTabBarChat::shared()->setupUnreadMessageCount();
    EXPECT_EQ(app.iconBadgeNumber, 0);
    EXPECT_EQ(std::any_cast<std::string>(status.named(ZVTabBarChat::kMessageStatus).back().object), "NO");
}

TEST_F(TabBarChatTest, QuietHoursWithAndWithoutMidnight) {
    // Both ends of the range are quiet: 22-7 silences hours 22 and 7 but not 21 or 8. When the
    // start is later than the end the range runs over midnight, so hour 0 is quiet too. The range
    // matters only with status 1: status 0 stays silent at 12, outside 22-7, and status 2 alerts
    // at 23, inside it.
    struct Case {
        int status, start, end, hour;
        bool alert;
    } cases[] = {
        {1, 22, 7, 7, false},  {1, 22, 7, 8, true},   {1, 22, 7, 21, true},   {1, 22, 7, 22, false},
        {1, 22, 7, 0, false},  {1, 13, 15, 12, true}, {1, 13, 15, 13, false}, {1, 13, 15, 15, false},
        {1, 13, 15, 16, true}, {1, 0, 23, 12, false}, {0, 22, 7, 12, false},  {2, 22, 7, 23, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.start << "-" << c.end << " at " << c.hour);
        im::ImPushOptions o;
        o.noDisturbStatus = c.status;
        o.noDisturbingStartH = c.start;
        o.noDisturbingEndH = c.end;
        // The hour is passed in, so the rule is tested without the clock and without launching the
        // app.
        EXPECT_EQ(ZVTabBarChat::alertAllowed(o, c.hour), c.alert);
    }
}

TEST_F(TabBarChatTest, EveryUnknownGroupIsFetchedEvenWhileAnotherLoads) {
    launch();
    const std::string mine = std::to_string(me_);
    std::vector<std::string> ids;
    for (const char* subject : {"Morning runners", "Night riders"}) {
        std::optional<im::ImGroup> made;
        // The peer creates the groups and names this user as a member, so the phone itself has not
        // created or cached them.
        peer->client->asyncCreateGroup(subject, std::string(subject) + " club", {mine}, "welcome", {},
                                       [&](std::optional<im::ImGroup> g, auto) { made = g; });
        ASSERT_TRUE(runUntil([&] { return made.has_value(); }));
        ids.push_back(made->groupId);
    }
    auto chat = ZVTabBarChat::shared();
    chat->loadGroupInfo(ids[0]);
    chat->loadGroupInfo(ids[1]);
    chat->loadGroupInfo(ids[0]);  // already on its way: once
    // Checked before the loop turns again, while both requests are still open: three calls with
    // two different ids leave two entries.
    EXPECT_EQ(chat->groupsLoading().size(), 2u);
    auto cache = ZVCacheManager::shareCacheManager();
    ASSERT_TRUE(runUntil([&] { return chat->groupsLoading().empty(); }));
    // An empty loading set says only that the requests ended. Reading both groups back from the
    // cache shows that their answers were stored.
    ASSERT_TRUE(runUntil([&] { return cache->getEMGroupInfo(ids[0]) && cache->getEMGroupInfo(ids[1]); }));
}

TEST_F(TabBarChatTest, SigningInOnAnotherPhoneSignsThisOneOffWithAPrompt) {
    launch();
    const auto password = ZVUserInstance::getHuanPwd();
    ASSERT_TRUE(password);
    // A second client in the same process plays the other phone. It copies the server options but
    // needs its own store root, or both clients would work on the same files.
    auto other = std::make_shared<im::ImClient>();
    auto options = im::ImClient::shared()->options();
    options.storeRoot = (deviceRoot_ / "other-phone").string();
    other->registerSDK(options);
    bool done = false;
    // The same account and the same password, so the server accepts this sign-in and ends the
    // first phone's session.
    other->asyncLogin(std::to_string(me_), *password, [&](auto, auto) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(runUntil([] { return platform::ui::AlertView::topAlert() != nullptr; }));
    auto alert = platform::ui::AlertView::topAlert();
    EXPECT_EQ(alert->message, MSLocalizedString("loginAtOtherDevice"));
    EXPECT_EQ(alert->tag, 100);
    EXPECT_FALSE(im::ImClient::shared()->isLoggedIn());
    // The client's state and the app's saved flag are kept apart, so both are checked.
    EXPECT_FALSE(ZVAccountManager::judgeHxLoginStatus()) << "chat is off here";
    other->logoff(false);
}

TEST_F(TabBarChatTest, ASignInToTheAppOnAnotherPhoneTakesChatOverForGood) {
    launch();
    ASSERT_TRUE(im::ImClient::shared()->isLoggedIn());
    // The other phone signs in to the app: its profile brings it a new IM password.
    const std::string session = appServer().openSession(me_);
    const auto password = appServer().imPasswordForSession(me_, session);
    ASSERT_TRUE(password);
    // The password this phone has stored must now be out of date; otherwise its later sign-in
    // would not be put to the test.
    EXPECT_NE(password, ZVUserInstance::getHuanPwd());
    auto other = std::make_shared<im::ImClient>();
    auto options = im::ImClient::shared()->options();
    options.storeRoot = (deviceRoot_ / "other-phone").string();
    other->registerSDK(options);
    bool done = false;
    std::optional<im::ImError> error;
    other->asyncLogin(std::to_string(me_), *password, [&](auto, auto e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    // The takeover must have worked before the prompt means anything, so a refused sign-in fails
    // here with the server's reason.
    ASSERT_FALSE(error) << error->description;
    ASSERT_TRUE(runUntil([] { return platform::ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(platform::ui::AlertView::topAlert()->message, MSLocalizedString("loginAtOtherDevice"));
    EXPECT_FALSE(im::ImClient::shared()->isLoggedIn());
    EXPECT_FALSE(ZVAccountManager::judgeHxLoginStatus());

    // This phone's bar comes on screen again: its sign-in ends with no, and
    // the other phone keeps chat.
    bool chainOver = false;
    // Asked for before the bar appears, so that the test learns when the chain ends. A chain that
    // tabBarWillAppear() starts meanwhile joins this one in ZVHuanxinMgr::runChain() and shares
    // its result.
    ZVUserInstance::huanxinMgr()->getHuanxinFlagShouldLogin(true, [&](bool ok) {
        EXPECT_FALSE(ok);
        chainOver = true;
    });
    ZVTabBarChat::shared()->tabBarWillAppear();
    ASSERT_TRUE(runUntil([&] { return chainOver; }, 20));
    EXPECT_FALSE(im::ImClient::shared()->isLoggedIn());
    EXPECT_FALSE(ZVAccountManager::judgeHxLoginStatus());
    // The refusal alone is not enough: the other phone's session must also have outlived the
    // attempt.
    EXPECT_TRUE(other->isLoggedIn()) << "this phone pushed the other out again";
    other->logoff(false);
}

TEST_F(TabBarChatTest, AnAccountRemovedFromTheServiceSignsOffWithoutAPrompt) {
    launch();
    ASSERT_TRUE(ZVAccountManager::judgeHxLoginStatus());
    auto& im = platform::im::testing::sharedImServer();
    ASSERT_FALSE(platform::im::deleteImAccount({im.host(), im.port(), im.domain(), im.adminUser(), im.adminPassword()},
                                               std::to_string(me_)));
    ASSERT_TRUE(runUntil([] { return !ZVAccountManager::judgeHxLoginStatus(); }));
    EXPECT_FALSE(im::ImClient::shared()->isLoggedIn());
    // A prompt could still be waiting in the loop after the flag has dropped, so the loop is
    // emptied before the test concludes that there is none.
    runUntilIdle();
    EXPECT_EQ(platform::ui::AlertView::topAlert(), nullptr);
}

TEST_F(TabBarChatTest, TheDeviceTokenReachesTheImClientWithoutItsBrackets) {
    launch();
    platform::Application::shared().deliverDeviceToken("<0a1b 2c3d>");
    runUntilIdle();
    // The space between the groups goes as well as the brackets: <0a1b 2c3d> becomes 0a1b2c3d, and
    // the client and the defaults hold the same text.
    EXPECT_EQ(im::ImClient::shared()->deviceToken(), "0a1b2c3d");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("push_token").value_or(""), "0a1b2c3d");
}

TEST_F(TabBarChatTest, TheImClientHearsTheAppsLifeAndAStalledServerThatKeepsNoTokenIsShown) {
    launch();
    auto& app = platform::Application::shared();
    receive("hi");
    // Into the background: the client writes its store out whole.
    const std::string log = im::ImClient::shared()->store()->path() + "-wal";
    // SQLite's write-ahead log must hold something first, or the size of 0 after going to the
    // background would prove nothing.
    ASSERT_GT(platform::files::stat(log)->size, 0u);
    app.enterBackground();
    // Read straight after enterBackground(), with no wait: the store has to be written out before
    // that call returns.
    EXPECT_EQ(platform::files::stat(log)->size, 0u) << "the client did not hear the app go to the background";
    app.enterForeground();
    runUntilIdle();
    EXPECT_EQ(platform::ui::AlertView::topAlert(), nullptr);

    // The server stalls while the device token comes: the user is told.
    auto& server = platform::im::testing::sharedImServer();
    ::kill(server.pid(), SIGSTOP);
    app.deliverDeviceToken("<0a1b 2c3d>");
    // The client gives up on its request after its timeout (15 s).
    const bool shown = runUntil([] { return platform::ui::AlertView::topAlert() != nullptr; }, 30);
    ::kill(server.pid(), SIGCONT);
    // Asserted only after SIGCONT, because a failure before it would leave the shared server
    // stopped for the tests that follow.
    ASSERT_TRUE(shown) << "a token the service did not keep went untold";
    auto alert = platform::ui::AlertView::topAlert();
    EXPECT_EQ(alert->title, "");
    EXPECT_EQ(alert->message, MSLocalizedString("apns.failToBindDeviceToken"));
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
}

TEST_F(TabBarChatTest, ALaunchFromAnImPushAsksForItsChat) {
    // The recorder must exist before the launch, since the request for the chat is posted while
    // the app starts.
    platform::NotificationRecorder pushes({ZVTabBarChat::kPushMessageInfo});
    delegate_ = std::make_shared<ZVAppDelegate>(ZVAppLaunchWiring());
    platform::Application::shared().setDelegate(delegate_);
    const Json push = {{"f", "10077"}, {"t", std::to_string(me_)}, {"m", "hi"}};
    // The fixture's launch() passes no options, so the app is started by hand here, with the push
    // in its launch options. No IM sign-in is awaited.
    ASSERT_TRUE(platform::Application::shared().launch({{platform::kLaunchOptionsRemoteNotificationKey, push}}));
    ASSERT_EQ(pushes.count(ZVTabBarChat::kPushMessageInfo), 1u);
    // The push travels on unchanged, so whoever opens the chat reads the same keys the server
    // sent.
    EXPECT_EQ(pushes.named(ZVTabBarChat::kPushMessageInfo).front().userInfo, push);
}

}  // namespace
