#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/runtime/json.h"
#include "shell/inbox/zv_message_item.h"

class MSPreference;
class MSError;

// The inbox of the app's own messages to the user: the list in memory
// (newest first), its newest part mirrored in the inbox file
// <Documents>/zelvo_user_msg_international[_<user id>], newer and older
// messages fetched from the server, the unread count, marking all read.
// One instance per process, made by the user-state hub
// (ZVUserInstance::userMsgMgr). Main thread.
//
// The inbox belongs to the user id stored in the app hub at the moment of
// use: when it changes (sign-in, sign-out, another user) the manager drops
// the list, opens that user's file, and announces the new unread count; an
// answer to a request sent for the previous user is dropped. A message
// that comes again (same id) is kept once.
//
// Posts (default centre):
//   NTF_MGR_USER_MSGS: an MSBaseResult (data: the whole list as message
//     objects; mid 1 sync, 2 older messages) after an answer that brought
//     messages, and after every failed request.
//   NTF_MGR_USER_MSG_UNREAD_COUNT_CHANGE: no object; read unReadCount().
class ZVUserMsgMgr {
public:
    static constexpr const char* kFileName = "zelvo_user_msg_international";
    static constexpr const char* kRecentKey = "MSG_RECENT_KEY";
    static constexpr const char* kLastReadTsKey = "MSG_LAST_READ_TS_KEY";
    static constexpr const char* kLastLoadTsKey = "MSG_LAST_LOAD_TS_KEY";
    static constexpr const char* kMsgsNotification = "NTF_MGR_USER_MSGS";
    static constexpr const char* kUnreadCountNotification = "NTF_MGR_USER_MSG_UNREAD_COUNT_CHANGE";
    static constexpr std::int64_t kSyncMid = 1;
    static constexpr std::int64_t kMoreMid = 2;
    // The file keeps the newest this many, plus every older unread one.
    static constexpr std::size_t kRecentKept = 40;

    using Items = std::vector<std::shared_ptr<ZvMessageItem>>;

    // An empty list, then the saved messages (loadRecent).
    ZVUserMsgMgr();
    ~ZVUserMsgMgr();
    ZVUserMsgMgr(const ZVUserMsgMgr&) = delete;
    ZVUserMsgMgr& operator=(const ZVUserMsgMgr&) = delete;

    // The store of the current user's inbox file (made on first use).
    std::shared_ptr<MSPreference> sharedUserMsgPreference();
    // Forgets the store; the next use chooses the path again.
    void reloadUserMsgPreference();

    long long lastReadTs();
    void setLastReadTs(long long seconds);
    long long lastLoadTs();
    void setLastLoadTs(long long seconds);
    // `time` of the oldest message in whole seconds; 0 for an empty list.
    long long finalTs();

    // One inbox request: older (true) or newer messages; `mid` is carried in
    // the result. Nothing is sent without a stored user id.
    void getUserMsg(bool older, std::int64_t mid);
    void syncUserMsg() { getUserMsg(false, kSyncMid); }
    void getMoreUserMsg() { getUserMsg(true, kMoreMid); }

    // Reads the saved list into the inbox (nothing is posted).
    void loadRecent();
    // Writes the newest kRecentKept messages and every older unread one
    // (an empty list writes nothing).
    void saveRecent();
    // Marks the whole inbox read here and on the server (nothing when no
    // message is unread).
    void markRead();
    // Recounts the unread messages and announces the count.
    void updateUnreadCount();

    std::int64_t unReadCount();
    bool hasMore();
    // Newest first. Every merge replaces the list: fetch it again after a change.
    const Items& data();

    // The message of a launch push.
    std::shared_ptr<ZvMessageItem> currentMsg;

private:
    // Switches to the current user's inbox when the stored id changed.
    void followUser();
    void merge(const Items& items);
    void answered(bool older, std::int64_t mid, std::optional<std::int64_t> forUser, const Json& answer);
    void failed(std::int64_t mid, std::optional<std::int64_t> forUser, const std::shared_ptr<MSError>& error);
    Json listJson() const;

    std::shared_ptr<MSPreference> preference_;
    std::optional<std::int64_t> storeUser_;  // whose file the store is; none: no user id
    bool following_ = false;                 // a switch is under way
    Items msgs_;
    bool hasMore_ = false;
    std::int64_t unReadCount_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
