/*
 * Fills a table with the user's groups and opens a chat from a row or a search result.
 * `dataSource` is the one list behind the rows, the row count and the search, and each change to
 * it is followed by a table reload. It is filled from what the IM client already holds when the
 * view loads and on group events, and from the service on a pull. The table, search bar and
 * results come from one search object, built on first use. The screen must be owned by a
 * shared_ptr, since its callbacks and delegate registration are made from one.
 */
#include "chat/groups/group_list_view_controller.h"

#include <algorithm>
#include <any>

#include "chat/groups/create_group_view_controller.h"
#include "chat/groups/group_list_images.h"
#include "chat/groups/public_group_list_view_controller.h"
#include "chat/list/base_table_view_cell.h"
#include "chat/list/em_search_display_controller.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "shell/base/zv_searchable_list.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

GroupListViewController::GroupListViewController() {
    setClassName(kClassName);
    bindAction("reloadDataSource", [this](ui::Responder*) { reloadDataSource(); });
}

// The client is held weakly, so the screen neither keeps it alive nor calls one that has gone.
// Removal goes to the client that was registered with, even if the shared one has changed since.
GroupListViewController::~GroupListViewController() {
    if (auto client = listenedTo_.lock()) client->removeDelegate(this);
}

// The style argument is ignored; the table is made by the search object.
std::shared_ptr<GroupListViewController> GroupListViewController::initWithStyle(ui::TableViewStyle) {
    return std::make_shared<GroupListViewController>();
}

void GroupListViewController::registerScreen() {
    ui::ScreenFactory::registerClass<GroupListViewController>(kClassName);
}

void GroupListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(MSLocalizedString("title.group"));
    auto client = im::ImClient::shared();
    // Removing first keeps a repeated load from registering the screen twice, which would run each
    // group event twice.
    client->removeDelegate(this);
    client->addDelegate(sharedAs<im::ImChatDelegate>());
    listenedTo_ = client;

    view()->setBackgroundColor(Color::white());
    // This first call to tableView() also builds the search bar, the results and the pull header.
    view()->addSubview(tableView());
    std::weak_ptr<GroupListViewController> weak = weakAs<GroupListViewController>();

    // [create, public]: the first stands at the right edge.
    auto create = ui::BarButtonItem::withImage(ZVGroupListImage("add"), ui::BarButtonItemStyle::Plain,
                                               [weak](ui::BarButtonItem&) {
                                                   if (auto self = weak.lock()) self->createGroup();
                                               });
    auto publicGroups = ui::BarButtonItem::withImage(ZVGroupListImage("nav_createGroup"), ui::BarButtonItemStyle::Plain,
                                                     [weak](ui::BarButtonItem&) {
                                                         if (auto self = weak.lock()) self->showPublicGroupList();
                                                     });
    create->width = publicGroups->width = 50;
    navigationItem().rightBarButtonItems = {create, publicGroups};
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(
        ZVGroupListImage("back"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            auto self = weak.lock();
            // Nothing happens when the screen has gone or stands in no navigation controller.
            if (auto nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        }));
    // Shows the groups the client holds at once, without waiting for the service; fresh ones come
    // with a pull.
    reloadDataSource();
}

void GroupListViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // Showing the navigation bar can change how much of the top is covered, so the table is placed
    // again here.
    viewDidLayoutSubviews();
}

void GroupListViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const double top = coveredTop();
    // The height stops at zero: a view 40 high with 64 covered would otherwise give the table a
    // height of -24.
    tableView()->setFrame(Rect::make(0, top, view()->width(), std::max(0.0, view()->height() - top)));
}

const std::shared_ptr<ui::TableView>& GroupListViewController::tableView() { return search().list->table(); }

const std::shared_ptr<EMSearchBar>& GroupListViewController::searchBar() { return search().bar; }

const std::shared_ptr<EMSearchDisplayController>& GroupListViewController::searchController() {
    return search().results;
}

