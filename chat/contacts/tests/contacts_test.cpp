// The contacts screen and the add-friend screen against the IM server, with
// buddies who have phones of their own.
#include <filesystem>

#include "chat/contacts/add_friend_view_controller.h"
#include "chat/contacts/apply_view_controller.h"
#include "chat/contacts/contacts_view_controller.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/list/base_table_view_cell.h"
#include "chat/list/em_search_display_controller.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/hud.h"
#include "platform/widgets/refresh.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

class ContactsTest : public ChatPeopleTest {
protected:
    // Opened by its class name, as the conversation list opens it.
    std::shared_ptr<ContactsViewController> open(ui::UiTestDriver& driver) {
        // Hints show in the main window, so it has to be the driver's own for hinted() to find
        // them.
        ZVTools::setMainWindow(driver.window().sharedAs<ui::Window>());
        auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
        auto screen =
            std::dynamic_pointer_cast<ContactsViewController>(ui::ScreenFactory::create("ContactsViewController"));
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here, null is returned, and each test asserts on the result.
        EXPECT_TRUE(screen) << "not registered by the wiring";
        if (!screen) return nullptr;
        nav->pushViewController(screen, false);
        driver.settle();
        // The buddy list arrives from the server after the push. The pull-to-refresh header stops
        // refreshing when that load ends, so rows read earlier could still be missing.
        EXPECT_TRUE(runUntil([&] { return !screen->slimeView()->isRefreshing(); })) << "the buddy list did not come";
        driver.settle();
        return screen;
    }
    // The sections as the user reads them: each letter with its names.
    static std::vector<std::string> sections(ContactsViewController& screen) {
        std::vector<std::string> out;
        // Indexes dataSource and sectionTitles side by side, without the offset of one that table
        // sections carry for the fixed rows. Empty letters are left out, so a lone Ann reads as
        // "A: Ann".
        for (std::size_t s = 0; s < screen.dataSource.size(); ++s) {
            if (screen.dataSource[s].empty()) continue;
            std::string line = screen.sectionTitles[s] + ":";
            for (const auto& c : screen.dataSource[s]) line += " " + c.name;
            out.push_back(line);
        }
        return out;
    }
    // Makes a person with this nick and a buddy of the signed-in user, or returns null when the
    // person could not be made, which callers must check.
    std::shared_ptr<ChatPerson> friendNamed(const std::string& nick) {
        auto p = person(nick);
        if (!p) return nullptr;
        befriend(*p);
        // The app knows the person's profile, as it does of those it chats with.
        ZVUserInstance::huanxinMgr()->getGroupUserInfo({p->name});
        // The profile comes later, and a row falls back to the user name while the nick is not
        // cached. Waiting here lets the tests expect nicks. The result is not checked, so a
        // profile that fails to come shows up later as a wrong name in the list.
        runUntil([&] { return ZVCacheManager::shareCacheManager()->getUserInfo(Json(p->name)) != nullptr; });
        return p;
    }
    static bool hinted(ui::UiTestDriver& driver, const std::string& text) {
        for (auto* hud : driver.findAll<platform::widgets::ProgressHUD>())
            if (hud->labelText() == text) return true;
        return false;
    }
};

