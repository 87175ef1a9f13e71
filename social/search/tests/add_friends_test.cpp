// The add-friends screen against the stand-in server: its two entrances, the
// people suggested (asked again at each appearance, emptied when none are
// left), and the whole road of a friendship between two users: one finds
// the other through the search and asks from her home page, she accepts
// from the push, and his friend list shows her after the push that follows.
#include "platform/ui/controls.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/addressbook/zv_address_book_view_controller.h"
#include "social/friends/tests/friend_test_support.h"
#include "social/friends/zv_friend_contacts_view_controller.h"
#include "social/friends/zv_new_friends_view_controller.h"
#include "social/search/zv_add_friends_view_controller.h"
#include "social/search/zv_user_search_view_controller.h"

namespace {

namespace ui = platform::ui;

// Keeps the navigation controller in a member, so that coverAndReturn works on the stack
// openAddFriends made. The server, the driver and settle come from the base fixture.
class AddFriendsTest : public friendtest::FriendServerTest {
protected:
    std::shared_ptr<ZVAddFriendsViewController> openAddFriends() {
        auto screen = std::make_shared<ZVAddFriendsViewController>();
        nav = driver->openInNavigation(screen);
        settle();
        return screen;
    }
    // Another screen covers it for a moment, as a user goes and comes back.
    void coverAndReturn() {
        // Both moves are unanimated and each is settled, so the screen below has left before it
        // appears again.
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        settle();
        nav->popViewController(false);
        settle();
    }
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(AddFriendsTest, TheEntrancesComeFirstThenThePeopleTheUserMayKnow) {
    const std::int64_t me = signedInUser("13800001101");
    // The request for suggestions is expected to carry this number, which is checked near the end.
    UserModel::shareUserModel()->phone = "13800001101";
    const std::int64_t fan = appServer().addUser("周航"), lin = appServer().addUser("林小雨"),
                       linsFriend = appServer().addUser("陈一帆");
    // fan follows the user and linsFriend is a friend's friend, so both are suggested. lin is a
    // friend already and must be missing, which leaves two of the three.
    ASSERT_TRUE(appServer().addFollow(fan, me));
    ASSERT_TRUE(appServer().addFriends(me, lin));
    ASSERT_TRUE(appServer().addFriends(lin, linsFriend));
    auto screen = openAddFriends();
    // The answer comes from the server some time later, so the test waits for the models and then
    // settles before it reads the cells.
    ASSERT_TRUE(runUntilTrue([&] { return screen->maybeFriendModels.size() == 2; }));
    settle();
    EXPECT_EQ(screen->mTitleLabel->text(), "添加好友");
    const std::pair<const char*, const char*> entrances[] = {{"通讯录", "从通讯录中寻找好友"},
                                                             {"精确查找", "通过Zelvo号或手机号查找好友"}};
    // Section 0 holds the two entrances, section 1 the suggestions.
    for (int row = 0; row < 2; ++row) {
        auto cell = std::dynamic_pointer_cast<ZVContactsEntranceViewCell>(screen->tableView->cellForRow({0, row}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->titileLB->text(), entrances[row].first);
        EXPECT_EQ(cell->subTitileLB->text(), entrances[row].second);
        EXPECT_TRUE(cell->selectedBackgroundView);
    }
    EXPECT_EQ(nicks(*screen->tableView, 1), (std::vector<std::string>{"周航", "陈一帆"}));
    for (auto* cell : rowCells(*screen->tableView, 1)) {
        EXPECT_EQ(cell->tipLB->text(), "可能认识的人");
        // The cell has an operation button, which a suggestion must keep hidden.
        EXPECT_FALSE(ui::UiTestDriver::isVisible(cell->operationBtn.get()));
    }
    // back() is the latest request the server received at this address.
    EXPECT_EQ(appServer().receivedFields("/sport/get_maybe_friends").back()["phone"], "13800001101");
    writeScreen("add-friends");
    // A suggested row opens nothing.
    ASSERT_TRUE(driver->pickRow(screen->tableView.get(), {1, 0}));
    settle();
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(AddFriendsTest, EachEntranceOpensItsScreenMadeOnceAndShownAgain) {
    signedInUser("13800001102");
    auto screen = openAddFriends();
    struct Case {
        int row;
        const char* screen;
    } cases[] = {{0, "ZVAddressBookViewController"}, {1, "ZVUserSearchViewController"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(driver->pickRow(screen->tableView.get(), {0, c.row}));
        settle();
        // Holding this pointer keeps the first screen alive, so the comparison after the second
        // visit cannot be met by a new screen at the same address.
        auto first = nav->topViewController();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->className(), c.screen);
        driver->tapBack(false);
        settle();
        ASSERT_TRUE(driver->pickRow(screen->tableView.get(), {0, c.row}));
        settle();
        EXPECT_EQ(nav->topViewController(), first);
        driver->tapBack(false);
        settle();
    }
    // Going back has popped both screens, so it is these members that keep them for the next
    // visit.
    EXPECT_TRUE(screen->addressBookController);
    EXPECT_TRUE(screen->userSearchController);
}

TEST_F(AddFriendsTest, TheSuggestionsAreAskedAtEachAppearanceAndNoneLeftEmptiesThem) {
    const std::int64_t me = signedInUser("13800001103");
    const std::int64_t fan = appServer().addUser("周航");
    ASSERT_TRUE(appServer().addFollow(fan, me));
    auto screen = openAddFriends();
    ASSERT_TRUE(runUntilTrue([&] { return screen->maybeFriendModels.size() == 1; }));
    settle();
    EXPECT_FALSE(ui::UiTestDriver::isVisible(screen->emptyLabel.get()));
    // The counts taken now serve as the base, so the checks below measure only what later
    // appearances add.
    const auto asked = appServer().receivedFields("/sport/get_maybe_friends").size();
    const auto profiles = appServer().receivedFields("/sport/get_user_info").size();

    // Once a friend he is no suggestion any more.
    ASSERT_TRUE(appServer().addFriends(me, fan));
    coverAndReturn();
    ASSERT_TRUE(runUntilTrue([&] { return screen->maybeFriendModels.empty(); }));
    settle();
    // One return to the screen means exactly one more request.
    EXPECT_EQ(appServer().receivedFields("/sport/get_maybe_friends").size(), asked + 1);
    EXPECT_EQ(appServer().receivedFields("/sport/get_user_info").size(), profiles);  // nobody's profile asked
    EXPECT_EQ(screen->tableView->numberOfRows(1), 0);
    // Nobody suggested says so under the entrances.
    EXPECT_TRUE(ui::UiTestDriver::isVisible(screen->emptyLabel.get()));
    EXPECT_EQ(screen->emptyLabel->text(), "暂时没有可能认识的人");
    // The label has to start below the two entrance rows; how far below is left open.
    EXPECT_GE(screen->emptyLabel->frame().origin.y, 2 * ZVAddFriendsViewController::kRowHeight);
    writeScreen("add_friends_no_suggestion");
    // An empty answer must not stop the asking: the second return brings the count to two above
    // the base.
    coverAndReturn();
    EXPECT_TRUE(
        runUntilTrue([&] { return appServer().receivedFields("/sport/get_maybe_friends").size() == asked + 2; }));
}

TEST_F(AddFriendsTest, AFriendRequestOneUserSendsAnotherAcceptsAndBothListsShowIt) {
    const std::int64_t zhou = signedInUser("13800001111");
    const std::int64_t lin = signedInUser("13800001112");
    for (auto [uid, nick] : {std::pair{zhou, "周航"}, std::pair{lin, "林小雨"}}) {
        // The profile is changed while its own user is signed in, hence a sign-in on each round.
        // The names matter later: the search finds lin by hers, and the request, the alert and the
        // friend list are checked by them.
        signInAs(uid);
        auto profile = std::make_shared<UserModel>();
        profile->userID = uid;
        profile->nick = nick;
        ASSERT_TRUE(await("NTF_HTTP_MODIFY_USER_INFO", [&] {
                        ZVUserInstance::sportMgr()->modifyUserInfoOfMid(3, ZVDataSolver::modifyUserInfo(*profile));
                    })->success);
    }

    // 周航 finds 林小雨 from his friend list, through the exact search.
    signInAs(zhou);
    // The loop above ended with lin signed in, hence the new sign-in before the first of his
    // screens is made.
    auto list = std::make_shared<ZVFriendContactsViewController>();
    nav = driver->openInNavigation(list);
    settle();
    ASSERT_TRUE(driver->tap(list->addFriendBtn));
    settle();
    auto add = std::dynamic_pointer_cast<ZVAddFriendsViewController>(nav->topViewController());
    ASSERT_TRUE(add);
    // Row 1 of the entrances is the exact search.
    ASSERT_TRUE(driver->pickRow(add->tableView.get(), {0, 1}));
    settle();
    auto search = std::dynamic_pointer_cast<ZVUserSearchViewController>(nav->topViewController());
    ASSERT_TRUE(search);
    driver->type(search->queryTF.get(), "林小雨");
    ASSERT_TRUE(driver->tap(search->searchBtn));
    // Exactly one hit is expected, so row 0 picked below can only be her.
    ASSERT_TRUE(runUntilTrue([&] { return search->userModels.size() == 1; }));
    settle();
    ASSERT_TRUE(driver->pickRow(search->searchResultTV.get(), {0, 0}));
    settle();
    auto page = std::dynamic_pointer_cast<ZVUserInfoViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    // The button may show only some time after the page has opened, so the tap waits for it.
    ASSERT_TRUE(runUntilTrue([&] { return ui::UiTestDriver::isVisible(page->addFriendBtn.get()); }));
    ASSERT_TRUE(driver->tap(page->addFriendBtn));
    // Asks the server itself, since the next part depends on the request being stored there and
    // not on what the page shows.
    ASSERT_TRUE(runUntilTrue([&] { return appServer().hasFriendRequest(zhou, lin); }));

    // 林小雨's phone: the push of his request opens it over her friend list.
    signInAs(lin);
    // One process plays both phones: the sign-in above changes the user, and the new root
    // controller takes the place of his screens.
    auto linList = std::make_shared<ZVFriendContactsViewController>();
    nav = std::make_shared<ui::NavigationController>(linList);
    window->setRootViewController(nav);
    settle();
    // Exactly one push waits for her, that of the request; opening it must put the new-friends
    // screen on top.
    ASSERT_EQ(openPushesFor(lin), 1);
    auto asked = top<ZVNewFriendsViewController>();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(runUntilTrue([&] { return asked->userModels.size() == 1; }));
    settle();
    auto cells = rowCells(*asked->tableView);
    // Ends the test on a mismatch, since cells[0] is read right after.
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->userNick->text(), "周航");
    ASSERT_TRUE(driver->tap(cells[0]->operationBtn));
    // Drops the test's own reference, so the test no longer keeps the screen alive while the
    // answer is on its way.
    asked.reset();
    ASSERT_TRUE(runUntilTrue([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "通过好友成功 / 已成功添加 周航 为好友");
    driver->answerAlert(0);
    // The alert proves only what the app shows; the server has to hold the friendship as well.
    EXPECT_TRUE(appServer().areFriends(zhou, lin));

    // 周航's phone: the push of her acceptance opens his friend list with her.
    signInAs(zhou);
    // The root is a plain screen this time, so a friend list found on top can only have come from
    // the push.
    nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window->setRootViewController(nav);
    settle();
    ASSERT_EQ(openPushesFor(zhou), 1);
    auto friends = top<ZVFriendContactsViewController>();
    ASSERT_TRUE(friends);
    // The list fills after the push has opened it. A size of 1 means that she is his only friend,
    // as the names below confirm.
    ASSERT_TRUE(runUntilTrue([&] { return friends->friendList.size() == 1; }));
    settle();
    EXPECT_EQ(nicks(*friends->tableView), (std::vector<std::string>{"林小雨"}));
    writeScreen("friend-list-after-acceptance");
}

}  // namespace
