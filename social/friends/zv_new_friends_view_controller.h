#pragma once
// The users who asked the signed-in user to become friends (the push of a
// friend request opens it with the one who asked), each with the accept
// button. Accepting closes the screen; the answer is shown on the screen
// that remains.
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

class ZVNewFriendsViewController : public ZVBaseViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate,
                                   public ZVNewFriendCellDelegate {
public:
    static constexpr const char* kClassName = "ZVNewFriendsViewController";
    static constexpr double kRowHeight = 56;

    ZVNewFriendsViewController();
    // The screen for those users (also made by name with the property
    // "userIds"): their profiles are asked at once.
    static std::shared_ptr<ZVNewFriendsViewController> initWithUserIds(const Json& userIds);
    static void registerScreen();

    void setBNotLuanchPushNotify(bool v) { bNotLuanchPushNotify = v; }
    void setUserIds(const Json& userIds);
    const Json& userIds() const { return userIds_; }

    void viewDidLoad() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;
    void goBack() override;

    // ---- the table
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(userModels.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    void didClickOperator() override;
    void newFriendCellChatClickedWithfriendUserID(const Json& friendUserID, bool andIsRead) override;

    std::vector<std::shared_ptr<UserModel>> userModels;
    bool bNotLuanchPushNotify = false;

    // ---- outlets
    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::Label> mTitleLabel;

private:
    void msRequestFinished(const MSBaseResult& r);

    ZVRequestTickets tickets_;
    Json userIds_ = Json::array();
};
