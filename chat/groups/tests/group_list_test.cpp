// The user's groups: listed as the IM client holds them, searched, refreshed
// from the service, opened as chats; and a new group made from the form.
#include "chat/chatview/chat_view_controller.h"
#include "chat/groups/contact_selection_view_controller.h"
#include "chat/groups/create_group_view_controller.h"
#include "chat/groups/public_group_list_view_controller.h"
#include "chat/groups/tests/group_screens_test_support.h"
#include "chat/list/em_search_display_controller.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/widgets/refresh.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

// Walks the user's group screens from the list through the create form and the member chooser and
// back, with other people's IM clients confirming what reached the service. openForm(),
// openChooser() and choose() tap the same buttons a user would and return null or false when a
// screen does not appear. New groups are found by comparing ids taken before and after, so
// groupIds() has to be called before the form is sent. Pausing the IM server holds its answer
// back, which makes the form's working state readable.
class GroupListTest : public GroupListScreensTest {
protected:
    // Looks in the list's own data and goes by id, as a subject may be empty.
    bool listed(const GroupListViewController& list, const std::string& groupId) const {
        return std::any_of(list.dataSource.begin(), list.dataSource.end(),
                           [&](const im::ImGroup& g) { return g.groupId == groupId; });
    }
    // The form from the list's bar.
    std::shared_ptr<CreateGroupViewController> openForm(GroupListViewController& list) {
        // The first item makes a group; the second lists the public ones. at() throws if the bar
        // has no items.
        EXPECT_TRUE(driver_->tapBarButton(list.navigationItem().rightBarButtonItems.at(0).get()));
        driver_->settle();
        auto form = top<CreateGroupViewController>();
        EXPECT_TRUE(form) << "the bar's button opened no form";
        return form;
    }
    // The bar's button opens the member chooser; the members are ticked
    // there and its done button hands them to the form.
    std::shared_ptr<ContactSelectionViewController> openChooser(CreateGroupViewController& form) {
        EXPECT_TRUE(driver_->tapBarButton(form.navigationItem().rightBarButtonItem().get()));
        driver_->settle();
        auto chooser = top<ContactSelectionViewController>();
        EXPECT_TRUE(chooser) << "the bar's button opened no chooser";
        return chooser;
    }
    // With `holdAnswer` the IM service is paused before the choice goes in,
    // so that what the form shows while it works can be read; the caller
    // resumes it.
    bool choose(CreateGroupViewController& form, const std::vector<std::string>& members, const char* picture = nullptr,
                bool holdAnswer = false) {
        // True only if every member could be ticked and the chooser has left the top of the stack
        // afterwards. An empty member list ticks nothing and simply taps done.
        auto chooser = openChooser(form);
        if (!chooser) return false;
        for (const auto& name : members) {
            // The row is looked up by name for each member, so callers need not know how the
            // chooser sorts or groups its rows.
            const auto row = chooser->indexPathOf(name);
            if (!row || !driver_->pickRow(chooser->tableView().get(), *row)) {
                ADD_FAILURE() << name << " is not offered";
                return false;
            }
        }
        if (picture) writePicture(picture);
        // The pause comes after the ticking and before done, so the create request goes out while
        // nothing can answer it.
        if (holdAnswer) pauseImServer();
        if (!driver_->tap(chooser->doneButton())) return false;
        driver_->settle();
        return top<ContactSelectionViewController>() == nullptr;
    }
    // The invitation's text is copied out only when a match is found; on false the caller's string
    // is untouched.
    bool invitedTo(const GroupsHeard& heard, const std::string& groupId, std::string* text = nullptr) const {
        for (const auto& [g, t] : heard.invitations)
            if (g == groupId) {
                if (text) *text = t;
                return true;
            }
        return false;
    }
    // The group the user's phone has, made since `before` (the list of ids before).
    std::optional<im::ImGroup> newGroup(const std::vector<std::string>& before) const {
        // Returns the first group whose id is missing from the earlier list. It reads what the
        // client holds now, so wait for the creation to finish before calling it.
        for (const auto& g : im::ImClient::shared()->groupList())
            if (std::find(before.begin(), before.end(), g.groupId) == before.end()) return g;
        return std::nullopt;
    }
    // A snapshot of the ids the app's client holds at this moment, with no request to the service.
    static std::vector<std::string> groupIds() {
        std::vector<std::string> ids;
        for (const auto& g : im::ImClient::shared()->groupList()) ids.push_back(g.groupId);
        return ids;
    }
};