TEST_F(ContactsTest, BuddiesAreListedUnderTheInitialsOfTheirNamesPinyin) {
    signInApp();
    std::vector<std::shared_ptr<ChatPerson>> friends;
    // Several of these characters have two readings: 曾 is ceng or zeng, 单 is dan or shan, 尉 is wei
    // or yu. Read as ordinary words they would file under C, D and W, but as family names they
    // belong under Z, S and Y. 曾小贤 also checks the order inside a letter, since zeng sorts before
    // zhang.
    for (const char* nick : {"张伟", "曾小贤", "阿朵", "Bob", "李雷", "单田芳", "朴树", "尉迟敬"}) {
        auto p = friendNamed(nick);
        ASSERT_TRUE(p) << nick;
        friends.push_back(p);
    }
    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_TRUE(screen);
    // The signed-in user (Ann) is listed too; 曾, 单, 朴 and 尉迟 read as family names.
    EXPECT_EQ(sections(*screen), (std::vector<std::string>{"A: 阿朵 Ann", "B: Bob", "L: 李雷", "P: 朴树", "S: 单田芳",
                                                           "Y: 尉迟敬", "Z: 曾小贤 张伟"}));
    auto& table = *screen->tableView();
    // Only letters that have buddies are offered, while the table keeps a section for the empty
    // ones too. A position in this list is therefore not a section number: S is at position 4 here
    // but is section 19.
    EXPECT_EQ(screen->sectionIndexTitles(table), (std::vector<std::string>{"A", "B", "L", "P", "S", "Y", "Z"}));
    // An index letter goes to its own section, whatever letters are missing.
    EXPECT_EQ(screen->sectionForSectionIndexTitle(table, "S", 4), 1 + ('S' - 'A'));
    // The index shows its letters at the list's right edge; a tap on one
    // brings its section into sight.
    auto* index = table.sectionIndexView();
    ASSERT_TRUE(index);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(index));
    EXPECT_EQ(index->titles(), screen->sectionIndexTitles(table));
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "chat_contacts.png";
    ASSERT_TRUE(platform::render::renderWindow(driver.window(), 2)->writePng(out));
    // Title 6 is Z, the last of the seven shown. The null view asks for window coordinates, which
    // tapAt works in.
    ASSERT_TRUE(driver.tapAt(index->convertPointToView(index->rectForTitle(6).center(), nullptr)));
    driver.settle();
    const int zSection = 1 + ('Z' - 'A');
    bool zShown = false;
    for (const auto& ip : table.indexPathsForVisibleRows()) zShown = zShown || ip.section == zSection;
    EXPECT_TRUE(zShown) << "the tap on Z did not bring its section into sight";
    // A visible Z row alone could be the first of two. The bottom edge of the visible part must
    // also reach the end of the section, with half a point allowed for rounding.
    EXPECT_GE(table.contentOffset().y + table.height(), table.rectForSection(zSection).maxY() - 0.5);

    // The search finds a buddy by the name shown.
    ASSERT_TRUE(driver.type(screen->searchBar()->textField(), "曾"));
    auto& search = *screen->searchController();
    ASSERT_TRUE(runUntil([&] { return search.resultsSource.size() == 1; }));
    // The results are held as std::any, and this cast throws unless the stored type is exactly
    // Contact. A change to what the screen hands to the search has to be matched here.
    EXPECT_EQ(std::any_cast<const ContactsViewController::Contact&>(search.resultsSource[0]).name, "曾小贤");
    EXPECT_TRUE(screen->searchBar()->tapCancel());
    EXPECT_EQ(screen->searchBar()->text(), "");
}

// Tries the three things a row offers on the user's own row. Chatting and deleting each answer
// with an alert, which is closed before the next step so that topAlert() cannot return the earlier
// one. The long press opens no sheet, and the list ends as it began.
TEST_F(ContactsTest, OwnRowIsNeitherChattedWithNorDeletedNorBlocked) {
    signInApp();
    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_TRUE(screen);
    EXPECT_EQ(sections(*screen), std::vector<std::string>{"A: Ann"});
    const auto own = screen->indexPathOf(me);
    ASSERT_TRUE(own);
    ASSERT_TRUE(driver.pickRow(screen->tableView().get(), *own));
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->message, MSLocalizedString("friend.notChatSelf"));
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("ok")));
    ASSERT_TRUE(screen->tableView()->userCommitEditing(*own));
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->message, MSLocalizedString("friend.notDeleteSelf"));
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("ok")));
    // Calls the cell delegate's method directly, without a gesture, so it is the screen's own
    // check that keeps the sheet from opening.
    screen->cellImageViewLongPressAtIndexPath(*own);
    EXPECT_FALSE(driver.topSheet());
    EXPECT_EQ(sections(*screen), std::vector<std::string>{"A: Ann"});
}

