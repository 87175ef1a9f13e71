#pragma once
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/ui/text_input.h"

namespace platform::ui {
class SearchDisplayController;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
}  // namespace platform::ui
namespace platform::widgets {
class RefreshHeader;
}

// Where a searchable list shows what its search found: the search display
// over the list, whose own results table serves the rows it was given.
class ZVSearchResults {
public:
    virtual ~ZVSearchResults() = default;
    virtual platform::ui::SearchDisplayController& searchDisplay() = 0;
    // The matches in the list's order; the results table reloads.
    virtual void showSearchResults(std::vector<std::any> rows) = 0;
};

// The searchable list the chat's list screens share: the list's table, the
// search bar with the live filter (RealtimeSearchUtil) whose matches go to
// the search display, and the pull-down refresh. The screen stays the
// table's data source and delegate, draws the rows of both tables and lists
// what the search goes over. The search bar's cancel button clears the text,
// drops the search in flight and ends editing; its search button ends
// editing. Main thread only.
class ZVSearchableList : public platform::ui::SearchBarDelegate, public std::enable_shared_from_this<ZVSearchableList> {
public:
    static constexpr double kBarHeight = 44;

    // A row the search goes over and the text it is found by.
    struct Entry {
        std::any row;
        std::optional<std::string> text;
    };
    template <class T, class TextOf>
    static std::vector<Entry> entries(const std::vector<T>& rows, TextOf textOf) {
        std::vector<Entry> out;
        out.reserve(rows.size());
        for (const auto& r : rows) out.push_back({std::any(r), std::optional<std::string>(textOf(r))});
        return out;
    }

    // A source listing `rows` of the screen while it lives.
    template <class Screen, class T, class TextOf>
    static std::function<std::vector<Entry>()> sourceOf(std::weak_ptr<Screen> screen, std::vector<T> Screen::*rows,
                                                        TextOf textOf) {
        return [screen = std::move(screen), rows, textOf] {
            auto s = screen.lock();
            return s ? entries((*s).*rows, textOf) : std::vector<Entry>{};
        };
    }

    // The bar as the table's header, or apart, laid out by the screen.
    enum class BarPlace { TableHeader, Apart };
    // A pull ends at once (the rows change when the answer comes) or when
    // the screen calls endRefreshing().
    enum class PullEnds { AtOnce, WhenDone };

    struct Setup {
        std::shared_ptr<platform::ui::SearchBar> bar{};  // in its own look
        std::weak_ptr<ZVSearchResults> results{};
        // What the search goes over, asked at each change of the text.
        std::function<std::vector<Entry>()> source{};
        // Told of the matches after the results table showed them.
        std::function<void(const std::vector<std::any>&)> shown{};
        BarPlace barPlace = BarPlace::TableHeader;
        std::string cancelTitle{};  // the cancel button's text when not empty
        // The list's table: the given one, else one made with `frame`
        // (plain, no separators, white) serving `dataSource` and `delegate`.
        std::shared_ptr<platform::ui::TableView> table{};
        platform::Rect frame{};
        std::weak_ptr<platform::ui::TableViewDataSource> dataSource{};
        std::weak_ptr<platform::ui::TableViewDelegate> delegate{};
        // A pull-down refresh when set.
        std::function<void()> onPull{};
        PullEnds pullEnds = PullEnds::AtOnce;
    };

    static std::shared_ptr<ZVSearchableList> make(Setup setup);
    ~ZVSearchableList() override;

    const std::shared_ptr<platform::ui::TableView>& table() const { return table_; }
    platform::ui::SearchBar& searchBar() const { return *setup_.bar; }
    // None without a pull-down refresh.
    platform::widgets::RefreshHeader* refreshHeader() const { return refresh_.get(); }
    // Shows the refreshing strip without a pull (the first fetch) and runs
    // the pull's action; ends as a pull does.
    void beginRefreshing();
    void endRefreshing();

    bool searchBarShouldBeginEditing(platform::ui::SearchBar& bar) override;
    void searchBarTextDidChange(platform::ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar& bar) override;

private:
    explicit ZVSearchableList(Setup setup);
    void pulled();
    Setup setup_;
    std::shared_ptr<platform::ui::TableView> table_;
    std::shared_ptr<platform::widgets::RefreshHeader> refresh_;
};
