#pragma once
#include <memory>
#include <string>
#include <vector>

#include "chat/contacts/chat_ui_base.h"
#include "chat/groups/group_request.h"
#include "platform/im/im_group.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

namespace platform::widgets {
class RefreshHeader;
}
class EMSearchBar;
class EMSearchDisplayController;

// Every public group of the IM service, fetched in one request, with a live
// search over the subjects and pull to refresh; a row opens the group's
// detail. Each list asks for itself: its answer fills that list only, a
// request that gets no answer within GroupRequest's limit ends, and a failed
// fetch is told to the user with the rows kept.
class PublicGroupListViewController : public BaseViewController,
                                      public platform::ui::TableViewDataSource,
                                      public platform::ui::TableViewDelegate,
                                      public platform::ui::SearchBarDelegate {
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
    platform::widgets::RefreshHeader* slimeView() const { return slimeView_.get(); }

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(dataSource.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

    // SearchBarDelegate
    bool searchBarShouldBeginEditing(platform::ui::SearchBar&) override;
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

private:
    void fetched(const std::vector<platform::im::ImGroup>& groups);
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<EMSearchBar> searchBar_;
    std::shared_ptr<EMSearchDisplayController> searchController_;
    std::shared_ptr<platform::widgets::RefreshHeader> slimeView_;
    GroupRequest fetch_;
};

// A group's subject, or its id when it has none.
std::string ZVGroupDisplayName(const platform::im::ImGroup& group);
