// The watch's requests, the share and Facebook kits' returns and what the
// kits hear of the app's activation.
#include "shell/app/tests/app_launch_test_support.h"

#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "platform/maps/baidu_map.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/watch_extension.h"
#include "platform/signin/facebook_app_delegate.h"
#include "platform/socialshare/social_share_kit.h"

namespace {

using platform::Application;
using platform::UserDefaults;

// Checks how the launched app answers callers from outside: the watch extension, the share and
// Facebook kits, and the system's activation changes. Requests go in through the watch extension
// or as opened URLs, and the results are read from the user model, the opened URLs and the kits'
// own records. Those kits are shared by the process, so SetUp empties them before a test launches
// the app, and TearDown removes the observers that point at the fixture, whose callbacks may refer
// to a test's locals.
class AppWatchReturnsTest : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        // The launch's wiring registers the targets again.
        platform::share::SocialShareKit::shared().reset();
        platform::signin::FBApplicationDelegate::sharedInstance().reset();
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        platform::signin::FBApplicationDelegate::sharedInstance().reset();
        AppLaunchTest::TearDown();
    }
};

TEST_F(AppWatchReturnsTest, TheWatchIsRepliedToAtOnceAndItsActionsTakeTheirWay) {
    guideSeen();
    launch();
    int runEnds = 0;
    platform::NotificationCenter::defaultCenter().addObserver(this, ZVAppDelegate::kOutsideRunEndNotification,
                                                              [&](const platform::Notification& n) {
                                                                  // The value is a pointer and may be null, so it is
                                                                  // checked before it is compared. Only the text "YES"
                                                                  // counts as the end of a run.
                                                                  const std::string* yes = n.valueAs<std::string>();
                                                                  if (yes && *yes == "YES") ++runEnds;
                                                              });
    // The device's user id sits in the app group, from where a guest's run is expected to take it.
    UserDefaults::appGroup().setInteger("device_userid", 88);
    // The expected values describe the state after the row, not the change made by it, because the
    // rows share one launch.
    struct Case {
        Json request;
        int runEnds;
        Json userId;  // the user model's after it
    };
    // runEnds is a running total: "run_end" raises it from 0 to 1, and "run" leaves it at 1. An
    // unknown action and an empty request still get the reply but change nothing.
    const Case cases[] = {
        {{{"action", "drawReward"}}, 0, Json()},
        {{{"action", "dance"}}, 0, Json()},
        {Json::object(), 0, Json()},
        {{{"action", "run_end"}}, 1, Json()},
        // A guest's watch run takes the device's user id.
        {{{"action", "run"}}, 1, 88},
    };
    for (const auto& c : cases) {
        auto reply = platform::WatchExtension::openParentApplication(c.request);
        // Some actions travel on as URLs that the app opens itself, so the loop must run dry
        // before their effects are checked.
        runUntilIdle();
        EXPECT_EQ(reply, (Json{{"replyInfo", "reply"}})) << c.request.dump();
        EXPECT_EQ(runEnds, c.runEnds) << c.request.dump();
        EXPECT_EQ(UserModel::shareUserModel()->userID, c.userId) << c.request.dump();
    }
    // The adopted id is also written to the standard defaults, not just to the user model.
    EXPECT_EQ(UserDefaults::standard().integerForKey("mydeviceuserid"), 88);
    // The app's own URLs went out and came back.
    EXPECT_EQ(Application::shared().openedURLs(), (std::vector<std::string>{"watchExtenstion://?action=drawReward",
                                                                            "watchExtenstion://?action=outsiderun"}));
    // Signed in, a watch run changes nothing beyond the reply.
    UserModel::shareUserModel()->userID = kUserId;
    // 99 differs from the 88 taken before, so a run that wrongly replaced the signed-in user would
    // be noticed.
    UserDefaults::appGroup().setInteger("device_userid", 99);
    platform::WatchExtension::openParentApplication({{"action", "run"}});
    runUntilIdle();
    EXPECT_EQ(UserModel::shareUserModel()->userID, kUserId);
}

