#include "foundation/db/zv_db.h"

#include <mutex>

#include "foundation/db/db_log.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "platform/runtime/sandbox.h"

namespace {

std::mutex g_sharedMutex;
std::shared_ptr<ZVDB> g_shared;

// The chat display cache tables; their data access lives with the chat cache.
constexpr const char* kCreateChatGroup =
    "create table if not exists chat_group (group_id text PRIMARY KEY,group_subject text,"
    "group_description text,group_member text)";
constexpr const char* kCreateUserInfo =
    "create table if not exists user_info (user_id integer PRIMARY KEY,nick text,rank integer,sex integer,"
    "signature text,province text,city text,hx_flag integer,sum_distance integer,total_reward_num integer)";

}  // namespace

std::string ZVDB::databasePath() { return platform::Sandbox::shared().documentsPath() + kFileName; }

std::shared_ptr<ZVDB> ZVDB::sharedDb() {
    std::shared_ptr<ZVDB> previous;  // let go outside the lock: its queue may still run jobs that call here
    std::shared_ptr<ZVDB> db;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        std::string path = databasePath();
        if (g_shared && g_shared->dbPath() == path) return g_shared;
        previous = std::move(g_shared);
        ZV_DB_LOG_INFO("path is " + path);
        db = std::make_shared<ZVDB>(path, kVersionKey);
        if (!db->open()) ZV_DB_LOG_ERROR("the app database could not be opened at " + path);
        g_shared = db;
    }
    return db;
}

void ZVDB::resetShared() {
    std::shared_ptr<ZVDB> old;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        old = std::move(g_shared);
    }
    if (old) old->waitIdle();
}

bool ZVDB::upgradeDb(MSDatabase* db, std::uint64_t, std::uint64_t toVersion) {
    if (toVersion != 1) return true;
    // A new install has no RunnerTable yet: the creation makes it with the
    // column. An older file gets the column added, once.
    if (!db->tableExists("RunnerTable")) return true;
    if (db->columnExists("local_status", "RunnerTable")) return true;
    return db->executeUpdate("ALTER TABLE RunnerTable ADD local_status integer");
}

void ZVDB::initDb(MSDatabase* db) {
    MSMTSDB::initDb(db);
    ZVDBTable::createAccountNumTable(db);
    ZVDBTable::createAutoRecordTable(db);
    ZVDBTable::createBraceletDayTable(db);
    ZVDBTable::createBraceletSyncTable(db);
    ZVDBTable::createCalendarStepTable(db);
    ZVDBTable::createPathPointTable(db);
    ZVDBTable::createRunnerTable(db);
    db->executeUpdate(kCreateChatGroup);
    db->executeUpdate(kCreateUserInfo);
    ZvRunPointTable::createTable(db);
    ZVDBTable::ensureCounterRow(db);
}
