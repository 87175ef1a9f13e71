// The friend list and the friend requests against the stand-in server: the
// screens the pushes open, accepting a request with its answer shown after
// the screen has closed, the list following the server, and the way back
// from a screen a push made the window's root.
#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/screen_factory.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/friends/tests/friend_test_support.h"
#include "social/friends/zv_friend_contacts_view_controller.h"
#include "social/friends/zv_friend_models.h"
#include "social/friends/zv_new_friends_view_controller.h"

namespace {

namespace ui = platform::ui;

// Seventeen keys go in with mixed types, and each must come out of the model under its own field
// without conversion.
TEST(FriendModelsTest, TheOlderProfileTakesEachKeyAsGivenAndLeavesTheAbsentOnesNull) {
    // Texts, numbers and arrays are mixed on purpose: friend_num is the text "2" while
    // join_activity_num is the number 1. The comparison below is between Json values, so a field
    // that turned "2" into 2 would fail.
    const Json dic = {{"province", "浙江"},
                      {"city", "杭州"},
                      {"user_id", 10001},
                      {"friend_user_ids", "3,4"},
                      {"nick", "Ann"},
                      {"time", 1700000000},
                      {"launch_activity", {1, 2}},
                      {"love_sports", "跑步"},
                      {"rank", 3},
                      {"sex", 1},
                      {"phone", "13800001111"},
                      {"status", "0"},
                      {"signature", "run"},
                      {"join_activity", {5}},
                      {"join_activity_num", 1},
                      {"friend_num", "2"},
                      {"launch_activity_num", 2}};
    const auto m = UserInfoModel::initWithDic(dic);
    // Each pair ties a model field to the key it must come from. The pairs hold references into
    // the model, so m has to outlive the table. A field added here needs its key in dic too, as
    // the loop looks it up there.
    const std::pair<const Json&, const char*> fields[] = {
        {m->province, "province"},
        {m->city, "city"},
        {m->userID, "user_id"},
        {m->friendsArr, "friend_user_ids"},
        {m->nick, "nick"},
        {m->time, "time"},
        {m->launchActivityArr, "launch_activity"},
        {m->loveSports, "love_sports"},
        {m->rank, "rank"},
        {m->sex, "sex"},
        {m->phone, "phone"},
        {m->status, "status"},
        {m->signature, "signature"},
        {m->joinActivityArr, "join_activity"},
        {m->joinActivityNum, "join_activity_num"},
        {m->friendNum, "friend_num"},
        {m->launchActivityNum, "launch_activity_num"},
    };
    // The key is printed on a mismatch, since one line checks every field.
    for (const auto& [field, key] : fields) EXPECT_EQ(field, dic[key]) << key;
    // A dictionary with one key still gives a usable model: the given field is set, and userID,
    // which was absent, reads as null rather than as 0 or an empty text.
    const auto empty = UserInfoModel::initWithDic({{"nick", "Bob"}});
    EXPECT_EQ(empty->nick, "Bob");
    EXPECT_TRUE(empty->userID.is_null());
    // A Json text in place of an object must also yield a model whose fields can be read, here
    // with a null nick.
    EXPECT_TRUE(UserInfoModel::initWithDic("not a dictionary")->nick.is_null());
}

// Keeps one navigation stack per test, so that screens opened later land above the friend list and
// going back returns to it.
class FriendScreensTest : public friendtest::FriendServerTest {
protected:
    // The first call makes the list the bottom of a new stack; a later call would push onto the
    // existing one. The rows may still be on their way when it returns, so callers wait for
    // friendList to reach the size they expect.
    std::shared_ptr<ZVFriendContactsViewController> openFriendList() {
        auto list = std::make_shared<ZVFriendContactsViewController>();
        if (!nav) nav = driver->openInNavigation(list);
        else nav->pushViewController(list, false);
        settle();
        return list;
    }
    std::shared_ptr<ui::NavigationController> nav;
};

// Follows the list from the server's data to the rows, then the two ways out of it: a row tap and
// the add button.
TEST_F(FriendScreensTest, TheFriendListShowsTheServersFriendsAndATapOpensTheFriendsHomePage) {
    const std::int64_t me = signedInUser("13800000901");
    // Cat is a user but no friend of the signed-in one, so a list that showed all users would have
    // three rows and fail.
    const std::int64_t ann = appServer().addUser("Ann"), bob = appServer().addUser("Bob"),
                       cat = appServer().addUser("Cat");
    ASSERT_TRUE(appServer().addFriends(me, ann));
    // The clock moves five seconds between the two friendships, giving them different times, so
    // that newest first has one right order: Bob, then Ann.
    advanceServerClock(5);
    ASSERT_TRUE(appServer().addFriends(me, bob));
    (void)cat;
    auto list = openFriendList();
    ASSERT_TRUE(runUntilTrue([&] { return list->friendList.size() == 2; }));
    settle();
    // The newest friend first, each row without a button.
    EXPECT_EQ(nicks(*list->tableView), (std::vector<std::string>{"Bob", "Ann"}));
    // One status per friend, taken from the list answer and not from the profiles.
    EXPECT_EQ(list->friendStatus, (Json::array({1, 1})));
    EXPECT_EQ(list->mTitleLabel->text(), "我的好友");
    for (auto* cell : rowCells(*list->tableView)) {
        EXPECT_EQ(cell->operationType, ZVNewFriendCell::kOperationNone);
        EXPECT_FALSE(ui::UiTestDriver::isVisible(cell->operationBtn.get()));
        EXPECT_EQ(cell->tipLB->text(), "");
    }
    EXPECT_EQ(list->tableView->separatorColor, platform::Color::white(1, 0.2));
    writeScreen("friend-list");

    // Row 1 is Ann because Bob, the later friend, holds row 0; the page opened must therefore
    // carry Ann's id.
    ASSERT_TRUE(driver->pickRow(list->tableView.get(), {0, 1}));
    settle();
    auto page = std::dynamic_pointer_cast<ZVUserInfoViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->user->userID, ann);
    // Back on the list it is asked again.
    const auto asked = served("/sport/get_friend_list");
    driver->tapBack(false);
    settle();
    // Compared with the count taken before going back, so the check doesn't depend on how many
    // requests the earlier steps made.
    EXPECT_TRUE(runUntilTrue([&] { return served("/sport/get_friend_list") > asked; }));
    // The add button opens the add-friends screen.
    ASSERT_TRUE(driver->tap(list->addFriendBtn));
    settle();
    EXPECT_EQ(nav->topViewController()->className(), "ZVAddFriendsViewController");
}

