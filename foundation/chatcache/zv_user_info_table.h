#pragma once
#include <cstdint>
#include <memory>

class MSDatabase;
class UserModel;

// Data access of the chat display cache's profiles, table user_info (user ids
// are 64-bit). Every operation runs at once on the connection of the database
// job it is called from; failures change nothing and read as nothing.
class ZVUserInfoTable {
public:
    static bool createTable(MSDatabase* db);
    // The cached profile: user id, nick, rank, sex, signature, province, city,
    // IM flag, distance and reward totals; other fields stay empty. NULL
    // numbers read 0, NULL texts stay absent.
    static std::shared_ptr<UserModel> queryUserInfo(MSDatabase* db, std::int64_t userId);
    // One new row. A profile without a whole-number user id is not stored (it
    // would land under an id SQLite picks).
    static bool insertUserInfo(MSDatabase* db, const UserModel* model);
    // Overwrites every column of the user's row (absent fields with NULL), or
    // inserts it.
    static bool updateUserInfo(MSDatabase* db, const UserModel* model);
};
