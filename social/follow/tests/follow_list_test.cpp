// The follow and fans lists against the stand-in server: paging past 40
// users, lists stacked on one navigation stack, and follow changes from the
// rows with the server's state checked.
#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "foundation/hubs/zv_online_config.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "social/follow/tests/broken_list_peer.h"
#include "social/follow/tests/social_test_support.h"
#include "social/follow/zv_follow_view_controller.h"

namespace {

namespace ui = platform::ui;

// Fixture for the tests below. They share one navigation stack, nav, on the base class's driver.
// openList puts a list on it, pageTo and cellOf work on the list shown, and serverList asks the
// server directly, so that rows can be compared with what it holds. A test that wants a fresh
// window resets nav and replaces driver, in that order, before it opens the next list.
class FollowListTest : public socialtest::SocialServerTest {
protected:
    // With own set, the list is built without a user id and userId is ignored, so such a caller
    // has to pass the signed-in user. Otherwise the list is bound to userId. The type is set
    // before the list goes on screen.
    std::shared_ptr<ZVFollowViewController> openList(std::int64_t userId, int type, bool own = false) {
        auto list = own ? std::make_shared<ZVFollowViewController>() : ZVFollowViewController::initWithUserId(userId);
        list->setShowType(type);
        // The first list starts the navigation stack and later ones are pushed over it, which is
        // how several lists come to be stacked. If nav were kept after driver is replaced, the new
        // list would go onto the old stack and not into the new window.
        if (!nav) nav = driver->openInNavigation(list);
        else nav->pushViewController(list, false);
        settle();
        return list;
    }
    // Pulls the footer until the list holds `rows` rows.
    void pageTo(ZVFollowViewController& list, std::size_t rows) {
        // An ASSERT in this helper leaves the helper alone and the calling test runs on, so
        // callers check the rows again themselves.
        ASSERT_TRUE(runUntilTrue([&] { return !list.rows().empty(); }));
        while (list.rows().size() < rows) {
            // The count is taken before the pull so that the wait can tell growth from rows
            // already there. For 45 rows in pages of 20 the loop sees 20, then 40, then 45, and
            // stops after two pulls. It also stops if the list overshoots, which the callers'
            // exact comparisons catch.
            const auto before = list.rows().size();
            pullUp(*list.followTV);
            ASSERT_TRUE(runUntilTrue([&] { return list.rows().size() > before; })) << before;
            advance(1.3);  // the footer rests again
        }
        settle();
    }
    static std::vector<std::int64_t> ids(const ZVFollowViewController& list) {
        std::vector<std::int64_t> out;
        for (const auto& r : list.rows()) out.push_back(r.userId());
        return out;
    }
    // Finds the user's row, scrolls it to the middle without animation, lets the screen settle and
    // then asks the table for its cell. The result is nullptr when the user has no row or the cell
    // is of another class. It is a bare pointer that keeps nothing alive, so tests fetch the cell
    // again after a change to the list.
    ZVFollowCell* cellOf(ZVFollowViewController& list, std::int64_t userId) {
        for (std::size_t i = 0; i < list.rows().size(); ++i) {
            if (list.rows()[i].userId() != userId) continue;
            const ui::IndexPath ip{0, static_cast<int>(i)};
            list.followTV->scrollToRow(ip, ui::TableViewScrollPosition::Middle, false);
            settle();
            return dynamic_cast<ZVFollowCell*>(list.followTV->cellForRow(ip).get());
        }
        return nullptr;
    }
    // The server's list in one request.
    std::vector<std::int64_t> serverList(std::int64_t userId, int type) {
        // Starts the request inside await, so the wait is tied to the notification that answers
        // it. The final 0 and 200 make one page large enough for the lists of these tests, the
        // longest having 45 rows. A missing or refused answer gives an empty vector, the same as a
        // list without rows.
        auto r = await("NTF_HTTP_USER_FOLLOW", [&] {
            ZVUserInstance::sportMgr()->userFollowOfMid(
                9, ZVDataSolver::userFollowWithUserID(
                       userId, userId, type == ZVFollowViewController::kFans ? "get_followed" : "get_follow", nullptr,
                       0, 200));
        });
        std::vector<std::int64_t> out;
        if (r && r->success)
            for (const auto& row : r->data["infos"]) out.push_back(row["user_id"].get<std::int64_t>());
        return out;
    }
    // Null until the first openList. While it is set, openList pushes instead of opening.
    std::shared_ptr<ui::NavigationController> nav;
};

// Both lists need three pages: 20, 20 and 5 rows for the follows, 20, 20 and 3 for the fans. That
// covers a second full page as well as a short last one.
TEST_F(FollowListTest, FollowsAndFansOfMoreThanFortyUsersPageToTheEndInTheServersOrder) {
    const std::int64_t me = signedInUser("13800000601");
    std::vector<std::int64_t> users;
    for (int i = 0; i < 45; ++i) users.push_back(appServer().addUser("runner" + std::to_string(i)));
    for (auto u : users) ASSERT_TRUE(appServer().addFollow(me, u));
    // The first 43 of the 45 followed users follow back, so all fans are mutual and users[0] is in
    // both lists. The different totals, 45 and 43, would show up a list that loaded the wrong
    // type.
    for (int i = 0; i < 43; ++i) ASSERT_TRUE(appServer().addFollow(users[static_cast<std::size_t>(i)], me));

    struct Case {
        int type;
        std::size_t rows;
    } cases[] = {{ZVFollowViewController::kFollows, 45}, {ZVFollowViewController::kFans, 43}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Each case gets its own window. With nav reset, openList builds a new stack on the new
        // driver rather than pushing over the list of the case before.
        nav.reset();
        driver = std::make_unique<ui::UiTestDriver>();
        auto list = openList(me, c.type, true);
        // The first page has to arrive by itself, without a pull.
        ASSERT_TRUE(runUntilTrue([&] { return list->rows().size() == 20; }));
        pageTo(*list, c.rows);
        // One more pull finds nothing new and changes nothing.
        pullUp(*list->followTV);
        settle();
        advance(1.3);
        EXPECT_EQ(list->rows().size(), c.rows);
        const auto shown = ids(*list);
        // A set drops duplicates, so its size equals the row count just when no user is shown
        // twice. The count alone would miss one row repeated and another lost.
        EXPECT_EQ(std::set<std::int64_t>(shown.begin(), shown.end()).size(), c.rows) << "no row twice";
        // The pages make up the server's whole list in its order.
        EXPECT_EQ(shown, serverList(me, c.type));
        EXPECT_EQ(list->titleLabel->text(), c.type == ZVFollowViewController::kFans ? "粉丝" : "关注");
        EXPECT_EQ(list->mTitleLabel->text(), c.type == ZVFollowViewController::kFans ? "我的粉丝" : "我的关注");
        EXPECT_FALSE(ui::UiTestDriver::isVisible(list->emptyLabel.get()));
        // Everyone shown is one I follow: a fan who follows me back shows "each other".
        auto* first = cellOf(*list, users[0]);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(first->togetherFollowBtn->isHidden());
        EXPECT_TRUE(first->addFollowBtn->isHidden());
    }
    // Written after the loop, so the picture is of the fans case, scrolled to the row of users[0].
    writeScreen("follow_fans_list");
}

// A server whose list of my follows holds me (the stand-in refuses such a
// follow, so its row goes into the server's store): my row is not shown,
// and each next page starts after the server's last row, not after the rows
// shown, so no row comes twice and none is skipped.
TEST_F(FollowListTest, MyOwnRowInMyFollowsIsLeftOutAndTheNextPageStartsAfterTheServersLastRow) {
    const std::int64_t me = signedInUser("13800000611");
    std::vector<std::int64_t> users;
    for (int i = 0; i < 30; ++i) users.push_back(appServer().addUser("walker" + std::to_string(i)));
    for (auto u : users) ASSERT_TRUE(appServer().addFollow(me, u));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((appServer().dataDir() + "/store.db").c_str(), &db), SQLITE_OK);
    // The app server uses the same database file. With the timeout, a lock it holds makes this
    // connection wait up to 5000 ms instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    const std::string me_ = std::to_string(me);
    // The new row takes the latest creation time among my follows, which puts it beside the newest
    // ones and so on the first page. The follows have to exist already: MAX over no rows would
    // give NULL.
    const std::string sql = "INSERT INTO follows(follower, followed, seen, created) SELECT " + me_ + ", " + me_ +
                            ", 0, MAX(created) FROM follows WHERE follower = " + me_;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    // The server's own list has 31 rows, the 30 users and me. With my row erased it is the exact
    // order the screen has to show.
    std::vector<std::int64_t> others = serverList(me, ZVFollowViewController::kFollows);
    ASSERT_EQ(others.size(), 31u);
    // The test means something only if my row falls within the first 20. On a later page the first
    // one would show 20 rows, and the offset after it would not be put to the test.
    ASSERT_LT(std::find(others.begin(), others.end(), me) - others.begin(), 20) << "me on the first page";
    others.erase(std::find(others.begin(), others.end(), me));

