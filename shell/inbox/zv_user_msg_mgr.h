#pragma once
#include <memory>

#include "platform/runtime/json.h"

class MSPreference;

// The inbox of the app's own messages to the user, its newest part mirrored
// in the inbox file <Documents>/zelvo_user_msg_international[_<user id>].
// One instance per process, made by the user-state hub
// (ZVUserInstance::userMsgMgr). Main thread.
class ZVUserMsgMgr {
public:
    static constexpr const char* kFileName = "zelvo_user_msg_international";
    static constexpr const char* kRecentKey = "MSG_RECENT_KEY";

    // An empty list, then the saved messages (loadRecent).
    ZVUserMsgMgr();
    ZVUserMsgMgr(const ZVUserMsgMgr&) = delete;
    ZVUserMsgMgr& operator=(const ZVUserMsgMgr&) = delete;

    // The store of the inbox file, opened on first use under the user id
    // stored at that moment.
    std::shared_ptr<MSPreference> sharedUserMsgPreference();
    // Forgets the store; the next use chooses the path again.
    void reloadUserMsgPreference();

    // Reads the saved list (message objects, newest first) into the inbox;
    // anything that is not a list reads as an empty one.
    void loadRecent();
    // The messages, newest first, as their JSON objects.
    const Json& data() const { return msgs_; }

private:
    std::shared_ptr<MSPreference> preference_;
    Json msgs_ = Json::array();
};