// Sets two outcomes apart: no answer must keep Ann's row, while an answer with no friends must
// remove it.
TEST_F(FriendScreensTest, AFriendListThatBecameEmptyOnTheServerEmptiesTheScreenAFailureKeepsIt) {
    const std::int64_t me = signedInUser("13800000902");
    const std::int64_t ann = appServer().addUser("Ann");
    ASSERT_TRUE(appServer().addFriends(me, ann));
    auto list = openFriendList();
    ASSERT_TRUE(runUntilTrue([&] { return list->friendList.size() == 1; }));
    settle();
    EXPECT_FALSE(ui::UiTestDriver::isVisible(list->emptyLabel.get()));
    // Taken while Ann's row is shown. The reload with the network cut adds nothing to it, because
    // profiles are asked for only after a readable list answer, so the count can be compared again
    // once the list is empty.
    const auto profilesAsked = served("/sport/get_user_info");

    // A request that gets no answer leaves the rows.
    cutTheNetwork();
    // A plain screen pushed and popped makes the list appear again, which is what triggers its
    // request.
    auto other = std::make_shared<ui::ViewController>();
    nav->pushViewController(other, false);
    settle();
    nav->popViewController(false);
    settle();
    EXPECT_EQ(nicks(*list->tableView), (std::vector<std::string>{"Ann"}));
    // The loading sign has to stop for a failed request too, or it would turn over the kept rows.
    EXPECT_FALSE(list->pAactivityIndicator->isAnimating());
    mendTheNetwork();

    ASSERT_TRUE(appServer().removeFriends(me, ann));
    nav->pushViewController(other, false);
    settle();
    nav->popViewController(false);
    ASSERT_TRUE(runUntilTrue([&] { return list->friendList.empty(); }));
    settle();
    // Asks the table as well as friendList, since clearing the list without a reload would leave
    // the old row on screen.
    EXPECT_EQ(list->tableView->numberOfRows(0), 0);
    EXPECT_EQ(served("/sport/get_user_info"), profilesAsked);  // no profiles asked for nobody
    // The empty list says so and where to find friends.
    EXPECT_TRUE(ui::UiTestDriver::isVisible(list->emptyLabel.get()));
    EXPECT_EQ(list->emptyLabel->text(), "还没有好友，点右上角的“+”添加");
    writeScreen("friend_list_empty");
    // A friend again: the rows, and nothing said.
    ASSERT_TRUE(appServer().addFriends(me, ann));
    nav->pushViewController(other, false);
    settle();
    nav->popViewController(false);
    ASSERT_TRUE(runUntilTrue([&] { return list->friendList.size() == 1; }));
    settle();
    EXPECT_FALSE(ui::UiTestDriver::isVisible(list->emptyLabel.get()));
}

