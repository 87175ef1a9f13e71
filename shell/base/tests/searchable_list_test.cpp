// The searchable list of the list screens, driven as a user drives it: typing
// filters into the search display, cancel clears and drops the search in
// flight, and a pull refreshes and ends as the screen asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "foundation/lang/ms_localizable.h"
#include "platform/testing/device_test.h"
#include "platform/ui/label.h"
#include "platform/ui/search_display.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/refresh.h"
#include "shell/base/realtime_search_util.h"
#include "shell/base/zv_searchable_list.h"

namespace ui = platform::ui;

namespace {

// The id is part of the text that is searched but is not shown in a cell, so a match on digits
// proves that the search reads the entry's text and not the labels.
struct Runner {
    std::string name;
    std::string id;
};

// A search display that lists the names of the runners it was given.
class NameResults : public ZVSearchResults,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate,
                    public std::enable_shared_from_this<NameResults> {
public:
    // A factory and not a constructor, because the display is given the object itself as data
    // source and delegate, and a shared pointer to it exists only after make_shared has returned.
    static std::shared_ptr<NameResults> make(std::shared_ptr<ui::SearchBar> bar, ui::ViewController* screen) {
        auto r = std::make_shared<NameResults>();
        r->display_ = ui::SearchDisplayController::make(std::move(bar), screen);
        r->display_->searchResultsDataSource = r;
        r->display_->searchResultsDelegate = r;
        return r;
    }
    ui::SearchDisplayController& searchDisplay() override { return *display_; }
    void showSearchResults(std::vector<std::any> rows) override {
        // The rows are replaced before the counter rises and the table reloads: the reload asks
        // numberOfRows and cellForRow for the new rows, and a test that waits on the counter then
        // reads names that belong to it.
        rows_ = std::move(rows);
        ++shown;
        display_->searchResultsTableView().reloadData();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // The cast throws std::bad_any_cast when a row holds another type, so the entries built by
        // the screen's source have to carry Runner values.
        for (const auto& r : rows_) out.push_back(std::any_cast<const Runner&>(r).name);
        return out;
    }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(rows_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath& ip) override {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Runner");
        cell->textLabel()->setText(std::any_cast<const Runner&>(rows_[ip.row]).name);
        return cell;
    }
    // Counts result sets, an empty one included. Tests note the value before typing and wait until
    // it has grown.
    int shown = 0;

private:
    std::shared_ptr<ui::SearchDisplayController> display_;
    std::vector<std::any> rows_;
};

// A list of runners over the kit, as the list screens build theirs.
class RunnerListScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // The names are picked for the queries below: "b" is in two of them, "r" in one, the ids share
    // the start "10", and the last name needs more than one byte for a character.
    std::vector<Runner> runners = {{"Ann", "101"}, {"Bob", "102"}, {"Brianna", "103"}, {"曾文", "104"}};
    // Set this and pullEnds before the screen is opened: viewDidLoad passes them on when it builds
    // the list, and a later change does not reach a list already built.
    ZVSearchableList::BarPlace place = ZVSearchableList::BarPlace::TableHeader;
    ZVSearchableList::PullEnds pullEnds = ZVSearchableList::PullEnds::AtOnce;
    int pulls = 0;
    std::shared_ptr<ui::SearchBar> bar;
    std::shared_ptr<NameResults> results;
    std::shared_ptr<ZVSearchableList> list;

    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        bar =
            std::make_shared<ui::SearchBar>(platform::Rect::make(0, 0, view()->width(), ZVSearchableList::kBarHeight));
        results = NameResults::make(bar, this);
        // The screen owns the list and the list keeps the closures below, so capturing a strong
        // pointer would make a cycle and neither would be freed.
        std::weak_ptr<RunnerListScreen> weak = weakAs<RunnerListScreen>();
        list = ZVSearchableList::make({
            .bar = bar,
            .results = results,
            .source =
                [weak] {
                    auto self = weak.lock();
                    // The runners are read at the moment the source is called, which is how a row
                    // added later is found. The line break between name and id keeps a query from
                    // matching across the two: "n1" does not match "Ann\n101", while "10" does.
                    return ZVSearchableList::entries(self->runners,
                                                     [](const Runner& r) { return r.name + "\n" + r.id; });
                },
            .barPlace = place,
            .cancelTitle = MSLocalizedString("cancel"),
            .frame = view()->bounds(),
            .dataSource = weakAs<ui::TableViewDataSource>(),
            .delegate = weakAs<ui::TableViewDelegate>(),
            .onPull = [weak] { ++weak.lock()->pulls; },
            .pullEnds = pullEnds,
        });
        // With the bar as table header the table already holds it, so only the other placement
        // needs the screen to add it to its own view.
        if (place == ZVSearchableList::BarPlace::Apart) view()->addSubview(bar);
        view()->addSubview(list->table());
    }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(runners.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath& ip) override {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Runner");
        cell->textLabel()->setText(runners[ip.row].name);
        return cell;
    }
};

