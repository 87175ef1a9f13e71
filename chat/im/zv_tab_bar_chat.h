#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/im/im_client.h"
#include "platform/runtime/json_fwd.h"
#include "platform/runtime/subscription.h"

// The chat behaviour the root tab bar hosts, for the whole life of the app
// (made and started with the IM client at launch): the IM sign-in when the
// bar appears and on "LoginHx"; the unread total as "MessageStatus" and the
// icon badge; each incoming message as a sound and vibration (at most one
// every 3 s) while the app is active or a local notification otherwise,
// under ignored groups and the do-not-disturb hours; the display cache
// filled with each sender's profile and each unknown group; the sign-off
// (and "hx_login_status" NO) when the account signs in elsewhere or is
// removed from the service; the chat opened for an IM remote
// notification ("push_message_info"). It hears the IM client whatever screen
// covers the bar. Main thread.
class ZVTabBarChat : public platform::im::ImChatDelegate, public std::enable_shared_from_this<ZVTabBarChat> {
public:
    static constexpr const char* kMessageStatus = "MessageStatus";
    static constexpr const char* kLoginHx = "LoginHx";
    static constexpr const char* kPushMessageInfo = "push_message_info";
    static constexpr double kSoundInterval = 3.0;
    // The chat screen the notifications open.
    static constexpr const char* kChatScreenClass = "ChatViewController";

    static std::shared_ptr<ZVTabBarChat> shared();
    // Listens to the shared IM client (again, when it was replaced) and to
    // the app's notifications. Safe to call more than once.
    void start();
    void registerEaseMobNotification();
    void unRegisterEaseMobNotification();

    // The root tab bar comes on screen.
    void tabBarWillAppear();

    void loginHx();
    void setupUnreadMessageCount();
    bool needShowNotification(const std::string& groupId) const;
    void loadGroupInfo(const std::string& groupId);
    void loadUserInfo(const std::string& userId);
    void playSoundAndVibration();
    void showNotificationWithMessage(const platform::im::ImMessage& message);
    void pushMessageInfo(const Json& payload);

    // Whether the push options let a message alert at this hour (0-23, local).
    // Quiet hours run from the start hour through the end hour, across
    // midnight when the start is later than the end (22 to 7: quiet from
    // 22:00 to 07:59).
    static bool alertAllowed(const platform::im::ImPushOptions& options, int hour);

    std::optional<double> lastPlaySoundDate;
    // The groups being fetched now.
    const std::set<std::string>& groupsLoading() const { return groupsLoading_; }

    // ImChatDelegate
    void didUnreadMessagesCountChanged() override;
    void didFinishedReceiveOfflineMessages(const std::vector<platform::im::ImMessage>&) override;
    void didReceiveMessage(const platform::im::ImMessage& message) override;
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;

private:
    std::weak_ptr<platform::im::ImClient> listening_;
    std::set<std::string> groupsLoading_;
    platform::Subscription loginHxSubscription_, pushInfoSubscription_;
};
