#pragma once
#include <memory>
#include <string>

#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

namespace platform::ui {

class SearchDisplayController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void willBeginSearch(SearchDisplayController&) {}
    virtual void didBeginSearch(SearchDisplayController&) {}
    virtual void willEndSearch(SearchDisplayController&) {}
    virtual void didEndSearch(SearchDisplayController&) {}
    // The search text changed: true reloads the results list.
    virtual bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& /*text*/) {
        return true;
    }
    virtual void willShowSearchResultsTableView(SearchDisplayController&, TableView&) {}
    virtual void didHideSearchResultsTableView(SearchDisplayController&, TableView&) {}
};

// Runs a search over a screen: a tap in the search bar makes it active (a
// dimming cover over the screen below the bar, the bar's cancel button);
// as text is typed the delegate decides whether the results list reloads,
// and the list (its own data source and delegate) lies over the screen
// while there is text. Cancel, or setActive(false), ends it and empties the
// bar. The search bar's own delegate (searchBarDelegate) is still told
// everything.
class SearchDisplayController : public std::enable_shared_from_this<SearchDisplayController> {
public:
    static std::shared_ptr<SearchDisplayController> make(std::shared_ptr<SearchBar> bar, ViewController* contents);
    ~SearchDisplayController();

    SearchBar& searchBar() const { return *bar_; }
    ViewController* searchContentsController() const { return contents_; }
    std::weak_ptr<SearchDisplayDelegate> delegate;
    std::weak_ptr<TableViewDataSource> searchResultsDataSource;
    std::weak_ptr<TableViewDelegate> searchResultsDelegate;
    std::weak_ptr<SearchBarDelegate> searchBarDelegate;
    // Shown in the list when a search has no rows (checked as the text
    // changes and whenever the list is laid out, as after a reload).
    std::string noResultsText = "No Results";

    bool isActive() const { return active_; }
    void setActive(bool active, bool animated = false);
    // Made on first use.
    TableView& searchResultsTableView();
    bool isShowingResults() const;
    View* dimmingView() const { return dim_.get(); }
    // How many times the list was reloaded (for tests).
    int reloads() const { return reloads_; }

    // Used by the bar's bridge.
    void textChanged(const std::string& text);

private:
    SearchDisplayController() = default;
    Rect areaBelowBar() const;
    void showResults(bool show);
    void updateNoResults();

    std::shared_ptr<SearchBar> bar_;
    ViewController* contents_ = nullptr;
    std::shared_ptr<class SearchDisplayBridge> bridge_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<Label> noResults_;
    std::shared_ptr<View> dim_;
    bool active_ = false;
    int reloads_ = 0;
};

}  // namespace platform::ui
