// The launch's vendor steps and its reports: the bar look every screen
// shows, the status bar, the Today widget, the Facebook kit, the web user
// agent, the launch report's answer and the step report's date.
#include "shell/app/tests/app_launch_test_support.h"

#include <algorithm>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "foundation/log/ms_log.h"
#include "platform/graphics/font.h"
#include "platform/net/form_request.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/widget_center.h"
#include "platform/signin/facebook_app_delegate.h"
#include "platform/webview/web_view.h"

namespace {

using platform::UserDefaults;

// Counts the non-overlapping places where the text stands in the current log file. It flushes
// first, so lines still held back are counted, and a file that can't be read counts as 0. The text
// must not be empty, since the search moves on by its length. The file may hold lines of earlier
// tests, so callers compare two counts.
size_t logCount(const std::string& text) {
    MSLog::flush();
    const std::string log = platform::files::read(MSLog::currentLogFilePath()).value_or("");
    size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
}

// Adds to the launch fixture the process-wide state that the vendor steps change: the bar look,
// the widget's flag, the Facebook kit and the status bar style.
class AppLaunchVendorTest : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        // The launch overwrites the shared look, so a copy is kept before any test body runs and
        // put back in TearDown. Otherwise later tests would build their bars with the app's style.
        savedLook_ = platform::ui::NavigationBar::appearance();
        platform::WidgetCenter::shared().reset();
        platform::signin::FBApplicationDelegate::sharedInstance().reset();
        // Starts from the default style, so light content found after a launch was set by that
        // launch.
        platform::Application::shared().statusBarStyle = platform::StatusBarStyle::Default;
    }
    void TearDown() override {
        platform::ui::NavigationBar::appearance() = savedLook_;
        platform::signin::FBApplicationDelegate::sharedInstance().reset();
        // The base comes last, the reverse of SetUp, as it releases the delegate and closes the
        // device that the lines above still use.
        AppLaunchTest::TearDown();
    }
    platform::ui::NavigationBarLook savedLook_;
};

TEST_F(AppLaunchVendorTest, TheLaunchStylesEveryBarLightensTheStatusBarTellsTheWidgetAndTheFacebookKit) {
    guideSeen();
    const Json options = {{platform::kLaunchOptionsSourceApplicationKey, "com.apple.mobilesafari"}};
    // The flag is down before the launch, so finding it up afterwards is the launch's doing.
    EXPECT_FALSE(platform::WidgetCenter::shared().hasContent("com.zelvo.app.TodayExtension"));
    launch(options);
    EXPECT_EQ(platform::Application::shared().statusBarStyle, platform::StatusBarStyle::LightContent);
    EXPECT_EQ(platform::WidgetCenter::shared().hasContent(
                  platform::Settings::shared().text(ZVAppDelegate::kTodayExtensionSetting)),
              true);
    EXPECT_EQ(platform::Settings::shared().text(ZVAppDelegate::kTodayExtensionSetting), "com.zelvo.app.TodayExtension");
    const auto& fb = platform::signin::FBApplicationDelegate::sharedInstance();
    EXPECT_TRUE(fb.launched());
    // The kit receives the launch options unchanged, including the source application.
    EXPECT_EQ(fb.launchOptions(), options);
    EXPECT_EQ(delegate_->launchSteps().back(), "facebook");
    // A screen with a bar made after the launch shows the app's bar.
    auto nav = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
    const auto& look = nav->navigationBar()->look;
    EXPECT_EQ(look.barTintColor, platform::Color::black());
    EXPECT_EQ(look.tintColor, platform::Color::rgb(0, 1, 0));
    const auto& title = look.titleTextAttributes;
    EXPECT_EQ(title.color, platform::Color::rgb(0.9607843137254902, 0.9607843137254902, 0.9607843137254902, 1));
    // The shadow colour is optional and is read through on the next lines, so a missing one has to
    // end the test here.
    ASSERT_TRUE(title.shadowColor);
    EXPECT_EQ(title.shadowColor->a, 0.8);
    // The three parts are at least 0, so a sum of 0 means that each is 0: black, at the opacity
    // checked above.
    EXPECT_EQ(title.shadowColor->r + title.shadowColor->g + title.shadowColor->b, 0);
    EXPECT_EQ(title.shadowOffset, (platform::Size{0, 1}));
    EXPECT_EQ(title.font, platform::Font::named("HelveticaNeue-CondensedBlack", 21));
    // The widget's flag can be taken back.
    delegate_->hiddeTodayExtension();
    EXPECT_EQ(platform::WidgetCenter::shared().hasContent("com.zelvo.app.TodayExtension"), false);
}

// Made once per installation from a fresh web view's agent; web pages send it.
TEST_F(AppLaunchVendorTest, WebPagesSendTheWebViewsAgentWithTheAppsTokenMadeOncePerInstallation) {
    // Read before the launch, while the agent is still the web view's own. It is the base that the
    // stored value is compared with.
    const std::string plain = std::make_shared<platform::webview::WebView>()->evaluateJavaScript("navigator.userAgent");
    // An empty agent would let a stored " zelvo" pass as correct.
    ASSERT_FALSE(plain.empty());
    launch();
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.stringForKey(ZVAppDelegate::kUserAgentKey), plain + " zelvo");
    EXPECT_EQ(d.stringForKey(ZVAppDelegate::kUserAgentChangedKey), "YES");
    server().answer("/h5/page", platform::testing::Answer::text("<html><title>P</title></html>", "text/html"));
    // Made after the launch, as the test is about views that pick up the stored agent. The header
    // on the server's side shows what is really sent.
    auto web = std::make_shared<platform::webview::WebView>();
    platform::net::Request page;
    page.url = baseUrl() + "/h5/page";
    web->loadRequest(page);
    ASSERT_TRUE(waitForPath("/h5/page"));
    EXPECT_EQ(server().lastRequestTo("/h5/page")->header("User-Agent"), plain + " zelvo");

    // The next launch finds the flag: the token is not added again.
    platform::Application::shared().setDelegate(nullptr);
    // Ends the first run of the app but leaves the defaults alone, so the second launch finds the
    // agent and the "YES" flag as a restarted app would. Without the flag's effect the value would
    // end in " zelvo zelvo".
    delegate_.reset();
    platform::Application::shared().reset();
    launch();
    EXPECT_EQ(d.stringForKey(ZVAppDelegate::kUserAgentKey), plain + " zelvo");
}

