// The inbox screen driven as a user would, over the inbox manager the app
// wires, against the stand-in server: the rows and their kinds, marking
// read on showing, a tap on each kind of message, the empty inbox, and
// loading older messages (and failing to).
#include <gtest/gtest.h>

#include "foundation/lang/ms_localizable.h"
#include "foundation/util/ms_app_kit.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/refresh.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/messages/tests/message_test_support.h"
#include "shell/messages/zv_me_message_view_controller.h"

namespace {

namespace ui = platform::ui;
// Base time of the seeded messages. Tests add offsets to it, which fixes the newest-first order
// they expect.
constexpr std::int64_t kInboxT0 = 1765000000;

// Shared steps for the tests below: seed messages on the test server for me_, bring them into the
// app's inbox manager, open the screen in a navigation and look at the server's own rows.
class InboxScreenTest : public MessageScreensTest {
protected:
    std::shared_ptr<ZVUserMsgMgr> inbox() { return ZVUserInstance::userMsgMgr(); }
    // Waits until the manager holds at least the expected number of messages in total, not that
    // many new ones. The final idle run lets work started by the arrival finish before the test
    // looks at the screen.
    void sync(std::size_t expected) {
        inbox()->syncUserMsg();
        EXPECT_TRUE(runUntilTrue([&] { return inbox()->data().size() >= expected; })) << inbox()->data().size();
        runUntilIdle();
    }
    // Times rise with i, so "notice 0" is the oldest. With a count of 45, "notice 44" is the
    // newest and comes first in the list.
    void seedPlain(int count) {
        for (int i = 0; i < count; ++i)
            appServer().addInboxMessage(
                me_, {{"time", kInboxT0 + i}, {"title", "notice " + std::to_string(i)}, {"msg", "body"}, {"type", 0}});
    }
    // Creates the screen by class name through the factory, as navigation in the app does. gtest's
    // ASSERT macros need a void function, so this one uses EXPECT and returns nullptr, which
    // callers must check.
    std::shared_ptr<ZVMeMessageViewController> open(ui::UiTestDriver& driver) {
        auto vc = std::dynamic_pointer_cast<ZVMeMessageViewController>(
            ui::ScreenFactory::create(ZVMeMessageViewController::kClassName));
        EXPECT_TRUE(vc);
        if (!vc) return nullptr;
        driver.openInNavigation(vc);
        driver.settle();
        return vc;
    }
    // Counts rows whose status is not 1, read from the server's table. This shows whether the read
    // mark really left the client.
    std::size_t unreadOnServer() {
        std::size_t n = 0;
        for (const Json& row : serverRows("user_msgs", "user_id", Json(me_)))
            if (row["status"] != 1) ++n;
        return n;
    }
};

// A picture as a notice would carry: a sky over a green hill.
std::string inboxPicturePng() {
    platform::gfx::Context ctx({160, 160}, 1);
    ctx.setFillColor(platform::Color::rgb255(120, 190, 250));
    ctx.beginPath();
    ctx.addRect(platform::Rect::make(0, 0, 160, 160));
    ctx.fillPath();
    ctx.setFillColor(platform::Color::rgb255(70, 160, 90));
    ctx.beginPath();
    // The ellipse covers x from -40 to 200 and y from 90 to 230, so its centre (80, 160) lies on
    // the bottom edge. Only the upper half falls inside the picture, with its top at y 90 and its
    // sides cut off near y 108.
    ctx.addEllipse(platform::Rect::make(-40, 90, 240, 140));
    ctx.fillPath();
    const auto png = ctx.image()->pngData();
    return std::string(png.begin(), png.end());
}

TEST_F(InboxScreenTest, ShowsTextAndPictureRowsNewestFirstAndMarksTheInboxRead) {
    // The file is stored first because the message below refers to it by the value returned here.
    const std::string picture = appServer().addStoredFile(me_, inboxPicturePng(), "image/png");
    ASSERT_FALSE(picture.empty());
    appServer().addInboxMessage(me_,
                                {{"time", kInboxT0}, {"title", "Welcome"}, {"msg", "Thanks for joining"}, {"type", 0}});
    appServer().addInboxMessage(me_, {{"time", kInboxT0 + 60},
                                      {"title", "Weekend race"},
                                      {"msg", "Sign up now"},
                                      {"image", picture},
                                      {"type", 1},
                                      {"url", serverUrl("/race")}});
    appServer().addInboxMessage(
        me_,
        {{"time", kInboxT0 + 120}, {"title", "No picture"}, {"msg", "An empty image"}, {"image", ""}, {"type", 0}});
    sync(3);
    // Checked before the screen opens, so that the 0 further down can only come from showing the
    // inbox.
    EXPECT_EQ(inbox()->unReadCount(), 3);

    ui::UiTestDriver driver;
    auto vc = open(driver);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->mTitleLabel->text(), MSLocalizedString("ZVMeMessageViewController.title"));
    ASSERT_EQ(vc->tableView->numberOfRows(0), 3);
    EXPECT_DOUBLE_EQ(vc->tableView->rectForRow(ui::IndexPath::forRow(0, 0)).height(), 156);
    auto cellAt = [&](int row) {
        // A picture row passes this cast as well, since UserMsgImgCell is a kind of
        // UserMsgTextCell. The picture type is therefore tested separately below.
        return std::dynamic_pointer_cast<UserMsgTextCell>(vc->tableView->cellForRow(ui::IndexPath::forRow(row, 0)));
    };
    // This has to stop the test, because a null cell would be dereferenced in the lines that
    // follow.
    ASSERT_TRUE(cellAt(0) && cellAt(1) && cellAt(2));
    EXPECT_EQ(cellAt(0)->titleLabel->text(), "No picture");
    EXPECT_EQ(cellAt(0)->reuseIdentifier(), UserMsgTextCell::kReuseIdentifier);  // "" is no picture
    EXPECT_EQ(cellAt(1)->titleLabel->text(), "Weekend race");
    EXPECT_TRUE(std::dynamic_pointer_cast<UserMsgImgCell>(cellAt(1)));
    EXPECT_EQ(cellAt(1)->timeLabel->text(), TimeConversion::getyyyyMMddHHmmWithDate(kInboxT0 + 60));
    EXPECT_EQ(cellAt(2)->contentLabel->text(), "Thanks for joining");
    EXPECT_DOUBLE_EQ(cellAt(2)->detailView->layer().cornerRadius, 4);
    auto pictureCell = std::dynamic_pointer_cast<UserMsgImgCell>(cellAt(1));
    // The picture is loaded after the cell is shown, so the test waits for it instead of checking
    // once.
    EXPECT_TRUE(runUntilTrue([&] { return pictureCell->imgView->image != nullptr; }));
    EXPECT_FALSE(driver.findViewByText(MSLocalizedString("ZVMeMessageViewController.noMsg")));