TEST_F(ContactsTest, ABuddyGoesOnlyOnceTheServerAgreedAndTheSheetBlocksTheBuddyItWasOpenedFor) {
    signInApp();
    auto li = friendNamed("李雷");
    auto zhang = friendNamed("张伟");
    ASSERT_TRUE(li && zhang);
    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_TRUE(screen);

    // Deleting Li: gone from the list and from his phone's roster.
    ASSERT_TRUE(screen->tableView()->userCommitEditing(*screen->indexPathOf(li->name)));
    ASSERT_TRUE(runUntil([&] { return !screen->indexPathOf(li->name); }));
    // Asks the IM client as well as the screen, since a row could vanish while the buddy was still
    // on the roster.
    EXPECT_FALSE(isBuddy(*im::ImClient::shared(), li->name, true));

    // The sheet opened on Zhang's row blocks Zhang, even when a refresh put
    // someone else on that row meanwhile.
    const auto zhangRow = *screen->indexPathOf(zhang->name);
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(screen->tableView()->cellForRow(zhangRow));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver.longPress(cell.get()));
    ASSERT_TRUE(driver.topSheet());
    // Zhang is the only buddy under Z, at section 26, row 0. Zeng sorts before him, so after the
    // refresh Zeng has row 0 and Zhang row 1. A sheet that remembered the row would now block
    // Zeng.
    auto zeng = friendNamed("曾小贤");  // files under Z before 张
    ASSERT_TRUE(zeng);
    screen->refresh();
    ASSERT_TRUE(runUntil([&] { return screen->indexPathOf(zeng->name).has_value(); }));
    // Makes sure the row really changed hands before the sheet is answered. Without that the test
    // would pass even if the block went by row.
    ASSERT_EQ(*screen->indexPathOf(zeng->name), zhangRow);
    ASSERT_TRUE(driver.answerSheet(MSLocalizedString("friend.block")));
    ASSERT_TRUE(runUntil([&] { return !screen->indexPathOf(zhang->name); }));
    const auto blocked = im::ImClient::shared()->blockedList();
    EXPECT_EQ(blocked, std::vector<std::string>{zhang->name});
    EXPECT_TRUE(screen->indexPathOf(zeng->name));

    // Signed off: the server cannot agree, the row stays and the user is told.
    im::ImClient::shared()->logoff(false);
    ASSERT_TRUE(screen->tableView()->userCommitEditing(*screen->indexPathOf(zeng->name)));
    // The row is there both before and after a failed deletion, so its presence alone says
    // nothing. The end of isDeleting marks that the attempt is over, and only then do the row and
    // the hint count.
    ASSERT_TRUE(runUntil([&] { return !screen->isDeleting(zeng->name); }));
    EXPECT_TRUE(screen->indexPathOf(zeng->name));
    EXPECT_TRUE(hinted(driver, MSLocalizedString("contacts.deleteFailed")));
}

TEST_F(ContactsTest, TheApplicationsRowCountsWhatWaitsAndOpensTheApplications) {
    signInApp();
    auto bob = person("Bob");
    ASSERT_TRUE(bob);
    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_TRUE(screen);
    // With nothing waiting the badge is hidden, not shown as 0.
    EXPECT_FALSE(ui::UiTestDriver::isVisible(screen->unapplyCountLabel().get()));
    bob->client->asyncAddBuddy(me, "hi", nullptr);
    // The applications screen is one shared controller that takes in requests without being open,
    // so its list tells when the request has arrived.
    ASSERT_TRUE(runUntil([] { return ApplyViewController::shareController()->dataSource().size() == 1; }));
    ASSERT_TRUE(driver.pickRow(screen->tableView().get(), ui::IndexPath{0, 0}));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->topViewController().get(), ApplyViewController::shareController().get());
    ASSERT_TRUE(
        driver.tapBarButton(ApplyViewController::shareController()->navigationItem().leftBarButtonItem().get()));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->topViewController().get(), screen.get());
    EXPECT_TRUE(ui::UiTestDriver::isVisible(screen->unapplyCountLabel().get()));
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->unapplyCountLabel().get()), "1");
    EXPECT_EQ(screen->unapplyCountLabel()->width(), 20);
}

