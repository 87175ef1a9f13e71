// The user search against the stand-in server: exact ids and phone numbers
// before nicks, at most twenty asked for, the alerts of an empty query and
// of no match (which empties the old results), the field made anew at each
// appearance, and what the rows' button does by its operation.
#include <algorithm>

#include "platform/runtime/answer_fields.h"
#include "platform/ui/controls.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "shell/messages/zv_send_message_view_controller.h"
#include "social/follow/zv_follow_model.h"
#include "social/friends/tests/friend_test_support.h"
#include "social/search/zv_user_search_view_controller.h"

namespace answer = platform::answer;

namespace {

namespace ui = platform::ui;

class UserSearchTest : public friendtest::FriendServerTest {
protected:
    // Settles before returning, so callers find the query field and the table already built.
    std::shared_ptr<ZVUserSearchViewController> openSearch() {
        auto search = std::make_shared<ZVUserSearchViewController>();
        nav = driver->openInNavigation(search);
        settle();
        return search;
    }
    // Types the query and taps the search button; waits for the rows or an alert.
    void search(ZVUserSearchViewController& screen, const std::string& query) {
        // An alert left from an earlier search would end the wait below before the new answer
        // came.
        ui::AlertView::resetShown();
        driver->clear(screen.queryTF.get());
        driver->type(screen.queryTF.get(), query);
        ASSERT_TRUE(driver->tap(screen.searchBtn));
        // The copy holds on to the old models while the wait compares against them, so a fresh
        // list is told from the old one even when it names the same users.
        const auto before = screen.userModels;
        // The result of the wait is not checked here. Callers look at the rows or the alert
        // themselves, and a search that brought neither fails there.
        runUntilTrue([&] { return ui::AlertView::topAlert() || screen.userModels != before; });
        settle();
    }
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(UserSearchTest, ExactIdsAndPhoneNumbersAreListedBeforeTheNicksThatHoldTheQuery) {
    signedInUser("13800001001");
    const std::int64_t lin = appServer().addUserWithPhone("林小雨", "13900002222");
    const std::int64_t da = appServer().addUser("林大山");
    // This nick contains lin's id, so a search for that id matches lin exactly and this user by
    // nick, which proves the order of the two kinds.
    const std::int64_t fan = appServer().addUser("跑友" + std::to_string(lin));
    // An empty `sent` means the query must reach the server as typed. In the last three cases it
    // must not: full-width digits become plain ones, and the direction marks, +86, spaces and
    // dashes are dropped, so that "139 0000 2222" is sent as 13900002222.
    struct Case {
        std::string query;
        std::vector<std::string> shown;
        std::string sent;  // what the server is asked for, when not the query
    } cases[] = {
        {std::to_string(lin), {"林小雨", "跑友" + std::to_string(lin)}, ""},
        {"13900002222", {"林小雨"}, ""},
        {"林", {"林小雨", "林大山"}, ""},
        // A number written with a phone's other forms is the number.
        {"\uff11\uff13\uff19\u3000\uff10\uff10\uff10\uff10\u3000\uff12\uff12\uff12\uff12", {"林小雨"}, "13900002222"},
        {"\u202a+86 139\u20130000\u20132222\u202c", {"林小雨"}, "13900002222"},
        {"139 0000 2222", {"林小雨"}, "13900002222"},
    };
    (void)da;
    (void)fan;
    auto screen = openSearch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        search(*screen, c.query);
        EXPECT_FALSE(ui::AlertView::topAlert());
        EXPECT_EQ(nicks(*screen->searchResultTV), c.shown);
        // The server keeps all the requests it received, so the last one belongs to the search
        // just made.
        const Json sent = appServer().receivedFields("/sport/search_user").back();
        EXPECT_EQ(sent["query"], c.sent.empty() ? c.query : c.sent);
        // The range is sent as text, and 0 to 20 is what limits a search to twenty matches.
        EXPECT_EQ(sent["begin_cnt"], "0");
        EXPECT_EQ(sent["end_cnt"], "20");
        // The profiles of all matches in one request, in the matches' order.
        const Json profiles = appServer().receivedFields("/sport/get_user_info").back();
        EXPECT_EQ(profiles["get_hx"], "1");
    }
    // Rows of a search offer no action: the operation is none and the button stays hidden. The
    // test of the row button further down sets the operation by hand for that reason.
    for (auto* cell : rowCells(*screen->searchResultTV)) {
        EXPECT_EQ(cell->operationType, ZVNewFriendCell::kOperationNone);
        EXPECT_FALSE(ui::UiTestDriver::isVisible(cell->operationBtn.get()));
    }
    EXPECT_EQ(screen->searchResultTV->rowHeight, 52);
    EXPECT_EQ(screen->mTitleLabel->text(), "查找用户");
    writeScreen("user-search");
}

// Nicks that are still phone numbers: a few digits find nobody, the whole
// number finds its owner, shown masked.
TEST_F(UserSearchTest, ANickThatIsStillThePhoneNumberIsFoundByTheWholeNumberOnlyAndShownMasked) {
    signedInUser("13800001005");
    // For two of the users nick and phone are the same number. The third has a nick that merely
    // contains 1391111, so it may be found by those digits.
    appServer().addUserWithPhone("13911116101", "13911116101");
    appServer().addUserWithPhone("13911116102", "13911116102");
    appServer().addUserWithPhone("跑友1391111", "13933330000");
    // 1391111 begins both phone numbers and 6101 ends one of them, yet neither may lead to its
    // owner. Only all eleven digits do, and the row then reads 139****6101.
    struct Case {
        std::string query;
        std::vector<std::string> shown;
    } cases[] = {
        {"1391111", {"跑友1391111"}},
        {"6101", {}},
        {"13911116101", {"139****6101"}},
    };
    auto screen = openSearch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        search(*screen, c.query);
        EXPECT_EQ(nicks(*screen->searchResultTV), c.shown);
        // The alert of no result has to be answered, or it would still lie over the screen when
        // the next case types its query.
        if (c.shown.empty()) {
            ASSERT_TRUE(ui::AlertView::topAlert());
            driver->answerAlert(0);
            settle();
        }
        // Looks through everything on the screen, not just the rows, for an unmasked number. The
        // query field is skipped because in the last case it holds such a number itself.
        for (const auto& text : driver->visibleTexts()) {
            if (text == screen->queryTF->text()) continue;  // what the user typed
            EXPECT_EQ(text.find("13911116101"), std::string::npos) << text;
            EXPECT_EQ(text.find("13911116102"), std::string::npos) << text;
        }
    }
    writeScreen("user-search-masked");
}

