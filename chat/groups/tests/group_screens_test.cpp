// The group detail, its message settings and the subject change, between
// the app (signed in to IM through its wiring) and friends whose phones are
// IM clients of their own on the loopback IM server; profiles come from the
// stand-in app server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "chat/chatview/chat_view_controller.h"
#include "chat/groups/chat_group_detail_view_controller.h"
#include "chat/groups/contact_selection_view_controller.h"
#include "chat/groups/em_remark_image_view.h"
#include "chat/groups/group_setting_view_controller.h"
#include "chat/groups/group_subject_changing_view_controller.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/tools/zv_tools.h"
#include "platform/render/render.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/hud.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Rect;

namespace {

// The tests share one pattern. Friends and groups are made on the server first, then the app's
// screen is opened through a UiTestDriver, and the outcome is read both from the screen and
// through a friend's phone. The helpers that return a value report trouble with EXPECT and hand
// back null or an empty group, so a test must assert on a pointer before using it.
class GroupScreensTest : public ChatPeopleTest {
protected:
    // The tests hand ZVTools the window of a driver that is local to the test. It is taken back
    // before the base class tears down, so the next test does not start with a finished test's
    // window.
    void TearDown() override {
        ZVTools::setMainWindow(nullptr);
        ChatPeopleTest::TearDown();
    }
    // Makes the person, befriends them in the app and, if asked, waits until their profile is in
    // the app's cache. The result of that wait is not checked, so a profile that did not come
    // shows later as an id in the grid instead of the nick. Returns null when the person could not
    // be made.
    std::shared_ptr<ChatPerson> friendNamed(const std::string& nick, bool profileCached = true) {
        auto p = person(nick);
        if (!p) return nullptr;
        befriend(*p);
        if (profileCached) {
            ZVUserInstance::huanxinMgr()->getGroupUserInfo({p->name});
            runUntil([&] { return ZVCacheManager::shareCacheManager()->getUserInfo(Json(p->name)) != nullptr; });
        }
        return p;
    }
    // A group the app's user owns, with these members. The screen never asks
    // for the owner's profile: the app has its own, as it has its friends'.
    im::ImGroup appOwnsGroup(const std::string& subject, const std::vector<std::shared_ptr<ChatPerson>>& members) {
        // An avatar whose profile the cache lacks shows the bare id, so without this request the
        // owner would not read as "Ann" in the grid.
        ZVUserInstance::huanxinMgr()->getGroupUserInfo({me});
        runUntil([&] { return ZVCacheManager::shareCacheManager()->getUserInfo(Json(me)) != nullptr; });
        std::vector<std::string> names;
        for (const auto& m : members) names.push_back(m->name);
        std::optional<im::ImGroup> made;
        // The error is dropped on purpose of the wait below: a refused creation leaves `made`
        // empty and surfaces as "the group was not made".
        im::ImClient::shared()->asyncCreateGroup(
            subject, subject + "的描述", names, "", {im::ImGroupStyle::PrivateOnlyOwnerInvite, 50},
            [&](std::optional<im::ImGroup> g, std::optional<im::ImError>) { made = g; });
        EXPECT_TRUE(runUntil([&] { return made.has_value(); })) << "the group was not made";
        // This counts groups of whatever id, so it passes at once for a friend who already is in
        // an earlier group. The occupant count below is what proves the joins to this one.
        for (const auto& m : members) EXPECT_TRUE(runUntil([&] { return m->client->groupList().size() >= 1; }));
        // Without members there is no phone to fetch through, and front() on an empty vector is
        // undefined, so the group goes back as it was created. Otherwise the wait below adds one
        // for the owner, who is not in `names`: with Bob and Li invited it waits for 3 occupants.
        if (!made || members.empty()) return made.value_or(im::ImGroup{});
        // Everyone's join has reached the room.
        EXPECT_TRUE(
            runUntil([&] { return fetched(*members.front(), made->groupId).occupants.size() == names.size() + 1; }));
        return *made;
    }
    // A group another user owns, with the app's user among its members.
    im::ImGroup personOwnsGroup(ChatPerson& owner, const std::string& subject,
                                const std::vector<std::shared_ptr<ChatPerson>>& others) {
        // The app's user is invited like the others, and the owner stays off the list. With Li and
        // Zhang as `others` there are 3 names, so the final wait expects 4 occupants.
        std::vector<std::string> names{me};
        for (const auto& m : others) names.push_back(m->name);
        std::optional<im::ImGroup> made;
        owner.client->asyncCreateGroup(subject, "", names, "", {im::ImGroupStyle::PrivateOnlyOwnerInvite, 50},
                                       [&](std::optional<im::ImGroup> g, std::optional<im::ImError>) { made = g; });
        EXPECT_TRUE(runUntil([&] { return made.has_value(); })) << "the group was not made";
        EXPECT_TRUE(runUntil([&] { return im::ImClient::shared()->groupList().size() >= 1; }));
        for (const auto& m : others) EXPECT_TRUE(runUntil([&] { return m->client->groupList().size() >= 1; }));
        if (!made) return im::ImGroup{};
        // Everyone's join has reached the room.
        EXPECT_TRUE(runUntil([&] { return fetched(owner, made->groupId).occupants.size() == names.size() + 1; }))
            << ::testing::PrintToString(fetched(owner, made->groupId).occupants) << ::testing::PrintToString(names);
        return *made;
    }
    // The group as a phone fetches it from the IM server.
    static im::ImGroup fetched(ChatPerson& who, const std::string& groupId) {
        // `seen` and `done` are kept apart so that a refused fetch ends the wait at once instead
        // of using up the ten seconds. A fetch that brings no group yields a default ImGroup, and
        // its empty groupId is how the leaving test recognises a group that is gone.
        std::optional<im::ImGroup> seen;
        bool done = false;
        who.client->asyncFetchGroupInfo(groupId, [&](std::optional<im::ImGroup> g, std::optional<im::ImError>) {
            seen = g;
            done = true;
        });
        platform::RunLoop::main().runUntil([&] { return done; }, 10);
        return seen.value_or(im::ImGroup{});
    }
    // The group chat opened as the conversation list opens it, then its group
    // button: the detail is on top once its first fetch ended.
    std::shared_ptr<ChatGroupDetailViewController> openFromChat(ui::UiTestDriver& driver, const im::ImGroup& group) {
        // The window is registered before a screen opens. The navigation starts with a plain root
        // controller, so the stack becomes root, chat, detail. Tests rely on these counts: 3 while
        // the detail is open, and 1 once the group's chat has closed and taken the detail with it.
        ZVTools::setMainWindow(driver.window().sharedAs<ui::Window>());
        auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
        auto chat = ui::ScreenFactory::create("ChatViewController", {{"chatter", std::any(group.groupId)},
                                                                     {"isGroup", std::any(true)},
                                                                     {"viewTitle", std::any(group.groupSubject)}});
        EXPECT_TRUE(chat);
        if (!chat) return nullptr;
        nav->pushViewController(chat, false);
        driver.settle();
        EXPECT_TRUE(driver.tapButton(MSLocalizedString("group.detail")));
        driver.settle();
        auto detail = std::dynamic_pointer_cast<ChatGroupDetailViewController>(nav->topViewController());
        EXPECT_TRUE(detail) << "the group button did not open the detail";
        if (!detail) return nullptr;
        // The member list is filled by the screen's fetch, so a non-empty dataSource marks its
        // arrival. A timeout records a failure but still returns the detail. The nicks may come
        // later, since profiles are asked for separately.
        EXPECT_TRUE(settle(driver, [&] { return !detail->dataSource.empty(); })) << "the group did not come";
        return detail;
    }
    // Waits for a condition that depends on both the network and the screen. Each round advances
    // time by 0.05 and lets the driver settle before asking `done`, so timers and animations move
    // along with the server's answers. The last settle brings the screen up to date after the
    // final round. Returns false on timeout, which some callers ignore deliberately.
    bool settle(ui::UiTestDriver& driver, const std::function<bool()>& done, double seconds = 15) {
        const bool ok = runUntil(
            [&] {
                advance(0.05);
                driver.settle();
                return done();
            },
            seconds);
        driver.settle();
        return ok;
    }
    // The grid as the user reads it: each avatar's name, in order.
    static std::vector<std::string> grid(const ChatGroupDetailViewController& detail) {
        std::vector<std::string> out;
        for (auto* avatar : detail.avatars()) out.push_back(avatar->remark());
        return out;
    }
    // The names after the owner's, in any order.
    static std::vector<std::string> sortedAfterFirst(std::vector<std::string> names) {
        // The owner keeps the first place and the rest are sorted, because the order in which
        // members come is not part of the contract. Strings compare by their UTF-8 bytes, which
        // fixes the expected lists: "Ann", "Bob", then 张 (E5), 李 (E6) and 蔡 (E8).
        if (!names.empty()) std::sort(names.begin() + 1, names.end());
        return names;
    }
    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
    // Matches on the shown text, which is the nick once the profile is cached and the id until
    // then. Looking for a nick therefore gives null while its profile is still on the way, and
    // tests use that as a wait condition.
    static ContactView* avatarNamed(const ChatGroupDetailViewController& detail, const std::string& name) {
        for (auto* avatar : detail.avatars())
            if (avatar->remark() == name) return avatar;
        return nullptr;
    }
    // Both the text and isShowing count, so a hint that is still in the view tree but no longer
    // showing is not taken for a new one.
    static bool hinted(ui::UiTestDriver& driver, const std::string& text) {
        for (auto* hud : driver.findAll<platform::widgets::ProgressHUD>())
            if (hud->labelText() == text && hud->isShowing()) return true;
        return false;
    }
    // ASSERT_TRUE needs a function returning void, and it leaves just this helper: a picture that
    // cannot be written marks the test as failed, but the test runs on.
    void writePicture(ui::UiTestDriver& driver, const std::string& name) {
        const auto out = std::filesystem::path(platform::testing::testOutputDir()) / name;
        ASSERT_TRUE(platform::render::renderWindow(driver.window(), 2)->writePng(out));
    }
    // The users whose profiles the recorded answers brought.
    static std::vector<std::string> answeredIds(const platform::NotificationRecorder& answers) {
        // Answers without a result object, or with an unsuccessful one, are skipped. One answer
        // can bring several users, so they are flattened into one list. The numeric userID is
        // turned into a string to be compared with the IM names.
        std::vector<std::string> out;
        for (const auto& posted : answers.named("NTF_HTTP_GET_USER_INFO"))
            if (auto result = posted.objectAs<MSBaseResult>(); result && result->success)
                for (const auto& user : ZVDataSolver::parseGetUserInfoData(result->data))
                    out.push_back(platform::stringValue(user->userID));
        return out;
    }
};

TEST_F(GroupScreensTest, TheGroupButtonOpensTheMembersUnderTheirNicksAndTheUnknownOnesAreAskedFor) {
    signInApp();
    auto bob = friendNamed("Bob");
    auto li = friendNamed("李雷");
    auto zhang = person("张伟");  // not cached yet
    ASSERT_TRUE(bob && li && zhang);
    const auto group = personOwnsGroup(*bob, "周末骑行", {li, zhang});
    // The count and the recorder are both taken before the screen opens. Otherwise the requests
    // made by friendNamed would be counted too, or an early answer would be missed by the
    // recorder.
    const int asked = requests("/sport/get_user_info");
    platform::NotificationRecorder answers({"NTF_HTTP_GET_USER_INFO"});

    ui::UiTestDriver driver;
    auto detail = openFromChat(driver, group);
    ASSERT_TRUE(detail);
    EXPECT_EQ(ui::UiTestDriver::textOf(detail->labelTitle.get()), "周末骑行");
    // In these tests occupantType is 1 when the app's user is a plain member and 0 when they own
    // the group.
    EXPECT_EQ(detail->occupantType, 1);
    EXPECT_EQ(detail->dataSource.front(), bob->name) << "the owner first";
    // The profiles the cache lacked were asked for (the owner's is known),
    // and the names follow once they came.
    ASSERT_TRUE(settle(driver, [&] { return avatarNamed(*detail, "张伟") != nullptr; }))
        << ::testing::PrintToString(grid(*detail));
    // The count shows that the server was asked at all; the recorded answers show for whom. Zhang
    // was made with person() and so was not cached, while friendNamed had already brought Bob's
    // profile.
    EXPECT_GT(requests("/sport/get_user_info"), asked);
    const auto came = answeredIds(answers);
    EXPECT_NE(std::find(came.begin(), came.end(), zhang->name), came.end());
    EXPECT_EQ(std::find(came.begin(), came.end(), bob->name), came.end()) << "the owner is not asked for";
    EXPECT_EQ(sortedAfterFirst(grid(*detail)), (std::vector<std::string>{"Bob", "Ann", "张伟", "李雷"}));
    // Opening the detail also stores the fetched group in the shared cache under its group id.
    auto cached = ZVCacheManager::shareCacheManager()->getEMGroupInfo(group.groupId);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->groupSubject.value_or(""), "周末骑行");

