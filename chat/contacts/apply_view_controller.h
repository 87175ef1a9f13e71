#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chat/contacts/apply_entity.h"
#include "chat/contacts/chat_ui_base.h"
#include "platform/runtime/json_fwd.h"
#include "platform/ui/table_view.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
}  // namespace platform::ui

class ApplyFriendCellDelegate {
public:
    virtual ~ApplyFriendCellDelegate() = default;
    virtual void applyCellAddFriendAtIndexPath(const platform::ui::IndexPath& indexPath) = 0;
    virtual void applyCellRefuseFriendAtIndexPath(const platform::ui::IndexPath& indexPath) = 0;
};

// A row of the applications: who asks, the message, accept and decline.
class ApplyFriendCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ApplyFriendCell";
    ApplyFriendCell(platform::ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    std::weak_ptr<ApplyFriendCellDelegate> delegate;
    std::optional<platform::ui::IndexPath> indexPath;
    std::shared_ptr<platform::ui::ImageView> headerImageView;
    std::shared_ptr<platform::ui::Label> titleLabel, contentLabel;
    std::shared_ptr<platform::ui::Button> addButton, refuseButton;
    std::shared_ptr<platform::ui::View> bottomLineView;

    static double heightWithContent(const std::optional<std::string>& content);
    void addFriend();
    void refuseFriend();
    void prepareForReuse() override;
    void layoutSubviews() override;
    // The buttons are wired once the cell is owned (weakAs needs its owner).
    void didMoveToSuperview() override;

private:
    bool wired_ = false;
};

// The applications waiting for the signed-in user's answer, newest first:
// friend requests, invitations into groups and requests to join the user's
// groups, heard from the IM client for the life of the process
// (startListening) and kept per IM user (InvitationManager). Accepting or
// declining asks the IM client without blocking the screen; the record goes
// only once the IM server took the answer, and a failure is shown with the
// record kept. One screen for the process (shareController).
class ApplyViewController : public BaseViewController,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate,
                            public ApplyFriendCellDelegate {
public:
    static constexpr const char* kClassName = "ApplyViewController";
    static constexpr const char* kUntreatedApplyCount = "setupUntreatedApplyCount";

    ApplyViewController();
    static std::shared_ptr<ApplyViewController> shareController();
    // Hears the IM client's requests and invitations (the shared client of
    // the moment) and records them.
    static void startListening();
    static void resetForTesting();

    const std::vector<ApplyEntity>& dataSource() const { return dataSource_; }
    void loadDataSourceFromLocalDB();
    // Records an application: "username", "applyStyle", "applyMessage",
    // "groupId", "groupname". A repeat of one shown (same style, applicant
    // and group) takes the new message, in the list and in the store, and
    // moves to the top.
    void addNewApply(const Json& dictionary);
    void clear();
    void back();
    static std::string loginUsername();
    // Waiting for the IM client's answer about a row's application.
    bool isAnswering(const ApplyEntity& entity) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    const std::shared_ptr<platform::ui::TableView>& tableView();

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(dataSource_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return false; }
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override {
        table.deselectRow(ip, true);
    }

    // ApplyFriendCellDelegate
    void applyCellAddFriendAtIndexPath(const platform::ui::IndexPath& indexPath) override;
    void applyCellRefuseFriendAtIndexPath(const platform::ui::IndexPath& indexPath) override;

private:
    void answered(const ApplyEntity& entity, bool ok);
    void reload();
    std::vector<ApplyEntity> dataSource_;
    std::vector<ApplyEntity> answering_;
    std::shared_ptr<platform::ui::TableView> tableView_;
};
