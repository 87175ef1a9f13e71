#pragma once
// The row of the friend screens: portrait, name, a tip under it and one
// action button, which by the row's operation sends a friend request,
// accepts one or opens a private conversation.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/json.h"
#include "platform/ui/table_view.h"

class UserModel;
class ZVFriendRequestAnswer;

namespace platform::net {
class FormRequest;
}
namespace platform::ui {
class Button;
class ViewController;
}  // namespace platform::ui

// What the screen showing the rows does for them. Both have empty bodies: a
// screen answers those it needs.
class ZVNewFriendCellDelegate {
public:
    virtual ~ZVNewFriendCellDelegate() = default;
    // The row sent its request.
    virtual void didClickOperator() {}
    // The row asks for a private conversation with the user.
    virtual void newFriendCellChatClickedWithfriendUserID(const Json& /*friendUserID*/, bool /*andIsRead*/) {}
};

class ZVNewFriendCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "ZVNewFriendCell";
    enum Operation : int { kOperationAdd = 1, kOperationAccept = 2, kOperationMessage = 3, kOperationNone = 4 };

    ZVNewFriendCell();
    ~ZVNewFriendCell() override;

    void refreshWithModel(const UserModel& model, const std::string& tip,
                          const std::shared_ptr<platform::ui::ViewController>& inContainer);
    // The same with an empty tip and no unread mark.
    void refreshWithModel(const UserModel& model, const std::shared_ptr<platform::ui::ViewController>& inContainer);
    // Sets the operation with its button title and tip.
    void setOperation(int operation);
    void setTip(const std::string& tip);
    void operationBtnClicked();

    void layoutSubviews() override;
    void prepareForReuse() override;

    std::int64_t userId = 0;
    int operationType = 0;
    std::weak_ptr<platform::ui::ViewController> container;
    std::weak_ptr<ZVNewFriendCellDelegate> cellDelegate;
    // The requests the row sent last; only their answers are shown.
    std::shared_ptr<platform::net::FormRequest> applyAddFriendReq, verifyAddFriendReq;

    std::shared_ptr<platform::ui::ImageView> headImg;
    std::shared_ptr<platform::ui::Label> userNick, tipLB;
    std::shared_ptr<platform::ui::Button> operationBtn;
    std::shared_ptr<platform::ui::View> msgTips;

private:
    void sendApply();
    void sendVerify();

    std::shared_ptr<ZVFriendRequestAnswer> applyAnswer_, verifyAnswer_;
    bool wired_ = false;
};
