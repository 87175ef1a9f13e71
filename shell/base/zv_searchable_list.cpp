/*
 * Joins a screen's search bar, its table and an optional pull-down refresh. Each change of the
 * text asks the screen's `source` for fresh entries and passes them to the realtime search; the
 * matches come back in a callback, go to the search display and then to the screen's `shown`. The
 * search and refresh callbacks hold the list weakly, so one that arrives after the list is gone
 * does nothing.
 */
#include "shell/base/zv_searchable_list.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/ui/search_display.h"
#include "platform/ui/table_view.h"
#include "platform/widgets/refresh.h"
#include "shell/base/realtime_search_util.h"

namespace ui = platform::ui;
using platform::Color;

std::shared_ptr<ZVSearchableList> ZVSearchableList::make(Setup setup) {
    // The constructor is private, so make_shared can't reach it. The delegate and the refresh are
    // wired here and not in the constructor, because a weak pointer to the list exists only once a
    // shared_ptr owns it.
    std::shared_ptr<ZVSearchableList> list(new ZVSearchableList(std::move(setup)));
    std::weak_ptr<ZVSearchableList> weak = list;
    if (auto results = list->setup_.results.lock()) {
        auto& display = results->searchDisplay();
        display.searchBarDelegate = weak;
        display.searchResultsTableView().separatorStyle = ui::TableViewCellSeparatorStyle::None;
    }
    if (list->setup_.onPull)
        list->refresh_ = platform::widgets::RefreshHeader::attach(*list->table_, [weak] {
            // The list owns the header, so a strong capture kept by the header would be a cycle
            // that frees neither.
            if (auto self = weak.lock()) self->pulled();
        });
    return list;
}

ZVSearchableList::ZVSearchableList(Setup setup) : setup_(std::move(setup)) {
    auto& bar = *setup_.bar;
    bar.setPlaceholder(MSLocalizedString("search"));
    bar.setBackgroundColor(Color::rgb(0.747, 0.756, 0.751));
    if (!setup_.cancelTitle.empty()) bar.cancelButtonTitle = setup_.cancelTitle;
    table_ = setup_.table;
    if (!table_) {
        table_ = std::make_shared<ui::TableView>(setup_.frame, ui::TableViewStyle::Plain);
        table_->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        table_->setBackgroundColor(Color::white());
        table_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        table_->dataSource = setup_.dataSource;
        table_->setDelegate(setup_.delegate.lock());
        table_->setTableFooterView(std::make_shared<ui::View>());
    }
    if (setup_.barPlace == BarPlace::TableHeader) {
        // The frame is set first, so the table is handed a header that already has its height of
        // 44.
        bar.setFrame(platform::Rect::make(0, 0, table_->width(), kBarHeight));
        table_->setTableHeaderView(setup_.bar);
    }
}

ZVSearchableList::~ZVSearchableList() = default;

void ZVSearchableList::pulled() {
    if (setup_.onPull) setup_.onPull();
    // With AtOnce the strip closes as soon as `onPull` returns, even if a fetch it began is still
    // running; WhenDone leaves it to the screen.
    if (setup_.pullEnds == PullEnds::AtOnce) endRefreshing();
}

void ZVSearchableList::beginRefreshing() {
    if (refresh_) refresh_->beginRefreshing();
}

void ZVSearchableList::endRefreshing() {
    if (refresh_) refresh_->endRefreshing();
}

bool ZVSearchableList::searchBarShouldBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    return true;
}

void ZVSearchableList::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    std::weak_ptr<ZVSearchableList> weak = weak_from_this();
    RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<Entry>(
        setup_.source ? setup_.source() : std::vector<Entry>{}, text, [](const Entry& e) { return e.text; },
        [weak](std::vector<Entry> found) {
            auto self = weak.lock();
            // The list and the search display can each be gone by now, and either ends the
            // callback here.
            auto results = self ? self->setup_.results.lock() : nullptr;
            if (!results) return;
            std::vector<std::any> rows;
            rows.reserve(found.size());
            for (auto& e : found) rows.push_back(std::move(e.row));
            // Takes its rows by value, so `rows` is still whole for `shown` below.
            results->showSearchResults(rows);
            if (self->setup_.shown) self->setup_.shown(rows);
        });
}

void ZVSearchableList::searchBarSearchButtonClicked(ui::SearchBar& bar) { bar.textField()->resignFirstResponder(); }

void ZVSearchableList::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.setText("");
    // Comes after the text is cleared, so that no earlier search can still bring matches for the
    // old text.
    RealtimeSearchUtil::currentUtil().realtimeSearchStop();
    bar.textField()->resignFirstResponder();
    bar.setShowsCancelButton(false, true);
}
