// The app and circle invitations: each target gets the invitation's own
// title, text, link and picture; links come from templates with named
// placeholders; the user search, the inviters' ranking and the circle's
// candidates against the stand-in server.
#include <algorithm>

#include "api/managers/zv_invite_mgr.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/application.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation.h"
#include "platform/ui/window.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/addressbook/zv_address_book_view_controller.h"
#include "social/follow/tests/broken_list_peer.h"
#include "social/follow/tests/social_test_support.h"
#include "social/follow/zv_follow_model.h"
#include "social/invite/zv_add_follow_view_controller.h"
#include "social/invite/zv_circle_invite_friend_view_controller.h"
#include "social/invite/zv_invite_share.h"

namespace answer = platform::answer;

namespace {

namespace ui = platform::ui;
namespace share = platform::share;

// The given value "c 7" holds a space so that escaping shows: it comes out as "c%207". A template
// fills only when each expected name stands in it exactly once, in whatever order. Otherwise the
// result is nullopt and not a half-filled link.
TEST(LinkTemplateTest, OnlyTemplatesWithExactlyTheExpectedPlaceholdersFill) {
    const std::vector<std::pair<std::string, std::string>> both = {{"circle_id", "c 7"}, {"user_id", "42"}};
    struct Case {
        const char* tmpl;
        std::optional<std::string> link;
    } cases[] = {
        {"https://h.example/c?circle_id={circle_id}&member_id={user_id}",
         "https://h.example/c?circle_id=c%207&member_id=42"},
        {"https://h.example/{user_id}/{circle_id}", "https://h.example/42/c%207"},
        {"https://h.example/c?circle_id=%@&member_id=%@", std::nullopt},    // a printf format
        {"https://h.example/c?member_id={user_id}", std::nullopt},          // the circle left out
        {"https://h.example/{user_id}{user_id}{circle_id}", std::nullopt},  // twice
        {"https://h.example/{circle_id}{user_id}{other}", std::nullopt},    // unknown name
        {"https://h.example/{circle_id}{user_id", std::nullopt},            // not closed
        {"https://h.example/}{circle_id}{user_id}", std::nullopt},
    };
    // Comparing optionals covers both outcomes in one line, and the streamed template names the
    // row that failed.
    for (const auto& c : cases) EXPECT_EQ(ZVFillLinkTemplate(c.tmpl, both), c.link) << c.tmpl;
}

// Fixture for both invitation screens. It extends the social server fixture with the share kit,
// the installed apps and the web host, which are shared objects that the screens read for
// themselves, so they have to be in place before a screen opens.
class InvitationTest : public socialtest::SocialServerTest {
protected:
    void SetUp() override {
        // The kit is one shared object and the tests read its sent() list, so it is reset on both
        // sides of a test. Otherwise a message sent by one test could be taken for the next one's.
        share::SocialShareKit::shared().reset();
        SocialServerTest::SetUp();
        // Target rows depend on the installed apps: without "weixin" the two wx rows are hidden.
        // Installing both here gives every test the full set of rows unless it takes an app away.
        platform::Application::shared().installApp("weixin");
        platform::Application::shared().installApp("mqq");
        // The host ends in a slash while the built-in link path begins with one. The expected
        // links have a single slash there, so the joining of the two is checked as well.
        platform::Settings::shared().set("web.circle_host", "https://h5.zelvo.test/");
    }
    void TearDown() override {
        SocialServerTest::TearDown();
        share::SocialShareKit::shared().reset();
    }
    // The first screen of a test starts the navigation and later ones are pushed on top without
    // animation. The same pointer comes back with its own type, so a test can create, open and
    // keep a screen in one expression.
    template <class T>
    std::shared_ptr<T> open(std::shared_ptr<T> screen) {
        if (!nav) nav = driver->openInNavigation(screen);
        else nav->pushViewController(screen, false);
        settle();
        return screen;
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which goes on with its
    // next line. The null check has to come before the button is reached through the row.
    void tapTarget(ZVInviteTargetRows& rows, const std::string& target) {
        auto* row = rows.row(target);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(driver->tap(row->button.get())) << target;
        settle();
    }
    // Null until the first open(). A test that resets it makes the next open() start a new
    // navigation.
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(InvitationTest, EachTargetGetsTheAppInvitationWithTheUsersLink) {
    const std::int64_t me = signedInUser("13800000801");
    auto screen = open(std::make_shared<ZVAddFollowViewController>());
    // The link before the target's suffix. For a user 42 it ends in "invite_member_id=42", and the
    // message sent to QQ then ends in "invite_member_id=42&type=1".
    const std::string link = "https://h5.zelvo.test/invite/inviteQQUser?invite_member_id=" + std::to_string(me);
    EXPECT_EQ(screen->inviteUrlStr, link);
    struct Case {
        const char* target;
        const char* suffix;
        const char* kind;
    } cases[] = {{"wxsession", "&type=2", "web"},
                 {"wxtimeline", "&type=2", "web"},
                 {"qq", "&type=1", "news"},
                 {"qzone", "&type=1", "image"}};
    auto& kit = share::SocialShareKit::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Another value is planted before every tap, so the "um_share" read back for this key must
        // have been written by the share just made and not by the round before.
        platform::UserDefaults::standard().setString("qq_callback_type", "qq_bind");
        // Comparing with the count before the tap shows that one tap sends exactly one message. It
        // also makes sure that back() below is this round's message.
        const auto before = kit.sent().size();
        tapTarget(screen->targets, c.target);
        ASSERT_EQ(kit.sent().size(), before + 1);
        const auto& sent = kit.sent().back();
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(sent.title, "一起来Zelvo运动吧");
        EXPECT_EQ(sent.text, screen->inviteContent);
        EXPECT_EQ(sent.url, link + c.suffix);
        EXPECT_EQ(sent.messageKind, c.kind);
        EXPECT_FALSE(sent.picture.empty());
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey("qq_callback_type"), "um_share");
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey("wx_callback_type"), "um_share");
    }
    // The screen writes this when it appears, not when something is shared.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("invite_Type"), "invite_follow");
    writeScreen("app_invitation");