    // Row 0 leads to the settings, row 1 holds two rows of avatars.
    auto& table = *detail->tableView();
    EXPECT_EQ(table.cellForRow(ui::IndexPath{0, 0})->textLabel()->text(), MSLocalizedString("title.groupSetting"));
    // The four occupants, Bob, Ann, Li and Zhang, fit into a single grid row of 60, and the table
    // row adds 40 around it, which makes 100.
    EXPECT_EQ(detail->heightForRow(table, ui::IndexPath{0, 1}), 60 + 40);
    writePicture(driver, "chat_groups_detail.png");

    // One's own avatar opens nothing; another's opens that user's home page.
    auto* nav = driver.topNavigation();
    ASSERT_TRUE(driver.tap(avatarNamed(*detail, "Ann")->imageView()));
    EXPECT_EQ(nav->topViewController(), detail);
    ASSERT_TRUE(driver.tap(avatarNamed(*detail, "李雷")->imageView()));
    driver.settle();
    auto page = nav->topViewController();
    EXPECT_EQ(page->className(), "ZVUserInfoViewController");
    // any_cast wants the exact type, so the page must have been handed the id as a 64-bit integer.
    // Another type would throw and fail the test.
    EXPECT_EQ(std::any_cast<std::int64_t>(page->value("userId")), li->userId);
}

