#pragma once
// The signed-in user's friends (the push of an accepted friend request opens
// it): one row per friend, the friend's home page at a tap, and the way to
// the add-friends screen. The list is asked again at every appearance.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/runtime/json.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"
#include "social/friends/zv_new_friend_cell.h"

class MSBaseResult;
class UserModel;

class ZVFriendContactsViewController : public ZVBaseViewController,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate,
                                       public ZVNewFriendCellDelegate {
public:
    static constexpr const char* kClassName = "ZVFriendContactsViewController";
    static constexpr double kRowHeight = 50;

    ZVFriendContactsViewController();
    static void registerScreen();

    void setBNotLuanchPushNotify(bool v) { bNotLuanchPushNotify = v; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;
    // Back to the tab bar when a push made this screen the window's root.
    void goBack() override;

    // ---- actions
    void addFriend();

    // ---- the table
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(friendList.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    void newFriendCellChatClickedWithfriendUserID(const Json& friendUserID, bool andIsRead) override;

    std::shared_ptr<UserModel> user;
    std::vector<std::shared_ptr<UserModel>> friendList;
    Json friendStatus = Json::array();  // the answer's "status" of each friend, in the list's order
    bool bNotLuanchPushNotify = false;

    // ---- outlets
    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::Button> addFriendBtn;
    std::shared_ptr<platform::ui::Label> mTitleLabel;
    // Said once the server told of no friends; a tap on "+" finds some.
    std::shared_ptr<platform::ui::Label> emptyLabel;

private:
    void msGetFriendListFinished(const MSBaseResult& r);
    void msRequestFinished(const MSBaseResult& r);

    ZVRequestTickets tickets_;
    std::vector<std::int64_t> friendIds_;  // the last list's ids, in its order
};