    // The address-book row opens the address book.
    tapTarget(screen->targets, "");
    settle();
    EXPECT_NE(dynamic_cast<ZVAddressBookViewController*>(nav->topViewController().get()), nullptr);
}

TEST_F(InvitationTest, TheOnlineLinkTemplateReplacesTheBuiltInOneOnlyWhenItFills) {
    const std::int64_t me = signedInUser("13800000802");
    const std::string uid = std::to_string(me);
    // Only the first template has the one expected placeholder and is used. The printf format and
    // the template without a placeholder cannot carry the user, so the built-in link must be sent
    // in their place.
    struct Case {
        const char* online;
        std::string link;
    } cases[] = {
        {"https://go.zelvo.test/i?u={user_id}", "https://go.zelvo.test/i?u=" + uid},
        {"https://go.zelvo.test/i?u=%@", "https://h5.zelvo.test/invite/inviteQQUser?invite_member_id=" + uid},
        {"https://go.zelvo.test/i", "https://h5.zelvo.test/invite/inviteQQUser?invite_member_id=" + uid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.online);
        // This has to be stored before the screen is opened, because the screen works out its link
        // once, while its view loads.
        platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, {{"invite_url", c.online}});
        // Each round needs a newly loaded screen. With nav reset and a fresh driver, open() starts
        // a new navigation instead of pushing onto the last round's.
        nav.reset();
        driver = std::make_unique<ui::UiTestDriver>();
        auto screen = open(std::make_shared<ZVAddFollowViewController>());
        tapTarget(screen->targets, "qq");
        ASSERT_FALSE(share::SocialShareKit::shared().sent().empty());
        // The kit is not reset between rounds and its list grows, so only the last entry belongs
        // to this round.
        EXPECT_EQ(share::SocialShareKit::shared().sent().back().url, c.link + "&type=1");
    }
}