    auto list = openList(me, ZVFollowViewController::kFollows, true);
    // The server sends 20 rows and mine is dropped, leaving 19. The next page has to start at 20,
    // not 19: starting at 19 would bring the twentieth row a second time. From 20 come the
    // remaining 11 rows, and 19 + 11 = 30.
    ASSERT_TRUE(runUntilTrue([&] { return list->rows().size() == 19; }));
    pageTo(*list, 30);
    pullUp(*list->followTV);
    settle();
    advance(1.3);
    const auto shown = ids(*list);
    EXPECT_EQ(std::set<std::int64_t>(shown.begin(), shown.end()).size(), shown.size()) << "no row twice";
    EXPECT_EQ(shown, others);
}

// Between two pages of my fans someone new follows me, or a fan on the
// first page leaves: the second page neither repeats a fan nor skips one,
// and a newcomer is taken in with it.
TEST_F(FollowListTest, AFanWhoComesOrGoesBetweenTwoPagesShiftsNoRow) {
    // Either change moves the server's rows by one while 20 are already shown. A newcomer on top
    // pushes the twentieth fan to place 21, so a plain offset of 20 would send that fan again. A
    // fan leaving from the first page pulls the twenty-first up to place 20, so the same offset
    // would skip that one.
    struct Case {
        const char* phone;
        bool comes;  // else a fan of the first page leaves
    } cases[] = {{"13800000621", true}, {"13800000622", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comes ? "comes" : "goes");
        // Ends the sign-in of the case before, as each case runs as a user of its own.
        ZVAppInstance::removeLogin();
        const std::int64_t me = signedInUser(c.phone);
        std::vector<std::int64_t> fans;
        for (int i = 0; i < 25; ++i)
            fans.push_back(appServer().addUser(std::string("fan") + c.phone + std::to_string(i)));
        for (auto u : fans) ASSERT_TRUE(appServer().addFollow(u, me));
        nav.reset();
        driver = std::make_unique<ui::UiTestDriver>();
        auto list = openList(me, ZVFollowViewController::kFans, true);
        ASSERT_TRUE(runUntilTrue([&] { return list->rows().size() == 20; }));
        // The newcomer is created in both cases but follows me in the first one only.
        const std::int64_t newcomer = appServer().addUser(std::string("newcomer") + c.phone);
        if (c.comes) ASSERT_TRUE(appServer().addFollow(newcomer, me));
        else ASSERT_TRUE(appServer().removeFollow(list->rows()[3].userId(), me));
        // When someone comes, 25 fans and the newcomer make 26 rows. When someone goes, the server
        // is down to 24, yet the screen still has 25: the row of the fan who left stays among the
        // 20 already loaded, and 5 more arrive.
        const std::size_t expected = 25 + (c.comes ? 1 : 0);
        pullUp(*list->followTV);
        // Waiting for at least the expected number lets a list with too many rows through to the
        // exact check below, which then reports the real count instead of a timeout.
        ASSERT_TRUE(runUntilTrue([&] { return list->rows().size() >= expected; }));
        settle();
        advance(1.3);
        const auto shown = ids(*list);
        EXPECT_EQ(shown.size(), expected);
        EXPECT_EQ(std::set<std::int64_t>(shown.begin(), shown.end()).size(), shown.size()) << "no fan twice";
        // Checked in one direction, from the server to the screen, because in the second case the
        // screen rightly holds one fan the server no longer has.
        for (auto u : serverList(me, ZVFollowViewController::kFans))
            EXPECT_NE(std::find(shown.begin(), shown.end(), u), shown.end()) << "fan " << u << " missed";
        if (c.comes) EXPECT_EQ(shown.front(), newcomer) << "the newest fan first";
    }
}

