// Friend requests and group invitations sent from other people's phones,
// answered on the applications screen: a record goes once the IM server
// took the answer, and stays (with the user told) when it could not.
#include <algorithm>
#include <filesystem>

#include "chat/contacts/apply_view_controller.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/render/render.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/hud.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

class ApplicationsTest : public ChatPeopleTest {
protected:
    std::shared_ptr<ApplyViewController> open(ui::UiTestDriver& driver) {
        // The device's window, where hints show.
        ZVTools::setMainWindow(driver.window().sharedAs<ui::Window>());
        auto screen = ApplyViewController::shareController();
        auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
        nav->pushViewController(screen, false);
        driver.settle();
        return screen;
    }
    static bool hinted(ui::UiTestDriver& driver, const std::string& text) {
        for (auto* hud : driver.findAll<platform::widgets::ProgressHUD>())
            if (hud->labelText() == text) return true;
        return false;
    }
    static std::size_t shownCount() { return ApplyViewController::shareController()->dataSource().size(); }
    std::vector<std::string> storedApplicants() {
        std::vector<std::string> out;
        for (const auto& e :
             InvitationManager::sharedInstance().applyEmtitiesWithloginUser(me).value_or(std::vector<ApplyEntity>{}))
            out.push_back(e.applicantUsername.value_or("") + "/" + std::to_string(e.style.value_or(-1)) + "/" +
                          e.reason.value_or(""));
        return out;
    }
    std::shared_ptr<ApplyFriendCell> cellAt(ApplyViewController& screen, int row) {
        return std::dynamic_pointer_cast<ApplyFriendCell>(screen.tableView()->cellForRow(ui::IndexPath{0, row}));
    }
    static bool isBuddyOf(im::ImClient& client, const std::string& name) {
        for (const auto& b : client.buddyList())
            if (b.username == name && b.followState == im::ImBuddyFollowState::Both) return true;
        return false;
    }
};

TEST_F(ApplicationsTest, FriendRequestsFromOtherPhonesAreAcceptedAndDeclined) {
    signInApp();
    auto bob = person("Bob");
    auto cai = person("Cai");
    ASSERT_TRUE(bob && cai);
    bob->client->asyncAddBuddy(me, "我是Bob", nullptr);
    ASSERT_TRUE(runUntil([] { return shownCount() == 1; }));
    cai->client->asyncAddBuddy(me, "一起跑步吧", nullptr);
    ASSERT_TRUE(runUntil([] { return shownCount() == 2; }));

    // Their nicks come from the app's server.
    ASSERT_TRUE(runUntil([&] {
        auto cache = ZVCacheManager::shareCacheManager();
        return cache->getUserInfo(Json(bob->name)) && cache->getUserInfo(Json(cai->name));
    }));

    ui::UiTestDriver driver;
    auto screen = open(driver);
    EXPECT_EQ(screen->title(), MSLocalizedString("title.apply"));
    // Newest first: what the requests said under who sent them.
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 2);
    EXPECT_EQ(cellAt(*screen, 0)->titleLabel->text(), "Cai");
    EXPECT_EQ(cellAt(*screen, 0)->contentLabel->text(), "一起跑步吧");
    EXPECT_EQ(cellAt(*screen, 1)->titleLabel->text(), "Bob");
    EXPECT_EQ(cellAt(*screen, 1)->contentLabel->text(), "我是Bob");
    EXPECT_EQ(storedApplicants(), (std::vector<std::string>{bob->name + "/0/我是Bob", cai->name + "/0/一起跑步吧"}));
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "chat_applications.png";
    ASSERT_TRUE(platform::render::renderWindow(driver.window(), 2)->writePng(out));

    // Accepting Bob: both see each other; only his record goes.
    ASSERT_TRUE(driver.tap(cellAt(*screen, 1)->addButton));
    ASSERT_TRUE(runUntil([] { return shownCount() == 1; }));
    driver.settle();
    ASSERT_TRUE(runUntil([&] { return isBuddyOf(*bob->client, me) && isBuddyOf(*im::ImClient::shared(), bob->name); }));
    EXPECT_EQ(storedApplicants(), std::vector<std::string>{cai->name + "/0/一起跑步吧"});

    // Declining Cai: her phone hears it.
    ASSERT_TRUE(driver.tap(cellAt(*screen, 0)->refuseButton));
    ASSERT_TRUE(runUntil([] { return shownCount() == 0; }));
    ASSERT_TRUE(runUntil([&] { return !cai->rejectedBy.empty(); }));
    EXPECT_EQ(cai->rejectedBy.front(), me);
    EXPECT_TRUE(storedApplicants().empty());
}

