#pragma once
// The older kit's twins of the chat cache tables, with the same operations
// over the same two tables, and its album database, whose schema is the
// user_info table alone. Nothing in the app opens them.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/db/msdb.h"

class MSDatabase;
class UserModel;
class ZVChatGroup;

class ZVTableUserInfo {
public:
    static bool createTable(MSDatabase* db);
    static std::shared_ptr<UserModel> queryUserInfo(MSDatabase* db, std::int64_t userId);
    static bool insertUserInfo(MSDatabase* db, const UserModel* model);
    static bool updateUserInfo(MSDatabase* db, const UserModel* model);
};

class ZVTableChatGroup {
public:
    static bool createTable(MSDatabase* db);
    static std::shared_ptr<ZVChatGroup> queryChatGroupInfo(MSDatabase* db, const std::string& groupId);
    static bool insertChatGroupInfo(MSDatabase* db, const ZVChatGroup* group);
    static bool updateChatGroupInfo(MSDatabase* db, const ZVChatGroup* group);
};

class NEAlbumDB : public NEDB {
public:
    using NEDB::NEDB;

protected:
    void initDb(MSDatabase* db) override;
};
