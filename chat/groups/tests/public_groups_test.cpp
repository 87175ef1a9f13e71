// The public groups: listed from the IM service, searched, shown, joined
// when open and applied to when the owner decides.
#include "chat/contacts/apply_view_controller.h"
#include "chat/groups/object_weak_container.h"
#include "chat/groups/public_group_detail_view_controller.h"
#include "chat/groups/public_group_list_view_controller.h"
#include "chat/groups/tests/group_screens_test_support.h"
#include "chat/list/em_search_display_controller.h"
#include "platform/ui/alert.h"
#include "platform/widgets/refresh.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

// Starts each test from the group list and leads on to the public groups and a group's detail.
// Groups are told apart by id, not by subject or position, because several tests create groups
// with the same subject (千岛湖骑行 appears in three of them).
class PublicGroupsTest : public GroupListScreensTest {
protected:
    // The public groups from the group list's bar.
    std::shared_ptr<PublicGroupListViewController> openPublicGroups() {
        // Opening the group list replaces nav_ with a new navigation stack, so a second call in
        // one test would leave the earlier screens behind.
        auto list = openGroupList();
        if (!list) return nullptr;
        // The public groups are behind the second of the right bar buttons. at() throws when there
        // are fewer than two, so a changed bar fails the test here instead of reading past the
        // end.
        EXPECT_TRUE(driver_->tapBarButton(list->navigationItem().rightBarButtonItems.at(1).get()));
        driver_->settle();
        auto groups = top<PublicGroupListViewController>();
        EXPECT_TRUE(groups) << "the bar's button opened no public groups";
        // The first fetch is waited for here so that callers can look up rows straight away. The
        // wait's result is not asserted: after 15 seconds the screen is returned even if it is
        // still fetching, and the callers' row checks then decide.
        if (groups) settleUntil([&] { return !groups->isFetching(); });
        return groups;
    }
    // Gives the index in the data source, which the tests also use as the row in section 0. A
    // group that is not listed gives -1, so callers test for absence with "less than 0".
    static int rowOf(const PublicGroupListViewController& list, const std::string& groupId) {
        for (std::size_t i = 0; i < list.dataSource.size(); ++i)
            if (list.dataSource[i].groupId == groupId) return static_cast<int>(i);
        return -1;
    }
    // The detail of a listed group, opened from its row.
    std::shared_ptr<PublicGroupDetailViewController> openDetail(PublicGroupListViewController& list,
                                                                const std::string& groupId) {
        const int row = rowOf(list, groupId);
        EXPECT_GE(row, 0) << groupId << " is not listed";
        if (row < 0) return nullptr;
        // The row is brought to the middle and laid out before it is picked, since the list may be
        // longer than the window and the group may lie outside the visible part.
        list.tableView()->scrollToRow({0, row}, ui::TableViewScrollPosition::Middle, false);
        driver_->settle();
        EXPECT_TRUE(driver_->pickRow(list.tableView().get(), {0, row}));
        driver_->settle();
        auto detail = top<PublicGroupDetailViewController>();
        EXPECT_TRUE(detail) << "the row opened no detail";
        // A detail is busy while it fetches its group, so its labels and button are settled only
        // after this wait.
        if (detail) settleUntil([&] { return !detail->isBusy(); }, 10);
        return detail;
    }
    // Joins a row's two labels into one string to compare, so an owner row without a value reads
    // as the label followed by ": ". A row without a cell gives "", which cannot equal such a
    // text.
    static std::string detailOf(PublicGroupDetailViewController& detail, int row) {
        auto cell = detail.tableView()->cellForRow({0, row});
        return cell ? cell->textLabel()->text() + ": " + cell->detailTextLabel()->text() : "";
    }
    // Reads the list held by the app's own client and asks the service nothing. After a change
    // made on another phone it can lag, so such callers poll it through settleUntil.
    bool appJoined(const std::string& groupId) {
        for (const auto& g : im::ImClient::shared()->groupList())
            if (g.groupId == groupId) return true;
        return false;
    }
};

