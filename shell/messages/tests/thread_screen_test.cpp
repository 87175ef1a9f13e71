// The private-message thread driven as a user would, against the stand-in
// server: the first page and the partner's name, the read receipt, pulling
// for older messages, sending, a failed send, a push refresh, and answers
// that arrive together.
#include <gtest/gtest.h>

#include "api/models/zv_message.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/settings.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/refresh.h"
#include "shell/messages/tests/message_test_support.h"
#include "shell/messages/zv_message_frame.h"
#include "shell/messages/zv_send_message_view_controller.h"

namespace {

namespace ui = platform::ui;
// A whole minute, so that messages a second apart share their time text.
constexpr std::int64_t kThreadT0 = 1764999960;

class ThreadScreenTest : public MessageScreensTest {
protected:
    // `count` messages, the partner's at even places, `spacing` seconds apart; "m0" is the oldest.
    void seed(int count, std::int64_t spacing = 60) {
        for (int i = 0; i < count; ++i) {
            const bool theirs = i % 2 == 0;
            appServer().addPrivateMessage(theirs ? partner_ : me_, theirs ? me_ : partner_, "m" + std::to_string(i),
                                          kThreadT0 + i * spacing);
        }
    }
    std::shared_ptr<ZVSendMessageViewController> open(ui::UiTestDriver& driver) {
        auto vc = std::make_shared<ZVSendMessageViewController>();
        vc->friendUserID = Json(partner_);
        driver.openInNavigation(vc);
        settle(*vc);
        EXPECT_TRUE(runUntilTrue([&] { return !vc->messageTitle->text().empty(); }));
        return vc;
    }
    // Until every fetch and send of the screen has been answered.
    void settle(ZVSendMessageViewController& vc) {
        EXPECT_TRUE(runUntilTrue([&] { return vc.fetchesInFlight() == 0 && vc.sendsInFlight() == 0; }));
        runUntilIdle();
    }
    static std::vector<std::string> contents(const ZVSendMessageViewController& vc) {
        std::vector<std::string> out;
        for (const auto& f : vc.allMessagesFrame) out.push_back(f->message()->content);
        return out;
    }
    static std::vector<std::string> names(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i) out.push_back("m" + std::to_string(i));
        return out;
    }
    std::size_t unreadFromPartner() {
        std::size_t n = 0;
        for (const Json& row : serverRows("private_messages", "from_user_id", Json(partner_)))
            if (row["is_read"] == 0) ++n;
        return n;
    }
};

TEST_F(ThreadScreenTest, OpensWithTheNewestTenOldestFirstNamesThePartnerAndSendsTheReadReceipt) {
    seed(13);
    ui::UiTestDriver driver;
    auto vc = open(driver);
    EXPECT_EQ(contents(*vc), names(3, 13));
    EXPECT_EQ(vc->messageTitle->text(),
              MSFormatv(MSLocalizedString("ZVSendMessageViewController.talkWithWho.format"), "Lin"));
    // The partner's messages on the left, the user's on the right.
    EXPECT_EQ(vc->allMessagesFrame.front()->message()->type, 0);  // m3 is the user's
    EXPECT_EQ(vc->allMessagesFrame.back()->message()->type, 1);   // m12 the partner's
    EXPECT_EQ(vc->tableView->numberOfRows(0), 10);
    // The newest row is in view at the bottom.
    ASSERT_TRUE(vc->tableView->cellForRow(ui::IndexPath::forRow(9, 0)));
    EXPECT_TRUE(runUntilTrue([&] { return unreadFromPartner() == 0; }));
}

TEST_F(ThreadScreenTest, PullingDownPutsOlderMessagesAboveAndEachAnswerShowsItsFirstTime) {
    seed(13, 1);  // all in one minute
    ui::UiTestDriver driver;
    auto vc = open(driver);
    auto shown = [&] {
        std::vector<bool> out;
        for (const auto& f : vc->allMessagesFrame) out.push_back(f->showTime);
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false, false, false, false, false, false, false}));

    auto* header = platform::widgets::RefreshHeader::of(*vc->tableView);
    ASSERT_TRUE(header);
    header->simulatePull();
    runUntilIdle();
    EXPECT_EQ(vc->beginCnt, 10);
    EXPECT_EQ(vc->endCnt, 20);
    settle(*vc);
    EXPECT_EQ(contents(*vc), names(0, 13));
    // The older answer's first row shows its time, and so does the first row of the first answer.
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, true, false, false, false, false, false, false, false,
                                          false, false}));
    // The header closes 1.2 s later, whatever the answer.
    advance(1.3);
    EXPECT_FALSE(header->isRefreshing());

    // Nothing older: the rows stay as they are.
    header->simulatePull();
    runUntilIdle();
    settle(*vc);
    EXPECT_EQ(contents(*vc), names(0, 13));
}

