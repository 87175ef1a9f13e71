// The chat display cache's tables, as the app database's creation sequence
// makes them. Compiled into foundation_db: it needs nothing but the
// connection, so the database core calls the tables' own creation without
// depending on the chat models.
#include "foundation/chatcache/zv_chat_group_table.h"
#include "foundation/chatcache/zv_user_info_table.h"
#include "foundation/db/ms_database.h"

namespace {

constexpr const char* kCreateChatGroupTable =
    "create table if not exists chat_group (group_id text PRIMARY KEY,group_subject text,"
    "group_description text,group_member text)";
constexpr const char* kCreateUserInfoTable =
    "create table if not exists user_info (user_id integer PRIMARY KEY,nick text,rank integer,sex integer,"
    "signature text,province text,city text,hx_flag integer,sum_distance integer,total_reward_num integer)";

}  // namespace

bool ZVChatGroupTable::createTable(MSDatabase* db) { return db && db->executeUpdate(kCreateChatGroupTable); }

bool ZVUserInfoTable::createTable(MSDatabase* db) { return db && db->executeUpdate(kCreateUserInfoTable); }