TEST_F(GroupScreensTest, TheGridHasFiveAvatarsARowSpreadOverTheTablesWidth) {
    signInApp();
    // The expected row count is members / 5 + 1 in whole numbers: 4 gives 1, 5 gives 2, 9 gives 2
    // and 10 gives 3. A full row is thus followed by an empty one, and an empty group still has
    // one row.
    struct Case {
        std::size_t members;
        double width;
        int rows;
        // Avatar i stands at 60 * i + (i + 1) * gap, where the gap is (width - 320) / 6. At width
        // 320 the gap is 0 and the avatars touch; at 375 it is 55 / 6, about 9.17, so the second
        // avatar stands at about 78.33. An empty list checks no positions.
        std::vector<double> firstRowX;
    } cases[] = {
        {0, 320, 1, {}},
        {4, 320, 1, {0, 60, 120, 180}},
        {5, 320, 2, {0, 60, 120, 180, 240}},
        {9, 375, 2, {55 / 6.0, 60 + 2 * 55 / 6.0, 120 + 3 * 55 / 6.0, 180 + 4 * 55 / 6.0, 240 + 5 * 55 / 6.0}},
        {10, 320, 3, {0, 60, 120, 180, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        auto window = std::make_shared<ui::Window>(Rect::make(0, 0, c.width, 667));
        ui::UiTestDriver driver(window);
        im::ImGroup group;
        // The server has no group of this id, so the screen's own fetch cannot supply members and
        // the grid depends on what is set by hand below.
        group.groupId = "gnosuchgroup";
        for (std::size_t i = 0; i < c.members; ++i) group.occupants.push_back(std::to_string(900000 + i));
        auto detail = ChatGroupDetailViewController::initWithGroup(group);
        driver.openInNavigation(detail);
        // The fetch started by opening the screen has to end before the group is replaced, or its
        // end could still change the screen during the checks. The result is not checked; the wait
        // is there for order alone.
        settle(
            driver, [&] { return !detail->pAactivityIndicator->isAnimating(); }, 2);
        detail->chatGroup = group;  // as a fetch brings it
        detail->reloadDataSource();
        driver.settle();
        const auto& gridView = *detail->scrollView();
        // The scroll view's tag carries the number of grid rows, from which its height follows: 2
        // rows give 120, and the table row around it 160.
        EXPECT_EQ(gridView.tag, c.rows);
        EXPECT_EQ(gridView.height(), c.rows * 60);
        EXPECT_EQ(detail->heightForRow(*detail->tableView(), ui::IndexPath{0, 1}), c.rows * 60 + 40);
        const auto avatars = detail->avatars();
        ASSERT_EQ(avatars.size(), c.members);
        for (std::size_t i = 0; i < c.firstRowX.size(); ++i) EXPECT_NEAR(avatars[i]->frame().x(), c.firstRowX[i], 1e-9);
        // Index 5 is the sixth avatar and the first of the second row, one avatar height down.
        // With exactly five members that row is empty, hence the check for more than 5.
        if (c.members > 5) { EXPECT_EQ(avatars[5]->frame().y(), 60); }
        // Unknown to the cache: the ids themselves.
        if (c.members) { EXPECT_EQ(avatars[0]->remark(), "900000"); }
    }
}

TEST_F(GroupScreensTest, AFailedFetchLeavesTheGridAndAnotherScreensProfileAnswerChangesNothing) {
    signInApp();
    auto bob = friendNamed("Bob");
    ASSERT_TRUE(bob);
    const auto group = appOwnsGroup("夜跑", {bob});
    ui::UiTestDriver driver;
    auto detail = openFromChat(driver, group);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->occupantType, 0);
    // The grid is remembered as text so that it can be compared after the failed fetch. Two
    // entries are asserted first, since comparing two empty grids would prove nothing.
    const auto shown = grid(*detail);
    ASSERT_EQ(shown.size(), 2u);
    // Signed off: the next appearance's fetch fails, the overlay closes, the grid stays.
    im::ImClient::shared()->logoff(false);
    // Called by hand in place of a real return to the screen. The overlay must already be running
    // when the call returns; otherwise the wait for its end would pass without a fetch having been
    // tried.
    detail->viewWillAppear(false);
    EXPECT_TRUE(detail->pAactivityIndicator->isAnimating());
    ASSERT_TRUE(settle(
        driver, [&] { return !detail->pAactivityIndicator->isAnimating(); }, 5));
    EXPECT_EQ(grid(*detail), shown);
    // Another screen's profile answer closes the overlay and takes nothing
    // this screen awaits.
    detail->isLoadUserInfo = true;
    detail->startLoadingAnimation();
    const int before = requests("/sport/get_user_info");
    // This request goes through sportMgr and not through the detail. The IM sign-off does not stop
    // it, because profiles come from the app server. The request count below confirms that it was
    // sent, so the flag did not stay true merely because nothing happened.
    ZVUserInstance::sportMgr()->getUserInfoOfMid(2, ZVDataSolver::getUserInfo(Json::array({bob->name})));
    ASSERT_TRUE(settle(
        driver, [&] { return !detail->pAactivityIndicator->isAnimating(); }, 5));
    EXPECT_GT(requests("/sport/get_user_info"), before);
    EXPECT_TRUE(detail->isLoadUserInfo);
}

TEST_F(GroupScreensTest, TheOwnerAddsRemovesAndBansMembersThroughTheScreensOperations) {
    signInApp();
    auto bob = friendNamed("Bob");
    auto li = friendNamed("李雷");
    auto zhang = friendNamed("张伟");
    auto cai = friendNamed("蔡琴");
    ASSERT_TRUE(bob && li && zhang && cai);
    const auto group = appOwnsGroup("周末骑行", {bob, li, zhang});
    ui::UiTestDriver driver;
    auto detail = openFromChat(driver, group);
    ASSERT_TRUE(detail);
    ASSERT_EQ(sortedAfterFirst(grid(*detail)), (std::vector<std::string>{"Ann", "Bob", "张伟", "李雷"}));

    // Adding: the chooser shows the members locked; Cai is chosen and joins.
    detail->addContact();
    driver.settle();
    auto chooser =
        std::dynamic_pointer_cast<ContactSelectionViewController>(driver.topNavigation()->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->selectedContacts.size(), 3u) << "Bob, Li and Zhang show chosen";
    ASSERT_TRUE(driver.pickRow(chooser->tableView().get(), *chooser->indexPathOf(cai->name)));
    ASSERT_TRUE(driver.tap(chooser->doneButton()));
    // The grid goes from 4 to 5 avatars when the server has accepted Cai, after which the chooser
    // is gone and the detail is on top again.
    ASSERT_TRUE(settle(driver, [&] { return grid(*detail).size() == 5; }));
    EXPECT_EQ(sortedAfterFirst(grid(*detail)), (std::vector<std::string>{"Ann", "Bob", "张伟", "李雷", "蔡琴"}));
    EXPECT_EQ(driver.topNavigation()->topViewController(), detail);
    // Asking through Bob's phone checks what the server holds, not what the app believes.
    auto seen = fetched(*bob, group.groupId);
    EXPECT_NE(std::find(seen.members.begin(), seen.members.end(), cai->name), seen.members.end());

    // Edit mode: every badge but one's own; two badges tapped at once take
    // off exactly those two members.
    detail->setScrollViewEditing(true);
    driver.settle();
    EXPECT_FALSE(ui::UiTestDriver::isVisible(avatarNamed(*detail, "Ann")->deleteButton().get()));
    EXPECT_TRUE(ui::UiTestDriver::isVisible(avatarNamed(*detail, "李雷")->deleteButton().get()));
    ASSERT_TRUE(driver.tap(avatarNamed(*detail, "李雷")->deleteButton()));
    // The second badge is tapped without waiting for the first removal, so both requests are under
    // way together and each has to remember its own member. Five avatars less two leaves 3.
    ASSERT_TRUE(driver.tap(avatarNamed(*detail, "张伟")->deleteButton()));
    ASSERT_TRUE(settle(driver, [&] { return grid(*detail).size() == 3; }));
    EXPECT_EQ(sortedAfterFirst(grid(*detail)), (std::vector<std::string>{"Ann", "Bob", "蔡琴"}));
    seen = fetched(*bob, group.groupId);
    // `members` leaves out the owner, so Ann is missing from the expected list, although she is
    // counted among the occupants.
    EXPECT_EQ(sorted(seen.members), sorted({bob->name, cai->name}));

    // A long press on one's own avatar offers nothing; on Bob's the sheet bans him.
    auto centre = [](ContactView* v) { return v->frame().center(); };
    // The handler is called directly with a point in place of a real long press. An avatar's frame
    // is relative to its superview, so the centre of the frame is a point in the grid.
    detail->deleteContactBeganAt(centre(avatarNamed(*detail, "Ann")));
    EXPECT_FALSE(driver.topSheet());
    detail->deleteContactBeganAt(centre(avatarNamed(*detail, "Bob")));
    ASSERT_TRUE(driver.topSheet());
    writePicture(driver, "chat_groups_detail_sheet.png");
    ASSERT_TRUE(driver.answerSheet(MSLocalizedString("friend.block")));
    ASSERT_TRUE(settle(driver, [&] { return grid(*detail).size() == 2; }));
    // The long press remembers the avatar it hit. Once the sheet has been answered that choice
    // must be cleared, so that it does not carry over to a later action.
    EXPECT_FALSE(detail->selectedContact);
    // Bob is out of the group now, so Cai's phone does the asking. A ban both removes the user
    // from `members` and enters them in `bans`.
    seen = fetched(*cai, group.groupId);
    EXPECT_EQ(seen.bans, std::vector<std::string>{bob->name});
    EXPECT_EQ(seen.members, std::vector<std::string>{cai->name});

    // Signed off: the server cannot agree, Cai stays.
    im::ImClient::shared()->logoff(false);
    detail->removeMember(cai->name);
    // The condition is false throughout, so this simply runs the loop for half a second. There is
    // no event to wait for when nothing should happen; the pause gives a wrong removal the time to
    // show.
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(grid(*detail), (std::vector<std::string>{"Ann", "蔡琴"}));
}

// ---------------------------------------------------------------- settings

TEST_F(GroupScreensTest, TheOwnersPushSwitchTakesEffectAtOnceAndARefusalPutsItBack) {
    signInApp();
    auto bob = friendNamed("Bob");
    ASSERT_TRUE(bob);
    const auto group = appOwnsGroup("夜跑", {bob});
    ui::UiTestDriver driver;
    auto detail = openFromChat(driver, group);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(driver.pickRow(detail->tableView().get(), ui::IndexPath{0, 0}));
    driver.settle();
    auto settings = std::dynamic_pointer_cast<GroupSettingViewController>(driver.topNavigation()->topViewController());
    ASSERT_TRUE(settings);
    // An owner gets one row, the push switch, and no Save button, because the switch acts by
    // itself. A member has two rows and has to save, as the next test shows.
    EXPECT_TRUE(settings->isOwner);
    EXPECT_FALSE(ui::UiTestDriver::isVisible(settings->btnSave.get()));
    auto& table = *settings->tableView();
    EXPECT_EQ(table.numberOfRows(0), 1);
    EXPECT_EQ(table.cellForRow(ui::IndexPath{0, 0})->textLabel()->text(),
              MSLocalizedString("group.setting.receiveAndPrompt"));
    EXPECT_TRUE(settings->pushSwitch()->isOn());

    ASSERT_TRUE(driver.tap(settings->pushSwitch()));
    const auto ignored = [] {
        const auto ids = im::ImClient::shared()->pushOptions().ignoredGroupIds;
        return ids;
    };
    // The model's flag changes once the new setting has been accepted, so waiting for it also
    // orders the checks after it. Push being off is kept as the group's id in the client's list of
    // ignored groups.
    ASSERT_TRUE(settle(driver, [&] { return !settings->group.isPushNotificationEnabled; }));
    EXPECT_EQ(ignored(), std::vector<std::string>{group.groupId});
    EXPECT_EQ(table.cellForRow(ui::IndexPath{0, 0})->textLabel()->text(),
              MSLocalizedString("group.setting.receiveAndUnprompt"));
    writePicture(driver, "chat_groups_settings_owner.png");

    // Signed off, the switch cannot take: the user is told and it goes back.
    im::ImClient::shared()->logoff(false);
    ASSERT_TRUE(driver.tap(settings->pushSwitch()));
    ASSERT_TRUE(settle(driver, [&] { return hinted(driver, MSLocalizedString("group.setting.fail")); }));
    // The first tap had switched push off and this second one tried to switch it on. After the
    // refusal both the switch and the model must be back at off, the last state that took effect.
    EXPECT_FALSE(settings->pushSwitch()->isOn());
    EXPECT_FALSE(settings->group.isPushNotificationEnabled);
}

TEST_F(GroupScreensTest, AMemberBlocksTheGroupOnSaveAndTheServerKeepsIt) {
    signInApp();
    auto bob = friendNamed("Bob");
    ASSERT_TRUE(bob);
    const auto group = personOwnsGroup(*bob, "周末骑行", {});
    ui::UiTestDriver driver;
    auto detail = openFromChat(driver, group);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(driver.pickRow(detail->tableView().get(), ui::IndexPath{0, 0}));
    driver.settle();
    auto settings = std::dynamic_pointer_cast<GroupSettingViewController>(driver.topNavigation()->topViewController());
    ASSERT_TRUE(settings);
    auto& table = *settings->tableView();
    EXPECT_FALSE(settings->isOwner);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(settings->btnSave.get()));
    ASSERT_EQ(table.numberOfRows(0), 2);
    EXPECT_EQ(table.cellForRow(ui::IndexPath{0, 0})->textLabel()->text(),
              MSLocalizedString("group.setting.blockMessage"));
    writePicture(driver, "chat_groups_settings_member.png");

    // Nothing changed: told at once, nothing sent.
    ASSERT_TRUE(driver.tap(settings->btnSave));
    EXPECT_TRUE(hinted(driver, MSLocalizedString("group.setting.success")));
    EXPECT_FALSE(settings->isSaving());
    // The same success text is expected again after the real save. Time is moved on so that the
    // old hint has gone by then and cannot stand in for the new one.
    advance(3);

    // Blocking hides the push row; save blocks the group on the IM server.
    ASSERT_TRUE(driver.tap(settings->blockSwitch()));
    driver.settle();
    EXPECT_EQ(table.numberOfRows(0), 1);
    ASSERT_TRUE(driver.tap(settings->btnSave));
    // Checked right after the tap, so that the wait for saving to end cannot pass before saving
    // has begun.
    EXPECT_TRUE(settings->isSaving());
    ASSERT_TRUE(settle(driver, [&] { return !settings->isSaving(); }));
    EXPECT_TRUE(hinted(driver, MSLocalizedString("group.setting.success")));
    EXPECT_TRUE(settings->group.isBlocked);
    auto client = im::ImClient::shared();
    std::optional<im::ImGroup> seen;
    // The block belongs to the app's user, so the group is fetched with the app's own client. The
    // `fetched` helper takes a ChatPerson and cannot be used for this.
    client->asyncFetchGroupInfo(group.groupId, [&](std::optional<im::ImGroup> g, auto) { seen = g; });
    ASSERT_TRUE(runUntil([&] { return seen.has_value(); }));
    EXPECT_TRUE(seen->isBlocked);
    auto conversation = client->conversationForChatter(group.groupId, im::ImConversationType::GroupChat, true);
    // The messages are counted before Bob sends his. After a second of running the loop the count
    // must be the same; a fixed pause is needed because a message that stays away gives no signal.
    const auto had = conversation->loadNumbersOfMessages(100, 0).size();
    bob->client->asyncSendMessage(bob->client->makeMessage(group.groupId, {im::ImMessageBody::makeText("集合")}, true));
    runUntil([] { return false; }, 1);
    EXPECT_EQ(conversation->loadNumbersOfMessages(100, 0).size(), had) << "a blocked group's message arrived";
    // Lets the success hint of the save run out, so that the later check that no success is shown
    // does not see it.
    advance(3);

    // The owner ends the group: its chat closes, and the detail and the
    // settings over it with it.
    bool ended = false;
    // When the owner leaves, the server ends the group for its members too. A stack of 1 then
    // means that chat, detail and settings have gone and the root is left.
    bob->client->asyncLeaveGroup(group.groupId, [&](auto, auto, auto) { ended = true; });
    ASSERT_TRUE(runUntil([&] { return ended; }));
    ASSERT_TRUE(settle(driver, [&] { return driver.topNavigation()->viewControllers().size() == 1; }))
        << "the ended group's chat stayed open";
    // Settings still held for the ended group: unblocking is refused and told.
    const auto held = settings->group;
    // `held` is a copy with isBlocked still true, so the new screen starts with the block switch
    // on and the tap asks for unblocking. After the refusal the model must still say blocked.
    settings = GroupSettingViewController::initWithGroup(held);
    driver.topNavigation()->pushViewController(settings, false);
    driver.settle();
    ASSERT_TRUE(driver.tap(settings->blockSwitch()));
    ASSERT_TRUE(driver.tap(settings->btnSave));
    ASSERT_TRUE(settle(driver, [&] { return !settings->isSaving(); }));
    EXPECT_TRUE(hinted(driver, MSLocalizedString("group.setting.fail")));
    EXPECT_FALSE(hinted(driver, MSLocalizedString("group.setting.success")));
    EXPECT_TRUE(settings->group.isBlocked);
}

