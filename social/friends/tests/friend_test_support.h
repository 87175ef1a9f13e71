#pragma once
// The friend screens against the stand-in server: the social fixture with
// the app's window known to the tools and the push router, so that pushes
// open their screens on it and a push-made root gives way to the tab bar.
#include <memory>
#include <string>
#include <vector>

#include "foundation/tools/zv_tools.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/window.h"
#include "shell/app/zv_push_service_handler.h"
#include "social/follow/tests/social_test_support.h"
#include "social/friends/zv_new_friend_cell.h"

namespace friendtest {

class FriendServerTest : public socialtest::SocialServerTest {
protected:
    void SetUp() override {
        SocialServerTest::SetUp();
        window = std::make_shared<platform::ui::Window>();
        driver = std::make_unique<platform::ui::UiTestDriver>(window);
        ZVTools::setMainWindow(window);
        ZVPushServiceHandler::sharedInstance().setAppWindow(window);
    }
    void TearDown() override {
        ZVPushServiceHandler::resetForTesting();
        SocialServerTest::TearDown();
        window.reset();
    }
    // The signed-in user becomes this one (whose session the sign-up left).
    static void signInAs(std::int64_t uid) {
        ZVAppInstance::setLoginState(uid);
        UserModel::shareUserModel()->userID = uid;
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
    }
    // The pushes the server left for the user, opened from the phone's
    // notifications while the app runs: each screen goes onto the stack on top.
    int openPushesFor(std::int64_t uid) {
        int opened = 0;
        for (const auto& payload : appServer().takePushes(uid))
            if (ZVPushServiceHandler::sharedInstance().handlePushInfo(payload, false, false)) ++opened;
        settle();
        return opened;
    }
    platform::ui::NavigationController* stack() const { return driver->topNavigation(); }
    template <class T>
    std::shared_ptr<T> top() const {
        auto* nav = stack();
        return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
    }
    // The visible row cells of a table, in row order.
    static std::vector<ZVNewFriendCell*> rowCells(platform::ui::TableView& table, int section = 0) {
        std::vector<ZVNewFriendCell*> out;
        for (int row = 0; row < table.numberOfRows(section); ++row)
            if (auto* cell = dynamic_cast<ZVNewFriendCell*>(table.cellForRow({section, row}).get()))
                out.push_back(cell);
        return out;
    }
    static std::vector<std::string> nicks(platform::ui::TableView& table, int section = 0) {
        std::vector<std::string> out;
        for (auto* cell : rowCells(table, section)) out.push_back(cell->userNick->text());
        return out;
    }
    // The alert on top, as "title / message".
    static std::string alertText() {
        auto alert = platform::ui::AlertView::topAlert();
        return alert ? alert->title + " / " + alert->message : "";
    }

    std::shared_ptr<platform::ui::Window> window;
};

}  // namespace friendtest
