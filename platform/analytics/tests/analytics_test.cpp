// The analytics, online-parameter, feedback and second analytics stand-ins.
#include <gtest/gtest.h>

#include "platform/analytics/analytics.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/testing/device_test.h"

namespace {

using platform::analytics::Analytics;
using platform::analytics::Event;
using platform::analytics::OnlineParams;

// The kits are reached through shared(), so these tests work on the same objects one after another
// and depend on the base fixture for a clean start.
class AnalyticsKitTest : public platform::testing::DeviceTest {};

TEST_F(AnalyticsKitTest, EventsAreRecordedInOrderWithTextAttributes) {
    auto& kit = Analytics::shared();
    // Sent before start() on purpose: the event has to be kept and stay first in the list.
    kit.event("before_start");
    kit.setAppVersion("3.2.1");
    kit.start("app-key", platform::analytics::SendPolicy::Batch, "App Store");
    kit.event("run");
    kit.event("ShareSelect", {{"share", "onclick"}, {"count", 3}});
    EXPECT_TRUE(kit.started());
    EXPECT_EQ(kit.appKey(), "app-key");
    EXPECT_EQ(kit.channel(), "App Store");
    EXPECT_EQ(kit.appVersion(), "3.2.1");
    // An event sent without attributes compares equal to one holding null, and the number 3 is
    // expected back as the text "3".
    const std::vector<Event> want = {
        {"before_start", nullptr},
        {"run", nullptr},
        {"ShareSelect", {{"share", "onclick"}, {"count", "3"}}},
    };
    EXPECT_EQ(kit.events(), want);
    EXPECT_EQ(kit.eventsNamed("run").size(), 1u);
}

// This has something to catch when a test that starts the kit ran earlier in the same process.
TEST_F(AnalyticsKitTest, FixturesStartFromAFreshInstall) {
    // A previous test's events must not leak into this one.
    EXPECT_FALSE(Analytics::shared().started());
    EXPECT_TRUE(Analytics::shared().events().empty());
    EXPECT_EQ(OnlineParams::shared().params(), Json::object());
}

TEST_F(AnalyticsKitTest, OnlineParametersArriveOnTheMainLoopWithTheirNotification) {
    // The recorder is set up before the first update, so it covers both rounds below.
    platform::NotificationRecorder rec({platform::analytics::kOnlineConfigDidFinishedNotification});
    auto& online = OnlineParams::shared();
    online.updateWithKey("k");
    runUntilIdle();
    EXPECT_EQ(rec.count(platform::analytics::kOnlineConfigDidFinishedNotification), 0u) << "nothing held";

    online.setServiceParams({{"hmac_sha1", "x"}, {"tabbar_select_index", "2"}});
    online.updateWithKey("k");
    EXPECT_EQ(online.params(), Json::object()) << "not before the main loop ran";
    runUntilIdle();
    auto posted = rec.named(platform::analytics::kOnlineConfigDidFinishedNotification);
    // ASSERT rather than EXPECT: with nothing posted, the test ends here instead of reading
    // posted[0] of an empty list.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo["tabbar_select_index"], "2");
    EXPECT_EQ(online.param("hmac_sha1"), Json("x"));
    EXPECT_FALSE(online.param("missing").has_value());
    // The first update, which found nothing held and posted nothing, counts as a request too,
    // hence 2.
    EXPECT_EQ(online.updateRequests(), 2);
}

TEST_F(AnalyticsKitTest, FeedbackAndSecondAnalyticsKeepTheirKey) {
    platform::analytics::Feedback::shared().start("fb-key");
    platform::analytics::SecondAnalytics::shared().start("mta-key");
    EXPECT_TRUE(platform::analytics::Feedback::shared().started());
    EXPECT_EQ(platform::analytics::Feedback::shared().appKey(), "fb-key");
    EXPECT_EQ(platform::analytics::SecondAnalytics::shared().appKey(), "mta-key");
}

}  // namespace
