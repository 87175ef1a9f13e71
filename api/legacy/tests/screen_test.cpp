/*
 * Covers the tie between a request and the screen that is its delegate: the layer lists the
 * request with the screen, the screen cancels it on disappearing, and the screen's switch decides
 * whether stored answers may be used. ListingScreen plays that owner, while the recorder is a
 * plain delegate whose requests are neither listed nor restricted. The last test looks at two
 * calls to other services and at what they skip.
 */
#include <gtest/gtest.h>

#include "api/legacy/zv_network_service.h"
#include "legacy_test.h"
#include "platform/ui/ui_test_driver.h"

using namespace legacytest;
using platform::testing::Answer;

namespace {
class ScreenTest : public LegacyTest {};
}  // namespace

TEST_F(ScreenTest, RequestsInFlightAreCancelledWhenTheScreenDisappears) {
    platform::ui::UiTestDriver ui;
    auto screen = std::make_shared<ListingScreen>();
    auto nav = ui.openInNavigation(screen);
    // The delay keeps both requests running while the next screen is pushed; an instant answer
    // could finish before there was anything to cancel.
    server().answer("/sport/get_user_info", Answer::json({{"code", 0}}).withDelay(0.5));

    auto mine = ZVNetworkService::getUserInfo({1}, screen);
    auto other = ZVNetworkService::getUserInfo({2}, recorder);  // a cell's request: not the screen's
    ASSERT_EQ(screen->reqList.size(), 1u);
    EXPECT_EQ(screen->reqList[0], mine);

    nav->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
    ui.settle();
    EXPECT_TRUE(screen->reqList.empty());
    EXPECT_TRUE(mine->isCancelled());
    // The delegate is held weakly, and screen is still alive here, so an expired pointer means the
    // cancellation cleared it.
    EXPECT_TRUE(mine->delegate.expired());

    ASSERT_TRUE(waitForCallback(other));
    // Gives a stray callback the chance to arrive before the counts are checked.
    runUntilIdle();
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].first, "finished");
    EXPECT_EQ(screen->finished + screen->failed, 0);
}

TEST_F(ScreenTest, ScreenDecidesWhetherStoredAnswersMayBeUsed) {
    struct Case {
        const char* selector;
        Json args;
    };
    const std::vector<Case> rows = {
        {"getActivityInfo:delegate:", {{"first", {3}}}},
        {"getActivityPraise:delegate:", {{"first", {3}}}},
        {"getUserActivityStatusWithUserID:activityIDs:delegate:", {{"first", 1}, {"activityIDs", {3}}}},
    };
    auto yes = std::make_shared<ListingScreen>();
    auto no = std::make_shared<ListingScreen>();
    no->isCanCache = false;
    for (const auto& row : rows) {
        // The same call goes out with three delegates: a screen that allows stored answers, one
        // that refuses them, and one that is no owner and so leaves the row's setting as it is.
        auto a = ZVNetworkService::request(row.selector, row.args, yes);
        auto b = ZVNetworkService::request(row.selector, row.args, no);
        auto c = ZVNetworkService::request(row.selector, row.args, recorder);
        EXPECT_TRUE(a->canCache) << row.selector;
        EXPECT_FALSE(b->canCache) << row.selector;
        // With the cache off, the fields part of the cache entry's name is not built either.
        EXPECT_FALSE(b->requestValueString) << row.selector;
        EXPECT_TRUE(c->canCache) << row.selector;
        ASSERT_TRUE(waitForCallback(a) && waitForCallback(b) && waitForCallback(c));
    }
    // A row that sets its own store is not changed by the screen.
    auto own = ZVNetworkService::getUserInfo({1}, no);
    EXPECT_TRUE(own->canCache);
    ZVFormDataRequest plain("http://127.0.0.1/x");
    plain.canCache = true;
    // Called directly on a request that is never sent: the recorder leaves canCache true, and the
    // refusing screen then turns it off.
    ZVNetworkService::canCacheStatusWithRequest(plain, recorder);
    EXPECT_TRUE(plain.canCache);
    ZVNetworkService::canCacheStatusWithRequest(plain, no);
    EXPECT_FALSE(plain.canCache);
    ASSERT_TRUE(waitForCallback(own));
}

TEST_F(ScreenTest, OutsideRequestsSkipTheFrame) {
    auto screen = std::make_shared<ListingScreen>();
    platform::Settings::shared().set("api.ip_location_host", baseUrl());
    platform::Settings::shared().set("api.ip_location_access_key", "Ab08Ik60Ty67Hg57Wh28Cu67");
    auto location = ZVNetworkService::locationWithDelegate(screen);
    ASSERT_TRUE(waitForCallback(location));
    auto got = received("/location/ip");
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.query, "ak=Ab08Ik60Ty67Hg57Wh28Cu67");
    EXPECT_TRUE(got.form.empty());
    EXPECT_FALSE(location->canCache);
    EXPECT_EQ(screen->finished, 1);
    ASSERT_EQ(screen->reqList.size(), 1u);  // listed with the screen

    // The QQ web API: a plain GET over HTTPS, no common values, not listed.
    // Pointed at a closed local port so nothing leaves the machine.
    platform::Settings::shared().set("qq.open_api_host", "127.0.0.1:9");
    auto qq = ZVNetworkService::qqUserInfoWithAppID("1104", "AT", "OID", "xml", screen);
    // The "xml" argument does not show up in the URL, which asks for format=json.
    EXPECT_EQ(qq->url(),
              "https://127.0.0.1:9/user/get_user_info?oauth_consumer_key=1104&access_token=AT&openid=OID&format=json");
    EXPECT_TRUE(qq->postValues().empty());
    EXPECT_EQ(qq->requestMethod, "GET");
    // Still the location request alone.
    EXPECT_EQ(screen->reqList.size(), 1u);
    // The connection to the closed port fails, and that failure still reaches the screen although
    // the request was not listed.
    ASSERT_TRUE(runUntil([&] { return screen->failed == 1; }, 15));
}