    // Showing the data marks the inbox read, here and on the server.
    EXPECT_EQ(inbox()->unReadCount(), 0);
    // The manager's count drops at once, but the server learns of it through a request, so this
    // check has to wait.
    EXPECT_TRUE(runUntilTrue([&] { return unreadOnServer() == 0; }));
    screenshot(driver.window(), "inbox.png");
}

TEST_F(InboxScreenTest, ATapOpensTheMessagesLinkByItsType) {
    const std::string page = serverUrl("/pages/autumn");
    // One row per kind of link. In webUrl, "-" means that the web screen opens but gets an empty
    // url, while "" means that no web screen opens at all.
    struct Case {
        const char* name;
        int type;
        std::string url;
        std::string webUrl;   // "": no web screen
        std::string outside;  // "": nothing opened outside
    } cases[] = {
        {"in-app page", 1, page, page, ""},
        {"a link that does not parse still opens the web screen", 1, "::not a url", "-", ""},
        {"outside the app", 2, "https://example.com/autumn", "", "https://example.com/autumn"},
        {"store page", 3, "", "", MSAppKit::appStoreURL(platform::Settings::shared().text("app_store.id"))},
        {"nothing", 7, page, "", ""},
    };
    int at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds a message 10 later than the one before (offsets 1000, 1010, 1020 and so
        // on), so the new one sorts first. Status 1 seeds it as already read.
        appServer().addInboxMessage(me_, {{"time", kInboxT0 + 1000 + 10 * at++},
                                          {"title", c.name},
                                          {"msg", "tap me"},
                                          {"type", c.type},
                                          {"url", c.url},
                                          {"status", 1}});
        inbox()->syncUserMsg();
        // Waits for the title and not for a count, because the messages of earlier cases are still
        // in the inbox.
        ASSERT_TRUE(
            runUntilTrue([&] { return !inbox()->data().empty() && inbox()->data()[0]->title == std::string(c.name); }));
        ui::UiTestDriver driver;
        auto vc = open(driver);
        ASSERT_TRUE(vc);
        // The application object is shared by all cases, so links opened by an earlier one must be
        // cleared before the tap.
        platform::Application::shared().clearOpenedURLs();
        // Finds the row by title, taking row i of the table to show entry i of the manager's data.
        // If nothing matches, -1 remains and the check below stops the test before a wrong row is
        // tapped.
        int row = -1;
        for (int i = 0; i < vc->tableView->numberOfRows(0); ++i)
            if (inbox()->data()[i]->title == std::string(c.name)) row = i;
        ASSERT_GE(row, 0);
        ASSERT_TRUE(driver.pickRow(vc->tableView.get(), ui::IndexPath::forRow(row, 0)));
        driver.settle();
        auto top = driver.topNavigation()->topViewController();
        ASSERT_TRUE(top);
        if (!c.webUrl.empty()) {
            // Must stop the test here: if the screen did not change, reading "url" from it would
            // make no sense.
            ASSERT_NE(top, vc);
            EXPECT_EQ(top->className(), "ZVWebViewController");
            // any_cast throws unless the value really is a std::string, so this checks the type of
            // the property too.
            EXPECT_EQ(std::any_cast<std::string>(top->value("url")), c.webUrl == "-" ? "" : c.webUrl);
        } else {
            EXPECT_EQ(top, vc);
        }
        const auto& opened = platform::Application::shared().openedURLs();
        if (c.outside.empty()) {
            EXPECT_TRUE(opened.empty());
        } else {
            EXPECT_EQ(opened, std::vector<std::string>{c.outside});
        }
        // A tap changes neither the read state nor the reward flag.
        EXPECT_TRUE(inbox()->data()[row]->hasRead());
        EXPECT_FALSE(inbox()->data()[row]->hasOpen);
    }
}

