#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_phone.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/application.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "profile/me/zv_me_view_controller.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/follow/zv_follow_view_controller.h"
#include "social/friends/zv_friend_contacts_view_controller.h"
#include "social/friends/zv_new_friends_view_controller.h"
#include "social/search/zv_add_friends_view_controller.h"
#include "social/search/zv_user_search_view_controller.h"

namespace app {

namespace {

namespace ui = platform::ui;

// Whether two users are friends, and whether `user` asked `other` and waits,
// as the server's operators see it.
struct FriendsState {
    bool friends = false;
    bool asked = false;
};
FriendsState friendsState(DemoContext& ctx, std::int64_t user, std::int64_t other) {
    FriendsState state;
    if (auto answer = demoStandIn(ctx, "friend_state", {{"user_id", user}, {"other_id", other}})) {
        state.friends = answer->value("friends", false);
        state.asked = answer->value("asked", false);
    }
    return state;
}

Json friendsTakePushes(DemoContext& ctx, std::int64_t user) {
    auto answer = demoStandIn(ctx, "take_pushes", {{"user_id", user}});
    return answer ? answer->value("pushes", Json::array()) : Json::array();
}

bool friendsWait(ui::UiTestDriver& driver, const std::function<bool()>& done, double seconds = 10) {
    const bool ok = platform::RunLoop::main().runUntil(done, seconds);
    demoSettle(driver);
    return ok;
}

// The pushes the server sent the user's phone arrive while the app is in
// the background; the user opens them from the notifications.
int friendsOpenPushes(DemoContext& ctx, std::int64_t me) {
    auto& application = platform::Application::shared();
    const Json pushes = friendsTakePushes(ctx, me);
    if (pushes.empty()) return 0;
    application.enterBackground();
    for (const auto& payload : pushes) application.deliverRemoteNotification(payload);
    application.enterForeground();
    return static_cast<int>(application.deliverDueLocalNotifications());
}

std::string friendsNick(const std::shared_ptr<UserModel>& user) {
    return user && user->nick.is_string() ? user->nick.get<std::string>() : "";
}

template <class T>
std::shared_ptr<T> friendsTop(const std::shared_ptr<ui::NavigationController>& stack) {
    return std::dynamic_pointer_cast<T>(stack->topViewController());
}

}  // namespace

// Friends: 林小雨 follows the user; from the Me tab's fans the user opens
// her home page and asks her to be friends; she accepts on her phone, and
// the push of it opens the friend list. From there the add-friends screen
// suggests her friend 周航, and the exact search finds him by his id; then
// 周航 asks from his phone, and the user accepts the request the push opens.
bool demoFriends(DemoContext& ctx) {
    auto window = ZVTools::getMainWindow();
    if (!window || !ZVAppInstance::hasLogin()) {
        ctx.out << "  nobody is signed in\n";
        return false;
    }
    const std::int64_t me = ZVAppInstance::userId();
    std::string error;
    const DemoPhone* linPhone = demoPeer(ctx, "林小雨", error);
    const DemoPhone* zhouPhone = linPhone ? demoPeer(ctx, "周航", error) : nullptr;
    if (!linPhone || !zhouPhone) {
        ctx.out << "  the other phones did not sign in: " << error << "\n";
        return true;
    }
    const std::int64_t lin = linPhone->userId, zhou = zhouPhone->userId;
    if (friendsState(ctx, me, lin).friends && friendsState(ctx, me, zhou).friends) {
        ctx.out << "  林小雨 and 周航 are friends since an earlier run\n";
        return true;
    }

    ui::UiTestDriver driver(window);
    DemoMeTab tab = demoOpenMeTab(driver, ctx.out);
    if (!tab) return false;
    auto stack = tab.stack;
    auto meTab = tab.me;
    demoSettle(driver);

    // 林小雨 follows the user on her phone; the user finds her among the fans.
    if (!linPhone->follow(me, &error)) ctx.out << "  林小雨 could not follow the user: " << error << "\n";
    if (!friendsState(ctx, me, lin).friends) {
        demoTapInScroll(driver, *meTab->backSV, meTab->followedNumLabel.get());
        demoSettle(driver);
        auto fans = friendsTop<ZVFollowViewController>(stack);
        if (!fans) {
            ctx.out << "  the fans count opened no fans list\n";
            return false;
        }
        friendsWait(driver, [&] { return !fans->rows().empty(); });
        int row = -1;
        for (std::size_t i = 0; i < fans->rows().size(); ++i)
            if (fans->rows()[i].userId() == lin) row = static_cast<int>(i);
        if (row < 0 || !driver.pickRow(fans->followTV.get(), {0, row})) {
            ctx.out << "  林小雨 is not among the fans\n";
            return false;
        }
        demoSettle(driver);
        auto page = friendsTop<ZVUserInfoViewController>(stack);
        if (!page) {
            ctx.out << "  her row opened no home page\n";
            return false;
        }
        friendsWait(driver, [&] {
            return ui::UiTestDriver::isVisible(page->addFriendBtn.get()) ||
                   ui::UiTestDriver::isVisible(page->followBtn.get());
        });
        if (ui::UiTestDriver::isVisible(page->addFriendBtn.get())) driver.tap(page->addFriendBtn);
        friendsWait(driver, [&] { return friendsState(ctx, me, lin).asked; });
        ctx.out << "  asked 林小雨 to be friends from her home page: "
                << (friendsState(ctx, me, lin).asked ? "the request waits for her" : "no request went out") << "\n";
        // She accepts on her phone; the push of it opens the friend list.
        linPhone->acceptFriend(me);
    }
    const int opened = friendsOpenPushes(ctx, me);
    auto list = friendsTop<ZVFriendContactsViewController>(stack);
    if (!list) {
        ctx.out << "  the acceptance's push (" << opened << " opened) brought no friend list\n";
        return false;
    }
    friendsWait(driver, [&] { return !list->friendList.empty(); });
    ctx.out << "  friend list from the acceptance's push:";
    for (const auto& user : list->friendList) ctx.out << " " << friendsNick(user);
    ctx.out << "\n";
    if (ctx.frame) ctx.frame->writeScreen("friends", *window);

    // 周航 and 林小雨 are friends on their phones: the add-friends screen
    // suggests him.
    if (!friendsState(ctx, lin, zhou).friends && zhouPhone->askFriend(lin)) linPhone->acceptFriend(zhou);
    friendsTakePushes(ctx, lin);
    friendsTakePushes(ctx, zhou);
    driver.tap(list->addFriendBtn);
    demoSettle(driver);
    auto add = friendsTop<ZVAddFriendsViewController>(stack);
    if (!add) {
        ctx.out << "  the add button opened no add-friends screen\n";
        return false;
    }
    friendsWait(driver, [&] { return !add->maybeFriendModels.empty(); });
    ctx.out << "  people the user may know:";
    for (const auto& user : add->maybeFriendModels) ctx.out << " " << friendsNick(user);
    ctx.out << "\n";
    if (ctx.frame) ctx.frame->writeScreen("add-friends", *window);

    // The exact search by 周航's id.
    driver.pickRow(add->tableView.get(), {0, 1});
    demoSettle(driver);
    auto search = friendsTop<ZVUserSearchViewController>(stack);
    if (!search) {
        ctx.out << "  the exact search row opened no search\n";
        return false;
    }
    driver.type(search->queryTF.get(), std::to_string(zhou));
    driver.tap(search->searchBtn);
    friendsWait(driver, [&] { return !search->userModels.empty() || ui::AlertView::topAlert(); });
    ctx.out << "  searched " << zhou << ": " << search->userModels.size() << " found";
    if (!search->userModels.empty()) ctx.out << ", " << friendsNick(search->userModels.front());
    ctx.out << "\n";
    if (ctx.frame) ctx.frame->writeScreen("user-search", *window);
    if (auto alert = ui::AlertView::topAlert()) alert->tapButton(0);

    // 周航 asks on his phone; the user accepts from the push.
    if (!friendsState(ctx, me, zhou).friends && zhouPhone->askFriend(me)) {
        friendsOpenPushes(ctx, me);
        auto asked = friendsTop<ZVNewFriendsViewController>(stack);
        if (!asked) {
            ctx.out << "  the request's push brought no new-friends screen\n";
            return false;
        }
        friendsWait(driver, [&] { return !asked->userModels.empty(); });
        if (ctx.frame) ctx.frame->writeScreen("new-friends", *window);
        auto* cell = dynamic_cast<ZVNewFriendCell*>(asked->tableView->cellForRow({0, 0}).get());
        if (!cell || !driver.tap(cell->operationBtn)) {
            ctx.out << "  the request shows no accept button\n";
            return false;
        }
        asked.reset();
        friendsWait(driver, [] { return ui::AlertView::topAlert() != nullptr; });
        auto alert = ui::AlertView::topAlert();
        ctx.out << "  accepted 周航's friend request: " << (alert ? alert->title + ", " + alert->message : "no answer")
                << "\n";
        if (ctx.frame) ctx.frame->writeScreen("friend-accepted", *window);
        if (alert) alert->tapButton(0);
    }
    stack->popToRootViewController(false);
    demoSettle(driver);
    return true;
}

}  // namespace app