// ---------------------------------------------------------------- subject

TEST_F(GroupScreensTest, TheOwnerRenamesTheGroupForEveryoneAndAnEmptyOrRefusedNameIsTold) {
    signInApp();
    auto bob = friendNamed("Bob");
    auto li = friendNamed("李雷");
    ASSERT_TRUE(bob && li);
    const auto group = appOwnsGroup("夜跑", {bob, li});
    ui::UiTestDriver driver;
    ZVTools::setMainWindow(driver.window().sharedAs<ui::Window>());
    auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
    // Opens the subject screen for `held`, replaces the text and taps Save, then returns without
    // waiting. That lets the caller look at the moment right after the tap, or wait for success or
    // refusal as the case needs.
    auto rename = [&](const std::string& subject, const im::ImGroup& held) {
        auto screen = GroupSubjectChangingViewController::initWithGroup(held);
        nav->pushViewController(screen, false);
        driver.settle();
        auto* field = screen->subjectField().get();
        EXPECT_EQ(field->text(), held.groupSubject);
        driver.clear(field);
        field->setText("");
        if (!subject.empty()) driver.type(field, subject);
        EXPECT_TRUE(driver.tapBarButton(screen->navigationItem().rightBarButtonItem().get()));
        return screen;
    };
    for (const std::string subject : {"晨跑团", "周末长距离"}) {
        SCOPED_TRACE(subject);
        // Both rounds pass the group as it was created, so the field starts with 夜跑 the second
        // time as well, although the server already has 晨跑团. A successful save is recognised by
        // the screen leaving the top of the stack.
        auto screen = rename(subject, group);
        ASSERT_TRUE(settle(driver, [&] { return nav->topViewController() != screen; })) << "the screen stayed";
        EXPECT_EQ(fetched(*bob, group.groupId).groupSubject, subject);
        EXPECT_EQ(fetched(*li, group.groupId).groupSubject, subject);
    }

    // An empty name is refused before anything is sent.
    auto screen = rename("   ", group);
    // Three spaces are really typed here, since the string itself is not empty; the screen must
    // treat blank text as no name. The hint is there without waiting, and Bob's phone still reads
    // the name from the last successful round.
    EXPECT_TRUE(hinted(driver, MSLocalizedString("group.subject.empty")));
    EXPECT_FALSE(screen->isSaving());
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(fetched(*bob, group.groupId).groupSubject, "周末长距离");
    writePicture(driver, "chat_groups_subject.png");
    // The refused screen is still on top, so it is popped by hand, and time is moved on to let its
    // hint go before the next case.
    nav->popViewController(false);
    advance(3);

    // A group ended meanwhile refuses the rename: told, the screen stays with the text.
    const auto ended = appOwnsGroup("散了", {li});
    // The app's user owns this group, so leaving ends it. `ended` remains as an outdated copy,
    // which lets the screen open normally and be refused when it saves.
    bool left = false;
    im::ImClient::shared()->asyncLeaveGroup(ended.groupId, [&](auto, auto, auto) { left = true; });
    ASSERT_TRUE(runUntil([&] { return left; }));
    screen = rename("不会改", ended);
    ASSERT_TRUE(settle(driver, [&] { return !screen->isSaving(); }));
    EXPECT_TRUE(hinted(driver, MSLocalizedString("group.subject.fail")));
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(screen->subjectField()->text(), "不会改");
}

