/*
 * Passes each read and write of cached profiles and groups as a job to the shared database, where
 * the table classes do the SQL. Batches of profiles go through the asynchronous queue call, while
 * single writes and lookups use the synchronous one and so have their result on return.
 * ZVHuanxinMgr fills this cache after sign-in and asks it which groups are already known.
 */
#include "chat/im/zv_cache_manager.h"

#include <mutex>

#include "foundation/chatcache/zv_chat_group_table.h"
#include "foundation/chatcache/zv_user_info_table.h"
#include "foundation/db/zv_db.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/user/user_model.h"
#include "platform/im/im_group.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"

namespace answer = platform::answer;

namespace {

std::mutex gCacheManagerMutex;

}  // namespace

std::shared_ptr<ZVCacheManager> ZVCacheManager::shareCacheManager() {
    std::lock_guard lock(gCacheManagerMutex);
    static std::shared_ptr<ZVCacheManager> shared = std::make_shared<ZVCacheManager>();
    return shared;
}

void ZVCacheManager::saveUserInfoBatch(const std::vector<UserEntry>& users) {
    // Copies go to the queue: the caller may change its models meanwhile.
    std::vector<std::shared_ptr<UserModel>> models;
    for (const auto& entry : users) {
        if (const Json* dic = std::get_if<Json>(&entry)) {
            // JSON entries that are not objects and null models are skipped one by one, so a bad
            // entry does not cost the rest of the batch.
            if (dic->is_object()) models.push_back(UserModel::initWithDic(*dic));
        } else if (const auto& model = std::get<std::shared_ptr<UserModel>>(entry)) {
            models.push_back(std::make_shared<UserModel>(*model));
        }
    }
    if (models.empty()) return;
    // The list is captured by value: the job runs after this method has returned, and the shared
    // pointers keep the copied models alive until then.
    ZVDB::sharedDb()->inAsyncMainDatabase([models](MSDatabase* db) {
        for (const auto& m : models) ZVUserInfoTable::updateUserInfo(db, m.get());
    });
}

void ZVCacheManager::saveUserInfoBatch(const Json& infoList) {
    if (!infoList.is_array()) return;
    std::vector<UserEntry> entries(infoList.begin(), infoList.end());
    saveUserInfoBatch(entries);
}

void ZVCacheManager::saveUserInfo(const std::shared_ptr<UserModel>& user) {
    if (!user) return;
    // Capturing by reference is enough here, because the synchronous call returns only after the
    // job has run.
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { ZVUserInfoTable::updateUserInfo(db, user.get()); });
}

std::shared_ptr<UserModel> ZVCacheManager::getUserInfo(const Json& userId) {
    const std::int64_t id = answer::integer(userId, answer::Texts::Leading).value_or(0);
    std::shared_ptr<UserModel> out;
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { out = ZVUserInfoTable::queryUserInfo(db, id); });
    return out;
}

void ZVCacheManager::saveChatGroupInfo(const ZVChatGroup& group) {
    ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { ZVChatGroupTable::updateChatGroupInfo(db, &group); });
}

void ZVCacheManager::saveChatGroupInfo(const platform::im::ImGroup& group) {
    saveChatGroupInfo(*ZVChatGroup::customWithEMGroup(group));
}

std::shared_ptr<ZVChatGroup> ZVCacheManager::getEMGroupInfo(const std::string& groupId) {
    std::shared_ptr<ZVChatGroup> out;
    ZVDB::sharedDb()->inSyncMainDatabase(
        [&](MSDatabase* db) { out = ZVChatGroupTable::queryChatGroupInfo(db, groupId); });
    return out;
}

// As this answers none, ZVHuanxinMgr::initEaseInfo() asks for the profile of every one-to-one chat
// partner at each sign-in.
std::shared_ptr<void> ZVCacheManager::getCacheObject(const std::string&) const { return nullptr; }
void ZVCacheManager::saveCacheObject(const std::shared_ptr<void>&, const std::string&) {}
void ZVCacheManager::saveToDisk() {}
