#pragma once
// The user search: the first 20 users whose id or phone number is the query
// (listed first) or whose nick holds it; a row opens that user's home page.
// Each time the screen has appeared its query field is empty and focused,
// while the last results stay listed.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"
#include "social/friends/zv_new_friend_cell.h"

class MSBaseResult;
class UserModel;

class ZVUserSearchViewController : public ZVBaseViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate,
                                   public platform::ui::TextFieldDelegate,
                                   public ZVNewFriendCellDelegate {
public:
    static constexpr const char* kClassName = "ZVUserSearchViewController";
    static constexpr double kRowHeight = 52;
    static constexpr double kSearchHeight = 50;

    ZVUserSearchViewController();
    static void registerScreen();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- actions
    void searchUserBtnClicked();
    // What the server is asked for a typed query.
    static std::string queryOf(const std::string& typed);
    bool textFieldShouldReturn(platform::ui::TextField&) override;

    // ---- the table
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(userModels.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    void newFriendCellChatClickedWithfriendUserID(const Json& friendUserID, bool andIsRead) override;

    std::vector<std::shared_ptr<UserModel>> userModels;
    std::int64_t beginCnt = 0;
    std::int64_t pageSize = 20;

    // ---- outlets
    std::shared_ptr<platform::ui::TableView> searchResultTV;
    std::shared_ptr<platform::ui::TextField> queryTF;
    std::shared_ptr<platform::ui::Button> searchBtn;
    std::shared_ptr<platform::ui::Label> mTitleLabel;

private:
    void msSearchUserFinished(const MSBaseResult& r);
    void msRequestFinished(const MSBaseResult& r);
    void showNoResult();

    ZVRequestTickets tickets_;
    // The latest search's requests: answers of an earlier query are not shown.
    std::int64_t matchMid_ = 0, profileMid_ = 0;
};