class SearchableListTest : public platform::testing::DeviceTest {
protected:
    std::shared_ptr<RunnerListScreen> open(ZVSearchableList::BarPlace place = ZVSearchableList::BarPlace::TableHeader,
                                           ZVSearchableList::PullEnds ends = ZVSearchableList::PullEnds::AtOnce) {
        // The options go in before driver.open, since loading the view is what reads them.
        auto screen = std::make_shared<RunnerListScreen>();
        screen->place = place;
        screen->pullEnds = ends;
        driver.open(screen);
        driver.settle();
        return screen;
    }
    // Waits until the search display shows a result set.
    bool resultsCame(RunnerListScreen& screen, int before) {
        // The count in before must be taken ahead of the typing. Taken afterwards it could already
        // include the result, and the wait would run out although the search had worked.
        return runUntil([&] { return screen.results->shown > before; }, 5);
    }
    // Whole texts are compared, so a visible "Bobby" does not count as "Bob".
    bool visible(const std::string& text) const {
        const auto texts = driver.visibleTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    ui::UiTestDriver driver;
};

// Each placement gets a new screen. The look has to be the same in both, and only the view that
// holds the bar differs.
TEST_F(SearchableListTest, TheBarHasTheListsLookAtTheTopOfTheTableOrApart) {
    for (auto place : {ZVSearchableList::BarPlace::TableHeader, ZVSearchableList::BarPlace::Apart}) {
        auto screen = open(place);
        auto& bar = *screen->bar;
        EXPECT_EQ(bar.placeholder(), MSLocalizedString("search"));
        EXPECT_EQ(bar.backgroundColor(), platform::Color::rgb(0.747, 0.756, 0.751));
        EXPECT_EQ(bar.cancelButtonTitle, MSLocalizedString("cancel"));
        auto& table = *screen->list->table();
        EXPECT_EQ(table.separatorStyle, ui::TableViewCellSeparatorStyle::None);
        // Neither the screen nor NameResults touches the separators, so this checks the search
        // display's table as the list leaves it, beside the list's own table.
        EXPECT_EQ(screen->results->searchDisplay().searchResultsTableView().separatorStyle,
                  ui::TableViewCellSeparatorStyle::None);
        if (place == ZVSearchableList::BarPlace::TableHeader) {
            EXPECT_EQ(table.tableHeaderView().get(), &bar);
            EXPECT_EQ(bar.frame(), platform::Rect::make(0, 0, table.width(), ZVSearchableList::kBarHeight));
        } else {
            EXPECT_EQ(table.tableHeaderView(), nullptr);
            EXPECT_EQ(bar.superview(), screen->view().get());
        }
        EXPECT_TRUE(visible("Brianna")) << "the screen's own rows are listed";
    }
}

TEST_F(SearchableListTest, TypingFiltersByTheRowsTextsInTheListsOrderWithoutRegardToCase) {
    auto screen = open();
    auto* field = screen->bar->textField();
    ASSERT_TRUE(driver.tap(field));
    EXPECT_TRUE(screen->bar->showsCancelButton) << "beginning to edit shows the cancel button";
    // One query and the names it must leave, in the order of the runners.
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"b", {"Bob", "Brianna"}},                  // in the list's order, upper-case matched by lower
        {"R", {"Brianna"}},                         // and lower-case by upper
        {"10", {"Ann", "Bob", "Brianna", "曾文"}},  // the id the text carries
        {"曾", {"曾文"}},
    };
    for (const auto& c : cases) {
        field->setText("");
        // Read anew for each case because the counter rises through the whole test; the value of
        // an earlier case would let the wait end at once.
        const int before = screen->results->shown;
        ASSERT_TRUE(driver.type(field, c.text));
        ASSERT_TRUE(resultsCame(*screen, before)) << c.text;
        // Each keystroke searches; the last one's result is the one kept.
        ASSERT_TRUE(runUntil([&] { return screen->results->names() == c.names; }, 5)) << c.text;
        for (const auto& n : c.names) EXPECT_TRUE(visible(n)) << c.text << ": " << n;
    }
    // The list changed meanwhile: the next keystroke searches what it holds now.
    screen->runners.push_back({"Bobby", "105"});
    field->setText("");
    const int before = screen->results->shown;
    ASSERT_TRUE(driver.type(field, "bob"));
    ASSERT_TRUE(resultsCame(*screen, before));
    // On the way to "bob" the single letter "b" also matches Brianna, so the wait is for the final
    // names and not merely for a first result.
    EXPECT_TRUE(runUntil([&] { return screen->results->names() == std::vector<std::string>{"Bob", "Bobby"}; }, 5));
}

