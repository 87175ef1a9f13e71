/*
 * Builds a search bar, the controller that shows its results, and the searchable list tying both
 * to a screen. EMSearch::make creates them in that order, since each step takes what the previous
 * one made. Results arrive through showSearchResults, and the table then asks cellForRow for their
 * cells.
 */
#include "chat/list/em_search_display_controller.h"

#include "chat/list/base_table_view_cell.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/ui/view_controller.h"

namespace ui = platform::ui;
using platform::Color;

EMSearchBar::EMSearchBar(const platform::Rect& frame) : ui::SearchBar(frame) {
    backgroundImage = nullptr;
    if (auto* field = textField()) {
        field->borderStyle = ui::TextBorderStyle::None;
        field->background = nullptr;
        // Insets the field by 8 on each side: a 320 by 44 bar gives a 304 by 28 field. This uses
        // the frame passed in, so a later resize of the bar does not rerun it.
        field->setFrame(platform::Rect::make(8, 8, frame.size.width - 16, frame.size.height - 16));
        field->layer().cornerRadius = 6;
        field->setClipsToBounds(true);
        field->setBackgroundColor(Color::white());
    }
}

std::shared_ptr<EMSearchBar> EMSearchBar::initWithFrame(const platform::Rect& frame) {
    return std::make_shared<EMSearchBar>(frame);
}

std::shared_ptr<EMSearchDisplayController> EMSearchDisplayController::initWithSearchBar(
    std::shared_ptr<ui::SearchBar> searchBar, ui::ViewController* contentsController) {
    auto c = std::make_shared<EMSearchDisplayController>();
    c->display_ = ui::SearchDisplayController::make(std::move(searchBar), contentsController);
    // The controller is its own data source and delegate, which needs the shared pointer to exist
    // already; hence a factory rather than constructor work.
    c->display_->searchResultsDataSource = c;
    c->display_->searchResultsDelegate = c;
    c->searchResultsTitle = MSLocalizedString("searchResults");
    return c;
}

void EMSearchDisplayController::showSearchResults(std::vector<std::any> rows) {
    // Rows are replaced before the reload, which makes the table query its data source again.
    resultsSource = std::move(rows);
    searchResultsTableView().reloadData();
}

std::shared_ptr<ui::TableViewCell> EMSearchDisplayController::cellForRow(TableView& table, const IndexPath& ip) {
    // A screen's callback takes over completely; without one, rows get a reused or new cell with
    // no content filled in here.
    if (cellForRowAtIndexPathCompletion) return cellForRowAtIndexPathCompletion(table, ip);
    static constexpr const char* kIdentifier = "ContactListCell";
    auto cell = table.dequeueReusableCell(kIdentifier);
    if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kIdentifier);
    return cell;
}

EMSearch EMSearch::make(ui::ViewController* screen, double width, ZVSearchableList::Setup setup) {
    EMSearch made;
    made.bar = EMSearchBar::initWithFrame(platform::Rect::make(0, 0, width, ZVSearchableList::kBarHeight));
    made.results = EMSearchDisplayController::initWithSearchBar(made.bar, screen);
    setup.bar = made.bar;
    setup.results = made.results;
    // The setup is moved away here, so bar and results must be set in it beforehand.
    made.list = ZVSearchableList::make(std::move(setup));
    return made;
}
