#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "account/session/zv_account_manager.h"
#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "chat/contacts/contacts_view_controller.h"
#include "chat/groups/contact_selection_view_controller.h"
#include "chat/groups/create_group_view_controller.h"
#include "chat/groups/group_list_view_controller.h"
#include "chat/groups/public_group_list_view_controller.h"
#include "chat/home/msg_home_view_controller.h"
#include "chat/list/chat_list_view_controller.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/lang/ms_localizable.h"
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

constexpr const char* kDemoGroupName = "滨江夜跑团";

// The IM name of one of the demo's other people; empty when that phone
// cannot sign in.
std::string demoUserNamed(DemoContext& ctx, const std::string& nick) {
    std::string error;
    const DemoPhone* peer = demoPeer(ctx, nick, error);
    return peer ? peer->imName() : std::string();
}

bool demoHasGroup(const std::string& subject) {
    for (const auto& g : im::ImClient::shared()->groupList())
        if (g.groupSubject == subject) return true;
    return false;
}

// Runs the loop in real time and lays the screens out until `done`.
template <class Done>
bool demoSettleUntil(ui::UiTestDriver& driver, Done done, double seconds = 20) {
    return platform::RunLoop::main().runUntil(
        [&] {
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
    auto window = ZVTools::getMainWindow();
    if (!window || !ZVAppInstance::hasLogin()) {
        ctx.out << "  nobody is signed in\n";
        return false;
    }
    auto& loop = platform::RunLoop::main();
    auto app = im::ImClient::shared();
    if (!loop.runUntil([&] { return ZVAccountManager::judgeHxLoginStatus() && app->loginInfo(); }, 20)) {
        ctx.out << "  chat did not sign in\n";
        return false;
    }

    ui::UiTestDriver driver(window);
    auto tab = demoOpenMeTab(driver, ctx.out);
    if (!tab) return false;
    auto& stack = tab.stack;
    auto* chatRow = tab.me->entryTitled(MSLocalizedString("common.me.chat.text"));
    if (!chatRow || !demoTapInScroll(driver, *tab.me->backSV, chatRow)) {
        ctx.out << "  the Me tab shows no chat row\n";
        return false;
    }
    demoSettle(driver);
    auto home = std::dynamic_pointer_cast<MsgHomeViewController>(stack->topViewController());
    if (!home || !home->chatListVC || !driver.tap(home->chatListVC->btnContacts)) {
        ctx.out << "  the chat row opened no chat home with its contacts button\n";
        return false;
    }
    demoSettle(driver);
    auto contacts = std::dynamic_pointer_cast<ContactsViewController>(stack->topViewController());
    if (!contacts || !driver.pickRow(contacts->tableView().get(), ui::IndexPath{0, 1})) {
        ctx.out << "  the contacts show no groups row\n";
        return false;
    }
    demoSettle(driver);
    auto list = std::dynamic_pointer_cast<GroupListViewController>(stack->topViewController());
    if (!list || list->navigationItem().rightBarButtonItems.size() < 2) {
        ctx.out << "  the groups row opened no group list with its bar buttons\n";
        return false;
    }
    auto top = [&] { return stack->topViewController(); };

    const std::string lin = demoUserNamed(ctx, "林小雨");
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
        driver.tap(form->groupTypeSwitch());
        driver.tap(form->groupMemberSwitch());
        form->view()->endEditing(true);
        demoSettle(driver);
        if (ctx.frame) ctx.frame->writeScreen("chat-group-create", *window);
        driver.tapBarButton(form->navigationItem().rightBarButtonItem().get());
        demoSettle(driver);
        auto chooser = std::dynamic_pointer_cast<ContactSelectionViewController>(top());
        const auto row = chooser ? chooser->indexPathOf(lin) : std::nullopt;
        if (!row || !driver.pickRow(chooser->tableView().get(), *row)) {
            ctx.out << "  the member chooser does not offer 林小雨\n";
            return false;
        }
        demoSettle(driver);
        if (ctx.frame) ctx.frame->writeScreen("chat-group-members", *window);
        driver.tap(chooser->doneButton());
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
    demoSettleUntil(driver, [&] { return !publicGroups->dataSource.empty(); });
    ctx.out << "  public groups: " << publicGroups->dataSource.size() << "\n";
    if (ctx.frame) ctx.frame->writeScreen("chat-public-groups", *window);

    stack->popToRootViewController(false);
    demoSettle(driver);
    return true;
}

}  // namespace app