TEST_F(PublicGroupsTest, TheListShowsEveryPublicGroupSearchesSubjectsAndJoinsAnOpenOne) {
    signInApp();
    auto owner = person("周航");
    ASSERT_TRUE(owner);
    // One group of each kind the test tells apart: open to join, joined by approval, and private.
    // The first two must be listed and the third must not.
    const auto open = groupOf(*owner, "滨江夜跑团", "每晚八点滨江步道，配速六分", im::ImGroupStyle::PublicOpenJoin);
    const auto approval = groupOf(*owner, "千岛湖骑行", "", im::ImGroupStyle::PublicJoinNeedApproval);
    const auto hidden = groupOf(*owner, "周家", "", im::ImGroupStyle::PrivateMemberCanInvite);

    auto list = openPublicGroups();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), MSLocalizedString("title.publicGroup"));
    EXPECT_GE(rowOf(*list, open.groupId), 0);
    EXPECT_GE(rowOf(*list, approval.groupId), 0);
    EXPECT_LT(rowOf(*list, hidden.groupId), 0) << "a private group is not public";
    // Collecting the texts scrolls the table through its rows one by one, so this also checks that
    // the cells show the subjects and not just that the data source holds them.
    const auto rows = rowTexts(*list->tableView());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "滨江夜跑团"), rows.end());
    writePicture("public_group_list.png");

    // The search finds subjects only.
    driver_->tap(list->searchBar()->textField());
    // The typed text is part of 千岛湖骑行 but not of 滨江夜跑团, so a working filter keeps the approval
    // group and drops the open one.
    driver_->type(list->searchBar()->textField(), "骑行");
    auto& search = *list->searchController();
    // Looks through the live results by reference, so each poll sees the current ones. The entries
    // are std::any, and the cast to a reference throws if one holds something other than an
    // ImGroup.
    auto found = [&](const std::string& groupId) {
        return std::any_of(search.resultsSource.begin(), search.resultsSource.end(),
                           [&](const std::any& r) { return std::any_cast<const im::ImGroup&>(r).groupId == groupId; });
    };
    ASSERT_TRUE(settleUntil([&] { return found(approval.groupId); }));
    EXPECT_FALSE(found(open.groupId));
    for (const auto& r : search.resultsSource)
        EXPECT_NE(std::any_cast<const im::ImGroup&>(r).groupSubject.find("骑行"), std::string::npos);
    writePicture("public_group_search.png");
    // The field is emptied first so that the id alone is the next query. With the id of an
    // existing, listed group typed in full, empty results mean that ids are not matched.
    list->searchBar()->setText("");
    driver_->type(list->searchBar()->textField(), open.groupId);
    ASSERT_TRUE(settleUntil([&] { return search.resultsSource.empty(); })) << "the id is not searched";
    EXPECT_TRUE(list->searchBar()->tapCancel());
    driver_->settle();
    EXPECT_EQ(list->searchBar()->text(), "");

    auto detail = openDetail(*list, open.groupId);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), "滨江夜跑团");
    EXPECT_EQ(detail->nameLabel()->text(), "滨江夜跑团");
    EXPECT_EQ(detailOf(*detail, 0), MSLocalizedString("group.owner") + ": " + owner->name);
    EXPECT_EQ(detailOf(*detail, 1), MSLocalizedString("group.describe") + ": 每晚八点滨江步道，配速六分");
    EXPECT_EQ(detail->footerButton()->currentTitle(), MSLocalizedString("group.join"));
    writePicture("public_group_detail.png");

    // Counted before joining, so the later check can ask for exactly one more without assuming how
    // many occupants the service reports for a new group.
    const auto present = fetched(*owner->client, open.groupId).groupOnlineOccupantsCount;
    // The service held: what shows while the join is on its way, whatever
    // the machine's speed.
    pauseImServer();
    ASSERT_TRUE(driver_->tap(detail->footerButton()));
    EXPECT_TRUE(shows(MSLocalizedString("group.joining")));
    // Has to come before the wait below, as the join cannot be answered while the server is
    // stopped. If the assertion on the tap returns early, TearDown resumes the server instead.
    resumeImServer();
    // Compares with the very list opened earlier: a successful join must pop the detail back to
    // it, not open a fresh list.
    ASSERT_TRUE(settleUntil([&] { return top<PublicGroupListViewController>() == list; }))
        << "the detail stayed after joining";
    EXPECT_TRUE(appJoined(open.groupId));
    // The owner sees the newcomer in the group through the service.
    EXPECT_EQ(fetched(*owner->client, open.groupId).groupOnlineOccupantsCount, present + 1);

    // Shown again, the group is one of the user's.
    auto again = openDetail(*list, open.groupId);
    ASSERT_TRUE(again);
    // The same group's button read "join" before. It must now be disabled as well as renamed, so
    // the user cannot ask to join twice.
    EXPECT_FALSE(again->footerButton()->enabled());
    EXPECT_EQ(again->footerButton()->currentTitle(), MSLocalizedString("group.joined"));
    writePicture("public_group_joined.png");
}

