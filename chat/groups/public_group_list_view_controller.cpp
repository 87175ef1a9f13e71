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
#include "shell/base/realtime_search_util.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

namespace {
constexpr const char* kPublicGroupCell = "GroupCell";
constexpr const char* kPublicResultCell = "ContactListCell";
}  // namespace

std::string ZVGroupDisplayName(const im::ImGroup& group) {
    return group.groupSubject.empty() ? group.groupId : group.groupSubject;
}

PublicGroupListViewController::PublicGroupListViewController() { setClassName(kClassName); }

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
    searchController();
    std::weak_ptr<PublicGroupListViewController> weak = weakAs<PublicGroupListViewController>();
    slimeView_ = platform::widgets::RefreshHeader::attach(*tableView(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->reloadDataSource();
        // The rows change when the answer comes; the pull itself ends now.
        self->slimeView_->endRefreshing();
    });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(
        ZVGroupListImage("back"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            auto self = weak.lock();
            if (auto nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        }));
    ObjectWeakContainer::sharedInstance().setObj(weak);
    reloadDataSource();
}

void PublicGroupListViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    viewDidLayoutSubviews();
}

void PublicGroupListViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const double top = coveredTop();
    tableView()->setFrame(Rect::make(0, top, view()->width(), std::max(0.0, view()->height() - top)));
}

const std::shared_ptr<ui::TableView>& PublicGroupListViewController::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        tableView_->setBackgroundColor(Color::white());
        tableView_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        tableView_->setTableHeaderView(searchBar());
    }
    return tableView_;
}

const std::shared_ptr<EMSearchBar>& PublicGroupListViewController::searchBar() {
    if (!searchBar_) {
        searchBar_ = EMSearchBar::initWithFrame(Rect::make(0, 0, view()->width(), 44));
        searchBar_->setPlaceholder(MSLocalizedString("search"));
        searchBar_->setBackgroundColor(Color::rgb(0.747, 0.756, 0.751));
        searchBar_->setCancelButtonTitle(MSLocalizedString("cancel"));
    }
    return searchBar_;
}

const std::shared_ptr<EMSearchDisplayController>& PublicGroupListViewController::searchController() {
    if (!searchController_) {
        searchController_ = EMSearchDisplayController::initWithSearchBar(searchBar(), this);
        searchController_->setSearchBarDelegate(weakAs<ui::SearchBarDelegate>());
        searchController_->searchResultsTableView().separatorStyle = ui::TableViewCellSeparatorStyle::None;
        std::weak_ptr<EMSearchDisplayController> weakSearch = searchController_;
        searchController_->cellForRowAtIndexPathCompletion = [weakSearch](ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
            auto cell = table.dequeueReusableCell(kPublicResultCell);
            if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kPublicResultCell);
            auto search = weakSearch.lock();
            if (search && ip.row < static_cast<int>(search->resultsSource.size())) {
                const auto& group = std::any_cast<const im::ImGroup&>(search->resultsSource[ip.row]);
                cell->imageView()->image =
                    ZVGroupListImage(group.isPublic ? "groupPublicHeader" : "groupPrivateHeader");
                cell->textLabel()->setText(group.groupSubject);
            }
            return cell;
        };
        searchController_->heightForRowAtIndexPathCompletion = [](ui::TableView&, const ui::IndexPath&) {
            return 50.0;
        };
        std::weak_ptr<PublicGroupListViewController> weak = weakAs<PublicGroupListViewController>();
        searchController_->didSelectRowAtIndexPathCompletion = [weak, weakSearch](ui::TableView& table,
                                                                                  const ui::IndexPath& ip) {
            table.deselectRow(ip, true);
            auto self = weak.lock();
            auto search = weakSearch.lock();
            if (!self || !search || ip.row >= static_cast<int>(search->resultsSource.size())) return;
            const auto group = std::any_cast<im::ImGroup>(search->resultsSource[ip.row]);
            self->searchBar()->textField()->resignFirstResponder();
            self->showDetail(group);
        };
    }
    return searchController_;
}

void PublicGroupListViewController::reloadDataSource() {
    if (fetch_.isBusy()) return;
    std::weak_ptr<PublicGroupListViewController> weak = weakAs<PublicGroupListViewController>();
    const auto ticket = fetch_.begin([] {
        MSLOG_INFO("the public groups did not come in time");
        ZVChatHud::showHint(MSLocalizedString("group.fetchFailed"));
    });
    im::ImClient::shared()->asyncFetchAllPublicGroups(
        [weak, ticket](std::vector<im::ImGroup> groups, std::optional<im::ImError> e) {
            auto self = weak.lock();
            if (!self || !self->fetch_.finish(ticket)) return;
            if (e) {
                MSLOG_INFO("the public groups did not come: %s", e->description.c_str());
                ZVChatHud::showHint(MSLocalizedString("group.fetchFailed"));
                return;
            }
            self->fetched(groups);
        });
}

void PublicGroupListViewController::fetched(const std::vector<im::ImGroup>& groups) {
    dataSource = groups;
    tableView()->reloadData();
}

std::shared_ptr<ui::TableViewCell> PublicGroupListViewController::cellForRow(ui::TableView& table,
                                                                             const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell(kPublicGroupCell);
    if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kPublicGroupCell);
    cell->imageView()->image = ZVGroupListImage("groupPublicHeader");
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
    if (!nav) return;
    auto detail = PublicGroupDetailViewController::initWithGroupId(group.groupId);
    detail->setTitle(group.groupSubject);
    nav->pushViewController(detail, true);
}

bool PublicGroupListViewController::searchBarShouldBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    return true;
}

void PublicGroupListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    std::weak_ptr<PublicGroupListViewController> weak = weakAs<PublicGroupListViewController>();
    RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<im::ImGroup>(
        dataSource, text, [](const im::ImGroup& g) { return std::optional<std::string>(g.groupSubject); },
        [weak](std::vector<im::ImGroup> results) {
            auto self = weak.lock();
            if (!self || !self->searchController_) return;
            auto& search = *self->searchController_;
            search.resultsSource.assign(results.begin(), results.end());
            search.searchResultsTableView().reloadData();
        });
}

void PublicGroupListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.textField()->resignFirstResponder();
}

void PublicGroupListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.setText("");
    RealtimeSearchUtil::currentUtil().realtimeSearchStop();
    bar.textField()->resignFirstResponder();
    bar.setShowsCancelButton(false, true);
}
