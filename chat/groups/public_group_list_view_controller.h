#pragma once
#include <memory>
#include <string>
#include <vector>

#include "chat/contacts/chat_ui_base.h"
#include "chat/groups/group_request.h"
#include "chat/groups/group_search.h"
#include "platform/im/im_group.h"
#include "platform/ui/table_view.h"

namespace platform::widgets {
class RefreshHeader;
}

// Every public group of the IM service, fetched in one request, with a live
// search over the subjects and pull to refresh; a row opens the group's
// detail. Each list asks for itself: its answer fills that list only, a
// request that gets no answer within GroupRequest's limit ends, and a failed
// fetch is told to the user with the rows kept.
class PublicGroupListViewController : public BaseViewController,
                                      public platform::ui::TableViewDataSource,
                                      public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "PublicGroupListViewController";

    PublicGroupListViewController();
    static std::shared_ptr<PublicGroupListViewController> initWithStyle(platform::ui::TableViewStyle style);
    static void registerScreen();

    std::vector<platform::im::ImGroup> dataSource;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Asks the IM service for its public groups, unless this list's request
    // is under way.
    void reloadDataSource();
    bool isFetching() const { return fetch_.isBusy(); }
    // Opens the detail of a group, titled with its subject.
    void showDetail(const platform::im::ImGroup& group);

    const std::shared_ptr<platform::ui::TableView>& tableView();
    const std::shared_ptr<EMSearchBar>& searchBar();
    const std::shared_ptr<EMSearchDisplayController>& searchController();
    platform::widgets::RefreshHeader* slimeView();

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(dataSource.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

private:
    void fetched(const std::vector<platform::im::ImGroup>& groups);
    EMSearch& search();
    EMSearch search_;
    GroupRequest fetch_;
};

// A group's subject, or its id when it has none.
std::string ZVGroupDisplayName(const platform::im::ImGroup& group);