// Share returns go to the share kit, Facebook's to the Facebook kit; the
// kits answer for their own schemes only.
TEST_F(AppWatchReturnsTest, ShareAndFacebookReturnsGoToTheirKits) {
    guideSeen();
    launch();
    auto& d = UserDefaults::standard();
    auto& settings = platform::Settings::shared();
    // The addresses are built from the configured app ids, so they match the schemes that the kits
    // are set up for.
    const std::string qq = "tencent" + settings.text("share.qq_app_id") + "://response_from_qq?source=qq&openid=OID";
    const std::string wx = settings.text("wechat.app_id") + "://platformId=wechat";
    const std::string fb = "fb" + settings.text("facebook.app_id") + "://authorize/#state=x";
    // The two types are the stored callback markers for QQ and WeChat. An empty text means that
    // the marker is removed for that row.
    struct Case {
        const char* qqType;
        const char* wxType;
        std::string url;
        const char* source;
        bool handled;
    };
    // The marker, the scheme and the sender decide together. "fbx" is refused although it begins
    // with "fb", so a kit must match its whole scheme and not just the first letters.
    const Case cases[] = {
        // A QQ share return goes to the share kit even with an open id.
        {"um_share", "", qq, ZVAppDelegate::kQQSourceApp, true},
        {"", "um_share", wx, ZVAppDelegate::kWechatSourceApp, true},
        // Not from QQ or WeChat: refused before any kit.
        {"um_share", "", qq, "com.example.fake", false},
        {"", "um_share", wx, "com.example.fake", false},
        {"", "", fb, "com.facebook.Facebook", true},
        {"", "", "fbauth2://authorize", "com.facebook.Facebook", true},
        {"", "", "fbx://authorize", "com.facebook.Facebook", false},
        {"", "", "wb" + settings.text("share.weibo_app_key") + "://response", "com.sina.weibo", true},
        {"", "", "someapp://back", "com.example", false},
    };
    for (const auto& c : cases) {
        // Both markers are set or removed before each URL, so that one left by an earlier row
        // cannot steer the next.
        if (*c.qqType) d.setString(ZVQQMgr::kCallbackTypeKey, c.qqType);
        else d.remove(ZVQQMgr::kCallbackTypeKey);
        if (*c.wxType) d.setString(ZVWechatMgr::kCallbackTypeKey, c.wxType);
        else d.remove(ZVWechatMgr::kCallbackTypeKey);
        EXPECT_EQ(Application::shared().deliverOpenURL(c.url, c.source), c.handled) << c.url << " from " << c.source;
    }
    const auto& shared = platform::share::SocialShareKit::shared().returns();
    // The whole list is compared in order. Three returns reached the share kit, and the two with a
    // false sender are absent even though their URLs are the same.
    EXPECT_EQ(shared, (std::vector<std::string>{qq, wx, "wb" + settings.text("share.weibo_app_key") + "://response"}));
    EXPECT_EQ(platform::signin::FBApplicationDelegate::sharedInstance().openedURLs(),
              (std::vector<std::string>{fb, "fbauth2://authorize"}));
}

TEST_F(AppWatchReturnsTest, TheKitsHearOfEachActivationAndTheMapsOfTheBackground) {
    launch();
    auto& app = Application::shared();
    // The counters already hold what the launch added, so the test keeps their values and compares
    // differences.
    const int shares = platform::share::SocialShareKit::shared().activations();
    const int events = platform::signin::FBAppEvents::activations();
    EXPECT_FALSE(platform::maps::BaiduMapView::isInBackground());
    app.resignActive();
    // Losing activity is enough for the map to count as in the background; the app has not entered
    // the background yet.
    EXPECT_TRUE(platform::maps::BaiduMapView::isInBackground());
    app.becomeActive();
    EXPECT_FALSE(platform::maps::BaiduMapView::isInBackground());
    app.enterBackground();
    app.enterForeground();
    // Two activations are expected: one from becomeActive after resignActive, and one from the
    // trip to the background and back.
    EXPECT_EQ(platform::share::SocialShareKit::shared().activations() - shares, 2);
    EXPECT_EQ(platform::signin::FBAppEvents::activations() - events, 2);
}

}  // namespace
