/*
 * Wraps one SQLite connection: SQL text becomes a prepared statement, taken from a cache where
 * possible, then bound, stepped and handed back. An update does all of this in one call, while a
 * query passes the statement to a result set, which steps it row by row and returns it when
 * closed, so result sets must go before their connection. SQLite failures meet in noteError, which
 * marks damage on the connection and stores the last code for the process, unless logging is off.
 * Failed writes are counted apart, for the queue to compare.
 */
#include "foundation/db/ms_database.h"

#include <sqlite3.h>

#include <atomic>
#include <cmath>

#include "foundation/db/db_log.h"

MSSqlValue::MSSqlValue(const std::optional<double>& v) {
    if (!v) return;
    double x = *v;
    // 3.0 is bound as integer 3 and 2.5 stays real; an absent value stays Null. The limit of
    // 9.0e18 lies under the largest 64-bit integer, about 9.22e18, so the cast cannot overflow.
    // Infinity fails the limit and NaN the comparison, and both stay real.
    if (x == std::trunc(x) && std::fabs(x) < 9.0e18) {
        kind = Kind::Integer;
        i = static_cast<std::int64_t>(x);
    } else {
        kind = Kind::Real;
        d = x;
    }
}

// ---- MSResultSet ----

MSResultSet::MSResultSet(MSResultSet&& o) noexcept : db_(o.db_), stmt_(o.stmt_), slot_(o.slot_), done_(o.done_) {
    // The emptied source has nothing to hand back, so its destructor cannot release the same
    // statement twice.
    o.stmt_ = nullptr;
    o.db_ = nullptr;
}

MSResultSet& MSResultSet::operator=(MSResultSet&& o) noexcept {
    if (this != &o) {
        close();
        db_ = o.db_;
        stmt_ = o.stmt_;
        slot_ = o.slot_;
        done_ = o.done_;
        o.stmt_ = nullptr;
        o.db_ = nullptr;
    }
    return *this;
}

bool MSResultSet::next() {
    if (!stmt_ || done_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc != SQLITE_DONE && db_) db_->logError(sqlite3_sql(stmt_));
    return false;
}

void MSResultSet::close() {
    if (stmt_ && db_) db_->release(stmt_, static_cast<MSDatabase::Cached*>(slot_));
    stmt_ = nullptr;
    db_ = nullptr;
}

int MSResultSet::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }
bool MSResultSet::columnIsNull(int i) const { return columnType(i) == SQLITE_NULL; }
int MSResultSet::columnType(int i) const { return stmt_ ? sqlite3_column_type(stmt_, i) : SQLITE_NULL; }
std::int64_t MSResultSet::int64ForColumnIndex(int i) const { return stmt_ ? sqlite3_column_int64(stmt_, i) : 0; }
int MSResultSet::intForColumnIndex(int i) const { return stmt_ ? sqlite3_column_int(stmt_, i) : 0; }
double MSResultSet::doubleForColumnIndex(int i) const { return stmt_ ? sqlite3_column_double(stmt_, i) : 0; }
std::optional<std::string> MSResultSet::stringForColumnIndex(int i) const {
    if (!stmt_ || sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
    // The size is asked after the text, since fetching text may convert the value; using it keeps
    // zero bytes inside the string.
    const unsigned char* text = sqlite3_column_text(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
}

// ---- MSDatabase ----

std::unique_ptr<MSDatabase> MSDatabase::openWithPath(const std::string& path, int flags, std::string* error) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the error text and has to be
        // closed.
        if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (db) sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 0);
    // A busy file is retried for up to two seconds before a statement fails.
    sqlite3_busy_timeout(db, 2000);
    return std::unique_ptr<MSDatabase>(new MSDatabase(db, path, flags));
}

MSDatabase::~MSDatabase() {
    for (auto& entry : cache_) sqlite3_finalize(entry.second.stmt);
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
}

namespace {
std::atomic<int> g_lastFailure{0};
}  // namespace

std::string storageErrorName(int code) {
    // The low byte is the primary code: the extended code 266, a failed read, is 256 + 10 and
    // masks to 10, SQLITE_IOERR.
    switch (code & 0xff) {
        case SQLITE_OK: return "";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN: return "the database is read-only or cannot be opened";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return "the database file is damaged";
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "the database is busy (another process holds it)";
        case SQLITE_FULL: return "the disk is full";
        case SQLITE_IOERR: return "a disk I/O error (the disk may be full)";
        default: return "a storage error (SQLite code " + std::to_string(code & 0xff) + ")";
    }
}

int MSDatabase::lastFailureCode() { return g_lastFailure.load(); }
void MSDatabase::clearLastFailureCode() { g_lastFailure.store(0); }

void MSDatabase::noteError() {
    // sqlite3_errcode tells of the latest call on the connection, so this has to run before
    // another SQLite call.
    const int code = sqlite3_errcode(db_) & 0xff;
    // Probes (logging off) look for trouble on purpose and handle what they find.
    if (!logsErrors_ || code == SQLITE_OK) return;
    // The mark is not cleared on this connection; a repair replaces the whole object.
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) sawCorruption_ = true;
    g_lastFailure.store(code);
}

void MSDatabase::logError(std::string_view sql) {
    noteError();
    if (!logsErrors_) return;
    ZV_DB_LOG_ERROR("DB Error: " + std::to_string(sqlite3_errcode(db_)) + " \"" + sqlite3_errmsg(db_) +
                    "\" executing \"" + std::string(sql) + "\" in " + path_);
}