TEST_F(GroupListTest, TheUsersGroupsAreListedSearchedRefreshedAndOpenedAsChats) {
    signInApp();
    auto zhou = person("周航");
    auto lin = person("林小雨");
    ASSERT_TRUE(zhou && lin);
    // The user's own group, and two the others invite the user into.
    std::optional<im::ImGroup> own;
    // Only the group is kept. A refused request leaves own empty, and the wait below then fails
    // the test.
    im::ImClient::shared()->asyncCreateGroup("家人", "", {}, "", {}, [&](auto g, auto) { own = g; });
    ASSERT_TRUE(settleUntil([&] { return own.has_value(); }));
    const auto ride = groupOf(*zhou, "千岛湖骑行", "", im::ImGroupStyle::PublicJoinNeedApproval, {me});
    // Created without a subject, to show what the list and the search put in its place.
    const auto unnamed = groupOf(*lin, "", "", im::ImGroupStyle::PrivateMemberCanInvite, {me});
    // The invitations arrive on their own time; opening the list earlier could show fewer than
    // three groups.
    ASSERT_TRUE(settleUntil([&] { return groupIds().size() == 3; }));

    auto list = openGroupList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), MSLocalizedString("title.group"));
    EXPECT_EQ(list->dataSource.size(), 3u);
    // Invitations name no subject yet: a pull fetches them from the service.
    list->slimeView()->simulatePull();
    driver_->settle();
    EXPECT_FALSE(list->slimeView()->isRefreshing()) << "the pull ends at once";
    // The refresh control stops before the subjects are there, so the row itself is waited for.
    ASSERT_TRUE(settleUntil([&] {
        auto rows = rowTexts(*list->tableView());
        return std::find(rows.begin(), rows.end(), "千岛湖骑行") != rows.end();
    }));
    auto rows = rowTexts(*list->tableView());
    std::sort(rows.begin(), rows.end());
    // Both sides are sorted because the order of the rows is not what is tested. The group without
    // a subject is expected under its id.
    std::vector<std::string> expected = {"千岛湖骑行", "家人", unnamed.groupId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << "a group without a subject shows its id";
    writePicture("group_list.png");

    // The search matches subjects; emptied, it shows every group, one without
    // a subject under no text.
    driver_->tap(list->searchBar()->textField());
    // One character that occurs in just one of the subjects: the ride has it, the family group
    // does not, and the third group has no subject to match.
    driver_->type(list->searchBar()->textField(), "骑");
    auto& search = *list->searchController();
    ASSERT_TRUE(settleUntil([&] { return search.resultsSource.size() == 1; }));
    // The results are held as std::any; the cast throws if an entry is anything but a group.
    EXPECT_EQ(std::any_cast<im::ImGroup>(search.resultsSource[0]).groupId, ride.groupId);
    EXPECT_EQ(rowTexts(search.searchResultsTableView()), std::vector<std::string>{"千岛湖骑行"});
    writePicture("group_list_search.png");
    // The search text is a single character, so one deletion empties it.
    list->searchBar()->textField()->deleteBackward();
    ASSERT_TRUE(settleUntil([&] { return search.resultsSource.size() == 3; }));
    auto all = rowTexts(search.searchResultsTableView());
    // The results differ from the list here: the group without a subject has an empty row text,
    // and its id must not appear.
    EXPECT_NE(std::find(all.begin(), all.end(), ""), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), unnamed.groupId), all.end());
    EXPECT_TRUE(list->searchBar()->tapCancel());
    driver_->settle();
    EXPECT_EQ(list->searchBar()->text(), "");

    // A row opens the group's chat under its subject.
    int row = -1;
    // The row is found by id because the order of the list is not known; -1 remains if the group
    // is missing and stops the test below.
    for (std::size_t i = 0; i < list->dataSource.size(); ++i)
        if (list->dataSource[i].groupId == ride.groupId) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(driver_->pickRow(list->tableView().get(), {0, row}));
    driver_->settle();
    auto chat = top<ChatViewController>();
    ASSERT_TRUE(chat) << "the row opened no chat";
    // The chat is addressed by the group's id, while its title shows the subject.
    EXPECT_EQ(chat->chatter(), ride.groupId);
    EXPECT_TRUE(chat->isChatGroup());
    ASSERT_TRUE(chat->labelTitle);
    EXPECT_EQ(chat->labelTitle->text(), "千岛湖骑行");
}

