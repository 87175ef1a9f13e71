// The black list of a group the app's user owns, against the IM server on
// loopback: the banned members' phones find out what the screen changed.
#include <algorithm>
#include <filesystem>

#include "chat/groups/em_remark_image_view.h"
#include "chat/groups/group_bans_view_controller.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/render/render.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

// Drives the black list screen of a group against a loopback IM server and checks both the tiles
// and what the server then allows. makeGroup() creates the group and its bans on the server and
// leaves the results in groupId and banned; open() pushes a screen and waits out its fetch; the
// static helpers read the tiles back. joins() asks the server from a member's own client, so a
// changed tile alone cannot pass for a lifted ban. Tests that need no real group open an unknown
// id with bans already filled in.
class GroupBansTest : public ChatPeopleTest {
protected:
    void TearDown() override {
        // The driver goes first, while what the base fixture set up is still there.
        driver_.reset();
        ChatPeopleTest::TearDown();
    }

    // A public group of the app's user with three members, two of them banned.
    void makeGroup() {
        signInApp();
        bob = person("Bob");
        carol = person("Carol");
        dave = person("Dave");
        ASSERT_TRUE(bob && carol && dave);
        // Helpers that use ASSERT_ macros must return void, so the group's id and bans are handed
        // over through members instead of a return value.
        auto app = im::ImClient::shared();
        std::optional<im::ImGroup> made;
        bool done = false;
        // With open joining no approval stands in the way, so a refusal in joins() can be put down
        // to the ban.
        im::ImGroupStyleSetting open{im::ImGroupStyle::PublicOpenJoin, 200};
        app->asyncCreateGroup("晨跑团", "每天六点", {bob->name, carol->name, dave->name}, "来跑步", open,
                              [&](std::optional<im::ImGroup> g, std::optional<im::ImError>) {
                                  made = g;
                                  done = true;
                              });
        ASSERT_TRUE(runUntil([&] { return done; }));
        ASSERT_TRUE(made);
        groupId = made->groupId;
        // The flag is shared by both requests; without the reset the second wait would end at once
        // on the first answer.
        done = false;
        app->asyncBlockOccupants(groupId, {carol->name, dave->name},
                                 [&](std::optional<im::ImGroup> g, std::optional<im::ImError> e) {
                                     // The text after << is evaluated only when the check fails,
                                     // which is when e holds an error, so the dereference is never
                                     // made on an empty optional.
                                     EXPECT_FALSE(e) << e->description;
                                     if (g) banned = g->bans;
                                     done = true;
                                 });
        ASSERT_TRUE(runUntil([&] { return done; }));
        // The order of the server's answer is not relied on; tests compare this sorted list with
        // sorted tile names.
        std::sort(banned.begin(), banned.end());
        ASSERT_EQ(banned, sorted({carol->name, dave->name}));
    }
    // The screen as the group detail opens it: made with the group, pushed.
    std::shared_ptr<GroupBansViewController> open(const im::ImGroup& group) {
        // The window and navigation stack are built on the first call and reused, so one test can
        // open several screens in turn. The plain root controller leaves something to go back to
        // when a screen is popped.
        if (!driver_) {
            driver_ = std::make_unique<ui::UiTestDriver>();
            ZVTools::setMainWindow(driver_->window().sharedAs<ui::Window>());
            nav = driver_->openInNavigation(std::make_shared<ui::ViewController>());
        }
        auto screen = GroupBansViewController::initWithGroup(group);
        nav->pushViewController(screen, false);
        driver_->settle();
        // Screens given their bans up front are not fetching, and the wait ends at once. For the
        // others the tiles are read only after the answer, and the second settle lets the screen
        // catch up with it.
        runUntil([&] { return !screen->isFetching(); });
        driver_->settle();
        return screen;
    }
    // A local value that need not exist on the server. Empty bans make the screen fetch the list;
    // any entry makes it show the list as given.
    static im::ImGroup groupWith(const std::string& id, std::vector<std::string> bans = {}) {
        im::ImGroup g;
        g.groupId = id;
        g.bans = std::move(bans);
        return g;
    }
    // Takes a copy, so the caller's list keeps its order.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // The tiles as the user reads them, in order, and which show their badge.
    static std::vector<ContactView*> tiles(GroupBansViewController& screen) {
        std::vector<ContactView*> out;
        // Subviews of other kinds are skipped. The pointers are borrowed from the scroll view:
        // take them anew after an unblock, which removes a tile.
        for (const auto& v : screen.scrollView()->subviews())
            if (auto* t = dynamic_cast<ContactView*>(v.get())) out.push_back(t);
        return out;
    }
    static std::vector<std::string> names(GroupBansViewController& screen) {
        std::vector<std::string> out;
        // Reads the label's text, whereas badged() and tileOf() go by the remark property.
        for (auto* t : tiles(screen)) out.push_back(ui::UiTestDriver::textOf(t->remarkLabel().get()));
        return out;
    }
    static std::vector<std::string> badged(GroupBansViewController& screen) {
        std::vector<std::string> out;
        for (auto* t : tiles(screen))
            if (ui::UiTestDriver::isVisible(t->deleteButton().get())) out.push_back(t->remark());
        return out;
    }
    static ContactView* tileOf(GroupBansViewController& screen, const std::string& name) {
        for (auto* t : tiles(screen))
            if (t->remark() == name) return t;
        return nullptr;
    }
    // The person's phone tries to join the public group.
    std::optional<im::ImErrorCode> joins(ChatPerson& p) {
        // Stays empty when the server lets the person in. A missing answer also leaves it empty,
        // but the wait below then fails the test by itself.
        std::optional<im::ImErrorCode> code;
        bool done = false;
        p.client->asyncJoinPublicGroup(groupId, [&](std::optional<im::ImGroup>, std::optional<im::ImError> e) {
            if (e) code = e->code;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; })) << "no answer to the join";
        return code;
    }
    void writePicture(const std::string& name) {
        const auto out = std::filesystem::path(platform::testing::testOutputDir()) / name;
        ASSERT_TRUE(platform::render::renderWindow(driver_->window(), 2)->writePng(out));
    }

    std::shared_ptr<ChatPerson> bob, carol, dave;
    std::string groupId;
    // Names of the banned members in sorted order, set by makeGroup().
    std::vector<std::string> banned;
    // Null until the first open(), so writePicture() needs a screen opened before it.
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(GroupBansTest, TheServersBlackListIsShownAndAnUnblockLetsTheMemberBackIn) {
    makeGroup();
    // The group as the group list holds it: no bans known, so they are fetched.
    auto screen = open(groupWith(groupId));
    EXPECT_EQ(screen->title(), MSLocalizedString("title.groupBlackList"));
    // The fetched order is left open here; only the set of names counts.
    EXPECT_EQ(sorted(names(*screen)), banned);
    EXPECT_TRUE(badged(*screen).empty());
    // Two tiles fit the first row, so the list is 60 high, with a margin of 10 on either side.
    EXPECT_EQ(screen->scrollView()->frame(),
              platform::Rect::make(10, screen->coveredTop() + 20, screen->view()->width() - 20, 60));

    // A long press shows the badges; Carol's lifts her ban.
    ASSERT_TRUE(driver_->longPress(screen->scrollView().get()));
    EXPECT_TRUE(screen->isEditing);
    EXPECT_EQ(sorted(badged(*screen)), banned);
    writePicture("chat_group_bans_editing.png");
    // Asked before the unblock, as the counterpart of the later join: the same request is refused
    // now and accepted then.
    EXPECT_EQ(joins(*carol), im::ImErrorCode::NotAllowed) << "banned, Carol cannot come back";
    auto* carolsTile = tileOf(*screen, carol->name);
    ASSERT_TRUE(carolsTile);
    // Recording starts before the tap, so a notification sent too early, before the screen is
    // left, would be counted.
    platform::NotificationRecorder changes({GroupBansViewController::kGroupBansChanged});
    ASSERT_TRUE(driver_->tap(carolsTile->deleteButton()));
    // Checked before waiting for the server: the tap itself marks the screen as changed.
    EXPECT_TRUE(screen->isUpdate);
    ASSERT_TRUE(runUntil([&] { return screen->unblocksInFlight() == 0; }));
    driver_->settle();
    EXPECT_EQ(names(*screen), std::vector<std::string>{dave->name});
    EXPECT_EQ(screen->group.bans, std::vector<std::string>{dave->name}) << "the group the server answered";
    EXPECT_EQ(joins(*carol), std::nullopt) << "the server let Carol in again";
    EXPECT_EQ(joins(*dave), im::ImErrorCode::NotAllowed) << "Dave stays banned";
    writePicture("chat_group_bans.png");

    // Leaving tells the group detail.
    EXPECT_EQ(changes.count(GroupBansViewController::kGroupBansChanged), 0u);
    ASSERT_TRUE(driver_->tapBarButton(screen->navigationItem().leftBarButtonItem().get()));
    driver_->settle();
    EXPECT_EQ(changes.count(GroupBansViewController::kGroupBansChanged), 1u);
    EXPECT_NE(nav->topViewController(), screen);
}

