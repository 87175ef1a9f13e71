#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/list/em_search_display_controller.h"
#include "platform/im/im_client.h"
#include "platform/im/im_store.h"
#include "platform/ui/search_display.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"

namespace platform::ui {
class Button;
class Label;
class View;
}  // namespace platform::ui
namespace platform::widgets {
class RefreshHeader;
}
class ChatListCell;

// The signed-in user's conversations, newest first: the other user's name
// and avatar (or the group's name and up to four member avatars), the
// digest of the latest message, its time and the unread count. A tap opens
// the chat screen; a swipe deletes the conversation with its messages (the
// row goes only once the IM store removed it); pulling down reloads; a
// banner reports a lost connection; the search bar at the top finds a
// conversation by its name or id. Hosted by the chat home, which passes on
// the IM client's list and connection events. Only the visible rows are
// built, from one query of the IM store.
class ChatListViewController : public ZVBaseViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public platform::im::ImChatDelegate {
public:
    static constexpr const char* kClassName = "ChatListViewController";
    static constexpr double kStripHeight = 64;

    ChatListViewController();
    ~ChatListViewController() override;

    // One row: a conversation as the IM store listed it.
    using Row = platform::im::ImConversationRow;
    std::vector<Row> dataSource;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msLangInit() override;

    // For the host.
    void refreshDataSource();
    void networkChanged(platform::im::ImConnectionState state);
    void isConnect(bool connected);

    std::vector<Row> loadDataSource() const;
    static std::string lastMessageTimeByConversation(const Row& conversation);
    static int unreadMessageCountByConversation(const Row& conversation) { return conversation.unreadCount; }
    static std::string subTitleMessageByConversation(const Row& conversation);
    // The name a row shows: the cached nick or group name, else the id.
    static std::string displayNameOf(const Row& conversation);
    void removeEmptyConversationsFromDB();
    void registerNotifications();
    void unregisterNotifications();
    void onBackBtn();
    void onContactsBtn();

    const std::shared_ptr<platform::ui::TableView>& tableView();
    const std::shared_ptr<EMSearchBar>& searchBar();
    const std::shared_ptr<EMSearchDisplayController>& searchController();
    const std::shared_ptr<platform::ui::View>& networkStateView();
    platform::widgets::RefreshHeader* slimeView();
    std::shared_ptr<platform::ui::View> viewNavigation;
    std::shared_ptr<platform::ui::Button> btnBack, btnContacts;
    std::shared_ptr<platform::ui::Label> labelTitle;

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(dataSource.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return true; }
    bool supportsEditing() const override { return true; }
    void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

    // ImChatDelegate
    void didUnreadMessagesCountChanged() override { refreshDataSource(); }
    void didUpdateGroupList(const std::vector<platform::im::ImGroup>&,
                            const std::optional<platform::im::ImError>&) override {
        refreshDataSource();
    }
    void willReceiveOfflineMessages() override;
    void didFinishedReceiveOfflineMessages(const std::vector<platform::im::ImMessage>&) override;

    // Fills a row's cell (the list's and the search results').
    static void fillCell(ChatListCell& cell, const Row& conversation);

private:
    void openConversation(const Row& conversation, bool withTitle);
    EMSearch& search();
    EMSearch search_;
    std::shared_ptr<platform::ui::View> networkStateView_;
    std::weak_ptr<platform::im::ImClient> listening_;
    std::vector<std::string> searchTexts_;  // what the search matches, row by row
    bool tableAdded_ = false;
};
