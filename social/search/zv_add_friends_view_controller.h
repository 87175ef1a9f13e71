#pragma once
// The add-friends screen: the way to the address book and to the exact
// search by id or phone number, then the people the server suggests the
// user may know. It asks for the suggestions at every appearance.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"
#include "social/friends/zv_new_friend_cell.h"

class MSBaseResult;
class UserModel;
class ZVAddressBookViewController;
class ZVUserSearchViewController;

class ZVAddFriendsViewController : public ZVBaseViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate,
                                   public ZVNewFriendCellDelegate {
public:
    static constexpr const char* kClassName = "ZVAddFriendsViewController";
    static constexpr double kRowHeight = 50;
    enum Section : int { kSectionEntrances = 0, kSectionSuggested = 1 };
    static constexpr const char* kSuggestedTip = "可能认识的人";

    ZVAddFriendsViewController();
    static void registerScreen();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- the table
    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return kRowHeight; }
    double heightForHeader(platform::ui::TableView&, int section) override { return section == 0 ? 0 : 10; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    void newFriendCellChatClickedWithfriendUserID(const Json& friendUserID, bool andIsRead) override;

    std::shared_ptr<UserModel> user;
    std::vector<std::shared_ptr<UserModel>> maybeFriendModels;
    // Made at the first tap on their row, then shown again.
    std::shared_ptr<ZVAddressBookViewController> addressBookController;
    std::shared_ptr<ZVUserSearchViewController> userSearchController;

    // ---- outlets
    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::Label> mTitleLabel;
    // Under the entrances once the server suggested nobody (the table's footer).
    std::shared_ptr<platform::ui::Label> emptyLabel;

private:
    void showEmpty(bool empty);
    void msGetMayFriendsFinished(const MSBaseResult& r);
    void msRequestFinished(const MSBaseResult& r);

    ZVRequestTickets tickets_;
};
