#include "foundation/db/zv_db.h"

#include <mutex>
#include <optional>

#include "foundation/db/db_log.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_chat_cache_schema.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"

namespace {

std::mutex g_sharedMutex;
std::shared_ptr<ZVDB> g_shared;

// The recorder's crash-resume note in the user defaults (ZVSportTool's keys).
constexpr const char* kCrashResumeNoteKey = "LAST_LOCAL_SPORT_INFO";
constexpr const char* kCrashResumeIdKey = "last_local_runner_id";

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
    // The rows already there were made before the column existed: they are
    // finished records (so they reach the not-uploaded lookup), except the
    // one the crash-resume note names, which may be a recording cut short.
    std::optional<std::int64_t> unfinished;
    if (auto note = platform::UserDefaults::standard().dictionaryForKey(kCrashResumeNoteKey)) {
        auto id = note->find(kCrashResumeIdKey);
        if (id != note->end() && id->is_number()) unfinished = static_cast<std::int64_t>(id->get<double>());
    }
    if (!db->beginTransaction()) return false;
    bool ok = db->executeUpdate("ALTER TABLE RunnerTable ADD local_status integer") &&
              db->executeUpdate(
                  "UPDATE RunnerTable SET local_status=1 WHERE local_status IS NULL AND "
                  "(? IS NULL OR LocalRunnerID!=?)",
                  {unfinished, unfinished}) &&
              (!unfinished ||
               db->executeUpdate("UPDATE RunnerTable SET local_status=0 WHERE local_status IS NULL AND LocalRunnerID=?",
                                 {*unfinished}));
    if (ok && db->commit()) return true;
    db->rollback();
    return false;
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
    ZVCreateChatGroupTable(db);
    ZVCreateUserInfoTable(db);
    ZvRunPointTable::createTable(db);
    ZVDBTable::ensureCounterRow(db);
}
