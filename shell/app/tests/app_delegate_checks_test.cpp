// The delegate's smaller roles: the Baidu map kit's states go to the log, and
// the feedback check tells the user of new replies and opens them.
#include <regex>
#include <string>

#include "platform/runtime/files.h"
#include "platform/ui/alert.h"
#include "shell/app/tests/app_launch_test_support.h"

namespace {

// Counts how often the text stands in the current log file, without overlaps; a missing file
// counts as zero. The flush comes first so that lines just logged are already in the file. The
// text must not be empty, because the search would then never move on. It matches parts of longer
// text too: "onGetNetworkState 2" is also found in "onGetNetworkState 20".
size_t delegateChecksLogCount(const std::string& text) {
    MSLog::flush();
    const std::string log = platform::files::read(MSLog::currentLogFilePath()).value_or("");
    size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
}

class AppDelegateChecksTest : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        guideSeen();
        launch();
        // Comes after the launch, so that alerts raised while launching are not taken for those of
        // the test.
        platform::ui::AlertView::resetShown();
    }
    void TearDown() override {
        platform::ui::AlertView::resetShown();
        AppLaunchTest::TearDown();
    }
};

TEST_F(AppDelegateChecksTest, TheMapKitsStatesAreLogged) {
    // The log of the day may hold earlier lines.
    const size_t net = delegateChecksLogCount("onGetNetworkState 2");
    const size_t perm = delegateChecksLogCount("onGetPermissionState -300");
    delegate_->onGetNetworkState(2);
    delegate_->onGetPermissionState(-300);
    EXPECT_EQ(delegateChecksLogCount("onGetNetworkState 2"), net + 1);
    EXPECT_EQ(delegateChecksLogCount("onGetPermissionState -300"), perm + 1);
    // Even the negative permission state is only logged; the user sees no alert.
    EXPECT_TRUE(platform::ui::AlertView::shown().empty());
}

TEST_F(AppDelegateChecksTest, TheFeedbackCheckNumbersTheNewRepliesAndLooksThemUp) {
    // The creation times are in milliseconds, once as a number and once as a string, and both
    // forms must be accepted. They lie 3,600,000 ms apart, which is one hour.
    const Json replies = Json::array({
        {{"reply_id", "r1"}, {"type", "dev_reply"}, {"content", "已收到"}, {"created_at", 1766023200000}},
        {{"reply_id", "r2"}, {"type", "dev_reply"}, {"content", "下个版本修好"}, {"created_at", "1766026800000"}},
    });
    auto alert = delegate_->umCheck({replies[0], replies[1]});
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->title, "2条新回复");
    // The pattern fixes the numbering and the shape of the time but not its digits, which depend
    // on the device's time zone.
    const std::regex lines(R"(1\. \d{4}-\d\d-\d\d \d\d:\d\d 已收到\n2\. \d{4}-\d\d-\d\d \d\d:\d\d 下个版本修好)");
    EXPECT_TRUE(std::regex_match(alert->message, lines)) << alert->message;
    // Skips the three characters of "1. " or "2. " and takes the 16 of a time such as "2025-01-31
    // 08:05". One hour between the replies makes the two differ.
    EXPECT_NE(alert->message.substr(3, 16), alert->message.substr(alert->message.find("2. ") + 3, 16))
        << "each reply shows its own time";
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");

    // Cancel leaves everything as it was; look up opens the conversation.
    ASSERT_TRUE(alert->tapButton("取消"));
    runUntilIdle();
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
    alert = delegate_->umCheck({replies[0]});
    EXPECT_EQ(alert->title, "1条新回复");
    ASSERT_TRUE(alert->tapButton("查看"));
    runUntilIdle();
    // The cast gives null when nothing was presented or when it is no navigation controller, and
    // the assertion below then stops the test.
    auto shown = std::dynamic_pointer_cast<platform::ui::NavigationController>(
        window().rootViewController()->presentedViewController());
    ASSERT_TRUE(shown && shown->topViewController());
    EXPECT_EQ(shown->topViewController()->className(), "UMFeedbackViewController");
}

TEST_F(AppDelegateChecksTest, TheFeedbackCheckWithoutNewRepliesSaysSo) {
    auto alert = delegate_->umCheck({});
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->message, "暂时没有新的回复");
    // With nothing to look up, the alert offers a single button to close it.
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
}

}  // namespace
