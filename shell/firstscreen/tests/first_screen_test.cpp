// The first screen of a launch on the app's window: the guide on a first
// start, the root tab bar otherwise, and the stored sign-in restored against
// the stand-in server (accepted, refused, unreachable).
#include <gtest/gtest.h>

#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/firstscreen/zv_first_screen.h"
#include "shell/guide/zv_guide_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "platform/testing/build_paths.h"

namespace {

using platform::UserDefaults;
using platform::testing::Answer;
namespace ui = platform::ui;

constexpr const char* kAccount = "13800000000";
// ReSignInAccepted expects this text to reach the server unchanged in the "passwd" field.
constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";

// Gives each test a window with a blank root, a local server and fresh shared instances. The first
// screen keeps its state in statics, so TearDown has to undo what a test leaves there, or the next
// test would start with old observers, windows and sign-ins.
class FirstScreenTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        // The bar with placeholder tabs: the home tab's own screen (which
        // opens the sign-in while signed out) has tests of its own.
        ui::ScreenFactory::unregisterClass("ZVFootprintViewController");
        // The app's requests go to the test server from here on, which is what lets the tests
        // count the logins and sign-outs that were sent.
        platform::Settings::shared().set("api.host", baseUrl());
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        // The name starts with "iP", the prefix that getMyDeviceUserID() requires before it
        // restores a stored device id.
        platform::Device::current().machine = "iPhone7,2";
        driver_ = std::make_unique<ui::UiTestDriver>();
        // The driver hands its window out as a view; the unchecked cast relies on that view being
        // a ui::Window.
        window_ = std::static_pointer_cast<ui::Window>(driver_->window().sharedView());
        ZVTools::setMainWindow(window_);
        // The launch's blank screen.
        blank_ = std::make_shared<ui::ViewController>();
        blank_->setClassName("LaunchBlank");
        window_->setRootViewController(blank_);
        ZVGuideViewController::resetPromptsForTesting();
    }
    void TearDown() override {
        // Removes the notification observers and forgets a waiting re-sign-in, so a later login
        // result cannot act on this test's window.
        ZVFirstScreen::resetForTesting();
        // showFirstScreen() installs its provider only while no window is named for screenshots,
        // so this one is cleared for the next test.
        platform::render::setCurrentScreenProvider({});
        window_.reset();
        blank_.reset();
        driver_.reset();
        ZVTools::resetForTesting();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        // With both classes unregistered, the next test goes through registerFirstScreens() from
        // the start again.
        ui::ScreenFactory::unregisterClass(ZVRootTabBarController::kClassName);
        ui::ScreenFactory::unregisterClass(ZVGuideViewController::kClassName);
        ApiServerTest::TearDown();
    }
    // Names what the window shows in one string: "nav:ZVGuideViewController" for a guide inside a
    // navigation controller, "ZVRootTabBarController" for a bare root, and an empty string when
    // there is no root.
    std::string rootClass() const {
        auto& root = window_->rootViewController();
        if (!root) return "";
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root))
            return "nav:" + (nav->topViewController() ? nav->topViewController()->className() : "");
        return root->className();
    }
    // Signed in by an older launch that kept the account but not the profile.
    void storeSignInWithoutProfile() {
        auto& d = UserDefaults::standard();
        d.setInteger("first_guid", 1);
        d.setString("islogin", "yes");
        // Without this flag the start would count as the first one after an update, which clears
        // the sign-in before any re-sign-in is tried.
        d.setBool(ZVFirstScreen::kUpdateFirstOpenedKey, true);
        ZVTools::saveLoginAccount(kAccount, kDigest);
        ZVAppInstance::setLoginState(Json(900));
        // A recognisable token: tests can tell whether it was kept ("T900"), replaced ("NEWTOKEN")
        // or removed.
        ZVInHttpKit::setSessionTokenOfUser(900, "T900");
        d.setInteger("user_id", 900);
    }
    // The condition never becomes true, so this simply runs the loop up to its time limit. It
    // gives a stray request the chance to reach the server before a test asserts that none came.
    void settled() { runUntilTrue([] { return false; }, 0.3); }

    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> blank_;
};