TEST_F(PublicGroupsTest, AGroupThatNeedsApprovalTakesAnApplicationWithTheTypedMessageToItsOwner) {
    signInApp();
    auto owner = person("林小雨");
    ASSERT_TRUE(owner);
    // Both listeners are added before the group exists, so no application or invitation of this
    // test can arrive unheard. One listens on the owner's phone, the other on the app.
    auto heard = std::make_shared<GroupsHeard>();
    owner->client->addDelegate(heard);
    auto appHeard = std::make_shared<GroupsHeard>();
    im::ImClient::shared()->addDelegate(appHeard);
    const auto group = groupOf(*owner, "千岛湖骑行", "周末一百公里", im::ImGroupStyle::PublicJoinNeedApproval);

    auto list = openPublicGroups();
    ASSERT_TRUE(list);
    auto detail = openDetail(*list, group.groupId);
    ASSERT_TRUE(detail);

    // Cancelled, nothing goes.
    ASSERT_TRUE(driver_->tap(detail->footerButton()));
    auto alert = driver_->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, MSLocalizedString("saySomething"));
    EXPECT_EQ(alert->alertViewStyle(), ui::AlertViewStyle::PlainTextInput);
    ASSERT_TRUE(driver_->answerAlert(MSLocalizedString("cancel")));

    ASSERT_TRUE(driver_->tap(detail->footerButton()));
    // The second tap puts up a new box, so the variable is pointed at that one before its text
    // field is used.
    alert = driver_->topAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->textFieldAtIndex(0));
    alert->textFieldAtIndex(0)->typeText("我也想去");
    writePicture("public_group_apply.png");
    pauseImServer();
    ASSERT_TRUE(driver_->answerAlert(MSLocalizedString("ok")));
    EXPECT_TRUE(shows(MSLocalizedString("group.sendingApply")));
    resumeImServer();
    ASSERT_TRUE(settleUntil([&] { return shows(MSLocalizedString("group.applySent")); }));
    EXPECT_EQ(top<PublicGroupDetailViewController>(), detail) << "the detail stays after applying";
    ASSERT_TRUE(settleUntil([&] { return !heard->applications.empty(); }));
    // Exactly one application proves the earlier cancel too: had the cancelled box sent anything,
    // there would be two entries by now.
    ASSERT_EQ(heard->applications.size(), 1u);
    EXPECT_EQ(heard->applications[0].groupId, group.groupId);
    EXPECT_EQ(heard->applications[0].groupName, "千岛湖骑行");
    EXPECT_EQ(heard->applications[0].applicant, me);
    EXPECT_EQ(heard->applications[0].reason, "我也想去");
    EXPECT_FALSE(appJoined(group.groupId)) << "only the owner lets someone in";

    // An empty field sends an empty message.
    pause(0.5);  // the busy box fades
    ASSERT_TRUE(driver_->tap(detail->footerButton()));
    ASSERT_TRUE(driver_->answerAlert(MSLocalizedString("ok")));
    // The count goes from one to two, which tells the new application from the first one with the
    // same group and applicant.
    ASSERT_TRUE(settleUntil([&] { return heard->applications.size() == 2; }));
    EXPECT_EQ(heard->applications[1].reason, "");

    // The owner lets the user in: the user is invited and a member.
    bool added = false;
    // The flag is true only when the call ends without an error, so a refused add shows as "added
    // 0" in the failure message below.
    owner->client->asyncAddOccupants(group.groupId, {me}, "", [&](auto, auto e) { added = !e; });
    // The group list is the IM thread's and the invitation an event for
    // the main thread: either may come first.
    ASSERT_TRUE(settleUntil([&] { return added && appJoined(group.groupId) && !appHeard->invitations.empty(); }))
        << "added " << added << ", joined " << appJoined(group.groupId) << ", invitations "
        << appHeard->invitations.size();
}

TEST_F(PublicGroupsTest, AGroupJoinedIsKnownByItsIdWhateverItsListedFlags) {
    signInApp();
    auto owner = person("周航");
    ASSERT_TRUE(owner);
    // Invited, the user holds the group by id only (not fetched: no public flag yet).
    const auto group = groupOf(*owner, "千岛湖骑行", "", im::ImGroupStyle::PublicJoinNeedApproval, {me});
    ASSERT_TRUE(settleUntil([&] { return appJoined(group.groupId); }));
    // Checks the starting point of the test: the app's own copy must still lack the public flag.
    // If it were set already, the checks further down would not show that membership is found by
    // id.
    for (const auto& g : im::ImClient::shared()->groupList())
        if (g.groupId == group.groupId) { ASSERT_FALSE(g.isPublic); }

    auto list = openPublicGroups();
    ASSERT_TRUE(list);
    const int row = rowOf(*list, group.groupId);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(driver_->pickRow(list->tableView().get(), {0, row}));
    driver_->settle();
    auto detail = top<PublicGroupDetailViewController>();
    ASSERT_TRUE(detail);
    // Not being busy would also be true of a detail whose fetch failed, so the group itself has to
    // be there as well.
    ASSERT_TRUE(settleUntil([&] { return detail->group.has_value() && !detail->isBusy(); }));
    // The fetched group carries the public flag that the app's own copy lacked, and the button
    // below still has to recognise the group as joined.
    EXPECT_TRUE(detail->group->isPublic);
    EXPECT_FALSE(detail->footerButton()->enabled());
    EXPECT_EQ(detail->footerButton()->currentTitle(), MSLocalizedString("group.joined"));
}

