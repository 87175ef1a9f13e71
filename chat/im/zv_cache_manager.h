#pragma once
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/runtime/json_fwd.h"

class UserModel;
class ZVChatGroup;
namespace platform::im {
struct ImGroup;
}

// The chat display cache: the profiles of the people the user chats with
// (table user_info) and the user's groups (table chat_group) of the app
// database, so that ids become names without the network. It keeps nothing
// in memory: every read and write is one job on the database's write queue,
// so a read sees every write queued before it. Callable from any thread
// (the reads and single writes block their caller until the queue ran them).
class ZVCacheManager {
public:
    static std::shared_ptr<ZVCacheManager> shareCacheManager();

    // An element of a batch: a server user dictionary (as in the "info"
    // list of the profile answer) or a profile.
    using UserEntry = std::variant<Json, std::shared_ptr<UserModel>>;

    // Returns at once; the profiles are written in order on the write queue.
    void saveUserInfoBatch(const std::vector<UserEntry>& users);
    // The server's "info" list as it came.
    void saveUserInfoBatch(const Json& infoList);
    void saveUserInfo(const std::shared_ptr<UserModel>& user);
    // The cached profile of a user id (a number or a decimal text; anything
    // else looks up user 0), or none.
    std::shared_ptr<UserModel> getUserInfo(const Json& userId);

    void saveChatGroupInfo(const ZVChatGroup& group);
    void saveChatGroupInfo(const platform::im::ImGroup& group);
    std::shared_ptr<ZVChatGroup> getEMGroupInfo(const std::string& groupId);

    // The generic keyed cache keeps nothing: every lookup answers none,
    // which callers read as "not cached yet".
    std::shared_ptr<void> getCacheObject(const std::string& key) const;
    void saveCacheObject(const std::shared_ptr<void>& object, const std::string& key);
    static void saveToDisk();
};