TEST_F(GroupScreensTest, AMemberReadsTheSubjectWithoutSaving) {
    signInApp();
    auto bob = friendNamed("Bob");
    ASSERT_TRUE(bob);
    const auto group = personOwnsGroup(*bob, "周末骑行", {});
    ui::UiTestDriver driver;
    auto screen = GroupSubjectChangingViewController::initWithGroup(group);
    driver.openInNavigation(screen);
    EXPECT_FALSE(screen->isOwner);
    EXPECT_FALSE(screen->subjectField()->enabled());
    // A member gets no Save button at all, not just a disabled one. The field is disabled too and
    // serves to read the subject.
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem());
    EXPECT_EQ(screen->subjectField()->text(), "周末骑行");
    EXPECT_EQ(screen->title(), MSLocalizedString("title.groupSubjectChanging"));
}

TEST_F(GroupScreensTest, TheGroupScreensAreRegisteredByTheirNames) {
    for (const char* name : {ChatGroupDetailViewController::kClassName, GroupSettingViewController::kClassName,
                             GroupSubjectChangingViewController::kClassName}) {
        SCOPED_TRACE(name);
        // The screens are created without parameters here, so construction must work with no group
        // given. The class name has to match the registered one, as other code opens and
        // recognises screens by it.
        auto screen = ui::ScreenFactory::create(name);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->className(), name);
    }
}

}  // namespace