TEST_F(GroupListTest, ANewGroupIsMadeWithTheChosenMembersWhoSeeItThroughTheService) {
    signInApp();
    auto zhou = person("周航");
    auto lin = person("林小雨");
    ASSERT_TRUE(zhou && lin);
    // Both become friends before the form is used, as choose() has to find them among the people
    // offered.
    befriend(*zhou);
    befriend(*lin);
    // The listeners are attached before the group is made, so an invitation cannot slip by
    // unheard.
    auto zhouHeard = std::make_shared<GroupsHeard>(), linHeard = std::make_shared<GroupsHeard>();
    zhou->client->addDelegate(zhouHeard);
    lin->client->addDelegate(linHeard);

    auto list = openGroupList();
    ASSERT_TRUE(list);
    auto form = openForm(*list);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), MSLocalizedString("title.createGroup"));
    writePicture("create_group_empty.png");

    // No name: a prompt, and nothing opens.
    ASSERT_TRUE(driver_->tapBarButton(form->navigationItem().rightBarButtonItem().get()));
    auto alert = driver_->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, MSLocalizedString("prompt"));
    EXPECT_EQ(alert->message, MSLocalizedString("group.create.inputName"));
    ASSERT_TRUE(driver_->answerAlert(MSLocalizedString("ok")));
    // Still the same form object, neither replaced nor covered by the chooser.
    EXPECT_EQ(top<CreateGroupViewController>(), form);

    driver_->type(form->textField().get(), "周末骑行");
    EXPECT_TRUE(form->textField()->pressReturn());
    EXPECT_FALSE(form->textField()->isFirstResponder());
    driver_->tap(form->textView());
    driver_->type(form->textView().get(), "每周六早上七点");
    // The line break is typed separately, so the check below can tell it being refused from the
    // description being lost.
    driver_->type(form->textView().get(), "\n");
    EXPECT_FALSE(form->textView()->isFirstResponder()) << "a line break closes the keyboard";
    EXPECT_EQ(form->textView()->text(), "每周六早上七点") << "the line break is refused";
    // The type has to be switched before the member setting, since changing the type turns the
    // member switch off. Public and then on gives an open group.
    ASSERT_TRUE(driver_->tap(form->groupTypeSwitch()));
    ASSERT_TRUE(driver_->tap(form->groupMemberSwitch()));
    EXPECT_EQ(form->groupTypeLabel()->text(), MSLocalizedString("group.create.public"));
    EXPECT_EQ(form->groupMemberLabel()->text(), MSLocalizedString("group.create.open"));
    writePicture("create_group_form.png");

    // Taken before the request goes out; taken later, it could already contain the new group and
    // newGroup() would find nothing.
    const auto before = groupIds();
    // The server stays paused on return, so the progress text and the disabled button can be
    // checked before resumeImServer().
    ASSERT_TRUE(choose(*form, {zhou->name, lin->name}, "create_group_chooser.png", true));
    EXPECT_EQ(top<CreateGroupViewController>(), form) << "the chooser goes back to the form";
    EXPECT_TRUE(shows(MSLocalizedString("group.create.ongoing")));
    EXPECT_FALSE(form->rightItem()->enabled());
    writePicture("create_group_making.png");
    resumeImServer();
    // Compared with the list opened earlier: the form must go back to that one and not push
    // another.
    ASSERT_TRUE(settleUntil([&] { return top<GroupListViewController>() == list; })) << "the form stayed";
    auto made = newGroup(before);
    ASSERT_TRUE(made);
    // The new group has to be in the list without a pull to refresh.
    EXPECT_TRUE(listed(*list, made->groupId));
    const auto shown = rowTexts(*list->tableView());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "周末骑行"), shown.end());

    // Both members are invited with the welcome text and see the group on the service.
    std::string welcome;
    // The wait covers both members, as their invitations may arrive at different times; the text
    // is kept from one of them.
    ASSERT_TRUE(settleUntil(
        [&] { return invitedTo(*zhouHeard, made->groupId, &welcome) && invitedTo(*linHeard, made->groupId); }));
    std::string expected = MSLocalizedString("group.somebodyInvite");
    // Each replace fills the first placeholder still left: the inviter's name takes the first,
    // which makes the second the next one found for the subject.
    expected.replace(expected.find("%@"), 2, me);
    expected.replace(expected.find("%@"), 2, "周末骑行");
    EXPECT_EQ(welcome, expected);
    // Asked through a member's client, so the values come from what the service stored and not
    // from the form or the owner's phone.
    const auto seen = fetched(*lin->client, made->groupId);
    EXPECT_EQ(seen.groupSubject, "周末骑行");
    EXPECT_EQ(seen.groupDescription, "每周六早上七点");
    EXPECT_EQ(seen.owner, me);
    EXPECT_EQ(seen.groupSetting.groupStyle, im::ImGroupStyle::PublicOpenJoin);
    // The owner is not among the members, so exactly the two chosen people are expected.
    auto members = fetched(*im::ImClient::shared(), made->groupId).members;
    std::sort(members.begin(), members.end());
    auto both = std::vector<std::string>{zhou->name, lin->name};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(members, both);
    writePicture("group_list_created.png");
}

