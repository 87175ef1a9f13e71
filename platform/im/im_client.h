#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/im/im_types.h"

// The instant-messaging client: one shared object (the app's), options, a
// list of delegates and asynchronous operations. The connection, the
// protocol and the uploads run on threads of the client's own and never
// block the caller; every completion and every delegate event arrives on the
// main queue (RunLoop::main()).
//
// Over XMPP (libstrophe): an account is a user of the server's virtual host;
// a message is one <message> carrying our payload (bodies and extension);
// delivery and read receipts are XEP-0184 receipts and XEP-0333 markers;
// attachments go over HTTP file upload (XEP-0363); groups are members-only
// rooms of the server's group-chat component; buddies are the roster with
// presence subscriptions; the black list is XEP-0191 blocking; push options
// are kept on the server in private XML storage (XEP-0049). Messages and
// conversations are kept in a local SQLite store per user (ImStore).
//
// A message counts as sent once the server has taken it (a ping answered
// after it on the same stream). Messages not yet taken when the connection
// drops stay "sending" and go out again, with the same id, once the client
// has reconnected; receivers keep one copy per id.
namespace platform::im {

class ImStore;
struct ImClientCore;

struct ImOptions {
    std::string host = "127.0.0.1";
    int port = 5222;
    std::string domain = "im.zelvo";  // the server's virtual host
    std::string appKey;               // the app's key with the service (kept, not sent)
    std::string apnsCertName;         // the push certificate's name (kept, not sent)
    bool enableConsoleLog = false;
    // Where the per-user stores live: <storeRoot>/<user>/im.db and the
    // user's attachments beside it.
    std::string storeRoot;
    // Reconnect after a lost connection: the first wait, doubled up to the last.
    double reconnectFirstSeconds = 0.2;
    double reconnectMaxSeconds = 5;
    double requestTimeoutSeconds = 15;
    // Calls: how long a caller waits for the other phone to ring, then for
    // the answer.
    double callConnectTimeoutSeconds = 15;
    double callRingTimeoutSeconds = 45;
};

class ImConversation;
class ImChatDelegate;
class ImCallDelegate;

using ImCompletion = std::function<void(std::optional<ImError>)>;

class ImClient : public std::enable_shared_from_this<ImClient> {
public:
    ImClient();
    ~ImClient();
    ImClient(const ImClient&) = delete;
    ImClient& operator=(const ImClient&) = delete;

    // The app's client (made on first use; replaced by setShared).
    static std::shared_ptr<ImClient> shared();
    static void setShared(std::shared_ptr<ImClient> client);

    // ---- set-up ----------------------------------------------------------
    void registerSDK(ImOptions options);
    const ImOptions& options() const;
    bool isRegistered() const;
    void setIsAutoLoginEnabled(bool enabled);
    bool isAutoLoginEnabled() const;
    void setIsAutoFetchBuddyList(bool enabled);
    bool isAutoFetchBuddyList() const;
    // The device token for pushes, as bytes' hex digits: kept with the
    // account on the server (now when signed in, else at the next sign-in);
    // the delegates hear didBindDeviceWithError.
    void registerDeviceToken(const std::string& tokenHex);
    const std::string& deviceToken() const;

    // ---- the application's life-cycle (main thread), as the app forwards it.
    // Becoming active or coming to the foreground: a signed-in client whose
    // connection is down reconnects now, not at the end of its back-off.
    // Entering the background or terminating: the local store is written out
    // whole (its log folded into the file). The others have nothing to do
    // here: the app signs in itself, and the client holds no caches to free.
    void applicationDidFinishLaunching(const Json& launchOptions);
    void applicationDidBecomeActive();
    void applicationWillEnterForeground();
    void applicationDidEnterBackground();
    void applicationWillTerminate();
    void applicationWillResignActive();
    void applicationDidReceiveMemoryWarning();
    void applicationProtectedDataWillBecomeUnavailable();
    void applicationProtectedDataDidBecomeAvailable();
    // The platform gave no device token: there is none to keep.
    void didFailToRegisterForRemoteNotifications(const std::string& error);

