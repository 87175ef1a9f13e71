#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/contacts/chat_ui_base.h"
#include "chat/groups/group_search.h"
#include "platform/im/im_client.h"
#include "platform/ui/table_view.h"

namespace platform::widgets {
class RefreshHeader;
}

// The IM groups the user belongs to, as the IM client holds them, with a
// live search over the subjects and pull to refresh from the IM service; the
// bar opens group creation and the public groups, and a row opens the
// group's chat. It follows the IM client's group events while it lives.
class GroupListViewController : public BaseViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate,
                                public platform::im::ImChatDelegate {
public:
    static constexpr const char* kClassName = "GroupListViewController";
    static constexpr const char* kChatClass = "ChatViewController";
    static constexpr const char* kGroupCell = "GroupCell";
    static constexpr const char* kResultCell = "ContactListCell";

    GroupListViewController();
    ~GroupListViewController() override;
    static std::shared_ptr<GroupListViewController> initWithStyle(platform::ui::TableViewStyle style);
    static void registerScreen();

    std::vector<platform::im::ImGroup> dataSource;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The joined groups the IM client holds now.
    void reloadDataSource();
    void showPublicGroupList();
    void createGroup();
    // The pull: the user's groups from the IM service.
    void refresh();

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

    // ImChatDelegate
    void groupDidUpdateInfo(const platform::im::ImGroup&, const std::optional<platform::im::ImError>&) override;
    void didUpdateGroupList(const std::vector<platform::im::ImGroup>&,
                            const std::optional<platform::im::ImError>&) override;

private:
    void openChat(const platform::im::ImGroup& group, bool titled);
    EMSearch& search();
    EMSearch search_;
    std::weak_ptr<platform::im::ImClient> listenedTo_;
};
