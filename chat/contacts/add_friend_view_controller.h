#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/contacts/chat_ui_base.h"
#include "chat/list/base_table_view_cell.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

namespace platform::ui {
class Label;
}

// The result row of the add-friend screen: the name and an "add" mark.
class AddFriendCell : public BaseTableViewCell {
public:
    AddFriendCell(platform::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    std::shared_ptr<platform::ui::Label> addLabel;
    void layoutSubviews() override;
};

// A friend request by user name: the typed name is the one result; choosing
// it asks for a short message and sends the request. The own name, someone
// whose own request waits among the applications, a buddy and a request
// still pending are refused with their alerts. The request goes without
// blocking the screen; the screen closes once the server took it.
class AddFriendViewController : public BaseViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate,
                                public platform::ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "AddFriendViewController";

    AddFriendViewController();
    static std::shared_ptr<AddFriendViewController> initWithStyle(platform::ui::TableViewStyle style);

    std::vector<std::string> dataSource;
    std::optional<platform::ui::IndexPath> selectedIndexPath;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void searchAction();
    static bool hasSendBuddyRequest(const std::string& username);
    static bool didBuddyExist(const std::string& username);
    void showMessageAlertView();
    void sendFriendApplyAtIndexPath(const platform::ui::IndexPath& indexPath, const std::string& message);
    bool isSending() const { return sending_; }

    const std::shared_ptr<platform::ui::TableView>& tableView();
    const std::shared_ptr<platform::ui::View>& headerView();
    const std::shared_ptr<platform::ui::TextField>& textField();

    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(dataSource.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return false; }
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::View> headerView_;
    std::shared_ptr<platform::ui::TextField> textField_;
    bool sending_ = false;
};
