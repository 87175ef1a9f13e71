#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/im/im_client.h"
#include "shell/base/zv_base_view_controller.h"

class ChatListViewController;
namespace platform::ui {
class TabBarItem;
}

// The chat home, pushed by the Me tab's messages entry (and the circle's):
// the conversation list filling the screen, the IM client's list and
// connection events passed on to it, a prompt when the IM sign-in ended with
// an error (offering to log out of chat) and hints while the client
// reconnects by itself.
class MsgHomeViewController : public ZVBaseViewController, public platform::im::ImChatDelegate {
public:
    static constexpr const char* kClassName = "MsgHomeViewController";
    static constexpr int kLoginErrorTag = 99;

    MsgHomeViewController();
    ~MsgHomeViewController() override;
    static void registerScreen();

    std::shared_ptr<ChatListViewController> chatListVC;
    platform::im::ImConnectionState connectionState = platform::im::ImConnectionState::Connected;
    bool isLoad = false;
    // Applications waiting, as the applications screen last said.
    std::size_t untreatedApplyCount = 0;

    void viewDidLoad() override;
    void msBindHttpNotifycation() override;
    void registerNotifications();
    void unregisterNotifications();
    void setupSubviews();
    void networkChanged(platform::im::ImConnectionState state);
    void back();
    // Back to this screen over whatever it opened (not animated); no caller.
    void jumpToChatList();
    // Title looks of a tab item, selected (system 14, blue) and normal
    // (system 14, white); no caller.
    static void selectedTapTabBarItems(platform::ui::TabBarItem& item);
    static void unSelectedTapTabBarItems(platform::ui::TabBarItem& item);
    void setupUntreatedApplyCount();
    void loadUserInfo(const std::string& userId);
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // ImChatDelegate
    void didUpdateConversationList(const std::vector<std::shared_ptr<platform::im::ImConversation>>&) override;
    void didLoginWithInfo(const platform::im::ImLoginInfo&, const std::optional<platform::im::ImError>& error) override;
    void willAutoReconnect() override;
    void didAutoReconnectFinishedWithError(const std::optional<platform::im::ImError>& error) override;
    void didConnectionStateChanged(platform::im::ImConnectionState state) override { networkChanged(state); }

private:
    std::weak_ptr<platform::im::ImClient> listening_;
};