    // ---- delegates (events on the main queue) ------------------------------
    void addDelegate(const std::shared_ptr<ImChatDelegate>& delegate);
    void removeDelegate(const ImChatDelegate* delegate);
    // Listeners of call-status events (held weakly; on the main queue).
    void addCallDelegate(const std::shared_ptr<ImCallDelegate>& delegate);
    void removeCallDelegate(const ImCallDelegate* delegate);

    // ---- voice calls (main thread) -------------------------------------------
    // The two clients signal the call to each other; there is no media. Both
    // sides' delegates hear each status: the caller's call is Calling, then
    // Ringing once the other phone knows of it, Answered, Over; the callee's
    // arrives Ringing. One call at a time: an offer while a call is on is
    // answered "busy". Signing off, or losing the connection, ends the calls
    // with an error (the other side is told they are over).
    // A call to a user; none, with the error, when not signed in and
    // connected, for a bad name or oneself, or while another call is on.
    std::optional<ImCallSession> asyncMakeVoiceCall(const std::string& chatter,
                                                    std::optional<ImError>* error = nullptr);
    // The callee takes a ringing call.
    std::optional<ImError> asyncAnswerCall(const std::string& sessionId);
    // Either side ends the call; the other side hears `reason` (ImCallReason).
    std::optional<ImError> asyncEndCall(const std::string& sessionId, int reason);
    std::optional<ImCallSession> callSessionWithId(const std::string& sessionId) const;
    // The calls not over yet.
    std::vector<ImCallSession> callSessions() const;

    // ---- account -----------------------------------------------------------
    bool isLoggedIn() const;
    std::optional<ImLoginInfo> loginInfo() const;
    bool isConnected() const;
    // Signs in; the completion receives the sign-in information, or the
    // error (AuthenticationFailure for a refused name or password).
    void asyncLogin(const std::string& username, const std::string& password,
                    std::function<void(std::optional<ImLoginInfo>, std::optional<ImError>)> completion);
    // Signs off, waiting for the connection to close; `unbindDeviceToken`
    // drops the push token kept for the account.
    std::optional<ImError> logoff(bool unbindDeviceToken);
    void asyncLogoff(bool unbindDeviceToken, ImCompletion completion);
    // The older local store's import (there is none to import: false), and
    // the loading of the local store (opened at sign-in already).
    bool importDataToNewDatabase();
    void loadDataFromDatabase();
    void setApnsNickname(const std::string& nickname);

    // ---- push options (kept on the server, read back at sign-in) -----------
    ImPushOptions pushOptions() const;
    void setPushOptions(const ImPushOptions& options);  // local until uploaded
    void asyncUpdatePushOptions(const ImPushOptions& options,
                                std::function<void(ImPushOptions, std::optional<ImError>)> completion);
    void asyncIgnoreGroupPush(const std::string& groupId, bool ignore,
                              std::function<void(std::vector<std::string>, std::optional<ImError>)> completion);

    // ---- conversations -----------------------------------------------------
    std::vector<std::shared_ptr<ImConversation>> conversations() const;
    // The conversation with a chatter of a kind (a user and a group of one
    // name are two); made (and kept) when `create` is set.
    std::shared_ptr<ImConversation> conversationForChatter(const std::string& chatter, ImConversationType type,
                                                           bool create = true);
    bool removeConversation(const std::string& chatter, ImConversationType type, bool deleteMessages);
    void removeConversations(const std::vector<std::pair<std::string, ImConversationType>>& conversations,
                             bool deleteMessages);
    int totalUnreadMessagesCount() const;
    // For read marks written off the main thread: the delegates hear that
    // the unread counts changed (on the main queue).
    void postUnreadMessagesCountChanged();

