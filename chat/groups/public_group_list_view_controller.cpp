/*
 * Keeps the public groups of the IM service in dataSource and shows them as table rows. The first
 * load starts in viewDidLoad, and the same reloadDataSource is handed to the search helper beside
 * showDetail, so list and search share one way to load and one way to open a group. An answer
 * passes from the request through fetched into dataSource, which the row callbacks then read by
 * index. The table, search bar and results controller are built together by search() on first use,
 * so their accessors work in whatever order they are called.
 */
#include "chat/groups/public_group_list_view_controller.h"

#include <algorithm>

#include "chat/contacts/chat_ui_base.h"
#include "chat/groups/group_list_images.h"
#include "chat/groups/object_weak_container.h"
#include "chat/groups/public_group_detail_view_controller.h"
#include "chat/list/base_table_view_cell.h"
#include "chat/list/em_search_display_controller.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/im/im_client.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "shell/base/zv_searchable_list.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

namespace {
constexpr const char* kPublicGroupCell = "GroupCell";
}  // namespace

std::string ZVGroupDisplayName(const im::ImGroup& group) {
    return group.groupSubject.empty() ? group.groupId : group.groupSubject;
}

PublicGroupListViewController::PublicGroupListViewController() { setClassName(kClassName); }

// The style has no effect: the parameter is unnamed, and the table comes from the search helper.
std::shared_ptr<PublicGroupListViewController> PublicGroupListViewController::initWithStyle(ui::TableViewStyle) {
    return std::make_shared<PublicGroupListViewController>();
}

void PublicGroupListViewController::registerScreen() {
    ui::ScreenFactory::registerClass<PublicGroupListViewController>(kClassName);
}

void PublicGroupListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(MSLocalizedString("title.publicGroup"));
    view()->setBackgroundColor(Color::white());
    view()->addSubview(tableView());
    // The screen holds its bar button, so a strong capture would make a cycle that keeps the
    // screen alive after it was popped.
    std::weak_ptr<PublicGroupListViewController> weak = weakAs<PublicGroupListViewController>();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(
        ZVGroupListImage("back"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            auto self = weak.lock();
            if (auto nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        }));
    // Registers a weak pointer, so the registration gives no ownership of the screen.
    ObjectWeakContainer::sharedInstance().setObj(weak);
    reloadDataSource();
}

void PublicGroupListViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // Showing the navigation bar can change how much of the view is covered, so the table's frame
    // is worked out again here.
    viewDidLayoutSubviews();
}

void PublicGroupListViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const double top = coveredTop();
    // The table takes what lies below the covered strip: a height of 667 with 64 covered leaves
    // 603. The clamp keeps the height from going negative while the view is lower than that strip.
    tableView()->setFrame(Rect::make(0, top, view()->width(), std::max(0.0, view()->height() - top)));
}

const std::shared_ptr<ui::TableView>& PublicGroupListViewController::tableView() { return search().list->table(); }

const std::shared_ptr<EMSearchBar>& PublicGroupListViewController::searchBar() { return search().bar; }

const std::shared_ptr<EMSearchDisplayController>& PublicGroupListViewController::searchController() {
    return search().results;
}

platform::widgets::RefreshHeader* PublicGroupListViewController::slimeView() { return search().list->refreshHeader(); }

EMSearch& PublicGroupListViewController::search() {
    // A set list marks the helper as built, so later calls return the same member and the
    // references handed out stay valid.
    if (!search_.list)
        search_ = ZVGroupSearch::make<PublicGroupListViewController>(*this, &PublicGroupListViewController::showDetail,
                                                                     &PublicGroupListViewController::reloadDataSource);
    return search_;
}

void PublicGroupListViewController::reloadDataSource() {
    // A second call during a request, such as a pull while the first load runs, sends nothing.
    if (fetch_.isBusy()) return;
    std::weak_ptr<PublicGroupListViewController> weak = weakAs<PublicGroupListViewController>();
    // The callback captures nothing, so it doesn't depend on the screen being alive.
    const auto ticket = fetch_.begin([] {
        MSLOG_INFO("the public groups did not come in time");
        ZVChatHud::showHint(MSLocalizedString("group.fetchFailed"));
    });
    im::ImClient::shared()->asyncFetchAllPublicGroups(
        [weak, ticket](std::vector<im::ImGroup> groups, std::optional<im::ImError> e) {
            auto self = weak.lock();
            // finish comes before the error is looked at, so success and failure both end the busy
            // state. When it refuses the ticket, the answer is dropped without a hint and without
            // touching the rows.
            if (!self || !self->fetch_.finish(ticket)) return;
            if (e) {
                MSLOG_INFO("the public groups did not come: %s", e->description.c_str());
                ZVChatHud::showHint(MSLocalizedString("group.fetchFailed"));
                return;
            }
            self->fetched(groups);
        });
}

// Replaces the whole list, so an empty answer empties the table. The reload follows at once
// because row count and cells are read from dataSource.
void PublicGroupListViewController::fetched(const std::vector<im::ImGroup>& groups) {
    dataSource = groups;
    tableView()->reloadData();
}

std::shared_ptr<ui::TableViewCell> PublicGroupListViewController::cellForRow(ui::TableView& table,
                                                                             const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell(kPublicGroupCell);
    if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kPublicGroupCell);
    cell->imageView()->image = ZVGroupListImage("groupPublicHeader");
    // The size is cast because it is unsigned and the row is an int. A row past the end gets the
    // picture but no new text.
    if (ip.row < static_cast<int>(dataSource.size()))
        cell->textLabel()->setText(ZVGroupDisplayName(dataSource[ip.row]));
    return cell;
}

void PublicGroupListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    if (ip.row < static_cast<int>(dataSource.size())) showDetail(dataSource[ip.row]);
}

void PublicGroupListViewController::showDetail(const im::ImGroup& group) {
    auto nav = navigationController();
    // Checked before the detail is built, as without a navigation controller there is nowhere to
    // push it.
    if (!nav) return;
    auto detail = PublicGroupDetailViewController::initWithGroupId(group.groupId);
    detail->setTitle(group.groupSubject);
    nav->pushViewController(detail, true);
}
