/*
 * Builds the search object for a group list and attaches the handlers that draw and choose its
 * results. The caller's table data, search entries and pull action are handed to EMSearch; a
 * chosen result comes back as a copied group through `chosen`.
 */
#include "chat/groups/group_search.h"

#include "chat/groups/group_list_images.h"
#include "chat/list/base_table_view_cell.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;
namespace im = platform::im;

EMSearch ZVGroupSearch::make(ui::ViewController* screen, std::weak_ptr<ui::TableViewDataSource> rows,
                             std::weak_ptr<ui::TableViewDelegate> delegate, const platform::Rect& frame,
                             std::function<std::vector<ZVSearchableList::Entry>()> source,
                             std::function<void(const im::ImGroup&)> chosen, std::function<void()> pull) {
    static constexpr const char* kResultCell = "ContactListCell";
    auto made = EMSearch::make(screen, frame.size.width,
                               {.source = std::move(source),
                                .cancelTitle = MSLocalizedString("cancel"),
                                .frame = frame,
                                .dataSource = std::move(rows),
                                .delegate = std::move(delegate),
                                .onPull = std::move(pull)});
    // The handlers below are stored in the results controller itself. A shared pointer captured
    // there would make it own itself and never be freed, so they hold it weakly.
    std::weak_ptr<EMSearchDisplayController> weakSearch = made.results;
    made.results->cellForRowAtIndexPathCompletion = [weakSearch](ui::TableView& table, const ui::IndexPath& ip) {
        auto cell = table.dequeueReusableCell(kResultCell);
        if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kResultCell);
        auto search = weakSearch.lock();
        // The group is looked up when the cell is asked for; with no controller or no group at
        // that row, the cell is returned without being filled.
        if (const auto* group = search ? search->resultAt<im::ImGroup>(ip) : nullptr) {
            cell->imageView()->image = ZVGroupListImage(group->isPublic ? "groupPublicHeader" : "groupPrivateHeader");
            cell->textLabel()->setText(group->groupSubject);
        }
        return cell;
    };
    made.results->heightForRowAtIndexPathCompletion = [](ui::TableView&, const ui::IndexPath&) { return 50.0; };
    std::weak_ptr<EMSearchBar> weakBar = made.bar;
    made.results->didSelectRowAtIndexPathCompletion = [weakSearch, weakBar, chosen = std::move(chosen)](
                                                          ui::TableView& table, const ui::IndexPath& ip) {
        table.deselectRow(ip, true);
        auto search = weakSearch.lock();
        const auto* group = search ? search->resultAt<im::ImGroup>(ip) : nullptr;
        if (!group) return;
        // Copied before editing ends, because that can change the results, and `group` points into
        // them.
        const im::ImGroup picked = *group;
        // The keyboard goes first, so that `chosen` can open another screen without it.
        if (auto bar = weakBar.lock()) bar->textField()->resignFirstResponder();
        if (chosen) chosen(picked);
    };
    return made;
}
