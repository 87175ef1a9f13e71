#pragma once
#include <memory>
#include <optional>
#include <string>

#include "chat/contacts/chat_ui_base.h"
#include "chat/groups/group_request.h"
#include "platform/im/im_group.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

// One public group: its name, owner and description, and a join button. An
// open group is joined at once (the screen goes back once in); a group that
// needs the owner's approval asks for a message and sends the owner an
// application. Each request shows its progress, ends after GroupRequest's
// limit at the latest, and tells the user how it went.
class PublicGroupDetailViewController : public BaseViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "PublicGroupDetailViewController";
    static constexpr const char* kDetailCell = "DetailCell";

    PublicGroupDetailViewController();
    static std::shared_ptr<PublicGroupDetailViewController> initWithGroupId(const std::string& groupId);
    static void registerScreen();

    std::string groupId;
    // The group as fetched; none until the fetch answered, or when it failed.
    std::optional<platform::im::ImGroup> group;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void fetchGroupInfo();
    void reloadSubviewsInfo();
    // Whether the IM client counts the group among the joined ones (by id).
    static bool isJoined(const std::optional<platform::im::ImGroup>& group);
    void joinAction();
    void showMessageAlertView();
    void joinGroup(const std::string& groupId);
    void applyJoinGroup(const std::string& groupId, const std::string& groupName, const std::string& message);
    // A fetch, join or application waiting for its answer.
    bool isBusy() const { return fetch_.isBusy() || join_.isBusy(); }
    // The height of the description row for a text.
    static double descriptionRowHeight(const std::string& description);

    const std::shared_ptr<platform::ui::TableView>& tableView();
    const std::shared_ptr<platform::ui::View>& headerView();
    const std::shared_ptr<platform::ui::View>& footerView();
    const std::shared_ptr<platform::ui::Label>& nameLabel();
    const std::shared_ptr<platform::ui::Button>& footerButton();

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(platform::ui::TableView&, int) override { return 2; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override {
        table.deselectRow(ip, true);
    }

private:
    void updateJoinButton();
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::View> headerView_, footerView_;
    std::shared_ptr<platform::ui::Label> nameLabel_;
    std::shared_ptr<platform::ui::Button> footerButton_;
    GroupRequest fetch_, join_;
};
