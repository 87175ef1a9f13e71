#pragma once
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/search_display.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "shell/base/zv_searchable_list.h"

namespace platform::ui {
class ViewController;
}

// The chat's flat search bar: no background, the field inset 8 points with
// round corners on white.
class EMSearchBar : public platform::ui::SearchBar {
public:
    explicit EMSearchBar(const platform::Rect& frame);
    static std::shared_ptr<EMSearchBar> initWithFrame(const platform::Rect& frame);
    void setCancelButtonTitle(const std::string& title) { cancelButtonTitle = title; }
};

// A search display whose results table is served from `resultsSource`: a
// searchable list (or the owner) fills it when a search delivers, and the
// owner supplies the rows, heights and selection through the hooks. Without a
// cell hook a row is a plain BaseTableViewCell ("ContactListCell"); without
// a height hook rows are 50 high. Main thread only.
class EMSearchDisplayController : public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public ZVSearchResults,
                                  public std::enable_shared_from_this<EMSearchDisplayController> {
public:
    using IndexPath = platform::ui::IndexPath;
    using TableView = platform::ui::TableView;

    static std::shared_ptr<EMSearchDisplayController> initWithSearchBar(
        std::shared_ptr<platform::ui::SearchBar> searchBar, platform::ui::ViewController* contentsController);

    // The rows: whatever the owner lists (conversations, buddies, groups).
    std::vector<std::any> resultsSource;
    platform::ui::TableViewCellEditingStyle editingStyle = platform::ui::TableViewCellEditingStyle::Delete;
    std::string searchResultsTitle;

    std::function<std::shared_ptr<platform::ui::TableViewCell>(TableView&, const IndexPath&)>
        cellForRowAtIndexPathCompletion;
    std::function<bool(TableView&, const IndexPath&)> canEditRowAtIndexPath;
    std::function<double(TableView&, const IndexPath&)> heightForRowAtIndexPathCompletion;
    std::function<void(TableView&, const IndexPath&)> didSelectRowAtIndexPathCompletion;
    std::function<void(TableView&, const IndexPath&)> didDeselectRowAtIndexPathCompletion;

    platform::ui::SearchDisplayController& display() { return *display_; }
    platform::ui::SearchDisplayController& searchDisplay() override { return *display_; }
    void showSearchResults(std::vector<std::any> rows) override;
    // The result at a row of the results table, when it is one of type T.
    template <class T>
    const T* resultAt(const IndexPath& ip) const {
        if (ip.row < 0 || ip.row >= static_cast<int>(resultsSource.size())) return nullptr;
        return std::any_cast<T>(&resultsSource[static_cast<std::size_t>(ip.row)]);
    }
    TableView& searchResultsTableView() { return display_->searchResultsTableView(); }
    platform::ui::SearchBar& searchBar() { return display_->searchBar(); }
    void setDelegate(std::weak_ptr<platform::ui::SearchDisplayDelegate> d) { display_->delegate = std::move(d); }
    void setSearchBarDelegate(std::weak_ptr<platform::ui::SearchBarDelegate> d) {
        display_->searchBarDelegate = std::move(d);
    }

    int numberOfSections(TableView&) override { return 1; }
    int numberOfRows(TableView&, int) override { return static_cast<int>(resultsSource.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(TableView& table, const IndexPath& ip) override;
    bool canEditRow(TableView& table, const IndexPath& ip) override {
        return canEditRowAtIndexPath && canEditRowAtIndexPath(table, ip);
    }
    double heightForRow(TableView& table, const IndexPath& ip) override {
        return heightForRowAtIndexPathCompletion ? heightForRowAtIndexPathCompletion(table, ip) : 50;
    }
    platform::ui::TableViewCellEditingStyle editingStyleForRow(TableView&, const IndexPath&) override {
        return editingStyle;
    }
    void didSelectRow(TableView& table, const IndexPath& ip) override {
        if (didSelectRowAtIndexPathCompletion) didSelectRowAtIndexPathCompletion(table, ip);
    }
    void didDeselectRow(TableView& table, const IndexPath& ip) override {
        if (didDeselectRowAtIndexPathCompletion) didDeselectRowAtIndexPathCompletion(table, ip);
    }

private:
    std::shared_ptr<platform::ui::SearchDisplayController> display_;
};

// A chat list's search: the flat bar, as wide as the list, the display over
// the screen that shows the results, and the searchable list joining them
// with the rest of `setup`. The owner gives the results' rows, heights and
// selection through the display's hooks.
struct EMSearch {
    std::shared_ptr<EMSearchBar> bar;
    std::shared_ptr<EMSearchDisplayController> results;
    std::shared_ptr<ZVSearchableList> list;

    static EMSearch make(platform::ui::ViewController* screen, double width, ZVSearchableList::Setup setup);
};