// Nothing is stored yet, so "first_guid" reads as 0 and the guide is chosen. Starting from the
// guide must set that key to 1 and mark the user as signed out, since the next launch decides by
// these two values.
TEST_F(FirstScreenTest, FirstStartShowsTheGuideAndItsStartLeadsToTheTabBar) {
    ZVFirstScreen::showFirstScreen(window_);
    driver_->settle();
    EXPECT_EQ(rootClass(), "nav:ZVGuideViewController");
    auto guide = std::dynamic_pointer_cast<ZVGuideViewController>(ZVFirstScreen::guideViewController());
    ASSERT_TRUE(guide);
    // The user swipes to the last picture and starts.
    auto scroll = guide->scrollView.lock();
    // Two drags, to offsets 320 and 640, bring the guide to its third picture, which the page
    // control counts as page 2.
    scroll->simulateDrag(platform::Point{320, 0});
    runUntilIdle();
    scroll->simulateDrag(platform::Point{640, 0});
    runUntilIdle();
    EXPECT_EQ(guide->pageControl.lock()->currentPage(), 2);
    ASSERT_TRUE(driver_->tapButton("立即体验"));
    EXPECT_EQ(rootClass(), "ZVRootTabBarController");
    EXPECT_EQ(UserDefaults::standard().integerForKey("first_guid"), 1);
    EXPECT_EQ(UserDefaults::standard().stringForKey("islogin"), "no");
    settled();
    EXPECT_EQ(server().requestCount("/sport/login"), 0u);
}

// Walks the choice of the guest's id. The app's own id wins over the group's (5001 over 6001), and
// the group's is used when there is no own one. The device test looks at the prefix "iP" alone, so
// "iPad4,1" restores its id while "x86_64" leaves the user id null even with both ids stored.
TEST_F(FirstScreenTest, LaterStartsShowTheTabBarAsTheDeviceUser) {
    struct Case {
        const char* name;
        const char* machine;
        Json own;    // "mydeviceuserid"
        Json group;  // the group's "device_userid"
        Json expected;
    } cases[] = {
        {"own id", "iPhone7,2", 5001, 6001, 5001},
        {"group id when no own", "iPhone7,2", nullptr, 6001, 6001},
        {"none", "iPhone7,2", nullptr, nullptr, nullptr},
        {"not a phone", "iPad4,1", 5001, nullptr, 5001},
        {"other device never restores", "x86_64", 5001, 6001, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = UserDefaults::standard();
        d.setInteger("first_guid", 1);
        // Without "islogin" the start counts as signed out, which leads straight to the device id.
        d.remove("islogin");
        if (c.own.is_null()) d.remove("mydeviceuserid");
        else d.setInteger("mydeviceuserid", c.own.get<long long>());
        if (c.group.is_null()) UserDefaults::appGroup().remove("device_userid");
        else UserDefaults::appGroup().setInteger("device_userid", c.group.get<long long>());
        // The user model is shared between the cases; a leftover 6001 would spoil the "none" case,
        // which expects null.
        UserModel::shareUserModel()->clear();
        platform::Device::current().machine = c.machine;
        // The previous case left its tab bar as the root. Going back to the blank screen makes the
        // check below prove that this start showed the bar.
        window_->setRootViewController(blank_);
        ZVFirstScreen::showFirstScreen(window_);
        EXPECT_EQ(rootClass(), "ZVRootTabBarController");
        EXPECT_EQ(UserModel::shareUserModel()->userID, c.expected);
        EXPECT_TRUE(d.boolForKey(ZVFirstScreen::kUpdateFirstOpenedKey));
    }
}

// A stored profile makes a re-sign-in needless, so the bar is there without waiting and no login
// is sent. The profile holds no phone, which shows that the phone comes from the saved login
// account.
TEST_F(FirstScreenTest, StoredProfileShowsTheTabBarAtOnce) {
    storeSignInWithoutProfile();
    UserDefaults::standard().setDictionary("myusermodel", {{"user_id", 900}, {"nick", "bo"}});
    ZVFirstScreen::showFirstScreen(window_);
    EXPECT_EQ(rootClass(), "ZVRootTabBarController");
    EXPECT_EQ(UserModel::shareUserModel()->phone, kAccount);
    EXPECT_EQ(UserModel::shareUserModel()->nick, "bo");
    settled();
    EXPECT_EQ(server().requestCount("/sport/login"), 0u);
}

// "islogin" says yes, but no account or digest was saved. There is nothing to sign in with, so the
// flag turns to "no" and the stored device id 5001 becomes the user.
TEST_F(FirstScreenTest, SignedInWithoutCredentialsBecomesTheGuest) {
    auto& d = UserDefaults::standard();
    d.setInteger("first_guid", 1);
    d.setString("islogin", "yes");
    d.setBool(ZVFirstScreen::kUpdateFirstOpenedKey, true);
    d.setInteger("mydeviceuserid", 5001);
    ZVFirstScreen::showFirstScreen(window_);
    EXPECT_EQ(rootClass(), "ZVRootTabBarController");
    EXPECT_EQ(d.stringForKey("islogin"), "no");
    EXPECT_EQ(UserModel::shareUserModel()->userID, 5001);
}

// kUpdateFirstOpenedKey is deliberately not set here. That sends the start down the update path,
// which must save id 731 before it clears the account, and must not sign in again with the old
// credentials.
TEST_F(FirstScreenTest, FirstStartAfterAnUpdateKeepsTheOldIdAndClearsTheSignIn) {
    auto& d = UserDefaults::standard();
    d.setInteger("first_guid", 1);
    d.setString("islogin", "yes");
    ZVTools::saveLoginAccount(kAccount, kDigest);
    ZVAppInstance::setLoginState(Json(731));
    ZVFirstScreen::showFirstScreen(window_);
    EXPECT_EQ(rootClass(), "ZVRootTabBarController");
    EXPECT_EQ(d.integerForKey(ZVFirstScreen::kOldUserIdKey), 731);
    EXPECT_TRUE(d.boolForKey(ZVFirstScreen::kUpdateFirstOpenedKey));
    EXPECT_EQ(d.stringForKey("islogin"), "no");
    EXPECT_TRUE(ZVTools::isEmpty(ZVTools::getLoginPassword()));
    settled();
    EXPECT_EQ(server().requestCount("/sport/login"), 0u);
}

TEST_F(FirstScreenTest, ReSignInAcceptedSignsInAndShowsTheTabBar) {
    storeSignInWithoutProfile();
    // Only the latitude is stored, so the request is built with a number for one coordinate and
    // null for the other.
    UserDefaults::standard().setDouble("location_latitude", 31.2);
    // The server sends the user id as the text "900"; the checks below expect the number 900 in
    // the app's state.
    server().answer("/sport/login",
                    Answer::json({{"code", 0}, {"user_id", "900"}, {"xyy", "NEWTOKEN"}, {"nick", "bo"}}));
    ZVFirstScreen::showFirstScreen(window_);
    // The blank screen stays until the answer.
    EXPECT_EQ(rootClass(), "LaunchBlank");
    EXPECT_TRUE(ZVFirstScreen::isReSignInPending());
    ASSERT_TRUE(runUntilTrue([&] { return rootClass() == "ZVRootTabBarController"; }));
    // The bar appears only after the answer, so the login request is certain to be recorded by now
    // and can be dereferenced.
    auto login = *server().lastRequestTo("/sport/login");
    EXPECT_EQ(login.field("phone"), kAccount);
    EXPECT_EQ(login.field("passwd"), kDigest);
    EXPECT_EQ(login.field("latitude"), "31.2");
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.stringForKey("islogin"), "yes");
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), 900);
    EXPECT_EQ(d.integerForKey("user_id"), 900);
    EXPECT_EQ(ZVInHttpKit::sessionTokenOfUser(900), "NEWTOKEN");
    auto stored = d.dictionaryForKey("myusermodel");
    ASSERT_TRUE(stored);
    // The token belongs to the HTTP kit's own store, checked above, and must not be written into
    // the profile as well.
    EXPECT_FALSE(stored->contains("xyy"));
    EXPECT_EQ(UserModel::shareUserModel()->phone, kAccount);
    EXPECT_FALSE(ZVFirstScreen::isReSignInPending());
}

