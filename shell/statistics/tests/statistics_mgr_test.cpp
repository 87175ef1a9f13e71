// Analytics events and the install report, through the app hub's manager
// against the stand-in server.
#include <gtest/gtest.h>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/user/user_model.h"
#include "platform/analytics/analytics.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/device.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testserver/api_server_test.h"
#include "shell/statistics/zv_statistics_mgr.h"

namespace {

using platform::analytics::Analytics;
using platform::analytics::Event;
using platform::testing::Answer;

constexpr const char* kReportPath = "/sport/report";

class StatisticsMgrTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        platform::Settings::shared().set("api.host", baseUrl());
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        UserModel::shareUserModel()->clear();
        platform::Device::current().advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    }
    void TearDown() override {
        ZVResetAppForTesting();
        ApiServerTest::TearDown();
    }
    // Reads the stored default instead of asking the manager, since this mark is what a later
    // launch goes by. A missing value counts as not sent.
    bool markedSent() {
        auto v = platform::UserDefaults::standard().stringForKey(ZVStatisticsMgr::kNewUserAddedKey);
        return v && *v == "YES";
    }
    // A trip to the home screen and back; waits for the report's answer.
    void homeButton() {
        auto& app = platform::Application::shared();
        app.enterBackground();
        // The in-flight flag drops on acceptance and on failure alike, so this wait ends for both.
        // When entering the background started no report, the condition already holds.
        runUntilTrue([] { return !ZVAppInstance::statisticsMgr()->installReportInFlight(); });
        app.enterForeground();
        runUntilIdle();
    }
};

TEST_F(StatisticsMgrTest, FirstTripToTheBackgroundSendsOneInstallReport) {
    platform::Application::shared().launch();
    auto stats = ZVAppInstance::statisticsMgr();
    ASSERT_TRUE(stats->watchesBackground());
    // The report takes its time when the app enters the background, so the comparison below needs
    // the clock to stay within the same whole second until then.
    const long long launchedAt = static_cast<long long>(platform::now());

    homeButton();
    ASSERT_EQ(server().requestCount(kReportPath), 1u);
    auto sent = *server().lastRequestTo(kReportPath);
    EXPECT_EQ(sent.field("cmd"), "ios_new_count");
    EXPECT_EQ(sent.field("ios_new_count"), "1");
    EXPECT_EQ(sent.field("ios_new_time"), std::to_string(launchedAt));
    EXPECT_EQ(sent.field("ios_new_idfa"), "6D92078A-8246-4BA4-AE5B-76104861E7DC");
    EXPECT_TRUE(markedSent());
    EXPECT_FALSE(stats->watchesBackground());
    EXPECT_EQ(Analytics::shared().eventsNamed("new_add_user").size(), 1u);

    // Acceptance removed the observer, so this second trip reaches no code that could send, and
    // the count stays at 1.
    homeButton();
    EXPECT_EQ(server().requestCount(kReportPath), 1u) << "never again on this installation";

    // The next launch does not watch at all.
    ZVAppInstance::resetForTesting();
    // The new manager finds "YES" in its constructor and returns before it registers an observer.
    EXPECT_FALSE(ZVAppInstance::statisticsMgr()->watchesBackground());
}

TEST_F(StatisticsMgrTest, AReportTheServerDidNotAcceptIsSentAgainNextTime) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    // The three ways a report can fail: no connection, a readable answer with a non-zero code, and
    // an HTTP 500 whose body is not JSON. They must all end in the failure callback, which leaves
    // the mark unset.
    const std::vector<Case> cases = {
        {"network down", [this] { setNetworkDown(); }},
        {"server refuses",
         [this] {
             server().answer(kReportPath, Answer::json({{"code", 1}, {"msg", "busy"}}));
         }},
        {"server error page", [this] { server().answer(kReportPath, Answer::text("oops", "text/html", 500)); }},
    };
    platform::Application::shared().launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVAppInstance::resetForTesting();
        // The mark has to go before statisticsMgr() is called below, because the constructor reads
        // it to decide whether to watch. Left over from the previous case, it would keep the new
        // manager from watching.
        platform::UserDefaults::standard().remove(ZVStatisticsMgr::kNewUserAddedKey);
        Analytics::shared().clearEvents();
        server().clearAnswers();
        server().clearRequests();
        // Called for the constructor's effect: the observer must be registered before homeButton()
        // sends the app to the background.
        ZVAppInstance::statisticsMgr();

        c.breakIt();
        homeButton();
        EXPECT_FALSE(markedSent());
        // Still watching is what makes the retry possible, as the same observer triggers the
        // second attempt.
        EXPECT_TRUE(ZVAppInstance::statisticsMgr()->watchesBackground());
        EXPECT_TRUE(Analytics::shared().eventsNamed("new_add_user").empty());

        setNetworkUp();
        server().clearAnswers();
        // A refused attempt may already have been counted by the server, so the retry is measured
        // from this number and not from zero.
        const size_t before = server().requestCount(kReportPath);
        homeButton();
        EXPECT_EQ(server().requestCount(kReportPath), before + 1);
        EXPECT_TRUE(markedSent());
        EXPECT_EQ(Analytics::shared().eventsNamed("new_add_user").size(), 1u);
    }
}

TEST_F(StatisticsMgrTest, EventsGoToTheAnalyticsServiceUnchanged) {
    auto stats = ZVAppInstance::statisticsMgr();
    stats->event("personView");
    stats->event("ShareSelect", {{"share", "onclick"}, {"type", "puzzle"}});
    stats->eventFacebookInviteFriends();
    stats->eventNewAddUser();
    const std::vector<Event> want = {
        {"personView", nullptr},
        {"ShareSelect", {{"share", "onclick"}, {"type", "puzzle"}}},
        {"facebook_invite_friends", nullptr},
        {"new_add_user", nullptr},
    };
    // The whole list is compared in order, so an extra, missing or reordered event fails too.
    // Events without attributes are expected with null, not with an empty dictionary.
    EXPECT_EQ(Analytics::shared().events(), want);
    EXPECT_EQ(server().requestCount(), 0u) << "plain events send no report";
}

TEST_F(StatisticsMgrTest, WeekReportEventAlsoReportsToTheServer) {
    UserModel::shareUserModel()->userID = 731;
    ZVAppInstance::statisticsMgr()->eventWeekReport();
    // The report travels asynchronously, while the analytics event is recorded by the time
    // eventWeekReport() returns. Only the request needs waiting for.
    ASSERT_TRUE(waitForRequests(1));
    auto sent = *server().lastRequestTo(kReportPath);
    EXPECT_EQ(sent.field("user_id"), "731");
    EXPECT_EQ(sent.field("cmd"), "week_report");
    EXPECT_EQ(sent.field("data"), "enter_week_report=onclick");
    // report() passes 0 as the time, and the field is then expected to be absent instead of being
    // sent as "0".
    EXPECT_FALSE(sent.field("time")) << "no time on these reports";
    const std::vector<Event> want = {{"week_report", {{"enter_week_report", "onclick"}}}};
    EXPECT_EQ(Analytics::shared().events(), want);
}

}  // namespace