// Takes a request the whole way: push, asker's row, acceptance, alert, and the new friend in the
// list beneath.
TEST_F(FriendScreensTest, TheRequestPushOpensTheAskerAndAcceptingClosesTheScreenThenShowsTheAnswer) {
    const std::int64_t me = signedInUser("13800000903");
    const std::int64_t ann = appServer().addUser("Ann");
    ASSERT_TRUE(appServer().addFriendRequest(ann, me));
    // The list is opened before the push, so the request screen has a stack to go onto and a
    // screen to return to.
    auto list = openFriendList();
    ASSERT_EQ(openPushesFor(me), 1);
    auto asked = top<ZVNewFriendsViewController>();
    ASSERT_TRUE(asked);
    // False because the screen was pushed onto a running stack; a screen made the window's root
    // has it true and leaves by the tab bar instead.
    EXPECT_FALSE(asked->bNotLuanchPushNotify);
    EXPECT_EQ(asked->userIds(), Json::array({ann}));
    ASSERT_TRUE(runUntilTrue([&] { return asked->userModels.size() == 1; }));
    settle();
    auto cells = rowCells(*asked->tableView);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->userNick->text(), "Ann");
    EXPECT_EQ(cells[0]->tipLB->text(), "对方请求添加您为好友");
    EXPECT_EQ(ui::UiTestDriver::textOf(cells[0]->operationBtn.get()), "通过");
    EXPECT_EQ(asked->tableView->separatorStyle, ui::TableViewCellSeparatorStyle::SingleLineEtched);
    writeScreen("new-friends");

    ASSERT_TRUE(driver->tap(cells[0]->operationBtn));
    settle();
    // Closed at once; the answer comes on the list beneath.
    EXPECT_EQ(nav->topViewController(), list);
    // Lets go of the test's own reference, so that the alert can't depend on the test keeping the
    // closed screen alive.
    asked.reset();
    ASSERT_TRUE(runUntilTrue([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "通过好友成功 / 已成功添加 Ann 为好友");
    EXPECT_EQ(ui::AlertView::topAlert()->buttonTitleAtIndex(0), "确定");
    EXPECT_TRUE(appServer().areFriends(me, ann));
    // Accepting also uses up the request, besides making the friendship.
    EXPECT_FALSE(appServer().hasFriendRequest(ann, me));
    writeScreen("friend-accepted");
    ASSERT_TRUE(driver->answerAlert("确定"));
    // Ann's phone hears of it; the list shows her at its next appearance.
    const Json toAnn = appServer().takePushes(ann);
    ASSERT_EQ(toAnn.size(), 1u);
    EXPECT_EQ(toAnn[0]["notify_type"], "friend_verify");
    // The list loads at each appearance, so covering and uncovering it is enough to bring Ann in.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    nav->popViewController(false);
    ASSERT_TRUE(runUntilTrue([&] { return list->friendList.size() == 1; }));
}

// The request screen closes before the outcome is known, so both kinds of failure have to reach
// the user as an alert over the list.
TEST_F(FriendScreensTest, AnAcceptanceTheServerRefusesOrThatGetsNoAnswerSaysSoAfterTheScreenClosed) {
    const std::int64_t me = signedInUser("13800000904");
    const std::int64_t ann = appServer().addUser("Ann");
    // In the first case the server is reached but Ann has sent no request, so the alert carries
    // the server's words. In the second nothing is reached and the app's own text is expected.
    struct Case {
        const char* name;
        bool network;
        std::string alert;
    } cases[] = {
        {"nobody asked", true, "通过好友失败 / this user has not asked to be your friend"},
        {"no answer", false, "通过好友失败 / 没有连上服务器，好友请求还没有通过，请稍后再试"},
    };
    auto list = openFriendList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made from Ann's id without a push, which gives a row to accept although the server holds
        // no request from her.
        auto asked = ZVNewFriendsViewController::initWithUserIds(Json::array({ann}));
        nav->pushViewController(asked, false);
        ASSERT_TRUE(runUntilTrue([&] { return asked->userModels.size() == 1; }));
        settle();
        // Cut only once the profile has loaded; earlier there would be no row, and so no button to
        // tap.
        if (!c.network) cutTheNetwork();
        auto cells = rowCells(*asked->tableView);
        ASSERT_EQ(cells.size(), 1u);
        ASSERT_TRUE(driver->tap(cells[0]->operationBtn));
        asked.reset();
        settle();
        EXPECT_EQ(nav->topViewController(), list);
        // A longer limit than the default, as the case without a network has to wait for its
        // request to fail.
        ASSERT_TRUE(runUntilTrue([] { return ui::AlertView::topAlert() != nullptr; }, 15));
        EXPECT_EQ(alertText(), c.alert);
        // The alert must be gone before the next round, or that round's wait would be met at once
        // by the old one.
        driver->answerAlert(0);
        mendTheNetwork();
        EXPECT_FALSE(appServer().areFriends(me, ann));
    }
}