TEST_F(InvitationTest, TheCircleInvitationKeepsItsOwnLinkAfterTheAppInvitationWasShared) {
    const std::int64_t me = signedInUser("13800000803");
    auto circle = std::make_shared<ZVCircleInviteFriendViewController>();
    // The id is set before the screen opens, and every link expected below has to carry it.
    circle->circleID = "c77";
    open(circle);
    // Everything but the target's suffix. With "&type=1" or "&type=2" added, it is the whole url
    // expected from each target.
    const std::string circleLink =
        "https://h5.zelvo.test/circleIntroInfo?circle_id=c77&tab=2&is_share=true&member_id=" + std::to_string(me) +
        "&is_invite=true";
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("invite_Type"), "invite_circle");

    // Into the app invitation, share to QQ there, and back.
    ASSERT_TRUE(driver->tap(circle->toZelvoBtn.get()));
    settle();
    auto app = std::dynamic_pointer_cast<ZVAddFollowViewController>(nav->topViewController());
    ASSERT_NE(app, nullptr);
    // This sends the app link through QQ, so the circle screen is next used with an app invitation
    // as the last thing shared.
    tapTarget(app->targets, "qq");
    ASSERT_TRUE(driver->tapBack(false));
    settle();
    // "invite_Type" is a single stored value that both screens write. The app screen set it to
    // "invite_follow" on appearing, so the circle screen must write its own again when it comes
    // back, not just on its first appearance.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("invite_Type"), "invite_circle");

    auto& kit = share::SocialShareKit::shared();
    // QQ comes first, the target that has just carried the app link. All four messages must be
    // built from the circle's link, with type 1 for the QQ targets and type 2 for the wx ones.
    for (const auto& [target, suffix] : std::vector<std::pair<std::string, std::string>>{
             {"qq", "&type=1"}, {"qzone", "&type=1"}, {"wxsession", "&type=2"}, {"wxtimeline", "&type=2"}}) {
        SCOPED_TRACE(target);
        tapTarget(circle->targets, target);
        const auto& sent = kit.sent().back();
        EXPECT_EQ(sent.target, target);
        EXPECT_EQ(sent.url, circleLink + suffix);
        EXPECT_EQ(sent.title, "来我的Zelvo圈子一起运动");
        EXPECT_EQ(sent.text, circle->inviteContent);
        EXPECT_FALSE(sent.picture.empty());
    }
}

TEST_F(InvitationTest, MissingAppsLeaveNoGapBetweenTheRemainingRows) {
    signedInUser("13800000804");
    // The app goes before the screen opens, because the rows are laid out while the view loads.
    platform::Application::shared().uninstallApp("weixin");
    auto screen = open(std::make_shared<ZVAddFollowViewController>());
    // The rows of a missing app still exist and can be looked up. They are hidden, not removed, so
    // code that walks over all targets finds each of them.
    for (const char* t : {"wxsession", "wxtimeline"})
        EXPECT_FALSE(ui::UiTestDriver::isVisible(screen->targets.row(t)->view.get()));
    // With the two wx rows gone, the three left stand at 0, 1 and 2 row heights, and the block
    // behind them is exactly 3 high.
    EXPECT_EQ(screen->targets.row("qq")->view->y(), 0);
    EXPECT_EQ(screen->targets.row("qzone")->view->y(), ZVInviteTargetRows::kRowHeight);
    EXPECT_EQ(screen->targets.row("")->view->y(), 2 * ZVInviteTargetRows::kRowHeight);
    EXPECT_EQ(screen->inviteBackView->height(), 3 * ZVInviteTargetRows::kRowHeight);
}