platform::widgets::RefreshHeader* GroupListViewController::slimeView() { return search().list->refreshHeader(); }

// An empty `list` marks the search as not built yet. Building it reads the view's bounds, and the
// accessors above all come through here, so they share one table and one bar. A result opens its
// chat without a title, unlike a row.
EMSearch& GroupListViewController::search() {
    if (!search_.list)
        search_ = ZVGroupSearch::make<GroupListViewController>(
            *this, [](GroupListViewController& s, const im::ImGroup& g) { s.openChat(g, false); },
            &GroupListViewController::refresh);
    return search_;
}

// Reads the client's own copy and makes no request, so it suits group events, which can come
// often.
void GroupListViewController::reloadDataSource() {
    dataSource = im::ImClient::shared()->groupList();
    tableView()->reloadData();
}

// The answer goes straight into `dataSource`. On an error the rows shown before stay, and the
// failure is only logged.
void GroupListViewController::refresh() {
    std::weak_ptr<GroupListViewController> weak = weakAs<GroupListViewController>();
    im::ImClient::shared()->asyncFetchMyGroupsList(
        [weak](std::vector<im::ImGroup> groups, std::optional<im::ImError> e) {
            auto self = weak.lock();
            if (!self) return;
            if (e) {
                MSLOG_INFO("the groups did not come: %s", e->description.c_str());
                return;
            }
            // The list is replaced before the reload, because the table asks for its row count and
            // cells from it.
            self->dataSource = std::move(groups);
            self->tableView()->reloadData();
        });
}

void GroupListViewController::showPublicGroupList() {
    if (auto nav = navigationController())
        nav->pushViewController(PublicGroupListViewController::initWithStyle(ui::TableViewStyle::Plain), true);
}

void GroupListViewController::createGroup() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<CreateGroupViewController>(), true);
}

std::shared_ptr<ui::TableViewCell> GroupListViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell(kGroupCell);
    if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kGroupCell);
    // Guards against a row index past the end of a list that has since become shorter: with 3
    // groups, rows 0 to 2 pass and row 3 gets no group.
    if (ip.row < static_cast<int>(dataSource.size())) {
        const auto& group = dataSource[ip.row];
        cell->imageView()->image = ZVGroupListImage(group.isPublic ? "groupPublicHeader" : "groupPrivateHeader");
        // Rows show the display name, while search results show and match the plain subject.
        cell->textLabel()->setText(ZVGroupDisplayName(group));
    }
    return cell;
}

void GroupListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    // The same bound as in cellForRow, so a tap on a row that no longer has a group opens nothing.
    if (ip.row < static_cast<int>(dataSource.size())) openChat(dataSource[ip.row], true);
}

// The chat screen is created by class name and receives its values by key. `viewTitle` is passed
// only when `titled` is true, as for a table row. Without a screen from the factory or a
// navigation controller, nothing is pushed.
void GroupListViewController::openChat(const im::ImGroup& group, bool titled) {
    auto screen = titled ? ui::ScreenFactory::create(kChatClass, {{"chatter", std::any(group.groupId)},
                                                                  {"isGroup", std::any(true)},
                                                                  {"viewTitle", std::any(group.groupSubject)}})
                         : ui::ScreenFactory::create(
                               kChatClass, {{"chatter", std::any(group.groupId)}, {"isGroup", std::any(true)}});
    auto nav = navigationController();
    if (screen && nav) nav->pushViewController(screen, true);
}

// The group passed in is not used; the whole list is read again from the client, and only when the
// update succeeded.
void GroupListViewController::groupDidUpdateInfo(const im::ImGroup&, const std::optional<im::ImError>& e) {
    if (!e) reloadDataSource();
}

// Reads the client's list again even on an error, so the table shows what the client holds
// whatever the outcome.
void GroupListViewController::didUpdateGroupList(const std::vector<im::ImGroup>&, const std::optional<im::ImError>&) {
    reloadDataSource();
}
