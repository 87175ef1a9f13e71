/*
 * Drives the group screens through a UI test driver: one step creates a public group and lists the
 * public ones, the other accepts an invitation and reads the group's member tiles. Both need a
 * signed-in chat user and enter through the chat home. Navigation repeats one pattern: tap,
 * settle, then cast the stack's top controller to the expected type, where a failed cast prints a
 * line and returns false. The shared IM client's group list decides whether a group still has to
 * be made, so a rerun skips creation. A successful run pops the stack back to its root.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "chat/chatview/chat_view_controller.h"
#include "chat/contacts/apply_view_controller.h"
#include "chat/contacts/contacts_view_controller.h"
#include "chat/groups/chat_group_detail_view_controller.h"
#include "chat/groups/contact_selection_view_controller.h"
#include "chat/groups/create_group_view_controller.h"
#include "chat/groups/em_remark_image_view.h"
#include "chat/groups/group_list_view_controller.h"
#include "chat/groups/public_group_list_view_controller.h"
#include "chat/home/msg_home_view_controller.h"
#include "chat/list/chat_list_view_controller.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "foundation/tools/zv_tools.h"
#include "platform/im/im_client.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/me/zv_me_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace app {

namespace {

namespace im = platform::im;
namespace ui = platform::ui;

// The subject is also the key by which a later run recognises its group, so a changed name makes
// the next run create another one.
constexpr const char* kDemoGroupName = "滨江夜跑团";
// The group 周航 makes and invites the user into.
constexpr const char* kInvitedGroupName = "千岛湖骑行群";

// The IM name of one of the demo's other people; empty when that phone
// cannot sign in.
std::string demoUserNamed(DemoContext& ctx, const std::string& nick) {
    // The reason for a failed sign-in stays in this local string; callers see just the empty name
    // and choose their own fallback.
    std::string error;
    const DemoPhone* peer = demoPeer(ctx, nick, error);
    return peer ? peer->imName() : std::string();
}

// The id of the user's group of that subject; empty when there is none.
std::string demoGroupId(const std::string& subject) {
    // The comparison is exact and the first match wins, so of two groups with the same subject the
    // one earlier in the client's list is used.
    for (const auto& g : im::ImClient::shared()->groupList())
        if (g.groupSubject == subject) return g.groupId;
    return {};
}

bool demoHasGroup(const std::string& subject) { return !demoGroupId(subject).empty(); }

// Runs the loop in real time and lays the screens out until `done`.
template <class Done>
bool demoSettleUntil(ui::UiTestDriver& driver, Done done, double seconds = 20) {
    // Returns whether `done` held before the time ran out. Callers that ignore the result treat a
    // timeout as acceptable and go on with what is there.
    return platform::RunLoop::main().runUntil(
        [&] {
            // Settling comes before the check, so `done` looks at screens that have already taken
            // in what the loop just delivered.
            driver.settle();
            return done();
        },
        seconds);
}

}  // namespace

// The group screens from the contacts' groups row: the user makes a public
// group anyone may join with 林小雨 through the creation form and the
// member chooser (once; a later run finds it), sees it in the group list,
// and opens the public groups from the list's bar.
bool demoChatGroups(DemoContext& ctx) {
    if (!demoChatSignedIn(ctx)) return false;
    auto window = ZVTools::getMainWindow();
    ui::UiTestDriver driver(window);
    auto chat = demoOpenChatHome(driver, ctx.out);
    if (!chat.stack) return false;
    auto& stack = chat.stack;
    auto& home = chat.home;
    if (!home || !home->chatListVC || !driver.tap(home->chatListVC->btnContacts)) {
        ctx.out << "  the chat row opened no chat home with its contacts button\n";
        return false;
    }
    demoSettle(driver);
    auto contacts = std::dynamic_pointer_cast<ContactsViewController>(stack->topViewController());
    // Row 1 of the contacts' first section leads to the groups; row 0 above it leads to the
    // applications, which demoChatGroupDetail uses.
    if (!contacts || !driver.pickRow(contacts->tableView().get(), ui::IndexPath{0, 1})) {
        ctx.out << "  the contacts show no groups row\n";
        return false;
    }
    demoSettle(driver);
    auto list = std::dynamic_pointer_cast<GroupListViewController>(stack->topViewController());
    // Button 0 opens the creation form and button 1 the public groups. Checking for two here keeps
    // both later index accesses in range, even when the creation branch is skipped.
    if (!list || list->navigationItem().rightBarButtonItems.size() < 2) {
        ctx.out << "  the groups row opened no group list with its bar buttons\n";
        return false;
    }
    // Asks the stack anew at each call, so the same lambda gives the form, the chooser or the list
    // as screens are pushed and popped.
    auto top = [&] { return stack->topViewController(); };

    const std::string lin = demoUserNamed(ctx, "林小雨");
    // Neither an existing group nor a missing 林小雨 ends the step: both branches print a line and
    // fall through to the group list and the public groups. Failures inside the creation branch do
    // return false.
    if (demoHasGroup(kDemoGroupName)) {
        ctx.out << "  the group " << kDemoGroupName << " is there since an earlier run\n";
    } else if (lin.empty()) {
        ctx.out << "  no 林小雨 here to make a group with\n";
    } else {
        driver.tapBarButton(list->navigationItem().rightBarButtonItems[0].get());
        demoSettle(driver);
        auto form = std::dynamic_pointer_cast<CreateGroupViewController>(top());
        if (!form) {
            ctx.out << "  the group list's create button opened no form\n";
            return false;
        }
        driver.type(form->textField().get(), kDemoGroupName);
        form->textField()->pressReturn();
        driver.tap(form->textView());
        driver.type(form->textView().get(), "每晚八点滨江步道，配速六分");
        // A tap flips a switch instead of setting a value, so the outcome rests on the positions
        // the new form starts with. A changed default there would turn these taps into the
        // opposite choice.
        driver.tap(form->groupTypeSwitch());
        driver.tap(form->groupMemberSwitch());
        // Ends text editing first, so neither input still has the focus when the screenshot is
        // written and the bar button is pressed.
        form->view()->endEditing(true);
        demoSettle(driver);
        if (ctx.frame) ctx.frame->writeScreen("chat-group-create", *window);
        driver.tapBarButton(form->navigationItem().rightBarButtonItem().get());
        demoSettle(driver);
        auto chooser = std::dynamic_pointer_cast<ContactSelectionViewController>(top());
        // A failed cast also yields nullopt, so the single test of `row` below covers a missing
        // chooser as well as a missing contact, and `chooser` is not dereferenced when null.
        const auto row = chooser ? chooser->indexPathOf(lin) : std::nullopt;
        if (!row || !driver.pickRow(chooser->tableView().get(), *row)) {
            ctx.out << "  the member chooser does not offer 林小雨\n";
            return false;
        }
        demoSettle(driver);
        if (ctx.frame) ctx.frame->writeScreen("chat-group-members", *window);
        driver.tap(chooser->doneButton());
        // Two things have to come true, in whichever order: the form and chooser have left the
        // stack, so the original list is on top again, and the IM client knows the new group.
        // Waiting for one alone could let the next tap or the row count run too early.
        const bool made = demoSettleUntil(driver, [&] { return top() == list && demoHasGroup(kDemoGroupName); });
        ctx.out << "  made the public group " << kDemoGroupName
                << " with 林小雨: " << (made ? "the group list shows it" : "the IM server did not make it") << "\n";
        if (!made) return false;
    }
    demoSettle(driver);
    ctx.out << "  group list: " << list->dataSource.size() << " groups\n";
    if (ctx.frame) ctx.frame->writeScreen("chat-groups", *window);

    driver.tapBarButton(list->navigationItem().rightBarButtonItems[1].get());
    demoSettle(driver);
    auto publicGroups = std::dynamic_pointer_cast<PublicGroupListViewController>(top());
    if (!publicGroups) {
        ctx.out << "  the group list's public button opened no public groups\n";
        return false;
    }
    // The result is ignored on purpose of the flow: if nothing arrives within 20 seconds, the step
    // reports 0 public groups and still succeeds.
    demoSettleUntil(driver, [&] { return !publicGroups->dataSource.empty(); });
    ctx.out << "  public groups: " << publicGroups->dataSource.size() << "\n";
    if (ctx.frame) ctx.frame->writeScreen("chat-public-groups", *window);

    stack->popToRootViewController(false);
    demoSettle(driver);
    return true;
}

// The group detail from another side: 周航 makes a group on his own phone
// and invites the user and 林小雨 (once; a later run finds the group); the
// invitation waits on the contacts' applications screen, where the user
// accepts it; the group list opens the group's chat, whose detail button
// opens the detail with its members' tiles under their names.
bool demoChatGroupDetail(DemoContext& ctx) {
    if (!demoChatSignedIn(ctx)) return false;
    auto window = ZVTools::getMainWindow();
    auto& loop = platform::RunLoop::main();
    auto app = im::ImClient::shared();
    const std::string me = app->loginInfo()->username;
    // Gives the invitation's position in the shared applications list. The optional keeps row 0
    // apart from no row: an invitation at index 0 tests true, and nullopt tests false. Both the
    // group id and the style must match, so another kind of application for the same group is
    // passed over.
    auto invitation = [&](const std::string& groupId) -> std::optional<int> {
        const auto& applies = ApplyViewController::shareController()->dataSource();
        for (std::size_t i = 0; i < applies.size(); ++i)
            if (applies[i].groupId == groupId && applies[i].style == ApplyEntity::kGroupInvitation)
                return static_cast<int>(i);
        return std::nullopt;
    };

    // `zhou` stays null when the group already exists, because the sign-in happens in the else-if
    // condition below. Later code reads a null `zhou` as nothing to log off.
    std::string zhouName;
    std::shared_ptr<im::ImClient> zhou;
    std::string groupId = demoGroupId(kInvitedGroupName);
    if (!groupId.empty()) {
        ctx.out << "  the group " << kInvitedGroupName << " is there since an earlier run\n";
    } else if ((zhou = demoPeerOnChat(ctx, "周航", zhouName))) {
        const std::string lin = demoUserNamed(ctx, "林小雨");
        // The user is invited in either case, while 林小雨 joins the list if she could sign in: two
        // invitees with her, one without.
        std::vector<std::string> invitees{me};
        if (!lin.empty()) invitees.push_back(lin);
        bool made = false;
        // The callback writes to the locals by reference. `made` means that an answer came,
        // whether good or bad; a non-empty `groupId` is what marks success.
        zhou->asyncCreateGroup(kInvitedGroupName, "周末骑行千岛湖，环湖一圈", invitees, "一起骑千岛湖吧", {},
                               [&](std::optional<im::ImGroup> g, std::optional<im::ImError>) {
                                   if (g) groupId = g->groupId;
                                   made = true;
                               });
        // Waits for the answer, the group's id and the invitation's arrival on the user's side.
        // The id is tested before the lookup, so an empty id is not searched for. A refused
        // creation leaves it empty, and the wait then lasts the full 20 seconds.
        if (!loop.runUntil([&] { return made && !groupId.empty() && invitation(groupId); }, 20)) {
            ctx.out << "  周航's invitation into " << kInvitedGroupName << " did not arrive\n";
            zhou->logoff(false);
            return false;
        }
        ctx.out << "  周航 made " << kInvitedGroupName << " and invited the user\n";
    } else {
        return false;
    }
    // From here on the function returns through this lambda, so 周航's client is logged off on
    // failure and success alike. A new exit added below has to use it too.
    auto done = [&](bool ok) {
        if (zhou) zhou->logoff(false);
        return ok;
    };

    ui::UiTestDriver driver(window);
    auto opened = demoOpenChatHome(driver, ctx.out);
    if (!opened.stack) return done(false);
    auto& stack = opened.stack;
    auto top = [&] { return stack->topViewController(); };
    auto& home = opened.home;
    if (!home || !home->chatListVC || !driver.tap(home->chatListVC->btnContacts)) {
        ctx.out << "  the chat row opened no chat home with its contacts button\n";
        return done(false);
    }
    demoSettle(driver);
    auto contacts = std::dynamic_pointer_cast<ContactsViewController>(top());
    if (!contacts) {
        ctx.out << "  the contacts button opened no contacts\n";
        return done(false);
    }

    // An invitation accepted on an earlier run is no longer listed, and the whole block is
    // skipped. Otherwise `row` serves as the table row too, which relies on the applications table
    // showing the shared list in the same order.
    if (auto row = invitation(groupId)) {
        if (!driver.pickRow(contacts->tableView().get(), ui::IndexPath{0, 0})) {
            ctx.out << "  the contacts show no applications row\n";
            return done(false);
        }
        demoSettle(driver);
        auto apply = std::dynamic_pointer_cast<ApplyViewController>(top());
        auto cell =
            apply ? std::dynamic_pointer_cast<ApplyFriendCell>(apply->tableView()->cellForRow(ui::IndexPath{0, *row}))
                  : nullptr;
        if (!cell) {
            ctx.out << "  the applications screen shows no invitation into " << kInvitedGroupName << "\n";
            return done(false);
        }
        if (ctx.frame) ctx.frame->writeScreen("chat-group-invitation", *window);
        driver.tap(cell->addButton);
        // Acceptance is recognised by the invitation leaving the shared list. A timeout is just
        // printed; the search of the group list further down decides whether the step can go on.
        const bool accepted = demoSettleUntil(driver, [&] { return !invitation(groupId); });
        ctx.out << "  accepted 周航's invitation into " << kInvitedGroupName << ": "
                << (accepted ? "a member now" : "the IM server did not say") << "\n";
        // Returns to the contacts screen, whose table the next pick needs on top.
        stack->popViewController(false);
        demoSettle(driver);
    }

    if (!driver.pickRow(contacts->tableView().get(), ui::IndexPath{0, 1})) {
        ctx.out << "  the contacts show no groups row\n";
        return done(false);
    }
    demoSettle(driver);
    auto list = std::dynamic_pointer_cast<GroupListViewController>(top());
    // Stays -1 when the cast failed or the group is not listed, so the test of `groupRow` also
    // guards the use of `list` after it. The match is by id, because a subject need not be unique.
    int groupRow = -1;
    if (list)
        for (std::size_t i = 0; i < list->dataSource.size(); ++i)
            if (list->dataSource[i].groupId == groupId) groupRow = static_cast<int>(i);
    if (groupRow < 0 || !driver.pickRow(list->tableView().get(), ui::IndexPath{0, groupRow})) {
        ctx.out << "  the group list does not show " << kInvitedGroupName << "\n";
        return done(false);
    }
    demoSettle(driver);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(top());
    if (!chat || !driver.tap(chat->btnGroupMember)) {
        ctx.out << "  the group's row opened no group chat with its detail button\n";
        return done(false);
    }
    demoSettle(driver);
    auto detail = std::dynamic_pointer_cast<ChatGroupDetailViewController>(top());
    if (!detail) {
        ctx.out << "  the detail button opened no group detail\n";
        return done(false);
    }
    // Each tile under its member's nick once the app's server answered.
    auto named = [&] {
        const auto tiles = detail->avatars();
        // Fewer tiles than members means the layout is behind, and this test also keeps `tiles[i]`
        // in range below. With 3 members, 2 tiles give false, while 4 tiles pass on to the name
        // check. An empty member list counts as not loaded yet.
        if (tiles.size() < detail->dataSource.size() || detail->dataSource.empty()) return false;
        // A tile whose remark still equals its data source entry has not received a nick, so one
        // such tile keeps the wait going.
        for (std::size_t i = 0; i < detail->dataSource.size(); ++i)
            if (tiles[i]->remark() == detail->dataSource[i]) return false;
        return true;
    };
    // Names that do not arrive in time are no failure: the line below then prints those tiles with
    // the remark they have.
    demoSettleUntil(driver, named);
    demoSettle(driver);
    ctx.out << "  group detail of " << detail->viewTitle() << ": " << detail->dataSource.size() << " members";
    // Starts as a colon and turns into a comma after the first tile, so three tiles print as ": A,
    // B, C" and no tiles leave the line without a trailing separator.
    const char* sep = ": ";
    for (auto* tile : detail->avatars()) {
        ctx.out << sep << tile->remark();
        sep = ", ";
    }
    ctx.out << "\n";
    if (ctx.frame) ctx.frame->writeScreen("chat-group-detail", *window);

    stack->popToRootViewController(false);
    demoSettle(driver);
    return done(true);
}

}  // namespace app