// ---------------------------------------------------------------- leaving

TEST_F(GroupScreensTest, LeavingClosesTheGroupsChatClearingEmptiesItAndTheOwnersEndingEndsTheGroup) {
    signInApp();
    auto bob = friendNamed("Bob");
    ASSERT_TRUE(bob);
    const auto group = personOwnsGroup(*bob, "周末骑行", {});
    // Gives the conversation something to clear. The check that it is not empty, made before
    // clearAction, keeps the later emptiness from being true from the start.
    sends(*bob, im::ImMessageBody::makeText("周六见"), group.groupId, true);
    ui::UiTestDriver driver;
    auto detail = openFromChat(driver, group);
    ASSERT_TRUE(detail);
    auto* nav = driver.topNavigation();
    ASSERT_EQ(nav->viewControllers().size(), 3u) << "the root, the group's chat and its detail";
    auto conversation =
        im::ImClient::shared()->conversationForChatter(group.groupId, im::ImConversationType::GroupChat, false);
    ASSERT_TRUE(conversation);
    ASSERT_FALSE(conversation->loadNumbersOfMessages(100, 0).empty());

    // Clearing takes the group's messages off this phone.
    detail->clearAction();
    EXPECT_TRUE(conversation->loadNumbersOfMessages(100, 0).empty());
    // A member cannot end the group.
    detail->dissolveAction();
    // Half a second for a wrong ending to show. Bob's phone must still find the app's user among
    // the members, and the three screens must still be open.
    runUntil([] { return false; }, 0.5);
    const auto members = fetched(*bob, group.groupId).members;
    EXPECT_NE(std::find(members.begin(), members.end(), me), members.end());
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    // Leaving: the group's chat closes with the detail, and the phone no
    // longer holds the group.
    detail->exitAction();
    ASSERT_TRUE(settle(driver, [&] { return nav->viewControllers().size() == 1; })) << "the group's chat stayed";
    // The client's own list is checked as well as the stack: closing the screens alone would not
    // show that the phone has let go of the group.
    for (const auto& g : im::ImClient::shared()->groupList()) EXPECT_NE(g.groupId, group.groupId);

    // The owner's ending: the group is gone for its members too.
    const auto own = appOwnsGroup("夜跑", {bob});
    auto mine = openFromChat(driver, own);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->occupantType, 0);
    mine->dissolveAction();
    // The second openFromChat opened a navigation of its own, so the stack is asked from the
    // driver again; `nav` still points to the one used for the first group.
    ASSERT_TRUE(settle(driver, [&] { return driver.topNavigation()->viewControllers().size() == 1; }))
        << "the group's chat stayed";
    // A fetch that finds no group gives an empty ImGroup, so an empty id seen from Bob's phone
    // means that the group is gone for him too.
    ASSERT_TRUE(runUntil([&] { return fetched(*bob, own.groupId).groupId.empty(); })) << "the group is still there";
}