sqlite3_stmt* MSDatabase::statementFor(std::string_view sql, Cached** slot) {
    // Lookup is by exact text and entries stay until the connection closes, so changing values
    // belong in parameters, not in the text.
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second.inUse) {
        it->second.inUse = true;
        *slot = &it->second;
        return it->second.stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                it == cache_.end() ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    // Empty text or a lone comment gives SQLITE_OK but no statement, so both are tested.
    if (rc != SQLITE_OK || !stmt) {
        logError(sql);
        if (stmt) sqlite3_finalize(stmt);
        return nullptr;
    }
    if (it == cache_.end()) {
        // Node addresses stay put when the map grows, so the slot can be kept.
        *slot = &cache_.emplace(std::string(sql), Cached{stmt, true}).first->second;
    } else {
        // The cached one is busy (a query nested in another of the same
        // text): this one lives for the one call.
        *slot = nullptr;
    }
    return stmt;
}

void MSDatabase::release(sqlite3_stmt* stmt, Cached* slot) {
    // A null slot marks a statement outside the cache. A cached one is reset before it counts as
    // free: a query left unfinished would keep its read lock.
    if (!slot) {
        sqlite3_finalize(stmt);
        return;
    }
    // Every call binds all parameters afresh, so old bindings need no clearing.
    sqlite3_reset(stmt);
    slot->inUse = false;
}

bool MSDatabase::bindAll(sqlite3_stmt* stmt, std::initializer_list<MSSqlValue> args, std::string_view sql) {
    int expected = sqlite3_bind_parameter_count(stmt);
    // The exact count matters for cached statements: release leaves old bindings in place, and a
    // parameter left out would still point at an earlier call's text.
    if (expected != static_cast<int>(args.size())) {
        if (logsErrors_) {
            ZV_DB_LOG_ERROR("DB Error: " + std::to_string(args.size()) + " values for " + std::to_string(expected) +
                            " parameters in \"" + std::string(sql) + "\"");
        }
        return false;
    }
    int idx = 1;
    for (const MSSqlValue& v : args) {
        int rc = SQLITE_OK;
        switch (v.kind) {
            case MSSqlValue::Kind::Null: rc = sqlite3_bind_null(stmt, idx); break;
            case MSSqlValue::Kind::Integer: rc = sqlite3_bind_int64(stmt, idx, v.i); break;
            case MSSqlValue::Kind::Real: rc = sqlite3_bind_double(stmt, idx, v.d); break;
            case MSSqlValue::Kind::Text:
                // SQLITE_STATIC keeps only the pointer. An update finishes within its call, but a
                // query reads the text in next(), so the text must live as long as the result set
                // is stepped.
                rc = sqlite3_bind_text(stmt, idx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
                break;
        }
        if (rc != SQLITE_OK) {
            logError(sql);
            return false;
        }
        ++idx;
    }
    return true;
}

bool MSDatabase::executeUpdate(std::string_view sql, std::initializer_list<MSSqlValue> args) {
    Cached* slot = nullptr;
    sqlite3_stmt* stmt = statementFor(sql, &slot);
    if (!stmt) {
        // Without a statement its kind is unknown, so the failure counts as a write.
        if (logsErrors_) ++failedWrites_;
        return false;
    }
    bool ok = bindAll(stmt, args, sql);
    if (ok) {
        int rc = sqlite3_step(stmt);
        // A statement that yields rows (a pragma) still counts as run.
        ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
        if (!ok) logError(sql);
    }
    // Asked before release, which may finalize the statement. Failed reads do not count.
    if (!ok && logsErrors_ && !sqlite3_stmt_readonly(stmt)) ++failedWrites_;
    release(stmt, slot);
    return ok;
}

MSResultSet MSDatabase::executeQuery(std::string_view sql, std::initializer_list<MSSqlValue> args) {
    Cached* slot = nullptr;
    sqlite3_stmt* stmt = statementFor(sql, &slot);
    if (!stmt) return MSResultSet();
    if (!bindAll(stmt, args, sql)) {
        release(stmt, slot);
        return MSResultSet();
    }
    return MSResultSet(this, stmt, slot);
}

bool MSDatabase::executeStatements(const char* sql) {
    char* err = nullptr;
    // sqlite3_exec stops at the first failure, and statements before it keep their effect unless a
    // surrounding transaction is rolled back.
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        noteError();
        if (logsErrors_) {
            ++failedWrites_;
            ZV_DB_LOG_ERROR("DB Error: " + std::to_string(rc) + " \"" + (err ? err : "") + "\" executing \"" + sql +
                            "\" in " + path_);
        }
        sqlite3_free(err);
        return false;
    }
    return true;
}

std::int64_t MSDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
int MSDatabase::changes() const { return sqlite3_changes(db_); }
int MSDatabase::lastErrorCode() const { return sqlite3_errcode(db_); }
std::string MSDatabase::lastErrorMessage() const { return sqlite3_errmsg(db_); }

bool MSDatabase::tableExists(const std::string& table) {
    MSResultSet rs = executeQuery("SELECT 1 FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)", {table});
    return rs.next();
}

bool MSDatabase::columnExists(const std::string& column, const std::string& table) {
    MSResultSet rs = executeQuery("SELECT 1 FROM pragma_table_info(?) WHERE lower(name)=lower(?)", {table, column});
    return rs.next();
}

// Exclusive takes the write lock at once, so a busy file shows up here; deferred takes locks only
// when a statement needs them.
bool MSDatabase::beginTransaction() { return executeUpdate("BEGIN EXCLUSIVE TRANSACTION"); }
bool MSDatabase::beginDeferredTransaction() { return executeUpdate("BEGIN DEFERRED TRANSACTION"); }
bool MSDatabase::commit() { return executeUpdate("COMMIT TRANSACTION"); }
bool MSDatabase::rollback() { return executeUpdate("ROLLBACK TRANSACTION"); }
// Also false after SQLite has rolled back on its own because of an error, which is why the queue
// asks before rolling back.
bool MSDatabase::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
