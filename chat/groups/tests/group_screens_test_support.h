#pragma once
// The group screens between the app, signed in to IM through its wiring, and
// other people's phones on the same loopback IM server, driven on the test
// window as the user would.
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/contacts/contacts_view_controller.h"
#include "chat/groups/group_list_view_controller.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "platform/widgets/hud.h"

// What a group's owner hears of those who ask to join, and an invitee of
// the invitations.
struct GroupsHeard : platform::im::ImChatDelegate {
    struct Application {
        std::string groupId, groupName, applicant, reason;
    };
    std::vector<Application> applications;
    std::vector<std::pair<std::string, std::string>> invitations;  // group, text
    void didReceiveApplyToJoinGroup(const std::string& g, const std::string& name, const std::string& applicant,
                                    const std::string& reason) override {
        applications.push_back({g, name, applicant, reason});
    }
    void didReceiveGroupInvitationFrom(const std::string& g, const std::string&, const std::string& text) override {
        invitations.emplace_back(g, text);
    }
};

class GroupListScreensTest : public ChatPeopleTest {
protected:
    void SetUp() override {
        ChatPeopleTest::SetUp();
        driver_ = std::make_unique<platform::ui::UiTestDriver>();
        ZVTools::setMainWindow(driver_->window().sharedAs<platform::ui::Window>());
    }
    void TearDown() override {
        resumeImServer();
        nav_.reset();
        driver_.reset();
        ChatPeopleTest::TearDown();
    }

    // The group list as the user reaches it: the contacts' groups row.
    std::shared_ptr<GroupListViewController> openGroupList() {
        nav_ = driver_->openInNavigation(std::make_shared<platform::ui::ViewController>());
        auto contacts = std::dynamic_pointer_cast<ContactsViewController>(
            platform::ui::ScreenFactory::create(ContactsViewController::kClassName));
        EXPECT_TRUE(contacts) << "no contacts screen is registered";
        if (!contacts) return nullptr;
        nav_->pushViewController(contacts, false);
        driver_->settle();
        EXPECT_TRUE(driver_->pickRow(contacts->tableView().get(), platform::ui::IndexPath{0, 1}));
        driver_->settle();
        auto list = top<GroupListViewController>();
        EXPECT_TRUE(list) << "the groups row opened no group list";
        return list;
    }
    template <class T>
    std::shared_ptr<T> top() const {
        return nav_ ? std::dynamic_pointer_cast<T>(nav_->topViewController()) : nullptr;
    }
    // Runs the loop (answers from the servers) and lays the window out until
    // `done`; the device's clock stands still.
    bool settleUntil(const std::function<bool()>& done, double seconds = 15) {
        const bool ok = runUntil(
            [&] {
                driver_->settle();
                return done();
            },
            seconds);
        driver_->settle();
        return ok;
    }
    // The user waits a moment (a box fading away).
    void pause(double seconds) {
        advance(seconds);
        driver_->settle();
    }
    // The texts of a table's rows, as shown.
    static std::vector<std::string> rowTexts(platform::ui::TableView& table) {
        std::vector<std::string> out;
        const int rows = table.dataSource.lock() ? table.dataSource.lock()->numberOfRows(table, 0) : 0;
        for (int r = 0; r < rows; ++r) {
            table.scrollToRow({0, r}, platform::ui::TableViewScrollPosition::Middle, false);
            auto cell = table.cellForRow({0, r});
            out.push_back(cell && cell->textLabel() ? cell->textLabel()->text() : std::string("?"));
        }
        return out;
    }
    // A short message on the window, or a HUD's text, now on screen.
    bool shows(const std::string& text) const {
        for (auto* hud : driver_->findAll<platform::widgets::ProgressHUD>())
            if (hud->isShowing() && hud->labelText() == text) return true;
        return false;
    }
    void writePicture(const std::string& name) {
        driver_->settle();
        ASSERT_TRUE(platform::render::writeScreenPng(driver_->window(),
                                                     std::string(platform::testing::testOutputDir()) + "/" + name));
    }
    // A group made on a person's phone, as the service then has it.
    platform::im::ImGroup groupOf(ChatPerson& owner, const std::string& subject, const std::string& description,
                                  platform::im::ImGroupStyle style, const std::vector<std::string>& members = {}) {
        std::optional<platform::im::ImGroup> made;
        bool done = false;
        owner.client->asyncCreateGroup(subject, description, members, "", {style, 200}, [&](auto g, auto e) {
            EXPECT_FALSE(e) << e->description;
            made = g;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return made.value_or(platform::im::ImGroup{});
    }
    // The group as someone's phone fetches it from the service.
    platform::im::ImGroup fetched(platform::im::ImClient& client, const std::string& groupId) {
        std::optional<platform::im::ImGroup> got;
        bool done = false;
        client.asyncFetchGroupInfo(groupId, [&](auto g, auto) {
            got = g;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return got.value_or(platform::im::ImGroup{});
    }
    // The IM server stops answering (its process paused) until resumed: the
    // connections stay open, every request waits.
    void pauseImServer() {
        ::kill(platform::im::testing::sharedImServer().pid(), SIGSTOP);
        paused_ = true;
    }
    void resumeImServer() {
        if (paused_) ::kill(platform::im::testing::sharedImServer().pid(), SIGCONT);
        paused_ = false;
    }

    std::unique_ptr<platform::ui::UiTestDriver> driver_;
    std::shared_ptr<platform::ui::NavigationController> nav_;
    bool paused_ = false;
};