TEST_F(PublicGroupsTest, EachListGetsItsOwnAnswerAndARequestWithoutAnswerEndsWithAMessage) {
    signInApp();
    auto owner = person("周航");
    ASSERT_TRUE(owner);
    const auto first = groupOf(*owner, "晨跑团", "", im::ImGroupStyle::PublicOpenJoin);

    auto list = openPublicGroups();
    ASSERT_TRUE(list);
    ASSERT_GE(rowOf(*list, first.groupId), 0);

    // The server stops answering: a pull waits, then ends with a message and the rows kept.
    const auto second = groupOf(*owner, "夜骑团", "", im::ImGroupStyle::PublicOpenJoin);
    pauseImServer();
    list->slimeView()->simulatePull();
    ASSERT_TRUE(settleUntil([&] { return list->isFetching(); }, 2));
    EXPECT_FALSE(list->slimeView()->isRefreshing()) << "the pull ends at once";
    list->reloadDataSource();  // a further request of the same list waits for the first
    // Moves the device's clock to the request's limit instead of waiting in real time. The clock
    // stood still during settleUntil, so the pull and the further request both fall within this
    // one step.
    advance(GroupRequest::kTimeLimitSeconds);
    driver_->settle();
    EXPECT_FALSE(list->isFetching());
    EXPECT_TRUE(shows(MSLocalizedString("group.fetchFailed")));
    EXPECT_GE(rowOf(*list, first.groupId), 0);
    EXPECT_LT(rowOf(*list, second.groupId), 0);
    writePicture("public_group_list_failed.png");

    // A second list, opened over the first while the server is still away,
    // asks for itself; each list gets the answer to its own request.
    auto stack = nav_;
    auto other = PublicGroupListViewController::initWithStyle(ui::TableViewStyle::Plain);
    stack->pushViewController(other, false);
    driver_->settle();
    EXPECT_TRUE(other->isFetching());
    // The shared container now names the second list, yet the next request comes from the first.
    // Both lists must still finish and show the new group, so an answer cannot simply go to
    // whichever list the container names.
    EXPECT_EQ(ObjectWeakContainer::sharedInstance().obj(), other);
    list->reloadDataSource();
    EXPECT_TRUE(list->isFetching());
    resumeImServer();
    ASSERT_TRUE(settleUntil([&] { return !list->isFetching() && !other->isFetching(); }));
    EXPECT_GE(rowOf(*list, second.groupId), 0);
    EXPECT_GE(rowOf(*other, second.groupId), 0);

    // Signed out of IM, the list says it could not load them.
    ASSERT_FALSE(im::ImClient::shared()->logoff(false));
    // The failure text is the same as before, so a message left over from the timeout would
    // satisfy the wait below without a new failure.
    advance(3);  // the earlier message is gone
    other->slimeView()->simulatePull();
    ASSERT_TRUE(settleUntil([&] { return shows(MSLocalizedString("group.fetchFailed")); }));
    EXPECT_GE(rowOf(*other, second.groupId), 0);
}

TEST_F(PublicGroupsTest, AGroupThatCannotBeFetchedSaysSoAndItsButtonDoesNothing) {
    signInApp();
    nav_ = driver_->openInNavigation(std::make_shared<ui::ViewController>());
    // The id is wrapped as a std::string on purpose: std::any keeps the exact type, and a bare
    // literal would be stored as a const char* that a cast to std::string does not match.
    auto detail = std::dynamic_pointer_cast<PublicGroupDetailViewController>(ui::ScreenFactory::create(
        PublicGroupDetailViewController::kClassName, {{"groupId", std::any(std::string("gnosuchgroup0001"))}}));
    ASSERT_TRUE(detail) << "the detail is not registered";
    nav_->pushViewController(detail, false);
    ASSERT_TRUE(settleUntil([&] { return !detail->isBusy(); }));
    EXPECT_TRUE(shows(MSLocalizedString("group.fetchInfoFailed")));
    EXPECT_EQ(detail->nameLabel()->text(), "");
    EXPECT_EQ(detailOf(*detail, 0), MSLocalizedString("group.owner") + ": ");
    // The button stays enabled without a group, so the tap really reaches its handler. The checks
    // after it show that no box opens, no request starts and the screen stays.
    EXPECT_TRUE(detail->footerButton()->enabled());
    ASSERT_TRUE(driver_->tap(detail->footerButton()));
    EXPECT_FALSE(driver_->topAlert());
    EXPECT_FALSE(detail->isBusy());
    EXPECT_EQ(top<PublicGroupDetailViewController>(), detail);
}

