// Older-layer requests a screen started: cancelled when it disappears,
// failures handled once per screen. Real HTTP to the stand-in server.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "api/legacy/zv_network_service.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/base/tests/probe_screens.h"

using platform::net::FormRequest;
using platform::testing::Answer;
namespace ui = platform::ui;

namespace {

class BaseScreenRequestsTest : public platform::testing::ApiServerTest {
protected:
    // Lists the request with the screen as well as making the screen its delegate: the list is
    // what the disappearing screen cancels, the delegate is who hears the answer. Both are set
    // before the start, so neither can miss an early result.
    std::shared_ptr<FormRequest> start(ProbeScreen& s, const std::string& path) {
        auto r = FormRequest::requestWithURL(url(path));
        r->addPostValue("1", "user_id");
        r->delegate = s.weakAs<platform::net::FormRequestDelegate>();
        s.reqList.push_back(r);
        r->startAsynchronous();
        return r;
    }
};

TEST_F(BaseScreenRequestsTest, RequestsInFlightAreCancelledWhenTheScreenDisappears) {
    server().answer("/slow", Answer::json({{"code", 0}}).withDelay(0.6));
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    auto nav = driver.openInNavigation(s);
    auto first = start(*s, "/slow");
    auto second = start(*s, "/slow");
    // Both requests must have reached the server first; otherwise the test might cancel requests
    // that were never in flight.
    ASSERT_TRUE(waitForRequests(2));

    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(s->reqList.empty());
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(second->isCancelled());
    EXPECT_TRUE(first->delegate.expired());

    // Long after the answers would have come, the screen heard nothing.
    runUntil([] { return false; }, 1.2);
    // The wait of 1.2 seconds is twice the server's delay of 0.6, so an answer that slipped past
    // the cancellation would have been counted by now.
    EXPECT_EQ(s->finished, 0);
    EXPECT_EQ(s->failed, 0);
    EXPECT_TRUE(ui::AlertView::shown().empty());
}

TEST_F(BaseScreenRequestsTest, FailuresCloseTheOverlayAndWarnOncePerScreen) {
    MSLog::resetForTesting();
    MSLog::logIntial();
    // Guards `lines`, as the observer may be called from a thread other than the test's.
    std::mutex m;
    std::vector<std::string> lines;
    MSLog::setLineObserver([&](int, const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(line);
    });
    server().answer("/drop", Answer::drop());
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    driver.openInNavigation(s);

    s->startLoadingAnimation();
    auto first = start(*s, "/drop");
    ASSERT_TRUE(runUntil([&] { return s->failed == 1; }));
    EXPECT_FALSE(s->pAactivityIndicator->isAnimating());
    EXPECT_TRUE(s->pLoadingBg->isHidden());
    EXPECT_TRUE(s->isRequestFailedShow);
    ASSERT_EQ(ui::AlertView::shown().size(), 1u);
    EXPECT_EQ(driver.topAlert()->message, MSLocalizedString("common.network.notgood.text"));
    EXPECT_EQ(driver.topAlert()->title, "");

    // The overlay is started again so that the second failure has something to close; the alert
    // count must stay at 1 meanwhile.
    s->startLoadingAnimation();
    start(*s, "/drop");
    ASSERT_TRUE(runUntil([&] { return s->failed == 2; }));
    EXPECT_FALSE(s->pAactivityIndicator->isAnimating()) << "every failure closes the overlay";
    EXPECT_EQ(ui::AlertView::shown().size(), 1u) << "the message is shown once per screen";

    // Flushing first lets pending lines reach the observer. It is then removed before the test
    // ends, because it holds references to the local mutex and vector.
    MSLog::flush();
    MSLog::setLineObserver({});
    MSLog::resetForTesting();
    std::lock_guard<std::mutex> lock(m);
    size_t logged = 0;
    for (auto& l : lines)
        if (l.find("[INFO]") != std::string::npos && l.find("request fail:") != std::string::npos) ++logged;
    // Two failures give two log lines but one alert: the once-per-screen limit applies to the
    // message, not to the logging.
    EXPECT_EQ(logged, 2u);
}

}  // namespace

namespace {
class BaseScreenLegacyRoadTest : public platform::testing::ApiServerTest {};
}  // namespace

// The older request layer lists the requests it starts for a base screen, so
// the screen's disappearance cancels them; its cache choice follows the screen.
TEST_F(BaseScreenLegacyRoadTest, TheOlderRoadListsItsRequestsWithTheScreen) {
    // Points the older layer at the test server, since it builds its own address instead of taking
    // one from the test.
    platform::Settings::shared().set("api.host", baseUrl());
    server().answer("/sport/get_user_info", Answer::json({{"code", 0}}).withDelay(0.6));
    ui::UiTestDriver driver;
    auto s = std::make_shared<ProbeScreen>();
    // Set before the request is made, because the request takes its cache choice from the screen
    // at that moment.
    s->isCanCache = true;
    auto nav = driver.openInNavigation(s);

    auto r = ZVNetworkService::getUserInfo({1}, s);
    // Checked without waiting: the request has to be listed by the time the call returns, or a
    // screen leaving at once would miss it.
    ASSERT_EQ(s->reqList.size(), 1u);
    EXPECT_EQ(s->reqList[0], r);
    EXPECT_TRUE(r->canCache);

    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(s->reqList.empty());
    EXPECT_TRUE(r->isCancelled());
    runUntil([] { return false; }, 1.0);
    EXPECT_EQ(s->finished, 0);
}