// Three different refusals must end the same way: one logout request, no login state and a guest
// from the server. The last case is a success by its code, yet it names no user, so signing in
// fails and the same sign-out follows.
TEST_F(FirstScreenTest, ReSignInRefusedSignsOutThroughTheOneRoad) {
    struct Case {
        const char* name;
        Answer answer;
    } cases[] = {
        {"wrong password", Answer::json({{"code", 3}, {"msg", "bad password"}})},
        {"session gone", Answer::json({{"code", 4004}})},
        {"no user in the answer", Answer::json({{"code", 0}, {"xyy", "T"}})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sign-out of the previous case cleared the credentials, so each case needs them
        // stored again.
        storeSignInWithoutProfile();
        window_->setRootViewController(blank_);
        server().answer("/sport/login", c.answer);
        server().answer("/sport/logout", Answer::json({{"code", 0}}));
        server().answer("/sport/get_user_id_by_device", Answer::json({{"code", 0}, {"user_id", 5005}}));
        // The server's count runs on through the cases, so each one compares with the count taken
        // just before it: exactly one more logout.
        const size_t logouts = server().requestCount("/sport/logout");
        ZVFirstScreen::showFirstScreen(window_);
        ASSERT_TRUE(runUntilTrue([&] { return rootClass() == "ZVRootTabBarController"; }));
        EXPECT_EQ(server().requestCount("/sport/logout"), logouts + 1);
        auto& d = UserDefaults::standard();
        EXPECT_EQ(d.stringForKey("islogin"), "no");
        EXPECT_FALSE(ZVAppInstance::hasLogin());
        // Passes both when no token is stored and when the stored one is empty; either means the
        // user's token is gone.
        EXPECT_FALSE(ZVInHttpKit::sessionTokenOfUser(900).has_value() &&
                     !ZVInHttpKit::sessionTokenOfUser(900)->empty());
        // The guest the server issued is the user now.
        EXPECT_EQ(UserModel::shareUserModel()->userID, 5005);
        // The guest's id is stored too, so a later signed-out start finds it without asking the
        // server.
        EXPECT_EQ(d.integerForKey("mydeviceuserid"), 5005);
    }
}

// A failure of the network says nothing about the credentials, so token, account and digest must
// all survive and the bar is shown for user 900. This is the counterpart of the refused cases
// above, where the same data is cleared.
TEST_F(FirstScreenTest, ReSignInWithoutNetworkStaysSignedIn) {
    storeSignInWithoutProfile();
    setNetworkDown();
    ZVFirstScreen::showFirstScreen(window_);
    ASSERT_TRUE(runUntilTrue([&] { return rootClass() == "ZVRootTabBarController"; }));
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.stringForKey("islogin"), "yes");
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), 900);
    EXPECT_EQ(ZVInHttpKit::sessionTokenOfUser(900), "T900");
    EXPECT_EQ(UserModel::shareUserModel()->userID, 900);
    EXPECT_EQ(UserModel::shareUserModel()->phone, kAccount);
    EXPECT_EQ(ZVTools::getLoginPassword(), kDigest);  // the next launch tries again
    // With the network back, a logout that had merely been held up would now arrive and be
    // counted.
    setNetworkUp();
    settled();
    EXPECT_EQ(server().requestCount("/sport/logout"), 0u);
}

