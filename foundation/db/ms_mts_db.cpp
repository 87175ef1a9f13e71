/*
 * Puts a write queue and a read-only queue over one database file and sends jobs to them. Under
 * openMutex_, open() opens the write queue, replaces or salvages a damaged file, opens the read
 * queue, then upgrades the schema and makes the tables on the write queue. Job methods take no
 * lock: they load the atomic pointers main_ and read_, which open() publishes and the destructor
 * clears. Read jobs fall back to the write queue while the read queue is missing or inited_ is
 * false. With no write queue a job is dropped, and a completion, if given, is posted with false.
 */
#include "foundation/db/ms_mts_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <optional>

#include "foundation/db/db_log.h"
#include "foundation/db/db_salvage.h"
#include "foundation/db/ms_database.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"

namespace {

// The database holds the user's location history: create it readable by the
// app only. SQLite gives its -wal and -shm files the same mode.
void createPrivateFile(const std::string& path) {
    // O_EXCL makes this do nothing to an existing file, whose mode and contents stay as they are.
    // A failure does not stop open(), which still lets SQLite try the path.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

// True when the file reads as a database (an empty or new file does). A file
// that is not one (garbage, a torn copy) fails every statement for good.
bool readsAsDatabase(MSDatabaseQueue& q) {
    int code = SQLITE_OK;
    q.inDatabase([&](MSDatabase* db) {
        db->setLogsErrors(false);
        // SQLite can open a path without reading it, so a small query forces a read. The mask
        // drops the extended part of the code: 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11,
        // SQLITE_CORRUPT. Other errors, such as a locked file, still give true, so they do not get
        // the file moved aside.
        if (!db->executeStatements("SELECT count(*) FROM sqlite_master")) code = db->lastErrorCode() & 0xff;
        db->setLogsErrors(true);
    });
    return code != SQLITE_NOTADB && code != SQLITE_CORRUPT;
}

// Moves a damaged database (and its log files) aside, never over an earlier copy.
std::string setDamagedDatabaseAside(const std::string& path) {
    const std::string suffix = ".damaged-" + platform::DateFormatter::format(platform::now(), "yyyyMMdd-HHmmss");
    std::optional<std::string> aside = platform::files::moveAside(path, suffix);
    if (!aside) return "";
    // The log files follow the name moveAside returned: a copy "x.damaged-20250102-030405" gets
    // "x.damaged-20250102-030405-wal", so SQLite can still pair them. Left behind, an old log
    // would lie beside the new database of the same name.
    for (const char* companion : {"-wal", "-shm"}) {
        const std::string from = path + companion;
        if (platform::files::exists(from)) platform::files::rename(from, *aside + companion);
    }
    return *aside;
}

void configureWriteConnection(MSDatabase* db) {
    // The open flag alone does not switch the journal: ask for WAL, and
    // with it the normal sync level, so a commit costs no disk flush of its
    // own (the log is flushed at checkpoints).
    MSResultSet rs = db->executeQuery("PRAGMA journal_mode=WAL");
    std::string mode = rs.next() ? rs.stringForColumnIndex(0).value_or("") : "";
    rs.close();
    if (mode != "wal") ZV_DB_LOG_ERROR("journal mode is \"" + mode + "\", not WAL, for " + db->databasePath());
    db->executeStatements("PRAGMA synchronous=NORMAL");
}

}  // namespace

MSMTSDB::MSMTSDB(std::string path, std::string identifier)
    : dbPath_(std::move(path)), dbIdentifier_(std::move(identifier)) {}

MSMTSDB::~MSMTSDB() {
    // The pointers go first, so a job method that loads them from here on finds no queue. The read
    // queue ends before the write queue, whose last jobs may still trigger a repair; the repair
    // hook then finds read_ null and leaves it alone.
    main_.store(nullptr);
    read_.store(nullptr);
    readOwner_.reset();
    mainOwner_.reset();
}

void MSMTSDB::initDb(MSDatabase*) {}
bool MSMTSDB::upgradeDb(MSDatabase*, std::uint64_t, std::uint64_t) { return true; }
// At version 0 the test stored < current in open() cannot hold for unsigned values, so a subclass
// that keeps this default never has upgradeDb called from there.
std::uint64_t MSMTSDB::versionCode() const { return 0; }

bool MSMTSDB::isOpen() const { return dbqMain() && dbqRead(); }

bool MSMTSDB::open() {
    std::lock_guard<std::mutex> lock(openMutex_);
    // After a partial success the write queue exists without the read queue. A later call then
    // skips the write part and tries the read-only connection again.
    if (mainOwner_ && readOwner_) return true;

    if (!mainOwner_) {
        createPrivateFile(dbPath_);
        std::string error;
        auto q = MSDatabaseQueue::databaseQueueWithPath(
            dbPath_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &error);
        if (!q) {
            ZV_DB_LOG_ERROR("can not open database " + dbPath_ + ": " + error);
            return false;
        }
        if (!readsAsDatabase(*q)) {
            // Nothing in it can be read any more; keep it for inspection and
            // start a new one rather than fail every job of every start.
            q.reset();
            const std::string aside = setDamagedDatabaseAside(dbPath_);
            if (aside.empty()) {
                ZV_DB_LOG_ERROR("database " + dbPath_ + " is damaged and cannot be moved aside");
                return false;
            }
            ZV_DB_LOG_ERROR("database " + dbPath_ + " is damaged; kept as " + aside + ", starting a new one");
            createPrivateFile(dbPath_);
            q = MSDatabaseQueue::databaseQueueWithPath(
                dbPath_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &error);
            if (!q) {
                ZV_DB_LOG_ERROR("can not open database " + dbPath_ + ": " + error);
                return false;
            }
        }
        // Readable, but its table pages may still be damaged: checked once
        // here, and repaired while nothing else holds the file.
        std::string problem;
        // Starts true so that a check that could not run does not send the file to salvage.
        bool sound = true;
        q->inDatabase([&](MSDatabase* db) { sound = databasePassesQuickCheck(db, &problem); });
        if (!sound) {
            q.reset();
            ZV_DB_LOG_ERROR("database " + dbPath_ + " fails its check: " + problem);
            ZV_DB_LOG_ERROR(salvageDamagedDatabase(dbPath_).describe(dbPath_));
            // Has an effect only if the salvage left no file at the path; SQLite would otherwise
            // create it with its own default mode.
            createPrivateFile(dbPath_);
            q = MSDatabaseQueue::databaseQueueWithPath(
                dbPath_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &error);
            if (!q) {
                ZV_DB_LOG_ERROR("can not open database " + dbPath_ + ": " + error);
                return false;
            }
        }
        q->inDatabase([](MSDatabase* db) { configureWriteConnection(db); });
        // Damage found by a later statement: the queue copies what it can
        // into a new file, which is then set up as at this start.
        q->setAfterRepair([this](MSDatabase* db) {
            // Journal and sync settings are applied again because the sync level belongs to the
            // connection, not the file. If inited_ is still false, open() has yet to make the
            // tables and will do so itself. The read connection must reopen, or it would stay on
            // the file that was set aside.
            configureWriteConnection(db);
            if (inited_.load()) initDb(db);
            if (MSDatabaseQueue* r = dbqRead()) r->reopenConnection();
        });
        mainOwner_ = std::move(q);
        // Stored after the owner holds the queue; release here pairs with acquire in dbqMain(), so
        // a thread that sees the pointer also sees a fully built queue.
        main_.store(mainOwner_.get(), std::memory_order_release);
        closedReported_.store(false);
    }
    bool readOpen = true;
    if (!readOwner_) {
        std::string error;
        // SQLITE_OPEN_READONLY cannot create a file, so this comes after the write connection has
        // made sure there is one.
        auto q = MSDatabaseQueue::databaseQueueWithPath(dbPath_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &error);
        if (q) {
            readOwner_ = std::move(q);
            read_.store(readOwner_.get(), std::memory_order_release);
        } else {
            // The read-only connection carries no work: the schema is still
            // set up on the write connection, so jobs find their tables.
            ZV_DB_LOG_ERROR("can not open database " + dbPath_ + " read-only: " + error);
            readOpen = false;
        }
    }

    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const auto stored = static_cast<std::uint64_t>(defaults.integerForKey(dbIdentifier_));
    const std::uint64_t current = versionCode();
    if (stored < current) {
        bool upgraded = false;
        // The hook gets the whole span in one call: stored 3 and current 5 give upgradeDb(db, 3,
        // 5). It runs before initDb, so on a new file it may find no tables. If the job does not
        // run, upgraded stays false and the old version stays stored.
        mainOwner_->inDatabase([&](MSDatabase* db) { upgraded = upgradeDb(db, stored, current); });
        if (upgraded) {
            defaults.setUnsigned(dbIdentifier_, current);
        } else {
            ZV_DB_LOG_ERROR("schema upgrade from " + std::to_string(stored) + " to " + std::to_string(current) +
                            " failed; it is tried again at the next start");
        }
    }
    // The version lives in the user defaults, not in the file, so a replaced file can start empty
    // with the current version already stored and no upgrade. initDb must therefore build the full
    // current schema, and also accept tables that already exist.
    if (!inited_.load()) {
        mainOwner_->inDatabase([&](MSDatabase* db) {
            initDb(db);
            // Set inside the job because a repair caused by initDb runs before inDatabase returns,
            // and its hook must already see true to make the tables in the new file.
            inited_.store(true);
        });
    }
    return readOpen;
}

void MSMTSDB::reportClosed() {
    // exchange returns the earlier value, so of several threads arriving together just one logs.
    if (!closedReported_.exchange(true)) {
        ZV_DB_LOG_ERROR("database " + dbPath_ + " is not open: jobs are dropped, their completions still run");
    }
}

bool MSMTSDB::inSyncMainDatabase(const Job& job) {
    if (MSDatabaseQueue* q = dbqMain()) return q->inDatabase(job);
    reportClosed();
    return false;
}

void MSMTSDB::inAsyncMainDatabase(Job job) {
    if (MSDatabaseQueue* q = dbqMain()) return q->inAsyncDatabase(std::move(job));
    reportClosed();
}

void MSMTSDB::inAsyncMainDatabase(Job job, Completion completion) {
    if (MSDatabaseQueue* q = dbqMain()) return q->inAsyncDatabase(std::move(job), std::move(completion));
    reportClosed();
    // Posted rather than called here, so the completion runs on the main loop as it does after a
    // job that ran.
    if (completion) platform::RunLoop::main().post([completion = std::move(completion)] { completion(false); });
}

bool MSMTSDB::inSyncMainTransaction(const TransactionJob& job) {
    if (MSDatabaseQueue* q = dbqMain()) return q->inTransaction(job);
    reportClosed();
    return false;
}

bool MSMTSDB::inSyncMainDeferredTransaction(const TransactionJob& job) {
    if (MSDatabaseQueue* q = dbqMain()) return q->inDeferredTransaction(job);
    reportClosed();
    return false;
}

void MSMTSDB::inAsyncMainTransaction(TransactionJob job, Completion completion) {
    if (MSDatabaseQueue* q = dbqMain()) return q->inAsyncTransaction(std::move(job), std::move(completion));
    reportClosed();
    if (completion) platform::RunLoop::main().post([completion = std::move(completion)] { completion(false); });
}

void MSMTSDB::inAsyncMainDeferredTransaction(TransactionJob job, Completion completion) {
    if (MSDatabaseQueue* q = dbqMain()) return q->inAsyncDeferredTransaction(std::move(job), std::move(completion));
    reportClosed();
    if (completion) platform::RunLoop::main().post([completion = std::move(completion)] { completion(false); });
}

bool MSMTSDB::inSyncReadDatabase(const Job& job) {
    // Without inited_ the tables may not exist yet, so the write queue takes the job, behind the
    // setup already queued there. A job that writes does not belong here: the read-only connection
    // refuses what the fallback would accept.
    if (MSDatabaseQueue* r = dbqRead(); r && inited()) return r->inDatabase(job);
    return inSyncMainDatabase(job);
}

void MSMTSDB::inAsyncReadDatabase(Job job, Completion completion) {
    if (MSDatabaseQueue* r = dbqRead(); r && inited()) return r->inAsyncDatabase(std::move(job), std::move(completion));
    inAsyncMainDatabase(std::move(job), std::move(completion));
}

bool MSMTSDB::inSyncReadTransaction(const TransactionJob& job) {
    if (MSDatabaseQueue* r = dbqRead(); r && inited()) return r->inTransaction(job);
    return inSyncMainTransaction(job);
}

bool MSMTSDB::inSyncReadDeferredTransaction(const TransactionJob& job) {
    if (MSDatabaseQueue* r = dbqRead(); r && inited()) return r->inDeferredTransaction(job);
    return inSyncMainDeferredTransaction(job);
}

void MSMTSDB::inAsyncReadTransaction(TransactionJob job, Completion completion) {
    if (MSDatabaseQueue* r = dbqRead(); r && inited())
        return r->inAsyncTransaction(std::move(job), std::move(completion));
    inAsyncMainTransaction(std::move(job), std::move(completion));
}

void MSMTSDB::inAsyncReadDeferredTransaction(TransactionJob job, Completion completion) {
    if (MSDatabaseQueue* r = dbqRead(); r && inited())
        return r->inAsyncDeferredTransaction(std::move(job), std::move(completion));
    inAsyncMainDeferredTransaction(std::move(job), std::move(completion));
}

void MSMTSDB::waitIdle() {
    // The write queue is drained first because a repair there can hand a reopen to the read queue,
    // which the second wait then covers.
    if (MSDatabaseQueue* q = dbqMain()) q->waitIdle();
    if (MSDatabaseQueue* r = dbqRead()) r->waitIdle();
}

std::vector<std::string> MSMTSDB::tableNames() {
    std::vector<std::string> names;
    MSDatabaseQueue* q = dbqMain();
    if (!q) return names;
    // The job fills the local vector by reference, which works because inDatabase returns after
    // the job. Called from a job of the write queue it is refused, and the list comes back empty.
    q->inDatabase([&](MSDatabase* db) {
        MSResultSet rs = db->executeQuery(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
        while (rs.next()) names.push_back(rs.stringForColumnIndex(0).value_or(""));
    });
    return names;
}
