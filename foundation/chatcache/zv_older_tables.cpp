/*
 * Passes the older table twins' calls straight to the tables the app uses, arguments and results
 * unchanged. The SQL, the row layout and the handling of bad input therefore live in
 * ZVUserInfoTable and ZVChatGroupTable alone, and a change there alters both routes at once.
 */
#include "foundation/chatcache/zv_older_tables.h"

#include "foundation/chatcache/zv_chat_group_table.h"
#include "foundation/chatcache/zv_user_info_table.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/user/user_model.h"

// The twins read and write exactly as the tables the app uses, so a row
// written by either reads the same through both.
bool ZVTableUserInfo::createTable(MSDatabase* db) { return ZVUserInfoTable::createTable(db); }
std::shared_ptr<UserModel> ZVTableUserInfo::queryUserInfo(MSDatabase* db, std::int64_t userId) {
    return ZVUserInfoTable::queryUserInfo(db, userId);
}
// A null database, a null model or a profile without a usable id comes back as false from the
// table behind it.
bool ZVTableUserInfo::insertUserInfo(MSDatabase* db, const UserModel* model) {
    return ZVUserInfoTable::insertUserInfo(db, model);
}
bool ZVTableUserInfo::updateUserInfo(MSDatabase* db, const UserModel* model) {
    return ZVUserInfoTable::updateUserInfo(db, model);
}

bool ZVTableChatGroup::createTable(MSDatabase* db) { return ZVChatGroupTable::createTable(db); }
std::shared_ptr<ZVChatGroup> ZVTableChatGroup::queryChatGroupInfo(MSDatabase* db, const std::string& groupId) {
    return ZVChatGroupTable::queryChatGroupInfo(db, groupId);
}
bool ZVTableChatGroup::insertChatGroupInfo(MSDatabase* db, const ZVChatGroup* group) {
    return ZVChatGroupTable::insertChatGroupInfo(db, group);
}
bool ZVTableChatGroup::updateChatGroupInfo(MSDatabase* db, const ZVChatGroup* group) {
    return ZVChatGroupTable::updateChatGroupInfo(db, group);
}

// Creates user_info through the twin; the bool result ends here because initDb returns nothing.
void NEAlbumDB::initDb(MSDatabase* db) { ZVTableUserInfo::createTable(db); }
