/*
 * Has two other phones send the user friend requests and messages, then shows the results in the
 * chat home, the applications and the contacts. The peers act through IM clients of their own,
 * while the user's side is read from the shared client and the applications list. Traffic is sent
 * and awaited before the chat home opens, so its first listing can already hold it. Without the
 * peers the step still shows the screens and skips the acceptance. A completed run pops to the
 * root and logs the peers off.
 */
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "chat/contacts/apply_view_controller.h"
#include "chat/contacts/contacts_view_controller.h"
#include "chat/home/msg_home_view_controller.h"
#include "chat/list/chat_list_view_controller.h"
#include "foundation/tools/zv_tools.h"
#include "platform/im/im_client.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/me/zv_me_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace app {

namespace im = platform::im;

// The chat home from the Me tab's chat row: two people on phones of their
// own ask the user to be friends and write; the conversation list shows
// their messages, the contacts their requests; the user accepts one and
// the contacts list her under her name's pinyin.
bool demoChatHome(DemoContext& ctx) {
    namespace ui = platform::ui;
    if (!demoChatSignedIn(ctx)) return false;
    auto window = ZVTools::getMainWindow();
    auto& loop = platform::RunLoop::main();
    auto app = im::ImClient::shared();
    const std::string me = app->loginInfo()->username;

    std::string linName, zhouName;
    auto lin = demoPeerOnChat(ctx, "林小雨", linName);
    // 周航 is tried after 林小雨 has signed in, so he is never present without her. The reverse can
    // happen, and the code below therefore tests both before using the pair.
    auto zhou = lin ? demoPeerOnChat(ctx, "周航", zhouName) : nullptr;
    if (lin && zhou) {
        lin->asyncAddBuddy(me, "一起夜跑吧", nullptr);
        zhou->asyncAddBuddy(me, "我是骑行群的周航", nullptr);
        // Pairs each phone with its own text, so the loop sends one message per peer to the user.
        for (auto& [phone, text] : {std::pair{lin, std::string("今晚七点滨江步道见？")},
                                    std::pair{zhou, std::string("周末骑行去千岛湖，一起吗")}}) {
            phone->asyncSendMessage(phone->makeMessage(me, {im::ImMessageBody::makeText(text)}, false));
        }
        // Each one's request waits on the applications screen, or was
        // answered on an earlier run.
        auto settled = [&](const std::string& name) {
            // A pending request is enough here, whether it came from this run or an earlier one.
            for (const auto& apply : ApplyViewController::shareController()->dataSource())
                if (apply.applicantUsername == name) return true;
            // A one-sided follow does not count: the state must be Both, the same test that
            // confirms the acceptance further down.
            for (const auto& b : app->buddyList())
                if (b.username == name && b.followState == im::ImBuddyFollowState::Both) return true;
            return false;
        };
        // Each peer needs a settled request and a conversation on the user's side, four conditions
        // within 20 seconds. A timeout prints a line and the step continues with whatever arrived.
        const bool arrived = loop.runUntil(
            [&] {
                return settled(linName) && settled(zhouName) &&
                       app->conversationForChatter(zhouName, im::ImConversationType::Chat, false) &&
                       app->conversationForChatter(linName, im::ImConversationType::Chat, false);
            },
            20);
        if (!arrived) ctx.out << "  the other phones' requests and messages did not all arrive\n";
    } else {
        ctx.out << "  no other phones here\n";
    }

    ui::UiTestDriver driver(window);
    auto chat = demoOpenChatHome(driver, ctx.out);
    if (!chat.stack) return false;
    auto& stack = chat.stack;
    auto& home = chat.home;
    if (!home || !home->chatListVC) {
        ctx.out << "  the chat row opened no chat home\n";
        return false;
    }
    auto& list = *home->chatListVC;
    // The senders' names come from the app's server.
    demoSettle(driver);
    // The rows are refreshed after the first settle, so they are rebuilt once the names have had
    // time to come in; the second settle lays them out before they are printed.
    list.refreshDataSource();
    demoSettle(driver);
    ctx.out << "  chat home: " << list.dataSource.size() << " conversations";
    for (const auto& row : list.dataSource)
        ctx.out << "; " << ChatListViewController::displayNameOf(row) << " \""
                << ChatListViewController::subTitleMessageByConversation(row) << "\"";
    ctx.out << "\n";
    if (ctx.frame) ctx.frame->writeScreen("chat-home", *window);

    if (!driver.tap(list.btnContacts)) {
        ctx.out << "  the chat home shows no contacts button\n";
        return false;
    }
    demoSettle(driver);
    auto contacts = std::dynamic_pointer_cast<ContactsViewController>(stack->topViewController());
    if (!contacts) {
        ctx.out << "  the contacts button opened no contacts\n";
        return false;
    }
    ctx.out << "  contacts: " << contacts->unapplyCountLabel()->text() << " requests waiting\n";
    // Row 0 is the applications row. It is opened when both peers signed in, since `linName`
    // identifies the request to accept.
    if (lin && zhou && driver.pickRow(contacts->tableView().get(), ui::IndexPath{0, 0})) {
        demoSettle(driver);
        auto apply = std::dynamic_pointer_cast<ApplyViewController>(stack->topViewController());
        if (apply) {
            if (ctx.frame) ctx.frame->writeScreen("chat-applications", *window);
            // Stays -1 when no request carries her username. The cell lookup is then skipped, and
            // the step takes her for a friend from an earlier run.
            int linRow = -1;
            for (std::size_t i = 0; i < apply->dataSource().size(); ++i)
                if (apply->dataSource()[i].applicantUsername == linName) linRow = static_cast<int>(i);
            auto cell = linRow < 0 ? nullptr
                                   : std::dynamic_pointer_cast<ApplyFriendCell>(
                                         apply->tableView()->cellForRow(ui::IndexPath{0, linRow}));
            if (cell && driver.tap(cell->addButton)) {
                // The tap only starts the acceptance. It is confirmed when the buddy list reports
                // her as Both, and after 15 seconds without that the printed line says so while
                // the step goes on.
                const bool friends = loop.runUntil(
                    [&] {
                        for (const auto& b : app->buddyList())
                            if (b.username == linName && b.followState == im::ImBuddyFollowState::Both) return true;
                        return false;
                    },
                    15);
                ctx.out << "  accepted 林小雨's request: " << (friends ? "friends now" : "the IM server did not say")
                        << "\n";
            } else if (linRow < 0) {
                ctx.out << "  林小雨 is a friend since an earlier run\n";
            }
            // Brings the contacts back on top before they are reloaded and written out below.
            stack->popViewController(false);
            demoSettle(driver);
        }
    }
    // Reloads even when nothing was accepted, so the screenshot reflects the current buddy list on
    // each path that gets here.
    contacts->reloadDataSource();
    demoSettle(driver);
    if (ctx.frame) ctx.frame->writeScreen("chat-contacts", *window);

    stack->popToRootViewController(false);
    demoSettle(driver);
    // The two are tested separately because 林小雨 may have signed in when 周航 could not.
    if (lin) lin->logoff(false);
    if (zhou) zhou->logoff(false);
    return true;
}

}  // namespace app
