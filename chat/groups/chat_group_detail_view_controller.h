#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/groups/em_choose_view_controller.h"
#include "platform/im/im_client.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

namespace platform::ui {
class Button;
class GestureRecognizer;
class Label;
class LongPressGestureRecognizer;
class ScrollView;
class TapGestureRecognizer;
}  // namespace platform::ui
class ContactView;
class MSBaseResult;

// The details of one group chat, opened by name from the chat screen's group
// button with "groupId" and "viewTitle": a row to the group's message
// settings and a grid of the members' pictures and names (five a row; a tap
// opens that user's home page, one's own does nothing). Every appearance
// fetches the group afresh from the IM server, shows it, keeps it in the
// display cache and asks the app's server for the profiles the cache lacks
// (at most 100 ids a request, one request at a time), so that later
// showings carry their nicks.
//
// The member operations (adding through the buddy chooser, removing and
// banning from an avatar's sheet, the edit mode, leaving, the footer's
// buttons, the push switch) have no control on the screen. A member removed
// or banned leaves the grid by their id once the IM server agreed; a failed
// operation changes nothing.
class ChatGroupDetailViewController : public ZVBaseViewController,
                                      public platform::ui::TableViewDataSource,
                                      public platform::ui::TableViewDelegate,
                                      public platform::im::ImChatDelegate,
                                      public EMChooseViewDelegate {
public:
    static constexpr const char* kClassName = "ChatGroupDetailViewController";
    static constexpr const char* kExitGroupNotification = "ExitGroup";
    static constexpr const char* kGroupBansChangedNotification = "GroupBansChanged";
    static constexpr double kNavigationHeight = 64;
    static constexpr std::size_t kMaxProfilesPerRequest = 100;
    // The label of this screen's profile requests.
    static constexpr int kUserInfoLabel = 1;

    ChatGroupDetailViewController();
    ~ChatGroupDetailViewController() override;
    static std::shared_ptr<ChatGroupDetailViewController> initWithGroupId(const std::string& groupId);
    static std::shared_ptr<ChatGroupDetailViewController> initWithGroup(const platform::im::ImGroup& group);
    static void registerScreen();

    void setViewTitle(const std::string& title) { title_ = title; }
    const std::string& viewTitle() const { return title_; }

    platform::im::ImGroup chatGroup;
    std::vector<std::string> dataSource;  // the members shown, owner first
    int occupantType = 1;                 // 0: the signed-in user owns the group
    bool isLoadUserInfo = false;          // this screen's profile request is out
    std::shared_ptr<ContactView> selectedContact;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;

    void onBtnBack();
    void fetchGroupInfo();
    void reloadDataSource();
    void refreshScrollView();
    void tryLoadUserInfo();
    void loadUserInfo(const std::vector<std::string>& userIds);
    void groupBansChanged();

    // ---- member management
    void addContact();
    void deleteContactBegin(platform::ui::GestureRecognizer& recognizer);
    // The long press began at this point of the grid.
    void deleteContactBeganAt(platform::Point pointInGrid);
    // Takes a member off the group (the IM server's agreement first).
    void removeMember(const std::string& memberId);
    // Puts a member on the group's black list.
    void blockMember(const std::string& memberId);
    void setScrollViewEditing(bool editing);
    void tapView(platform::ui::GestureRecognizer& recognizer);
    void refreshFooterView();
    void clearAction();
    void dissolveAction();
    void exitAction();
    void configureAction();

    // The signed-in IM user name (the app's user id in decimal).
    static std::string loginUsername();
    // The name a member's avatar shows: the cached nick, else the id.
    static std::string memberName(const std::string& memberId);

    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::ScrollView>& scrollView();
    const std::shared_ptr<platform::ui::Button>& addButton();
    const std::shared_ptr<platform::ui::LongPressGestureRecognizer>& longPress();
    const std::shared_ptr<platform::ui::View>& footerView();
    const std::shared_ptr<platform::ui::Button>& clearButton();
    const std::shared_ptr<platform::ui::Button>& dissolveButton();
    const std::shared_ptr<platform::ui::Button>& exitButton();
    bool hasFooterView() const { return footerView_ != nullptr; }
    // The avatars of the grid, in grid order.
    std::vector<ContactView*> avatars() const;

    std::shared_ptr<platform::ui::View> viewNavigation;
    std::shared_ptr<platform::ui::Button> btnBack;
    std::shared_ptr<platform::ui::Label> labelTitle;

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(platform::ui::TableView&, int) override { return 2; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

    // ImChatDelegate
    void didIgnoreGroupPushNotification(const std::vector<std::string>& ignoredGroupIds,
                                        const std::optional<platform::im::ImError>&) override;

    // EMChooseViewDelegate: the buddies chosen to join the group.
    bool viewController(EMChooseViewController&, const std::vector<std::any>& didFinishSelectedSources) override;

private:
    void setGroup(const platform::im::ImGroup& group);
    void listen();
    void userInfoFinished(const MSBaseResult& result);
    void dropMember(const std::string& memberId);
    std::string title_;
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::ScrollView> scrollView_;
    std::shared_ptr<platform::ui::Button> addButton_;
    std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<platform::ui::View> footerView_;
    std::shared_ptr<platform::ui::Button> clearButton_, dissolveButton_, exitButton_;
    std::weak_ptr<platform::im::ImClient> listening_;
    ZVRequestTickets tickets_;
};