TEST_F(InvitationTest, TheSearchOpensTheFirstUserFoundAndSaysWhenThereIsNone) {
    signedInUser("13800000805");
    // "ann" is also the beginning of "annabel", so the query "ann" could match two users. The
    // screen has to open the first one.
    const std::int64_t ann = appServer().addUser("ann");
    appServer().addUser("annabel");
    auto screen = open(std::make_shared<ZVAddFollowViewController>());

    // Empty: a tip and no request.
    ASSERT_TRUE(driver->tap(screen->searchBtn.get()));
    ASSERT_NE(driver->topAlert(), nullptr);
    EXPECT_EQ(driver->topAlert()->message, "请输入Zelvo号");
    ASSERT_TRUE(driver->answerAlert(0));
    // Counted only after the alert has been answered, so a request sent along with the tip would
    // show up here.
    EXPECT_EQ(served("/sport/search_user"), 0u);

    struct Case {
        // The same field takes a user's number or a nick, and the first two rows ask for one
        // person in both ways.
        std::string query;
        std::int64_t opens;  // 0: the no-result alert
    } cases[] = {{std::to_string(ann), ann}, {"ann", ann}, {"nobody", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The search screen lives through all rounds and keeps its text, so the field is emptied
        // before the next query is typed.
        screen->searchTF->setText("");
        driver->type(screen->searchTF.get(), c.query);
        ASSERT_TRUE(driver->tap(screen->searchBtn.get()));
        settle();
        // Waits for either outcome, a new page or an alert. A wrong outcome then fails at the
        // checks below instead of running into the wait's limit.
        ASSERT_TRUE(runUntilTrue([&] { return nav->topViewController() != screen || driver->topAlert() != nullptr; }));
        settle();
        if (c.opens) {
            auto page = std::dynamic_pointer_cast<ZVUserInfoViewController>(nav->topViewController());
            ASSERT_NE(page, nullptr);
            // The page's user holds the id in a form that has to be read as a number first. An
            // unreadable one becomes 0 and cannot equal a real id.
            EXPECT_EQ(answer::integer(page->user->userID, answer::Texts::Leading).value_or(0), c.opens);
            // Going back makes the search screen the top one again. Without that, the next round's
            // wait would be over at once.
            ASSERT_TRUE(driver->tapBack(false));
            settle();
        } else {
            ASSERT_NE(driver->topAlert(), nullptr);
            EXPECT_EQ(driver->topAlert()->message, "没有找到这个用户");
            // The alert is closed for the same reason: one left open would satisfy the wait of any
            // round that follows.
            ASSERT_TRUE(driver->answerAlert(0));
        }
    }
}

TEST_F(InvitationTest, TheRankingShowsTheTopInvitersAndGrowsWithItsRows) {
    const std::int64_t me = signedInUser("13800000806");
    // Two people I invited brought me rewards.
    ASSERT_TRUE(appServer().addInviteReward(me, appServer().addUser("ann"), 500));
    // Two rewards from two different people must give one ranking row with a count of 2, not two
    // rows, since the ranking lists inviters.
    ASSERT_TRUE(appServer().addInviteReward(me, appServer().addUser("bob"), 500));
    auto screen = open(std::make_shared<ZVAddFollowViewController>());
    ASSERT_TRUE(runUntilTrue([&] { return screen->inviteRankArray.size() == 1; }));
    settle();
    EXPECT_EQ(screen->inviteRankArray[0].userId, me);
    EXPECT_EQ(screen->inviteRankArray[0].peopleCnt, 2);
    EXPECT_EQ(screen->rankTotalCnt, 1);
    // rfind with start 0 finds the text only at the very beginning, so this is a "starts with"
    // check. The rest of the label is left open and printed on failure.
    EXPECT_EQ(screen->rankSinceTimeLabel->text().rfind("截至", 0), 0u) << screen->rankSinceTimeLabel->text();
    // One row: the table is one row high, and the white block behind it is that plus its fixed
    // part.
    EXPECT_EQ(screen->inviteRankTV->height(), ZVAddFollowViewController::kRankRowHeight);
    EXPECT_EQ(screen->rewardRankBackView->height(),
              ZVAddFollowViewController::kRankRowHeight + ZVAddFollowViewController::kRankBlockBase);
    const auto texts = driver->visibleTexts();
    // The count of 2 must also reach the screen through the cell's text format, not just the
    // model.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "已邀请2人"), texts.end());
}

// Adds a short way to open the circle screen. The id goes in before open() loads the view, so the
// screen knows its circle from the start.
class CircleInvitationTest : public InvitationTest {
protected:
    std::shared_ptr<ZVCircleInviteFriendViewController> openCircle(const std::string& id) {
        auto circle = std::make_shared<ZVCircleInviteFriendViewController>();
        circle->circleID = id;
        return open(circle);
    }
};

TEST_F(CircleInvitationTest, CandidatesPageToTheEndAndInvitationsReachTheServer) {
    const std::int64_t me = signedInUser("13800000807");
    std::vector<std::int64_t> friends;
    // Pages hold ten, so 25 people come as 10, 20 and 25. The short third page is the one that has
    // to end the paging.
    for (int i = 0; i < 25; ++i) {
        friends.push_back(appServer().addUser("f" + std::to_string(i)));
        ASSERT_TRUE(appServer().addFollow(me, friends.back()));
    }
    ASSERT_TRUE(appServer().addFollow(friends[1], me));
    ASSERT_TRUE(appServer().addCircleMember("c5", friends[0]));
    auto circle = openCircle("c5");
    ASSERT_TRUE(runUntilTrue([&] { return circle->inviteFriendCircleArray.size() == 10; }));
    // Each pull must add exactly one page to the rows already there. The wait is for the exact
    // size, so a page loaded twice would fail it.
    for (std::size_t want : {20u, 25u}) {
        pullUp(*circle->zelvoFriendTV);
        ASSERT_TRUE(runUntilTrue([&] { return circle->inviteFriendCircleArray.size() == want; })) << want;
        advance(1.3);
    }
    EXPECT_FALSE(circle->isHasMore);
    // Taken after the last page has come. One more pull must leave both this count and the 25 rows
    // as they are.
    const auto asked = served("/invite/get_invite_friend_circle");
    pullUp(*circle->zelvoFriendTV);
    settle();
    advance(1.3);
    EXPECT_EQ(served("/invite/get_invite_friend_circle"), asked) << "no page after the last";
    EXPECT_EQ(circle->inviteFriendCircleArray.size(), 25u);

    // The first is in the circle already; the second follows me back.
    circle->zelvoFriendTV->scrollToRow({0, 0}, ui::TableViewScrollPosition::Top, false);
    // The pulls left the table at its end. The first two rows have to be on screen again before
    // the visibility of their controls can be checked.
    settle();
    auto* inCircle = dynamic_cast<ZVCircleInviteCell*>(circle->zelvoFriendTV->cellForRow({0, 0}).get());
    auto* mutual = dynamic_cast<ZVCircleInviteCell*>(circle->zelvoFriendTV->cellForRow({0, 1}).get());
    // Both casts are checked before use, as either would be null for a missing row or another kind
    // of cell.
    ASSERT_TRUE(inCircle && mutual);
    // The button and the label take each other's place: someone already in the circle gets the
    // label and cannot be invited again.
    EXPECT_FALSE(ui::UiTestDriver::isVisible(inCircle->inviteBtn.get()));
    EXPECT_TRUE(ui::UiTestDriver::isVisible(inCircle->inCircleLabel.get()));
    EXPECT_EQ(inCircle->followStatusLabel->text(), "关注");
    EXPECT_EQ(mutual->followStatusLabel->text(), "互相关注");
    writeScreen("circle_invitation");

    ASSERT_TRUE(driver->tap(mutual->inviteBtn.get()));
    // Waits for the stored row and not for the tap, as the invitation reaches the server through a
    // request.
    ASSERT_TRUE(runUntilTrue([&] { return appServer().rows("circle_invites").size() == 1; }));
    const Json invite = appServer().rows("circle_invites")[0];
    EXPECT_EQ(invite["inviter"], me);
    EXPECT_EQ(invite["invited"], friends[1]);
    EXPECT_EQ(invite["circle_id"], "c5");
    settle();
    const auto texts = driver->visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "邀请已发送"), texts.end());
}