// The 20 s report carries the delegate: its answer is logged, the channel
// upload's (the same report, without a listener) is not.
TEST_F(AppLaunchVendorTest, TheLaunchReportsAnswerIsLoggedAndOnlyItsOwn) {
    // The user is needed for a report to be sent at all. Credentials are left out, so no sign-in
    // request mixes with the ones watched here.
    storeSignIn(false);
    guideSeen();
    platform::push::CloudPush::shared().setNextChannelId("3000000000000000001");
    server().answer("/sport/report_launch", platform::testing::Answer::json({{"code", 0}}));
    launch();
    // The log of the day may hold earlier lines.
    const size_t oks = logCount("report_launch_ok"), fails = logCount("request fail:");
    ASSERT_TRUE(waitForPath("/sport/report_launch"));
    // The upload's answer is in.
    ASSERT_TRUE(runUntil([] { return platform::net::HttpClient::shared().runningCount() == 0; }));
    EXPECT_EQ(logCount("report_launch_ok"), oks);
    // The upload at launch doesn't leave a request with the delegate; the timed report below does.
    EXPECT_FALSE(delegate_->reportLaunchRequest());

    using platform::testing::Answer;
    // The expected counts are running totals since the baseline, not the gain of a single case.
    struct Case {
        Answer answer;
        size_t oks, fails;
    };
    // Code 0 is logged as a success both as a number and as the string "0", which takes the total
    // from 1 to 2. A refusal and a body that isn't JSON add neither line. Only the dropped
    // connection adds a failure.
    const Case cases[] = {
        {Answer::json({{"code", 0}}), 1, 0},
        {Answer::json({{"code", "0"}}), 2, 0},
        {Answer::json({{"code", 1}, {"msg", "no"}}), 2, 0},
        {Answer::text("not json"), 2, 0},
        {Answer::drop(), 2, 1},
    };
    bool first = true;
    for (const auto& c : cases) {
        server().answer("/sport/report_launch", c.answer);
        // The first case goes through the launch's own timer, which fires once. The others have to
        // call the report directly.
        if (first) advance(ZVAppDelegate::kLaunchReportDelay + 0.1);
        else delegate_->reportLaunch();
        first = false;
        auto request = delegate_->reportLaunchRequest();
        ASSERT_TRUE(request);
        // Waits for this very request and then lets the loop settle, so what its listener logs is
        // written before the counts are taken.
        ASSERT_TRUE(runUntilTrue([&] { return request->isFinished(); }));
        runUntilIdle();
        EXPECT_EQ(logCount("report_launch_ok") - oks, c.oks);
        EXPECT_EQ(logCount("request fail:") - fails, c.fails);
    }
    // The last request comes from a direct call, and it carries the same fields as the timed one.
    auto sent = server().lastRequestTo("/sport/report_launch");
    EXPECT_EQ(sent->field("user_id"), std::to_string(kUserId));
    EXPECT_EQ(sent->field("notify_type"), "3");
    EXPECT_EQ(sent->field("bd_channelid"), "3000000000000000001");
}

TEST_F(AppLaunchVendorTest, ASucceededStepReportOfRequestOneKeepsItsDate) {
    storeSignIn(false);
    launch();
    auto& d = UserDefaults::standard();
    struct Case {
        int mid;
        Json answer;
        bool kept;
    };
    // The date is kept only when both conditions hold: request number 1 and an answer with code 0.
    // The first two cases each break one of them.
    const Case cases[] = {
        {2, {{"code", 0}}, false},
        {1, {{"code", 1}, {"msg", "refused"}}, false},
        {1, {{"code", 0}}, true},
    };
    for (const auto& c : cases) {
        // Each case starts without a date, so one kept by an earlier case can't be taken for its
        // own.
        d.remove(ZVAppDelegate::kLastReportStepDateKey);
        server().answer("/sport/report_runner_info_bracelet", platform::testing::Answer::json(c.answer));
        // Sends the report inside the wait, so the listener for the named notification is in place
        // before the answer can arrive.
        auto result = MSAwaitResult("NTF_HTTP_REPORT_RUNNER_INFO_BRACELET", [&] {
            ZVUserInstance::sportMgr()->reportRunnerInfoBraceletOfMid(c.mid, Json{{"user_id", kUserId}});
        });
        ASSERT_TRUE(result) << c.mid;
        EXPECT_EQ(d.dateForKey(ZVAppDelegate::kLastReportStepDateKey).has_value(), c.kept) << c.mid << c.answer.dump();
        // The stored value is the time of the report, so it may lie at most a second from the
        // platform's clock.
        if (c.kept) EXPECT_NEAR(*d.dateForKey(ZVAppDelegate::kLastReportStepDateKey), platform::now(), 1);
    }
}

}  // namespace