// A page the server refuses or that cannot be read is said once for the
// pull, and the rows shown stay.
TEST_F(FollowListTest, ARefusedOrUnreadablePageIsSaidAndTheRowsStay) {
    const std::int64_t me = signedInUser("13800000631");
    // Three rows are less than one page, and a pull still sends requests, which the loop below
    // relies on.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(appServer().addFollow(me, appServer().addUser("r" + std::to_string(i))));
    auto list = openList(me, ZVFollowViewController::kFollows, true);
    ASSERT_TRUE(runUntilTrue([&] { return list->rows().size() == 3; }));
    const auto shown = ids(*list);
    socialtest::BrokenListPeer peer;
    // Done after the list has loaded from the real server, so the rows to be kept are on screen
    // before the first broken answer.
    peer.takeOver();
    for (const auto& broken : socialtest::brokenListAnswers("infos")) {
        SCOPED_TRACE(broken.form);
        // Gives the message of the previous form time to go away. Three of the forms are answered
        // with the same text, so a leftover would pass for the new message; the assertion below
        // makes sure there is none.
        advance(3);
        settle();
        ASSERT_FALSE(peer.shows(*driver, broken.said));
        peer.server.answer("/sport/user_follow", broken.answer);
        // One pull leads to at least two requests, counted from here. Waiting for both means two
        // failed answers are on their way, which is what makes the check that the message appears
        // once worth having.
        const auto asked = peer.server.requestCount("/sport/user_follow");
        pullUp(*list->followTV);
        ASSERT_TRUE(runUntilTrue([&] { return peer.server.requestCount("/sport/user_follow") >= asked + 2; }));
        EXPECT_TRUE(runUntilTrue([&] {
            // The screen has to be brought up to date on each try, or the visible texts would not
            // yet include the message.
            driver->settle();
            return peer.shows(*driver, broken.said);
        }));
        settle();
        EXPECT_EQ(ids(*list), shown);
        const auto texts = driver->visibleTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), broken.said), 1) << "said once";
        // The message as the user sees it, over the rows kept.
        if (std::string(broken.form) == "no JSON") {
            const auto out =
                std::filesystem::path(platform::testing::testOutputDir()) / "follow_list_broken_answer.png";
            EXPECT_TRUE(platform::render::writeScreenPng(driver->window(), out, 2)) << out;
        }
    }
}

