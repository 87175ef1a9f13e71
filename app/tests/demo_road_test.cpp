// `zelvo demo` walks the main road against the stand-in of the app's server
// it starts itself; a second run on the same device finds the account and
// every run uploaded so far. `zelvo serve` runs the server alone.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/runtime/files.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/shell_run.h"
#include "platform/testing/zelvo_run.h"

namespace {

using platform::testing::runZelvo;
using platform::testing::ZelvoRun;

// The group detail's line: its owner 周航 first, then the two he invited,
// in the order the IM server lists them.
bool groupDetailShowsTheThree(const std::string& out) {
    const std::string mark = "group detail of 千岛湖骑行群: 3 members: 周航, ";
    const auto at = out.find(mark);
    if (at == std::string::npos) return false;
    const std::string rest = out.substr(at + mark.size(), out.find('\n', at) - at - mark.size());
    return rest == "林小雨, Zelvo demo" || rest == "Zelvo demo, 林小雨";
}

class DemoRoadTest : public ::testing::Test {
protected:
    platform::testing::TempDir tmp_;
    std::string root() const { return tmp_.path().string() + "/phone"; }
    std::string device() const { return "--device '" + root() + "'"; }
};

TEST_F(DemoRoadTest, TheFirstRunRegistersAndUploadsTheSecondFindsBoth) {
    ZelvoRun first = runZelvo(device() + " demo");
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_TRUE(first.has("stand-in server: http://127.0.0.1:")) << first.out;
    EXPECT_TRUE(first.has("SMS to 13800138000: verification code ")) << first.out;
    EXPECT_TRUE(first.has("registered 13800138000 and signed in: user 10001")) << first.out;
    // Through the screens a user passes, each written as a picture.
    EXPECT_TRUE(first.has("screens: sign-in -> phone-number -> code -> password -> profile -> signed-in")) << first.out;
    EXPECT_TRUE(first.has("the app shows ZVRootTabBarController")) << first.out;
    for (const char* step : {"sign-in", "sign-in-code", "sign-in-profile"}) {
        const std::string mark = std::string("screen ") + step + ": ";
        const auto at = first.out.find(mark);
        ASSERT_NE(at, std::string::npos) << step;
        const auto end = first.out.find('\n', at);
        EXPECT_TRUE(platform::files::exists(first.out.substr(at + mark.size(), end - at - mark.size()))) << step;
    }
    // The run (from the quick action) and the ride (from the home tab) each
    // land on the record screen, which uploads them; nothing waits for the
    // heartbeat.
    EXPECT_TRUE(first.has("quick action: ")) << first.out;
    EXPECT_TRUE(first.has("on the recording screen (kind 0)")) << first.out;
    EXPECT_TRUE(first.has("on the recording screen (kind 3)")) << first.out;
    EXPECT_TRUE(first.has("uploaded as server record 50001")) << first.out;
    EXPECT_TRUE(first.has("uploaded as server record 50002")) << first.out;
    EXPECT_TRUE(first.has("records waiting for the server: 0")) << first.out;
    EXPECT_TRUE(first.has("the server holds 2 records of user 10001")) << first.out;
    // The share went out from the run's data page through the share sheet.
    EXPECT_TRUE(first.has("the share panel offers ")) << first.out;
    EXPECT_TRUE(first.has("to sina with ")) << first.out;
    // The home tab before the recordings and after the uploaded ride.
    EXPECT_TRUE(first.has("aim ring: 0.0km of 2.0km")) << first.out;
    EXPECT_TRUE(first.has("rides today (")) << first.out;
    EXPECT_TRUE(first.has("aim ring: 19.8km of 2.0km")) << first.out;
    // With WeChat on the phone the home tab brings the WeChat rank prompt once.
    EXPECT_TRUE(first.has("the home tab shows the WeChat rank prompt: 微信运动排行榜")) << first.out;
    EXPECT_TRUE(first.has("WeChat opens the official account gh_5c2e8a7f41d3 for its sport rank")) << first.out;
    // The discover and circle tabs show their pages from the stand-in.
    EXPECT_TRUE(first.has("discover tab: Discover")) << first.out;
    EXPECT_TRUE(first.has("circle tab: Circles")) << first.out;
    // The chat home lists what the two other phones wrote; one becomes a friend.
    EXPECT_TRUE(first.has("chat home: 2 conversations; ")) << first.out;
    EXPECT_TRUE(first.has("accepted 林小雨's request: friends now")) << first.out;
    // The chat friend calls; the user answers on the call screen and hangs up.
    EXPECT_TRUE(first.has("calls: \"邀请你语音通话\" over ZVRootTabBarController")) << first.out;
    EXPECT_TRUE(first.has("answered: \"通话中\", 00:42 on the timer")) << first.out;
    EXPECT_TRUE(first.has("hung up: the friend's phone heard the call end")) << first.out;
    // She becomes a friend of the app too, after the request from her home
    // page; her friend 周航 is suggested, found by id, and accepted.
    EXPECT_TRUE(first.has("friend list from the acceptance's push: 林小雨")) << first.out;
    EXPECT_TRUE(first.has("people the user may know: 周航")) << first.out;
    EXPECT_TRUE(first.has("accepted 周航's friend request: 通过好友成功, 已成功添加 周航 为好友")) << first.out;
    // The user makes a public group with her through the group screens.
    EXPECT_TRUE(first.has("made the public group 滨江夜跑团 with 林小雨: the group list shows it")) << first.out;
    EXPECT_TRUE(first.has("group list: 1 groups")) << first.out;
    // 周航 invites her and the user into a group of his; the user accepts and
    // its detail shows the three under their names.
    EXPECT_TRUE(first.has("周航 made 千岛湖骑行群 and invited the user")) << first.out;
    EXPECT_TRUE(first.has("accepted 周航's invitation into 千岛湖骑行群: a member now")) << first.out;
    EXPECT_TRUE(groupDetailShowsTheThree(first.out)) << first.out;
    // It ends signed out through the settings screen, as the device user
    // (after the two users of the other phones and the chat friend).
    EXPECT_TRUE(first.has("signed out user 10001 through the settings screen; the app is device user 10005"))
        << first.out;
    EXPECT_TRUE(first.has("demo done"));
    EXPECT_TRUE(platform::files::exists(root() + "/appserver/store.db"));

    ZelvoRun second = runZelvo(device() + " demo");
    ASSERT_EQ(second.code, 0) << second.out;
    // The account, the other phones' two, the chat friend and the device
    // user the first run's sign-out made.
    EXPECT_TRUE(second.has("it holds 5 accounts and 2 records")) << second.out;
    EXPECT_TRUE(second.has("signed in as 13800138000: user 10001 (registered on an earlier run)")) << second.out;
    EXPECT_TRUE(second.has("screens: sign-in -> signed-in")) << second.out;
    EXPECT_TRUE(second.has("typed the number and password on the sign-in screen")) << second.out;
    EXPECT_TRUE(second.has("signed out user 10001 through the settings screen")) << second.out;
    EXPECT_TRUE(second.has("records waiting for the server: 0")) << second.out;
    EXPECT_TRUE(second.has("the server holds 4 records of user 10001")) << second.out;
    EXPECT_TRUE(second.has("林小雨 is a friend since an earlier run")) << second.out;
    EXPECT_TRUE(second.has("the home tab shows no WeChat rank prompt: the user answered it on an earlier run"))
        << second.out;
    EXPECT_TRUE(second.has("hung up: the friend's phone heard the call end")) << second.out;
    EXPECT_TRUE(second.has("林小雨 and 周航 are friends since an earlier run")) << second.out;
    EXPECT_TRUE(second.has("the group 滨江夜跑团 is there since an earlier run")) << second.out;
    EXPECT_TRUE(second.has("the group 千岛湖骑行群 is there since an earlier run")) << second.out;
    EXPECT_TRUE(groupDetailShowsTheThree(second.out)) << second.out;
    EXPECT_FALSE(second.has("SMS to")) << second.out;
}

TEST_F(DemoRoadTest, ServeRunsTheServerAloneOnLoopback) {
    ZelvoRun r = runZelvo(device() + " serve --for 0.3");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.has("serving the app's API on http://127.0.0.1:")) << r.out;
    EXPECT_TRUE(r.has("data in " + root() + "/appserver")) << r.out;
    EXPECT_TRUE(r.has("stopped; the store holds")) << r.out;
    ZelvoRun bad = runZelvo(device() + " serve --port many");
    EXPECT_EQ(bad.code, 2) << bad.out;
}

}  // namespace