TEST_F(UserSearchTest, AtMostTwentyAreAskedForAndShown) {
    signedInUser("13800001002");
    // Makes runner100 to runner124, five more than one search may bring.
    for (int i = 0; i < 25; ++i) appServer().addUser("runner" + std::to_string(100 + i));
    auto screen = openSearch();
    search(*screen, "runner");
    ASSERT_EQ(screen->userModels.size(), 20u);
    // The first and the last model show that the twenty are the first ones in order, runner100 to
    // runner119, and not any twenty of the 25.
    EXPECT_EQ(answer::textOrNumber(screen->userModels.front()->nick).value_or(""), "runner100");
    EXPECT_EQ(answer::textOrNumber(screen->userModels.back()->nick).value_or(""), "runner119");
}

TEST_F(UserSearchTest, AnEmptyQueryAsksForOneAQueryMatchingNobodyEmptiesTheOldResults) {
    signedInUser("13800001003");
    appServer().addUser("林小雨");
    auto screen = openSearch();
    search(*screen, "林");
    ASSERT_EQ(nicks(*screen->searchResultTV), (std::vector<std::string>{"林小雨"}));
    // Remembered so that the tap on an empty field can be shown to send nothing: the count has to
    // be the same after the alert is answered.
    const auto sent = appServer().receivedFields("/sport/search_user").size();

    driver->clear(screen->queryTF.get());
    ASSERT_TRUE(driver->tap(screen->searchBtn));
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "");
    EXPECT_EQ(alert->message, "请输入查找条件");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确认");
    driver->answerAlert(0);
    settle();
    EXPECT_EQ(appServer().receivedFields("/sport/search_user").size(), sent);

    // Unlike the empty query, this one does reach the server, and its empty answer has to remove
    // the row of 林 found before.
    search(*screen, "nobody at all");
    alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alertText(), "没有结果 / 没有找到符合条件的用户");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    // The models and the table are checked apart, since clearing the models without reloading the
    // table would leave the old row on the screen.
    EXPECT_TRUE(screen->userModels.empty());
    EXPECT_EQ(screen->searchResultTV->numberOfRows(0), 0);
    EXPECT_FALSE(screen->pAactivityIndicator->isAnimating());
}