TEST_F(FollowListTest, AnotherUsersListShowsMeWithoutAButtonAndStrangersWithTheFollowButton) {
    // The fans of ann are me, bob and cat, one for each kind of row: myself, a stranger, and
    // someone who follows me without being followed back.
    const std::int64_t me = signedInUser("13800000602");
    const std::int64_t ann = appServer().addUser("ann"), bob = appServer().addUser("bob"),
                       cat = appServer().addUser("cat");
    ASSERT_TRUE(appServer().addFollow(me, ann));
    ASSERT_TRUE(appServer().addFollow(bob, ann));
    ASSERT_TRUE(appServer().addFollow(cat, ann));
    ASSERT_TRUE(appServer().addFollow(cat, me));  // cat follows me, I do not follow cat: status 2

    auto fans = openList(ann, ZVFollowViewController::kFans);
    ASSERT_TRUE(runUntilTrue([&] { return fans->rows().size() == 3; }));
    settle();
    EXPECT_EQ(fans->mTitleLabel->text(), "TA的粉丝");
    struct Row {
        std::int64_t user;
        const char* nick;
        bool add, followed, none;
    } rows[] = {{me, nullptr, false, false, true}, {bob, "bob", true, false, false}, {cat, "cat", true, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.user);
        auto* cell = cellOf(*fans, r.user);
        ASSERT_NE(cell, nullptr);
        if (r.nick) EXPECT_EQ(cell->nicknameLabel->text(), r.nick);
        EXPECT_EQ(!cell->addFollowBtn->isHidden(), r.add);
        EXPECT_EQ(!cell->followBtn->isHidden(), r.followed);
        EXPECT_TRUE(cell->togetherFollowBtn->isHidden());
    }
}

