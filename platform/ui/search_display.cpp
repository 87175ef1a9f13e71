/*
 * Runs a search over a host screen with three cooperating parts: the bar, a dimming cover and a
 * results list. The bridge takes the bar's events, passes them to the app's delegate and turns the
 * start of editing, text changes and cancel into calls on the controller. setActive puts up or
 * takes down the cover, while textChanged reloads the list and shows or hides it through
 * showResults. The list is made lazily, and its data source and delegate are handed over again on
 * each call of searchResultsTableView. Text changes count only while active_ is set, so the order
 * of steps in setActive matters.
 */
#include "platform/ui/search_display.h"

#include <functional>

#include "platform/ui/view_controller.h"

namespace platform::ui {

namespace {

// The results list: after every layout (a reload lays it out again) the
// controller checks whether the list has rows, so results that come after
// the text changed hide the notice as well.
class SearchResultsTable : public TableView {
public:
    using TableView::TableView;
    std::function<void()> afterLayout;
    // The base layout goes first: it brings geometry and cells up to date, so the callback sees
    // current row counts.
    void layoutSubviews() override {
        TableView::layoutSubviews();
        if (afterLayout) afterLayout();
    }
};

}  // namespace

// Stands between the search bar and the app's own bar delegate.
class SearchDisplayBridge : public SearchBarDelegate {
public:
    explicit SearchDisplayBridge(SearchDisplayController* c) : c_(c) {}
    // Locked afresh for each event, so a delegate that was replaced or has gone is noticed. With
    // none, the yes/no questions below answer yes.
    std::shared_ptr<SearchBarDelegate> app() const { return c_->searchBarDelegate.lock(); }
    bool searchBarShouldBeginEditing(SearchBar& b) override {
        auto d = app();
        return !d || d->searchBarShouldBeginEditing(b);
    }
    void searchBarTextDidBeginEditing(SearchBar& b) override {
        c_->setActive(true, true);
        if (auto d = app()) d->searchBarTextDidBeginEditing(b);
    }
    bool searchBarShouldEndEditing(SearchBar& b) override {
        auto d = app();
        return !d || d->searchBarShouldEndEditing(b);
    }
    void searchBarTextDidEndEditing(SearchBar& b) override {
        if (auto d = app()) d->searchBarTextDidEndEditing(b);
    }
    void searchBarTextDidChange(SearchBar& b, const std::string& text) override {
        // The app hears of the text before the controller does, so results it filters in this call
        // are in place when textChanged reloads the list.
        if (auto d = app()) d->searchBarTextDidChange(b, text);
        c_->textChanged(text);
    }
    bool shouldChangeText(SearchBar& b, TextRange r, const std::string& s) override {
        auto d = app();
        return !d || d->shouldChangeText(b, r, s);
    }
    void searchBarSearchButtonClicked(SearchBar& b) override {
        if (auto d = app()) d->searchBarSearchButtonClicked(b);
    }
    void searchBarCancelButtonClicked(SearchBar& b) override {
        // Told while the bar still holds its text; setActive(false) empties it afterwards.
        if (auto d = app()) d->searchBarCancelButtonClicked(b);
        c_->setActive(false, true);
    }

private:
    // Not owned: the controller holds the bridge, so an owning pointer back would form a cycle.
    SearchDisplayController* c_;
};

// The bar must not be null, as it is used at once. contents may be null, in which case neither
// cover nor list is put on screen; it is a raw pointer, so it has to stay valid while the
// controller uses it.
std::shared_ptr<SearchDisplayController> SearchDisplayController::make(std::shared_ptr<SearchBar> bar,
                                                                       ViewController* contents) {
    std::shared_ptr<SearchDisplayController> c(new SearchDisplayController());
    c->bar_ = std::move(bar);
    c->contents_ = contents;
    c->bridge_ = std::make_shared<SearchDisplayBridge>(c.get());
    c->bar_->delegate = c->bridge_;
    return c;
}

// The host screen can outlive the controller, so both views are taken off it here.
SearchDisplayController::~SearchDisplayController() {
    if (table_) table_->removeFromSuperview();
    if (dim_) dim_->removeFromSuperview();
}

TableView& SearchDisplayController::searchResultsTableView() {
    if (!table_) {
        auto table = std::make_shared<SearchResultsTable>(Rect::make(0, 0, 320, 400));
        // The controller owns the table, so a strong capture would keep both alive for good.
        // weak_from_this works because make hands the controller out in a shared_ptr.
        table->afterLayout = [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->updateNoResults();
        };
        table_ = table;
        table_->setBackgroundColor(Color::white());
        noResults_ = std::make_shared<Label>(Rect::make(0, 40, 320, 30));
        noResults_->textAlignment = TextAlignment::Center;
        noResults_->font = Font::boldSystemFont(20);
        noResults_->textColor = Color::white(0.6);
        noResults_->autoresizingMask = AutoresizingFlexibleWidth;
        noResults_->setHidden(true);
        table_->addSubview(noResults_);
    }
    // Assigned on each call, not just at creation, so a source or delegate set after the table was
    // made takes effect at the next text change.
    table_->dataSource = searchResultsDataSource;
    table_->tableDelegate = searchResultsDelegate;
    table_->delegate = searchResultsDelegate;
    return *table_;
}

bool SearchDisplayController::isShowingResults() const { return table_ && table_->superview() && !table_->isHidden(); }

// Converts the bar's bounds into the host's coordinates, so the bar may sit at any depth of the
// hierarchy. A bar ending at 64 in a host 480 high leaves a rect at y 64, 416 high; a bar ending
// below the host gives height 0.
Rect SearchDisplayController::areaBelowBar() const {
    View* host = contents_ ? contents_->view().get() : nullptr;
    if (!host) return {};
    Rect barInHost = bar_->convertRectToView(bar_->bounds(), host);
    double top = barInHost.maxY();
    return Rect::make(0, top, host->width(), std::max(0.0, host->height() - top));
}

void SearchDisplayController::setActive(bool active, bool /*animated*/) {
    // A repeated request does nothing, so the start of editing after setActive(true) in code
    // neither adds a second cover nor tells the delegate twice.
    if (active == active_) return;
    auto d = delegate.lock();
    View* host = contents_ ? contents_->view().get() : nullptr;
    if (active) {
        if (d) d->willBeginSearch(*this);
        // Set before the textChanged call below, which returns at once while inactive.
        active_ = true;
        bar_->setShowsCancelButton(true);
        bar_->setNeedsLayout();
        if (host) {
            if (!dim_) {
                dim_ = std::make_shared<View>();
                dim_->setBackgroundColor(Color::black().withAlpha(0.4));
            }
            // Measured at each start, because the bar may have moved since the last search.
            dim_->setFrame(areaBelowBar());
            host->addSubview(dim_);
        }
        // Text already in the bar brings no change event, so it is searched here.
        if (!bar_->text().empty()) textChanged(bar_->text());
        if (d) d->didBeginSearch(*this);
    } else {
        if (d) d->willEndSearch(*this);
        // Cleared before the bar is emptied, so a text change reported from that is ignored by
        // textChanged.
        active_ = false;
        showResults(false);
        if (dim_) dim_->removeFromSuperview();
        bar_->setText("");
        bar_->setShowsCancelButton(false);
        bar_->setNeedsLayout();
        if (bar_->textField()->isFirstResponder()) bar_->textField()->resignFirstResponder();
        if (d) d->didEndSearch(*this);
    }
}

void SearchDisplayController::textChanged(const std::string& text) {
    if (!active_) return;
    auto d = delegate.lock();
    bool reload = !d || d->shouldReloadTableForSearchString(*this, text);
    // Fetched before the reload, so the reload already asks the current data source.
    TableView& table = searchResultsTableView();
    if (reload) {
        table.reloadData();
        // Counts reloads for text changes; the one showResults makes is not included.
        ++reloads_;
    }
    showResults(!text.empty());
    // Needed even without a reload, since then no layout may follow to check the notice.
    updateNoResults();
}

void SearchDisplayController::showResults(bool show) {
    if (!table_) return;
    View* host = contents_ ? contents_->view().get() : nullptr;
    auto d = delegate.lock();
    // Showing without a host falls through to the removal branch. A list already on screen is left
    // alone, so further typing does not announce it again.
    if (show && host) {
        if (!table_->superview()) {
            if (d) d->willShowSearchResultsTableView(*this, *table_);
            table_->setFrame(areaBelowBar());
            host->addSubview(table_);
            // The list now has its real frame, so rows are measured for that width, and the layout
            // right after it fetches cells and checks the notice.
            table_->reloadData();
            table_->layoutIfNeeded();
        }
    } else if (table_->superview()) {
        table_->removeFromSuperview();
        if (d) d->didHideSearchResultsTableView(*this, *table_);
    }
}

void SearchDisplayController::updateNoResults() {
    if (!table_ || !noResults_) return;
    int rows = 0;
    for (int s = 0; s < table_->numberOfSections(); ++s) rows += table_->numberOfRows(s);
    // This runs inside the table's own layout, so each property is set only when it differs; a
    // settled notice then causes no further change.
    if (noResults_->text() != noResultsText) noResults_->setText(noResultsText);
    const Rect frame = Rect::make(0, 40, table_->width(), 30);
    if (noResults_->frame() != frame) noResults_->setFrame(frame);
    // Shown only for a real search without rows: 0 rows with text shows it, 0 rows with an empty
    // bar does not.
    const bool hidden = rows > 0 || bar_->text().empty();
    if (noResults_->isHidden() != hidden) noResults_->setHidden(hidden);
}

}  // namespace platform::ui