TEST_F(GroupListTest, TheTwoSwitchesGiveTheGroupItsStyleAndTheirLabels) {
    signInApp();
    auto other = person("周航");
    ASSERT_TRUE(other);
    befriend(*other);
    // One row per combination of the two switches. The flags say which switches end up on, the
    // style is what the service must store, and the strings are localization keys, not the texts
    // themselves.
    struct Case {
        bool tapPublic, tapMember;
        im::ImGroupStyle style;
        const char* typeLabel;
        const char* memberTitle;
        const char* memberLabel;
    };
    const Case cases[] = {
        {false, false, im::ImGroupStyle::PrivateOnlyOwnerInvite, "group.create.private",
         "group.create.occupantPermissions", "group.create.unallowedOccupantInvite"},
        {false, true, im::ImGroupStyle::PrivateMemberCanInvite, "group.create.private",
         "group.create.occupantPermissions", "group.create.allowedOccupantInvite"},
        {true, false, im::ImGroupStyle::PublicJoinNeedApproval, "group.create.public",
         "group.create.occupantJoinPermissions", "group.create.needApply"},
        {true, true, im::ImGroupStyle::PublicOpenJoin, "group.create.public", "group.create.occupantJoinPermissions",
         "group.create.open"},
    };
    auto list = openGroupList();
    ASSERT_TRUE(list);
    for (const auto& c : cases) {
        // Names the style in any failure message, so the failing case can be told apart.
        SCOPED_TRACE(static_cast<int>(c.style));
        auto form = openForm(*list);
        ASSERT_TRUE(form);
        // The member switch first: turning the type over turns it off again.
        ASSERT_TRUE(driver_->tap(form->groupMemberSwitch()));
        // The switch is on now, which gives the type change something to reset.
        EXPECT_TRUE(form->isMemberOn);
        if (c.tapPublic) {
            ASSERT_TRUE(driver_->tap(form->groupTypeSwitch()));
            EXPECT_FALSE(form->groupMemberSwitch()->isOn());
            EXPECT_FALSE(form->isMemberOn);
        } else {
            // The second tap turns it off again by hand, so both branches go on with the member
            // switch off. For the public open case the taps are member on, type over (member off),
            // member on.
            ASSERT_TRUE(driver_->tap(form->groupMemberSwitch()));
        }
        if (c.tapMember) { ASSERT_TRUE(driver_->tap(form->groupMemberSwitch())); }
        EXPECT_EQ(form->groupTypeLabel()->text(), MSLocalizedString(c.typeLabel));
        EXPECT_EQ(form->groupMemberTitleLabel()->text(), MSLocalizedString(c.memberTitle));
        EXPECT_EQ(form->groupMemberLabel()->text(), MSLocalizedString(c.memberLabel));
        // The mapping is checked on the form's state first, and after the creation on the style
        // the service holds.
        EXPECT_EQ(CreateGroupViewController::groupStyle(form->isPublic, form->isMemberOn), c.style);

        driver_->type(form->textField().get(), "   ");  // blanks are a name
        // Taken anew for each case, as the groups of the earlier cases stay with the user.
        const auto before = groupIds();
        ASSERT_TRUE(choose(*form, {other->name}));
        EXPECT_FALSE(driver_->topAlert());
        // The list has to be on top again before the next case can use its bar button.
        ASSERT_TRUE(settleUntil([&] { return top<GroupListViewController>() == list; }));
        auto made = newGroup(before);
        ASSERT_TRUE(made);
        // Read by the invited person, so the style is the service's and not a local copy.
        EXPECT_EQ(fetched(*other->client, made->groupId).groupSetting.groupStyle, c.style);
    }
}

