#include "chat/groups/group_search.h"

#include "chat/groups/group_list_images.h"
#include "chat/groups/group_list_view_controller.h"
#include "chat/list/base_table_view_cell.h"
#include "chat/list/em_search_display_controller.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/ui/label.h"
#include "shell/base/zv_searchable_list.h"

namespace ui = platform::ui;
namespace im = platform::im;

ZVGroupSearch ZVGroupSearch::make(Setup setup) {
    static constexpr const char* kResultCell = GroupListViewController::kResultCell;
    ZVGroupSearch made;
    made.bar =
        EMSearchBar::initWithFrame(platform::Rect::make(0, 0, setup.frame.size.width, ZVSearchableList::kBarHeight));
    made.results = EMSearchDisplayController::initWithSearchBar(made.bar, setup.screen);
    std::weak_ptr<EMSearchDisplayController> weakSearch = made.results;
    made.results->cellForRowAtIndexPathCompletion = [weakSearch](ui::TableView& table, const ui::IndexPath& ip) {
        auto cell = table.dequeueReusableCell(kResultCell);
        if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kResultCell);
        auto search = weakSearch.lock();
        if (const auto* group = search ? search->resultAt<im::ImGroup>(ip) : nullptr) {
            cell->imageView()->image = ZVGroupListImage(group->isPublic ? "groupPublicHeader" : "groupPrivateHeader");
            cell->textLabel()->setText(group->groupSubject);
        }
        return cell;
    };
    made.results->heightForRowAtIndexPathCompletion = [](ui::TableView&, const ui::IndexPath&) { return 50.0; };
    std::weak_ptr<EMSearchBar> weakBar = made.bar;
    made.results->didSelectRowAtIndexPathCompletion = [weakSearch, weakBar, chosen = std::move(setup.chosen)](
                                                          ui::TableView& table, const ui::IndexPath& ip) {
        table.deselectRow(ip, true);
        auto search = weakSearch.lock();
        const auto* group = search ? search->resultAt<im::ImGroup>(ip) : nullptr;
        if (!group) return;
        const im::ImGroup picked = *group;
        if (auto bar = weakBar.lock()) bar->textField()->resignFirstResponder();
        if (chosen) chosen(picked);
    };
    made.list = ZVSearchableList::make({
        .bar = made.bar,
        .results = made.results,
        .source =
            [groups = std::move(setup.groups)] {
                return ZVSearchableList::entries(groups ? groups() : std::vector<im::ImGroup>{},
                                                 [](const im::ImGroup& g) { return g.groupSubject; });
            },
        .cancelTitle = MSLocalizedString("cancel"),
        .frame = setup.frame,
        .dataSource = setup.dataSource,
        .delegate = setup.delegate,
        .onPull = std::move(setup.onPull),
    });
    return made;
}