TEST_F(GroupBansTest, KnownBansAreShownAsTheyAreAndTheOwnTileNeverShowsABadge) {
    signInApp();
    // Bans the group already holds are not asked for again: a list the
    // server does not have shows as it is.
    auto screen = open(groupWith("no-such-group", {"10777", me, "10778"}));
    // The server has no such group, so a needless fetch could not have supplied these tiles.
    EXPECT_FALSE(screen->isFetching());
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"10777", me, "10778"}));
    // Tiles are 60 wide and start at the left edge, so the third, at index 2, begins at 2 * 60 =
    // 120.
    EXPECT_EQ(tiles(*screen)[2]->frame(), platform::Rect::make(120, 0, 60, 60));

    ASSERT_TRUE(driver_->longPress(screen->scrollView().get()));
    EXPECT_EQ(badged(*screen), (std::vector<std::string>{"10777", "10778"}));
    // A second long press changes nothing; a tap anywhere ends editing.
    ASSERT_TRUE(driver_->longPress(screen->scrollView().get()));
    EXPECT_EQ(badged(*screen), (std::vector<std::string>{"10777", "10778"}));
    ASSERT_TRUE(driver_->tap(screen->view().get()));
    EXPECT_FALSE(screen->isEditing);
    EXPECT_TRUE(badged(*screen).empty());
    // With editing already over, another tap must not bring the badges back.
    ASSERT_TRUE(driver_->tap(screen->view().get()));
    EXPECT_TRUE(badged(*screen).empty());
}