    // ---- messages ----------------------------------------------------------
    // A new outgoing message to a user or a group, stamped now.
    ImMessage makeMessage(const std::string& receiver, std::vector<ImMessageBody> bodies, bool isGroup) const;
    // Stores the message as sending and sends it; attachments are uploaded
    // first. The returned copy carries the id and state. Progress of an
    // upload comes as delegate events, the end as didSendMessage.
    ImMessage asyncSendMessage(ImMessage message,
                               std::function<void(ImMessage, std::optional<ImError>)> completion = {});
    // Sends a failed message again (same id).
    void asyncResendMessage(const std::string& messageId,
                            std::function<void(ImMessage, std::optional<ImError>)> completion = {});
    // Fetches a message's attachment (or its thumbnail) into the store's
    // folder; progress from 0 to 1 on the main queue.
    void asyncFetchAttachment(const ImMessage& message, bool thumbnail, std::function<void(double)> progress,
                              std::function<void(ImMessage, std::optional<ImError>)> completion);
    // Tells the sender that the message has been read (once per message).
    void sendHasReadResponseForMessage(const ImMessage& message);
    // Rewrites a stored message's extension.
    bool updateMessageExtToDB(const ImMessage& message);
    std::optional<ImMessage> messageWithId(const std::string& messageId) const;
    // The message as one object the client keeps current (any thread asks;
    // the changes are made on the main queue): its
    // delivery state and acknowledgements change as the client learns them,
    // before the delegates hear of it. Every call for an id gives the same
    // object while someone holds it.
    std::shared_ptr<ImMessage> liveMessage(const ImMessage& message);