// With the screen alone at the bottom of its stack there is nothing to pop, so leaving has to
// replace the window's root.
TEST_F(FriendScreensTest, AScreenAPushMadeTheRootGivesWayToTheTabBarOnBackAndOnAccepting) {
    const std::int64_t me = signedInUser("13800000905");
    const std::int64_t ann = appServer().addUser("Ann");
    ASSERT_TRUE(appServer().addFriendRequest(ann, me));
    // The properties are set by name when the screen is created, as a push would do. The first two
    // cases leave Ann's request untouched, so the third still has one to accept.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::any>> properties;
        const char* screen;
        bool accept;  // leave by accepting rather than the back button
    } cases[] = {
        {"friend list, back", {{"bNotLuanchPushNotify", true}}, "ZVFriendContactsViewController", false},
        {"requests, back",
         {{"bNotLuanchPushNotify", true}, {"userIds", Json::array({ann})}},
         "ZVNewFriendsViewController",
         false},
        {"requests, accept",
         {{"bNotLuanchPushNotify", true}, {"userIds", Json::array({ann})}},
         "ZVNewFriendsViewController",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen =
            std::dynamic_pointer_cast<ZVBaseViewController>(ui::ScreenFactory::create(c.screen, c.properties));
        ASSERT_TRUE(screen);
        // A fresh stack becomes the root for each case, replacing the tab bar the previous case
        // ended on.
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        settle();
        if (c.accept) {
            auto asked = std::dynamic_pointer_cast<ZVNewFriendsViewController>(screen);
            // The back button works at once, but accepting needs the asker's row, which comes with
            // the profile answer.
            ASSERT_TRUE(runUntilTrue([&] { return asked->userModels.size() == 1; }));
            settle();
            auto cells = rowCells(*asked->tableView);
            ASSERT_EQ(cells.size(), 1u);
            ASSERT_TRUE(driver->tap(cells[0]->operationBtn));
        } else {
            ASSERT_TRUE(driver->tapButton("<"));
        }
        settle();
        ASSERT_TRUE(window->rootViewController());
        EXPECT_EQ(window->rootViewController()->className(), "ZVRootTabBarController");
    }
    // Checked after the loop because the acceptance may reach the server later than the change of
    // root; it must arrive even though its screen has been replaced.
    EXPECT_TRUE(runUntilTrue([&] { return appServer().areFriends(me, ann); }));
}

}  // namespace
