/*
 * Exercises the parts of ZVTools that touch the app around it: URLs, sign-in values, device data,
 * push registration, windows and controls. Tests put shared objects such as the user model, the
 * device and user defaults into a known state, call a static function and look at what changed.
 * Network calls are replaced by services that record their arguments in local lists. Binding to
 * cloud push completes later, so those tests run the loop until a result shows.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/push/cloud_push.h"
#include "platform/runtime/application.h"
#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/widgets/image_picker.h"

class ToolsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // User model, push client and ZVTools are process-wide, so leftovers such as a user id or
        // a finished bind would change the outcome of the next test.
        UserModel::shareUserModel()->clear();
        platform::push::CloudPush::shared().reset();
        ZVTools::resetForTesting();
    }
    void TearDown() override {
        // The services set by some tests capture local variables by reference, so ZVTools is reset
        // at the end of a test as well as at its start.
        ZVTools::resetForTesting();
        platform::push::CloudPush::shared().reset();
        DeviceTest::TearDown();
    }
};

TEST_F(ToolsTest, QueryParametersOfAUrl) {
    struct Case {
        std::string url;
        Json expected;
    };
    // Pairs are split first and percent-decoded afterwards, which is why a%26b stays one value,
    // "a&b". The fragment goes before question marks are counted, so the one inside "#section?x=1"
    // does no harm, while two in the query itself give an empty object. A name without "=" is left
    // out, a malformed escape stays as written, and "+" is not turned into a space.
    const Case cases[] = {
        {"zelvo://open?a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"zelvo://open?a&b=2", {{"b", "2"}}},
        {"http://h/p?a=1?b=2", Json::object()},  // two question marks
        {"http://h/p", Json::object()},
        {"http://h/p?", Json::object()},
        {"http://h/p?a=1&a=3", {{"a", "3"}}},                            // the later one wins
        {"http://h/p?sig=YWJj==&x=1", {{"sig", "YWJj=="}, {"x", "1"}}},  // split at the first "="
        {"http://h/p?t=%E8%B7%91%E6%AD%A5&u=a%26b", {{"t", "跑步"}, {"u", "a&b"}}},
        {"http://h/p?tab=2#section?x=1", {{"tab", "2"}}},  // the fragment is dropped
        {"http://h/p?bad=%zz&plus=a+b", {{"bad", "%zz"}, {"plus", "a+b"}}},
        {"zelvo://open?app_key_open_to_tab=3", {{"app_key_open_to_tab", "3"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVTools::getUrlDicWithUrl(c.url), c.expected) << c.url;
}

TEST_F(ToolsTest, HeadPictureUrlsFollowTheApiHostSetting) {
    platform::Settings::shared().set(ZVTools::kApiHostSetting, "http://127.0.0.1:8080");
    EXPECT_EQ(ZVTools::getUserSmallHeadImg(123), "http://127.0.0.1:8080/sport/get_head?user_id=123&size=80");
    EXPECT_EQ(ZVTools::getUserHeadImg(-5), "http://127.0.0.1:8080/sport/get_head?user_id=-5&size=120");
    // A host with a trailing slash must give the same form of address, without a double slash
    // before the path. The three functions differ only in the size they ask for: 80, 120 and 160.
    platform::Settings::shared().set(ZVTools::kApiHostSetting, "http://127.0.0.1:8080/");
    EXPECT_EQ(ZVTools::getUserBigHeadImg(7), "http://127.0.0.1:8080/sport/get_head?user_id=7&size=160");
}

TEST_F(ToolsTest, SignInValuesLiveInTheCredentialStoreOnly) {
    auto& defaults = platform::UserDefaults::standard();
    auto& store = platform::SecureStore::shared();
    EXPECT_FALSE(ZVTools::getLoginAccount().has_value());
    EXPECT_FALSE(ZVTools::getLoginPassword().has_value());

    ASSERT_TRUE(ZVTools::saveLoginAccount("13800000000", "e14fcd72fc01736928c70c08a0328de5"));
    EXPECT_EQ(ZVTools::getLoginAccount(), "13800000000");
    EXPECT_EQ(ZVTools::getLoginPassword(), "e14fcd72fc01736928c70c08a0328de5");
    EXPECT_FALSE(defaults.contains(ZVTools::kUserPasswordItem));
    // Flushes pending values, so the file read next reflects what defaults hold. No file at all is
    // accepted too, since nothing may have been written.
    defaults.synchronize();
    auto file = platform::files::read(defaults.filePath());
    EXPECT_TRUE(!file || file->find("e14fcd72fc01736928c70c08a0328de5") == std::string::npos);

    // Clearing the password leaves the account name in place.
    ZVTools::clearLoginPassword();
    EXPECT_FALSE(ZVTools::getLoginPassword().has_value());
    EXPECT_EQ(ZVTools::getLoginAccount(), "13800000000");

    // Values an older version left in clear move to the store on first read.
    store.removeAll();
    defaults.setString(ZVTools::kUserAccountItem, "old@example.com");
    defaults.setString(ZVTools::kUserPasswordItem, "0c9669ec677a29edba9daea8a68227df");
    EXPECT_EQ(ZVTools::getLoginPassword(), "0c9669ec677a29edba9daea8a68227df");
    EXPECT_EQ(ZVTools::getLoginAccount(), "old@example.com");
    // Reading moves a value instead of copying it: afterwards the defaults no longer hold it and
    // the store does.
    EXPECT_FALSE(defaults.contains(ZVTools::kUserAccountItem));
    EXPECT_FALSE(defaults.contains(ZVTools::kUserPasswordItem));
    EXPECT_EQ(store.get(ZVTools::kUserPasswordItem), "0c9669ec677a29edba9daea8a68227df");
}

TEST_F(ToolsTest, LegacySignedInFlagAndBlankTexts) {
    auto& d = platform::UserDefaults::standard();
    EXPECT_FALSE(ZVTools::isLogin());
    d.setString(ZVTools::kIsLoginKey, "yes");
    EXPECT_TRUE(ZVTools::isLogin());
    d.setString(ZVTools::kIsLoginKey, "no");
    EXPECT_FALSE(ZVTools::isLogin());
    // The comparison is exact, so upper-case "YES" does not count as signed in.
    d.setString(ZVTools::kIsLoginKey, "YES");
    EXPECT_FALSE(ZVTools::isLogin());

    struct Case {
        std::optional<std::string> text;
        bool empty;
    };
    // No value, an empty text and pure whitespace count as blank, including tabs and line breaks.
    // Spaces around a letter don't, and neither does "0".
    const Case cases[] = {{std::nullopt, true}, {"", true},   {"  \n", true}, {"\t\r\n ", true},
                          {" a ", false},       {"0", false}, {"跑", false}};
    for (const auto& c : cases) EXPECT_EQ(ZVTools::isEmpty(c.text), c.empty) << c.text.value_or("<none>");
}

TEST_F(ToolsTest, DeviceIdentifiersAndMotionFlags) {
    auto& device = platform::Device::current();
    device.advertisingIdentifier = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    device.advertisingTrackingEnabled = true;
    // The identifier comes back in upper case. With tracking switched off the result is an empty
    // text, although the device still has an identifier.
    EXPECT_EQ(ZVTools::getIDFA(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    device.advertisingTrackingEnabled = false;  // the user limits ad tracking
    EXPECT_EQ(ZVTools::getIDFA(), "");

    // The address is taken from en0, without colons and in upper case. The second set carries the
    // same address on pdp_ip0, which must not be used, so there is no value.
    device.setInterfaces({{"lo0", 4, "127.0.0.1", "", true, true}, {"en0", 4, "192.168.1.10", "a1:b2:c3:d4:e5:f6"}});
    EXPECT_EQ(ZVTools::getMacAddress(), "A1B2C3D4E5F6");
    device.setInterfaces({{"pdp_ip0", 4, "10.0.0.2", "a1:b2:c3:d4:e5:f6"}});
    EXPECT_FALSE(ZVTools::getMacAddress().has_value());

    device.machine = "iPhone7,2";
    EXPECT_EQ(ZVTools::getDeviceModel(), "iPhone7,2");

    struct Flags {
        bool steps, activity, mc;
    };
    // Either capability alone is enough; only a device with neither gives false.
    for (auto f :
         {Flags{true, true, true}, Flags{true, false, true}, Flags{false, true, true}, Flags{false, false, false}}) {
        device.stepCountingAvailable = f.steps;
        device.activityAvailable = f.activity;
        EXPECT_EQ(ZVTools::isMC(), f.mc);
    }
}

TEST_F(ToolsTest, PushPermissionClearsTheBadgeAndRegisters) {
    auto& app = platform::Application::shared();
    // Starts from a non-zero badge, so the 0 checked afterwards has to come from the call.
    app.iconBadgeNumber = 5;
    ZVTools::requestPushPermission();
    EXPECT_EQ(app.iconBadgeNumber, 0);
    EXPECT_TRUE(app.userNotificationSettings().alert);
    EXPECT_TRUE(app.userNotificationSettings().badge);
    EXPECT_TRUE(app.userNotificationSettings().sound);
    EXPECT_TRUE(app.userNotificationSettings().categories.empty());
    EXPECT_TRUE(app.remoteRegistrationRequested());
}

TEST_F(ToolsTest, PushTokenGoesUpOnlyWithATokenAndASignedInUser) {
    struct Upload {
        int mid;
        Json userId;
        std::string token;
    };
    std::vector<Upload> uploads;
    ZVToolsServices s;
    // Records the upload instead of sending it, so the test can count calls and check their
    // arguments.
    s.uploadPushToken = [&](int mid, const Json& userId, const std::string& token) {
        uploads.push_back({mid, userId, token});
    };
    ZVTools::setServices(s);
    auto& d = platform::UserDefaults::standard();

    // Each of these four calls lacks a usable token, a user or both, and an empty token counts as
    // none. The list is checked once after them, as a single upload from one of the calls would
    // show there.
    ZVTools::uploadDeviceToken();  // neither
    UserModel::shareUserModel()->userID = 1234;
    ZVTools::uploadDeviceToken();  // no token
    d.setString(ZVTools::kPushTokenKey, "");
    ZVTools::uploadDeviceToken();  // empty token
    d.setString(ZVTools::kPushTokenKey, "a1b2c3");
    // The id is a JSON value, and null in it stands for nobody signed in.
    UserModel::shareUserModel()->userID = nullptr;
    ZVTools::uploadDeviceToken();  // no user
    EXPECT_TRUE(uploads.empty());

    UserModel::shareUserModel()->userID = 1234;
    ZVTools::uploadDeviceToken();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].mid, 6);
    EXPECT_EQ(uploads[0].userId, 1234);
    EXPECT_EQ(uploads[0].token, "a1b2c3");
}

TEST_F(ToolsTest, BaiduChannelIsReportedAtOnceOrAfterBindingWithItsTag) {
    struct Report {
        Json userId;
        int type;
        std::string name, channel;
    };
    std::vector<Report> reports;
    ZVToolsServices s;
    s.reportLaunch = [&](const Json& userId, int type, const std::string& name, const std::string& channel) {
        // The bind result arrives later, and the report that follows it must still be made on the
        // main thread.
        EXPECT_TRUE(platform::RunLoop::main().isMainThread());
        reports.push_back({userId, type, name, channel});
    };
    ZVTools::setServices(s);
    auto& push = platform::push::CloudPush::shared();

    ZVTools::uploadBaiduChannelId();  // nobody signed in
    // Without a user the call stops before it asks for a bind, not just before the report.
    EXPECT_EQ(push.bindRequests(), 0);

    UserModel::shareUserModel()->userID = 99;
    // The id is kept as text from end to end and compared as text below.
    push.setNextChannelId("4187658412345678901");
    ZVTools::uploadBaiduChannelId();
    // The first call only starts the bind, so the loop has to run before a report can appear. The
    // tag is waited for separately because it may be set after the report.
    ASSERT_TRUE(runUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports[0].userId, 99);
    EXPECT_EQ(reports[0].type, 3);
    EXPECT_EQ(reports[0].name, "baidu");
    EXPECT_EQ(reports[0].channel, "4187658412345678901");
    ASSERT_TRUE(runUntil([&] { return push.tags().count("Mytag") == 1; }));

    ZVTools::uploadBaiduChannelId();  // bound already: no second bind
    // No loop runs between the call and this check: once bound, the report is made within the call
    // itself, and the bind count stays at 1.
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(push.bindRequests(), 1);
}

TEST_F(ToolsTest, AFailedBindReportsNothing) {
    int reports = 0;
    ZVToolsServices s;
    s.reportLaunch = [&](const Json&, int, const std::string&, const std::string&) { ++reports; };
    ZVTools::setServices(s);
    UserModel::shareUserModel()->userID = 99;
    auto& push = platform::push::CloudPush::shared();
    push.failNextBind("timeout");
    ZVTools::uploadBaiduChannelId();
    // Waits for the request, then moves the clock and lets outstanding answers arrive. Checking
    // for zero reports right after the call would prove nothing, since a successful bind would not
    // have reported by then either.
    ASSERT_TRUE(runUntil([&] { return push.bindRequests() == 1; }));
    advance(1);
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(push.tags().empty());
}

namespace {
// A bare screen that stands in for a root or a parent where its content doesn't matter.
class RootScreen : public platform::ui::ViewController {};
}  // namespace

TEST_F(ToolsTest, MainWindowAndTheWayBackToTheMainScreens) {
    // Before a window is set, the frame is an empty rectangle and the window is null, so callers
    // must expect both.
    EXPECT_EQ(ZVTools::getWindowFrame(), platform::Rect{});
    EXPECT_EQ(ZVTools::getMainWindow(), nullptr);
    auto window = std::make_shared<platform::ui::Window>(platform::Rect::make(0, 0, 320, 568));
    window->makeKeyAndVisible();
    ZVTools::setMainWindow(window);
    EXPECT_EQ(ZVTools::getWindowFrame(), platform::Rect::make(0, 0, 320, 568));

    // Connects the app's parts before the way back is used, because the root tab bar checked below
    // is not created by this test.
    ZVWireApp();
    // Held until the end of the test, so the new root can't be given the old one's address and
    // pass for it in the comparison.
    auto before = std::make_shared<RootScreen>();
    window->setRootViewController(before);
    ZVTools::pushNotifyBackMianView();
    runUntilIdle();
    // The key window is the main window: one new root tab bar there.
    ASSERT_TRUE(window->rootViewController());
    EXPECT_NE(window->rootViewController(), before);
    EXPECT_EQ(window->rootViewController()->className(), "ZVRootTabBarController");
}

TEST_F(ToolsTest, BackButtonSitsTopLeftAndSendsItsAction) {
    auto screen = std::make_shared<RootScreen>();
    int taps = 0;
    auto button = ZVTools::addBackBtnTo(screen.get(), [&](platform::ui::Control&) { ++taps; });
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->frame(), platform::Rect::make(0, 20, 60, 40));
    // Adding the button goes through the screen's view, so the button's parent is that view.
    EXPECT_EQ(button->superview(), screen->view().get());
    button->sendActionsForControlEvents(platform::ui::ControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
    // Without a screen the button is still created but has no parent, and an empty action is
    // accepted.
    auto loose = ZVTools::addBackBtnTo(nullptr, nullptr);
    EXPECT_EQ(loose->superview(), nullptr);
}

TEST_F(ToolsTest, PickersFollowTheCamera) {
    auto library = ZVTools::openSystemImageWithIsAllowsEditing(true);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->sourceType(), platform::widgets::ImagePickerSource::PhotoLibrary);
    EXPECT_TRUE(library->allowsEditing);
    auto camera = ZVTools::openCameraWithIsAllowsEditing(false);
    // The picker exists only while the device has a camera. Once that is switched off the result
    // is null, so callers must check it before they present it.
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->sourceType(), platform::widgets::ImagePickerSource::Camera);
    EXPECT_FALSE(camera->allowsEditing);
    platform::Device::current().cameraAvailable = false;
    EXPECT_EQ(ZVTools::openCameraWithIsAllowsEditing(true), nullptr);
}

TEST_F(ToolsTest, PendingDeepLinkParameters) {
    auto& tool = ZVTools::shareTool();
    EXPECT_EQ(&tool, &ZVTools::shareTool());
    // With nothing pending the value is JSON null, not an empty object, and setting null brings
    // that state back.
    EXPECT_TRUE(tool.openDic.is_null());
    tool.setOpenDic(ZVTools::getUrlDicWithUrl("zelvo://open?app_key_open_to_tab=2"));
    // Parameter values stay text, so the tab is "2" and not a number. The value is read through a
    // fresh shareTool call, which shows that it is held by the shared object.
    EXPECT_EQ(ZVTools::shareTool().getOpenDic()["app_key_open_to_tab"], "2");
    tool.setOpenDic(nullptr);
    EXPECT_TRUE(tool.openDic.is_null());
}