// A page of candidates or a search the server refuses or that cannot be
// read is said and the candidates shown stay.
TEST_F(CircleInvitationTest, ARefusedOrUnreadableAnswerIsSaidAndTheCandidatesStay) {
    const std::int64_t me = signedInUser("13800000809");
    // Twelve candidates leave two after the first page of ten, so a pull still has a page to ask
    // for.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(appServer().addFollow(me, appServer().addUser("c" + std::to_string(i))));
    auto circle = openCircle("c9");
    ASSERT_TRUE(runUntilTrue([&] { return circle->inviteFriendCircleArray.size() == 10; }));
    settle();
    // Nicks in order, so that a lost, doubled or moved row shows up and not only a changed count.
    auto nicksShown = [&] {
        std::vector<std::string> out;
        for (const auto& m : circle->inviteFriendCircleArray) out.push_back(m.nick);
        return out;
    };
    const auto before = nicksShown();
    socialtest::BrokenListPeer peer;
    peer.takeOver();
    const std::string path = "/invite/get_invite_friend_circle";
    // Every broken form is tried on both ways of asking, since paging and searching use the same
    // request path.
    for (bool searching : {false, true}) {
        for (const auto& broken : socialtest::brokenListAnswers("infos")) {
            SCOPED_TRACE(std::string(searching ? "search: " : "page: ") + broken.form);
            // Time passes and the message must be gone before the next round. A message still
            // showing from the last form would satisfy the wait below without anything new being
            // said.
            advance(3);
            settle();
            ASSERT_FALSE(peer.shows(*driver, broken.said));
            peer.server.answer(path, broken.answer);
            // The count from before the action shows that this round really asked. Only then does
            // it make sense to look for the message.
            const auto asked = peer.server.requestCount(path);
            if (searching) {
                driver->clear(circle->searchTF.get());
                driver->type(circle->searchTF.get(), "c1");
                ASSERT_TRUE(driver->tap(circle->searchBtn));
            } else {
                pullUp(*circle->zelvoFriendTV);
            }
            ASSERT_TRUE(runUntilTrue([&] { return peer.server.requestCount(path) > asked; }));
            EXPECT_TRUE(runUntilTrue([&] {
                driver->settle();
                return peer.shows(*driver, broken.said);
            }));
            settle();
            EXPECT_EQ(nicksShown(), before);
            // A broken answer says nothing about whether the user exists, so it must not be shown
            // as an empty search result.
            EXPECT_FALSE(peer.shows(*driver, "用户不存在")) << "no \"nobody\" for a broken answer";
        }
    }
}