TEST_F(GroupListTest, TheFormShowsTheWorkAndStaysWithAMessageWhenTheGroupIsNotMade) {
    signInApp();
    auto list = openGroupList();
    ASSERT_TRUE(list);
    auto form = openForm(*list);
    ASSERT_TRUE(form);
    driver_->type(form->textField().get(), "夜跑团");

    // Back from the chooser without a choice: no group, the form kept.
    const auto before = groupIds();
    auto chooser = openChooser(*form);
    ASSERT_TRUE(chooser);
    // Leaves by the left bar button, so nothing is handed to the form and creation must not start.
    ASSERT_TRUE(driver_->tapBarButton(chooser->navigationItem().leftBarButtonItem().get()));
    driver_->settle();
    EXPECT_EQ(top<CreateGroupViewController>(), form);
    EXPECT_FALSE(form->isCreating());
    EXPECT_FALSE(shows(MSLocalizedString("group.create.ongoing")));
    EXPECT_EQ(groupIds(), before);

    // A member the service does not know: refused, the form kept.
    form->createGroupWithInvitees({"no such user"});
    ASSERT_TRUE(settleUntil([&] { return shows(MSLocalizedString("group.create.fail")); }));
    EXPECT_EQ(top<CreateGroupViewController>(), form);
    EXPECT_FALSE(form->isCreating());
    EXPECT_TRUE(form->rightItem()->enabled());
    EXPECT_EQ(form->textField()->text(), "夜跑团");
    writePicture("create_group_failed.png");

    // The service does not answer: the form waits, then says so and stays.
    advance(3);
    // The pause begins before the chooser is even opened, so choose() is not asked to hold the
    // answer.
    pauseImServer();
    ASSERT_TRUE(choose(*form, {}));  // nobody chosen: a group of the owner alone
    EXPECT_TRUE(shows(MSLocalizedString("group.create.ongoing")));
    // The result of the tap is left unchecked: the button may refuse it while the form works, and
    // what matters is that no chooser opens.
    driver_->tapBarButton(form->navigationItem().rightBarButtonItem().get());
    EXPECT_FALSE(top<ContactSelectionViewController>()) << "no chooser while it works";
    form->createGroupWithInvitees({});  // once is enough while it works
    // Moves time on by the request's whole limit, so the form gives up although the service never
    // answered.
    advance(GroupRequest::kTimeLimitSeconds);
    driver_->settle();
    EXPECT_TRUE(shows(MSLocalizedString("group.create.fail")));
    EXPECT_FALSE(shows(MSLocalizedString("group.create.ongoing")));
    EXPECT_EQ(top<CreateGroupViewController>(), form);
    // The service can now answer a request the form has already given up on.
    resumeImServer();
    // Its late answer does not take the form away.
    runUntil([] { return false; }, 1);
    driver_->settle();
    EXPECT_EQ(top<CreateGroupViewController>(), form);

    // Signed out of IM: refused too.
    ASSERT_FALSE(im::ImClient::shared()->logoff(false));
    // The previous step ended with the same failure text. Time moves on first, so the wait below
    // is not met by the old message.
    advance(3);
    form->createGroupWithInvitees({});
    ASSERT_TRUE(settleUntil([&] { return shows(MSLocalizedString("group.create.fail")); }));
    EXPECT_EQ(top<CreateGroupViewController>(), form);
}

TEST_F(GroupListTest, TheBarOpensThePublicGroups) {
    signInApp();
    auto list = openGroupList();
    ASSERT_TRUE(list);
    // A reference into the list's navigation item; it stays usable because the list is held for
    // the whole test.
    const auto& items = list->navigationItem().rightBarButtonItems;
    ASSERT_EQ(items.size(), 2u);
    // The first, at the right edge, makes a group; the second lists the public ones.
    ASSERT_TRUE(driver_->tapBarButton(items[0].get()));
    driver_->settle();
    EXPECT_TRUE(top<CreateGroupViewController>());
    // Going back puts the list's own bar on screen again, where the second button can be tapped.
    ASSERT_TRUE(driver_->tapBack(false));
    driver_->settle();
    ASSERT_TRUE(driver_->tapBarButton(items[1].get()));
    driver_->settle();
    EXPECT_TRUE(top<PublicGroupListViewController>());
}

}  // namespace