TEST_F(GroupBansTest, RowsOfFiveWithRoomForOneMoreAndAFailedFetchShowsNothing) {
    signInApp();
    const double w = ui::Screen::bounds().size.width - 20;
    // The height is 60 * (n / 5 + 1) in whole numbers. Four tiles give 0 + 1 rows, 60 high; five
    // fill a row and still get a second, 120; ten give three rows, 180.
    const std::pair<int, double> cases[] = {{1, 60}, {4, 60}, {5, 120}, {9, 120}, {10, 180}};
    for (const auto& [n, height] : cases) {
        std::vector<std::string> bans;
        for (int i = 0; i < n; ++i) bans.push_back("1090" + std::to_string(i));
        auto screen = open(groupWith("no-such-group", bans));
        EXPECT_EQ(screen->scrollView()->frame(), platform::Rect::make(10, screen->coveredTop() + 20, w, height)) << n;
        EXPECT_EQ(screen->scrollView()->contentSize().height, height) << n;
        // The tag carries the number of rows, for instance 120 / 60 = 2 for five tiles.
        EXPECT_EQ(screen->scrollView()->tag, static_cast<int>(height / 60)) << n;
        EXPECT_EQ(tiles(*screen).size(), static_cast<std::size_t>(n));
        // Each screen is popped before the next is pushed, so the cases do not pile up on the
        // stack.
        nav->popToRootViewController(false);
    }
    // A group without bans: one empty row.
    std::optional<im::ImGroup> made;
    bool done = false;
    im::ImClient::shared()->asyncCreateGroup("夜跑", "", {}, "", {},
                                             [&](std::optional<im::ImGroup> g, std::optional<im::ImError>) {
                                                 made = g;
                                                 done = true;
                                             });
    ASSERT_TRUE(runUntil([&] { return done; }) && made);
    // This group exists, so its fetch succeeds with an empty list, unlike the refused one below.
    auto empty = open(groupWith(made->groupId));
    EXPECT_EQ(empty->scrollView()->frame(), platform::Rect::make(10, empty->coveredTop() + 20, w, 60));
    EXPECT_TRUE(tiles(*empty).empty());
    // A fetch the server refuses leaves the list as it started.
    auto failed = open(groupWith("no-such-group"));
    // The offset is 10 here and 20 after a successful fetch. That difference tells a refused fetch
    // from an empty answer, as both show no tiles in a row 60 high.
    EXPECT_EQ(failed->scrollView()->frame(), platform::Rect::make(10, failed->coveredTop() + 10, w, 60));
    EXPECT_TRUE(tiles(*failed).empty());
}

TEST_F(GroupBansTest, LeavingAfterAFailedUnblockStillTellsAndLeavingUntouchedTellsNothing) {
    signInApp();
    platform::NotificationRecorder changes({GroupBansViewController::kGroupBansChanged});
    auto untouched = open(groupWith("no-such-group", {"10777"}));
    untouched->back();
    driver_->settle();
    // The recorder runs on through the second half, so the final count of 1 belongs to the second
    // screen alone.
    EXPECT_EQ(changes.count(GroupBansViewController::kGroupBansChanged), 0u);

    auto screen = open(groupWith("no-such-group", {"10777", "10778"}));
    ASSERT_TRUE(driver_->longPress(screen->scrollView().get()));
    // The unblock is bound to fail, since the server does not know the group; the tap still marks
    // the screen as changed, and leaving it therefore notifies.
    ASSERT_TRUE(driver_->tap(tileOf(*screen, "10778")->deleteButton()));
    ASSERT_TRUE(runUntil([&] { return screen->unblocksInFlight() == 0; }));
    driver_->settle();
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"10777", "10778"})) << "the tiles stay as they were";
    screen->back();
    driver_->settle();
    EXPECT_EQ(changes.count(GroupBansViewController::kGroupBansChanged), 1u);
}

TEST_F(GroupBansTest, TheBlackListIsRegisteredByItsName) {
    // The lookup goes by the name string, and the cast proves that it yields this very screen
    // type.
    auto screen = ui::ScreenFactory::create(GroupBansViewController::kClassName);
    EXPECT_TRUE(std::dynamic_pointer_cast<GroupBansViewController>(screen));
}

}  // namespace