// Nobody to invite says so under the friends' title once the server has
// answered; the first candidate takes the line away.
TEST_F(CircleInvitationTest, NoCandidatesSaySoUnderTheFriendsTitle) {
    const std::int64_t me = signedInUser("13800000810");
    auto circle = std::make_shared<ZVCircleInviteFriendViewController>();
    circle->circleID = "c10";
    // This local nav hides the fixture's member of the same name. The screen is opened directly
    // through the driver here and not by open().
    auto nav = driver->openInNavigation(circle);
    // The label may show only after the server's answer, so the test waits for it instead of
    // checking right after opening.
    ASSERT_TRUE(runUntilTrue([&] {
        driver->settle();
        return ui::UiTestDriver::isVisible(circle->emptyLabel.get());
    }));
    settle();
    EXPECT_EQ(circle->emptyLabel->text(), "还没有可邀请的好友");
    // The label must lie wholly between the bottom of the title and the end of the header, so that
    // the first table row cannot cover it.
    EXPECT_GE(circle->emptyLabel->frame().origin.y, circle->myZVFriendTitleLabel->frame().maxY());
    EXPECT_LE(circle->emptyLabel->frame().maxY(), circle->headerView->height());
    writeScreen("circle_invitation_empty");

    // Someone who only follows me is a candidate too, without my following back.
    ASSERT_TRUE(appServer().addFollow(appServer().addUser("first"), me));
    // An empty first answer must not stop later requests: the pull has to ask again and find the
    // new follower.
    pullUp(*circle->zelvoFriendTV);
    ASSERT_TRUE(runUntilTrue([&] { return circle->inviteFriendCircleArray.size() == 1; }));
    settle();
    EXPECT_FALSE(ui::UiTestDriver::isVisible(circle->emptyLabel.get()));
    // With the label gone its space goes too, and the header ends again at the bottom of the
    // title.
    EXPECT_EQ(circle->headerView->height(), circle->myZVFriendTitleLabel->frame().maxY());
}

