#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chat/groups/em_choose_view_controller.h"
#include "chat/list/em_search_display_controller.h"
#include "platform/im/im_types.h"
#include "platform/ui/search_display.h"
#include "platform/ui/text_input.h"

namespace platform::ui {
class ScrollView;
}

// The buddy chooser: the IM buddies with any follow state, ticked in a list
// sectioned by the phone's collation, with a live search above and a footer
// showing the chosen buddies' avatars and a done button that counts them.
// Locked user names (the members a group has already) show as chosen and
// cannot be toggled, and are never returned. Done hands the other chosen
// buddies to the delegate, in the order chosen, and goes back; back alone
// hands over nothing. The records are platform::im::ImBuddy.
//
// A buddy is shown, sectioned and sorted by the nick the display cache
// knows, else by the user name; the search finds either.
class ContactSelectionViewController : public EMChooseViewController, public platform::ui::SearchDisplayDelegate {
public:
    static constexpr const char* kClassName = "ContactSelectionViewController";
    static constexpr double kFooterHeight = 50;

    ContactSelectionViewController();
    static std::shared_ptr<ContactSelectionViewController> initWithBlockSelectedUsernames(
        const std::vector<std::string>& blockSelectedUsernames);
    static void registerScreen();
    // The buddies of a delegate's result.
    static std::vector<platform::im::ImBuddy> buddiesOf(const std::vector<std::any>& sources);

    std::vector<platform::im::ImBuddy> contactsSource;
    std::vector<platform::im::ImBuddy> selectedContacts;  // in the order chosen
    std::vector<std::string> blockSelectedUsernames;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void loadDataSource() override;
    void doneAction() override;

    bool isBlockUsername(const std::string& username) const;
    void reloadFooterView();
    // What a buddy's row shows.
    std::string displayName(const std::string& username) const;

    const std::shared_ptr<EMSearchBar>& searchBar();
    const std::shared_ptr<EMSearchDisplayController>& searchController();
    const std::shared_ptr<platform::ui::View>& footerView();
    const std::shared_ptr<platform::ui::ScrollView>& footerScrollView();
    const std::shared_ptr<platform::ui::Button>& doneButton();
    // Where a buddy's row is in the main list.
    std::optional<IndexPath> indexPathOf(const std::string& username) const;

    // Table (main list)
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(TableView&, const IndexPath&) override;
    bool canEditRow(TableView&, const IndexPath&) override;
    void didSelectRow(TableView&, const IndexPath&) override;
    void didDeselectRow(TableView&, const IndexPath&) override;

    // SearchDisplayDelegate
    void willShowSearchResultsTableView(platform::ui::SearchDisplayController&, TableView&) override;

private:
    void choose(const platform::im::ImBuddy& buddy);
    void unchoose(const std::string& username);
    bool isChosen(const std::string& username) const;
    void searchResultTapped(TableView& table, const IndexPath& ip, bool select);
    std::shared_ptr<platform::ui::TableViewCell> buddyCell(TableView& table, const platform::im::ImBuddy& buddy);
    // Nick (else user name) by user name, read from the cache at load.
    std::shared_ptr<std::map<std::string, std::string>> names_ = std::make_shared<std::map<std::string, std::string>>();
    EMSearch& search();
    EMSearch search_;
    std::shared_ptr<platform::ui::View> footerView_;
    std::shared_ptr<platform::ui::ScrollView> footerScrollView_;
    std::shared_ptr<platform::ui::Button> doneButton_;
};