TEST_F(UserSearchTest, TheReturnKeySearchesARowOpensTheHomePageAndComingBackGivesAnEmptyFocusedField) {
    signedInUser("13800001004");
    const std::int64_t lin = appServer().addUser("林小雨");
    auto screen = openSearch();
    // The field has the focus as soon as the screen opens, so this test types without clearing or
    // tapping it first.
    EXPECT_TRUE(screen->queryTF->isFirstResponder());
    driver->type(screen->queryTF.get(), "林小雨");
    ASSERT_TRUE(driver->pressReturn(screen->queryTF.get()));
    ASSERT_TRUE(runUntilTrue([&] { return screen->userModels.size() == 1; }));
    settle();
    ASSERT_TRUE(driver->pickRow(screen->searchResultTV.get(), {0, 0}));
    settle();
    // The cast gives null if another screen is on top, so the check below also proves which screen
    // the row opened.
    auto page = std::dynamic_pointer_cast<ZVUserInfoViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->user->userID, lin);

    // Kept only to compare addresses after the return; it is not read through, as the old field
    // may be gone by then.
    const auto* before = screen->queryTF.get();
    driver->tapBack(false);
    settle();
    EXPECT_NE(screen->queryTF.get(), before);
    EXPECT_EQ(screen->queryTF->text(), "");
    EXPECT_TRUE(screen->queryTF->isFirstResponder());
    EXPECT_EQ(screen->queryTF->placeholder, "输入Zelvo号、手机号或昵称");
    // The new field has to be placed in the screen's own view, as a field that was made but not
    // added could not be seen or typed into.
    EXPECT_EQ(screen->queryTF->superview(), screen->view().get());
    // Only the field is made anew on return; the results of the last search stay listed.
    EXPECT_EQ(nicks(*screen->searchResultTV), (std::vector<std::string>{"林小雨"}));
    // The new field searches as the old one did.
    driver->type(screen->queryTF.get(), "nobody at all");
    ASSERT_TRUE(driver->pressReturn(screen->queryTF.get()));
    EXPECT_TRUE(runUntilTrue([] { return ui::AlertView::topAlert() != nullptr; }));
}

TEST_F(UserSearchTest, TheRowButtonAsksToBeFriendsOpensAConversationOrDoesNothingByItsOperation) {
    const std::int64_t me = signedInUser("13800001005");
    const std::int64_t bob = appServer().addUser("bob");
    auto screen = openSearch();
    search(*screen, "bob");
    ASSERT_EQ(screen->userModels.size(), 1u);
    // Has nothing but an id, to show what the success alert says when there is no nick to put in.
    auto nameless = std::make_shared<UserModel>();
    nameless->userID = bob;
    // One row is taken through all the operations in turn. `screenShown` is the class name of the
    // top screen afterwards, and only the message operation changes it.
    struct Case {
        const char* name;
        int operation;
        bool withoutNick;
        std::string alert;        // "" for none
        const char* screenShown;  // the screen on top afterwards
    } cases[] = {
        {"never set", 0, false, "", "ZVUserSearchViewController"},
        {"none", ZVNewFriendCell::kOperationNone, false, "", "ZVUserSearchViewController"},
        {"add", ZVNewFriendCell::kOperationAdd, false, "添加好友成功 / 已成功添加 bob 为好友",
         "ZVUserSearchViewController"},
        {"add a user without nick", ZVNewFriendCell::kOperationAdd, true, "添加好友成功 / 已成功添加  为好友",
         "ZVUserSearchViewController"},
        {"message", ZVNewFriendCell::kOperationMessage, false, "", "ZVSendMessageViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::AlertView::resetShown();
        auto cells = rowCells(*screen->searchResultTV);
        ASSERT_EQ(cells.size(), 1u);
        // The refresh comes before setOperation, so the operation the tap meets is the one of this
        // case and not one set by the refresh.
        if (c.withoutNick) cells[0]->refreshWithModel(*nameless, "", screen);
        cells[0]->setOperation(c.operation);
        settle();
        // Counted before the tap, so each case is judged by its own requests: one more for adding,
        // none for the others.
        const auto asked = appServer().receivedFields("/sport/apply_add_friend").size();
        // For operations 0 and 4 the tap is allowed to fail, as there may be no button to hit. For
        // the others a failed tap fails the test.
        ASSERT_TRUE(driver->tap(cells[0]->operationBtn) || c.operation == 0 || c.operation == 4);
        if (!c.alert.empty()) ASSERT_TRUE(runUntilTrue([] { return ui::AlertView::topAlert() != nullptr; }));
        else settle();
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_EQ(nav->topViewController()->className(), c.screenShown);
        EXPECT_EQ(appServer().receivedFields("/sport/apply_add_friend").size(),
                  asked + (c.operation == ZVNewFriendCell::kOperationAdd ? 1 : 0));
        // Only the message case gets here. Going back afterwards puts the search screen on top
        // again, where the cases expect to start.
        if (auto chat = std::dynamic_pointer_cast<ZVSendMessageViewController>(nav->topViewController())) {
            EXPECT_EQ(chat->friendUserID, bob);
            EXPECT_EQ(chat->isRead, 1);
            driver->tapBack(false);
            settle();
        }
    }
    // Both add cases asked for the same friend, so this holds after either of them; the fields
    // below are those of the last request, with the ids sent as text.
    EXPECT_TRUE(appServer().hasFriendRequest(me, bob));
    const Json sent = appServer().receivedFields("/sport/apply_add_friend").back();
    EXPECT_EQ(sent["user_id"], std::to_string(me));
    EXPECT_EQ(sent["friend_user_id"], std::to_string(bob));
}

}  // namespace
