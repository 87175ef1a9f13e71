#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/contacts/chat_ui_base.h"
#include "chat/list/base_table_view_cell.h"
#include "chat/list/em_search_display_controller.h"
#include "platform/im/im_types.h"
#include "platform/runtime/subscription.h"
#include "platform/ui/table_view.h"

namespace platform::ui {
class Label;
}
namespace platform::widgets {
class RefreshHeader;
}

// The IM contacts: two fixed rows (the applications with the count of those
// waiting, the groups), then the buddies under the initial of their names'
// pinyin, with an index, live search, pull to refresh, swipe to delete and a
// long press that puts a buddy on the black list. A buddy shows by the nick
// the display cache knows, else by the user name; the signed-in user is
// listed too but cannot be chatted with, deleted or blocked. A deletion or
// block takes the row away once the IM server agreed; the block sheet
// remembers the buddy it was opened for.
class ContactsViewController : public BaseViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public BaseTableCellDelegate {
public:
    static constexpr const char* kClassName = "ContactsViewController";
    static constexpr const char* kGroupListClass = "GroupListViewController";

    struct Contact {
        platform::im::ImBuddy buddy;
        std::string name;     // what the row shows
        std::string sortKey;  // the name's pinyin key
    };

    ContactsViewController();
    static void registerScreen();

    std::vector<Contact> contactsSource;
    std::vector<std::vector<Contact>> dataSource;  // bucket i is section i + 1
    std::vector<std::string> sectionTitles;        // A to Z, then #
    // The buddy whose block sheet is open.
    std::optional<std::string> currentLongPressBuddy;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void reloadDataSource();
    std::vector<std::vector<Contact>> sortDataArray(const std::vector<Contact>& contacts);
    void reloadApplyView();
    // The badge again, then the kept group list's rows; no caller.
    void reloadGroupView();
    void addFriendAction();
    void refresh();
    static std::string loginUsername();
    bool isDeleting(const std::string& username) const;

    const std::shared_ptr<platform::ui::TableView>& tableView();
    const std::shared_ptr<EMSearchBar>& searchBar();
    const std::shared_ptr<EMSearchDisplayController>& searchController();
    const std::shared_ptr<platform::ui::Label>& unapplyCountLabel();
    platform::widgets::RefreshHeader* slimeView();
    // The section and row of a buddy, when listed.
    std::optional<platform::ui::IndexPath> indexPathOf(const std::string& username) const;

    // TableViewDataSource / TableViewDelegate
    int numberOfSections(platform::ui::TableView&) override { return static_cast<int>(dataSource.size()) + 1; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override { return ip.section > 0; }
    bool supportsEditing() const override { return true; }
    void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                            const platform::ui::IndexPath&) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView&) override;
    int sectionForSectionIndexTitle(platform::ui::TableView&, const std::string& title, int index) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    double heightForHeader(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

    // BaseTableCellDelegate
    void cellImageViewLongPressAtIndexPath(const platform::ui::IndexPath& indexPath) override;

private:
    void openChat(const Contact& contact);
    void removeListed(const std::string& username);
    void alertSelf(const std::string& messageKey);
    EMSearch& search();
    EMSearch search_;
    std::shared_ptr<platform::ui::Label> unapplyCountLabel_;
    std::shared_ptr<platform::ui::ViewController> groupController_;
    std::vector<std::string> deleting_;
    platform::Subscription applyCount_;
};
