// The friend list, the add-friends suggestions and the user search when the
// server refuses or sends an answer that cannot be read: the user reads
// what went wrong and keeps the rows shown (never "nobody found").
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "social/follow/tests/broken_list_peer.h"
#include "social/friends/tests/friend_test_support.h"
#include "social/friends/zv_friend_contacts_view_controller.h"
#include "social/search/zv_add_friends_view_controller.h"
#include "social/search/zv_user_search_view_controller.h"

namespace {

namespace ui = platform::ui;
using socialtest::BrokenListAnswer;
using socialtest::brokenListAnswers;

// Each test first fills its screen from appServer(), then calls peer.takeOver() and scripts the
// peer's answers path by path. expectSaidAndKept relies on that order: it counts requests at the
// peer and compares the rows with those already listed.
class BrokenListAnswersTest : public friendtest::FriendServerTest {
protected:
    void openInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
        nav = driver->openInNavigation(screen);
        settle();
    }
    // Another screen covers it for a moment, as a user goes and comes back.
    void coverAndReturn() {
        // Coming back makes the covered screen appear again, and the list screens ask the server
        // on appearing. The pop is left unsettled because expectSaidAndKept waits for the request
        // itself.
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        settle();
        nav->popViewController(false);
    }
    // The last message has gone before the next request.
    void letTheMessageGo(const std::string& said) {
        // Several broken forms may carry the same text. Without this wait, a message left from the
        // previous form would pass for the answer to the next request.
        advance(3);
        settle();
        ASSERT_FALSE(socialtest::BrokenListPeer::shows(*driver, said));
    }
    // After `ask` sent `path` to the peer: the message is read and the rows stay.
    void expectSaidAndKept(const std::string& path, const std::function<void()>& ask, const BrokenListAnswer& broken,
                           ui::TableView& table, int section) {
        letTheMessageGo(broken.said);
        // The rows and the request count are both taken before `ask` runs, so that anything
        // changed by the answer shows up as a difference from them.
        const auto before = nicks(table, section);
        const auto asked = peer.server.requestCount(path);
        ask();
        // The count only grows over the loop, so a new request is seen as a higher number and not
        // as a fixed one. With 2 requests already counted, the wait ends at 3.
        ASSERT_TRUE(runUntilTrue([&] { return peer.server.requestCount(path) > asked; }));
        // The message goes away by itself after a while, so it is looked for in every round of the
        // wait instead of once at the end.
        EXPECT_TRUE(runUntilTrue([&] {
            driver->settle();
            return socialtest::BrokenListPeer::shows(*driver, broken.said);
        }));
        settle();
        // Compared only after settling, so a late reload that emptied the table would be caught.
        EXPECT_EQ(nicks(table, section), before);
        // The message has to come by another way than an alert; if one is up, its text is printed
        // with the failure.
        EXPECT_FALSE(ui::AlertView::topAlert()) << alertText();
    }
    socialtest::BrokenListPeer peer;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(BrokenListAnswersTest, TheFriendListSaysWhatWentWrongAndKeepsItsFriends) {
    const std::int64_t me = signedInUser("13800001201");
    const std::int64_t ann = appServer().addUser("Ann");
    ASSERT_TRUE(appServer().addFriends(me, ann));
    auto list = std::make_shared<ZVFriendContactsViewController>();
    openInNavigation(list);
    // The model fills before the table is laid out, hence the settle after this wait and before
    // the rows are read.
    ASSERT_TRUE(runUntilTrue([&] { return list->friendList.size() == 1; }));
    settle();
    ASSERT_EQ(nicks(*list->tableView), (std::vector<std::string>{"Ann"}));

    peer.takeOver();
    // The argument names the field of the answer that holds the list, here the one with the
    // friends.
    for (const auto& broken : brokenListAnswers("friends")) {
        SCOPED_TRACE(broken.form);
        peer.server.answer("/sport/get_friend_list", broken.answer);
        expectSaidAndKept(
            "/sport/get_friend_list", [&] { coverAndReturn(); }, broken, *list->tableView, 0);
    }
    // The friends come, their profiles do not.
    peer.server.answer("/sport/get_friend_list",
                       platform::testing::Answer::json(
                           {{"code", 0}, {"friends", Json::array({Json{{"friend_user_id", ann}, {"status", 1}}})}}));
    // The friends' answer has to be readable in this half, or the screen would stop there and
    // never ask for the profiles. The request awaited is therefore the second one, to
    // get_user_info.
    for (const auto& broken : brokenListAnswers("info")) {
        SCOPED_TRACE(std::string("profiles: ") + broken.form);
        peer.server.answer("/sport/get_user_info", broken.answer);
        expectSaidAndKept(
            "/sport/get_user_info", [&] { coverAndReturn(); }, broken, *list->tableView, 0);
    }
    writeScreen("friend_list_broken_answer");
}

TEST_F(BrokenListAnswersTest, TheSuggestionsSayWhatWentWrongAndKeepThePeopleShown) {
    const std::int64_t me = signedInUser("13800001202");
    const std::int64_t fan = appServer().addUser("周航");
    // The suggestion is somebody who follows the signed-in user without being followed back.
    ASSERT_TRUE(appServer().addFollow(fan, me));
    auto screen = std::make_shared<ZVAddFriendsViewController>();
    openInNavigation(screen);
    ASSERT_TRUE(runUntilTrue([&] { return screen->maybeFriendModels.size() == 1; }));
    settle();

    peer.takeOver();
    for (const auto& broken : brokenListAnswers("user_ids")) {
        SCOPED_TRACE(broken.form);
        peer.server.answer("/sport/get_maybe_friends", broken.answer);
        // Section 1 holds the suggested people; section 0 has the two fixed entrance rows, which
        // would stay the same whatever the answer was.
        expectSaidAndKept(
            "/sport/get_maybe_friends", [&] { coverAndReturn(); }, broken, *screen->tableView, 1);
    }
    peer.server.answer("/sport/get_maybe_friends",
                       platform::testing::Answer::json({{"code", 0}, {"user_ids", Json::array({fan})}}));
    // As the ids are read well now, each return to the screen sends two requests, and it is the
    // profiles' answer that fails.
    for (const auto& broken : brokenListAnswers("info")) {
        SCOPED_TRACE(std::string("profiles: ") + broken.form);
        peer.server.answer("/sport/get_user_info", broken.answer);
        expectSaidAndKept(
            "/sport/get_user_info", [&] { coverAndReturn(); }, broken, *screen->tableView, 1);
    }
    // After all the broken forms the person loaded at the start is still the one listed, so the
    // rows were not merely equal from one step to the next.
    EXPECT_EQ(nicks(*screen->tableView, 1), (std::vector<std::string>{"周航"}));
}

// A refusal or an unreadable answer is no "nobody found": the alert of no
// result stays away and the last results stay listed.
TEST_F(BrokenListAnswersTest, TheUserSearchSaysWhatWentWrongInsteadOfNobodyFound) {
    signedInUser("13800001203");
    appServer().addUser("林小雨");
    auto screen = std::make_shared<ZVUserSearchViewController>();
    openInNavigation(screen);
    auto search = [&] {
        // The field keeps its text between searches; without clearing it the second search would
        // ask for 林林.
        driver->clear(screen->queryTF.get());
        driver->type(screen->queryTF.get(), "林");
        ASSERT_TRUE(driver->tap(screen->searchBtn));
    };
    search();
    ASSERT_TRUE(runUntilTrue([&] { return screen->userModels.size() == 1; }));
    settle();

    peer.takeOver();
    auto forms = brokenListAnswers("exact_user_ids");
    // A search answer carries two lists. Here the exact one is good but empty and the fuzzy one is
    // text, so a screen that checked only the first would take the answer for a search without
    // matches.
    forms.push_back(
        {"the fuzzy list of another kind",
         platform::testing::Answer::json({{"code", 0}, {"exact_user_ids", Json::array()}, {"fuzzy_user_ids", "1,2"}}),
         "服务器返回的内容无法读取，已显示的内容保持不变"});
    for (const auto& broken : forms) {
        SCOPED_TRACE(broken.form);
        peer.server.answer("/sport/search_user", broken.answer);
        expectSaidAndKept("/sport/search_user", search, broken, *screen->searchResultTV, 0);
        // The indicator has to stop on a failed answer as well, not just when rows arrive.
        EXPECT_FALSE(screen->pAactivityIndicator->isAnimating());
    }
    // The id is taken from the row already shown. With one fuzzy match the screen goes on to ask
    // for profiles, which is the request the next loop breaks.
    peer.server.answer("/sport/search_user", platform::testing::Answer::json(
                                                 {{"code", 0},
                                                  {"exact_user_ids", Json::array()},
                                                  {"fuzzy_user_ids", Json::array({screen->userModels[0]->userID})}}));
    for (const auto& broken : brokenListAnswers("info")) {
        SCOPED_TRACE(std::string("profiles: ") + broken.form);
        peer.server.answer("/sport/get_user_info", broken.answer);
        expectSaidAndKept("/sport/get_user_info", search, broken, *screen->searchResultTV, 0);
    }
    EXPECT_EQ(nicks(*screen->searchResultTV), (std::vector<std::string>{"林小雨"}));
}

}  // namespace
