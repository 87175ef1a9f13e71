/*
 * Checks link detection and the search display by typing and tapping through a test driver and
 * reading what is then shown or opened. Detection is tried on plain strings first, then in a label
 * and a text view, where a tap goes to a handler or delegate or on to the application's list of
 * opened addresses. The search tests use one screen that feeds both its own list and the results
 * table: the text callback rewrites the results and the row callbacks read them. Row texts are
 * read only after the driver has settled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/application.h"
#include "platform/testing/device_test.h"
#include "platform/ui/link_detector.h"
#include "platform/ui/search_display.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"

using namespace platform;
using namespace platform::ui;

namespace {

class LinksSearchTest : public platform::testing::DeviceTest {};

TEST_F(LinksSearchTest, DetectorFindsAddressesMailAndPhonesButNotProse) {
    struct Case {
        std::string text;
        std::vector<std::string> links;  // "text -> url"
    };
    const std::vector<Case> cases = {
        {"详情见 http://zelvo.example/run?id=3。谢谢",
         {"http://zelvo.example/run?id=3 -> http://zelvo.example/run?id=3"}},
        {"see www.zelvo.example/help, then (https://a.example/x).",
         {"www.zelvo.example/help -> http://www.zelvo.example/help", "https://a.example/x -> https://a.example/x"}},
        {"mail help@zelvo.example or call 400-820-8820",
         {"help@zelvo.example -> mailto:help@zelvo.example", "400-820-8820 -> tel:4008208820"}},
        {"+86 138 0013 8000 today", {"+86 138 0013 8000 -> tel:+8613800138000"}},
        {"run 5 km in 12345 steps at 3.5, v1.2.3 ok", {}},
        {"http:// alone and a@b", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const auto& l : detectLinks(c.text)) {
            // No case text holds a #, so the first one found marks where the range was replaced.
            // The range counts UTF-16 units while find counts bytes, hence utf8Offset: in the
            // first case the link starts at unit 4 but byte 10, after three Chinese characters of
            // three bytes each and a space.
            got.push_back(l.text + " -> " + l.url);
            // The range points at the text as written (UTF-16 units).
            EXPECT_EQ(replaceUtf16Range(c.text, l.range, "#").find('#'), utf8Offset(c.text, l.range.location));
        }
        // Comparing whole lists also fixes order and count, so a stray extra link fails just as a
        // missing one does.
        EXPECT_EQ(got, c.links);
    }
    // The second argument limits the kinds looked for: with plain links alone, a phone number is
    // not reported.
    EXPECT_TRUE(detectLinks("call 400-820-8820", DataDetectorLink).empty());
}

TEST_F(LinksSearchTest, TappingALinkInALabelRunsItsHandler) {
    UiTestDriver ui;
    auto screen = ui.open(std::make_shared<ViewController>());
    auto label = make<Label>(Rect::make(20, 100, 280, 80));
    label->numberOfLines = 0;
    label->font = Font::systemFont(16);
    label->setText("活动规则见 https://zelvo.example/rules 或致电 400-820-8820 咨询");
    label->setDataDetectorTypes(DataDetectorAll);
    screen->view()->addSubview(label);
    ui.settle();

    std::vector<std::string> tapped;
    // Stores the address rather than the shown text, so the phone link arrives without its dashes.
    label->onLinkTapped = [&](Label&, const TextLink& l) { tapped.push_back(l.url); };
    auto links = label->links();
    ASSERT_EQ(links.size(), 2u);
    for (const auto& l : links) {
        auto rects = label->rectsForLink(l);
        ASSERT_FALSE(rects.empty()) << l.text;
        // Link rectangles are in the label's own coordinates and must be converted before a tap
        // can hit them.
        Rect r = label->convertRectToView(rects.front(), nullptr);
        EXPECT_TRUE(ui.tapAt(r.center())) << l.text;
    }
    EXPECT_EQ(tapped, (std::vector<std::string>{"https://zelvo.example/rules", "tel:4008208820"}));

    // A tap on plain words is no link; without a handler the system opens the address.
    Rect first = label->convertRectToView(label->bounds(), nullptr);
    // With the label at 20,100 this taps at about 26,104, near its top left corner and ahead of
    // the first link.
    ui.tapAt({first.x() + 6, first.y() + 4});
    EXPECT_EQ(tapped.size(), 2u);
    label->onLinkTapped = nullptr;
    EXPECT_TRUE(ui.tapLink(label.get(), "https://zelvo.example/rules"));
    // An address that is not among the label's links cannot be tapped, and nothing is opened for
    // it.
    EXPECT_FALSE(ui.tapLink(label.get(), "https://elsewhere.example"));
    // The single entry also shows that the two taps taken by the handler were not passed on to the
    // system.
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"https://zelvo.example/rules"});
    // Link runs are drawn in the link colour, underlined.
    auto drawn = label->textToDraw();
    // Stops at the first underlined run, which is the web address because it stands before the
    // phone number in the text.
    auto run = std::find_if(drawn.runs.begin(), drawn.runs.end(), [](const auto& r) { return r.underline; });
    ASSERT_NE(run, drawn.runs.end());
    EXPECT_EQ(run->text, "https://zelvo.example/rules");
    EXPECT_EQ(run->color, label->linkColor);
}

// Notes an address before giving the preset answer, so refused taps are recorded as well.
class LinkUrlGate : public TextViewDelegate {
public:
    bool allow = false;
    std::vector<std::string> asked;
    bool shouldInteractWithURL(TextView&, const std::string& url, TextRange) override {
        asked.push_back(url);
        return allow;
    }
};

TEST_F(LinksSearchTest, TextViewLinksAskTheDelegateAndOnlyWhenNotEditable) {
    UiTestDriver ui;
    auto screen = ui.open(std::make_shared<ViewController>());
    auto tv = make<TextView>(Rect::make(10, 80, 300, 200));
    tv->font = Font::systemFont(15);
    tv->setText("客服回复：\n请查看 www.zelvo.example/faq 获取帮助。");
    tv->editable = false;
    tv->dataDetectorTypes = DataDetectorLink;
    auto gate = std::make_shared<LinkUrlGate>();
    tv->setDelegate(gate);
    screen->view()->addSubview(tv);
    ui.settle();

    auto links = tv->links();
    ASSERT_EQ(links.size(), 1u);
    Point at = tv->convertRectToView(tv->rectsForLink(links[0]).front(), nullptr).center();
    ui.tapAt(at);
    EXPECT_EQ(gate->asked, std::vector<std::string>{"http://www.zelvo.example/faq"});
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    gate->allow = true;
    ui.tapAt(at);
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"http://www.zelvo.example/faq"});

    // An editable text view takes the tap as the start of editing instead.
    tv->editable = true;
    EXPECT_TRUE(tv->links().empty());
    ui.tapAt(at);
    EXPECT_TRUE(tv->isFirstResponder());
    // Still two, one refused and one allowed: the third tap on the same spot did not reach the
    // delegate.
    EXPECT_EQ(gate->asked.size(), 2u);
}

// A list of cities with a search over them.
class CitySearchScreen : public ViewController,
                         public TableViewDataSource,
                         public TableViewDelegate,
                         public SearchDisplayDelegate {
public:
    // Each text typed below has a known answer here: 上 finds two cities, 上海 one, and sh only the
    // last entry, thanks to the lower-casing.
    std::vector<std::string> cities{"北京", "上海", "广州", "深圳", "上饶", "Shanghai Pudong"};
    // Rows of the results table. The row callbacks index straight into it, so a reload has to
    // follow every change.
    std::vector<std::string> results;
    std::vector<std::string> picked;
    int reloadAsks = 0;
    std::shared_ptr<SearchBar> bar;
    std::shared_ptr<TableView> table;
    std::shared_ptr<SearchDisplayController> search;

    void viewDidLoad() override {
        setTitle("城市");
        view()->setBackgroundColor(Color::white());
        bar = make<SearchBar>(Rect::make(0, 64, 320, 44));
        bar->setPlaceholder("搜索城市");
        // Starts at 108, where the bar ends (64 + 44); the results table is later expected at the
        // same height.
        table = make<TableView>(Rect::make(0, 108, 320, 460));
        view()->addSubview(table);
        view()->addSubview(bar);
        // The screen is data source and delegate for both tables, so it hands out a shared pointer
        // to itself, cast from the base controller type.
        auto self = std::static_pointer_cast<CitySearchScreen>(sharedController());
        table->dataSource = self;
        table->setDelegate(self);
        search = SearchDisplayController::make(bar, this);
        search->delegate = self;
        search->searchResultsDataSource = self;
        search->searchResultsDelegate = self;
    }
    // Tells the two tables apart by address. The search controller is made last in viewDidLoad, so
    // until then any table counts as the screen's own.
    bool isResults(TableView& t) const { return search && &t == &search->searchResultsTableView(); }
    int numberOfRows(TableView& t, int) override { return int(isResults(t) ? results.size() : cities.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        // A reused cell may still carry another row's text, so the text is set every time, not
        // just on new cells.
        auto c = t.dequeueReusableCell("city");
        if (!c) c = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "city");
        c->textLabel()->setText(isResults(t) ? results[ip.row] : cities[ip.row]);
        return c;
    }
    void didSelectRow(TableView& t, const IndexPath& ip) override {
        // The prefix lets a test see which table a pick came from.
        picked.push_back(isResults(t) ? "result " + results[ip.row] : cities[ip.row]);
    }
    bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& text) override {
        ++reloadAsks;
        // Filters the full city list afresh instead of the previous results, so deleting a
        // character can bring cities back.
        results.clear();
        for (const auto& c : cities) {
            std::string lower = c;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            std::string q = text;
            std::transform(q.begin(), q.end(), q.begin(), ::tolower);
            // An empty search text is found in every string, so without the first test it would
            // list all the cities.
            if (!q.empty() && lower.find(q) != std::string::npos) results.push_back(c);
        }
        return true;
    }
};

std::vector<std::string> searchRowTexts(TableView& t) {
    std::vector<std::string> out;
    for (auto& ip : t.indexPathsForVisibleRows()) out.push_back(t.cellForRow(ip)->textLabel()->text());
    return out;
}

TEST_F(LinksSearchTest, SearchNarrowsTheListAndCancelPutsTheScreenBack) {
    UiTestDriver ui;
    auto screen = std::make_shared<CitySearchScreen>();
    ui.open(screen);
    auto& search = *screen->search;
    EXPECT_FALSE(search.isActive());

    // Typing starts the search: dimming first, the results once there is text.
    EXPECT_EQ(ui.type(screen->bar->textField(), "上"), 1u);
    EXPECT_TRUE(search.isActive());
    EXPECT_TRUE(screen->bar->showsCancelButton);
    ASSERT_TRUE(search.isShowingResults());
    ui.settle();
    auto& results = search.searchResultsTableView();
    EXPECT_EQ(searchRowTexts(results), (std::vector<std::string>{"上海", "上饶"}));
    EXPECT_TRUE(UiTestDriver::isVisible(&results));
    EXPECT_EQ(UiTestDriver::frameInWindow(&results).y(), 108);

    // Narrowed further; then to nothing ("No Results"), then widened again.
    ui.type(screen->bar->textField(), "海");
    ui.settle();
    EXPECT_EQ(searchRowTexts(results), std::vector<std::string>{"上海"});
    // The field now holds 上海X, which no city contains; the two deletions below lead back to 上.
    ui.type(screen->bar->textField(), "X");
    ui.settle();
    EXPECT_TRUE(searchRowTexts(results).empty());
    EXPECT_NE(ui.findViewByText("No Results"), nullptr);
    screen->bar->textField()->deleteBackward();
    screen->bar->textField()->deleteBackward();
    ui.settle();
    EXPECT_EQ(searchRowTexts(results), (std::vector<std::string>{"上海", "上饶"}));
    EXPECT_EQ(ui.findViewByText("No Results"), nullptr);
    // Three typed characters and two deletions, each asking once.
    EXPECT_EQ(screen->reloadAsks, 5);

    // A tap on a result goes to the results' delegate, not the screen's list.
    EXPECT_TRUE(ui.pickRow(&results, {0, 1}));
    // Row 1 of 上海, 上饶 is the second match; in the full list row 1 would be 上海.
    EXPECT_EQ(screen->picked, std::vector<std::string>{"result 上饶"});

    // Emptying the text hides the results but keeps the search active.
    screen->bar->textField()->deleteBackward();
    EXPECT_FALSE(search.isShowingResults());
    EXPECT_TRUE(search.isActive());
    EXPECT_TRUE(UiTestDriver::isVisible(search.dimmingView()));

    ui.type(screen->bar->textField(), "sh");
    ui.settle();
    EXPECT_EQ(searchRowTexts(results), std::vector<std::string>{"Shanghai Pudong"});
    EXPECT_TRUE(screen->bar->tapCancel());
    EXPECT_FALSE(search.isActive());
    EXPECT_EQ(screen->bar->text(), "");
    EXPECT_FALSE(screen->bar->showsCancelButton);
    EXPECT_FALSE(search.isShowingResults());
    EXPECT_FALSE(search.dimmingView()->superview());
    EXPECT_FALSE(screen->bar->textField()->isFirstResponder());
    // The screen's own list is back under the finger.
    EXPECT_TRUE(ui.pickRow(screen->table.get(), {0, 0}));
    EXPECT_EQ(screen->picked.back(), "北京");
}

// A city search whose answers come later, as from a server: the text
// empties the results at once, and the screen fills and reloads them when
// the answer is in.
class LateCitySearchScreen : public CitySearchScreen {
public:
    std::string asked;
    // Lets the base class filter, then puts the matches aside and leaves the results empty.
    // Returning true makes the table load that empty list at once.
    bool shouldReloadTableForSearchString(SearchDisplayController& c, const std::string& text) override {
        asked = text;
        CitySearchScreen::shouldReloadTableForSearchString(c, text);
        pending = results;
        results.clear();
        return true;
    }
    void answer() {
        // The results must be filled before the reload, which reads them through the row
        // callbacks.
        results = pending;
        search->searchResultsTableView().reloadData();
    }

private:
    std::vector<std::string> pending;
};

TEST_F(LinksSearchTest, ResultsThatComeAfterTheTextTakeTheNoResultsNoticeAway) {
    UiTestDriver ui;
    auto screen = std::make_shared<LateCitySearchScreen>();
    ui.open(screen);
    auto& search = *screen->search;
    ui.type(screen->bar->textField(), "上");
    ui.settle();
    auto& results = search.searchResultsTableView();
    EXPECT_TRUE(searchRowTexts(results).empty());
    EXPECT_NE(ui.findViewByText("No Results"), nullptr) << "nothing yet";

    screen->answer();
    ui.settle();
    EXPECT_EQ(searchRowTexts(results), (std::vector<std::string>{"上海", "上饶"}));
    EXPECT_EQ(ui.findViewByText("No Results"), nullptr) << "the answer has rows";

    // An answer without rows brings the notice back.
    ui.type(screen->bar->textField(), "X");
    ui.settle();
    // The matches for 上X are empty too, so this reload has no rows to show.
    screen->answer();
    ui.settle();
    EXPECT_TRUE(searchRowTexts(results).empty());
    EXPECT_NE(ui.findViewByText("No Results"), nullptr);
    EXPECT_EQ(screen->asked, "上X");
}

}  // namespace