// A nick that is still its owner's phone number reaches the lists masked;
// a nick of digits the owner chose, and the reader's own nick, as they are.
TEST_F(FollowListTest, ANickThatIsStillThePhoneNumberShowsMaskedInTheFollowsAndFans) {
    const std::int64_t me = signedInUser("13800000603");
    // This user's nick equals the phone number and is to be masked: the first three and last four
    // digits stay, so 13911116101 becomes 139****6101. The next user's nick is also all digits but
    // differs from the phone number, so it has to come through whole.
    const std::int64_t unnamed = appServer().addUserWithPhone("13911116101", "13911116101");
    const std::int64_t digits = appServer().addUserWithPhone("20240101", "13922227777");
    const std::int64_t ann = appServer().addUser("ann");
    for (auto u : {unnamed, digits}) {
        ASSERT_TRUE(appServer().addFollow(me, u));
        ASSERT_TRUE(appServer().addFollow(u, me));
    }
    ASSERT_TRUE(appServer().addFollow(me, ann));
    ASSERT_TRUE(appServer().addFollow(unnamed, ann));
    struct Case {
        std::int64_t owner;
        int type;
        std::int64_t user;
        std::string shown;
    } cases[] = {
        {me, ZVFollowViewController::kFollows, unnamed, "139****6101"},
        {me, ZVFollowViewController::kFollows, digits, "20240101"},
        {me, ZVFollowViewController::kFans, unnamed, "139****6101"},
        {ann, ZVFollowViewController::kFans, unnamed, "139****6101"},
        {ann, ZVFollowViewController::kFans, me, "13800000603"},
    };
    // nav is not reset here, so the five lists are pushed one over another and each case reads the
    // topmost.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        auto list = openList(c.owner, c.type, c.owner == me);
        ASSERT_TRUE(runUntilTrue([&] { return !list->rows().empty(); }));
        settle();
        auto* cell = cellOf(*list, c.user);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->nicknameLabel->text(), c.shown);
        // Looks at all visible text and not just the one cell, so the full number may not turn up
        // anywhere else on the screen either.
        for (const auto& text : driver->visibleTexts()) EXPECT_EQ(text.find("13911116101"), std::string::npos) << text;
        if (c.owner == me && c.type == ZVFollowViewController::kFans) writeScreen("follow_fans_masked");
    }
}

