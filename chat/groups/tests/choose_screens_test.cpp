// The choose screens: the sectioned chooser with its multiple choice, and
// the buddy chooser against the IM server with friends who have phones of
// their own.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>

#include "chat/groups/contact_selection_view_controller.h"
#include "chat/groups/em_choose_view_controller.h"
#include "chat/groups/em_remark_image_view.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/list/em_search_display_controller.h"
#include "chat/list/tests/chat_people_test_support.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_test_driver.h"

namespace ui = platform::ui;
namespace im = platform::im;

namespace {

// The screen that opened a chooser: supplies records and keeps the results.
struct ChooseOpener : EMChooseViewDelegate {
    // Left unset, the opener supplies no records, as in the buddy tests, where the rows are the
    // user's friends.
    std::optional<std::vector<std::any>> records;
    bool takesResults = true;
    std::vector<std::vector<std::any>> delivered;
    std::optional<std::vector<std::any>> viewControllerLoadDataSource(EMChooseViewController&) override {
        return records;
    }
    // The return value tells the chooser whether the results were taken. On false nothing is kept,
    // and the buddy chooser then stays open.
    bool viewController(EMChooseViewController&, const std::vector<std::any>& chosen) override {
        if (!takesResults) return false;
        delivered.push_back(chosen);
        return true;
    }
};

// Works for text records only: any_cast throws for a record holding another type.
std::vector<std::string> textsOf(const std::vector<std::any>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(std::any_cast<std::string>(r));
    return out;
}

// The sections as the user reads them: each title with its records.
std::vector<std::string> sectionsOf(const EMChooseViewController& screen) {
    std::vector<std::string> out;
    for (std::size_t s = 0; s < screen.dataSource.size(); ++s) {
        // Empty sections are left out, so an expected list names just the letters in use, such as
        // "B: Ben Bob". Records in a section beyond the titles would show up under "?".
        if (screen.dataSource[s].empty()) continue;
        std::string line = (s < screen.sectionTitles.size() ? screen.sectionTitles[s] : "?") + ":";
        for (const auto& r : textsOf(screen.dataSource[s])) line += " " + r;
        out.push_back(line);
    }
    return out;
}

class ChooseScreenTest : public platform::testing::DeviceTest {
protected:
    // A chooser of texts, filed by the text itself and sorted as text.
    static std::shared_ptr<EMChooseViewController> textChooser(const std::shared_ptr<ChooseOpener>& opener) {
        auto screen = std::make_shared<EMChooseViewController>();
        screen->delegate = opener;
        // This text decides a record's section, while the comparison below decides its place
        // within that section.
        screen->objectComparisonStringBlock = [](const std::any& r) { return std::any_cast<std::string>(r); };
        screen->comparisonObjectSelector = [](const std::any& a, const std::any& b) {
            return std::any_cast<std::string>(a) < std::any_cast<std::string>(b);
        };
        // The screen owns this block, so it captures itself weakly; a strong pointer would keep
        // the screen alive for good.
        screen->cellForRowAtIndexPath = [weak = std::weak_ptr<EMChooseViewController>(screen)](
                                            ui::TableView& table, const ui::IndexPath& ip) {
            auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Text");
            auto self = weak.lock();
            // A path without a record, or a screen already gone, gives a cell without text.
            if (const auto* r = self ? self->recordAt(ip) : nullptr)
                cell->textLabel()->setText(std::any_cast<std::string>(*r));
            (void)table;
            return cell;
        };
        return screen;
    }
    static std::vector<std::any> texts(std::initializer_list<const char*> list) {
        std::vector<std::any> out;
        // Wrapped as std::string, since an any holding a const char* would fail the any_cast to
        // std::string used by the blocks.
        for (const char* t : list) out.emplace_back(std::string(t));
        return out;
    }
};

// Calls sortRecords directly, without opening the screen. Sections 0 to 25 stand for A to Z and 26
// for "#", so the 27 titles come with 28 sections, the last one without a title.
TEST_F(ChooseScreenTest, RecordsAreFiledUnderTheCollationsTitlesWithOneEmptySectionAfterThem) {
    auto opener = std::make_shared<ChooseOpener>();
    auto screen = textChooser(opener);
    const auto records = texts({"23", "100", "Bob", "ann", "李雷", "Ben", "!"});
    auto sections = screen->sortRecords(records);
    ASSERT_EQ(screen->sectionTitles.size(), 27u);  // A to Z, then #
    EXPECT_EQ(screen->sectionTitles.back(), "#");
    ASSERT_EQ(sections.size(), 28u);
    EXPECT_TRUE(sections.back().empty());
    // Numbers all fall under "#" and sort as text there: 100 before 23.
    EXPECT_EQ(textsOf(sections[26]), (std::vector<std::string>{"!", "100", "23"}));
    EXPECT_EQ(textsOf(sections[0]), std::vector<std::string>{"ann"});
    EXPECT_EQ(textsOf(sections[1]), (std::vector<std::string>{"Ben", "Bob"}));
    // The Chinese name is filed by its reading, Li, so it lands in section 11, the distance from A
    // to L.
    EXPECT_EQ(textsOf(sections['L' - 'A']), std::vector<std::string>{"李雷"});
    // An empty text has no section, hence -1, and the lower-case "bob" gets the same section 1 as
    // "Bob".
    EXPECT_EQ(screen->sectionForString(""), -1);
    EXPECT_EQ(screen->sectionForString("bob"), 1);

    // Without a string block no record is placed.
    screen->objectComparisonStringBlock = nullptr;
    // The blocks are asked for anew on each sort, so clearing one takes effect on a screen that
    // has sorted before.
    for (const auto& s : screen->sortRecords(records)) EXPECT_TRUE(s.empty());
}

TEST_F(ChooseScreenTest, HeadersAndIndexTitlesAreThoseOfTheSectionsWithRecordsAndAnIndexTitleLeadsToItsSection) {
    auto opener = std::make_shared<ChooseOpener>();
    opener->records = texts({"Bob", "Zed", "23", "Ann"});
    ui::UiTestDriver driver;
    auto screen = textChooser(opener);
    driver.openInNavigation(screen);
    advance(1);  // the loading HUD goes
    auto& table = *screen->tableView();
    EXPECT_EQ(sectionsOf(*screen), (std::vector<std::string>{"A: Ann", "B: Bob", "Z: Zed", "#: 23"}));
    EXPECT_EQ(screen->sectionIndexTitles(table), (std::vector<std::string>{"A", "B", "Z", "#"}));
    EXPECT_EQ(screen->heightForHeader(table, 0), 22);
    EXPECT_EQ(screen->heightForHeader(table, 2), 0);   // C: empty
    EXPECT_EQ(screen->heightForHeader(table, 27), 0);  // the untitled last one
    EXPECT_FALSE(screen->viewForHeader(table, 27));
    // "Z" is at place 2 among the index titles shown but stands for section 25. Empty sections
    // keep their numbers, so the place in the index can't serve as the section.
    EXPECT_EQ(screen->sectionForSectionIndexTitle(table, "Z", 2), 'Z' - 'A');
    EXPECT_EQ(screen->heightForRow(table, ui::IndexPath{0, 0}), 50);
    // Switched on after loading: the index then has its 27 titles and the empty C gets a header,
    // while the untitled last section still has none.
    screen->showAllIndex = true;
    EXPECT_EQ(screen->sectionIndexTitles(table).size(), 27u);
    EXPECT_EQ(screen->heightForHeader(table, 2), 22);
    EXPECT_EQ(screen->heightForHeader(table, 27), 0);
}

// Follows the bar button through both its roles: the first tap starts the multiple choice, the
// second ends it, delivers the records and leaves the screen.
TEST_F(ChooseScreenTest, TheChooseButtonTicksRowsAndLeavingItHandsThemOverInTheOrderChosen) {
    auto opener = std::make_shared<ChooseOpener>();
    opener->records = texts({"Bob", "Zed", "23", "Ann"});
    ui::UiTestDriver driver;
    // A plain screen goes underneath first, so the chooser has something to go back to when it
    // finishes.
    auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
    auto screen = textChooser(opener);
    nav->pushViewController(screen, false);
    driver.settle();
    advance(1);  // the loading HUD goes
    auto& table = *screen->tableView();
    const auto& button = screen->chooseButton();
    EXPECT_EQ(ui::UiTestDriver::textOf(button.get()), MSLocalizedString("choose"));
    ASSERT_TRUE(driver.tapBarButton(screen->navigationItem().rightBarButtonItem().get()));
    EXPECT_TRUE(table.isEditing());
    EXPECT_EQ(ui::UiTestDriver::textOf(button.get()), MSLocalizedString("down"));
    // Paths are section and row: Zed in 25, Ann in 0, and "23" under "#" in 26.
    const ui::IndexPath zed{'Z' - 'A', 0}, ann{0, 0}, number{26, 0};
    ASSERT_TRUE(driver.pickRow(&table, zed));
    ASSERT_TRUE(driver.pickRow(&table, number));
    ASSERT_TRUE(driver.pickRow(&table, ann));
    ASSERT_TRUE(driver.pickRow(&table, number));  // again: no longer ticked
    EXPECT_EQ(table.cellForRow(zed)->accessoryType, ui::TableViewCellAccessory::Checkmark);
    EXPECT_EQ(table.cellForRow(number)->accessoryType, ui::TableViewCellAccessory::None);
    ASSERT_TRUE(driver.tapBarButton(screen->navigationItem().rightBarButtonItem().get()));
    driver.settle();
    ASSERT_EQ(opener->delivered.size(), 1u);
    // Order of tapping, not of the sections, which would put Ann first. "23" is missing because
    // its second tap took it back.
    EXPECT_EQ(textsOf(opener->delivered[0]), (std::vector<std::string>{"Zed", "Ann"}));
    EXPECT_NE(driver.topNavigation()->topViewController().get(), screen.get());
}

// Uses one opener for both halves, so its deliveries also show what the first half must not do: a
// single choice goes to the completion block and not to the delegate.
TEST_F(ChooseScreenTest, ASingleChoiceGoesToItsBlockAndADefaultEditingChooserOffersDone) {
    auto opener = std::make_shared<ChooseOpener>();
    opener->records = texts({"Bob", "Ann"});
    {
        // The inner block ends this driver and its chooser before the second driver is made.
        ui::UiTestDriver driver;
        auto single = textChooser(opener);
        std::vector<std::string> picked;
        single->didSelectRowAtIndexPathCompletion = [&](const std::any& r) {
            picked.push_back(std::any_cast<std::string>(r));
        };
        driver.openInNavigation(single);
        advance(1);  // the loading HUD goes
        // With Ann under A and Bob under B, section 1, row 0 is Bob.
        ASSERT_TRUE(driver.pickRow(single->tableView().get(), ui::IndexPath{1, 0}));
        EXPECT_EQ(picked, std::vector<std::string>{"Bob"});
        // Outside the editing mode a tap reports the record and leaves no selection behind.
        EXPECT_TRUE(single->selectedIndexPaths.empty());
    }
    ui::UiTestDriver driver;
    auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
    auto editing = textChooser(opener);
    // Set before the push, so it is in place when the screen loads. The button then reads "down"
    // from the start, and one tap on it is enough to deliver.
    editing->defaultEditing = true;
    nav->pushViewController(editing, false);
    driver.settle();
    advance(1);
    EXPECT_TRUE(editing->tableView()->isEditing());
    EXPECT_EQ(ui::UiTestDriver::textOf(editing->chooseButton().get()), MSLocalizedString("down"));
    ASSERT_TRUE(driver.pickRow(editing->tableView().get(), ui::IndexPath{1, 0}));
    ASSERT_TRUE(driver.tapBarButton(editing->navigationItem().rightBarButtonItem().get()));
    // Exactly one delivery, the editing chooser's, although the first half also had this opener as
    // its delegate.
    ASSERT_EQ(opener->delivered.size(), 1u);
    EXPECT_EQ(textsOf(opener->delivered[0]), std::vector<std::string>{"Bob"});
}

// ---------------------------------------------------------------- the buddy chooser

class BuddyChooserTest : public ChatPeopleTest {
protected:
    // Returns null when the person could not be made, so the tests assert the pointer before using
    // it.
    std::shared_ptr<ChatPerson> friendNamed(const std::string& nick) {
        auto p = person(nick);
        if (!p) return nullptr;
        befriend(*p);
        // The app knows the friend's profile, as it does of those it chats with.
        ZVUserInstance::huanxinMgr()->getGroupUserInfo({p->name});
        // The profile arrives asynchronously. Waiting for it in the cache lets the later checks
        // find the nickname, by which the rows are titled and sorted.
        runUntil([&] { return ZVCacheManager::shareCacheManager()->getUserInfo(Json(p->name)) != nullptr; });
        return p;
    }
    // Opens the chooser above a plain screen, so that done and back can be seen to leave it. The
    // locked names are user names, not nicknames, and the delegate is set before the push loads
    // the screen.
    std::shared_ptr<ContactSelectionViewController> open(ui::UiTestDriver& driver,
                                                         const std::vector<std::string>& locked,
                                                         const std::shared_ptr<ChooseOpener>& opener) {
        auto nav = driver.openInNavigation(std::make_shared<ui::ViewController>());
        auto chooser = ContactSelectionViewController::initWithBlockSelectedUsernames(locked);
        chooser->delegate = opener;
        nav->pushViewController(chooser, false);
        driver.settle();
        return chooser;
    }
    // Gives user names, so deliveries are compared with a person's name, while the strip below is
    // compared with nicknames.
    static std::vector<std::string> namesOf(const std::vector<std::any>& chosen) {
        std::vector<std::string> out;
        for (const auto& b : ContactSelectionViewController::buddiesOf(chosen)) out.push_back(b.username);
        return out;
    }
    // The names the footer's strip shows, left to right.
    static std::vector<std::string> strip(ContactSelectionViewController& chooser) {
        std::vector<std::string> out;
        // Other subviews of the scroll view are passed over; the order is that of the subviews.
        for (const auto& v : chooser.footerScrollView()->subviews())
            if (auto* avatar = dynamic_cast<EMRemarkImageView*>(v.get())) out.push_back(avatar->remark());
        return out;
    }
};

// Follows one choice through the list, the search results and the footer, which must agree at each
// step. Bob and 李雷 are locked from the start, 张伟 and 蔡琴 are chosen on the way, and only these last
// two may be delivered.
TEST_F(BuddyChooserTest, LockedMembersShowChosenStayChosenAndAreNotReturned) {
    signInApp();
    auto bob = friendNamed("Bob");
    auto li = friendNamed("李雷");
    auto zhang = friendNamed("张伟");
    auto cai = friendNamed("蔡琴");
    ASSERT_TRUE(bob && li && zhang && cai);
    auto stranger = person("Dan");  // no friend: not offered
    ASSERT_TRUE(stranger);
    auto opener = std::make_shared<ChooseOpener>();
    ui::UiTestDriver driver;
    // The last name belongs to no friend and must neither fail nor count.
    auto chooser = open(driver, {bob->name, li->name, "99999"}, opener);
    auto& table = *chooser->tableView();

    EXPECT_EQ(chooser->title(), MSLocalizedString("title.chooseContact"));
    // There is no choose button to start with: the table is in editing mode at once, and the done
    // button sits in the footer.
    EXPECT_FALSE(chooser->navigationItem().rightBarButtonItem());
    EXPECT_TRUE(table.isEditing());
    std::vector<std::string> shown;
    for (const auto& section : chooser->dataSource)
        for (const auto& b : ContactSelectionViewController::buddiesOf(section))
            shown.push_back(chooser->displayName(b.username));
    // Sorted by reading across the sections: Bob, Cai, Li, Zhang. Dan is absent because he was
    // never befriended.
    EXPECT_EQ(shown, (std::vector<std::string>{"Bob", "蔡琴", "李雷", "张伟"}));
    // Both locked rows are ticked and cannot be toggled; an unknown name is ignored.
    const auto bobRow = *chooser->indexPathOf(bob->name);
    const auto liRow = *chooser->indexPathOf(li->name);
    const auto selected = table.indexPathsForSelectedRows();
    EXPECT_EQ(selected, (std::vector<ui::IndexPath>{bobRow, liRow}));
    EXPECT_EQ(table.cellForRow(liRow)->accessoryType, ui::TableViewCellAccessory::Checkmark);
    // The result is not checked, since the tap is meant to change nothing; the two selected rows
    // on the next line are the proof.
    driver.pickRow(&table, bobRow);
    EXPECT_EQ(table.indexPathsForSelectedRows().size(), 2u);
    EXPECT_EQ(strip(*chooser), (std::vector<std::string>{"Bob", "李雷"}));
    // The count includes the locked members, so it is 2 before anything has been chosen.
    EXPECT_EQ(ui::UiTestDriver::textOf(chooser->doneButton().get()), "完成(2)");

    // Zhang from the list, Cai through the search, Zhang again through it: once.
    ASSERT_TRUE(driver.pickRow(&table, *chooser->indexPathOf(zhang->name)));
    EXPECT_EQ(ui::UiTestDriver::textOf(chooser->doneButton().get()), "完成(3)");
    auto& search = *chooser->searchController();
    ASSERT_TRUE(driver.type(chooser->searchBar()->textField(), "蔡"));
    // Results come after the typing, so the test waits for the single hit before it touches the
    // results table.
    ASSERT_TRUE(runUntil([&] { return search.resultsSource.size() == 1; }));
    EXPECT_EQ(chooser->searchBar()->cancelButtonTitle, MSLocalizedString("ok"));
    driver.settle();
    auto& results = search.searchResultsTableView();
    EXPECT_TRUE(results.isEditing());
    ASSERT_TRUE(driver.pickRow(&results, ui::IndexPath{0, 0}));
    // New choices are appended behind the locked ones in the order made, whether they came from
    // the list or from the search.
    EXPECT_EQ(strip(*chooser), (std::vector<std::string>{"Bob", "李雷", "张伟", "蔡琴"}));
    EXPECT_TRUE(chooser->searchBar()->tapCancel());
    ASSERT_TRUE(driver.type(chooser->searchBar()->textField(), zhang->name));
    // The search answers later: until then the results are still Cai's.
    ASSERT_TRUE(runUntil([&] {
        // Both searches give one hit, so the count alone would be satisfied by the old result; the
        // user name shows that the new one has arrived.
        return search.resultsSource.size() == 1 &&
               ContactSelectionViewController::buddiesOf(search.resultsSource)[0].username == zhang->name;
    }));
    driver.settle();
    // Zhang was ticked in the main list, so the results table must show him as selected without a
    // tap there.
    EXPECT_EQ(results.indexPathsForSelectedRows(), (std::vector<ui::IndexPath>{ui::IndexPath{0, 0}}))
        << "shown as chosen";
    ASSERT_TRUE(driver.pickRow(&results, ui::IndexPath{0, 0}));  // un-ticks Zhang
    // Taking him back in the results must reach the strip, which goes from 4 avatars to 3, and
    // also the main list, checked next.
    ASSERT_TRUE(runUntil([&] { return strip(*chooser).size() == 3; }));
    // The row's cell may be absent, so it is tested before being asked whether it is selected.
    EXPECT_FALSE(table.cellForRow(*chooser->indexPathOf(zhang->name)) &&
                 table.cellForRow(*chooser->indexPathOf(zhang->name))->isSelected());
    ASSERT_TRUE(driver.pickRow(&results, ui::IndexPath{0, 0}));  // and ticks him again
    EXPECT_TRUE(chooser->searchBar()->tapCancel());
    driver.settle();
    // Ticking Zhang again puts him at the end, behind Cai, not back in his former place.
    EXPECT_EQ(strip(*chooser), (std::vector<std::string>{"Bob", "李雷", "蔡琴", "张伟"}));
    EXPECT_EQ(ui::UiTestDriver::textOf(chooser->doneButton().get()), "完成(4)");
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "chat_groups_chooser.png";
    ASSERT_TRUE(platform::render::renderWindow(driver.window(), 2)->writePng(out));

    ASSERT_TRUE(driver.tap(chooser->doneButton()));
    driver.settle();
    ASSERT_EQ(opener->delivered.size(), 1u);
    // Of the 4 in the strip the 2 locked ones are held back, and the rest keep the strip's order.
    EXPECT_EQ(namesOf(opener->delivered[0]), (std::vector<std::string>{cai->name, zhang->name}));
    EXPECT_NE(driver.topNavigation()->topViewController().get(), chooser.get());
}

// Tells three ways out apart. Done with no choice delivers one empty list, back delivers nothing
// at all, and an opener that refuses the results leaves the chooser on screen.
TEST_F(BuddyChooserTest, DoneWithNothingChosenHandsOverNothingAndBackOrADeafOpenerNothingAtAll) {
    signInApp();
    auto bob = friendNamed("Bob");
    ASSERT_TRUE(bob);
    struct Case {
        const char* how;
        bool takesResults;
        bool viaBack;
        std::size_t deliveries;
        bool stays;
    } cases[] = {
        {"done", true, false, 1, false}, {"back", true, true, 0, false}, {"deaf opener", false, false, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Opener, driver and chooser are new for each case, so the deliveries start from zero; the
        // sign-in and the friend are shared.
        auto opener = std::make_shared<ChooseOpener>();
        opener->takesResults = c.takesResults;
        ui::UiTestDriver driver;
        auto chooser = open(driver, {}, opener);
        // With nobody chosen or locked the button shows the plain word, without a count.
        EXPECT_EQ(ui::UiTestDriver::textOf(chooser->doneButton().get()), MSLocalizedString("ok"));
        EXPECT_TRUE(strip(*chooser).empty());
        if (c.viaBack) {
            auto back = chooser->navigationItem().leftBarButtonItem();
            // The back button is built around a custom view, which is checked before the driver
            // taps it.
            ASSERT_TRUE(back && back->customView);
            ASSERT_TRUE(driver.tapBarButton(back.get()));
        } else {
            ASSERT_TRUE(driver.tap(chooser->doneButton()));
        }
        driver.settle();
        EXPECT_EQ(opener->delivered.size(), c.deliveries);
        // The guard keeps the check from reading a first delivery in the cases that have none.
        if (c.deliveries) { EXPECT_TRUE(opener->delivered[0].empty()); }
        // Compares two truths: whether the chooser is still on top, and whether this case expects
        // it to be.
        EXPECT_EQ(driver.topNavigation()->topViewController().get() == chooser.get(), c.stays);
    }
}

TEST_F(BuddyChooserTest, TheChooserIsRegisteredByItsName) {
    // The test registers nothing itself. The cast gives null, and the check fails, if the name is
    // unknown to the factory or leads to another class.
    auto screen = ui::ScreenFactory::create(ContactSelectionViewController::kClassName);
    EXPECT_TRUE(std::dynamic_pointer_cast<ContactSelectionViewController>(screen));
}

}  // namespace