TEST_F(SearchableListTest, ANoMatchShowsTheEmptyResultAndItsNotice) {
    auto screen = open();
    auto* field = screen->bar->textField();
    ASSERT_TRUE(driver.tap(field));
    const int before = screen->results->shown;
    ASSERT_TRUE(driver.type(field, "zz"));
    // An empty set has to be delivered like any other, or this wait fails. The first keystroke "z"
    // matches nothing either, so whichever of the two results came first, the checks below hold.
    ASSERT_TRUE(resultsCame(*screen, before));
    driver.settle();
    EXPECT_TRUE(screen->results->names().empty());
    EXPECT_EQ(screen->results->searchDisplay().searchResultsTableView().numberOfRows(0), 0);
    // The notice is taken from the display and not written out here, so the check does not depend
    // on the wording.
    EXPECT_TRUE(visible(screen->results->searchDisplay().noResultsText));
}

TEST_F(SearchableListTest, CancelClearsTheTextEndsEditingAndDropsTheSearchInFlight) {
    auto screen = open();
    auto* field = screen->bar->textField();
    ASSERT_TRUE(driver.tap(field));
    auto& util = RealtimeSearchUtil::currentUtil();
    // The util is reached through a static call and its counters may hold searches of earlier
    // tests, so the test compares against these starting values and never against zero.
    const auto delivered = util.delivered(), dropped = util.dropped();
    const int shown = screen->results->shown;
    // Three keystrokes, and the cancel before any result reached the screen.
    ASSERT_EQ(field->typeText("Ann"), 3u);
    // No settle or runUntil stands between the typing and this tap. Waiting there would let
    // results arrive, and the three searches, one for each letter of "Ann", could no longer all be
    // counted as dropped.
    ASSERT_TRUE(screen->bar->tapCancel());
    EXPECT_EQ(screen->bar->text(), "");
    EXPECT_FALSE(screen->bar->showsCancelButton);
    EXPECT_FALSE(field->isFirstResponder());
    ASSERT_TRUE(runUntil([&] { return util.dropped() - dropped == 3; }, 5));
    // Gives a result that slipped through time to arrive before the counters are compared.
    driver.settle();
    EXPECT_EQ(util.delivered(), delivered);
    EXPECT_EQ(screen->results->shown, shown) << "a dropped search shows nothing";
}

TEST_F(SearchableListTest, APullRefreshesAndEndsAtOnceOrWhenTheScreenSaysSo) {
    for (auto ends : {ZVSearchableList::PullEnds::AtOnce, ZVSearchableList::PullEnds::WhenDone}) {
        auto screen = open(ZVSearchableList::BarPlace::TableHeader, ends);
        auto* header = screen->list->refreshHeader();
        ASSERT_NE(header, nullptr);
        // Looking the header up by its table must give the very object the list hands out.
        EXPECT_EQ(platform::widgets::RefreshHeader::of(*screen->list->table()), header);
        header->simulatePull();
        driver.settle();
        EXPECT_EQ(screen->pulls, 1);
        if (ends == ZVSearchableList::PullEnds::AtOnce) {
            EXPECT_FALSE(header->isRefreshing());
            // The steps below need a strip that is still up, which ending at once does not leave.
            continue;
        }
        EXPECT_TRUE(header->isRefreshing()) << "the strip stays until the screen's answer came";
        screen->list->endRefreshing();
        EXPECT_FALSE(header->isRefreshing());
        // The first fetch shows the strip without a pull and runs the same action.
        screen->list->beginRefreshing();
        // Checked before the settle, with the count checked after it: the strip must show
        // immediately, while the action may wait for the run loop. The count reaches 2 because the
        // pull above was the first.
        EXPECT_TRUE(header->isRefreshing());
        driver.settle();
        EXPECT_EQ(screen->pulls, 2);
        screen->list->endRefreshing();
        EXPECT_FALSE(header->isRefreshing());
    }
}

TEST_F(SearchableListTest, WithoutAPullActionThereIsNoRefresh) {
    auto screen = std::make_shared<RunnerListScreen>();
    driver.open(screen);
    auto bar = std::make_shared<ui::SearchBar>(platform::Rect::make(0, 0, 320, ZVSearchableList::kBarHeight));
    auto table = std::make_shared<ui::TableView>(platform::Rect::make(0, 44, 320, 400));
    // The list stands alone here, apart from the opened screen. It gets no results, source or pull
    // action, and a table made by the caller.
    auto list = ZVSearchableList::make({.bar = bar, .barPlace = ZVSearchableList::BarPlace::Apart, .table = table});
    EXPECT_EQ(list->table(), table) << "a given table is the list's";
    EXPECT_EQ(list->refreshHeader(), nullptr);
    EXPECT_EQ(platform::widgets::RefreshHeader::of(*table), nullptr);
    // With no header there is nothing to start. The call only has to return and leave the list
    // usable, so no check of its own follows.
    list->beginRefreshing();
    driver.settle();
    EXPECT_EQ(bar->cancelButtonTitle, "Cancel") << "no cancel title given: the bar's own";
}

}  // namespace