    // ---- groups (members-only rooms of the server's group-chat component) ---
    // The groups joined here, as last fetched (one not fetched since sign-in:
    // its id and the subject last seen, kept in the store).
    std::vector<ImGroup> groupList() const;
    // Fetches every joined group's details.
    void asyncFetchMyGroupsList(std::function<void(std::vector<ImGroup>, std::optional<ImError>)> completion);
    // A group's details: subject, description, counts, style, owner,
    // admins, members and bans (NotFound for no such group). Someone outside
    // the group learns its owner only, not the other lists.
    void asyncFetchGroupInfo(const std::string& groupId,
                             std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    // A new group owned by this account, with the invitees as members (each
    // told with the welcome message).
    void asyncCreateGroup(const std::string& subject, const std::string& description,
                          const std::vector<std::string>& invitees, const std::string& welcomeMessage,
                          ImGroupStyleSetting setting,
                          std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    void asyncAddOccupants(const std::string& groupId, const std::vector<std::string>& users,
                           const std::string& welcomeMessage,
                           std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    // The owner's (and admins') changes of the member lists: removal, the
    // black list (banned users cannot come back) and its undoing.
    void asyncRemoveOccupants(const std::string& groupId, const std::vector<std::string>& users,
                              std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    void asyncBlockOccupants(const std::string& groupId, const std::vector<std::string>& users,
                             std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    void asyncUnblockOccupants(const std::string& groupId, const std::vector<std::string>& users,
                               std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    void asyncFetchGroupBans(const std::string& groupId,
                             std::function<void(std::vector<std::string>, std::optional<ImError>)> completion);
    // The owner renames the group.
    void asyncChangeGroupSubject(const std::string& groupId, const std::string& subject,
                                 std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    // Blocking a group's messages for this account (kept on the server;
    // the group stays joined, its messages are dropped as they arrive) and
    // its undoing; the answer is the group with its blocked flag.
    void asyncBlockGroup(const std::string& groupId,
                         std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    void asyncUnblockGroup(const std::string& groupId,
                           std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    // The server's public groups (id and subject).
    void asyncFetchAllPublicGroups(std::function<void(std::vector<ImGroup>, std::optional<ImError>)> completion);
    // Joining a public group open to all.
    void asyncJoinPublicGroup(const std::string& groupId,
                              std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    // Asks the owner of a public group that needs approval to let this
    // account in, with a message; answered once the server has the request.
    // The owner hears it (didReceiveApplyToJoinGroup) and lets the applicant
    // in by adding them (asyncAddOccupants).
    void asyncApplyJoinPublicGroup(const std::string& groupId, const std::string& groupName, const std::string& message,
                                   ImCompletion completion);
    // Leaving a group; the owner's leaving ends the group (Destroyed).
    void asyncLeaveGroup(
        const std::string& groupId,
        std::function<void(std::optional<ImGroup>, ImGroupLeaveReason, std::optional<ImError>)> completion);

    // ---- buddies (the roster) ------------------------------------------------
    std::vector<ImBuddy> buddyList() const;
    void asyncFetchBuddyList(std::function<void(std::vector<ImBuddy>, std::optional<ImError>)> completion);
    // A buddy request with its message; the answer comes as a delegate event.
    std::optional<ImError> addBuddy(const std::string& username, const std::string& message);
    std::optional<ImError> acceptBuddyRequest(const std::string& username);
    std::optional<ImError> rejectBuddyRequest(const std::string& username, const std::string& reason);
    std::optional<ImError> removeBuddy(const std::string& username, bool removeFromRemote);
    // The same, each answered once the server has it (the main thread never
    // waits): a request, its acceptance (both ways) or refusal, and a
    // removal, which takes the buddy off the list only once the server agreed.
    void asyncAddBuddy(const std::string& username, const std::string& message, ImCompletion completion);
    void asyncAcceptBuddyRequest(const std::string& username, ImCompletion completion);
    void asyncRejectBuddyRequest(const std::string& username, const std::string& reason, ImCompletion completion);
    void asyncRemoveBuddy(const std::string& username, ImCompletion completion);
    // An invitation into a group: accepting joins the group's room (the
    // group as it is then); declining tells the inviter, leaves the room and
    // keeps it from being rejoined at the next sign-in.
    void asyncAcceptGroupInvitation(const std::string& groupId,
                                    std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion);
    void asyncDeclineGroupInvitation(const std::string& groupId, const std::string& inviter, const std::string& reason,
                                     ImCompletion completion);

    // ---- black list (XEP-0191) -----------------------------------------------
    std::vector<std::string> blockedList() const;
    void asyncBlockBuddy(const std::string& username, ImCompletion completion);
    void asyncUnblockBuddy(const std::string& username, ImCompletion completion);

    // The store of the signed-in user (none while signed out).
    std::shared_ptr<ImStore> store() const;

private:
    friend class ImConversation;
    std::shared_ptr<ImClientCore> core_;
};

// One conversation, backed by the local store.
class ImConversation {
public:
    ImConversation(std::shared_ptr<ImStore> store, std::string chatter, ImConversationType type);
    const std::string& chatter() const { return chatter_; }
    ImConversationType conversationType() const { return type_; }
    bool isGroup() const { return type_ == ImConversationType::GroupChat; }
    std::optional<ImMessage> latestMessage() const;
    int unreadMessagesCount() const;
    // Every message marked read (true) or unread; whether any changed.
    bool markAllMessagesAsRead(bool read);
    bool markMessageWithId(const std::string& messageId, bool read);
    // Up to `count` messages before `beforeMs` (0: the latest), oldest first.
    // Messages are in order of time, then arrival: with `beforeId` (the oldest
    // message a screen holds, at `beforeMs`) the page goes on right before
    // it, the others of its millisecond included.
    std::vector<ImMessage> loadNumbersOfMessages(int count, std::int64_t beforeMs,
                                                 const std::string& beforeId = {}) const;
    bool removeMessage(const std::string& messageId);
    void removeAllMessages();
    // Adds a message made here (a call record, a notice) to the store.
    bool insertMessage(const ImMessage& message);
    Json ext() const;
    void setExt(const Json& ext);

private:
    std::shared_ptr<ImStore> store_;
    std::string chatter_;
    ImConversationType type_;
};

// Events of the client, on the main queue; every operation is optional.
class ImChatDelegate {
public:
    virtual ~ImChatDelegate() = default;
    // Account and connection.
    virtual void didLoginWithInfo(const ImLoginInfo&, const std::optional<ImError>&) {}
    virtual void didLogoffWithError(const std::optional<ImError>&) {}
    virtual void didConnectionStateChanged(ImConnectionState) {}
    virtual void willAutoReconnect() {}
    virtual void didAutoReconnectFinishedWithError(const std::optional<ImError>&) {}
    virtual void didLoginFromOtherDevice() {}
    // The account was removed from the service (the client stays off).
    virtual void didRemovedFromServer() {}
    // Messages.
    virtual void willReceiveOfflineMessages() {}
    virtual void didFinishedReceiveOfflineMessages(const std::vector<ImMessage>&) {}
    virtual void didReceiveMessage(const ImMessage&) {}
    virtual void didReceiveCmdMessage(const ImMessage&) {}
    virtual void willSendMessage(const ImMessage&) {}
    virtual void didSendMessage(const ImMessage&, const std::optional<ImError>&) {}
    virtual void didReceiveHasReadResponse(const std::string& /*messageId*/, const std::string& /*chatter*/) {}
    virtual void didReceiveHasDeliveredResponse(const std::string& /*messageId*/, const std::string& /*chatter*/) {}
    virtual void didMessageAttachmentsStatusChanged(const ImMessage&, const std::optional<ImError>&) {}
    virtual void didFetchingMessageAttachments(const ImMessage&, double /*progress*/) {}
    virtual void didUnreadMessagesCountChanged() {}
    virtual void didUpdateConversationList(const std::vector<std::shared_ptr<ImConversation>>&) {}
    // The device token kept with the account on the server, or not.
    virtual void didBindDeviceWithError(const std::optional<ImError>&) {}
    // Push options.
    virtual void didUpdatePushOptions(const ImPushOptions&, const std::optional<ImError>&) {}
    virtual void didIgnoreGroupPushNotification(const std::vector<std::string>& /*ignoredGroupIds*/,
                                                const std::optional<ImError>&) {}
    // Groups.
    virtual void didReceiveGroupInvitationFrom(const std::string& /*groupId*/, const std::string& /*inviter*/,
                                               const std::string& /*message*/) {}
    virtual void groupDidUpdateInfo(const ImGroup&, const std::optional<ImError>&) {}
    virtual void didUpdateGroupList(const std::vector<ImGroup>&, const std::optional<ImError>&) {}
    virtual void didLeaveGroup(const std::string& /*groupId*/, ImGroupLeaveReason, const std::optional<ImError>&) {}
    // Someone asks to join a group this account owns.
    virtual void didReceiveApplyToJoinGroup(const std::string& /*groupId*/, const std::string& /*groupName*/,
                                            const std::string& /*applicant*/, const std::string& /*reason*/) {}
    // Buddies.
    virtual void didReceiveBuddyRequest(const std::string& /*username*/, const std::string& /*message*/) {}
    virtual void didAcceptedByBuddy(const std::string& /*username*/) {}
    virtual void didRejectedByBuddy(const std::string& /*username*/) {}
    virtual void didRemovedByBuddy(const std::string& /*username*/) {}
    virtual void didUpdateBuddyList(const std::vector<ImBuddy>&) {}
    virtual void didUpdateBlockedList(const std::vector<std::string>&) {}
};

// Call-status events: the session as it is now, the reason of the change
// (ImCallReason) and an error (a call broken off by a sign-off or a lost
// connection).
class ImCallDelegate {
public:
    virtual ~ImCallDelegate() = default;
    virtual void callSessionStatusChanged(const ImCallSession&, int /*reason*/, const std::optional<ImError>&) {}
};

}  // namespace platform::im