TEST_F(ContactsTest, AFriendIsAddedByNameWithAMessage) {
    signInApp();
    // Bob is already a buddy while Cai is only a person on the server, which gives the search one
    // name to refuse and one to accept.
    auto bob = friendNamed("Bob");
    auto cai = person("Cai");
    ASSERT_TRUE(bob && cai);
    ui::UiTestDriver driver;
    auto contacts = open(driver);
    ASSERT_TRUE(contacts);
    ASSERT_TRUE(driver.tapBarButton(contacts->navigationItem().rightBarButtonItem().get()));
    driver.settle();
    auto add = std::dynamic_pointer_cast<AddFriendViewController>(driver.topNavigation()->topViewController());
    ASSERT_TRUE(add);
    auto search = [&](const std::string& name) {
        // Emptied first, so that each search runs on the new name alone.
        add->textField()->setText("");
        driver.type(add->textField().get(), name);
        add->searchAction();
        driver.settle();
    };
    // The own name and an existing buddy are refused with their alerts.
    search(me);
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->message, MSLocalizedString("friend.notAddSelf"));
    driver.answerAlert(MSLocalizedString("ok"));
    // The own name is stopped at the search, so no row appears. An existing buddy does get a row,
    // and the refusal comes when it is picked.
    EXPECT_TRUE(add->dataSource.empty());
    search(bob->name);
    ASSERT_TRUE(driver.pickRow(add->tableView().get(), ui::IndexPath{0, 0}));
    ASSERT_TRUE(driver.topAlert());
    EXPECT_NE(driver.topAlert()->title.find(bob->name), std::string::npos);
    driver.answerAlert(MSLocalizedString("ok"));

    // Cai: the message goes with the own name before a full-width colon.
    search(cai->name);
    ASSERT_EQ(add->dataSource, std::vector<std::string>{cai->name});
    ASSERT_TRUE(driver.pickRow(add->tableView().get(), ui::IndexPath{0, 0}));
    auto alert = driver.topAlert();
    ASSERT_TRUE(alert && alert->textFieldAtIndex(0));
    // The alert's field is no view of the window: the text goes in as typed.
    alert->textFieldAtIndex(0)->typeText("周末一起跑");
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("ok")));
    ASSERT_TRUE(runUntil([&] { return !cai->requests.empty(); }));
    // The pair is the sender and the message as Cai's phone received them. The three escaped bytes
    // are the full-width colon in UTF-8. A hex escape runs on through any hex digits that follow,
    // so text starting with a digit or with a to f would need a separate literal after it.
    EXPECT_EQ(cai->requests.front(), std::make_pair(me, me + "\xEF\xBC\x9A周末一起跑"));
    // Once the request is sent the add screen closes by itself and the contacts are on top again,
    // with the success hint still to be seen.
    ASSERT_TRUE(runUntil([&] { return driver.topNavigation()->topViewController().get() == contacts.get(); }));
    EXPECT_TRUE(hinted(driver, MSLocalizedString("friend.sendApplySuccess")));
}

}  // namespace

namespace {

// Opens the group list first, because the reload is meant for a list that the contacts screen has
// kept, then goes back and lets a request come in. The reload must work while the group list is
// off the navigation stack and leave the badge showing the one request.
TEST_F(ContactsTest, ReloadingTheGroupViewShowsTheBadgeAndTheKeptGroupListTakesTheReload) {
    signInApp();
    auto bob = person("Bob");
    ASSERT_TRUE(bob);
    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_TRUE(screen);
    // The group list, opened once and kept.
    ASSERT_TRUE(driver.pickRow(screen->tableView().get(), ui::IndexPath{0, 1}));
    driver.settle();
    auto groups = driver.topNavigation()->topViewController();
    ASSERT_NE(groups.get(), screen.get());
    // The group list has to offer its reload under this exact action name. The name is a string,
    // so the compiler would not notice if the method were renamed.
    EXPECT_TRUE(groups->hasAction("reloadDataSource"));
    driver.topNavigation()->popViewController(false);
    driver.settle();

    bob->client->asyncAddBuddy(me, "hi", nullptr);
    ASSERT_TRUE(runUntil([] { return ApplyViewController::shareController()->dataSource().size() == 1; }));
    screen->reloadGroupView();
    EXPECT_TRUE(ui::UiTestDriver::isVisible(screen->unapplyCountLabel().get()));
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->unapplyCountLabel().get()), "1");
}

}  // namespace