TEST_F(FollowListTest, StackedListsEachKeepTheirOwnPages) {
    const std::int64_t me = signedInUser("13800000603");
    const std::int64_t ann = appServer().addUser("ann"), bob = appServer().addUser("bob");
    std::vector<std::int64_t> annFollows;
    for (int i = 0; i < 25; ++i) annFollows.push_back(appServer().addUser("a" + std::to_string(i)));
    ASSERT_TRUE(appServer().addFollow(me, ann));
    ASSERT_TRUE(appServer().addFollow(me, bob));
    for (auto u : annFollows) ASSERT_TRUE(appServer().addFollow(ann, u));

    auto mine = openList(me, ZVFollowViewController::kFollows, true);
    ASSERT_TRUE(runUntilTrue([&] { return mine->rows().size() == 2; }));
    // Pushed over my list, which stays alive underneath while two pages of ann's follows arrive.
    // Her 25 rows against my 2 would make a mix-up plain in either list.
    auto hers = openList(ann, ZVFollowViewController::kFollows);
    ASSERT_TRUE(runUntilTrue([&] { return hers->rows().size() == 20; }));
    pageTo(*hers, 25);
    // The newest follow comes first: bob was followed after ann.
    EXPECT_EQ(ids(*mine), (std::vector<std::int64_t>{bob, ann})) << "the covered list took none of hers";
    ASSERT_TRUE(driver->tapBack(false));
    settle();
    EXPECT_EQ(ids(*mine), (std::vector<std::int64_t>{bob, ann}));
    // My list's paging position has to be its own as well. It stays at 2, the rows the server gave
    // it, and is not moved on by her 25.
    EXPECT_EQ(mine->serverOffset(), 2);
}

TEST_F(FollowListTest, FollowAndUnfollowChangeTheServerAndAFailedChangeKeepsTheRow) {
    const std::int64_t me = signedInUser("13800000604");
    const std::int64_t ann = appServer().addUser("ann"), bob = appServer().addUser("bob");
    ASSERT_TRUE(appServer().addFollow(bob, ann));
    ASSERT_TRUE(appServer().addFollow(ann, bob));
    ASSERT_TRUE(appServer().addFollow(bob, me));

    auto list = openList(bob, ZVFollowViewController::kFollows);
    ASSERT_TRUE(runUntilTrue([&] { return list->rows().size() == 2; }));
    auto* cell = cellOf(*list, ann);
    ASSERT_NE(cell, nullptr);

    // Follow: the row shows "followed" once the server has it.
    ASSERT_TRUE(driver->tap(cell->addFollowBtn.get()));
    // Waits for the server and the row together, since the row may change later than the server.
    // The cell is looked up anew on each try because the table may have replaced it.
    ASSERT_TRUE(
        runUntilTrue([&] { return appServer().follows(me, ann) && !cellOf(*list, ann)->followBtn->isHidden(); }));
    cell = cellOf(*list, ann);
    EXPECT_TRUE(cell->addFollowBtn->isHidden());
    // The row's activity indicator has to be at rest once the change is through.
    EXPECT_FALSE(cell->followEditAV->isAnimating());

    // Unfollow: back to the follow button.
    ASSERT_TRUE(driver->tap(cell->followBtn.get()));
    ASSERT_TRUE(
        runUntilTrue([&] { return !appServer().follows(me, ann) && !cellOf(*list, ann)->addFollowBtn->isHidden(); }));

    // Following again while the network is down fails: the failure is said,
    // the row stays unfollowed, though the same request once succeeded.
    cutTheNetwork();
    cell = cellOf(*list, ann);
    ASSERT_TRUE(driver->tap(cell->addFollowBtn.get()));
    // A failed change alters neither the server nor the buttons, so the end of the attempt is read
    // from the indicator coming to rest.
    ASSERT_TRUE(runUntilTrue([&] { return !cellOf(*list, ann)->followEditAV->isAnimating(); }, 20));
    settle();
    cell = cellOf(*list, ann);
    EXPECT_FALSE(cell->addFollowBtn->isHidden());
    EXPECT_TRUE(cell->followBtn->isHidden());
    // Read before the network is mended, while the failure message is still up.
    const auto texts = driver->visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "操作失败，请稍后再试"), texts.end());
    mendTheNetwork();
    // The unfollow before had removed the follow on the server, so a follow found here could only
    // come from the request that was reported as failed.
    EXPECT_FALSE(appServer().follows(me, ann));
    writeScreen("follow_failed_change");
}