TEST_F(ApplicationsTest, AnAnswerTheServerDidNotTakeKeepsTheRecordAndARepeatBringsItsNewMessage) {
    signInApp();
    auto bob = person("Bob");
    ASSERT_TRUE(bob);
    bob->client->asyncAddBuddy(me, "第一次", nullptr);
    ASSERT_TRUE(runUntil([] { return shownCount() == 1; }));
    // Bob takes his request back and asks again with a new message (while
    // one waits, the IM server passes on no second).
    std::optional<bool> withdrawn;
    bob->client->asyncRemoveBuddy(me, [&](auto e) { withdrawn = !e; });
    ASSERT_TRUE(runUntil([&] { return withdrawn.has_value(); }));
    ASSERT_TRUE(*withdrawn);
    bob->client->asyncAddBuddy(me, "再问一次", nullptr);
    ASSERT_TRUE(runUntil([] {
        return ApplyViewController::shareController()->dataSource().front().reason ==
               std::optional<std::string>("再问一次");
    }));
    EXPECT_EQ(shownCount(), 1u);
    EXPECT_EQ(storedApplicants(), std::vector<std::string>{bob->name + "/0/再问一次"});

    ui::UiTestDriver driver;
    auto screen = open(driver);
    // A reload reads the store: the new message, not the first.
    EXPECT_EQ(cellAt(*screen, 0)->contentLabel->text(), "再问一次");
    im::ImClient::shared()->logoff(false);
    ASSERT_TRUE(driver.tap(cellAt(*screen, 0)->addButton));
    ASSERT_TRUE(runUntil([&] { return !screen->isAnswering(screen->dataSource().front()); }));
    EXPECT_EQ(shownCount(), 1u);
    EXPECT_EQ(storedApplicants(), std::vector<std::string>{bob->name + "/0/再问一次"});
    EXPECT_TRUE(hinted(driver, MSLocalizedString("apply.failed")));
    // Empties the list, keeps the store (a log-off of chat).
    screen->clear();
    EXPECT_EQ(shownCount(), 0u);
    EXPECT_EQ(storedApplicants().size(), 1u);
}

TEST_F(ApplicationsTest, AcceptingAGroupInvitationJoinsTheGroupAndDecliningLeavesIt) {
    signInApp();
    auto bob = person("Bob");
    ASSERT_TRUE(bob);
    std::optional<im::ImGroup> morning, night;
    bob->client->asyncCreateGroup("晨跑团", "", {me}, "来晨跑", {im::ImGroupStyle::PrivateOnlyOwnerInvite, 50},
                                  [&](auto g, auto) { morning = g; });
    ASSERT_TRUE(runUntil([&] { return morning.has_value(); }));
    ASSERT_TRUE(runUntil([] { return shownCount() == 1; }));
    bob->client->asyncCreateGroup("夜跑团", "", {me}, "来夜跑", {im::ImGroupStyle::PrivateOnlyOwnerInvite, 50},
                                  [&](auto g, auto) { night = g; });
    ASSERT_TRUE(runUntil([&] { return night.has_value(); }));
    ASSERT_TRUE(runUntil([] { return shownCount() == 2; }));

    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_EQ(cellAt(*screen, 0)->titleLabel->text(), MSLocalizedString("title.groupApply"));
    ASSERT_EQ(cellAt(*screen, 0)->contentLabel->text(), "来夜跑");
    ASSERT_TRUE(driver.tap(cellAt(*screen, 1)->addButton));  // the morning group
    ASSERT_TRUE(runUntil([] { return shownCount() == 1; }));
    driver.settle();
    ASSERT_TRUE(driver.tap(cellAt(*screen, 0)->refuseButton));  // the night group
    ASSERT_TRUE(runUntil([] { return shownCount() == 0; }));

    auto joined = [&](const std::string& id) {
        for (const auto& g : im::ImClient::shared()->groupList())
            if (g.groupId == id) return true;
        return false;
    };
    EXPECT_TRUE(joined(morning->groupId));
    EXPECT_FALSE(joined(night->groupId));
    // What Bob writes reaches the app in the group it joined only.
    auto count = [&](const std::string& id) {
        auto c = im::ImClient::shared()->conversationForChatter(id, im::ImConversationType::GroupChat, false);
        return c ? c->loadNumbersOfMessages(100, 0).size() : 0u;
    };
    // Both go on Bob's one stream, the night group's first: by the time the
    // morning's message is in, the other would have come before it.
    bob->client->asyncSendMessage(bob->client->makeMessage(night->groupId, {im::ImMessageBody::makeText("夜")}, true));
    sends(*bob, im::ImMessageBody::makeText("早"), morning->groupId, true);
    ASSERT_TRUE(runUntil([&] { return count(morning->groupId) == 1u; }));
    EXPECT_EQ(count(night->groupId), 0u);
}

}  // namespace