// The description line under the reward tip; the search field, below the
// keyboard's top at rest, is lifted above it while it is edited, and a drag
// of the table puts the keyboard away.
TEST_F(CircleInvitationTest, TheSearchFieldStaysAboveTheKeyboardAndADragEndsTheEditing) {
    const std::int64_t me = signedInUser("13800000811");
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(appServer().addFollow(me, appServer().addUser("k" + std::to_string(i))));
    auto circle = openCircle("c7");
    ASSERT_TRUE(runUntilTrue([&] { return circle->inviteFriendCircleArray.size() == 10; }));
    settle();
    const auto texts = driver->visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "好友入圈后可在圈子里看到你的动态"), texts.end());
    auto& keyboard = ui::Keyboard::shared();
    const double keyboardTop = ui::Screen::bounds().height() - keyboard.height;
    // Measured in window coordinates on every call, because scrolling the table moves the field.
    auto fieldBottom = [&] {
        const auto f = ui::UiTestDriver::frameInWindow(circle->searchTF.get());
        return f.origin.y + f.size.height;
    };
    // Without this the later check would prove nothing, as a field already above the keyboard
    // needs no lifting.
    EXPECT_GT(fieldBottom(), keyboardTop) << "the field is under the keyboard's place at rest";
    writeScreen("circle_invitation_header");
    driver->type(circle->searchTF.get(), "ann");
    EXPECT_TRUE(keyboard.isVisible());
    advance(0.35);
    settle();
    // The lift is done by scrolling the table. On a screen 667 high the offset would be 768 - 667
    // = 101.
    EXPECT_EQ(circle->zelvoFriendTV->contentOffset().y, 768 - ui::Screen::bounds().height());
    EXPECT_LE(fieldBottom(), keyboardTop);
    // The other limit: the field must not be lifted so far that it goes under the title bar.
    EXPECT_GT(ui::UiTestDriver::frameInWindow(circle->searchTF.get()).origin.y, ZVInviteScreen::kTitleBarHeight);
    writeScreen("circle_invitation_search_editing");
    circle->zelvoFriendTV->simulateDrag({0, 100});
    settle();
    EXPECT_FALSE(circle->searchTF->isEditing());
    EXPECT_FALSE(keyboard.isVisible());
    // The drag ends the editing but keeps what was typed.
    EXPECT_EQ(circle->searchTF->text(), "ann");
}

TEST_F(CircleInvitationTest, TheSearchShowsTheFirstCandidateInOneReusedRow) {
    const std::int64_t me = signedInUser("13800000808");
    const std::int64_t ann = appServer().addUser("ann"), anna = appServer().addUser("anna");
    ASSERT_TRUE(appServer().addFollow(me, ann));
    ASSERT_TRUE(appServer().addFollow(anna, me));
    auto circle = openCircle("c6");
    // The header's height before any search, which every later height is measured from.
    const double bare = circle->headerView->height();
    struct Case {
        const char* query;
        std::int64_t shown;
    } cases[] = {{"ann", ann}, {"anna", anna}, {"zed", 0}};
    std::shared_ptr<ZVCircleInviteCell> row;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        circle->searchTF->setText("");
        driver->type(circle->searchTF.get(), c.query);
        // Taken before the tap, so that an answer to an earlier query cannot end the wait.
        const auto asked = served("/invite/get_invite_friend_circle");
        ASSERT_TRUE(driver->tap(circle->searchBtn.get()));
        ASSERT_TRUE(runUntilTrue([&] { return served("/invite/get_invite_friend_circle") > asked; }));
        settle();
        advance(0.5);
        settle();
        if (c.shown) {
            ASSERT_NE(circle->searchResultCell, nullptr);
            // The first hit's cell is kept and later hits are compared with it by pointer. A
            // screen that made a new cell for each search would fail.
            if (!row) row = circle->searchResultCell;
            EXPECT_EQ(circle->searchResultCell, row) << "one row for every search";
            EXPECT_EQ(row->userId, c.shown);
            // The result row adds 158 - 58 = 100 to the search block, and the header grows by the
            // same 100.
            EXPECT_EQ(circle->searchBackView->height(), 158);
            EXPECT_EQ(circle->headerView->height(), bare + 100);
        } else {
            // "zed" comes after two hits, so this also shows that the result's space is given back
            // when nobody is found.
            EXPECT_EQ(circle->searchBackView->height(), 58);
            EXPECT_EQ(circle->headerView->height(), bare);
            const auto texts = driver->visibleTexts();
            EXPECT_NE(std::find(texts.begin(), texts.end(), "用户不存在"), texts.end());
        }
    }
}

}  // namespace