// Nothing is seeded or synced, so the screen opens on no data. The footer has to be visible and
// have its height of 80, not merely exist in the view tree.
TEST_F(InboxScreenTest, AnEmptyInboxShowsOnlyTheFooterText) {
    ui::UiTestDriver driver;
    auto vc = open(driver);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->tableView->numberOfRows(0), 0);
    auto* footer = driver.findViewByText(MSLocalizedString("ZVMeMessageViewController.noMsg"));
    ASSERT_TRUE(footer);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(footer));
    EXPECT_DOUBLE_EQ(vc->tableView->rectForFooter(0).height(), 80);
}

// Walks through 45 messages in steps of 20. The screen opens before the first sync, so the strip
// can be seen going from hidden to shown.
TEST_F(InboxScreenTest, LoadMoreBringsOlderMessagesAndAFailedOneStopsItsSpinner) {
    seedPlain(45);
    ui::UiTestDriver driver;
    auto vc = open(driver);
    ASSERT_TRUE(vc);
    auto* more = platform::widgets::LoadMoreFooter::of(*vc->tableView);
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isHidden());

    // The manager's announcement while the screen is shown brings the rows and the strip.
    sync(20);
    EXPECT_EQ(vc->tableView->numberOfRows(0), 20);
    EXPECT_FALSE(more->isHidden());
    EXPECT_EQ(inbox()->unReadCount(), 0);

    // The spinner must be on right after the pull, before the answer arrives; otherwise the later
    // check that it stopped would prove nothing.
    more->simulatePullUp();
    EXPECT_TRUE(more->isRefreshing());
    EXPECT_TRUE(runUntilTrue([&] { return inbox()->data().size() == 40; }));
    runUntilIdle();
    EXPECT_EQ(vc->tableView->numberOfRows(0), 40);
    EXPECT_FALSE(more->isRefreshing());
    // 40 of the 45 messages are loaded, so 5 older ones remain and the strip must stay.
    EXPECT_FALSE(more->isHidden());
    // The newest is "notice 44" at index 0, so the entry at index 39 is 44 - 39 = "notice 5".
    EXPECT_EQ(inbox()->data().back()->title, "notice 5");

    // The server is gone: the spinner stops and the strip stays for another try.
    appServer().stop();
    // The recorder is created before the pull so that it cannot miss the notification, which the
    // manager posts for a failed load as well.
    platform::NotificationRecorder failures({ZVUserMsgMgr::kMsgsNotification});
    more->simulatePullUp();
    EXPECT_TRUE(more->isRefreshing());
    EXPECT_TRUE(runUntilTrue([&] { return failures.count(ZVUserMsgMgr::kMsgsNotification) > 0; }));
    runUntilIdle();
    EXPECT_FALSE(more->isRefreshing());
    EXPECT_FALSE(more->isHidden());
    // A failed load must leave the rows already shown in place.
    EXPECT_EQ(vc->tableView->numberOfRows(0), 40);
}

}  // namespace