// The group's chat open while its owner acts on another phone: removed from
// the group, or the group ended, the user's chat closes; the chat of a group
// the user is still in stays.
TEST_F(GroupScreensTest, TheOwnerRemovingTheUserOrEndingTheGroupClosesItsOpenChat) {
    signInApp();
    auto bob = friendNamed("Bob");
    ASSERT_TRUE(bob);
    ui::UiTestDriver driver;
    ZVTools::setMainWindow(driver.window().sharedAs<ui::Window>());
    auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
    auto openChat = [&](const im::ImGroup& group) {
        auto chat = ui::ScreenFactory::create("ChatViewController", {{"chatter", std::any(group.groupId)},
                                                                     {"isGroup", std::any(true)},
                                                                     {"viewTitle", std::any(group.groupSubject)}});
        nav->pushViewController(chat, false);
        driver.settle();
        return chat;
    };
    const auto kept = personOwnsGroup(*bob, "晨跑", {});
    const auto removed = personOwnsGroup(*bob, "周末骑行", {});
    const auto ended = personOwnsGroup(*bob, "夜跑", {});
    auto keptChat = openChat(kept);
    openChat(removed);
    // The root and the chats of `kept` and `removed`. The third group exists already, but its chat
    // is opened later, so the two ways of losing a group are tested one after the other.
    ASSERT_EQ(nav->viewControllers().size(), 3u);

    bool done = false;
    // Bob's phone does the removing, so the app has to learn of it from the IM server, with no
    // action of its own to react to.
    bob->client->asyncRemoveOccupants(removed.groupId, {me}, [&](auto, auto e) {
        EXPECT_FALSE(e);
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    // One chat closes and root and `keptChat` remain. The count alone would also fit if the wrong
    // chat had closed, so the top screen is compared next.
    ASSERT_TRUE(settle(driver, [&] { return nav->viewControllers().size() == 2; }))
        << "the chat of the group the user was removed from stayed open";
    EXPECT_EQ(nav->topViewController(), keptChat) << "the chat of the group the user is still in closed";

    openChat(ended);
    // The flag is still true from the removal. Without the reset the next wait would end before
    // the group had been left.
    done = false;
    bob->client->asyncLeaveGroup(ended.groupId, [&](auto, auto, auto) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(settle(driver, [&] { return nav->viewControllers().size() == 2; }))
        << "the chat of the ended group stayed open";
    EXPECT_EQ(nav->topViewController(), keptChat);
}

// The group renamed while its chat is open, on the owner's phone or by the
// user as the owner: the chat's title follows; another group's rename
// leaves it.
TEST_F(GroupScreensTest, ARenameRetitlesTheOpenGroupChat) {
    signInApp();
    auto bob = friendNamed("Bob");
    ASSERT_TRUE(bob);
    const auto group = personOwnsGroup(*bob, "周末骑行", {});
    const auto other = personOwnsGroup(*bob, "别的群", {});
    ui::UiTestDriver driver;
    ZVTools::setMainWindow(driver.window().sharedAs<ui::Window>());
    auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
    auto chat = std::dynamic_pointer_cast<ChatViewController>(
        ui::ScreenFactory::create("ChatViewController", {{"chatter", std::any(group.groupId)},
                                                         {"isGroup", std::any(true)},
                                                         {"viewTitle", std::any(group.groupSubject)}}));
    ASSERT_TRUE(chat);
    nav->pushViewController(chat, false);
    driver.settle();
    ASSERT_EQ(chat->labelTitle->text(), "周末骑行");
    auto rename = [&](ChatPerson& owner, const std::string& groupId, const std::string& subject) {
        bool done = false;
        owner.client->asyncChangeGroupSubject(groupId, subject, [&](auto, auto e) {
            EXPECT_FALSE(e);
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
    };
    rename(*bob, other.groupId, "不相干");
    rename(*bob, group.groupId, "周六长距离");
    EXPECT_TRUE(settle(driver, [&] { return chat->labelTitle->text() == "周六长距离"; }))
        << "the title stayed " << chat->labelTitle->text();
    EXPECT_TRUE(ui::UiTestDriver::isVisible(chat->labelTitle.get()));

    // The user's own group, renamed from its subject screen over the chat.
    const auto own = appOwnsGroup("夜跑", {bob});
    auto mine = std::dynamic_pointer_cast<ChatViewController>(ui::ScreenFactory::create(
        "ChatViewController",
        {{"chatter", std::any(own.groupId)}, {"isGroup", std::any(true)}, {"viewTitle", std::any(own.groupSubject)}}));
    nav->pushViewController(mine, false);
    driver.settle();
    // The group comes from Bob's phone, but whether Save is offered depends on the app's signed-in
    // user, who owns it. The chat lies directly below this screen, so a successful save uncovers
    // it.
    auto subject = GroupSubjectChangingViewController::initWithGroup(fetched(*bob, own.groupId));
    nav->pushViewController(subject, false);
    driver.settle();
    driver.clear(subject->subjectField().get());
    driver.type(subject->subjectField().get(), "夜跑团");
    ASSERT_TRUE(driver.tapBarButton(subject->navigationItem().rightBarButtonItem().get()));
    // The expected title differs from the typed name because appOwnsGroup gives a description: 夜跑
    // gets 夜跑的描述, and renaming to 夜跑团 leaves that description as it is. Bob's groups are made with
    // an empty description, so the first chat shows its new subject instead.
    ASSERT_TRUE(settle(driver, [&] { return nav->topViewController() == mine; }));
    // A group with a description is named by it, as the conversation list names it.
    EXPECT_TRUE(settle(driver, [&] { return mine->labelTitle->text() == "夜跑的描述"; }))
        << "the title stayed " << mine->labelTitle->text();
}