// An empty list says so once the server has answered, below the invite
// header where there is one.
TEST_F(FollowListTest, AnEmptyListSaysSoOnceTheServerAnswered) {
    const std::int64_t me = signedInUser("13800000641");
    const std::int64_t ann = appServer().addUser("ann");
    // Turns the invite header on, so that my follows list has one and the label's place below it
    // can be measured.
    platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, {{"mevc.inviteFriend.show", "YES"}});
    struct Case {
        std::int64_t owner;
        int type;
        const char* bar;
        const char* said;
    } cases[] = {{me, ZVFollowViewController::kFollows, "我的关注", "还没有关注任何人"},
                 {me, ZVFollowViewController::kFans, "我的粉丝", "还没有粉丝"},
                 {ann, ZVFollowViewController::kFollows, "TA的关注", "还没有关注任何人"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        nav.reset();
        driver = std::make_unique<ui::UiTestDriver>();
        auto list = c.owner == me ? std::make_shared<ZVFollowViewController>()
                                  : ZVFollowViewController::initWithUserId(c.owner);
        list->setShowType(c.type);
        nav = driver->openInNavigation(list);
        // The label becoming visible is itself the sign that the answer has arrived, as there are
        // no rows to wait for.
        ASSERT_TRUE(runUntilTrue([&] { return ui::UiTestDriver::isVisible(list->emptyLabel.get()); }));
        settle();
        EXPECT_EQ(list->mTitleLabel->text(), c.bar);
        EXPECT_EQ(list->emptyLabel->text(), c.said);
        // The label may start no higher than the bottom edge of the header, which is the table's
        // top plus the header's height. Lists without a header skip this.
        if (auto header = list->followTV->tableHeaderView()) {
            EXPECT_GE(list->emptyLabel->frame().origin.y, list->followTV->frame().origin.y + header->height());
        }
        if (c.type == ZVFollowViewController::kFollows && c.owner == me) writeScreen("follow_list_empty");
    }
}

TEST_F(FollowListTest, TheInviteHeaderShowsOnlyOnTheFollowsListWhenTheOnlineFlagSaysSo) {
    const std::int64_t me = signedInUser("13800000605");
    struct Case {
        const char* flag;
        int type;
        bool header;
    } cases[] = {{"YES", ZVFollowViewController::kFollows, true},
                 {"YES", ZVFollowViewController::kFans, false},
                 {"NO", ZVFollowViewController::kFollows, false},
                 {nullptr, ZVFollowViewController::kFollows, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.flag ? c.flag : "absent") + " " + std::to_string(c.type));
        // Built anew for each case and stored whole, so the case without a flag does not inherit
        // the value of the one before. It is stored before the list is opened, so the list finds
        // it when it loads.
        Json online = Json::object();
        if (c.flag) online["mevc.inviteFriend.show"] = c.flag;
        platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, online);
        nav.reset();
        driver = std::make_unique<ui::UiTestDriver>();
        auto list = openList(me, c.type, true);
        // Two views of the same fact have to agree: the table has a header, and the invite view
        // can be seen. A header set but left invisible would fail the second check.
        EXPECT_EQ(list->followTV->tableHeaderView() != nullptr, c.header);
        EXPECT_EQ(ui::UiTestDriver::isVisible(list->addFollowView.get()), c.header);
    }
}

}  // namespace