// Login results share one notification name, and the request number tells them apart. A result
// with number 3 must neither end the wait nor replace user 900 with user 1 from its data.
TEST_F(FirstScreenTest, OtherSignInResultsAreLeftToTheirRoads) {
    storeSignInWithoutProfile();
    // The server drops the connection, so no regular answer can satisfy the re-sign-in before the
    // foreign result is posted.
    server().answer("/sport/login", Answer::drop());
    ZVFirstScreen::showFirstScreen(window_);
    ASSERT_TRUE(ZVFirstScreen::isReSignInPending());
    // The push router's sign-in (request number 3) answers first.
    auto other = MSBaseResult::instanceWith(true, nullptr, Json{{"user_id", 1}}, 3);
    platform::NotificationCenter::defaultCenter().post("NTF_HTTP_LOGIN", other);
    EXPECT_TRUE(ZVFirstScreen::isReSignInPending());
    EXPECT_EQ(rootClass(), "LaunchBlank");
    EXPECT_EQ(ZVAppInstance::userId(), 900);
}

// The weak pointers prove that the old tab bar is really destroyed on each change; a bar still
// held somewhere would keep expired() false even though the window shows a new one.
TEST_F(FirstScreenTest, NewTabReplacesTheMainWindowsRootWithAFreshTabBar) {
    UserDefaults::standard().setInteger("first_guid", 1);
    ZVFirstScreen::showFirstScreen(window_);
    std::weak_ptr<ui::ViewController> first = window_->rootViewController();
    ZVFirstScreen::gotoNewTab();
    EXPECT_EQ(rootClass(), "ZVRootTabBarController");
    EXPECT_TRUE(first.expired());
    // The toolbox's own road back to the main view finds the class registered.
    std::weak_ptr<ui::ViewController> second = window_->rootViewController();
    ZVTools::pushNotifyBackMianView();
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(rootClass(), "ZVRootTabBarController");
}

TEST_F(FirstScreenTest, TheDeviceScreenshotShowsTheTabBar) {
    UserDefaults::standard().setInteger("first_guid", 1);
    ZVFirstScreen::showFirstScreen(window_);
    driver_->settle();
    // showFirstScreen() registered this window for screenshots, because no other window had been
    // named before.
    ASSERT_EQ(platform::render::currentScreenWindow(), window_.get());
    const std::string out = std::string(platform::testing::testOutputDir()) + "/first_screen.png";
    ASSERT_TRUE(platform::render::writeScreenPng(*platform::render::currentScreenWindow(), out));
    auto image = platform::gfx::Image::fromFile(out);
    ASSERT_TRUE(image);
    // Samples a point two pixels from the left edge and two rows up from the image height, which
    // lies in the tab bar. The tolerance of 2 per channel allows for small rounding differences in
    // the colour (21, 28, 47).
    auto bar = image->pixelAt(2, image->pixelHeight() - 2);
    EXPECT_NEAR(bar.r, 21, 2);
    EXPECT_NEAR(bar.g, 28, 2);
    EXPECT_NEAR(bar.b, 47, 2);
}

}  // namespace