TEST_F(PublicGroupsTest, AnApplicationToTheUsersGroupWaitsInTheApplicationsUntilTheUserLetsTheApplicantIn) {
    signInApp();
    auto runner = person("林小雨");
    ASSERT_TRUE(runner);
    auto runnerHeard = std::make_shared<GroupsHeard>();
    runner->client->addDelegate(runnerHeard);
    // The user's own public group that needs approval.
    std::optional<im::ImGroup> mine;
    // Created through the app's own client, which makes the user the owner, so the application
    // goes to this app and not to another phone.
    im::ImClient::shared()->asyncCreateGroup("周末骑行", "", {}, "", {im::ImGroupStyle::PublicJoinNeedApproval, 200},
                                             [&](auto g, auto) { mine = g; });
    ASSERT_TRUE(settleUntil([&] { return mine.has_value(); }));
    ASSERT_FALSE(mine->groupId.empty());

    bool sent = false;
    // The applicant sends a group name that differs from the real subject on purpose. The entry
    // must show 周末骑行, which proves that the name comes from the app's own knowledge of the group.
    runner->client->asyncApplyJoinPublicGroup(mine->groupId, "别的名字", "带上我", [&](auto e) { sent = !e; });
    auto applications = ApplyViewController::shareController();
    auto waiting = [&] {
        for (const auto& a : applications->dataSource())
            if (a.style == ApplyEntity::kJoinRequest && a.applicantUsername == runner->name) return true;
        return false;
    };
    // The applicant's answer and the application reaching the user are separate events that may
    // come in either order, so both are waited for.
    ASSERT_TRUE(settleUntil([&] { return sent && waiting(); }));
    const auto& entry = applications->dataSource().front();
    EXPECT_EQ(entry.groupId, mine->groupId);
    EXPECT_EQ(entry.groupSubject, "周末骑行") << "the group's name as the user's phone knows it";
    EXPECT_EQ(entry.reason, "带上我");

    nav_ = driver_->openInNavigation(std::make_shared<ui::ViewController>());
    nav_->pushViewController(applications, false);
    driver_->settle();
    writePicture("group_join_application.png");
    auto cell = std::dynamic_pointer_cast<ApplyFriendCell>(applications->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver_->tap(cell->addButton));
    ASSERT_TRUE(settleUntil([&] { return !waiting(); }));
    // The entry leaving the list shows only the app's side. The invitation heard on the
    // applicant's phone shows that the acceptance went through the service.
    ASSERT_TRUE(settleUntil([&] {
        for (const auto& [g, text] : runnerHeard->invitations)
            if (g == mine->groupId) return true;
        return false;
    }));
    // Fetched anew because mine is the copy from the group's creation, before the applicant was
    // let in.
    const auto now = fetched(*im::ImClient::shared(), mine->groupId);
    EXPECT_NE(std::find(now.members.begin(), now.members.end(), runner->name), now.members.end());
}

// Needs no window, sign-in or server, since the height is worked out from the text alone by a
// static function. Hence a plain TEST without the fixture.
TEST(PublicGroupDetailRows, TheDescriptionRowGrowsWithItsTextBeyondTwoLines) {
    struct Case {
        std::string text;
        bool tall;
    };
    // An empty or short text keeps the height of exactly 50. The two long ones must exceed it: 200
    // letters without a space to break at, and a Chinese sentence, which has no spaces either.
    const Case cases[] = {
        {"", false},
        {"每周六", false},
        {std::string(200, 'x'), true},
        {"每周六早上七点在钱塘江边集合，骑行一百公里，途经九溪、梅家坞和龙井村，中午在茶园吃饭", true},
    };
    for (const auto& c : cases) {
        const double h = PublicGroupDetailViewController::descriptionRowHeight(c.text);
        if (c.tall) {
            EXPECT_GT(h, 50) << c.text;
        } else {
            EXPECT_EQ(h, 50) << c.text;
        }
    }
}

}  // namespace