TEST_F(ThreadScreenTest, SendingShowsTheMessageAtTheBottomAndAFailedSendKeepsTheText) {
    seed(5);
    ui::UiTestDriver driver;
    auto vc = open(driver);

    // Nothing typed: nothing is sent.
    ASSERT_TRUE(driver.tap(vc->sendBtn));
    EXPECT_EQ(vc->sendsInFlight(), 0u);

    const size_t mineBefore = serverRows("private_messages", "from_user_id", Json(me_)).size();
    driver.type(vc->messageField.get(), "Race you to the river tomorrow? 明天见");
    ASSERT_TRUE(driver.tap(vc->sendBtn));
    EXPECT_EQ(vc->sendsInFlight(), 1u);
    // Send again while the first is on its way (another answer closed the
    // overlay): the text goes out once.
    vc->endLoadingAnimation();
    ASSERT_TRUE(driver.tap(vc->sendBtn));
    EXPECT_EQ(vc->sendsInFlight(), 1u);
    settle(*vc);
    EXPECT_EQ(serverRows("private_messages", "from_user_id", Json(me_)).size(), mineBefore + 1);
    auto sent = serverRows("private_messages", "from_user_id", Json(me_));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["content"], "Race you to the river tomorrow? 明天见");
    EXPECT_EQ(sent.back()["to_user_id"], partner_);
    EXPECT_EQ(contents(*vc).back(), "Race you to the river tomorrow? 明天见");
    EXPECT_EQ(vc->allMessagesFrame.back()->message()->type, 0);
    EXPECT_EQ(vc->messageField->text(), "");
    EXPECT_EQ(vc->tableView->numberOfRows(0), 6);

    vc->view()->endEditing(true);
    driver.settle();
    screenshot(driver.window(), "thread.png");

    // The server is gone: the typed text stays for another try, nothing is added.
    const auto before = contents(*vc);
    appServer().stop();
    driver.type(vc->messageField.get(), "Are you there?");
    // The return key sends; it types no new line.
    EXPECT_FALSE(vc->messageField->pressReturn());
    EXPECT_EQ(vc->sendsInFlight(), 1u);
    settle(*vc);
    EXPECT_EQ(vc->messageField->text(), "Are you there?");
    EXPECT_EQ(contents(*vc), before);
    EXPECT_FALSE(vc->pLoadingBg && ui::UiTestDriver::isVisible(vc->pLoadingBg.get()));
}

TEST_F(ThreadScreenTest, APushRefreshAddsThePartnersNewestMessageOnce) {
    seed(4);  // the newest, m3, is the user's
    ui::UiTestDriver driver;
    auto vc = open(driver);
    EXPECT_EQ(contents(*vc), names(0, 4));

    // The user's own newest message is never added by a refresh.
    appServer().addPrivateMessage(me_, partner_, "mine, from another phone", kThreadT0 + 1000);
    EXPECT_TRUE(vc->didReceivePushInfo({{"notify_type", "new_message"}}));
    settle(*vc);
    EXPECT_EQ(contents(*vc), names(0, 4));

    appServer().addPrivateMessage(partner_, me_, "new one", kThreadT0 + 2000);
    for (int push = 0; push < 2; ++push) {
        SCOPED_TRACE(push);
        EXPECT_TRUE(vc->didReceivePushInfo({{"notify_type", "new_message"}}));
        settle(*vc);
        auto rows = contents(*vc);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "new one"), 1);
        EXPECT_EQ(rows.back(), "new one");
    }
    EXPECT_FALSE(vc->didReceivePushInfo({{"notify_type", "friend_apply"}}));
    EXPECT_EQ(vc->fetchesInFlight(), 0u);
}

TEST_F(ThreadScreenTest, AnswersArrivingTogetherMergeInTimeOrder) {
    seed(13);
    ui::UiTestDriver driver;
    auto vc = open(driver);
    appServer().addPrivateMessage(partner_, me_, "m13", kThreadT0 + 13 * 60);
    // A pull and a push refresh in flight at once: each answer keeps its own mode.
    platform::widgets::RefreshHeader::of(*vc->tableView)->simulatePull();
    runUntilIdle();
    vc->didReceivePushInfo({{"notify_type", "new_message"}});
    EXPECT_EQ(vc->fetchesInFlight(), 2u);
    settle(*vc);
    EXPECT_EQ(contents(*vc), names(0, 14));
}

}  // namespace
