/*
 * Creates the two cache tables from fixed statements; a null connection gives false before any SQL
 * runs, and since both statements say "if not exists", calling again leaves an existing table and
 * its rows as they are.
 */
#include "foundation/db/zv_chat_cache_schema.h"

#include "foundation/db/ms_database.h"

namespace {

constexpr const char* kCreateChatGroupTable =
    "create table if not exists chat_group (group_id text PRIMARY KEY,group_subject text,"
    "group_description text,group_member text)";
constexpr const char* kCreateUserInfoTable =
    "create table if not exists user_info (user_id integer PRIMARY KEY,nick text,rank integer,sex integer,"
    "signature text,province text,city text,hx_flag integer,sum_distance integer,total_reward_num integer)";

}  // namespace

bool ZVCreateChatGroupTable(MSDatabase* db) { return db && db->executeUpdate(kCreateChatGroupTable); }

bool ZVCreateUserInfoTable(MSDatabase* db) { return db && db->executeUpdate(kCreateUserInfoTable); }
